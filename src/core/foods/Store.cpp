/*
 * Keeps the foods table of an SQLite file: it opens the file, streams its rows, and reads,
 * inserts, updates or removes single rows by rowid. Opening comes first, because it finds the
 * table's real column names, stores them quoted in columns_ and prepares the statements that the
 * row methods reuse. A write first checks the connection, then runs in a transaction together with
 * the upkeep of the stored name order, and its failures become Italian messages. While a lock is
 * held elsewhere, onBusy does the waiting and WaitScope reports its end, the two sharing waiting_.
 */
#include "core/foods/Store.h"

#include "arith/Errors.h"
#include "core/startup/StoredOrder.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

namespace pastimo {

namespace {

const char *const tableName = "alimenti";

// Makes any column name usable in SQL: quotes inside are doubled, so a"b becomes "a""b", and a
// name such as %edibile, which SQL does not take bare, is accepted.
QString quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

[[noreturn]] void raise(const QString &message)
{
    throw DatabaseError(message.toStdString());
}

// The columns that a broken UNIQUE or NOT NULL rule names ("UNIQUE constraint failed:
// alimenti.Alimento"), without the table in front.
QStringList failedColumns(const QString &storeMessage)
{
    const QLatin1String failed("failed: ");
    const qsizetype at = storeMessage.indexOf(failed);
    if (at < 0)
        return {};
    QStringList columns;
    for (const QString &part : storeMessage.mid(at + failed.size()).split(u',')) {
        const QString column = part.trimmed();
        // Without a point indexOf gives -1, so mid(0) keeps the whole name.
        columns << column.mid(column.indexOf(u'.') + 1);
    }
    return columns;
}

bool isNameColumn(const QStringList &columns)
{
    // A rule over several columns is not about the name alone, even if the name is one of them.
    // Case is ignored because SQLite ignores it in column names.
    return columns.size() == 1 &&
           columns.front().compare(fieldName(FoodField::Alimento), Qt::CaseInsensitive) == 0;
}

// Whether the text of a broken CHECK rule ("CHECK constraint failed: Alimento <> ''") is about
// the name column; a rule with a name of its own tells nothing.
bool ruleOnName(const QString &storeMessage)
{
    // Letters, digits and underscores on either side rule a match out, so a column called
    // alimento_2 is not taken for the name.
    static const QRegularExpression word(
        QStringLiteral("(^|[^A-Za-z0-9_])alimento($|[^A-Za-z0-9_])"),
        QRegularExpression::CaseInsensitiveOption);
    return word.match(storeMessage).hasMatch();
}

} // namespace

Store::Store() = default;

Store::~Store()
{
    close();
}

Store::Store(Store &&other) noexcept
{
    *this = std::move(other);
}

Store &Store::operator=(Store &&other) noexcept
{
    if (this != &other) {
        // The old statements and connection must go before the members are replaced; close()
        // finalizes them in the right order.
        close();
        db_ = std::move(other.db_);
        insert_ = std::move(other.insert_);
        remove_ = std::move(other.remove_);
        select_ = std::move(other.select_);
        path_ = std::move(other.path_);
        columns_ = std::move(other.columns_);
        busyTimeout_ = other.busyTimeout_;
        waitNotifier_ = std::move(other.waitNotifier_);
        // The connection's wait for locks reports to the store that now holds it.
        if (db_.isOpen())
            db_.setBusyHandler(&Store::onBusy, this);
    }
    return *this;
}

// Tells the store's notifier when a write that waited for a lock is over.
class Store::WaitScope
{
public:
    explicit WaitScope(Store &store)
        : store_(store)
    {
    }
    // Runs on a throw as well, so a notifier told true also hears false when the wait ends in an
    // error. The notifier must not throw here: an exception leaving a destructor ends the program.
    ~WaitScope()
    {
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

// SQLite calls this when a lock is in the way, with the number of earlier calls for the same lock.
// Returning 1 makes it try again; returning 0 makes the statement fail as busy.
int Store::onBusy(void *self, int count)
{
    auto *store = static_cast<Store *>(self);
    const auto now = std::chrono::steady_clock::now();
    // A count of 0 is a new lock, so the clock restarts and each lock gets the full timeout.
    // waiting_ stays set between locks, so an operation that waits twice tells the notifier true
    // once.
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
    if (waited >= store->busyTimeout_)
        return 0;
    // Sleeps 10 ms or what is left, if less: with a timeout of 25 and exact sleeps the waits are
    // 10, 10 and 5, and the next call gives up.
    sqlite3_sleep(static_cast<int>(std::min<long long>(10, store->busyTimeout_ - waited)));
    return 1;
}

const char *Store::createTableSql()
{
    // NOT NULL is needed beside the CHECK: for a NULL name the comparison gives NULL, which a
    // CHECK lets through.
    return "CREATE TABLE alimenti ("
           "Alimento VARCHAR(255) NOT NULL UNIQUE CHECK (Alimento <> ''), "
           "\"%edibile\" DOUBLE, Acqua DOUBLE, Proteine DOUBLE, Lipidi DOUBLE, "
           "Carboidrati DOUBLE, kcal100 DOUBLE)";
}

void Store::setBusyTimeout(int milliseconds)
{
    // onBusy reads this field at every call, so a new value holds at once, without setting the
    // handler again.
    busyTimeout_ = milliseconds;
}

void Store::failWrite(int code, const QString &message) const
{
    raise(failureMessage(code, message, busyTimeout_));
}

std::vector<StoredFood> Store::open(const QString &path)
{
    std::vector<StoredFood> rows;
    open(
        path, [&rows](StoredFood &&row) { rows.push_back(std::move(row)); },
        [&rows](std::size_t count) { rows.reserve(count); });
    return rows;
}

void Store::openFile(const QString &path)
{
    // Whatever was open is given up first, so a failed opening leaves the store closed, not on the
    // earlier file.
    close();
    WaitScope wait(*this);
    // SQLite says "unable to open database file" for every cause; a missing file gets its own.
    if (!QFileInfo::exists(path))
        raise(QStringLiteral("database file not found (%1)").arg(path));
    try {
        // The file name is added only to the failures of SQLite itself: the messages about the
        // table's columns keep their fixed form.
        try {
            // Without the CREATE flag SQLite makes no new file. It may still open a
            // write-protected one for reading, which readyToWrite looks at later. NOMUTEX means
            // that two threads must not use the connection at the same time.
            db_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
            db_.setBusyHandler(&Store::onBusy, this);
            if (!db_.hasTable(tableName))
                raise(QStringLiteral("no such table: %1").arg(QLatin1String(tableName)));
        } catch (const DatabaseError &e) {
            // The missing table raised just above passes here too and becomes "no such table:
            // alimenti (path)".
            raise(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(messageOf(e)), path));
        }

        const ColumnMatch columns = foodColumns(db_);
        if (!columns.problem.isEmpty())
            raise(columns.problem);
        // The order is that of the food fields, name first. Every query and bindValues count on
        // it, and prepareWrites needs the names filled in before it runs.
        for (std::size_t i = 0; i < columns.names.size(); ++i)
            columns_[i] = quoted(columns.names[i]);
        path_ = path;
        prepareWrites();
    } catch (...) {
        close();
        throw;
    }
}

// Hands over the rows one at a time in rowid order while the select is still running. If a step or
// the sink throws, the store is closed, and the rows already handed over stay with the sink.
void Store::open(const QString &path, const std::function<void(StoredFood &&)> &sink,
                 const std::function<void(std::size_t)> &expect)
{
    openFile(path);
    WaitScope wait(*this);
    try {
        QStringList names;
        for (const QString &column : columns_)
            names << column;
        const QString table = quoted(QLatin1String(tableName));

        if (expect) {
            // Knowing the count first spares the copies of a growing vector on large tables.
            const Statement count =
                db_.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
            // The count is a hint: another program may add rows before the select below. If it
            // cannot be read, expect is not called and the select goes ahead.
            if (count.step() == SQLITE_ROW)
                expect(static_cast<std::size_t>(count.columnInt64(0)));
        }
        const Statement select =
            db_.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                            .arg(names.join(u", "), table));
        int step;
        while ((step = select.step()) == SQLITE_ROW) {
            StoredFood row;
            row.rowid = select.columnInt64(0);
            // Column 0 is the rowid, so the food's values start at 1.
            row.values = readValues(select, 1);
            sink(std::move(row));
        }
        if (step != SQLITE_DONE)
            db_.fail();
    } catch (...) {
        close();
        throw;
    }
}

// Passes a NULL name on as nullopt, which keeps it apart from an empty one. Unlike open, a failure
// here leaves the store open.
void Store::readNames(const std::function<void(std::int64_t, std::optional<QString> &&)> &sink)
{
    WaitScope wait(*this);
    const Statement select = db_.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                             .arg(columns_[0], quoted(QLatin1String(tableName))));
    int step;
    while ((step = select.step()) == SQLITE_ROW) {
        std::optional<QString> name;
        if (select.columnType(1) != SQLITE_NULL)
            name = select.columnText(1);
        sink(select.columnInt64(0), std::move(name));
    }
    if (step != SQLITE_DONE)
        db_.fail();
}

std::pair<std::size_t, std::size_t> Store::nameTotals()
{
    WaitScope wait(*this);
    // The cast makes length count bytes, not characters: in a UTF-8 file "Caffè" counts 6, not 5.
    // total gives 0.0 for an empty table, where sum would give NULL, and its result is a floating
    // number, hence columnDouble below. NULL names are counted as rows but add no bytes.
    const Statement select =
        db_.prepare(QStringLiteral("SELECT count(*), total(length(CAST(%1 AS BLOB))) FROM %2")
                        .arg(columns_[0], quoted(QLatin1String(tableName))));
    if (select.step() != SQLITE_ROW)
        db_.fail();
    return {std::size_t(select.columnInt64(0)), std::size_t(select.columnDouble(1))};
}

// Statements belong to the connection they were prepared on, so this runs again whenever db_ is
// replaced. Parameter ?1 is the name and the numbers follow, as bindValues fills them.
void Store::prepareWrites()
{
    const QString table = quoted(QLatin1String(tableName));
    QStringList names;
    QStringList params;
    for (int i = 0; i < foodFieldCount; ++i) {
        names << columns_[static_cast<std::size_t>(i)];
        params << QStringLiteral("?%1").arg(i + 1);
    }
    insert_ = db_.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(u", "), params.join(u", ")));
    remove_ = db_.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(table));
    select_ = db_.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(names.join(u", "), table));
}

// Expects the name at firstColumn and the numbers right after it, in field order. A NULL leaves
// its optional empty, so an unknown value stays distinct from zero.
FoodValues Store::readValues(const Statement &stmt, int firstColumn)
{
    FoodValues values;
    if (stmt.columnType(firstColumn) != SQLITE_NULL)
        values.name = stmt.columnText(firstColumn);
    for (int i = 0; i < foodNumberCount; ++i) {
        // A value of another kind reads as SQLite converts it to a number.
        const int column = firstColumn + 1 + i;
        if (stmt.columnType(column) != SQLITE_NULL)
            values.numbers[static_cast<std::size_t>(i)] = stmt.columnDouble(column);
    }
    return values;
}

// Gives nullopt when no row has this rowid. It opens no WaitScope of its own: read, update and
// remove hold one around the call.
std::optional<FoodValues> Store::readRow(std::int64_t rowid)
{
    select_.bindInt64(1, rowid);
    const int step = select_.step();
    std::optional<FoodValues> values;
    if (step == SQLITE_ROW)
        values = readValues(select_, 0);
    const int code = db_.extendedCode();
    const QString message = db_.errorMessage();
    // The reset ends the read, so the kept statement holds no lock and can be bound again; the
    // code and message are taken before it.
    select_.reset();
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        raise(failureMessage(code, message, busyTimeout_));
    return values;
}

std::optional<FoodValues> Store::read(std::int64_t rowid)
{
    if (!db_.isOpen())
        raise(QStringLiteral("The database is not open"));
    WaitScope wait(*this);
    return readRow(rowid);
}

// Comes before any transaction, since it may swap the connection. When the file was opened
// read-only but can now be written, it is opened again; if that does not succeed, the old
// connection stays and the write meets its own failure.
void Store::readyToWrite()
{
    if (!db_.isOpen())
        raise(QStringLiteral("The database is not open"));
    if (!db_.isReadOnly() || !QFileInfo(path_).isWritable())
        return;
    Connection fresh;
    try {
        fresh.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    } catch (const DatabaseError &) {
        return;
    }
    // SQLite can fall back to reading even when writing is asked for, so a successful open is not
    // enough.
    if (fresh.isReadOnly())
        return;
    // The statements must be finalized while their connection still exists; the new one then needs
    // its own handler and statements.
    for (Statement *stmt : {&insert_, &remove_, &select_})
        stmt->finalize();
    db_ = std::move(fresh);
    db_.setBusyHandler(&Store::onBusy, this);
    prepareWrites();
}

ColumnMatch Store::foodColumns(const Connection &db)
{
    std::vector<WantedColumn> wanted;
    for (FoodField field : allFoodFields)
        wanted.push_back(
            {fieldName(field), isNumberField(field) ? ColumnKind::Number : ColumnKind::Text});
    return matchColumns(db, tableName, wanted);
}

void Store::close()
{
    // SQLite does not fully close a connection that still has statements, so these go first.
    for (Statement *stmt : {&insert_, &remove_, &select_})
        stmt->finalize();
    db_.close();
}

// Number i goes to parameter i + 2, after the name. Missing values are bound as NULL explicitly,
// so nothing is left from an earlier use.
void Store::bindValues(const Statement &stmt, const FoodValues &values)
{
    if (values.name)
        stmt.bindText(1, *values.name);
    else
        stmt.bindNull(1);
    for (int i = 0; i < foodNumberCount; ++i) {
        if (const auto &n = values.numbers[static_cast<std::size_t>(i)])
            stmt.bindDouble(i + 2, *n);
        else
            stmt.bindNull(i + 2);
    }
}

// Words a broken table rule for the user. It needs the extended code: its low byte is the general
// kind and the rest tells which rule, so UNIQUE, 2067, is 8 × 256 + 19, and 19 is
// SQLITE_CONSTRAINT.
QString Store::refusalMessage(int code, const QString &storeMessage, const FoodValues &values)
{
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
        // With a real name given, a broken CHECK cannot mean that the name is missing, so it gets
        // the general message below.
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
    // Both texts go in with one arg call, so a "%2" inside a food's name is not taken for a
    // placeholder.
    return QStringLiteral("La tabella non accetta %1 (%2).").arg(food, storeMessage);
}

QString Store::failureMessage(int code, const QString &storeMessage, int waitedMilliseconds)
{
    static const FailureWords words{
        .subject = QStringLiteral("Il file degli alimenti"),
        .lost = QStringLiteral("le modifiche non sono state salvate"),
        .unwritable = QStringLiteral("le modifiche non si possono salvare"),
        .retry = QStringLiteral("salva di nuovo"),
        .readOnly = QStringLiteral("di sola lettura"),
        .makeWritable = QStringLiteral("Rendi il file scrivibile"),
        .whileInUse = QStringLiteral("era aperto"),
        .reopen = QStringLiteral("Chiudi il programma e riaprilo."),
        .restore = QStringLiteral("Ripristinalo da una copia o ricrealo dalla tabella fornita con "
                                  "il programma."),
        .cannotOpen = QStringLiteral("Il file degli alimenti non si può aprire: forse è stato "
                                     "cancellato o spostato. Chiudi il programma e riaprilo."),
        .otherwise = {}, // SQLite's words alone
    };
    // The namespace is spelled out because the member of the same name would hide the shared
    // function.
    return pastimo::failureMessage(code, storeMessage, waitedMilliseconds, words);
}

// Runs a bound write and leaves the statement reset and unbound, even on failure, so a kept one
// can be used again. Without values, as in remove, a broken rule gets the general failure text.
void Store::runWrite(const Statement &stmt, const FoodValues *values)
{
    const int rc = stmt.step();
    // The message belongs to the failed step; reading it before the reset keeps it exact.
    const QString message = rc == SQLITE_DONE ? QString() : db_.errorMessage();
    const int code = db_.extendedCode();
    stmt.reset();
    stmt.clearBindings();
    if (rc == SQLITE_DONE)
        return;
    if (values && (code & 0xff) == SQLITE_CONSTRAINT)
        raise(refusalMessage(code, message, *values));
    raise(failureMessage(code, message, busyTimeout_));
}

std::int64_t Store::insert(const FoodValues &values)
{
    readyToWrite();
    WaitScope wait(*this);
    // In a transaction of the caller's, or of its own: the order of the names kept in the file
    // is brought up to date with the row.
    std::optional<Transaction> transaction;
    // SQLite does not nest BEGIN, so inside a caller's transaction the insert joins it, and the
    // caller must commit.
    if (!db_.inTransaction())
        transaction.emplace(db_,
                            [this](int code, const QString &message) { failWrite(code, message); });
    storedorder::OwnChange own(db_);
    bindValues(insert_, values);
    runWrite(insert_, &values);
    // Taken straight after the row's insert, as a later insert on this connection would replace
    // it.
    const std::int64_t rowid = db_.lastInsertRowid();
    own.end();
    if (transaction)
        transaction->commit();
    return rowid;
}

// Writes the chosen fields if the row is still the one the caller saw. A missing row or another
// name gives Missing, even with force, since SQLite can give a freed rowid to a different food.
// Other differences give Changed unless forced. On both, nothing is written and stored is left
// alone.
Store::Found Store::update(std::int64_t rowid, const FoodValues &expected, const FoodValues &values,
                           FieldSet fields, bool force, FoodValues *stored)
{
    readyToWrite();
    WaitScope wait(*this);
    Transaction transaction(db_,
                            [this](int code, const QString &message) { failWrite(code, message); });
    std::optional<FoodValues> now = readRow(rowid);
    if (!now || now->name != expected.name)
        return Found::Missing;
    if (!force && *now != expected)
        return Found::Changed;
    storedorder::OwnChange own(db_);
    QStringList assignments;
    for (int i = 0; i < foodFieldCount; ++i) {
        // Bit i stands for field i: fields = 5 sets bits 0 and 2, so columns_[0] = ?1 and
        // columns_[2] = ?3 are written. With no bits set there is no UPDATE, yet the result is
        // Written.
        if (fields & (1u << i))
            assignments
                << QStringLiteral("%1 = ?%2").arg(columns_[static_cast<std::size_t>(i)]).arg(i + 1);
    }
    if (!assignments.isEmpty()) {
        const Statement write =
            db_.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                            .arg(quoted(QLatin1String(tableName)), assignments.join(u", "))
                            .arg(foodFieldCount + 1));
        // All the values are bound, even for fields left out. SQLite accepts that because the
        // rowid's parameter has the highest number, so the lower ones exist.
        bindValues(write, values);
        write.bindInt64(foodFieldCount + 1, rowid);
        runWrite(write, &values);
    }
    // Ended before the commit, so that the row and the stored order are kept or lost together.
    own.end();
    transaction.commit();
    if (stored) {
        // What was there, with the fields written.
        if (fields & 1u)
            now->name = values.name;
        // Bit 0 is the name, so numbers[1] goes with bit 2. Fields not written keep what the file
        // held, which after a forced write may differ from expected.
        for (int i = 0; i < foodNumberCount; ++i) {
            if (fields & (1u << (i + 1)))
                now->numbers[static_cast<std::size_t>(i)] =
                    values.numbers[static_cast<std::size_t>(i)];
        }
        *stored = std::move(*now);
    }
    return Found::Written;
}

// Compares the name alone, so a food whose numbers were changed elsewhere is still removed, while
// a rowid now held by another name gives Missing.
Store::Found Store::remove(std::int64_t rowid, const FoodValues &expected)
{
    readyToWrite();
    WaitScope wait(*this);
    Transaction transaction(db_,
                            [this](int code, const QString &message) { failWrite(code, message); });
    const std::optional<FoodValues> now = readRow(rowid);
    if (!now || now->name != expected.name)
        return Found::Missing;
    storedorder::OwnChange own(db_);
    remove_.bindInt64(1, rowid);
    runWrite(remove_);
    own.end();
    transaction.commit();
    return Found::Written;
}

} // namespace pastimo
