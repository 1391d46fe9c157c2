#include "core/diary/DiaryFile.h"

#include "core/diary/DaySummary.h"

#include "arith/Currency.h"
#include "core/db/Sqlite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <array>
#include <charconv>
#include <utility>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace pastimo {

namespace {

// Days are kept under their ISO dates; the last composition under a key no date can take, which
// sorts after every date, so a span of dates never meets it.
constexpr char lastKey[] = "ultima";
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
    // Raw counts of sugars, fibre, saturated fat and salt per 100 g, NULL where the food gave
    // none (and in the days of diaries older than these columns).
    "zuccheri INTEGER, fibre INTEGER, grassi_saturi INTEGER, sale INTEGER, "
    "PRIMARY KEY (data, riga)"
    ") WITHOUT ROWID;";

// The steps that bring a diary of version n to version n + 1, at index n - 1; each runs inside
// the one transaction that upgrades the file, so a file is upgraded whole or not at all.
constexpr std::array<const char *, DiaryFile::schemaVersion - 1> upgradeSteps = {
    // 1 to 2: sugars, fibre, saturated fat and salt per 100 g; the days already kept have none.
    "ALTER TABLE righe ADD COLUMN zuccheri INTEGER;"
    "ALTER TABLE righe ADD COLUMN fibre INTEGER;"
    "ALTER TABLE righe ADD COLUMN grassi_saturi INTEGER;"
    "ALTER TABLE righe ADD COLUMN sale INTEGER;",
};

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

// The message of a failed read or write, by SQLite's code.
QString failureMessage(Action action, int code, const QString &storeMessage, int waited)
{
    const QString cost = lost(action);
    const FailureWords words{
        .subject = QStringLiteral("Il diario"),
        .lost = cost,
        .unwritable = cost,
        .retry = QStringLiteral("riprova"),
        .readOnly = QStringLiteral("in sola lettura"),
        .makeWritable = QStringLiteral("Rendi scrivibili il file e la cartella che lo contiene"),
        .whileInUse = QStringLiteral("lo usava"),
        .reopen = QStringLiteral("Chiudi il diario e riaprilo."),
        .restore = QStringLiteral("Ripristinalo da una copia di sicurezza."),
        .cannotOpen = QStringLiteral("Il diario non si può aprire per scriverlo: %1. Controlla che "
                                     "la cartella che lo contiene esista e si possa scrivere, poi "
                                     "riprova.")
                          .arg(cost),
        .otherwise = QStringLiteral("Il diario non si è potuto usare: %1.").arg(cost),
    };
    return pastimo::failureMessage(code, storeMessage, waited, words);
}

QByteArray keyOf(QDate date, Action action)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw DiaryError(QStringLiteral("La data non è valida: %1. Scegli un giorno tra l'anno 1 "
                                        "e il 9999.")
                             .arg(lost(action))
                             .toStdString());
    return date.toString(Qt::ISODate).toLatin1();
}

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

void bindKey(const Statement &stmt, int index, const QByteArray &key)
{
    stmt.bindUtf8(index, key);
}

void bindAmount(const Statement &stmt, int index, std::optional<Currency> amount)
{
    if (amount)
        stmt.bindInt64(index, amount->raw);
    else
        stmt.bindNull(index);
}

// The columns of a composition as the reads select them: the key, the profile, then one row.
constexpr char compositionColumns[] =
    "SELECT g.data, g.sesso, g.altezza, g.peso, g.eta, g.corporatura, g.attivita, "
    "g.fabbisogno, g.peso_ideale, g.bmi, r.riga, r.alimento, r.grammi, r.per100, "
    "r.kcal, r.proteine, r.lipidi, r.carboidrati, "
    "r.zuccheri, r.fibre, r.grassi_saturi, r.sale "
    "FROM giorni g LEFT JOIN righe r ON r.data = g.data ";
enum Column {
    cKey,
    cSex,
    cHeight,
    cWeight,
    cAge,
    cBuild,
    cActivity,
    cRequirement,
    cIdealWeight,
    cBmi,
    cRow,
    cFood,
    cGrams,
    cPer100,
    cKcal,
    cProteine,
    cLipidi,
    cCarboidrati,
    cZuccheri,
    cFibre,
    cGrassiSaturi,
    cSale
};
constexpr std::array<int, extraCount> extraColumns = {cZuccheri, cFibre, cGrassiSaturi, cSale};

// A stored value as a message names it: a short text in quotes, or what kind of value it is.
QString describe(const Statement &stmt, int column)
{
    switch (stmt.columnType(column)) {
    case SQLITE_INTEGER:
        return QString::number(stmt.columnInt64(column));
    case SQLITE_FLOAT:
        return QStringLiteral("un numero con la virgola");
    case SQLITE_BLOB:
        return QStringLiteral("dati binari");
    case SQLITE_NULL:
        return QStringLiteral("nessun valore");
    default: {
        const QString text = stmt.columnText(column);
        return text.size() > 30
                   ? QStringLiteral("«%1…» (%2 caratteri)").arg(text.left(30)).arg(text.size())
                   : QStringLiteral("«%1»").arg(text);
    }
    }
}

QString badValue(const char *what, const QString &value)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), value);
}

// A text column: text, not a number or binary data.
QString readText(const Statement &stmt, int column, const char *what, QString &into)
{
    if (stmt.columnType(column) != SQLITE_TEXT)
        return badValue(what, describe(stmt, column));
    into = stmt.columnText(column);
    return {};
}

// A whole number from low to high.
QString readChoice(const Statement &stmt, int column, const char *what, int low, int high,
                   int &into)
{
    const std::int64_t value = stmt.columnInt64(column);
    if (stmt.columnType(column) != SQLITE_INTEGER || value < low || value > high)
        return badValue(what, describe(stmt, column));
    into = static_cast<int>(value);
    return {};
}

// A value per 100 g: a raw count, or nothing.
QString readAmount(const Statement &stmt, int column, const char *what,
                   std::optional<Currency> &into)
{
    const int type = stmt.columnType(column);
    if (type == SQLITE_NULL) {
        into.reset();
        return {};
    }
    if (type != SQLITE_INTEGER)
        return badValue(what, describe(stmt, column));
    into = Currency{stmt.columnInt64(column)};
    return {};
}

// Sugars, fibre, saturated fat and salt per 100 g are grams from 0 to 100.
bool extraWithinLimit(Currency value)
{
    return value.raw >= 0 && value.raw <= extraPer100Limit.raw;
}

// The profile of the row the statement is on; what cannot be used, or "".
QString readProfile(const Statement &stmt, Profile &p)
{
    QString problem;
    auto take = [&](const QString &found) {
        if (problem.isEmpty())
            problem = found;
    };
    take(readChoice(stmt, cSex, "sesso", -1, 1, p.sex));
    take(readText(stmt, cHeight, "altezza", p.height));
    take(readText(stmt, cWeight, "peso", p.weight));
    take(readText(stmt, cAge, "età", p.age));
    take(readChoice(stmt, cBuild, "corporatura", -1, 3, p.build));
    take(readChoice(stmt, cActivity, "attività", -1, 2, p.activity));
    take(readText(stmt, cRequirement, "fabbisogno", p.requirement));
    take(readText(stmt, cIdealWeight, "peso ideale", p.idealWeight));
    take(readText(stmt, cBmi, "BMI", p.bmi));
    return problem;
}

// The meal row the statement is on, into the composition; what cannot be used, or "".
QString readRow(const Statement &stmt, Composition &c)
{
    int number = 0;
    if (QString problem = readChoice(stmt, cRow, "numero di riga", 1, mealRowCount, number);
        !problem.isEmpty())
        return problem;
    MealRow &row = c.rows[static_cast<std::size_t>(number - 1)];
    const QString where = QStringLiteral("riga %1, ").arg(number);
    QString problem = readText(stmt, cFood, "alimento", row.food);
    if (problem.isEmpty())
        problem = readText(stmt, cGrams, "grammi", row.grams);
    int hasValues = 0;
    if (problem.isEmpty())
        problem = readChoice(stmt, cPer100, "valori per 100 g", 0, 1, hasValues);
    if (problem.isEmpty() && hasValues) {
        Per100 &values = row.per100.emplace();
        for (const auto &[column, field] :
             {std::pair{cKcal, &Per100::kcal}, std::pair{cProteine, &Per100::proteine},
              std::pair{cLipidi, &Per100::lipidi}, std::pair{cCarboidrati, &Per100::carboidrati}}) {
            if (problem.isEmpty())
                problem = readAmount(stmt, column, "valori per 100 g", values.*field);
        }
        for (std::size_t i = 0; i < extraNutrients.size() && problem.isEmpty(); ++i) {
            std::optional<Currency> &value = values.*extraNutrients[i].field;
            const QByteArray what = QByteArray(extraNutrients[i].name).toLower() + " per 100 g";
            problem = readAmount(stmt, extraColumns[i], what.constData(), value);
            if (problem.isEmpty() && value && !extraWithinLimit(*value))
                problem = badValue(what.constData(), describe(stmt, extraColumns[i]));
        }
    }
    return problem.isEmpty() ? problem : where + problem;
}

// The grams of every row are empty or an amount, as the main window reads them; what is not,
// or "".
QString gramsProblem(const Composition &c)
{
    for (int i = 0; i < mealRowCount; ++i) {
        const QString &grams = c.rows[static_cast<std::size_t>(i)].grams;
        if (grams.isEmpty())
            continue;
        try {
            ParseCurrency(grams.toStdString());
        } catch (const std::exception &) {
            const QString shown =
                grams.size() > 30
                    ? QStringLiteral("«%1…» (%2 caratteri)").arg(grams.left(30)).arg(grams.size())
                    : QStringLiteral("«%1»").arg(grams);
            return QStringLiteral("riga %1, grammi: %2").arg(i + 1).arg(shown);
        }
    }
    return {};
}

// What could not be read back is not written: the file is not even made for it.
void refuseUnreadable(const Composition &composition, Action action)
{
    if (const QString problem = gramsProblem(composition); !problem.isEmpty())
        throw DiaryError(QStringLiteral("I grammi di una riga non sono un numero (%1): %2. "
                                        "Correggi i grammi, poi riprova.")
                             .arg(problem, lost(action))
                             .toStdString());
    for (int i = 0; i < mealRowCount; ++i) {
        const std::optional<Per100> &values = composition.rows[static_cast<std::size_t>(i)].per100;
        for (const ExtraNutrient &extra : extraNutrients) {
            const std::optional<Currency> &value = values ? (*values).*extra.field : std::nullopt;
            if (value && !extraWithinLimit(*value))
                throw DiaryError(
                    QStringLiteral("Un valore per 100 g non è tra 0 e 100 g (riga %1, %2: %3): "
                                   "%4. Correggi il valore dell'alimento, poi riprova.")
                        .arg(QString::number(i + 1), QString::fromUtf8(extra.name).toLower(),
                             QString::fromStdString(FormatCurrency(*value)), lost(action))
                        .toStdString());
        }
    }
}

// A day as the key names it in a message.
QString dayName(const QByteArray &key)
{
    if (key == lastKey)
        return QStringLiteral("L'ultima composizione");
    const QDate date = QDate::fromString(QString::fromLatin1(key), Qt::ISODate);
    return QStringLiteral("La giornata del %1").arg(date.toString(QStringLiteral("dd/MM/yyyy")));
}

QString unusableText(const QByteArray &key, const QString &problem)
{
    const QString remedy =
        key == lastKey ? QStringLiteral("Alla prossima chiusura con una composizione non salvata "
                                        "sarà sostituita; altrimenti ripristina il diario da "
                                        "una copia di sicurezza.")
                       : QStringLiteral("Eliminala con \"Elimina giornata\", o ripristina il "
                                        "diario da una copia di sicurezza.");
    return QStringLiteral("%1 nel diario ha valori che non sono quantità valide (%2): non si può "
                          "mostrare né aprire nella finestra principale. Il file è stato "
                          "cambiato fuori dal programma. %3")
        .arg(dayName(key), problem, remedy);
}

// Reads the compositions a statement selects, day by day (the rows of a day in a run), and
// hands each with why it cannot be used ("" when it can).
template<typename Done>
int readCompositions(const Statement &stmt, Done done)
{
    std::optional<QByteArray> key;
    Composition composition;
    QString problem;
    auto finish = [&] {
        if (!key)
            return;
        if (problem.isEmpty())
            problem = gramsProblem(composition);
        done(*key, composition, problem);
    };
    int step;
    while ((step = stmt.step()) == SQLITE_ROW) {
        const QByteArray rowKey = stmt.columnUtf8(cKey);
        if (!key || rowKey != *key) {
            finish();
            key = rowKey;
            composition = Composition{};
            problem = readProfile(stmt, composition.profile);
        }
        if (stmt.columnType(cRow) == SQLITE_NULL)
            continue; // a day without rows
        if (problem.isEmpty())
            problem = readRow(stmt, composition);
    }
    finish();
    return step;
}

int userVersion(const Connection &db)
{
    const Statement query = db.prepare("PRAGMA user_version");
    if (query.step() != SQLITE_ROW)
        db.fail();
    return static_cast<int>(query.columnInt64(0));
}

// The columns of the diary's tables as a file holds them (name, type, NOT NULL, place in the
// key), one line per column; empty lines for a table the file lacks.
QStringList shapeOf(const Connection &db)
{
    QStringList shape;
    for (const char *table : {"giorni", "righe"}) {
        const Statement columns =
            db.prepare("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
        columns.bindUtf8(1, table);
        shape << QString::fromLatin1(table);
        int step;
        while ((step = columns.step()) == SQLITE_ROW) {
            shape << QStringList{columns.columnText(0), columns.columnText(1),
                                 QString::number(columns.columnInt64(2)),
                                 QString::number(columns.columnInt64(3))}
                         .join(u' ');
        }
        if (step != SQLITE_DONE)
            db.fail();
    }
    return shape;
}

// The shape of a diary this program makes, read from one made in memory.
const QStringList &diaryShape()
{
    static const QStringList shape = [] {
        QStringList result;
        try {
            Connection db;
            db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            db.exec(schemaSql);
            result = shapeOf(db);
        } catch (const SqliteError &) {
        }
        return result;
    }();
    return shape;
}

// The first problem PRAGMA quick_check finds; empty when the file is sound.
QString damage(const Connection &db)
{
    const Statement check = db.prepare("PRAGMA quick_check(1)");
    if (check.step() != SQLITE_ROW)
        db.fail();
    const QString result = check.columnText(0);
    return result == u"ok" ? QString() : result;
}

// Writes the folder's entries to the disk, so that a name just given lasts through a power
// loss as the file's own contents do.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

#ifdef Q_OS_UNIX
// The file a diary is made in before it takes the diary's name, held by an advisory lock of its
// own (not SQLite's) for as long as it is being made: another program's leftover check sees it
// in use.
class MakingLock
{
public:
    explicit MakingLock(int fd)
        : fd_(::dup(fd))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~MakingLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MakingLock(const MakingLock &) = delete;
    MakingLock &operator=(const MakingLock &) = delete;

private:
    int fd_;
};
#endif

// A file the making of a diary left: empty, with its journal beside it (ended inside the
// making), or a diary without a day. A copy the user made of a diary, with days, is kept.
bool isLeftover(const QString &path)
{
    if (QFileInfo(path).size() == 0 || QFileInfo::exists(path + QStringLiteral("-journal")))
        return true;
    try {
        Connection db;
        db.open(path, SQLITE_OPEN_READONLY);
        const Statement stmt = db.prepare("SELECT NOT EXISTS (SELECT 1 FROM giorni)");
        return stmt.step() == SQLITE_ROW && stmt.columnInt64(0) == 1;
    } catch (const SqliteError &) {
        return false;
    }
}

// Removes what a program ended while it made the diary left beside it: the file it was made
// in ("diario.db-" and six letters or digits, as the making names it) and that file's journal.
// A file another program is making now is held by its lock and left alone; so are every other
// name and a file of that name that holds days.
void removeLeftovers(const QFileInfo &diary)
{
#ifdef Q_OS_UNIX
    const QDir folder = diary.absoluteDir();
    if (!QFileInfo(folder.absolutePath()).isWritable())
        return;
    static const QRegularExpression made(QStringLiteral("^(.*)-[A-Za-z0-9]{6}(-journal)?$"));
    const QStringList names =
        folder.entryList({diary.fileName() + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = made.match(name);
        if (!match.hasMatch() || match.captured(1) != diary.fileName())
            continue;
        const QString path = folder.filePath(name);
        if (match.capturedLength(2) > 0) {
            // A journal goes with its file; alone, nothing can use it any more.
            if (!QFileInfo::exists(path.chopped(8)))
                QFile::remove(path);
            continue;
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && isLeftover(path)) {
            // The journal first: a file without its journal is never half made.
            QFile::remove(path + QStringLiteral("-journal"));
            QFile::remove(path);
        }
        ::close(fd);
    }
#else
    Q_UNUSED(diary);
#endif
}

} // namespace

struct DiaryFile::Impl
{
    Connection db;
    int busyTimeout = 5000;
    Statement selectDays;
    Statement selectHas;
    Statement selectComposition;
    Statement deleteDay;
    Statement deleteRows;
    Statement insertDay;
    Statement insertRow;

    ~Impl() { close(); }

    bool upgrade();
    void create(DiaryFile &file, Action action);

    // Runs the body in one transaction, making the file first if there is none.
    template<typename Body>
    void write(DiaryFile &file, Action action, Body body)
    {
        if (file.status_ == Status::Absent)
            create(file, action);
        if (file.status_ != Status::Ready) {
            throw DiaryError(QStringLiteral("Il diario non si può scrivere: %1. %2")
                                 .arg(lost(action), file.problem_)
                                 .toStdString());
        }
        Transaction transaction(db, [this, action](int, const QString &) { fail(action); });
        body();
        transaction.commit();
    }

    void close()
    {
        for (Statement *stmt : {&selectDays, &selectHas, &selectComposition, &deleteDay,
                                &deleteRows, &insertDay, &insertRow})
            stmt->finalize();
        db.close();
    }

    [[noreturn]] void fail(Action action) const
    {
        throw DiaryError(failureMessage(action, db.extendedCode(), db.errorMessage(), busyTimeout)
                             .toStdString());
    }

    void prepare(Statement &stmt, const char *sql) { stmt = db.prepare(sql, true); }

    void prepareReads()
    {
        // The days' totals are computed from their rows, never taken from what the file says
        // they are. One statement reads the profile and the rows together, so that a save by
        // another program between two reads can never give a day of mixed rows.
        prepare(selectDays, (QByteArray(compositionColumns) +
                             "WHERE g.data BETWEEN ?1 AND ?2 ORDER BY g.data, r.riga")
                                .constData());
        prepare(selectHas, "SELECT 1 FROM giorni WHERE data = ?1");
        prepare(selectComposition,
                (QByteArray(compositionColumns) + "WHERE g.data = ?1 ORDER BY r.riga").constData());
    }

    void prepareWrites()
    {
        prepare(deleteDay, "DELETE FROM giorni WHERE data = ?1");
        prepare(deleteRows, "DELETE FROM righe WHERE data = ?1");
        prepare(insertDay, "INSERT INTO giorni (data, sesso, altezza, peso, eta, corporatura, "
                           "attivita, fabbisogno, peso_ideale, bmi, kcal) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        prepare(insertRow, "INSERT INTO righe (data, riga, alimento, grammi, per100, kcal, "
                           "proteine, lipidi, carboidrati, zuccheri, fibre, grassi_saturi, sale) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    }

    void run(const Statement &stmt, Action action)
    {
        const Statement::Use use(stmt);
        if (stmt.step() != SQLITE_DONE)
            fail(action);
    }

    void removeKey(const QByteArray &key, Action action)
    {
        bindKey(deleteRows, 1, key);
        run(deleteRows, action);
        bindKey(deleteDay, 1, key);
        run(deleteDay, action);
    }

    void store(const QByteArray &key, const Composition &composition, Action action)
    {
        const Currency kcal = summarize(composition).total.kcal;
        removeKey(key, action);
        const Profile &p = composition.profile;
        bindKey(insertDay, 1, key);
        insertDay.bindInt64(2, p.sex);
        insertDay.bindText(3, p.height);
        insertDay.bindText(4, p.weight);
        insertDay.bindText(5, p.age);
        insertDay.bindInt64(6, p.build);
        insertDay.bindInt64(7, p.activity);
        insertDay.bindText(8, p.requirement);
        insertDay.bindText(9, p.idealWeight);
        insertDay.bindText(10, p.bmi);
        insertDay.bindInt64(11, kcal.raw);
        run(insertDay, action);
        for (int i = 0; i < mealRowCount; ++i) {
            const MealRow &row = composition.rows[static_cast<std::size_t>(i)];
            bindKey(insertRow, 1, key);
            insertRow.bindInt64(2, i + 1);
            insertRow.bindText(3, row.food);
            insertRow.bindText(4, row.grams);
            insertRow.bindInt64(5, row.per100 ? 1 : 0);
            const Per100 values = row.per100.value_or(Per100{});
            bindAmount(insertRow, 6, values.kcal);
            bindAmount(insertRow, 7, values.proteine);
            bindAmount(insertRow, 8, values.lipidi);
            bindAmount(insertRow, 9, values.carboidrati);
            for (std::size_t e = 0; e < extraNutrients.size(); ++e)
                bindAmount(insertRow, 10 + int(e), values.*extraNutrients[e].field);
            run(insertRow, action);
        }
    }

    bool has(const QByteArray &key, Action action = Action::Read) const
    {
        if (!selectHas)
            return false;
        const Statement::Use use(selectHas);
        bindKey(selectHas, 1, key);
        const int step = selectHas.step();
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            fail(action);
        return step == SQLITE_ROW;
    }

    std::optional<Composition> composition(const QByteArray &key) const
    {
        if (!selectComposition)
            return std::nullopt;
        const Statement::Use use(selectComposition);
        bindKey(selectComposition, 1, key);
        std::optional<Composition> result;
        QString problem;
        const int step =
            readCompositions(selectComposition, [&](const QByteArray &, const Composition &read,
                                                    const QString &found) {
                result = read;
                problem = found;
            });
        if (step != SQLITE_DONE)
            fail(Action::Read);
        if (!problem.isEmpty())
            throw UnusableDay(unusableText(key, problem).toStdString());
        return result;
    }
};

DiaryFile::DiaryFile(QString path)
    : path_(std::move(path))
    , impl_(std::make_unique<Impl>())
{
}

DiaryFile::~DiaryFile() = default;

void DiaryFile::setBusyTimeout(int milliseconds)
{
    impl_->busyTimeout = milliseconds;
    if (impl_->db.isOpen())
        impl_->db.setBusyTimeout(milliseconds);
}

DiaryFile::Status DiaryFile::open()
{
    Impl &d = *impl_;
    d.close();
    problem_.clear();
    const QFileInfo info(path_);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    const QFileInfo folder(info.absolutePath());
    removeLeftovers(info);
    // An empty file (as a look at it with another tool leaves) holds no diary: there is none yet.
    if (!info.exists() || (info.isFile() && info.size() == 0)) {
        if (folder.isDir() && !folder.isWritable()) {
            problem_ = QStringLiteral("Il diario non si può creare: la cartella che dovrebbe "
                                      "contenerlo è in sola lettura. Rendi scrivibile la "
                                      "cartella, poi riapri il diario. (%1)")
                           .arg(QDir::toNativeSeparators(info.absolutePath()));
            return status_ = Status::ReadOnly;
        }
        return status_ = Status::Absent;
    }
    auto unusable = [&](const QString &text) {
        d.close();
        problem_ = text;
        return status_ = Status::Unusable;
    };
    const QString fresh = QStringLiteral("al prossimo salvataggio il programma creerà un diario "
                                         "nuovo.");
    const QString moveAside = QStringLiteral("spostalo o rinominalo: ") + fresh;
    if (info.isDir())
        return unusable(QStringLiteral("Al posto del file del diario c'è una cartella con lo "
                                       "stesso nome: il diario non si può leggere né scrivere. "
                                       "Sposta o rinomina la cartella (o i file che contiene): %1 "
                                       "(%2)")
                            .arg(fresh, shown));

    try {
        d.db.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        d.db.setBusyTimeout(d.busyTimeout);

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
        if (version < 1 || (version == schemaVersion && shapeOf(d.db) != diaryShape()))
            return unusable(notADiary);
        const QString found = damage(d.db);
        if (!found.isEmpty())
            throw SqliteError(SQLITE_CORRUPT, found);

        const bool fileReadOnly = d.db.isReadOnly() || !info.isWritable();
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
    } catch (const SqliteError &failure) {
        const QString detail = QStringLiteral("%1; %2").arg(failure.storeMessage(), shown);
        switch (failure.code() & 0xff) {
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
            if (failure.code() == SQLITE_READONLY_ROLLBACK) {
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

bool DiaryFile::Impl::upgrade()
{
    Transaction transaction(db);
    // Read again under the write lock: another program may have upgraded it meanwhile.
    for (int version = userVersion(db); version < schemaVersion; ++version)
        db.exec(upgradeSteps[static_cast<std::size_t>(version - 1)]);
    db.exec(("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
    // What the steps made must be what this program writes, or the file stays as it was.
    if (shapeOf(db) != diaryShape())
        return false;
    transaction.commit();
    return true;
}

void DiaryFile::Impl::create(DiaryFile &file, Action action)
{
    const QFileInfo info(file.path_);
    const QString folder = info.absolutePath();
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
    if (!made.open())
        refuse(QStringLiteral("%1; %2").arg(made.errorString(), QDir::toNativeSeparators(folder)));
#ifdef Q_OS_UNIX
    std::optional<MakingLock> making(std::in_place, made.handle());
#endif
    made.close();
    try {
        Connection fresh;
        fresh.open(made.fileName(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        fresh.exec(("BEGIN IMMEDIATE;" + QByteArray(schemaSql) +
                    "PRAGMA user_version = " + QByteArray::number(schemaVersion) + ";COMMIT;")
                       .constData());
    } catch (const SqliteError &failure) {
        refuse(
            QStringLiteral("%1; %2").arg(failure.storeMessage(), QDir::toNativeSeparators(folder)));
    }
    // An empty file in the diary's place holds nothing: the diary replaces it.
    const QFileInfo now(file.path_);
    const bool replaceEmpty = now.isFile() && !now.isSymLink() && now.size() == 0;
    bool renamed = false;
#ifdef Q_OS_UNIX
    if (replaceEmpty)
        renamed = std::rename(QFile::encodeName(made.fileName()).constData(),
                              QFile::encodeName(file.path_).constData()) == 0;
    else
#endif
        renamed = QFile::rename(made.fileName(), file.path_);
    if (renamed)
        syncFolder(folder);
    else if (!QFileInfo::exists(file.path_) || replaceEmpty)
        refuse(QDir::toNativeSeparators(file.path_));
        // Otherwise another program made the diary meanwhile: that one is opened and written.
#ifdef Q_OS_UNIX
    making.reset(); // before SQLite locks the diary: closing a handle would drop its locks
#endif
    file.open();
}

std::vector<DiaryDay> DiaryFile::days() const
{
    return days(QDate(1, 1, 1), QDate(9999, 12, 31));
}

std::vector<DiaryDay> DiaryFile::days(QDate from, QDate to) const
{
    std::vector<DiaryDay> result;
    const Impl &d = *impl_;
    if (!d.selectDays || !from.isValid() || !to.isValid())
        return result;
    auto clamp = [](QDate date) {
        if (date.year() < 1)
            return QByteArray(firstKey);
        if (date.year() > 9999)
            return QByteArray(finalKey);
        return date.toString(Qt::ISODate).toLatin1();
    };
    const Statement::Use use(d.selectDays);
    bindKey(d.selectDays, 1, clamp(from));
    bindKey(d.selectDays, 2, clamp(to));
    const int step = readCompositions(
        d.selectDays, [&](const QByteArray &key, const Composition &c, const QString &problem) {
            DiaryDay &day = result.emplace_back();
            day.date = dateOf(key.constData(), static_cast<int>(key.size()));
            day.usable = problem.isEmpty();
            if (day.usable) {
                day.kcal = summarize(c).total.kcal;
                day.requirement = c.profile.requirement;
                day.weight = c.profile.weight;
            }
        });
    if (step != SQLITE_DONE)
        d.fail(Action::Read);
    return result;
}

bool DiaryFile::hasDay(QDate date, Purpose purpose) const
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    return impl_->has(date.toString(Qt::ISODate).toLatin1(),
                      purpose == Purpose::Save ? Action::Save : Action::Read);
}

bool DiaryFile::hasLast() const
{
    return impl_->has(QByteArray(lastKey));
}

std::optional<Composition> DiaryFile::day(QDate date) const
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return impl_->composition(date.toString(Qt::ISODate).toLatin1());
}

void DiaryFile::saveDay(QDate date, const Composition &composition)
{
    const QByteArray key = keyOf(date, Action::Save);
    refuseUnreadable(composition, Action::Save);
    impl_->write(*this, Action::Save, [&] { impl_->store(key, composition, Action::Save); });
}

void DiaryFile::removeDay(QDate date)
{
    const QByteArray key = keyOf(date, Action::Remove);
    if (status_ == Status::Absent)
        return; // nothing to take away: no file is made for it
    impl_->write(*this, Action::Remove, [&] { impl_->removeKey(key, Action::Remove); });
}

void DiaryFile::saveLast(const Composition &composition)
{
    refuseUnreadable(composition, Action::KeepLast);
    impl_->write(*this, Action::KeepLast,
                 [&] { impl_->store(QByteArray(lastKey), composition, Action::KeepLast); });
}

std::optional<Composition> DiaryFile::last() const
{
    return impl_->composition(QByteArray(lastKey));
}

} // namespace pastimo
