// Reads comma-separated text (RFC 4180): fields in double quotes may hold commas, quotes ("")
// and line breaks. Used to turn the shipped food list into a database and to import foods.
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
    CsvError(int line, const QString &message);
    int line() const noexcept { return line_; }

private:
    int line_;
};

// Every record of the text. Lines end in LF or CRLF; a last line without one counts; a line
// with nothing on it at all is no record. A leading byte order mark is skipped.
std::vector<CsvRecord> parseCsv(QStringView text);

} // namespace pastimo
