/*
 * Wraps SQLite's C interface in owning objects and turns its result codes into exceptions and user
 * messages. A connection prepares statements that free themselves, and a transaction undoes its
 * work unless it was committed. Failures end in Connection::fail, which tells an optional handler
 * and then throws SqliteError. Free functions below put a code into Italian words and check that a
 * table has the columns a caller needs.
 */
#include "core/db/Sqlite.h"

#include <QFile>
#include <algorithm>
#include <utility>

namespace pastimo {

// The source is left with a null pointer, so only one object ever finalizes the statement.
Statement::Statement(Statement &&other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr))
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The statement held until now is finalized first; otherwise it would leak and keep its
        // connection from closing cleanly.
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::finalize()
{
    // The result is ignored because sqlite3_finalize repeats the error of the last step rather
    // than reporting a new one. With the pointer nulled, a second call does nothing.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

void Statement::bindText(int index, const QString &text) const
{
    bindUtf8(index, text.toUtf8());
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning. bindText depends on this, since
// its UTF-8 temporary dies as soon as the call ends.
void Statement::bindUtf8(int index, QByteArrayView utf8) const
{
    // An empty text is bound as a text: SQLite binds NULL for a null pointer.
    sqlite3_bind_text(stmt_, index, utf8.isNull() ? "" : utf8.data(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

QString Statement::columnText(int column) const
{
    // The text is asked for before its length: the first call may convert the value to UTF-8, and
    // the byte count must describe the converted form. A NULL column gives a null pointer and
    // length 0, hence a null string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::columnUtf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QByteArray(text, sqlite3_column_bytes(stmt_, column));
}

Connection::Connection(Connection &&other) noexcept
    : db_(std::exchange(other.db_, nullptr))
    , failure_(std::move(other.failure_))
{
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

void Connection::open(const QString &path, int flags)
{
    close();
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc == SQLITE_OK)
        return;
    // Only a lack of memory leaves no connection to ask.
    const int code = db_ ? extendedCode() : rc;
    // Code and message are copied before close() frees the handle they are read from, which is why
    // the two-argument fail() is used here.
    const QString message = db_ ? errorMessage() : QString::fromUtf8(sqlite3_errstr(rc));
    close();
    fail(code, message);
}

// Returns false when sqlite3_close refuses, as it does while statements are still unfinalized.
// sqlite3_close_v2 then lets SQLite free the connection once the last of them is gone. With
// nothing open the answer is true.
bool Connection::close()
{
    if (!db_)
        return true;
    const bool clean = sqlite3_close(db_) == SQLITE_OK;
    if (!clean)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    return clean;
}

void Connection::exec(const char *sql) const
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

Statement Connection::prepare(const char *sql, bool persistent) const
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail();
    }
    return Statement(stmt);
}

bool Connection::hasTable(const char *name) const
{
    // Looks only in the main database, so temporary and attached tables don't count, nor do views.
    const Statement stmt = prepare("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND "
                                   "name = ?1 COLLATE NOCASE");
    stmt.bindUtf8(1, name);
    // An error is kept apart from an empty result, or a locked or damaged file would pass for one
    // without the table.
    const int step = stmt.step();
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        fail();
    return step == SQLITE_ROW;
}

void Connection::fail() const
{
    fail(extendedCode(), errorMessage());
}

void Connection::fail(int code, const QString &message) const
{
    // The handler runs before the throw and cannot prevent it by returning, so callers may rely on
    // fail() never coming back.
    if (failure_)
        failure_(code, message);
    throw SqliteError(code, message);
}

Transaction::Transaction(const Connection &db, SqliteFailure onFailure)
    : db_(db)
    , onFailure_(std::move(onFailure))
{
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway
    // through the work.
    if (sqlite3_exec(db_.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
}

Transaction::~Transaction()
{
    // Some errors, such as a full disk, can make SQLite roll back by itself; the check avoids a
    // ROLLBACK with no transaction open.
    if (!done_ && db_.inTransaction())
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    // A COMMIT refused as busy leaves the transaction open; done_ is still false then, so the
    // destructor rolls it back.
    if (sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
    done_ = true;
}

void Transaction::fail() const
{
    if (onFailure_)
        onFailure_(db_.extendedCode(), db_.errorMessage());
    db_.fail();
}

QString waitText(int milliseconds)
{
    // 1500 gives "1500 millisecondi", 1000 "un secondo" and 5000 "5 secondi".
    if (milliseconds % 1000 != 0)
        return QStringLiteral("%1 millisecondi").arg(milliseconds);
    return milliseconds == 1000 ? QStringLiteral("un secondo")
                                : QStringLiteral("%1 secondi").arg(milliseconds / 1000);
}

QString failureMessage(int code, const QString &storeMessage, int waitedMilliseconds,
                       const FailureWords &w)
{
    QString text;
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DBMOVED, 1032, gives
    // 8, SQLITE_READONLY. That case then compares the whole code to tell a moved file from a
    // write-protected one.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("%1 è bloccato da un altro programma che lo sta usando: dopo %2 di "
                              "attesa %3. Attendi che l'altro programma finisca, o chiudilo, poi "
                              "%4.")
                   .arg(w.subject, waitText(waitedMilliseconds), w.lost, w.retry);
        break;
    case SQLITE_READONLY:
        text = code == SQLITE_READONLY_DBMOVED
                   ? QStringLiteral("%1 è stato spostato, sostituito o cancellato mentre il "
                                    "programma %2: %3. %4")
                         .arg(w.subject, w.whileInUse, w.unwritable, w.reopen)
                   : QStringLiteral("%1 è %2: %3. %4, poi %5.")
                         .arg(w.subject, w.readOnly, w.unwritable, w.makeWritable, w.retry);
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Il disco è pieno: %1. Libera spazio sul disco, poi %2.")
                   .arg(w.lost, w.retry);
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("%1 non si è potuto leggere o scrivere (errore del disco): %2. "
                              "Controlla il disco o la chiavetta che lo contiene, poi %3.")
                   .arg(w.subject, w.lost, w.retry);
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("%1 è danneggiato: %2. %3").arg(w.subject, w.lost, w.restore);
        break;
    case SQLITE_CANTOPEN:
        text = w.cannotOpen;
        break;
    default:
        // Without a general wording the store's message stands alone, not repeated in parentheses.
        if (w.otherwise.isEmpty())
            return storeMessage;
        text = w.otherwise;
        break;
    }
    return storeMessage.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, storeMessage);
}

// The first match wins, so the order matters: "POINT" contains INT and is an Integer, while
// "VARCHAR(40)" is Text and "DOUBLE PRECISION" a Float.
ColumnType classifyColumn(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(u"INT"))
        return {ColumnKind::Other, "Integer"};
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT"))
        return {ColumnKind::Text, "WideString"};
    if (t.isEmpty() || t.contains(u"BLOB"))
        return {ColumnKind::Other, "Blob"};
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return {ColumnKind::Number, "Float"};
    if (t.contains(u"CURRENCY") || t.contains(u"MONEY"))
        return {ColumnKind::Number, "Currency"};
    if (t.contains(u"NUMERIC") || t.contains(u"DECIMAL"))
        return {ColumnKind::Number, "BCD"};
    if (t.contains(u"BOOL"))
        return {ColumnKind::Other, "Boolean"};
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return {ColumnKind::Other, "DateTime"};
    return {ColumnKind::Other, "Unknown"};
}

// On success the names come back in the order of wanted, one for each field. The first missing or
// mistyped field stops the search, and problem then describes it. A table that doesn't exist
// yields no columns, so the first wanted field is reported as not found.
ColumnMatch matchColumns(const Connection &db, const char *table,
                         const std::vector<WantedColumn> &wanted)
{
    struct Column
    {
        QString name;
        QString type;
    };
    std::vector<Column> columns;
    QString quoted = QString::fromUtf8(table);
    // A double quote inside a quoted SQL identifier is written twice; a bare one would end the
    // name early.
    quoted.replace(u'"', QStringLiteral("\"\""));
    const Statement info = db.prepare(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(quoted));
    int step;
    while ((step = info.step()) == SQLITE_ROW)
        columns.push_back({info.columnText(1), info.columnText(2)});
    if (step != SQLITE_DONE)
        db.fail();

    ColumnMatch match;
    for (const WantedColumn &field : wanted) {
        // Column names compare as SQLite compares them: ASCII letters without regard to case.
        auto it = std::find_if(columns.begin(), columns.end(), [&](const Column &c) {
            return c.name.compare(field.name, Qt::CaseInsensitive) == 0;
        });
        if (it == columns.end()) {
            match.problem = QStringLiteral("Field '%1' not found").arg(field.name);
            break;
        }
        const ColumnType type = classifyColumn(it->type);
        if (type.kind != field.kind) {
            match.problem =
                QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                    .arg(field.name,
                         QLatin1String(field.kind == ColumnKind::Number ? "Float" : "WideString"),
                         QLatin1String(type.typeName));
            break;
        }
        // Keeps the table's own spelling, not the caller's.
        match.names.push_back(it->name);
    }
    // Names gathered before the problem are dropped, so a caller never gets a partial list.
    if (!match.problem.isEmpty())
        match.names.clear();
    return match;
}

} // namespace pastimo
