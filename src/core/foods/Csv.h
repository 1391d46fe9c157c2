// Reads comma-separated text (RFC 4180), or text with another separator such as ';': fields in
// double quotes may hold separators, quotes ("") and line breaks. Used to turn the shipped food
// list into a database and to import foods.
#pragma once

#include "arith/Errors.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace pastimo {

struct CsvRecord
{
    int line = 0; // where the record starts, from 1
    QStringList fields;
};

// A text that is no valid CSV; the message starts with "line N: ".
class CsvError : public Error
{
public:
    // What the reader found wrong; Other for the errors of its callers.
    enum class Kind { Other, UnclosedQuote, TextAfterQuote, QuoteInField, LoneCarriageReturn };

    CsvError(int line, const QString &message, Kind kind = Kind::Other);
    int line() const noexcept { return line_; }
    Kind kind() const noexcept { return kind_; }

private:
    int line_;
    Kind kind_;
};

// Every record of the text. Lines end in LF or CRLF; a last line without one counts; a line
// with nothing on it at all is no record. A leading byte order mark is skipped.
std::vector<CsvRecord> parseCsv(QStringView text, QChar separator = u',');

} // namespace pastimo
