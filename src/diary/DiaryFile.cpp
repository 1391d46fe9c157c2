/*
 * Keeps one composition per calendar day, plus the last one worked on, in a SQLite file. open()
 * checks the file and settles the status that decides what the other calls may do: reads need its
 * prepared statements and give nothing without them, while writes need the Ready status. A save or
 * removal goes through Impl::write, which makes the file when it is absent, opens it and runs the
 * change in one transaction. Failures inside open() travel as OpenFailure and end as a status with
 * a message; later ones reach the caller as DiaryError.
 */
#include "diary/DiaryFile.h"

#include "diary/DaySummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <array>
#include <charconv>
#include <sqlite3.h>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pastimo {

namespace {

// Days are kept under their ISO dates; the last composition under a key no date can take, which
// sorts after every date, so a span of dates never meets it.
constexpr char lastKey[] = "ultima";
// The bounds that days() falls back on for years outside 1 to 9999. ISO dates of a fixed ten
// characters sort as text in date order, which is what lets the queries compare keys with BETWEEN
// and ORDER BY.
constexpr char firstKey[] = "0001-01-01";
constexpr char finalKey[] = "9999-12-31";

// The diary as this program writes it. Every row of a composition is kept, empty ones too, so
// that a day reads back exactly as it was saved; the day's total is kept with it so that the
// list of days needs no summary per day.
constexpr char schemaSql[] =
    "CREATE TABLE giorni ("
    "data TEXT NOT NULL PRIMARY KEY CHECK (data = 'ultima' OR "
    "data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'), "
    "sesso INTEGER NOT NULL, altezza TEXT NOT NULL, peso TEXT NOT NULL, eta TEXT NOT NULL, "
    "corporatura INTEGER NOT NULL, attivita INTEGER NOT NULL, fabbisogno TEXT NOT NULL, "
    "peso_ideale TEXT NOT NULL, bmi TEXT NOT NULL, "
    "kcal INTEGER NOT NULL" // raw count of the day's total
    ") WITHOUT ROWID;"
    "CREATE TABLE righe ("
    "data TEXT NOT NULL, "
    "riga INTEGER NOT NULL CHECK (riga BETWEEN 1 AND 19), "
    "alimento TEXT NOT NULL, grammi TEXT NOT NULL, "
    "per100 INTEGER NOT NULL CHECK (per100 IN (0, 1)), "
    // Raw counts of the values per 100 g, NULL where the food held none.
    "kcal INTEGER, proteine INTEGER, lipidi INTEGER, carboidrati INTEGER, "
    "PRIMARY KEY (data, riga)"
    ") WITHOUT ROWID;";

// The steps that bring a diary of version n to version n + 1, at index n - 1; each runs inside
// the one transaction that upgrades the file, so a file is upgraded whole or not at all.
constexpr std::array<const char *, DiaryFile::schemaVersion - 1> upgradeSteps = {};

// Travels with each operation down to failureMessage(), so that the user reads what was lost as
// well as what went wrong. A new value needs its sentence in lost().
enum class Action { Read, Save, Remove, KeepLast };

// What the failure cost, as the second half of a message.
QString lost(Action action)
{
    switch (action) {
    case Action::Read:
        return QStringLiteral("il diario non si è potuto leggere");
    case Action::Save:
        return QStringLiteral("il giorno non è stato salvato");
    case Action::Remove:
        return QStringLiteral("il giorno non è stato tolto dal diario");
    case Action::KeepLast:
        return QStringLiteral("la composizione non è stata conservata");
    }
    return {};
}

// Seconds when the wait is a whole number of them, milliseconds otherwise: 5000 gives "5 secondi",
// 1000 gives "un secondo", 1500 gives "1500 millisecondi".
QString waitText(int milliseconds)
{
    if (milliseconds % 1000 != 0)
        return QStringLiteral("%1 millisecondi").arg(milliseconds);
    return milliseconds == 1000 ? QStringLiteral("un secondo")
                                : QStringLiteral("%1 secondi").arg(milliseconds / 1000);
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
}

// The message of a failed read or write, by SQLite's code.
QString failureMessage(Action action, int code, const QString &storeMessage, int waited)
{
    QString text;
    // The low byte of an extended code is its primary code, so one case covers a whole family.
    // SQLITE_READONLY_DBMOVED, for example, is 1032, and 1032 & 0xff is 8, SQLITE_READONLY; the
    // full code is then compared inside that case to tell a moved file from a write-protected one.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("Il diario è bloccato da un altro programma che lo sta usando: dopo "
                              "%1 di attesa %2. Attendi che l'altro programma finisca, o "
                              "chiudilo, poi riprova.")
                   .arg(waitText(waited), lost(action));
        break;
    case SQLITE_READONLY:
        text = code == SQLITE_READONLY_DBMOVED
                   ? QStringLiteral("Il diario è stato spostato, sostituito o cancellato mentre "
                                    "il programma lo usava: %1. Chiudi il diario e riaprilo.")
                         .arg(lost(action))
                   : QStringLiteral("Il diario è in sola lettura: %1. Rendi scrivibili il file e "
                                    "la cartella che lo contiene, poi riprova.")
                         .arg(lost(action));
        break;
    case SQLITE_FULL:
        text = QStringLiteral("Il disco è pieno: %1. Libera spazio sul disco, poi riprova.")
                   .arg(lost(action));
        break;
    case SQLITE_IOERR:
        text = QStringLiteral("Il diario non si è potuto leggere o scrivere (errore del disco): "
                              "%1. Controlla il disco o la chiavetta che lo contiene, poi "
                              "riprova.")
                   .arg(lost(action));
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        text = QStringLiteral("Il diario è danneggiato: %1. Ripristinalo da una copia di "
                              "sicurezza.")
                   .arg(lost(action));
        break;
    case SQLITE_CANTOPEN:
        text = QStringLiteral("Il diario non si può aprire per scriverlo: %1. Controlla che la "
                              "cartella che lo contiene esista e si possa scrivere, poi riprova.")
                   .arg(lost(action));
        break;
    default:
        text = QStringLiteral("Il diario non si è potuto usare: %1.").arg(lost(action));
        break;
    }
    return withDetail(text, storeMessage);
}

// The key a day is stored under, or a DiaryError worded for the action. Years are held to four
// digits because the key must be ten characters long, both for the table's CHECK and for text
// order to equal date order.
QByteArray keyOf(QDate date, Action action)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw DiaryError(QStringLiteral("La data non è valida: %1. Scegli un giorno tra l'anno 1 "
                                        "e il 9999.")
                             .arg(lost(action))
                             .toStdString());
    return date.toString(Qt::ISODate).toLatin1();
}

// Reads the fixed places of a key: "2024-03-07" gives 2024 from 0, 3 from 5 and 7 from 8. A part
// that is too short or not wholly digits counts as 0, and since no date has a year, month or day 0
// the result is then an invalid QDate rather than a wrong day.
QDate dateOf(const char *text, int size)
{
    auto number = [&](int from, int length) {
        int value = 0;
        if (from + length > size ||
            std::from_chars(text + from, text + from + length, value).ptr != text + from + length)
            return 0;
        return value;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    // The text is asked for before its size: sqlite3_column_text may convert the value to UTF-8,
    // and sqlite3_column_bytes then gives the length of that converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// NULL becomes an empty optional, kept apart from a stored zero: a food that held no value is not
// a food with a value of 0.
std::optional<Currency> columnAmount(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return Currency{sqlite3_column_int64(stmt, column)};
}

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    // The UTF-8 copy dies when this function returns, before the statement is stepped, so
    // SQLITE_TRANSIENT has SQLite take its own copy. An empty or null string is bound as empty
    // text, not as NULL, which the NOT NULL text columns would refuse.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

void bindKey(sqlite3_stmt *stmt, int index, const QByteArray &key)
{
    // Copied by SQLite as well, because callers such as hasDay() pass a temporary that is gone
    // before the step.
    sqlite3_bind_text(stmt, index, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void bindAmount(sqlite3_stmt *stmt, int index, std::optional<Currency> amount)
{
    if (amount)
        sqlite3_bind_int64(stmt, index, amount->raw);
    else
        sqlite3_bind_null(stmt, index);
}

// A statement in use: reset when done, so that no read keeps the file's lock.
class Use
{
public:
    explicit Use(sqlite3_stmt *stmt)
        : stmt_(stmt)
    {
    }
    ~Use()
    {
        // The value returned by sqlite3_reset is ignored: it only repeats the error of the last
        // step, which the caller has already looked at. Clearing the bindings frees the copied
        // texts and keeps one day's values from reaching the next use of the same statement.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    sqlite3_stmt *get() const { return stmt_; }

private:
    sqlite3_stmt *stmt_;
};

// A failure while opening, with SQLite's code and words.
struct OpenFailure
{
    // The extended code where SQLite gives one: open() masks it to pick a message, and compares it
    // whole to recognise SQLITE_READONLY_ROLLBACK.
    int code;
    QString storeMessage;
};

// Statements run only while opening or creating.
struct Once
{
    sqlite3_stmt *stmt = nullptr;
    // Finalizing a null statement does nothing, so this also holds when the prepare failed.
    ~Once() { sqlite3_finalize(stmt); }
};

// The statement is written into the caller's Once, which finalizes it on every way out, exceptions
// included. The error is copied into the OpenFailure at once, since a later call on the same
// connection would replace it.
void prepareOnce(sqlite3 *db, const char *sql, Once &once)
{
    if (sqlite3_prepare_v2(db, sql, -1, &once.stmt, nullptr) != SQLITE_OK)
        throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

void execOnce(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

// The number SQLite keeps in the file's header for the application's use. It is 0 in a database
// where nobody set it, which is how open() tells another program's database from a diary.
int userVersion(sqlite3 *db)
{
    Once query;
    prepareOnce(db, "PRAGMA user_version", query);
    if (sqlite3_step(query.stmt) != SQLITE_ROW)
        throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    return sqlite3_column_int(query.stmt, 0);
}

// The columns of the diary's tables as a file holds them (name, type, NOT NULL, place in the
// key), one line per column; empty lines for a table the file lacks.
QStringList shapeOf(sqlite3 *db)
{
    // The result starts each table with its name, then one line per column: the key of "giorni"
    // reads "data TEXT 1 1", the second key column of "righe" reads "riga INTEGER 1 2". CHECK
    // constraints are not part of the shape, so a change to those alone goes unnoticed by the
    // comparison.
    QStringList shape;
    for (const char *table : {"giorni", "righe"}) {
        Once columns;
        prepareOnce(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", columns);
        sqlite3_bind_text(columns.stmt, 1, table, -1, SQLITE_STATIC);
        shape << QString::fromLatin1(table);
        int step;
        while ((step = sqlite3_step(columns.stmt)) == SQLITE_ROW) {
            shape << QStringList{columnText(columns.stmt, 0), columnText(columns.stmt, 1),
                                 QString::number(sqlite3_column_int(columns.stmt, 2)),
                                 QString::number(sqlite3_column_int(columns.stmt, 3))}
                         .join(u' ');
        }
        if (step != SQLITE_DONE)
            throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    }
    return shape;
}

// The shape of a diary this program makes, read from one made in memory.
const QStringList &diaryShape()
{
    // Made once per process, on first use, by running schemaSql itself, so the expected shape
    // follows any edit of the schema. If that fails the list stays empty and equals no file's
    // shape, since shapeOf() puts in at least the two table names; the files compared are then
    // refused, not accepted.
    static const QStringList shape = [] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        QStringList result;
        try {
            execOnce(db, schemaSql);
            result = shapeOf(db);
        } catch (const OpenFailure &) {
        }
        sqlite3_close_v2(db);
        return result;
    }();
    return shape;
}

// The first problem PRAGMA quick_check finds; empty when the file is sound.
QString damage(sqlite3 *db)
{
    Once check;
    prepareOnce(db, "PRAGMA quick_check(1)", check);
    // quick_check answers with a row even when it finds damage, so anything else is a failure of
    // the check itself and is thrown with its own code, such as a lock.
    const int step = sqlite3_step(check.stmt);
    if (step != SQLITE_ROW)
        throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    const QString result = columnText(check.stmt, 0);
    return result == u"ok" ? QString() : result;
}

// Writes the folder's entries to the disk, so that a name just given lasts through a power
// loss as the file's own contents do.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    // O_DIRECTORY makes the open fail on anything but a folder. Failures here are passed over: the
    // diary already has its name by then, and only the guarantee against a power loss is missing.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace

// The connection and its statements. A null statement also says what the diary can do now: the
// selects exist once open() has got as far as prepareReads(), the others only when it ends as
// Ready.
struct DiaryFile::Impl
{
    sqlite3 *db = nullptr;
    int busyTimeout = 5000;
    sqlite3_stmt *selectDays = nullptr;
    sqlite3_stmt *selectHas = nullptr;
    sqlite3_stmt *selectComposition = nullptr;
    sqlite3_stmt *deleteDay = nullptr;
    sqlite3_stmt *deleteRows = nullptr;
    sqlite3_stmt *insertDay = nullptr;
    sqlite3_stmt *insertRow = nullptr;

    ~Impl() { close(); }

    // A write transaction taken at once, rolled back unless committed.
    class Transaction
    {
    public:
        // BEGIN IMMEDIATE asks for the write lock before anything is changed, so the wait for
        // another program happens here and not halfway through a save. When it fails the
        // constructor throws, the destructor does not run, and no ROLLBACK is sent for a
        // transaction that never began.
        Transaction(Impl &impl, Action action)
            : impl_(impl)
            , action_(action)
        {
            if (sqlite3_exec(impl_.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                impl_.fail(action_);
        }
        ~Transaction()
        {
            // Also reached after a failed COMMIT, since done_ is set only when it succeeds. The
            // exception on its way out already holds its message, so this ROLLBACK cannot change
            // what the user is told; its own result is ignored because SQLite may have rolled back
            // by itself.
            if (!done_)
                sqlite3_exec(impl_.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit()
        {
            if (sqlite3_exec(impl_.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                impl_.fail(action_);
            done_ = true;
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        Impl &impl_;
        Action action_;
        bool done_ = false;
    };

    bool upgrade();
    void create(DiaryFile &file, Action action);

    // Runs the body in one transaction, making the file first if there is none.
    template<typename Body>
    void write(DiaryFile &file, Action action, Body body)
    {
        // create() ends by calling open(), which sets status_ and problem_ anew. The test below
        // therefore judges the file just made, or the one another program made in the meantime,
        // and its message explains why that one cannot be written.
        if (file.status_ == Status::Absent)
            create(file, action);
        if (file.status_ != Status::Ready) {
            throw DiaryError(QStringLiteral("Il diario non si può scrivere: %1. %2")
                                 .arg(lost(action), file.problem_)
                                 .toStdString());
        }
        Transaction transaction(*this, action);
        // An exception thrown by the body skips the commit, and the transaction's destructor
        // undoes whatever the body had already done.
        body();
        transaction.commit();
    }

    // The statements that close() finalizes. One added to the struct must be listed here too, and
    // the array's size raised, or it would outlive close() and keep the connection's resources
    // held.
    std::array<sqlite3_stmt **, 7> statements()
    {
        return {&selectDays, &selectHas, &selectComposition, &deleteDay,
                &deleteRows, &insertDay, &insertRow};
    }

    void close()
    {
        // Statements go before the connection, and each pointer is set to null so that the reads
        // find no statement and return empty results. Calling this twice, or before anything was
        // opened, does nothing, as SQLite accepts null in both calls.
        for (sqlite3_stmt **stmt : statements()) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
        }
        sqlite3_close_v2(db);
        db = nullptr;
    }

    // Takes the error from the connection's last call, so it must come straight after the failure,
    // before a reset, a rollback or any other call on db. busyTimeout is handed over as the time
    // waited, for the message about a lock.
    [[noreturn]] void fail(Action action) const
    {
        throw DiaryError(failureMessage(action, sqlite3_extended_errcode(db),
                                        QString::fromUtf8(sqlite3_errmsg(db)), busyTimeout)
                             .toStdString());
    }

    void prepare(sqlite3_stmt *&stmt, const char *sql)
    {
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and used many
        // times. Failures are thrown as OpenFailure, not DiaryError, because only open() prepares
        // these.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw OpenFailure{sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    }

    void prepareReads()
    {
        // Both ends of the span are included. The key of the last composition sorts after every
        // date, so it never appears among the days.
        prepare(selectDays, "SELECT data, kcal, fabbisogno, peso FROM giorni "
                            "WHERE data BETWEEN ?1 AND ?2 ORDER BY data");
        prepare(selectHas, "SELECT 1 FROM giorni WHERE data = ?1");
        // One statement reads the profile and the rows together, so that a save by another
        // program between two reads can never give a day of mixed rows.
        prepare(selectComposition,
                "SELECT g.sesso, g.altezza, g.peso, g.eta, g.corporatura, g.attivita, "
                "g.fabbisogno, g.peso_ideale, g.bmi, r.riga, r.alimento, r.grammi, r.per100, "
                "r.kcal, r.proteine, r.lipidi, r.carboidrati "
                "FROM giorni g LEFT JOIN righe r ON r.data = g.data "
                "WHERE g.data = ?1 ORDER BY r.riga");
    }

    void prepareWrites()
    {
        prepare(deleteDay, "DELETE FROM giorni WHERE data = ?1");
        prepare(deleteRows, "DELETE FROM righe WHERE data = ?1");
        prepare(insertDay, "INSERT INTO giorni (data, sesso, altezza, peso, eta, corporatura, "
                           "attivita, fabbisogno, peso_ideale, bmi, kcal) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        prepare(insertRow, "INSERT INTO righe (data, riga, alimento, grammi, per100, kcal, "
                           "proteine, lipidi, carboidrati) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    }

    void run(sqlite3_stmt *stmt, Action action)
    {
        // When the step fails, fail() reads the error while this is still in scope; the reset
        // comes afterwards, as the exception leaves.
        Use use(stmt);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            fail(action);
    }

    // Deletes from both tables, since the schema has no foreign key that would take the rows away
    // with their day. Deleting a key that is not there succeeds, so store() can call this without
    // asking first. It must run inside a Transaction, or a failure between the two would leave a
    // day without its rows.
    void removeKey(const QByteArray &key, Action action)
    {
        bindKey(deleteRows, 1, key);
        run(deleteRows, action);
        bindKey(deleteDay, 1, key);
        run(deleteDay, action);
    }

    // Replaces the whole composition under the key: the old day and rows are deleted, then
    // everything is inserted again. It relies on the caller's transaction, without which a failed
    // insert would lose the previous version of the day.
    void store(const QByteArray &key, const Composition &composition, Action action)
    {
        const Currency kcal = summarize(composition).total.kcal;
        removeKey(key, action);
        const Profile &p = composition.profile;
        bindKey(insertDay, 1, key);
        sqlite3_bind_int(insertDay, 2, p.sex);
        bindText(insertDay, 3, p.height);
        bindText(insertDay, 4, p.weight);
        bindText(insertDay, 5, p.age);
        sqlite3_bind_int(insertDay, 6, p.build);
        sqlite3_bind_int(insertDay, 7, p.activity);
        bindText(insertDay, 8, p.requirement);
        bindText(insertDay, 9, p.idealWeight);
        bindText(insertDay, 10, p.bmi);
        sqlite3_bind_int64(insertDay, 11, kcal.raw);
        run(insertDay, action);
        // Rows are numbered from 1 in the file and from 0 in memory. The table's CHECK allows 1 to
        // 19, so a larger mealRowCount would need a new schema version, or the insert would fail.
        for (int i = 0; i < mealRowCount; ++i) {
            const MealRow &row = composition.rows[static_cast<std::size_t>(i)];
            bindKey(insertRow, 1, key);
            sqlite3_bind_int(insertRow, 2, i + 1);
            bindText(insertRow, 3, row.food);
            bindText(insertRow, 4, row.grams);
            // The flag keeps apart two cases that look alike in the four value columns: a row with
            // no values per 100 g (0, all NULL) and a row whose food is known but held none (1,
            // all NULL).
            sqlite3_bind_int(insertRow, 5, row.per100 ? 1 : 0);
            const Per100 values = row.per100.value_or(Per100{});
            bindAmount(insertRow, 6, values.kcal);
            bindAmount(insertRow, 7, values.proteine);
            bindAmount(insertRow, 8, values.lipidi);
            bindAmount(insertRow, 9, values.carboidrati);
            run(insertRow, action);
        }
    }

    // Empty when there is no such key, and also when open() left no statement, as with an absent
    // or unusable diary. The query gives one line per row with the profile repeated on each, so
    // the profile is taken from the first line only; rows the file lacks stay as a new Composition
    // has them.
    std::optional<Composition> composition(const QByteArray &key) const
    {
        if (!selectComposition)
            return std::nullopt;
        Use use(selectComposition);
        sqlite3_stmt *stmt = use.get();
        bindKey(stmt, 1, key);
        std::optional<Composition> result;
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!result) {
                result.emplace();
                Profile &p = result->profile;
                p.sex = sqlite3_column_int(stmt, 0);
                p.height = columnText(stmt, 1);
                p.weight = columnText(stmt, 2);
                p.age = columnText(stmt, 3);
                p.build = sqlite3_column_int(stmt, 4);
                p.activity = sqlite3_column_int(stmt, 5);
                p.requirement = columnText(stmt, 6);
                p.idealWeight = columnText(stmt, 7);
                p.bmi = columnText(stmt, 8);
            }
            // The LEFT JOIN still gives one line, with NULL in the row's columns, for a day that
            // has no rows, so its profile is not lost.
            if (sqlite3_column_type(stmt, 9) == SQLITE_NULL)
                continue; // a day without rows
            const int number = sqlite3_column_int(stmt, 9);
            // The number becomes an index into a fixed array, so one outside 1 to mealRowCount is
            // passed over.
            if (number < 1 || number > mealRowCount)
                continue;
            MealRow &row = result->rows[static_cast<std::size_t>(number - 1)];
            row.food = columnText(stmt, 10);
            row.grams = columnText(stmt, 11);
            if (sqlite3_column_int(stmt, 12) != 0)
                row.per100 = Per100{columnAmount(stmt, 13), columnAmount(stmt, 14),
                                    columnAmount(stmt, 15), columnAmount(stmt, 16)};
        }
        if (step != SQLITE_DONE)
            fail(Action::Read);
        return result;
    }
};

// Touches no file: open() has to be called before the diary can be read.
DiaryFile::DiaryFile(QString path)
    : path_(std::move(path))
    , impl_(std::make_unique<Impl>())
{
}

// Defined here, where Impl is a complete type, as destroying impl_ requires.
DiaryFile::~DiaryFile() = default;

void DiaryFile::setBusyTimeout(int milliseconds)
{
    // Kept for later calls of open() and for the text of lock messages, and given to the
    // connection at once if there is one.
    impl_->busyTimeout = milliseconds;
    if (impl_->db)
        sqlite3_busy_timeout(impl_->db, milliseconds);
}

// May be called again at any time, and starts from nothing each time. Every way out sets status_,
// and all but Ready and Absent leave a text in problem_. The checks go from cheap to costly: the
// file's presence and size, its version, its shape, then the scan for damage.
DiaryFile::Status DiaryFile::open()
{
    Impl &d = *impl_;
    d.close();
    problem_.clear();
    const QFileInfo info(path_);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    const QFileInfo folder(info.absolutePath());
    if (!info.exists()) {
        if (folder.isDir() && !folder.isWritable()) {
            problem_ = QStringLiteral("Il diario non si può creare: la cartella che dovrebbe "
                                      "contenerlo è in sola lettura. Rendi scrivibile la "
                                      "cartella, poi riapri il diario. (%1)")
                           .arg(QDir::toNativeSeparators(info.absolutePath()));
            return status_ = Status::ReadOnly;
        }
        return status_ = Status::Absent;
    }
    // Closing drops the statements, so a refused file reads as empty and cannot be written.
    // Callers build their text first, since SQLite's message is gone once the connection is
    // closed.
    auto unusable = [&](const QString &text) {
        d.close();
        problem_ = text;
        return status_ = Status::Unusable;
    };
    const QString fresh = QStringLiteral("al prossimo salvataggio il programma creerà un diario "
                                         "nuovo.");
    const QString moveAside = QStringLiteral("spostalo o rinominalo: ") + fresh;
    // SQLite takes an empty file for an empty database and would make it a diary; an empty file
    // is something else's, and is left alone.
    if (info.isFile() && info.size() == 0)
        return unusable(QStringLiteral("Il file del diario è vuoto, quindi non è un diario: non "
                                       "si può leggere né scrivere. Cancellalo o spostalo: %1 "
                                       "(%2)")
                            .arg(fresh, shown));

    try {
        // Without SQLITE_OPEN_CREATE a file that vanished since the test above gives an error
        // instead of a new empty file. Where the system forbids writing, SQLite falls back to
        // reading only, which sqlite3_db_readonly() reports further down. SQLITE_OPEN_NOMUTEX
        // means that the connection must never be used by two threads at the same time.
        const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &d.db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw OpenFailure{rc,
                              QString::fromUtf8(d.db ? sqlite3_errmsg(d.db) : sqlite3_errstr(rc))};
        sqlite3_busy_timeout(d.db, d.busyTimeout);

        // The first real read: sqlite3_open_v2 does not look at the contents, so a file that is no
        // database, or one locked by another program, is found out here and handled in the catch
        // below.
        const int version = userVersion(d.db);
        if (version > schemaVersion)
            return unusable(QStringLiteral("Il diario è stato creato da una versione più recente "
                                           "del programma (versione %1 del diario; questo "
                                           "programma conosce fino alla %2): non si può leggere "
                                           "né scrivere. Aggiorna il programma. (%3)")
                                .arg(version)
                                .arg(schemaVersion)
                                .arg(shown));
        const QString notADiary = QStringLiteral("Il file non contiene un diario di questo "
                                                 "programma: non si può leggere né scrivere. "
                                                 "Controlla che sia il file giusto; altrimenti "
                                                 "%1 (%2)")
                                      .arg(moveAside, shown);
        // The shape is compared only at the current version. An older diary may rightly differ,
        // and is compared by upgrade() once its steps have run.
        if (version < 1 || (version == schemaVersion && shapeOf(d.db) != diaryShape()))
            return unusable(notADiary);
        const QString found = damage(d.db);
        if (!found.isEmpty())
            throw OpenFailure{SQLITE_CORRUPT, found};

        const bool fileReadOnly = sqlite3_db_readonly(d.db, "main") == 1 || !info.isWritable();
        // The folder counts as much as the file, because SQLite makes its rollback journal beside
        // the database when it writes.
        const bool folderReadOnly = !folder.isWritable();
        if (version < schemaVersion) {
            if (fileReadOnly || folderReadOnly)
                return unusable(QStringLiteral("Il diario è di una versione precedente del "
                                               "programma e va aggiornato, ma è in sola lettura: "
                                               "non si può leggere né scrivere. Rendi scrivibili "
                                               "il file e la sua cartella, poi riapri il diario. "
                                               "(%1)")
                                    .arg(shown));
            if (!d.upgrade())
                return unusable(notADiary);
        }

        // Prepared before the test for read-only, so that a diary that cannot be written still
        // shows its days; the write statements are left null in that case.
        d.prepareReads();
        if (fileReadOnly || folderReadOnly) {
            problem_ = QStringLiteral("Il diario è in sola lettura: i giorni salvati si possono "
                                      "vedere, ma non se ne possono salvare altri. Rendi "
                                      "scrivibil%1, poi riapri il diario. (%2)")
                           .arg(fileReadOnly ? QStringLiteral("e il file")
                                             : QStringLiteral("e la cartella che lo contiene"),
                                shown);
            return status_ = Status::ReadOnly;
        }
        d.prepareWrites();
        return status_ = Status::Ready;
    } catch (const OpenFailure &failure) {
        const QString detail = QStringLiteral("%1; %2").arg(failure.storeMessage, shown);
        switch (failure.code & 0xff) {
        case SQLITE_NOTADB:
            return unusable(QStringLiteral("Il file del diario non è un database SQLite, quindi "
                                           "non è un diario: non si può leggere né scrivere. Se "
                                           "era il diario, ripristinalo da una copia di "
                                           "sicurezza; altrimenti %1 (%2)")
                                .arg(moveAside, detail));
        case SQLITE_CORRUPT:
            return unusable(QStringLiteral("Il diario è danneggiato: non si può leggere né "
                                           "scrivere. Ripristinalo da una copia di sicurezza, o "
                                           "%1 (%2)")
                                .arg(moveAside, detail));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return unusable(QStringLiteral("Il diario è bloccato da un altro programma che lo sta "
                                           "usando: dopo %1 di attesa non si è potuto leggere. "
                                           "Chiudi l'altro programma, poi riapri il diario. (%2)")
                                .arg(waitText(d.busyTimeout), detail));
        default:
            // SQLITE_READONLY_ROLLBACK is 776, and 776 & 0xff is 8, SQLITE_READONLY, which has no
            // case of its own above; hence the comparison of the whole code here.
            if (failure.code == SQLITE_READONLY_ROLLBACK) {
                // A save left half done by a program that ended, which only a writer can undo.
                return unusable(QStringLiteral("Il diario è rimasto a metà di un salvataggio e "
                                               "non si può ripristinare perché è in sola "
                                               "lettura. Rendi scrivibili il file e la sua "
                                               "cartella, poi riapri il diario. (%1)")
                                    .arg(detail));
            }
            return unusable(QStringLiteral("Il diario non si può aprire: controlla che il file si "
                                           "possa leggere, poi riapri il diario. (%1)")
                                .arg(detail));
        }
    }
}

// False when the upgraded tables do not have the shape of a diary; other failures are thrown as
// OpenFailure. In both cases the transaction is rolled back first.
bool DiaryFile::Impl::upgrade()
{
    // Outside the try: if the lock is not obtained there is no transaction to roll back.
    execOnce(db, "BEGIN IMMEDIATE");
    try {
        // Read again under the write lock: another program may have upgraded it meanwhile.
        for (int version = userVersion(db); version < schemaVersion; ++version)
            execOnce(db, upgradeSteps[static_cast<std::size_t>(version - 1)]);
        // Set in the same transaction as the steps, so the number in the file never disagrees with
        // its tables.
        execOnce(db, ("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
        // What the steps made must be what this program writes, or the file stays as it was.
        if (shapeOf(db) != diaryShape()) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        execOnce(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return true;
}

// Either throws a DiaryError or ends with open() having run on the diary's path. It does not
// promise a diary that can be written; write() tests the status afterwards.
void DiaryFile::Impl::create(DiaryFile &file, Action action)
{
    const QFileInfo info(file.path_);
    const QString folder = info.absolutePath();
    // Always throws, so the code after each call runs only when that step went well.
    auto refuse = [&](const QString &detail) {
        throw DiaryError(QStringLiteral("Il diario non si è potuto creare: %1. Controlla che la "
                                        "cartella esista e si possa scrivere e che il disco non "
                                        "sia pieno, poi riprova. (%2)")
                             .arg(lost(action), detail)
                             .toStdString());
    };
    // Made whole under another name, then given the diary's name only if nothing took it
    // meanwhile: a program ended while it made the diary leaves no diary or a whole one, never
    // an empty file (which is no diary). Like the temporary file, the diary is readable by its
    // owner only: it tells what one eats and weighs.
    QTemporaryFile made(QDir(folder).filePath(info.fileName() + QStringLiteral("-XXXXXX")));
    // Creates an empty file with a unique name in the diary's own folder, so the later rename
    // stays within one file system. QTemporaryFile removes it at the end of this function if it
    // still bears the temporary name, which cleans up after each refusal.
    if (!made.open())
        refuse(QStringLiteral("%1; %2").arg(made.errorString(), QDir::toNativeSeparators(folder)));
    // Closes Qt's handle only; the file stays in place for SQLite to open, and being empty it
    // counts as a new database.
    made.close();
    sqlite3 *fresh = nullptr;
    QString failure;
    if (sqlite3_open_v2(QFile::encodeName(made.fileName()).constData(), &fresh,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        failure = QString::fromUtf8(sqlite3_errmsg(fresh));
    } else {
        const QByteArray sql = "BEGIN IMMEDIATE;" + QByteArray(schemaSql) +
                               "PRAGMA user_version = " + QByteArray::number(schemaVersion) +
                               ";COMMIT;";
        if (sqlite3_exec(fresh, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failure = QString::fromUtf8(sqlite3_errmsg(fresh));
    }
    // Closed before the rename, so that no connection is still using the file under its old name.
    // It also runs after a failed open, because SQLite usually hands out a connection even then.
    sqlite3_close_v2(fresh);
    if (!failure.isEmpty())
        refuse(QStringLiteral("%1; %2").arg(failure, QDir::toNativeSeparators(folder)));
    // QFile::rename does not replace an existing file, so a diary made meanwhile by another
    // program is never overwritten. A failure while the path exists is taken as that case, and a
    // failure while it does not exist as a real error.
    if (QFile::rename(made.fileName(), file.path_))
        syncFolder(folder);
    else if (!QFileInfo::exists(file.path_))
        refuse(QDir::toNativeSeparators(file.path_));
    // Otherwise another program made the diary meanwhile: that one is opened and written.
    file.open();
}

std::vector<DiaryDay> DiaryFile::days() const
{
    return days(QDate(1, 1, 1), QDate(9999, 12, 31));
}

// The saved days from one date to the other, both included, oldest first. Empty when the diary is
// not open, when either date is invalid, or when from is later than to.
std::vector<DiaryDay> DiaryFile::days(QDate from, QDate to) const
{
    std::vector<DiaryDay> result;
    const Impl &d = *impl_;
    if (!d.selectDays || !from.isValid() || !to.isValid())
        return result;
    // Years without a four-digit form are brought to the nearest bound, where keyOf() would throw:
    // a span from year 1 to year 12000 asks for "0001-01-01" to "9999-12-31".
    auto clamp = [](QDate date) {
        if (date.year() < 1)
            return QByteArray(firstKey);
        if (date.year() > 9999)
            return QByteArray(finalKey);
        return date.toString(Qt::ISODate).toLatin1();
    };
    Use use(d.selectDays);
    sqlite3_stmt *stmt = use.get();
    bindKey(stmt, 1, clamp(from));
    bindKey(stmt, 2, clamp(to));
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        DiaryDay &day = result.emplace_back();
        day.date = dateOf(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                          sqlite3_column_bytes(stmt, 0));
        day.kcal = Currency{sqlite3_column_int64(stmt, 1)};
        day.requirement = columnText(stmt, 2);
        day.weight = columnText(stmt, 3);
    }
    if (step != SQLITE_DONE)
        d.fail(Action::Read);
    return result;
}

// A date that could never have been saved is simply not there, so this answers false where
// saveDay() would throw. A DiaryError comes only from a failed read, so that a locked file is not
// mistaken for a missing day.
bool DiaryFile::hasDay(QDate date) const
{
    const Impl &d = *impl_;
    if (!d.selectHas || !date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    Use use(d.selectHas);
    bindKey(use.get(), 1, date.toString(Qt::ISODate).toLatin1());
    const int step = sqlite3_step(use.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        d.fail(Action::Read);
    return step == SQLITE_ROW;
}

std::optional<Composition> DiaryFile::day(QDate date) const
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return impl_->composition(date.toString(Qt::ISODate).toLatin1());
}

void DiaryFile::saveDay(QDate date, const Composition &composition)
{
    // Made before write() is called, so an invalid date throws without creating a diary file.
    const QByteArray key = keyOf(date, Action::Save);
    impl_->write(*this, Action::Save, [&] { impl_->store(key, composition, Action::Save); });
}

void DiaryFile::removeDay(QDate date)
{
    // The date is checked before the status, so an invalid one throws even when there is no diary
    // yet.
    const QByteArray key = keyOf(date, Action::Remove);
    if (status_ == Status::Absent)
        return; // nothing to take away: no file is made for it
    impl_->write(*this, Action::Remove, [&] { impl_->removeKey(key, Action::Remove); });
}

// Stored like a day but under lastKey, replacing the previous one. It makes the diary file if
// there is none, just as saving a day does.
void DiaryFile::saveLast(const Composition &composition)
{
    impl_->write(*this, Action::KeepLast,
                 [&] { impl_->store(QByteArray(lastKey), composition, Action::KeepLast); });
}

std::optional<Composition> DiaryFile::last() const
{
    return impl_->composition(QByteArray(lastKey));
}

} // namespace pastimo
