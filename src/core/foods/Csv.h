// Reads comma-separated text (RFC 4180), or text with another separator such as ';': fields in
// double quotes may hold separators, quotes ("") and line breaks. Used to turn the shipped food
// list into a database and to import foods.
#pragma once

#include "arith/Errors.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <string>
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

// Where a text stops being valid CSV, as the tokenizer finds it.
struct CsvFault
{
    qint64 line;
    CsvError::Kind kind;
};

// Where the tokenizer's bytes come from, block by block.
class CsvSource
{
public:
    virtual ~CsvSource() = default;
    // Puts up to size more bytes at to; returns how many, 0 at the end.
    virtual std::size_t read(char *to, std::size_t size) = 0;
};

// Where the cells of a record go, a piece of bytes at a time.
class CsvSink
{
public:
    virtual ~CsvSink() = default;
    virtual void startCell() = 0;
    virtual void append(const char *bytes, std::size_t size) = 0;
};

// The one CSV grammar, over UTF-8 bytes read from a source in blocks: lines end in LF or CRLF;
// a last line without one counts; a line with nothing on it at all is no record; a quoted cell
// may hold separators, "" and line breaks. Memory is one block and the longest record's bytes.
class CsvTokenizer
{
public:
    // head: the bytes already read from the source; up to byteOrderMarks marks are skipped.
    CsvTokenizer(CsvSource &source, std::string head, char separator, int byteOrderMarks,
                 std::size_t blockSize);

    // The next record's cells into sink, and the line it starts on; false at the end of the
    // bytes. Throws CsvFault where they are no valid CSV.
    bool next(CsvSink &sink, qint64 &line);
    // Bytes read from the source but not taken yet.
    std::size_t pending() const { return buffer_.size() - pos_; }

private:
    void readQuoted(CsvSink &sink);
    void readPlain(CsvSink &sink);
    bool atLineEnd();
    void skipLineEnd();
    bool available(std::size_t count);

    CsvSource &source_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool end_ = false;
    char separator_;
    std::size_t blockSize_;
    qint64 line_ = 1;
};

// Every record of the text, read by the tokenizer. Lines end in LF or CRLF; a last line without one
// counts; a line with nothing on it at all is no record. A leading byte order mark is skipped.
std::vector<CsvRecord> parseCsv(QStringView text, QChar separator = u',');

} // namespace pastimo
