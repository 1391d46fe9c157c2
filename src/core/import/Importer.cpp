// The import of foods from a CSV file (see Importer.h).
//
// Memory stays the same whatever the file's size. The file is read once, in blocks; the rows
// that may be written wait in a temporary file, and the rows left out, with their reasons, in a
// private scratch database, to be listed in line order at the end. A filter of name hashes
// tells the few names that may be on more than one row; only the rows of those are compared by
// name, in the scratch database. The food database is locked and written only once the whole
// file has read well, and a private index of the names it held finds the foods to update.

#include "core/import/Importer.h"

#include "arith/Errors.h"
#include "core/db/Sqlite.h"
#include "core/foods/Csv.h"
#include "core/foods/FoodFields.h"
#include "core/foods/Store.h"
#include "core/foods/TextForms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pastimo {

namespace {

// How long the import waits for another program that is writing to the database.
constexpr int busyTimeoutMs = 2000;
// The file is read in blocks of this size.
constexpr std::size_t blockSize = 1 << 20;
// A line of the file may be at most this long: a longer one stops the import. It bounds the
// memory of a file that cannot be read twice (a pipe keeps its first line until the dialect is
// known) and the time of one that never ends (a device such as /dev/zero).
constexpr std::size_t lineLimit = 4 << 20;
// A cell keeps at most this many bytes: the rest is only counted. No name or number that can
// be taken is anywhere near it.
constexpr std::size_t cellLimit = 64 * 1024;
// How many characters of a cut cell a message shows.
constexpr int cutCellShown = 60;
// Files at least this large show their progress on a terminal.
constexpr qint64 progressMinSize = 4 * 1024 * 1024;
// A name on more rows than this lists only the first of the others.
constexpr int listedLinesMax = 20;
// The names of the file pass through a filter of two bits for each byte of the file, up to 2^this
// bits (32 MiB): it tells almost every name that comes only once.
constexpr int seenFilterBitsMax = 28;
// The names that may come twice pass through one of 2^this bits.
constexpr int candidateFilterBits = 20;
// The names stored before the import pass through one of at most 2^this bits.
constexpr int storedFilterBitsMax = 26;
// The page cache of the food database, in KiB.
constexpr int foodsCacheKiB = 32 * 1024;

using Numbers = std::array<std::optional<double>, foodNumberCount>;

void print(std::FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
}

QString quotedText(const QString &text)
{
    return u'"' + text + u'"';
}

// UTF-16 code units of UTF-8 bytes: one for each character, two for one past U+FFFF.
qint64 utf16Length(const char *bytes, std::size_t size)
{
    qint64 units = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        units += (c & 0xC0) != 0x80;
        units += c >= 0xF0;
    }
    return units;
}

// ---- Progress -----------------------------------------------------------------------------

// One line on a terminal's standard error, rewritten in place and cleared at the end; nothing
// at all when it is off.
class Progress
{
public:
    explicit Progress(bool on)
        : on_(on)
    {
    }
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    bool isOn() const { return on_; }
    void show(const QString &text)
    {
        if (!on_ || text == shown_)
            return;
        QString line = u'\r' + text;
        if (text.size() < shown_.size())
            line += QString(shown_.size() - text.size(), u' ');
        print(stderr, line);
        std::fflush(stderr);
        shown_ = text;
    }
    void clear()
    {
        if (!on_ || shown_.isEmpty())
            return;
        print(stderr, u'\r' + QString(shown_.size(), u' ') + u'\r');
        std::fflush(stderr);
        shown_.clear();
    }

private:
    bool on_;
    QString shown_;
};

int percent(qint64 part, qint64 whole)
{
    return whole > 0 ? static_cast<int>(std::min<qint64>(100, part * 100 / whole)) : 0;
}

// ---- Reading the file ---------------------------------------------------------------------

// Checks that bytes arriving block by block are UTF-8; the first fault stops the import with
// the line it is on.
class Utf8Check
{
public:
    void feed(const char *bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (need_ == 0) {
                if (c < 0x80) {
                    lines_ += c == '\n';
                    continue;
                }
                startLine_ = lines_;
                if (c >= 0xC2 && c <= 0xDF) {
                    start(1, 0x80, 0xBF);
                } else if (c >= 0xE0 && c <= 0xEF) {
                    // No overlong forms below U+0800, no surrogates.
                    start(2, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF);
                } else if (c >= 0xF0 && c <= 0xF4) {
                    // No overlong forms below U+10000, nothing past U+10FFFF.
                    start(3, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF);
                } else {
                    fail();
                }
                continue;
            }
            if (c < low_ || c > high_)
                fail();
            low_ = 0x80;
            high_ = 0xBF;
            --need_;
        }
    }
    // At the end of the file: a character cut short is a fault too.
    void finish()
    {
        if (need_ != 0)
            fail();
    }

private:
    void start(int need, unsigned char low, unsigned char high)
    {
        need_ = need;
        low_ = low;
        high_ = high;
    }
    [[noreturn]] void fail() const
    {
        throw ImportError(QStringLiteral("riga %1: il testo non è in UTF-8 (salvare il file come "
                                         "\"CSV UTF-8\")")
                              .arg(startLine_ + 1));
    }

    int need_ = 0; // continuation bytes still to come
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    qint64 lines_ = 0;     // line feeds before the byte being checked
    qint64 startLine_ = 0; // line feeds before the character being checked
};

QString csvProblem(CsvError::Kind kind)
{
    switch (kind) {
    case CsvError::Kind::UnclosedQuote:
        return QStringLiteral("le virgolette aperte su questa riga non si chiudono");
    case CsvError::Kind::TextAfterQuote:
        return QStringLiteral("c'è altro testo dopo le virgolette che chiudono una cella");
    case CsvError::Kind::QuoteInField:
        return QStringLiteral("una cella contiene virgolette ma non è tra virgolette");
    case CsvError::Kind::LoneCarriageReturn:
        return QStringLiteral("un a capo incompleto (CR senza LF)");
    case CsvError::Kind::Other:
        break;
    }
    return QStringLiteral("errore di formato");
}

// One cell as UTF-8 bytes, of which it keeps the first cellLimit.
struct Cell
{
    std::string bytes;
    qint64 cutUnits = 0; // UTF-16 units of the bytes not kept
    bool cut = false;

    void clear()
    {
        bytes.clear();
        cutUnits = 0;
        cut = false;
    }
    void append(const char *data, std::size_t size)
    {
        std::size_t keep = std::min(size, cellLimit - std::min(cellLimit, bytes.size()));
        if (keep < size) {
            // Cut between characters, not inside one.
            while (keep > 0 && (static_cast<unsigned char>(data[keep]) & 0xC0) == 0x80)
                --keep;
            cut = true;
            cutUnits += utf16Length(data + keep, size - keep);
        }
        bytes.append(data, keep);
    }
    qint64 length() const { return utf16Length(bytes.data(), bytes.size()) + cutUnits; }
    QString text() const
    {
        QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (!cut)
            return text;
        text.truncate(cutCellShown);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        return text + u'…';
    }
};

// A record: where it starts and its cells; past the seven of a food only the count is kept.
struct Record : CsvSink
{
    qint64 line = 0;
    qint64 count = 0;
    std::array<Cell, foodFieldCount> cells;
    Cell spare;
    Cell *current = nullptr;

    void startCell() override
    {
        current = count < foodFieldCount ? &cells[static_cast<std::size_t>(count)] : &spare;
        current->clear();
        ++count;
    }
    void append(const char *bytes, std::size_t size) override { current->append(bytes, size); }
};

// Reads CSV records one at a time from a file with the one CSV grammar, as parseCsv reads them
// from a whole text. Up to two byte order marks at the start are skipped, as the whole text's
// decoding and parseCsv each skip one. Every byte is checked to be UTF-8 as it arrives, before
// any record that holds it is handed out.
class CsvReader : private CsvSource
{
public:
    CsvReader(QFile &file, std::string head, char separator)
        : file_(file)
        , read_(static_cast<qint64>(head.size()))
        , tokens_(*this, checked(std::move(head)), separator, 2, blockSize)
    {
    }

    // Bytes of the file taken so far.
    qint64 consumed() const { return read_ - static_cast<qint64>(tokens_.pending()); }

    // The next record, or false at the end of the file. Throws CsvFault or a UTF-8 ImportError.
    bool next(Record &record)
    {
        record.count = 0;
        return tokens_.next(record, record.line);
    }

    // Reads the rest of the file only to check it is UTF-8.
    void checkRest()
    {
        std::string block(blockSize, '\0');
        while (!eof_)
            read(block.data(), block.size());
    }

private:
    std::string checked(std::string head)
    {
        utf8_.feed(head.data(), head.size());
        checkLines(head.data(), head.size());
        return head;
    }

    std::size_t read(char *to, std::size_t size) override
    {
        const qint64 got = file_.read(to, static_cast<qint64>(size));
        if (got < 0) {
            throw ImportError(QStringLiteral("il file %1 non si può leggere (%2)")
                                  .arg(quotedText(file_.fileName()), file_.errorString()));
        }
        if (got == 0) {
            eof_ = true;
            utf8_.finish();
            return 0;
        }
        read_ += got;
        utf8_.feed(to, static_cast<std::size_t>(got));
        checkLines(to, static_cast<std::size_t>(got));
        return static_cast<std::size_t>(got);
    }

    // Stops at a line longer than lineLimit as soon as its bytes have arrived, wherever the
    // reading is: a file that never ends ends here too.
    void checkLines(const char *bytes, std::size_t size)
    {
        const auto *lastFeed = static_cast<const char *>(memrchr(bytes, '\n', size));
        if (lastFeed) {
            feeds_ += std::count(bytes, lastFeed + 1, '\n');
            lineBytes_ = static_cast<std::size_t>(bytes + size - lastFeed - 1);
        } else {
            lineBytes_ += size;
        }
        if (lineBytes_ > lineLimit) {
            throw ImportError(
                QStringLiteral("riga %1: la riga è più lunga di %2 MiB, il massimo che "
                               "l'importazione accetta")
                    .arg(feeds_ + 1)
                    .arg(lineLimit >> 20));
        }
    }

    QFile &file_;
    Utf8Check utf8_;
    qint64 feeds_ = 0;          // line feeds read
    std::size_t lineBytes_ = 0; // bytes read after the last line feed
    qint64 read_ = 0;
    bool eof_ = false;
    CsvTokenizer tokens_;
};

// ---- The scratch database -----------------------------------------------------------------

// The hash of a name, as the filters below and the scratch database's name_hash() take it.
std::uint64_t nameHash(const char *bytes, std::size_t size)
{
    return std::hash<std::string_view>{}(std::string_view(bytes, size));
}

// A set of hashes that answers "maybe" for some hashes never added but never "no" for one that
// was: two bits of a bitmap of fixed size for each.
class HashFilter
{
public:
    explicit HashFilter(int bitsLog2)
        : mask_((std::uint64_t{1} << bitsLog2) - 1)
        , words_(static_cast<std::size_t>((std::uint64_t{1} << bitsLog2) / 64))
    {
    }
    // Adds a hash; returns whether it may have been added before.
    bool add(std::uint64_t hash)
    {
        const bool had = mayHave(hash);
        set(hash & mask_);
        set((hash >> 32) & mask_);
        return had;
    }
    bool mayHave(std::uint64_t hash) const
    {
        return has(hash & mask_) && has((hash >> 32) & mask_);
    }

private:
    void set(std::uint64_t bit) { words_[bit / 64] |= std::uint64_t{1} << (bit % 64); }
    bool has(std::uint64_t bit) const { return (words_[bit / 64] >> (bit % 64)) & 1; }

    std::uint64_t mask_;
    std::vector<std::uint64_t> words_;
};

[[noreturn]] void scratchFailure(const QString &detail)
{
    throw ImportError(
        QStringLiteral("il file temporaneo dell'importazione non si può scrivere, forse "
                       "manca spazio nella cartella dei file temporanei (%1)")
            .arg(detail));
}

// One row of foods as it waits to be written.
struct Row
{
    qint64 line = 0;
    std::string name; // UTF-8
    bool ok = false;  // the numbers all read; a row that is not ok only holds a name
    Numbers numbers;
};

// Rows kept in a file of the temporary folder, removed at once so that nothing is left behind
// whatever happens: appended while the CSV file is read, then read back in their order.
class RowFile
{
public:
    RowFile()
    {
        QByteArray path =
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/pastimo-import-XXXXXX"));
        fd_ = mkstemp(path.data());
        if (fd_ < 0)
            fail();
        unlink(path.constData());
    }
    ~RowFile() { ::close(fd_); }
    RowFile(const RowFile &) = delete;
    RowFile &operator=(const RowFile &) = delete;

    // As line, name size, a byte with a bit for each number there and one for ok, the
    // numbers there, the name.
    void append(qint64 line, const std::string &name, const Numbers *numbers)
    {
        put(&line, sizeof line);
        const auto size = static_cast<std::uint32_t>(name.size());
        put(&size, sizeof size);
        unsigned char present = numbers ? 0x80 : 0;
        for (int i = 0; numbers && i < foodNumberCount; ++i) {
            if ((*numbers)[static_cast<std::size_t>(i)])
                present |= static_cast<unsigned char>(1u << i);
        }
        put(&present, 1);
        for (int i = 0; numbers && i < foodNumberCount; ++i) {
            if (const auto &n = (*numbers)[static_cast<std::size_t>(i)])
                put(&*n, sizeof(double));
        }
        put(name.data(), name.size());
        if (buffer_.size() >= blockSize)
            flush();
    }

    // Goes back to the first row, to read them all (again). No row is appended after.
    void rewind()
    {
        if (writing_)
            flush();
        writing_ = false;
        if (lseek(fd_, 0, SEEK_SET) != 0)
            fail();
        buffer_.clear();
        pos_ = 0;
    }

    // The next row, or false after the last.
    bool next(Row &row)
    {
        if (!get(&row.line, sizeof row.line, true))
            return false;
        std::uint32_t size = 0;
        get(&size, sizeof size);
        unsigned char present = 0;
        get(&present, 1);
        row.ok = (present & 0x80) != 0;
        for (int i = 0; i < foodNumberCount; ++i) {
            auto &n = row.numbers[static_cast<std::size_t>(i)];
            if (present & (1u << i)) {
                double value;
                get(&value, sizeof value);
                n = value;
            } else {
                n.reset();
            }
        }
        row.name.resize(size);
        get(row.name.data(), size);
        return true;
    }

private:
    void put(const void *data, std::size_t size)
    {
        buffer_.append(static_cast<const char *>(data), size);
    }
    void flush()
    {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail();
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }
    // Copies size bytes on; false only at the very end of the rows, when that may be.
    bool get(void *data, std::size_t size, bool mayEnd = false)
    {
        auto *to = static_cast<char *>(data);
        while (size > 0) {
            if (pos_ == buffer_.size()) {
                buffer_.resize(blockSize);
                ssize_t n;
                do {
                    n = ::read(fd_, buffer_.data(), buffer_.size());
                } while (n < 0 && errno == EINTR);
                if (n < 0)
                    fail();
                buffer_.resize(static_cast<std::size_t>(n));
                pos_ = 0;
                if (n == 0) {
                    if (mayEnd)
                        return false;
                    scratchFailure(QStringLiteral("file troncato"));
                }
            }
            const std::size_t part = std::min(size, buffer_.size() - pos_);
            std::memcpy(to, buffer_.data() + pos_, part);
            to += part;
            pos_ += part;
            size -= part;
            mayEnd = false;
        }
        return true;
    }
    [[noreturn]] void fail() const { scratchFailure(QString::fromLocal8Bit(std::strerror(errno))); }

    int fd_ = -1;
    bool writing_ = true;
    std::string buffer_;
    std::size_t pos_ = 0; // in buffer_, while reading
};

// The rows of the file that may be written, in a temporary file, and in a private database in
// another one, deleted when closed, the rows left out with their reasons and what is needed to
// tell the names that come more than once.
class Scratch
{
public:
    // size is that of the file, when known.
    explicit Scratch(qint64 size)
        : seen_(filterBits(size))
    {
        db_.setFailureHandler([](int code, const QString &message) {
            if ((code & 0xff) == SQLITE_NOMEM)
                throw std::bad_alloc();
            scratchFailure(message);
        });
        db_.open(QString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Nothing here outlives the import: no journal, no waiting for the disk.
        db_.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                 "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = FILE; "
                 "CREATE TABLE candidate (hash INTEGER PRIMARY KEY); "
                 "CREATE TABLE suspect (line INTEGER PRIMARY KEY, name TEXT NOT NULL, ok INTEGER "
                 "NOT NULL); "
                 "CREATE TABLE rejected (line INTEGER PRIMARY KEY, reason TEXT NOT NULL); "
                 "CREATE TABLE duplicate (line INTEGER PRIMARY KEY, reason TEXT NOT NULL); "
                 "BEGIN");
        candidate_ = db_.prepare("INSERT OR IGNORE INTO candidate VALUES (?1)");
        reject_ = db_.prepare("INSERT INTO rejected VALUES (?1, ?2)");
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    qint64 rejectedCount() const { return rejected_; }
    // Rows to write, once duplicates are left out.
    qint64 stagedCount() const { return staged_; }

    // A row with a name, and its numbers when they all read; a row without is kept only for
    // its name, which leaves out another row of that name all the same.
    void stage(qint64 line, const std::string &name, const Numbers *numbers)
    {
        // A name that may have come before is a candidate for a duplicate: only the rows of
        // such names, few in most files, are compared with each other.
        const std::uint64_t hash = nameHash(name.data(), name.size());
        if (seen_.add(hash)) {
            candidate_.bindInt64(1, static_cast<std::int64_t>(hash));
            run(candidate_);
            candidates_.add(hash);
            anyCandidate_ = true;
        }
        rows_.append(line, name, numbers);
        staged_ += numbers != nullptr;
    }

    void reject(qint64 line, const QString &reason) { reject(reject_, line, reason); }

    // Leaves out every row whose name is on another row too, naming the other lines.
    void findDuplicates()
    {
        seen_ = HashFilter(6); // its memory is no longer needed
        rows_.rewind();
        if (!anyCandidate_)
            return;
        collectSuspects();
        db_.exec("CREATE INDEX suspect_name ON suspect (name, line)");
        const Statement names = db_.prepare("SELECT name, count(*) FROM suspect GROUP BY name "
                                            "HAVING count(*) > 1");
        const Statement first =
            db_.prepare("SELECT line FROM suspect WHERE name = ?1 ORDER BY line LIMIT ?2");
        const Statement each = db_.prepare("SELECT line FROM suspect WHERE name = ?1 AND ok");
        const Statement insert = db_.prepare("INSERT INTO duplicate VALUES (?1, ?2)");
        int step;
        while ((step = names.step()) == SQLITE_ROW) {
            const QByteArray bytes = names.columnUtf8(0);
            const QString name = QString::fromUtf8(bytes);
            const qint64 count = names.columnInt64(1);

            std::vector<qint64> lines;
            first.bindUtf8(1, bytes);
            first.bindInt64(2, listedLinesMax + 1);
            while ((step = first.step()) == SQLITE_ROW)
                lines.push_back(first.columnInt64(0));
            check(step, first);

            each.bindUtf8(1, bytes);
            while ((step = each.step()) == SQLITE_ROW) {
                const qint64 line = each.columnInt64(0);
                QStringList others;
                for (qint64 other : lines) {
                    if (other != line && others.size() < listedLinesMax)
                        others << QString::number(other);
                }
                QString reason = QStringLiteral("il nome %1 compare anche %2 %3")
                                     .arg(quotedText(name),
                                          count == 2 ? QStringLiteral("alla riga")
                                                     : QStringLiteral("alle righe"),
                                          others.join(u", "));
                if (const qint64 more = count - 1 - others.size(); more > 0)
                    reason += QStringLiteral(" e su altre %1 righe").arg(more);
                reject(insert, line, reason);
                --staged_;
            }
            check(step, each);
        }
        check(step, names);
    }

    // The rows to write, in line order: false when there are no more.
    bool nextRow(Row &row)
    {
        while (rows_.next(row)) {
            if (row.ok && !isDuplicate(row))
                return true;
        }
        return false;
    }

    // Every row left out, in line order.
    void printRejected()
    {
        const Statement stmt = db_.prepare("SELECT line, reason FROM rejected UNION ALL SELECT "
                                           "line, reason FROM duplicate ORDER BY 1");
        int step;
        while ((step = stmt.step()) == SQLITE_ROW) {
            QString reason = stmt.columnText(1);
            if (reason.endsWith(u'.'))
                reason.chop(1);
            print(stdout,
                  QStringLiteral("Riga %1 scartata: %2.\n").arg(stmt.columnInt64(0)).arg(reason));
        }
        if (step != SQLITE_DONE)
            db_.fail();
    }

private:
    static int filterBits(qint64 size)
    {
        int bits = 16;
        while (bits < seenFilterBitsMax && (size <= 0 || (qint64{1} << bits) < size * 2))
            ++bits;
        return bits;
    }

    // The rows whose name's hash is a candidate's, into the suspect table.
    void collectSuspects()
    {
        const Statement isCandidate = db_.prepare("SELECT 1 FROM candidate WHERE hash = ?1");
        const Statement insert = db_.prepare("INSERT INTO suspect VALUES (?1, ?2, ?3)");
        Row row;
        while (rows_.next(row)) {
            const std::uint64_t hash = nameHash(row.name.data(), row.name.size());
            if (!candidates_.mayHave(hash))
                continue;
            isCandidate.bindInt64(1, static_cast<std::int64_t>(hash));
            const int step = isCandidate.step();
            isCandidate.reset();
            if (step == SQLITE_DONE)
                continue;
            if (step != SQLITE_ROW)
                db_.fail();
            insert.bindInt64(1, row.line);
            insert.bindUtf8(2, row.name);
            insert.bindInt64(3, row.ok);
            run(insert);
        }
        rows_.rewind();
    }

    bool isDuplicate(const Row &row)
    {
        if (!anyCandidate_ || !candidates_.mayHave(nameHash(row.name.data(), row.name.size())))
            return false;
        if (!duplicate_)
            duplicate_ = db_.prepare("SELECT 1 FROM duplicate WHERE line = ?1");
        duplicate_.bindInt64(1, row.line);
        const int step = duplicate_.step();
        duplicate_.reset();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            db_.fail();
        return step == SQLITE_ROW;
    }

    void reject(const Statement &stmt, qint64 line, const QString &reason)
    {
        stmt.bindInt64(1, line);
        stmt.bindText(2, reason);
        run(stmt);
        ++rejected_;
    }
    void run(const Statement &stmt)
    {
        const int step = stmt.step();
        stmt.reset();
        if (step != SQLITE_DONE)
            db_.fail();
    }
    void check(int step, const Statement &stmt)
    {
        stmt.reset();
        if (step != SQLITE_DONE)
            db_.fail();
    }

    Connection db_;
    Statement candidate_;
    Statement reject_;
    Statement duplicate_;
    RowFile rows_;
    HashFilter seen_;
    HashFilter candidates_{candidateFilterBits};
    bool anyCandidate_ = false;
    qint64 rejected_ = 0;
    qint64 staged_ = 0;
};

// ---- Checking rows ------------------------------------------------------------------------

struct Dialect
{
    char separator;
    char decimal;
    char otherDecimal;
};

// The header tells the dialect: ';' on its first line, up to the first line feed, means ';'
// between cells and ',' as decimal mark. Returns the bytes read for it when they cannot be read
// again.
std::string readDialect(QFile &file, Dialect &dialect)
{
    std::string head;
    bool semicolons = false;
    std::size_t scanned = 0;
    std::string block(blockSize, '\0');
    for (;;) {
        const qint64 got = file.read(block.data(), static_cast<qint64>(block.size()));
        if (got < 0) {
            throw ImportError(QStringLiteral("il file %1 non si può leggere (%2)")
                                  .arg(quotedText(file.fileName()), file.errorString()));
        }
        if (got == 0)
            break;
        const auto bytes = std::string_view(block).substr(0, static_cast<std::size_t>(got));
        const std::size_t end = bytes.find('\n');
        semicolons = semicolons || bytes.substr(0, end).find(';') != std::string_view::npos;
        if (file.isSequential())
            head.append(bytes);
        scanned += bytes.size();
        // Past the longest line the reader takes, it tells that the file does not read.
        if (end != std::string_view::npos || scanned > lineLimit)
            break;
    }
    if (!file.isSequential()) {
        head.clear();
        if (!file.seek(0)) {
            throw ImportError(QStringLiteral("il file %1 non si può leggere (%2)")
                                  .arg(quotedText(file.fileName()), file.errorString()));
        }
    }
    dialect = semicolons ? Dialect{';', ',', '.'} : Dialect{',', '.', ','};
    return head;
}

bool isHeader(const Record &record)
{
    if (record.count != foodFieldCount)
        return false;
    for (int i = 0; i < foodFieldCount; ++i) {
        const Cell &cell = record.cells[static_cast<std::size_t>(i)];
        if (cell.cut || cell.bytes != fieldInfo(allFoodFields[static_cast<std::size_t>(i)]).name)
            return false;
    }
    return true;
}

QString headerRule()
{
    QStringList header;
    for (FoodField field : allFoodFields)
        header << fieldName(field);
    return QStringLiteral("l'intestazione deve essere %1 (oppure le stesse colonne separate da "
                          "\";\")")
        .arg(header.join(u','));
}

// Takes the characters that show nothing off a name's ends, as the food editor does with a name
// typed: a byte order mark or a no-break space does not make another food. A cut name is left
// as it is: it is too long all the same.
void trimName(Cell &name)
{
    const std::string &bytes = name.bytes;
    const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
    if (name.cut || bytes.empty() || (plain(bytes.front()) && plain(bytes.back())))
        return;
    // The decoding itself drops a byte order mark at the start.
    const QByteArray trimmed =
        trimInvisibleEdges(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())))
            .toUtf8();
    if (static_cast<std::size_t>(trimmed.size()) != bytes.size())
        name.bytes.assign(trimmed.constData(), static_cast<std::size_t>(trimmed.size()));
}

// Whether a name is nothing but white space, as QString::trimmed() sees it.
bool isBlank(const Cell &name)
{
    if (name.cut)
        return false;
    for (char c : name.bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && u != ' ' && (u < '\t' || u > '\r'))
            return false;
    }
    return QString::fromUtf8(name.bytes.data(), static_cast<qsizetype>(name.bytes.size()))
        .trimmed()
        .isEmpty();
}

// The first control character of a name (U+0000 to U+001F, U+007F), if any.
std::optional<unsigned char> controlCharacter(const Cell &name)
{
    for (char c : name.bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return u;
    }
    return std::nullopt;
}

// The common plain decimals ("85.6", "-3", "0,25") of at most 15 digits, or nullopt for any
// other form. Such a number and the power of ten that divides it are exact doubles, so one
// division rounds as readNumber does.
std::optional<double> plainDecimal(const std::string &text, char decimal)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    std::int64_t mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the decimal mark, once there is one
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (++digits > 15)
                return std::nullopt;
            if (fraction >= 0)
                ++fraction;
        } else if (c == decimal && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    const double value = static_cast<double>(mantissa) / powers[std::max(fraction, 0)];
    return negative ? -value : value;
}

std::optional<double> cellNumber(const Cell &cell, char decimal)
{
    if (cell.cut)
        return std::nullopt;
    if (const auto value = plainDecimal(cell.bytes, decimal))
        return value;
    // Most cells are a few ASCII characters: no QString needed for them.
    std::array<char16_t, 64> ascii;
    const std::string &bytes = cell.bytes;
    if (bytes.size() <= ascii.size() &&
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::copy(bytes.begin(), bytes.end(), ascii.begin());
        return readNumber(QStringView(ascii.data(), static_cast<qsizetype>(bytes.size())), decimal);
    }
    return readNumber(cell.text(), decimal);
}

// Checks one row of foods: left out with its reason, or staged to be written.
void takeRow(Record &record, const Dialect &dialect, Scratch &scratch)
{
    auto reject = [&](const QString &reason) { scratch.reject(record.line, reason); };
    if (record.count != foodFieldCount) {
        reject(QStringLiteral("ha %1 celle invece di %2").arg(record.count).arg(foodFieldCount));
        return;
    }
    Cell &name = record.cells[0];
    trimName(name);
    if (isBlank(name)) {
        reject(QStringLiteral("manca il nome dell'alimento"));
        return;
    }
    if (const qint64 length = name.length(); length > foodNameMaxLength) {
        reject(QStringLiteral("il nome ha %1 caratteri, più dei %2 ammessi")
                   .arg(length)
                   .arg(foodNameMaxLength));
        return;
    }
    if (const auto control = controlCharacter(name)) {
        reject(QStringLiteral("il nome contiene un carattere di controllo (U+%1)")
                   .arg(QString::number(*control, 16).toUpper().rightJustified(4, u'0')));
        return;
    }
    Numbers numbers;
    for (int i = 0; i < foodNumberCount; ++i) {
        const Cell &cell = record.cells[static_cast<std::size_t>(i + 1)];
        if (cell.bytes.empty() && !cell.cut)
            continue;
        if (const auto value = cellNumber(cell, dialect.decimal)) {
            numbers[static_cast<std::size_t>(i)] = *value;
            continue;
        }
        QString problem = QStringLiteral("%1 non è un numero valido per %2")
                              .arg(quotedText(cell.text()),
                                   fieldName(allFoodFields[static_cast<std::size_t>(i + 1)]));
        if (cellNumber(cell, dialect.otherDecimal)) {
            problem += dialect.separator == ';'
                           ? QStringLiteral(" (con le celle separate da \";\" i decimali si "
                                            "scrivono con la virgola)")
                           : QStringLiteral(" (con le celle separate da \",\" i decimali si "
                                            "scrivono con il punto)");
        }
        reject(problem);
        // Kept for its name: another row of that name is still left out.
        scratch.stage(record.line, name.bytes, nullptr);
        return;
    }
    scratch.stage(record.line, name.bytes, &numbers);
}

// Reads the whole file into the scratch database. A file that does not read throws, with the
// first fault in the order the whole text would show it: not UTF-8 anywhere, then not CSV,
// then the header.
void readFile(QFile &file, Scratch &scratch, Progress &progress)
{
    Dialect dialect{};
    std::string head = readDialect(file, dialect);
    const qint64 size = file.isSequential() ? 0 : file.size();
    CsvReader reader(file, std::move(head), dialect.separator);
    Record record;
    qint64 rows = 0;
    qint64 nextShown = 0;
    try {
        if (!reader.next(record) || !isHeader(record)) {
            const qint64 line = record.count == 0 ? 1 : record.line;
            while (reader.next(record)) {
            }
            throw ImportError(QStringLiteral("riga %1: %2").arg(line).arg(headerRule()));
        }
        while (reader.next(record)) {
            takeRow(record, dialect, scratch);
            ++rows;
            if (progress.isOn() && reader.consumed() >= nextShown) {
                progress.show(QStringLiteral("Lettura del file: %1 righe (%2%)")
                                  .arg(rows)
                                  .arg(percent(reader.consumed(), size)));
                nextShown = reader.consumed() + size / 200;
            }
        }
    } catch (const CsvFault &fault) {
        reader.checkRest();
        throw ImportError(QStringLiteral("riga %1: il file non si legge come CSV: %2")
                              .arg(fault.line)
                              .arg(csvProblem(fault.kind)));
    }
}

// ---- The food database --------------------------------------------------------------------

// What the database holds under a name.
struct Match
{
    int count = 0;
    std::int64_t rowid = 0;
    Numbers numbers; // of the first
};

// The import's own connection: it holds the write lock from the start of the transaction to
// its end, and rolls back whatever was not committed.
class Database
{
public:
    explicit Database(const QString &path)
        : path_(path)
    {
        db_.setFailureHandler([this](int code, const QString &message) { fail(code, message); });
        db_.open(path, SQLITE_OPEN_READWRITE);
        // SQLite falls back to reading only when the file may not be written.
        if (db_.isReadOnly())
            throw ImportError(
                QStringLiteral("il database %1 è di sola lettura").arg(quotedText(path)));
        db_.setBusyTimeout(busyTimeoutMs);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void begin()
    {
        db_.exec(QStringLiteral("PRAGMA main.cache_size = -%1").arg(foodsCacheKiB));
        transaction_.emplace(db_);
    }
    void commit() { transaction_->commit(); }

    // Refuses a table of another shape than the program's store takes, without reading a row.
    // The reasons are the store's own words.
    void checkShape()
    {
        const QString wrong = db_.hasTable("alimenti")
                                  ? Store::foodColumns(db_).problem
                                  : QStringLiteral("no such table: alimenti (%1)").arg(path_);
        if (!wrong.isEmpty()) {
            throw ImportError(QStringLiteral("il database %1 non si può usare: %2")
                                  .arg(quotedText(path_), wrong));
        }
    }

    void prepareStatements()
    {
        QStringList names;
        QStringList params;
        QStringList assignments;
        for (int i = 0; i < foodFieldCount; ++i) {
            QString name = fieldName(allFoodFields[static_cast<std::size_t>(i)]);
            name = u'"' + name + u'"';
            names << name;
            params << QStringLiteral("?%1").arg(i + 1);
            assignments << QStringLiteral("%1 = ?%2").arg(name).arg(i + 1);
        }
        insert_ = db_.prepare(QStringLiteral("INSERT INTO main.alimenti (%1) VALUES (%2)")
                                  .arg(names.join(u", "), params.join(u", ")));
        update_ = db_.prepare(QStringLiteral("UPDATE main.alimenti SET %1 WHERE rowid = ?%2")
                                  .arg(assignments.join(u", "))
                                  .arg(foodFieldCount + 1));

        // Names compare exactly, whatever collation or index the column has: a private
        // index of the names stored before the import finds them. The rows written meanwhile
        // need no finding, as no name comes twice.
        db_.exec(QStringLiteral("CREATE TEMP TABLE stored_name (name TEXT, id INTEGER); "
                                "INSERT INTO temp.stored_name SELECT \"Alimento\", rowid FROM "
                                "main.alimenti WHERE \"Alimento\" IS NOT NULL; "
                                "CREATE INDEX temp.stored_name_name ON stored_name (name)"));
        lookup_ = db_.prepare("SELECT count(*), min(id) FROM temp.stored_name WHERE name = ?1");
        values_ = db_.prepare(QStringLiteral("SELECT %1 FROM main.alimenti WHERE rowid = ?1")
                                  .arg(QStringList(names.mid(1)).join(u", ")));

        // Most names of a large file are new: a filter of the stored names' hashes spares
        // looking them up.
        const Statement count = db_.prepare("SELECT count(*) FROM temp.stored_name");
        const qint64 stored = count.step() == SQLITE_ROW ? count.columnInt64(0) : 0;
        int bits = 16;
        while (bits < storedFilterBitsMax && (qint64{1} << bits) < stored * 16)
            ++bits;
        stored_ = HashFilter(bits);
        const Statement storedNames = db_.prepare("SELECT name FROM temp.stored_name");
        int step;
        while ((step = storedNames.step()) == SQLITE_ROW) {
            // As UTF-8, whatever the database's own encoding.
            const QByteArray text = storedNames.columnUtf8(0);
            stored_.add(nameHash(text.constData(), static_cast<std::size_t>(text.size())));
        }
        if (step != SQLITE_DONE)
            db_.fail();
    }

    Match lookup(const std::string &name)
    {
        Match match;
        if (!stored_.mayHave(nameHash(name.data(), name.size())))
            return match;
        lookup_.bindUtf8(1, name);
        int step = lookup_.step();
        if (step == SQLITE_ROW) {
            match.count = static_cast<int>(lookup_.columnInt64(0));
            match.rowid = lookup_.columnInt64(1);
        }
        lookup_.reset();
        if (step != SQLITE_ROW)
            db_.fail();
        if (match.count != 1)
            return match;

        values_.bindInt64(1, match.rowid);
        if ((step = values_.step()) == SQLITE_ROW) {
            for (int i = 0; i < foodNumberCount; ++i) {
                // A value of another kind reads as SQLite converts it to a number.
                if (values_.columnType(i) != SQLITE_NULL)
                    match.numbers[static_cast<std::size_t>(i)] = values_.columnDouble(i);
            }
        }
        values_.reset();
        if (step != SQLITE_ROW)
            db_.fail();
        return match;
    }

    // Writes one row: a new food when rowid is 0. The table's refusal of the row comes back
    // as its message; an error that ends the transaction throws.
    QString write(qint64 line, const std::string &name, const Numbers &numbers, std::int64_t rowid)
    {
        const Statement &stmt = rowid == 0 ? insert_ : update_;
        stmt.bindUtf8(1, name);
        for (int i = 0; i < foodNumberCount; ++i) {
            if (const auto &n = numbers[static_cast<std::size_t>(i)])
                stmt.bindDouble(i + 2, *n);
            else
                stmt.bindNull(i + 2);
        }
        if (rowid != 0)
            stmt.bindInt64(foodFieldCount + 1, rowid);
        const int rc = stmt.step();
        if (rc == SQLITE_DONE) {
            stmt.reset();
            return {};
        }
        const int code = db_.extendedCode();
        const QString message = db_.errorMessage();
        stmt.reset();
        const QString refusal = Store::refusalMessage(
            code, message,
            FoodValues{QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       numbers});
        if ((code & 0xff) == SQLITE_NOMEM)
            throw std::bad_alloc();
        if ((code & 0xff) != SQLITE_CONSTRAINT)
            throw ImportError(problem(code, message));
        // A rule of the table refuses this row only, unless the rule ends the whole
        // transaction (a trigger's RAISE(ROLLBACK), ON CONFLICT ROLLBACK).
        if (db_.inTransaction())
            return refusal;
        throw ImportError(QStringLiteral("riga %1: la tabella annulla l'importazione: %2")
                              .arg(line)
                              .arg(refusal));
    }

private:
    // The store's words, with what they mean for the user in front when that helps.
    QString problem(int code, const QString &message) const
    {
        const QString file = quotedText(path_);
        switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("il database %1 è in uso da un altro programma, riprovare "
                                  "più tardi (%2)")
                .arg(file, message);
        case SQLITE_READONLY:
            return QStringLiteral("il database %1 è di sola lettura (%2)").arg(file, message);
        case SQLITE_NOTADB:
            return QStringLiteral("il file %1 non è un database (%2)").arg(file, message);
        default:
            return QStringLiteral("il database %1 non si può usare: %2").arg(file, message);
        }
    }
    [[noreturn]] void fail(int code, const QString &message) const
    {
        if ((code & 0xff) == SQLITE_NOMEM)
            throw std::bad_alloc();
        throw ImportError(problem(code, message));
    }

    QString path_;
    Connection db_;
    Statement insert_;
    Statement update_;
    Statement lookup_;
    Statement values_;
    // Rolls back whatever was not committed.
    std::optional<Transaction> transaction_;
    HashFilter stored_{6};
};

ImportCounts writeFoods(const QString &path, Scratch &scratch, Progress &progress)
{
    if (!QFileInfo(path).isFile())
        throw ImportError(
            QStringLiteral("il database %1 non esiste (pastimo-import non ne crea uno)")
                .arg(quotedText(path)));
    Database db(path);
    // The shape is checked with the write lock held, so nobody changes the table in between.
    db.begin();
    db.checkShape();
    db.prepareStatements();

    const qint64 total = scratch.stagedCount();
    qint64 done = 0;
    int shown = -1;
    ImportCounts counts;
    Row row;
    while (scratch.nextRow(row)) {
        const Match match = db.lookup(row.name);
        if (match.count > 1) {
            scratch.reject(row.line,
                           QStringLiteral("nel database ci sono %1 alimenti con questo nome, "
                                          "quale aggiornare non si sa")
                               .arg(match.count));
        } else if (match.count == 1 && match.numbers == row.numbers) {
            ++counts.unchanged;
        } else if (const QString refusal = db.write(row.line, row.name, row.numbers, match.rowid);
                   !refusal.isEmpty()) {
            scratch.reject(row.line, refusal);
        } else {
            ++(match.count == 1 ? counts.updated : counts.added);
        }
        ++done;
        if (progress.isOn() && percent(done, total) != shown) {
            shown = percent(done, total);
            progress.show(QStringLiteral("Scrittura nel database: %1 righe su %2 (%3%)")
                              .arg(done)
                              .arg(total)
                              .arg(shown));
        }
    }
    db.commit();
    return counts;
}

} // namespace

ImportCounts importFoods(const QString &csvPath, const QString &dbPath)
{
    QFile file(csvPath);
    if (!file.exists())
        throw ImportError(QStringLiteral("il file %1 non esiste").arg(quotedText(csvPath)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ImportError(QStringLiteral("il file %1 non si può leggere (%2)")
                              .arg(quotedText(csvPath), file.errorString()));
    Progress progress(isatty(STDERR_FILENO) == 1 && !file.isSequential() &&
                      file.size() >= progressMinSize);

    Scratch scratch(file.isSequential() ? 0 : file.size());
    readFile(file, scratch, progress);
    file.close();
    scratch.findDuplicates();
    ImportCounts counts = writeFoods(dbPath, scratch, progress);
    progress.clear();
    scratch.printRejected();
    counts.rejected = scratch.rejectedCount();
    return counts;
}

} // namespace pastimo
