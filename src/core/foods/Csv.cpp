/*
 * Cuts CSV bytes into records in one forward pass. next() skips empty lines, then hands each cell
 * to readQuoted() or readPlain(), which pass its bytes to the sink in pieces. They share pos_ and
 * line_, and ask available() before looking at a byte, because only that call reads more of the
 * source. It may move the buffer's bytes, so no pointer into buffer_ may be used after it.
 * parseCsv() runs the same tokenizer over a text already in memory.
 */
#include "core/foods/Csv.h"

#include <algorithm>

namespace pastimo {

CsvError::CsvError(int line, const QString &message, Kind kind)
    : Error(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString())
    , line_(line)
    , kind_(kind)
{
}

CsvTokenizer::CsvTokenizer(CsvSource &source, std::string head, char separator, int byteOrderMarks,
                           std::size_t blockSize)
    : source_(source)
    , buffer_(std::move(head))
    , separator_(separator)
    , blockSize_(blockSize)
{
    for (int bom = 0; bom < byteOrderMarks; ++bom) {
        if (available(3) && buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0)
            pos_ += 3;
    }
}

bool CsvTokenizer::next(CsvSink &sink, qint64 &line)
{
    for (;;) { // empty lines
        if (!available(1))
            return false;
        if (!atLineEnd())
            break;
        skipLineEnd();
    }
    line = line_;
    for (;;) {
        sink.startCell();
        if (available(1) && buffer_[pos_] == '"')
            readQuoted(sink);
        else
            readPlain(sink);
        // A separator means another cell follows, even an empty one: a,, gives three cells, the
        // last two empty.
        if (available(1) && buffer_[pos_] == separator_) {
            ++pos_;
            continue;
        }
        break;
    }
    // Both readers stop only at a separator, a line end or the end of the bytes, so a byte left
    // here begins a line end.
    if (available(1))
        skipLineEnd();
    return true;
}

// Starts on the opening quote. For "a""b" the sink gets a, one quote and b, and pos_ ends behind
// the closing quote.
void CsvTokenizer::readQuoted(CsvSink &sink)
{
    // A missing closing quote shows only at the end of the bytes, so the fault names the line
    // where the cell opened.
    const qint64 startLine = line_;
    ++pos_;
    for (;;) {
        if (!available(1))
            throw CsvFault{startLine, CsvError::Kind::UnclosedQuote};
        const char *from = buffer_.data() + pos_;
        const char *end = buffer_.data() + buffer_.size();
        const char *at = from;
        while (at < end && *at != '"' && *at != '\n')
            ++at;
        sink.append(from, static_cast<std::size_t>(at - from));
        pos_ += static_cast<std::size_t>(at - from);
        if (at == end)
            continue;
        // The scan stops at line feeds to keep line_ right. In a CRLF the carriage return has
        // already gone to the sink as content.
        if (*at == '\n') {
            sink.append("\n", 1);
            ++line_;
            ++pos_;
            continue;
        }
        // The second quote may lie in the next block. At the end of the bytes available(2) is
        // false and this quote closes the cell.
        if (available(2) && buffer_[pos_ + 1] == '"') {
            sink.append("\"", 1);
            pos_ += 2;
            continue;
        }
        ++pos_;
        break;
    }
    if (available(1) && buffer_[pos_] != separator_ && !atLineEnd())
        throw CsvFault{line_, CsvError::Kind::TextAfterQuote};
}

void CsvTokenizer::readPlain(CsvSink &sink)
{
    const char separator = separator_;
    for (;;) {
        if (!available(1))
            return;
        const char *from = buffer_.data() + pos_;
        const char *end = buffer_.data() + buffer_.size();
        const char *at = from;
        while (at < end && *at != separator && *at != '\n' && *at != '\r' && *at != '"')
            ++at;
        sink.append(from, static_cast<std::size_t>(at - from));
        pos_ += static_cast<std::size_t>(at - from);
        if (at == end)
            continue;
        if (*at == '"')
            throw CsvFault{line_, CsvError::Kind::QuoteInField};
        // *at is tested first because atLineEnd() may read another block and leave the pointer
        // dangling.
        if (*at == '\r' && !atLineEnd())
            throw CsvFault{line_, CsvError::Kind::LoneCarriageReturn};
        return;
    }
}

// At LF or CRLF; a byte must be available.
bool CsvTokenizer::atLineEnd()
{
    const char c = buffer_[pos_];
    return c == '\n' || (c == '\r' && available(2) && buffer_[pos_ + 1] == '\n');
}

void CsvTokenizer::skipLineEnd()
{
    pos_ += buffer_[pos_] == '\r' ? 2 : 1;
    ++line_;
}

// Whether count bytes are there from pos_ on, reading more of the source when needed.
bool CsvTokenizer::available(std::size_t count)
{
    while (buffer_.size() - pos_ < count) {
        if (end_)
            return false;
        // Drops the bytes already taken so that the buffer does not grow with the source. With 1
        // byte left and 2 wanted, that byte moves to the front and the new block follows it.
        buffer_.erase(0, pos_);
        pos_ = 0;
        const std::size_t old = buffer_.size();
        buffer_.resize(old + blockSize_);
        const std::size_t got = source_.read(buffer_.data() + old, blockSize_);
        buffer_.resize(old + got);
        end_ = got == 0;
    }
    return true;
}

namespace {

// A whole text is all head: nothing more comes.
class NoMoreBytes : public CsvSource
{
public:
    std::size_t read(char *, std::size_t) override { return 0; }
};

class RecordSink : public CsvSink
{
public:
    void startCell() override { cells.emplace_back(); }
    void append(const char *bytes, std::size_t size) override { cells.back().append(bytes, size); }

    std::vector<std::string> cells;
};

QString faultMessage(CsvError::Kind kind)
{
    switch (kind) {
    case CsvError::Kind::UnclosedQuote:
        return QStringLiteral("quoted field not closed");
    case CsvError::Kind::TextAfterQuote:
        return QStringLiteral("text after a closing quote");
    case CsvError::Kind::QuoteInField:
        return QStringLiteral("quote inside an unquoted field");
    case CsvError::Kind::LoneCarriageReturn:
        return QStringLiteral("carriage return without line feed");
    case CsvError::Kind::Other:
        break;
    }
    return {};
}

} // namespace

std::vector<CsvRecord> parseCsv(QStringView text, QChar separator)
{
    NoMoreBytes source;
    const QByteArray bytes = text.toUtf8();
    // All bytes are in head, so a block size of 0 will do: the first request for more gets 0 bytes
    // and sets end_. The separator is narrowed to one byte and must be ASCII.
    CsvTokenizer tokenizer(source, std::string(bytes.constData(), std::size_t(bytes.size())),
                           static_cast<char>(separator.unicode()), 1, 0);
    std::vector<CsvRecord> records;
    RecordSink sink;
    qint64 line = 0;
    try {
        while (tokenizer.next(sink, line)) {
            CsvRecord record;
            record.line = static_cast<int>(line);
            for (const std::string &cell : sink.cells)
                record.fields << QString::fromUtf8(cell.data(), qsizetype(cell.size()));
            records.push_back(std::move(record));
            // The sink only adds cells; without this the next record would begin with this one's
            // fields.
            sink.cells.clear();
        }
    } catch (const CsvFault &fault) {
        throw CsvError(static_cast<int>(fault.line), faultMessage(fault.kind), fault.kind);
    }
    return records;
}

} // namespace pastimo
