/*
 * Keeps foods in one table of an SQLite file. Opening checks the table, hands its rows over in
 * rowid order and then prepares statements for insert, delete and reading one row; update builds
 * its own SQL from the fields to write. Writes begin with readyToWrite, which may replace the
 * connection and its statements. Update and remove then read the row again inside a write
 * transaction and compare it with what the caller expected. While a lock is held by someone else,
 * onBusy retries and tells the notifier, and WaitScope ends that notice. Failures leave as
 * DatabaseError, those of writes mostly in Italian.
 */
#include "Store.h"

#include "ColumnTypes.h"
#include "arith/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace pastimo {

namespace {

const char *const tableName = "alimenti";

// Makes an SQL identifier of any column or table name: it is wrapped in double quotes and inner
// quotes are doubled, so a"b becomes "a""b". Names such as %edibile are not valid SQL without it.
QString quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    // The text is fetched before its byte count, so that the count belongs to the UTF-8 form;
    // passing the count also keeps text that follows an embedded zero byte.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

[[noreturn]] void raise(const QString &message)
{
    throw DatabaseError(message.toStdString());
}

// The columns that a broken UNIQUE or NOT NULL rule names ("UNIQUE constraint failed:
// alimenti.Alimento"), without the table in front.
QStringList failedColumns(const QString &storeMessage)
{
    // A message without this marker gives an empty list. From "UNIQUE constraint failed: t.a, t.b"
    // the result is a and b; a part without a dot stays whole, because indexOf gives -1 and the
    // cut then starts at 0.
    const QLatin1String failed("failed: ");
    const qsizetype at = storeMessage.indexOf(failed);
    if (at < 0)
        return {};
    QStringList columns;
    for (const QString &part : storeMessage.mid(at + failed.size()).split(u',')) {
        const QString column = part.trimmed();
        columns << column.mid(column.indexOf(u'.') + 1);
    }
    return columns;
}

// A rule over several columns is not about the name alone, so the list must hold exactly one
// column.
bool isNameColumn(const QStringList &columns)
{
    return columns.size() == 1 &&
           columns.front().compare(fieldName(FoodField::Alimento), Qt::CaseInsensitive) == 0;
}

// Whether the text of a broken CHECK rule ("CHECK constraint failed: Alimento <> ''") is about
// the name column; a rule with a name of its own tells nothing.
bool ruleOnName(const QString &storeMessage)
{
    // The groups on both sides demand a whole word: "Alimento <> ''" matches, while "alimento_base
    // <> ''" does not, because the underscore counts as part of a word.
    static const QRegularExpression word(
        QStringLiteral("(^|[^A-Za-z0-9_])alimento($|[^A-Za-z0-9_])"),
        QRegularExpression::CaseInsensitiveOption);
    return word.match(storeMessage).hasMatch();
}

} // namespace

// Finalizes a statement used only while opening.
struct Store::Statement
{
    // Null is allowed here, as sqlite3_finalize does nothing with it. The struct has no guard
    // against copying, so it is filled in place and kept in its block.
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

Store::Store() = default;

Store::~Store()
{
    close();
}

Store::Store(Store &&other) noexcept
{
    *this = std::move(other);
}

// Takes over the connection and its statements after closing what this store held. The source is
// left with null handles, so its destructor closes nothing that now belongs here.
Store &Store::operator=(Store &&other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        insert_ = std::exchange(other.insert_, nullptr);
        remove_ = std::exchange(other.remove_, nullptr);
        select_ = std::exchange(other.select_, nullptr);
        path_ = std::move(other.path_);
        columns_ = std::move(other.columns_);
        busyTimeout_ = other.busyTimeout_;
        waitNotifier_ = std::move(other.waitNotifier_);
        // The connection's wait for locks reports to the store that now holds it.
        if (db_)
            sqlite3_busy_handler(db_, &Store::onBusy, this);
    }
    return *this;
}

// Tells the store's notifier when a write that waited for a lock is over.
class Store::WaitScope
{
public:
    // Built before any Transaction in the same method, so it is destroyed after it: a rollback is
    // over before the notifier hears that the wait has ended.
    explicit WaitScope(Store &store)
        : store_(store)
    {
    }
    ~WaitScope()
    {
        // Only onBusy sets the flag, so an operation that met no lock sends no notice.
        if (store_.waiting_) {
            store_.waiting_ = false;
            if (store_.waitNotifier_)
                store_.waitNotifier_(false);
        }
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    Store &store_;
};

// A write transaction, taken at once so that what is read in it is what is then written over;
// rolled back unless committed.
class Store::Transaction
{
public:
    // When BEGIN fails the constructor throws, the destructor does not run, and no ROLLBACK is
    // sent for a transaction that never started.
    explicit Transaction(Store &store)
        : store_(store)
    {
        if (sqlite3_exec(store_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            store_.failWrite();
    }
    ~Transaction()
    {
        if (!done_)
            sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        // A COMMIT that fails, for instance on a lock, can leave the transaction open. done_ is
        // still false then, so the destructor rolls it back.
        if (sqlite3_exec(store_.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            store_.failWrite();
        done_ = true;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Store &store_;
    bool done_ = false;
};

// SQLite calls this when a lock stands in the way; 1 means try again, 0 means give up, and the
// statement then fails as busy. count is how often it was called before for the same lock, so 0
// restarts the clock. The notifier hears true once per WaitScope, however many locks are met in
// it.
int Store::onBusy(void *self, int count)
{
    auto *store = static_cast<Store *>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0 || !store->waiting_) {
        store->waitStart_ = now;
        if (!store->waiting_) {
            store->waiting_ = true;
            if (store->waitNotifier_)
                store->waitNotifier_(true);
        }
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - store->waitStart_).count();
    // With a timeout of 0 this gives up at the first call, since 0 >= 0.
    if (waited >= store->busyTimeout_)
        return 0;
    // The last sleep is cut to the time left: with a timeout of 5000 and 4996 already waited it
    // lasts 4 milliseconds instead of 10.
    sqlite3_sleep(static_cast<int>(std::min<long long>(10, store->busyTimeout_ - waited)));
    return 1;
}

// The name needs both rules: SQL lets a CHECK pass when its result is NULL, so NOT NULL refuses a
// missing name and the CHECK refuses an empty one.
const char *Store::createTableSql()
{
    return "CREATE TABLE alimenti ("
           "Alimento VARCHAR(255) NOT NULL UNIQUE CHECK (Alimento <> ''), "
           "\"%edibile\" DOUBLE, Acqua DOUBLE, Proteine DOUBLE, Lipidi DOUBLE, "
           "Carboidrati DOUBLE, kcal100 DOUBLE)";
}

// Takes effect at once on an open store, because onBusy reads the value at each call.
void Store::setBusyTimeout(int milliseconds)
{
    busyTimeout_ = milliseconds;
}

// Throws the message of the latest failed call on the connection, so no other SQLite call on db_
// may come between the failure and this one.
void Store::fail() const
{
    raise(QString::fromUtf8(sqlite3_errmsg(db_)));
}

// For a failed open, where SQLite may have had no memory to create a connection; the text then
// comes from the code alone.
void Store::fail(int code) const
{
    raise(QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code)));
}

// For failures of BEGIN and COMMIT, which have no food values to name in the message. Statements
// run through runWrite save their code and message themselves, because they are reset first.
void Store::failWrite() const
{
    raise(failureMessage(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                         busyTimeout_));
}

// The caller owns the result and must finalize it, through Statement or through the members that
// close() releases. SQL that does not compile throws, so a null handle is not returned for it.
sqlite3_stmt *Store::prepare(const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail();
    }
    return stmt;
}

std::vector<StoredFood> Store::open(const QString &path)
{
    std::vector<StoredFood> rows;
    open(
        path, [&rows](StoredFood &&row) { rows.push_back(std::move(row)); },
        [&rows](std::size_t count) { rows.reserve(count); });
    return rows;
}

// Closes what was open before, even if the new file then fails. After any failure, an exception
// from the sink included, the store is closed again; rows already handed to the sink are not taken
// back. The write statements are prepared last, once the rows have been read.
void Store::open(const QString &path, const std::function<void(StoredFood &&)> &sink,
                 const std::function<void(std::size_t)> &expect)
{
    close();
    WaitScope wait(*this);
    // SQLite says "unable to open database file" for every cause; a missing file gets its own.
    if (!QFileInfo::exists(path))
        raise(QStringLiteral("database file not found (%1)").arg(path));
    const QByteArray file = QFile::encodeName(path);
    // Without the CREATE flag SQLite makes no new file. A file that may not be written still
    // opens, read-only, and readyToWrite deals with that later. db_ can be set even when the call
    // fails, so the outer handler has to close it.
    const int rc = sqlite3_open_v2(file.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        // The file name is added only to the failures of SQLite itself: the messages about the
        // table's columns keep their fixed form.
        try {
            if (rc != SQLITE_OK)
                fail(rc);
            sqlite3_busy_handler(db_, &Store::onBusy, this);
            // SQLite reads the file only at the first statement, so a file that is not a database
            // is found out here and not at the open. That is why this query sits in the block that
            // adds the path to the message.
            Statement exists{
                prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                       "'table' AND name = 'alimenti' COLLATE NOCASE"))};
            const int step = sqlite3_step(exists.stmt);
            if (step == SQLITE_DONE)
                raise(QStringLiteral("no such table: %1").arg(QLatin1String(tableName)));
            if (step != SQLITE_ROW)
                fail();
        } catch (const DatabaseError &e) {
            raise(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(messageOf(e)), path));
        }

        const auto columns = matchColumns();
        QStringList names;
        // columns_ keeps the quoted names in field order. The SELECT below, prepareWrites and
        // update build their SQL from it, so position i means the same field in each of them.
        for (std::size_t i = 0; i < columns.size(); ++i)
            names << (columns_[i] = quoted(columns[i]));
        const QString table = quoted(QLatin1String(tableName));

        if (expect) {
            // Knowing the count first spares the copies of a growing vector on large tables.
            Statement count{prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table))};
            // A count that gives no row is passed over: expect is not called and the reading goes
            // on, since the number only helps to reserve space.
            if (sqlite3_step(count.stmt) == SQLITE_ROW)
                expect(static_cast<std::size_t>(sqlite3_column_int64(count.stmt, 0)));
        }
        Statement select{prepare(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                     .arg(names.join(u", "), table))};
        int step;
        while ((step = sqlite3_step(select.stmt)) == SQLITE_ROW) {
            StoredFood row;
            row.rowid = sqlite3_column_int64(select.stmt, 0);
            // Column 0 is the rowid, so the name is at 1 and the numbers follow from 2.
            row.values = readValues(select.stmt, 1);
            sink(std::move(row));
        }
        // The loop also ends on an error; without this check a table read halfway would pass for a
        // complete one.
        if (step != SQLITE_DONE)
            fail();
        // Kept for readyToWrite, which looks at the file again and may reopen it.
        path_ = path;
        prepareWrites();
    } catch (...) {
        close();
        throw;
    }
}

// Needs columns_ filled and the three statement members null, since it overwrites them without
// finalizing. Parameter ?1 is the name and ?2 onwards are the numbers, the numbering that
// bindValues uses. If one of them fails to compile, those already made stay in their members for
// close() to release.
void Store::prepareWrites()
{
    const QString table = quoted(QLatin1String(tableName));
    QStringList names;
    QStringList params;
    for (int i = 0; i < foodFieldCount; ++i) {
        names << columns_[static_cast<std::size_t>(i)];
        params << QStringLiteral("?%1").arg(i + 1);
    }
    insert_ = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, names.join(u", "), params.join(u", ")));
    remove_ = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(table));
    select_ =
        prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(names.join(u", "), table));
}

// Reads a name and the numbers after it, starting at firstColumn: 1 in open(), where the rowid
// comes first, and 0 in readRow. NULL leaves a value unset, which differs from an empty name or a
// zero.
FoodValues Store::readValues(sqlite3_stmt *stmt, int firstColumn) const
{
    FoodValues values;
    if (sqlite3_column_type(stmt, firstColumn) != SQLITE_NULL)
        values.name = columnText(stmt, firstColumn);
    for (int i = 0; i < foodNumberCount; ++i) {
        // A value of another kind reads as SQLite converts it to a number.
        const int column = firstColumn + 1 + i;
        // The type is asked before the value, because SQLite leaves the type undefined once a
        // value has been converted.
        if (sqlite3_column_type(stmt, column) != SQLITE_NULL)
            values.numbers[static_cast<std::size_t>(i)] = sqlite3_column_double(stmt, column);
    }
    return values;
}

// Reads the row as it is now; no value means that no row has this rowid. Update and remove call it
// inside their transaction, so the row cannot change between this read and their write.
std::optional<FoodValues> Store::readRow(std::int64_t rowid)
{
    sqlite3_bind_int64(select_, 1, rowid);
    const int step = sqlite3_step(select_);
    std::optional<FoodValues> values;
    if (step == SQLITE_ROW)
        values = readValues(select_, 0);
    // Code and message are saved before the reset, which could replace them. The reset must happen
    // on failure too, or the statement would stay active and could not be bound again.
    const int code = sqlite3_extended_errcode(db_);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_reset(select_);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        raise(failureMessage(code, message, busyTimeout_));
    return values;
}

std::optional<FoodValues> Store::read(std::int64_t rowid)
{
    if (!db_)
        raise(QStringLiteral("The database is not open"));
    WaitScope wait(*this);
    return readRow(rowid);
}

// Lets a store opened on a write-protected file save once the file has become writable. If the
// connection is read-only and the file is now writable, a second connection is opened and takes
// the place of the first. In other cases the old one stays, and a write on a read-only one fails
// with its own message. Callers must use insert_, remove_ and select_ only after this call, as it
// may replace them.
void Store::readyToWrite()
{
    if (!db_)
        raise(QStringLiteral("The database is not open"));
    if (sqlite3_db_readonly(db_, "main") != 1 || !QFileInfo(path_).isWritable())
        return;
    sqlite3 *fresh = nullptr;
    const QByteArray file = QFile::encodeName(path_);
    // The new connection is tried before the old one is touched: if it fails or is read-only as
    // well, it is closed and the store keeps what it had.
    if (sqlite3_open_v2(file.constData(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_db_readonly(fresh, "main") != 0) {
        sqlite3_close_v2(fresh);
        return;
    }
    // Statements belong to the connection that compiled them, so they are released with it and
    // compiled again on the new one.
    for (sqlite3_stmt **stmt : {&insert_, &remove_, &select_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = fresh;
    sqlite3_busy_handler(db_, &Store::onBusy, this);
    prepareWrites();
}

// Finds for each field the table's column of the same name and checks its declared type. The
// result is in field order, whatever the order in the table, and keeps the table's own spelling.
// Columns that match no field are ignored. The first field that fails decides the error.
std::array<QString, foodFieldCount> Store::matchColumns()
{
    struct Column
    {
        QString name;
        QString type;
    };
    std::vector<Column> columns;
    Statement info{prepare(QStringLiteral("PRAGMA table_info(\"alimenti\")"))};
    int step;
    // In the rows of table_info, column 1 is the name and column 2 the declared type.
    while ((step = sqlite3_step(info.stmt)) == SQLITE_ROW)
        columns.push_back({columnText(info.stmt, 1), columnText(info.stmt, 2)});
    if (step != SQLITE_DONE)
        fail();

    std::array<QString, foodFieldCount> matched;
    for (FoodField field : allFoodFields) {
        const QString name = fieldName(field);
        // Column names compare as SQLite compares them: ASCII letters without regard to case.
        auto it = std::find_if(columns.begin(), columns.end(), [&](const Column &c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == columns.end())
            raise(QStringLiteral("Field '%1' not found").arg(name));
        const ColumnType type = classifyColumn(it->type);
        const ColumnKind wanted = isNumberField(field) ? ColumnKind::Number : ColumnKind::Text;
        if (type.kind != wanted) {
            raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(name, QLatin1String(isNumberField(field) ? "Float" : "WideString"),
                           QLatin1String(type.typeName)));
        }
        matched[static_cast<std::size_t>(fieldIndex(field))] = it->name;
    }
    return matched;
}

// Can be called repeatedly, since the handles are null afterwards. The statements go first,
// because a connection with live statements would not really close. path_ and columns_ keep their
// old values until the next open.
void Store::close()
{
    for (sqlite3_stmt **stmt : {&insert_, &remove_, &select_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Binds the name to ?1 and number i to ?(i + 2). An unset value becomes NULL, while an empty name
// is bound as '', so the two break different rules of the table.
void Store::bindValues(sqlite3_stmt *stmt, const FoodValues &values)
{
    if (values.name) {
        const QByteArray utf8 = values.name->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone
        // before the statement runs.
        sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, 1);
    }
    for (int i = 0; i < foodNumberCount; ++i) {
        if (const auto &n = values.numbers[static_cast<std::size_t>(i)])
            sqlite3_bind_double(stmt, i + 2, *n);
        else
            sqlite3_bind_null(stmt, i + 2);
    }
}

QString Store::refusalMessage(int code, const QString &storeMessage, const FoodValues &values)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    if ((code & 0xff) != SQLITE_CONSTRAINT)
        return storeMessage;
    const bool named = values.name && !values.name->isEmpty();
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        if (isNameColumn(failedColumns(storeMessage))) {
            return named
                       ? QStringLiteral("Esiste già un alimento chiamato \"%1\".").arg(*values.name)
                       : QStringLiteral("Esiste già un alimento senza nome.");
        }
        break;
    case SQLITE_CONSTRAINT_NOTNULL:
        if (isNameColumn(failedColumns(storeMessage)))
            return QStringLiteral("Il nome dell'alimento è obbligatorio.");
        break;
    case SQLITE_CONSTRAINT_CHECK:
        // If the food does have a name, the broken rule asks something else of it, such as a
        // length, and the general sentence below quotes that rule.
        if (!named && ruleOnName(storeMessage))
            return QStringLiteral("Il nome dell'alimento è obbligatorio.");
        break;
    default:
        // A trigger's refusal is worded by whoever wrote the trigger.
        return storeMessage;
    }
    // Another rule of a table made by hand: which food, and the rule in the store's words.
    const QString food = named ? QStringLiteral("l'alimento \"%1\"").arg(*values.name)
                               : QStringLiteral("un alimento senza nome");
    return QStringLiteral("La tabella non accetta %1 (%2).").arg(food, storeMessage);
}

// Chooses the sentence by the primary code and adds SQLite's own message in brackets if there is
// one; codes without a sentence give that message alone. waitedMilliseconds is the configured
// limit and not a measured time: 1000 reads "un secondo", 5000 "5 secondi" and 1500 "1500
// millisecondi".
QString Store::failureMessage(int code, const QString &storeMessage, int waitedMilliseconds)
{
    QString text;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
        const QString wait =
            waitedMilliseconds % 1000 == 0
                ? (waitedMilliseconds == 1000
                       ? QStringLiteral("un secondo")
                       : QStringLiteral("%1 secondi").arg(waitedMilliseconds / 1000))
                : QStringLiteral("%1 millisecondi").arg(waitedMilliseconds);
        text = QStringLiteral("Il file degli alimenti è bloccato da un altro programma che lo sta "
                              "usando: dopo %1 di attesa le modifiche non sono state salvate. "
                              "Attendi che l'altro programma finisca, o chiudilo, poi salva di "
                              "nuovo.")
                   .arg(wait);
        break;
    }
    case SQLITE_READONLY:
        // Compared with the full extended code, because the primary code is the same for a moved
        // file and a write-protected one, and the advice differs.
        text = code == SQLITE_READONLY_DBMOVED
                   ? QStringLiteral("Il file degli alimenti è stato spostato, sostituito o "
                                    "cancellato mentre il programma era aperto: le modifiche non "
                                    "si possono salvare. Chiudi il programma e riaprilo.")
                   : QStringLiteral("Il file degli alimenti è di sola lettura: le modifiche non "
                                    "si possono salvare. Rendi il file scrivibile, poi salva di "
                                    "nuovo.");
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Il disco è pieno: le modifiche non sono state salvate. Libera "
                              "spazio sul disco, poi salva di nuovo.");
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Il file degli alimenti non si è potuto leggere o scrivere (errore "
                              "del disco): le modifiche non sono state salvate. Controlla il disco "
                              "o la chiavetta che lo contiene, poi salva di nuovo.");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("Il file degli alimenti è danneggiato: le modifiche non sono state "
                              "salvate. Ripristinalo da una copia o ricrealo dalla tabella "
                              "fornita con il programma.");
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("Il file degli alimenti non si può aprire: forse è stato cancellato "
                              "o spostato. Chiudi il programma e riaprilo.");
        break;
    default:
        return storeMessage;
    }
    return storeMessage.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, storeMessage);
}

// Runs a bound statement once and leaves it reset and without bindings, on failure too, so that a
// prepared one can be used again. With values given, a broken table rule is worded by
// refusalMessage; remove passes none and gets failureMessage.
void Store::runWrite(sqlite3_stmt *stmt, const FoodValues *values)
{
    const int rc = sqlite3_step(stmt);
    // The message belongs to the failed step; reading it before the reset keeps it exact.
    const QString message = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db_));
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc == SQLITE_DONE)
        return;
    if (values && (code & 0xff) == SQLITE_CONSTRAINT)
        raise(refusalMessage(code, message, *values));
    raise(failureMessage(code, message, busyTimeout_));
}

// A single statement outside a transaction, which SQLite commits by itself. The new rowid has to
// be read before anything else is inserted on this connection.
std::int64_t Store::insert(const FoodValues &values)
{
    readyToWrite();
    WaitScope wait(*this);
    bindValues(insert_, values);
    runWrite(insert_, &values);
    return sqlite3_last_insert_rowid(db_);
}

// Writes the fields whose bit is set in fields, bit 0 being the name and bit i + 1 number i.
// Without force, any difference from expected gives Changed and nothing is written. stored, if
// given, is filled only after the commit, with the row as it was read plus the fields written.
Store::Found Store::update(std::int64_t rowid, const FoodValues &expected, const FoodValues &values,
                           FieldSet fields, bool force, FoodValues *stored)
{
    readyToWrite();
    WaitScope wait(*this);
    Transaction transaction(*this);
    std::optional<FoodValues> now = readRow(rowid);
    // SQLite can give the rowid of a deleted row to a new one, so a row with another name counts
    // as a different food. force does not lift this check. Returning here rolls the transaction
    // back and frees the lock.
    if (!now || now->name != expected.name)
        return Found::Missing;
    if (!force && *now != expected)
        return Found::Changed;
    QStringList assignments;
    for (int i = 0; i < foodFieldCount; ++i) {
        // With bits 0 and 2 set, the list becomes columns_[0] = ?1 and columns_[2] = ?3: each
        // parameter keeps its field's number, so bindValues works unchanged for any choice of
        // fields.
        if (fields & (1u << i))
            assignments
                << QStringLiteral("%1 = ?%2").arg(columns_[static_cast<std::size_t>(i)]).arg(i + 1);
    }
    // With no field chosen there is nothing to set, and an UPDATE with an empty list would not
    // compile; the call then just confirms that the row is there.
    if (!assignments.isEmpty()) {
        Statement write{prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                    .arg(quoted(QLatin1String(tableName)), assignments.join(u", "))
                                    .arg(foodFieldCount + 1))};
        bindValues(write.stmt, values);
        sqlite3_bind_int64(write.stmt, foodFieldCount + 1, rowid);
        runWrite(write.stmt, &values);
    }
    transaction.commit();
    if (stored) {
        // What was there, with the fields written.
        if (fields & 1u)
            now->name = values.name;
        for (int i = 0; i < foodNumberCount; ++i) {
            if (fields & (1u << (i + 1)))
                now->numbers[static_cast<std::size_t>(i)] =
                    values.numbers[static_cast<std::size_t>(i)];
        }
        *stored = std::move(*now);
    }
    return Found::Written;
}

// Compares the name only, so a food whose numbers have changed since it was read is still deleted.
// Missing covers both a row that is gone and a rowid that now carries another name.
Store::Found Store::remove(std::int64_t rowid, const FoodValues &expected)
{
    readyToWrite();
    WaitScope wait(*this);
    Transaction transaction(*this);
    const std::optional<FoodValues> now = readRow(rowid);
    if (!now || now->name != expected.name)
        return Found::Missing;
    sqlite3_bind_int64(remove_, 1, rowid);
    runWrite(remove_);
    transaction.commit();
    return Found::Written;
}

} // namespace pastimo
