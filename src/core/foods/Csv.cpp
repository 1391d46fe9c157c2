#include "core/foods/Csv.h"

namespace pastimo {

CsvError::CsvError(int line, const QString &message, Kind kind)
    : Error(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString())
    , line_(line)
    , kind_(kind)
{
}

std::vector<CsvRecord> parseCsv(QStringView text, QChar separator)
{
    std::vector<CsvRecord> records;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n > 0 && text[0] == QChar(0xFEFF))
        i = 1;
    int line = 1;

    auto atLineEnd = [&](qsizetype at) {
        return at < n &&
               (text[at] == u'\n' || (text[at] == u'\r' && at + 1 < n && text[at + 1] == u'\n'));
    };
    auto skipLineEnd = [&] {
        i += text[i] == u'\r' ? 2 : 1;
        ++line;
    };

    while (i < n) {
        if (atLineEnd(i)) { // an empty line
            skipLineEnd();
            continue;
        }
        CsvRecord record;
        record.line = line;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                const int startLine = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        throw CsvError(startLine, QStringLiteral("quoted field not closed"),
                                       CsvError::Kind::UnclosedQuote);
                    const QChar c = text[i];
                    if (c == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == u'\n')
                        ++line;
                    field += c;
                    ++i;
                }
                if (i < n && text[i] != separator && !atLineEnd(i))
                    throw CsvError(line, QStringLiteral("text after a closing quote"),
                                   CsvError::Kind::TextAfterQuote);
            } else {
                const qsizetype start = i;
                while (i < n && text[i] != separator && !atLineEnd(i)) {
                    if (text[i] == u'"')
                        throw CsvError(line, QStringLiteral("quote inside an unquoted field"),
                                       CsvError::Kind::QuoteInField);
                    if (text[i] == u'\r')
                        throw CsvError(line, QStringLiteral("carriage return without line feed"),
                                       CsvError::Kind::LoneCarriageReturn);
                    ++i;
                }
                field = text.mid(start, i - start).toString();
            }
            record.fields << field;
            if (i < n && text[i] == separator) {
                ++i;
                continue;
            }
            break;
        }
        records.push_back(std::move(record));
        if (i < n)
            skipLineEnd();
    }
    return records;
}

} // namespace pastimo
