/*
 * Writes the diary and the foods into one SQLite file and merges such a file back in. An export is
 * built in a memory database with the sources attached, then serialized and written in one go. An
 * import file is checked by checkFile, compared by planImport without changing anything, then
 * written by applyImport, which checks and compares again and follows the caller's Decisions.
 * Comparisons and writes are SQL on a connection that has the file attached as "x". Foods are
 * committed before days, each in a transaction of its own, and failures caught here go on as
 * EverythingError with an Italian message.
 */
#include "core/backup/Everything.h"

#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"
#include "core/report/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>
#include <optional>
#include <set>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace pastimo::everything {

// Told the name of each step as the import reaches it; left empty, nothing is called. The names
// mark where a transaction stands: "foods-added" comes inside the one for foods, "foods-written"
// after its commit.
std::function<void(const char *step)> importStep;

namespace {

// The tables beside the foods, each with the column that names its food.
struct ExtraTable
{
    const char *name;
    // Goes into the SQL unquoted, so it must stay a plain identifier.
    const char *key;
};
// An ingredient belongs to the food of its recipe, hence "ricetta" as its key. The import writes
// the ingredients while it handles "ricette" and skips their own entry.
constexpr ExtraTable extraTables[] = {
    {"prodotti", "alimento"},
    {"porzioni", "alimento"},
    {"ricette", "alimento"},
    {"ingredienti", "ricetta"},
};

// The key of the last composition, which stays with the computer it was left on.
constexpr char lastKey[] = "ultima";

void step(const char *name)
{
    if (importStep)
        importStep(name);
}

// For messages only; files are opened by the path as it was given.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Makes a column name fit for SQL whatever characters it has: a quote inside is doubled, so a"b
// becomes "a""b".
QString quoted(const QString &identifier)
{
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// The column list of an INSERT or SELECT: data and kcal give "data", "kcal", each with the prefix
// in front when there is one.
QString joined(const QStringList &columns, const QString &prefix = {})
{
    QStringList parts;
    for (const QString &column : columns)
        parts << prefix + quoted(column);
    return parts.join(QStringLiteral(", "));
}

// A database attached to a connection for as long as it lives; the statements that read it
// must be gone first.
class Attached
{
public:
    // Encoding the path keeps a "?" or "#" in a folder's name from being read as the start of the
    // URI's query. The connection must accept URI names, or SQLite would take the whole text for a
    // plain file name. The schema name cannot be bound as a parameter, so it is put into the text
    // and must be a plain identifier.
    Attached(const Connection &db, const QString &path, const char *schema)
        : db_(db)
        , schema_(schema)
    {
        // Read only, and never made when missing: the name as a URI that says so.
        const QString uri =
            QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            QStringLiteral("?mode=ro");
        const Statement attach = db.prepare(QStringLiteral("ATTACH ?1 AS %1").arg(schema));
        attach.bindText(1, uri);
        if (attach.step() != SQLITE_DONE)
            db.fail();
        // The file is read whole, some tables more than once: room for all of it.
        db.exec(QStringLiteral("PRAGMA %1.cache_size = -65536").arg(schema));
    }
    // The result is ignored, since a destructor has nobody to report to and must not throw. DETACH
    // fails inside a transaction, so an Attached is declared before the Transaction that uses it
    // and is destroyed after it.
    ~Attached()
    {
        const QByteArray detach = "DETACH " + schema_;
        sqlite3_exec(db_.handle(), detach.constData(), nullptr, nullptr, nullptr);
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;

private:
    // Only a reference: the connection must be declared before this object and outlive it.
    const Connection &db_;
    QByteArray schema_;
};

bool hasTable(const Connection &db, const char *schema, const char *table)
{
    const Statement stmt = db.prepare(
        QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?1")
            .arg(schema));
    stmt.bindUtf8(1, table);
    return stmt.step() == SQLITE_ROW;
}

// The CREATE TABLE text as SQLite keeps it, without a schema name, so that running it on another
// connection makes the same table in that one's main. Indexes made by statements of their own are
// not in it. Empty when there is no such table.
QString tableSql(const Connection &db, const char *schema, const char *table)
{
    const Statement stmt = db.prepare(
        QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1")
            .arg(schema));
    stmt.bindUtf8(1, table);
    return stmt.step() == SQLITE_ROW ? stmt.columnText(0) : QString();
}

QStringList columnsOf(const Connection &db, const char *schema, const char *table)
{
    const Statement stmt = db.prepare("SELECT name FROM pragma_table_info(?1, ?2)");
    stmt.bindUtf8(1, table);
    stmt.bindUtf8(2, schema);
    QStringList columns;
    int result;
    while ((result = stmt.step()) == SQLITE_ROW)
        columns << stmt.columnText(0);
    if (result != SQLITE_DONE)
        db.fail();
    return columns;
}

// The columns of the file's table that this side's table has too, in the file's order.
QStringList commonColumns(const Connection &db, const char *table)
{
    const QStringList here = columnsOf(db, "main", table);
    QStringList common;
    for (const QString &column : columnsOf(db, "x", table)) {
        // SQLite column names ignore case, so the match does too. Columns that one side lacks are
        // left out, which lets files and tables of different versions be compared and copied.
        if (here.contains(column, Qt::CaseInsensitive))
            common << column;
    }
    return common;
}

std::int64_t scalar(const Connection &db, const QString &sql)
{
    const Statement stmt = db.prepare(sql);
    if (stmt.step() != SQLITE_ROW)
        db.fail();
    return stmt.columnInt64(0);
}

// Returns the rows changed by the statement, which must be an INSERT, UPDATE or DELETE: after
// anything else sqlite3_changes still tells the count of an earlier one. Rows passed over by OR
// IGNORE are not counted.
int run(const Connection &db, const QString &sql)
{
    db.exec(sql);
    return sqlite3_changes(db.handle());
}

// ---- The file's checks ------------------------------------------------------------------

struct FileFacts
{
    int diaryVersion = 0; // 0: the file holds no diary
};

// Being noreturn, it lets a function end in a refusal or a catch block without a return value.
[[noreturn]] void refuse(const QString &message)
{
    throw EverythingError(message);
}

QString damagedText(const QString &path, const QString &detail)
{
    return QStringLiteral("Il file \"%1\" è danneggiato: non è stato letto e nulla è stato "
                          "cambiato. Esporta di nuovo dal computer di partenza e riprova. (%2)")
        .arg(shown(path), detail);
}

QString foreignText(const QString &path)
{
    return QStringLiteral("Il file \"%1\" non è un'esportazione di Orvi Pastimo: non è stato "
                          "letto e nulla è stato cambiato. Scegli un file .%2 fatto con "
                          "\"Esporta tutto…\".")
        .arg(shown(path), QString::fromLatin1(suffix));
}

QString newerText(const QString &path, const QString &what)
{
    return QStringLiteral("Il file \"%1\" è stato fatto da una versione più recente di Orvi "
                          "Pastimo (%2): questa versione non lo sa leggere e nulla è stato "
                          "cambiato. Aggiorna il programma, poi riprova.")
        .arg(shown(path), what);
}

// Ours, of a version this program reads, and sound; throws EverythingError otherwise.
FileFacts checkFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        refuse(QStringLiteral("Il file \"%1\" non esiste o non è un file: nulla è stato "
                              "cambiato. Scegli un altro file.")
                   .arg(shown(path)));
    // SQLite opens an empty file as an empty database, so this is settled before opening it.
    if (info.size() == 0)
        refuse(foreignText(path));
    FileFacts facts;
    Connection db;
    try {
        db.open(path, SQLITE_OPEN_READONLY);
        const std::int64_t id = scalar(db, QStringLiteral("PRAGMA application_id"));
        // The id comes first, because the version number means something only in a file of ours.
        if (id != applicationId)
            refuse(foreignText(path));
        const std::int64_t version = scalar(db, QStringLiteral("PRAGMA user_version"));
        // A newer format is told before the soundness and the tables are looked at, so that a file
        // laid out in another way is called newer and not damaged.
        if (version > formatVersion)
            refuse(newerText(path, QStringLiteral("formato %1; questa legge fino al %2")
                                       .arg(version)
                                       .arg(formatVersion)));
        // 0 is what SQLite gives when no version was ever set; an export sets formatVersion.
        if (version < 1)
            refuse(foreignText(path));
        // The argument 1 stops at the first problem, which is enough to refuse the file. The first
        // row says "ok" when nothing was found, otherwise it is the problem and goes into the
        // message.
        const Statement check = db.prepare("PRAGMA quick_check(1)");
        if (check.step() != SQLITE_ROW)
            db.fail();
        if (const QString result = check.columnText(0); result != u"ok")
            refuse(damagedText(path, result));
        if (!hasTable(db, "main", "esportazione") || !hasTable(db, "main", "alimenti"))
            refuse(damagedText(path, QStringLiteral("mancano le tabelle dell'esportazione")));
        const Statement meta =
            db.prepare("SELECT valore FROM esportazione WHERE chiave = 'versione_diario'");
        // A missing entry leaves 0, which means the same as a stored 0: no diary in the file.
        if (meta.step() == SQLITE_ROW)
            facts.diaryVersion = static_cast<int>(meta.columnInt64(0));
        if (facts.diaryVersion > DiaryFile::schemaVersion)
            refuse(newerText(path, QStringLiteral("diario di versione %1; questa legge fino "
                                                  "alla %2")
                                       .arg(facts.diaryVersion)
                                       .arg(DiaryFile::schemaVersion)));
        // From here on a version above 0 is a promise that both tables are there, which makeDiary
        // and compareDays rely on.
        if (facts.diaryVersion > 0 &&
            (!hasTable(db, "main", "giorni") || !hasTable(db, "main", "righe")))
            refuse(damagedText(path, QStringLiteral("mancano le tabelle del diario")));
    } catch (const SqliteError &failure) {
        // The low byte is SQLite's primary result code; extended codes add detail above it.
        // SQLITE_CORRUPT is 11 and SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11 again, so both
        // are told as damage.
        if ((failure.code() & 0xff) == SQLITE_NOTADB)
            refuse(foreignText(path));
        if ((failure.code() & 0xff) == SQLITE_CORRUPT)
            refuse(damagedText(path, failure.storeMessage()));
        refuse(QStringLiteral("Il file \"%1\" non si può leggere: nulla è stato cambiato. "
                              "Controlla che il file si possa leggere, poi riprova. (%2)")
                   .arg(shown(path), failure.storeMessage()));
    }
    return facts;
}

// ---- Foods ------------------------------------------------------------------------------

std::optional<double> numberColumn(const Statement &stmt, int column)
{
    // A value that is not known stays apart from a 0, so a food with no value and one with 0 count
    // as differing.
    if (stmt.columnType(column) == SQLITE_NULL)
        return std::nullopt;
    return stmt.columnDouble(column);
}

// The file's foods against the food file's, by name: x attached to foods.
struct FoodSides
{
    struct Differing
    {
        // The row in this side's table, where importFoods writes the file's numbers when they are
        // chosen.
        std::int64_t rowid;
        FoodConflict values;
    };
    // Names that this side's table does not have.
    std::vector<QString> fresh;
    int same = 0;
    std::vector<Differing> differing;
};

// Joins each named food of the file with this side's food of the same name and sorts it into new,
// same or differing. `here` holds this side's column names in the order of foodFieldInfos, with
// the name first. Used both to plan and, again, inside the writing transaction.
FoodSides compareFoods(const Connection &foods, const QStringList &here)
{
    QStringList fileColumns;
    QStringList hereColumns;
    for (int i = 0; i < foodFieldCount; ++i) {
        fileColumns << QStringLiteral("f.") + quoted(QString::fromLatin1(foodFieldInfos[i].name));
        hereColumns << QStringLiteral("m.") + quoted(here[i]);
    }
    // The result has the file's fields, then this side's rowid, then this side's fields. Were
    // there 3 fields, 0 to 2 would be the file's, 3 the rowid and 4 to 6 this side's, so its
    // numbers would start at foodFieldCount + 2 = 5.
    const Statement stmt = foods.prepare(
        QStringLiteral("SELECT %1, m.rowid, %2 FROM x.alimenti f LEFT JOIN main.alimenti m ON "
                       "m.%3 = f.\"Alimento\" WHERE f.\"Alimento\" IS NOT NULL AND "
                       "f.\"Alimento\" <> '' ORDER BY f.rowid")
            .arg(fileColumns.join(QStringLiteral(", ")), hereColumns.join(QStringLiteral(", ")),
                 quoted(here[0])));
    FoodSides sides;
    std::set<QString> seen;
    int result;
    while ((result = stmt.step()) == SQLITE_ROW) {
        FoodValues file;
        file.name = stmt.columnText(0);
        if (!seen.insert(*file.name).second)
            continue; // a name twice here: the first row is the food
        for (int i = 0; i < foodNumberCount; ++i)
            file.numbers[static_cast<std::size_t>(i)] = numberColumn(stmt, 1 + i);
        // A rowid is never NULL in a real row, so NULL here means the join found no food of that
        // name.
        if (stmt.columnType(foodFieldCount) == SQLITE_NULL) {
            sides.fresh.push_back(*file.name);
            continue;
        }
        FoodValues mine;
        mine.name = stmt.columnText(foodFieldCount + 1);
        for (int i = 0; i < foodNumberCount; ++i)
            mine.numbers[static_cast<std::size_t>(i)] = numberColumn(stmt, foodFieldCount + 2 + i);
        // Compares the name and all the numbers, a missing number being equal only to a missing
        // one.
        if (mine == file)
            ++sides.same;
        else
            sides.differing.push_back(
                {stmt.columnInt64(foodFieldCount), {*file.name, std::move(mine), file}});
    }
    if (result != SQLITE_DONE)
        foods.fail();
    return sides;
}

// The names that the food table gives its columns, in the order of foodFieldInfos, so that here[i]
// and foodFieldInfos[i] are the same field. A table whose columns do not fit throws DatabaseError,
// which the callers turn into their own message.
QStringList foodColumnsOf(const Connection &foods)
{
    const ColumnMatch match = Store::foodColumns(foods);
    if (!match.problem.isEmpty())
        throw DatabaseError(match.problem.toStdString());
    return QStringList(match.names.begin(), match.names.end());
}

// ---- Days -------------------------------------------------------------------------------

struct DaySides
{
    std::vector<QString> fresh; // ISO dates
    int same = 0;
    std::vector<DayConflict> differing;
};

// The file's days against the diary's, by date: x attached to the diary.
DaySides compareDays(const Connection &diary)
{
    // Both signatures are made from these shared columns, so a column known to one side only never
    // makes a day differ.
    const QStringList days = commonColumns(diary, "giorni");
    const QStringList rows = commonColumns(diary, "righe");
    auto daySignature = [&](const char *alias) {
        QStringList parts;
        // quote() writes a value as SQL text: the number 1 gives 1, the text gives '1' and NULL
        // gives the word NULL. Types stay apart, and the joined text is never NULL itself.
        for (const QString &column : days)
            parts << QStringLiteral("quote(%1.%2)").arg(QString::fromLatin1(alias), quoted(column));
        return parts.join(QStringLiteral(" || '|' || "));
    };
    auto rowSignature = [&](const char *schema, const char *alias) {
        QStringList parts;
        for (const QString &column : rows)
            parts << QStringLiteral("quote(r.%1)").arg(quoted(column));
        // One text for all rows of a day, in the order of riga: two rows with the values 1, 'Mela'
        // and 2, 'Pane' give 1,'Mela';2,'Pane'. The inner query sorts before group_concat joins,
        // so the same rows give the same text on both sides.
        return QStringLiteral("(SELECT group_concat(s, ';') FROM (SELECT %1 AS s FROM %2.righe r "
                              "WHERE r.data = %3.data ORDER BY r.riga))")
            .arg(parts.join(QStringLiteral(" || ',' || ")), QString::fromLatin1(schema),
                 QString::fromLatin1(alias));
    };
    auto counted = [](const char *schema, const char *alias) {
        // Rows with an empty food name are left out of the numbers shown for a conflict, though
        // they still count in the row signature.
        return QStringLiteral("(SELECT count(*) FROM %1.righe r WHERE r.data = %2.data AND "
                              "r.alimento <> '')")
            .arg(QString::fromLatin1(schema), QString::fromLatin1(alias));
    };
    // The rows are compared with IS because group_concat over no rows is NULL. Two equal days
    // without rows give NULL IS NULL, which is 1; with = the result would be NULL, read as 0, and
    // the days would pass for differing.
    const Statement stmt = diary.prepare(
        QStringLiteral("SELECT f.data, m.data IS NOT NULL, CASE WHEN m.data IS NULL THEN 0 ELSE "
                       "(%1) = (%2) AND %3 IS %4 END, f.kcal, m.kcal, %5, %6 FROM x.giorni f "
                       "LEFT JOIN main.giorni m ON m.data = f.data WHERE f.data <> '%7' "
                       "ORDER BY f.data")
            .arg(daySignature("f"), daySignature("m"), rowSignature("x", "f"),
                 rowSignature("main", "m"), counted("x", "f"), counted("main", "m"),
                 QString::fromLatin1(lastKey)));
    DaySides sides;
    int result;
    while ((result = stmt.step()) == SQLITE_ROW) {
        const QString date = stmt.columnText(0);
        if (stmt.columnInt64(1) == 0) {
            sides.fresh.push_back(date);
        } else if (stmt.columnInt64(2) != 0) {
            ++sides.same;
        } else {
            DayConflict conflict;
            conflict.date = QDate::fromString(date, Qt::ISODate);
            conflict.fileKcal = Currency{stmt.columnInt64(3)};
            conflict.mineKcal = Currency{stmt.columnInt64(4)};
            conflict.fileRows = static_cast<int>(stmt.columnInt64(5));
            conflict.mineRows = static_cast<int>(stmt.columnInt64(6));
            sides.differing.push_back(conflict);
        }
    }
    if (result != SQLITE_DONE)
        diary.fail();
    return sides;
}

// Used when there is no diary here to compare with: every day of the file is then new. The entry
// under lastKey is not a day and is not counted.
int fileDayCount(const QString &file)
{
    Connection db;
    db.open(file, SQLITE_OPEN_READONLY);
    if (!hasTable(db, "main", "giorni"))
        return 0;
    return static_cast<int>(
        scalar(db, QStringLiteral("SELECT count(*) FROM giorni WHERE data <> '%1'")
                       .arg(QString::fromLatin1(lastKey))));
}

// A diary this program can write days into, or an Italian message why not.
void checkDiary(const Connection &diary, const QString &path)
{
    // Writing needs a version this program knows and both tables. The import asks again even after
    // makeDiary, since another program may have put its own diary there meanwhile.
    const std::int64_t version = scalar(diary, QStringLiteral("PRAGMA user_version"));
    if (version > DiaryFile::schemaVersion || !hasTable(diary, "main", "giorni") ||
        !hasTable(diary, "main", "righe"))
        refuse(QStringLiteral("Il diario di questo computer (\"%1\") non è un diario che questa "
                              "versione sa scrivere: i giorni non sono stati importati. Apri il "
                              "diario per sapere perché, poi riprova.")
                   .arg(shown(path)));
}

// For failures after the foods were committed: the message says so when foods were written, since
// those stay. Importing the same file again then finds them equal and goes on to the days.
[[noreturn]] void diaryFailed(const QString &detail, bool foodsWritten)
{
    refuse(QStringLiteral("I giorni non sono stati importati e il diario è rimasto com'era%1. "
                          "Controlla che il diario si possa scrivere e che il disco non sia "
                          "pieno, poi importa di nuovo lo stesso file: aggiungerà quello che "
                          "manca. (%2)")
               .arg(foodsWritten ? QStringLiteral("; gli alimenti invece sono stati importati")
                                 : QString(),
                    detail));
}

// Makes an empty diary of the file's form under the diary's name: made whole under another
// name ("diario.db-" and six letters, as the diary's own making names it, so that one left by a
// program ended meanwhile goes when the diary is next opened), then given the name only if
// nothing took it meanwhile.
void makeDiary(const QString &file, const QString &diaryPath)
{
    // The temporary file must be in the diary's own folder, since a hard link cannot cross file
    // systems.
    const QFileInfo info(diaryPath);
    const QString folder = info.absolutePath();
    QStringList sql;
    std::int64_t version = 0;
    {
        Connection source;
        source.open(file, SQLITE_OPEN_READONLY);
        for (const char *table : {"giorni", "righe"})
            sql << tableSql(source, "main", table);
        const Statement meta =
            source.prepare("SELECT valore FROM esportazione WHERE chiave = 'versione_diario'");
        // The diary's version is read from this entry because the user_version of an exported file
        // is that of the export format.
        if (meta.step() == SQLITE_ROW)
            version = meta.columnInt64(0);
    }
    QTemporaryFile made(QDir(folder).filePath(info.fileName() + QStringLiteral("-XXXXXX")));
    if (!made.open())
        throw SqliteError(SQLITE_CANTOPEN, made.errorString());
#ifdef Q_OS_UNIX
    // Held while it is made, as the diary's own making holds its file.
    const int lock = ::dup(made.handle());
    // A flock belongs to the open file that both descriptors share, so the duplicate keeps it past
    // made.close() below.
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
#endif
    made.close();
    {
        Connection fresh;
        fresh.open(made.fileName(), SQLITE_OPEN_READWRITE);
        Transaction transaction(fresh);
        for (const QString &statement : sql)
            fresh.exec(statement);
        // Set in the same transaction as the tables, so that they are never there without their
        // version.
        fresh.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        transaction.commit();
    }
    step("diary-made");
    bool placed = false;
#ifdef Q_OS_UNIX
    // A hard link fails when the name is taken, so a diary made meanwhile is not overwritten, and
    // the name appears with the whole file already behind it. QTemporaryFile later removes its own
    // name only, and the diary stays.
    placed = ::link(QFile::encodeName(made.fileName()).constData(),
                    QFile::encodeName(diaryPath).constData()) == 0;
    ::close(lock);
#else
    // QFile::copy does not overwrite either: a diary already there makes it fail.
    placed = QFile::copy(made.fileName(), diaryPath);
#endif
    if (placed)
        syncToDisk(folder, true);
    else if (!QFileInfo::exists(diaryPath))
        throw SqliteError(SQLITE_CANTOPEN, shown(diaryPath));
    // Otherwise another program made the diary meanwhile: the days go into that one.
}

} // namespace

// ---- Export -----------------------------------------------------------------------------

ExportCounts exportEverything(const QString &target, const QString &diaryPath,
                              const QString &foodPath, const QString &shippedPath)
{
    ExportCounts counts;
    QByteArray bytes;
    try {
        // The food file is required, while the diary and the shipped table may be missing.
        if (!QFileInfo(foodPath).isFile())
            throw SqliteError(SQLITE_CANTOPEN, shown(foodPath));
        QStringList userColumns;
        QStringList shippedColumns;
        {
            Connection probe;
            probe.open(foodPath, SQLITE_OPEN_READONLY);
            userColumns = foodColumnsOf(probe);
        }
        if (!shippedPath.isEmpty() && QFileInfo(shippedPath).isFile()) {
            try {
                Connection probe;
                probe.open(shippedPath, SQLITE_OPEN_READONLY);
                shippedColumns = foodColumnsOf(probe);
            } catch (const std::exception &) {
                // Without the shipped table no food can be left out as already known, so the
                // export gets larger but stays complete.
                shippedColumns.clear(); // every food goes, as with no shipped table
            }
        }
        const bool withDiary = QFileInfo(diaryPath).isFile();

        Connection out;
        // Everything is gathered in memory, and the target is not touched until the image is
        // complete.
        out.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        Attached food(out, foodPath, "f");
        // Declared after `out` and before the transaction, so that on the way out the transaction
        // ends first, then the files are detached, then the connection closes.
        std::optional<Attached> shipped;
        if (!shippedColumns.isEmpty())
            shipped.emplace(out, shippedPath, "s");
        std::optional<Attached> diary;
        if (withDiary)
            diary.emplace(out, diaryPath, "d");
        // One read of each file, so that what is written is one moment of each.
        Transaction transaction(out);
        // The two marks that checkFile reads first to know the file and its format.
        out.exec(QStringLiteral("PRAGMA main.application_id = %1; PRAGMA main.user_version = %2")
                     .arg(applicationId)
                     .arg(formatVersion));
        // The column valore has no type, so SQLite stores each value as it was bound: the diary's
        // version as an integer, the others as text.
        out.exec("CREATE TABLE esportazione (chiave TEXT PRIMARY KEY NOT NULL, valore)");

        int diaryVersion = 0;
        // A diary file without both tables is exported as none: the version stays 0 and the import
        // leaves the days alone.
        if (withDiary && hasTable(out, "d", "giorni") && hasTable(out, "d", "righe")) {
            diaryVersion = static_cast<int>(scalar(out, QStringLiteral("PRAGMA d.user_version")));
            for (const char *table : {"giorni", "righe"}) {
                out.exec(tableSql(out, "d", table));
                // SELECT * fits because the table was just made from the source's own CREATE
                // TABLE, with the same columns in the same order. The entry under lastKey stays
                // behind.
                const int copied =
                    run(out, QStringLiteral("INSERT INTO main.%1 SELECT * FROM d.%1 WHERE data "
                                            "<> '%2'")
                                 .arg(QString::fromLatin1(table), QString::fromLatin1(lastKey)));
                if (QByteArray(table) == "giorni")
                    counts.days = copied;
            }
        }

        // The exported table has the program's own column names, whatever this food file calls its
        // columns. compareFoods can therefore always look for "Alimento" in the file.
        out.exec(Store::createTableSql());
        QStringList names;
        QStringList selected;
        for (int i = 0; i < foodFieldCount; ++i) {
            names << quoted(QString::fromLatin1(foodFieldInfos[i].name));
            selected << QStringLiteral("u.") + quoted(userColumns[i]);
        }
        QStringList wanted;
        if (!shippedColumns.isEmpty()) {
            QStringList same;
            // The names are compared with =, the other fields with IS, so that a value missing on
            // both sides counts as equal.
            same << QStringLiteral("k.%1 = u.%2")
                        .arg(quoted(shippedColumns[0]), quoted(userColumns[0]));
            for (int i = 1; i < foodFieldCount; ++i)
                same << QStringLiteral("k.%1 IS u.%2")
                            .arg(quoted(shippedColumns[i]), quoted(userColumns[i]));
            // A food goes into the file when the shipped table has none exactly like it, or when a
            // side table has something for it. A shipped food left as it was stays out; with one
            // number changed, or with a portion of its own, it goes.
            wanted << QStringLiteral("NOT EXISTS (SELECT 1 FROM s.alimenti k WHERE %1)")
                          .arg(same.join(QStringLiteral(" AND ")));
            for (const ExtraTable &extra : extraTables) {
                if (hasTable(out, "f", extra.name))
                    wanted << QStringLiteral("u.%1 IN (SELECT %2 FROM f.%3)")
                                  .arg(quoted(userColumns[0]), QString::fromLatin1(extra.key),
                                       QString::fromLatin1(extra.name));
            }
        } else {
            // With nothing to compare against, the condition holds for every food.
            wanted << QStringLiteral("1");
        }
        // The parentheses around the last condition are needed because AND binds tighter than OR:
        // without them a food with no name could get in. A row that breaks a constraint of the
        // table is passed over and not counted, and the rowid order lets the earlier one in.
        counts.foods =
            run(out, QStringLiteral("INSERT OR IGNORE INTO main.alimenti (%1) SELECT %2 FROM "
                                    "f.alimenti u WHERE u.%3 IS NOT NULL AND u.%3 <> '' AND (%4) "
                                    "ORDER BY u.rowid")
                         .arg(names.join(QStringLiteral(", ")), selected.join(QStringLiteral(", ")),
                              quoted(userColumns[0]), wanted.join(QStringLiteral(" OR "))));
        // Comes after the foods, because only what belongs to a food already in the exported table
        // is copied.
        for (const ExtraTable &extra : extraTables) {
            if (!hasTable(out, "f", extra.name))
                continue;
            out.exec(tableSql(out, "f", extra.name));
            const int copied =
                run(out, QStringLiteral("INSERT INTO main.%1 SELECT * FROM f.%1 WHERE %2 IN "
                                        "(SELECT \"Alimento\" FROM main.alimenti)")
                             .arg(QString::fromLatin1(extra.name), QString::fromLatin1(extra.key)));
            const QByteArray name(extra.name);
            if (name == "prodotti")
                counts.products = copied;
            else if (name == "porzioni")
                counts.portions = copied;
            else if (name == "ricette")
                counts.recipes = copied;
        }
        const Statement meta = out.prepare("INSERT INTO esportazione VALUES (?1, ?2)");
        auto put = [&](const char *key, const QString &value) {
            meta.bindUtf8(1, key);
            meta.bindText(2, value);
            if (meta.step() != SQLITE_DONE)
                out.fail();
            // SQLite refuses new values on a statement that has been stepped and not reset.
            meta.reset();
        };
        // Bound as an integer and not through put(), which stores text.
        meta.bindUtf8(1, "versione_diario");
        meta.bindInt64(2, diaryVersion);
        if (meta.step() != SQLITE_DONE)
            out.fail();
        meta.reset();
        put("creato", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        put("programma", QStringLiteral("Orvi Pastimo"));
        transaction.commit();

        sqlite3_int64 size = 0;
        // The image is byte for byte what the database would be as a file. It belongs to the
        // caller and must go back through sqlite3_free; null is taken as a lack of memory.
        unsigned char *image = sqlite3_serialize(out.handle(), "main", &size, 0);
        if (!image)
            throw std::bad_alloc();
        bytes = QByteArray(reinterpret_cast<const char *>(image), static_cast<qsizetype>(size));
        sqlite3_free(image);
    } catch (const EverythingError &) {
        // The order of the handlers matters: std::bad_alloc is a std::exception too and would lose
        // its own message below the general one.
        throw;
    } catch (const std::bad_alloc &) {
        refuse(QStringLiteral("Non c'è abbastanza memoria per esportare tutto: il file non è "
                              "stato scritto. Chiudi altri programmi, poi riprova."));
    } catch (const std::exception &failure) {
        refuse(QStringLiteral("Non si è potuto esportare tutto: il file non è stato scritto. "
                              "Controlla che il diario e la tabella degli alimenti si possano "
                              "leggere, poi riprova. (%1)")
                   .arg(QString::fromUtf8(messageOf(failure))));
    }
    try {
        // In a try of its own, so that the writer's message is passed on as it is, without the
        // advice about reading the sources.
        writeFileWhole(target, bytes);
    } catch (const std::exception &failure) {
        refuse(QString::fromUtf8(messageOf(failure)));
    }
    return counts;
}

// ---- Import -----------------------------------------------------------------------------

ImportPlan planImport(const QString &file, const QString &diaryPath, const Connection &foods)
{
    const FileFacts facts = checkFile(file);
    ImportPlan plan;
    try {
        const QStringList here = foodColumnsOf(foods);
        const Attached x(foods, file, "x");
        const FoodSides sides = compareFoods(foods, here);
        plan.newFoods = static_cast<int>(sides.fresh.size());
        plan.sameFoods = sides.same;
        // The rowids are dropped: they could be out of date by the time the choices come back, and
        // the import finds them again.
        for (const FoodSides::Differing &differing : sides.differing)
            plan.foodConflicts.push_back(differing.values);
    } catch (const EverythingError &) {
        throw;
    } catch (const std::exception &failure) {
        refuse(QStringLiteral("La tabella degli alimenti non si è potuta leggere: nulla è stato "
                              "importato. (%1)")
                   .arg(QString::fromUtf8(messageOf(failure))));
    }
    if (facts.diaryVersion == 0)
        return plan;
    try {
        // With no diary here there is nothing to attach and no conflict is possible.
        if (!QFileInfo(diaryPath).isFile()) {
            plan.newDays = fileDayCount(file);
            return plan;
        }
        Connection diary;
        diary.open(diaryPath, SQLITE_OPEN_READONLY);
        diary.setBusyTimeout(5000);
        checkDiary(diary, diaryPath);
        const Attached x(diary, file, "x");
        DaySides sides = compareDays(diary);
        plan.newDays = static_cast<int>(sides.fresh.size());
        plan.sameDays = sides.same;
        plan.dayConflicts = std::move(sides.differing);
    } catch (const EverythingError &) {
        throw;
    } catch (const std::exception &failure) {
        refuse(QStringLiteral("Il diario non si è potuto leggere: nulla è stato importato. "
                              "Controlla che il diario si possa leggere, poi riprova. (%1)")
                   .arg(QString::fromUtf8(messageOf(failure))));
    }
    return plan;
}

namespace {

// Writes the file's foods into the food file in one transaction.
void importFoods(const QString &file, const Decisions &decisions, const Connection &foods,
                 ImportCounts &counts)
{
    // Read before anything is changed, so a table whose columns do not fit stops the import here.
    const QStringList here = foodColumnsOf(foods);
    // Room for the food file's table and its index while every food is looked up and written;
    // the connection's own setting comes back afterwards.
    class Cache
    {
    public:
        // The old size is read while the members are set up, before the body changes it.
        explicit Cache(const Connection &db)
            : db_(db)
            , size_(scalar(db, QStringLiteral("PRAGMA main.cache_size")))
        {
            // A negative size is in KiB, a positive one in pages: -65536 is 64 MiB whatever the
            // page size.
            db.exec("PRAGMA main.cache_size = -65536");
        }
        // The old value goes back with its sign, so its unit is kept too. As in Attached, the
        // result is ignored because this is a destructor.
        ~Cache()
        {
            const QByteArray back = "PRAGMA main.cache_size = " + QByteArray::number(size_);
            sqlite3_exec(db_.handle(), back.constData(), nullptr, nullptr, nullptr);
        }
        Cache(const Cache &) = delete;
        Cache &operator=(const Cache &) = delete;

    private:
        const Connection &db_;
        std::int64_t size_;
    };
    const Cache cache(foods);
    const Attached x(foods, file, "x");
    Transaction transaction(foods);
    step("foods");
    // Must come before the copying below, which tests for the side tables only in the file and
    // takes those here for granted.
    extras::ensure(foods);
    // Compared again inside the transaction, since the food file may have changed after the plan.
    // A difference that nobody has decided on then keeps this side's food.
    const FoodSides sides = compareFoods(foods, here);
    // Lists the foods whose values come from the file, new or replaced; the side tables below are
    // handled by it. The connection lives on after the import, so a list left on it from before is
    // emptied first.
    foods.exec("CREATE TEMP TABLE IF NOT EXISTS everything_taken (nome TEXT PRIMARY KEY NOT NULL)");
    foods.exec("DELETE FROM temp.everything_taken");
    {
        const Statement take = foods.prepare("INSERT INTO temp.everything_taken VALUES (?1)");
        auto taken = [&](const QString &name) {
            take.bindText(1, name);
            if (take.step() != SQLITE_DONE)
                foods.fail();
            take.reset();
        };
        for (const QString &name : sides.fresh)
            taken(name);
        QStringList fileNames;
        for (int i = 0; i < foodFieldCount; ++i)
            fileNames << quoted(QString::fromLatin1(foodFieldInfos[i].name));
        counts.foodsAdded = run(
            foods, QStringLiteral("INSERT INTO main.alimenti (%1) SELECT %2 FROM x.alimenti "
                                  "WHERE \"Alimento\" IN (SELECT nome FROM temp.everything_taken) "
                                  "ORDER BY rowid")
                       .arg(joined(here), fileNames.join(QStringLiteral(", "))));
        step("foods-added");

        // Starts at 1 because the name, field 0, is what matched and stays. With 3 fields the
        // statement would set the second to ?1 and the third to ?2, and the rowid would be ?3,
        // which is foodFieldCount.
        QStringList assignments;
        for (int i = 1; i < foodFieldCount; ++i)
            assignments << QStringLiteral("%1 = ?%2").arg(quoted(here[i])).arg(i);
        const Statement update =
            foods.prepare(QStringLiteral("UPDATE main.alimenti SET %1 WHERE rowid = ?%2")
                              .arg(assignments.join(QStringLiteral(", ")))
                              .arg(foodFieldCount));
        for (const FoodSides::Differing &differing : sides.differing) {
            const auto decided = decisions.foods.find(differing.values.name);
            // The file's values need an explicit choice; with none, this side's are kept.
            if (decided == decisions.foods.end() || decided->second != Side::File) {
                ++counts.foodsKept;
                continue;
            }
            for (int i = 0; i < foodNumberCount; ++i) {
                const std::optional<double> &value =
                    differing.values.file.numbers[static_cast<std::size_t>(i)];
                // A number the file does not have clears the one here, so that the food ends up
                // equal to the file's.
                if (value)
                    update.bindDouble(i + 1, *value);
                else
                    update.bindNull(i + 1);
            }
            update.bindInt64(foodFieldCount, differing.rowid);
            if (update.step() != SQLITE_DONE)
                foods.fail();
            update.reset();
            // Put on the list too, so that its product, portions and recipe follow the file below.
            taken(differing.values.name);
            ++counts.foodsReplaced;
        }
        counts.foodsSame = sides.same;
    }
    step("foods-replaced");

    // What goes with a food taken from the file replaces what goes with it here; with any
    // other food of the file, only what this side lacks is added.
    const QString taken = QStringLiteral("(SELECT nome FROM temp.everything_taken)");
    const QString inFile = QStringLiteral("(SELECT \"Alimento\" FROM x.alimenti)");
    for (const ExtraTable &extra : extraTables) {
        if (!hasTable(foods, "x", extra.name))
            continue;
        const QString table = QString::fromLatin1(extra.name);
        const QString key = QString::fromLatin1(extra.key);
        // The columns shared by both sides, so that a table from another version still copies.
        const QStringList columns = commonColumns(foods, extra.name);
        const QString list = joined(columns);
        int written = 0;
        if (table == u"prodotti") {
            // Removed only where the file has a product for the same food; otherwise the one here
            // stays.
            run(foods, QStringLiteral("DELETE FROM main.prodotti WHERE alimento IN %1 AND "
                                      "alimento IN (SELECT alimento FROM x.prodotti)")
                           .arg(taken));
            // Counted after the delete and before the insert, so that only codes held by other
            // foods here are found. If the file gives A the code 123 and B has it here, this is 1;
            // if A itself had 123, its old row is already gone and this is 0.
            counts.barcodesLeftOut = static_cast<int>(scalar(
                foods, QStringLiteral("SELECT count(*) FROM x.prodotti p WHERE p.alimento IN %1 "
                                      "AND p.codice IN (SELECT codice FROM main.prodotti)")
                           .arg(taken)));
            QStringList values;
            // A code that another food here already has becomes NULL, so the product still comes
            // in with its other values and the code stays where it was.
            for (const QString &column : columns)
                values << (column.compare(u"codice", Qt::CaseInsensitive) == 0
                               ? QStringLiteral("CASE WHEN p.codice IN (SELECT codice FROM "
                                                "main.prodotti) THEN NULL ELSE p.codice END")
                               : QStringLiteral("p.") + quoted(column));
            written += run(foods, QStringLiteral("INSERT INTO main.prodotti (%1) SELECT %2 FROM "
                                                 "x.prodotti p WHERE p.alimento IN %3")
                                      .arg(list, values.join(QStringLiteral(", ")), taken));
        } else if (table == u"ricette") {
            // The ingredients go together with their recipe, and only where the file has a recipe
            // to put in its place.
            run(foods, QStringLiteral("DELETE FROM main.ingredienti WHERE ricetta IN %1 AND "
                                      "ricetta IN (SELECT alimento FROM x.ricette)")
                           .arg(taken));
            run(foods, QStringLiteral("DELETE FROM main.ricette WHERE alimento IN %1 AND "
                                      "alimento IN (SELECT alimento FROM x.ricette)")
                           .arg(taken));
            // Ingredients go in before the recipes because "not yet in main.ricette" is what picks
            // them: once the recipes were written, none would be found. A recipe kept here thus
            // never gets the file's ingredients mixed in.
            if (hasTable(foods, "x", "ingredienti")) {
                const QString ingredients = joined(commonColumns(foods, "ingredienti"));
                run(foods,
                    QStringLiteral("INSERT OR REPLACE INTO main.ingredienti (%1) SELECT %1 FROM "
                                   "x.ingredienti WHERE ricetta IN (SELECT alimento FROM "
                                   "x.ricette) AND ricetta IN %2 AND ricetta NOT IN (SELECT "
                                   "alimento FROM main.ricette)")
                        .arg(ingredients, inFile));
            }
            // Covers both cases at once: recipes removed above come back from the file and missing
            // ones are added, while a recipe still here is left alone. That is why the general
            // step below skips this table.
            written += run(foods, QStringLiteral("INSERT OR IGNORE INTO main.ricette (%1) SELECT "
                                                 "%1 FROM x.ricette WHERE alimento IN %2")
                                      .arg(list, inFile));
        } else if (table == u"ingredienti") {
            continue; // with their recipes
        } else {
            // For a food taken from the file its row wins over one here with the same key.
            written += run(foods, QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) SELECT %2 "
                                                 "FROM x.%1 WHERE %3 IN %4")
                                      .arg(table, list, key, taken));
        }
        if (table != u"ricette")
            written += run(foods, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 "
                                                 "FROM x.%1 WHERE %3 IN %4 AND %3 NOT IN %5")
                                      .arg(table, list, key, inFile, taken));
        if (table == u"prodotti")
            counts.products = written;
        else if (table == u"porzioni")
            counts.portions = written;
        else
            counts.recipes = written;
        step("foods-extras");
    }
    foods.exec("DROP TABLE temp.everything_taken");
    // Until this commit nothing is kept: foods, products, portions and recipes come in together or
    // not at all.
    transaction.commit();
    step("foods-written");
}

// Writes the file's days into the diary in one transaction, making the diary when there is
// none.
void importDays(const QString &file, const Decisions &decisions, const QString &diaryPath,
                ImportCounts &counts)
{
    step("diary");
    // A diary is sure to exist after this, the new one or one that another program placed first;
    // otherwise makeDiary throws.
    if (!QFileInfo::exists(diaryPath))
        makeDiary(file, diaryPath);
    Connection diary;
    diary.open(diaryPath, SQLITE_OPEN_READWRITE);
    diary.setBusyTimeout(5000);
    diary.exec("PRAGMA main.cache_size = -65536");
    checkDiary(diary, diaryPath);
    const Attached x(diary, file, "x");
    Transaction transaction(diary);
    // As with the foods, the comparison is made again inside the transaction that writes.
    const DaySides sides = compareDays(diary);
    // The dates to be written from the file. The connection was opened just above, so no earlier
    // list can be on it.
    diary.exec("CREATE TEMP TABLE everything_days (data TEXT PRIMARY KEY NOT NULL)");
    {
        const Statement take = diary.prepare("INSERT INTO temp.everything_days VALUES (?1)");
        auto taken = [&](const QString &date) {
            take.bindText(1, date);
            if (take.step() != SQLITE_DONE)
                diary.fail();
            take.reset();
        };
        for (const QString &date : sides.fresh)
            taken(date);
        for (const DayConflict &conflict : sides.differing) {
            const auto decided = decisions.days.find(conflict.date);
            // A day that differs is replaced only by an explicit choice, otherwise the one here
            // stays.
            if (decided == decisions.days.end() || decided->second != Side::File) {
                ++counts.daysKept;
                continue;
            }
            // Back to the ISO text that the data column holds, such as 2026-12-16, since the list
            // is matched against it.
            taken(conflict.date.toString(Qt::ISODate));
            ++counts.daysReplaced;
        }
    }
    counts.daysAdded = static_cast<int>(sides.fresh.size());
    counts.daysSame = sides.same;
    const QString chosen = QStringLiteral("(SELECT data FROM temp.everything_days)");
    // The rows go before their days and come back after them, so no row stands without its day in
    // between. New dates are cleared as well: compareDays looks only at giorni, so rows left under
    // such a date would otherwise mix with the file's.
    diary.exec(QStringLiteral("DELETE FROM main.righe WHERE data IN %1").arg(chosen));
    diary.exec(QStringLiteral("DELETE FROM main.giorni WHERE data IN %1").arg(chosen));
    step("diary-removed");
    for (const char *table : {"giorni", "righe"}) {
        const QString list = joined(commonColumns(diary, table));
        // The days are copied whole, with no merging of single rows: a chosen day ends up with the
        // file's rows only.
        diary.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM x.%1 WHERE data IN %3")
                       .arg(QString::fromLatin1(table), list, chosen));
        step("diary-copied");
    }
    diary.exec("DROP TABLE temp.everything_days");
    transaction.commit();
    step("diary-written");
}

} // namespace

// Foods and diary are separate files with separate transactions. When the foods fail, nothing is
// written; when the days fail afterwards, the foods stay and the message says so.
ImportCounts applyImport(const QString &file, const Decisions &decisions, const QString &diaryPath,
                         const Connection &foods)
{
    // Checked again, since the file may have been changed or replaced after the plan was made.
    const FileFacts facts = checkFile(file);
    ImportCounts counts;
    try {
        importFoods(file, decisions, foods, counts);
    } catch (const EverythingError &) {
        throw;
    } catch (const std::exception &failure) {
        refuse(QStringLiteral("Nulla è stato importato: gli alimenti e il diario sono rimasti "
                              "com'erano. Controlla che la tabella degli alimenti si possa "
                              "scrivere e che il disco non sia pieno, poi riprova. (%1)")
                   .arg(QString::fromUtf8(messageOf(failure))));
    }
    if (facts.diaryVersion == 0)
        return counts;
    try {
        importDays(file, decisions, diaryPath, counts);
    } catch (const EverythingError &) {
        throw;
    } catch (const std::exception &failure) {
        diaryFailed(QString::fromUtf8(messageOf(failure)),
                    counts.foodsAdded + counts.foodsReplaced > 0);
    }
    return counts;
}

} // namespace pastimo::everything
