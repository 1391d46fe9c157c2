// Our small layer over SQLite: a connection, its prepared statements and a write transaction,
// each closing, finalizing or rolling back what it holds when it goes; the Italian messages for
// SQLite's result codes; and the check of a table's columns by name and kind.
#pragma once

#include "arith/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace pastimo {

// A failure of SQLite: the message is SQLite's own words, code its extended result code.
class SqliteError : public DatabaseError
{
public:
    SqliteError(int code, const QString &message)
        : DatabaseError(message.toStdString())
        , code_(code)
    {
    }
    int code() const noexcept { return code_; }
    QString storeMessage() const { return QString::fromStdString(message()); }

private:
    int code_;
};

// Told a failure's extended result code and SQLite's words; throws what the caller makes of it.
using SqliteFailure = std::function<void(int code, const QString &message)>;

// A prepared statement, finalized when it goes. A handle: binding, stepping and resetting do not
// change which statement it names, so they are const.
class Statement
{
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt *stmt)
        : stmt_(stmt)
    {
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt *get() const { return stmt_; }
    void finalize();

    // Parameters count from 1; texts are copied.
    void bindText(int index, const QString &text) const;
    void bindUtf8(int index, QByteArrayView utf8) const;
    void bindDouble(int index, double value) const { sqlite3_bind_double(stmt_, index, value); }
    void bindInt64(int index, std::int64_t value) const { sqlite3_bind_int64(stmt_, index, value); }
    void bindNull(int index) const { sqlite3_bind_null(stmt_, index); }

    // SQLITE_ROW, SQLITE_DONE or the failure's code.
    int step() const { return sqlite3_step(stmt_); }
    void reset() const { sqlite3_reset(stmt_); }
    void clearBindings() const { sqlite3_clear_bindings(stmt_); }

    // Columns count from 0.
    int columnType(int column) const { return sqlite3_column_type(stmt_, column); }
    QString columnText(int column) const;
    QByteArray columnUtf8(int column) const;
    double columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
    std::int64_t columnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

    // Resets the statement and clears its parameters when the scope ends, so that no read keeps
    // the file's lock and no text stays bound.
    class Use
    {
    public:
        explicit Use(const Statement &statement)
            : statement_(statement)
        {
        }
        ~Use()
        {
            statement_.reset();
            statement_.clearBindings();
        }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        const Statement &operator*() const { return statement_; }
        const Statement *operator->() const { return &statement_; }

    private:
        const Statement &statement_;
    };

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// A connection, closed when it goes. Its failures (opening, exec, prepare, fail()) throw
// SqliteError, or what the failure handler throws when one is set.
class Connection
{
public:
    Connection() = default;
    ~Connection() { close(); }
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens path (in the file system's encoding) with SQLite's open flags; a failed open leaves
    // the connection closed.
    void open(const QString &path, int flags);
    // Closes the connection; false when statements of it were still unfinalized (it is then
    // closed when the last of them is finalized).
    bool close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3 *handle() const { return db_; }

    void setFailureHandler(SqliteFailure handler) { failure_ = std::move(handler); }
    void setBusyTimeout(int milliseconds) const { sqlite3_busy_timeout(db_, milliseconds); }
    void setBusyHandler(int (*handler)(void *, int), void *context) const
    {
        sqlite3_busy_handler(db_, handler, context);
    }

    void exec(const char *sql) const;
    void exec(const QString &sql) const { exec(sql.toUtf8().constData()); }
    // persistent: kept for the connection's life, which SQLite may lay out for.
    Statement prepare(const char *sql, bool persistent = false) const;
    Statement prepare(const QString &sql, bool persistent = false) const
    {
        return prepare(sql.toUtf8().constData(), persistent);
    }

    // The main database cannot be written (SQLite opened it for reading only).
    bool isReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }
    bool inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }
    // Whether the main database has a table of this name, its letters compared without case.
    bool hasTable(const char *name) const;
    std::int64_t lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
    int extendedCode() const { return sqlite3_extended_errcode(db_); }
    QString errorMessage() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // Fails with the connection's last error, through the handler when one is set.
    [[noreturn]] void fail() const;
    [[noreturn]] void fail(int code, const QString &message) const;

private:
    sqlite3 *db_ = nullptr;
    SqliteFailure failure_;
};

// A write transaction, taken at once (BEGIN IMMEDIATE) so that what is read in it is what is
// then written over; rolled back when it goes uncommitted, unless SQLite ended it already. A
// failure to begin or commit goes to onFailure when given, else to the connection's handler.
class Transaction
{
public:
    explicit Transaction(const Connection &db, SqliteFailure onFailure = {});
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    [[noreturn]] void fail() const;
    const Connection &db_;
    SqliteFailure onFailure_;
    bool done_ = false;
};

// How a caller names its file and what a failure cost, in the Italian messages below.
struct FailureWords
{
    QString subject;      // "Il diario"
    QString lost;         // what a failure cost: "il giorno non è stato salvato"
    QString unwritable;   // what a file that cannot be written costs
    QString retry;        // the last step of a remedy: "riprova"
    QString readOnly;     // "in sola lettura"
    QString makeWritable; // "Rendi scrivibili il file e la cartella che lo contiene"
    QString whileInUse;   // "mentre il programma " ...: "lo usava"
    QString reopen;       // "Chiudi il diario e riaprilo."
    QString restore;      // what to do with a damaged file
    QString cannotOpen;   // the whole sentence for a file that cannot be opened
    QString otherwise;    // for any other code; empty: SQLite's words alone
};

// What a failure of the file reads, by SQLite's extended code, in Italian with what to do and
// SQLite's words in parentheses: a lock held past the wait (of waitedMilliseconds), a read-only
// file, a file moved, replaced or removed while open, a full disk, an I/O error, a damaged
// file, a file that cannot be opened.
QString failureMessage(int code, const QString &storeMessage, int waitedMilliseconds,
                       const FailureWords &words);
// A wait as the messages name it: "un secondo", "5 secondi", "200 millisecondi".
QString waitText(int milliseconds);

// What a column holds, by its declared type.
enum class ColumnKind { Text, Number, Other };
struct ColumnType
{
    ColumnKind kind;
    const char *typeName; // as the type mismatch message names it
};
// By the declared type, with SQLite's own affinity rules first: a type naming INT is stored as
// an integer whatever else it says.
ColumnType classifyColumn(const QString &declared);

struct WantedColumn
{
    QString name;
    ColumnKind kind; // Text or Number
};
// The columns of a table of the main database that hold the wanted fields, in their order;
// problem is the first field without a column of its kind ("Field 'Acqua' not found", "Type
// mismatch for field 'Acqua', expecting: Float actual: Integer"), empty when all are there.
struct ColumnMatch
{
    std::vector<QString> names;
    QString problem;
};
ColumnMatch matchColumns(const Connection &db, const char *table,
                         const std::vector<WantedColumn> &wanted);

} // namespace pastimo
