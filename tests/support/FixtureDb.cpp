/*
 * Builds SQLite food databases for tests and reads them back without going through the Store
 * class, apart from borrowing its table definition. Schema text comes either from Store or from a
 * column-by-column builder that can drop or retype one field, and the writer then fits its INSERT
 * to whichever columns the table really has. Writing, executing and reading foods turn SQLite
 * errors at open or prepare into exceptions. The integrity check and the single-value query do not
 * throw; they report through the string they return.
 */
#include "FixtureDb.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>

namespace pastimo::fixture {

namespace {

// One connection, closed on every path out.
class Connection
{
public:
    explicit Connection(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &db_, flags, nullptr) != SQLITE_OK)
            fail();
    }
    ~Connection() { sqlite3_close_v2(db_); }
    sqlite3 *get() const { return db_; }
    [[noreturn]] void fail() const
    {
        throw std::runtime_error(std::string("fixture database: ") + sqlite3_errmsg(db_));
    }
    void exec(const QString &sql) const
    {
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }

private:
    sqlite3 *db_ = nullptr;
};

QString columnDefinition(FoodField field, const QString &type)
{
    // Quoting the column name is required because a name such as %edibile is not a bare SQL
    // identifier. Passing both values in one arg call fills the markers in a single pass, so a
    // percent sign in the name is not taken for a marker.
    return QStringLiteral("\"%1\" %2").arg(fieldName(field), type);
}

// Asks columnOf for the definition of each field, in allFoodFields order. An empty answer drops
// that column, which is how schemaWithout removes one.
QString schemaWith(const std::function<QString(FoodField)> &columnOf)
{
    QStringList columns;
    for (FoodField field : allFoodFields) {
        const QString column = columnOf(field);
        if (!column.isEmpty())
            columns << column;
    }
    return QStringLiteral("CREATE TABLE alimenti (%1)").arg(columns.join(u", "));
}

// Column text for the schemas built here, held separately from Store's SQL. A change to the table
// in Store does not reach schemaWithout or schemaWithColumnType unless it is repeated here.
QString standardColumn(FoodField field)
{
    return field == FoodField::Alimento
               ? QStringLiteral("Alimento VARCHAR(255) NOT NULL UNIQUE CHECK (Alimento <> '')")
               : columnDefinition(field, QStringLiteral("DOUBLE"));
}

} // namespace

FoodValues food(const QString &name, const Numbers &numbers)
{
    return FoodValues{name, numbers};
}

// The samples cover an apostrophe, an accented letter, a # and missing numbers. Numbers go by
// position in the order readFoods selects them, so the nullopt for Latte is Acqua and the one for
// the coffee is Lipidi.
std::vector<FoodValues> sampleFoods()
{
    return {
        food(QStringLiteral("Mela"), {90, 85.6, 0.2, 0.1, 10, 38}),
        food(QStringLiteral("Pane d'orzo"), {100, 30, 9, 1.5, 55, 260.5}),
        food(QStringLiteral("Caffè #1 d'Italia"), {100, 98, 0.1, std::nullopt, 0.5, 2}),
        food(QStringLiteral("Latte"), {100, std::nullopt, 3.3, 3.6, 4.9, 64}),
        food(QStringLiteral("Zucchine"), {86, 93.6, 1.3, 0.1, 1.4, 11}),
    };
}

QString standardSchema()
{
    return QString::fromLatin1(Store::createTableSql());
}

QString schemaWithout(FoodField missing)
{
    return schemaWith([&](FoodField f) { return f == missing ? QString() : standardColumn(f); });
}

// The changed field gets only a name and the given type. Changing Alimento therefore also removes
// its NOT NULL, UNIQUE and CHECK rules.
QString schemaWithColumnType(FoodField changed, const QString &type)
{
    return schemaWith(
        [&](FoodField f) { return f == changed ? columnDefinition(f, type) : standardColumn(f); });
}

// Replaces whatever is at path. With an empty createSql the records are ignored and the file holds
// only an unrelated table.
void writeDatabase(const QString &path, const QString &createSql,
                   const std::vector<FoodValues> &records)
{
    // An old file would still contain its tables and make CREATE TABLE fail. The result is ignored
    // because there may be nothing to remove.
    QFile::remove(path);
    Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (createSql.isEmpty()) {
        // A database file with something else in it.
        db.exec(QStringLiteral("CREATE TABLE altro (x)"));
        return;
    }
    // Table and rows share one transaction, so an exception before COMMIT leaves neither in the
    // file once the connection closes.
    db.exec(QStringLiteral("BEGIN"));
    db.exec(createSql);

    // The table itself is asked for its columns, so a schema lacking a field still accepts full
    // records: the value for that field is simply not written. Columns that findFoodField does not
    // recognise are left out of the INSERT.
    std::vector<FoodField> present;
    {
        sqlite3_stmt *info = nullptr;
        if (sqlite3_prepare_v2(db.get(), "PRAGMA table_info(alimenti)", -1, &info, nullptr) !=
            SQLITE_OK)
            db.fail();
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
            if (const auto field = findFoodField(QString::fromUtf8(name)))
                present.push_back(*field);
        }
        sqlite3_finalize(info);
    }
    QStringList names;
    QStringList params;
    for (std::size_t i = 0; i < present.size(); ++i) {
        names << QStringLiteral("\"%1\"").arg(fieldName(present[i]));
        // SQLite numbers parameters from 1, so present[0] goes with ?1. The binding loop below
        // uses the same i + 1.
        params << QStringLiteral("?%1").arg(i + 1);
    }
    const QByteArray sql = QStringLiteral("INSERT INTO alimenti (%1) VALUES (%2)")
                               .arg(names.join(u", "), params.join(u", "))
                               .toUtf8();
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &insert, nullptr) != SQLITE_OK)
        db.fail();
    for (const FoodValues &record : records) {
        for (std::size_t i = 0; i < present.size(); ++i) {
            const int param = static_cast<int>(i + 1);
            if (present[i] == FoodField::Alimento) {
                if (record.name)
                    sqlite3_bind_text(insert, param, record.name->toUtf8().constData(), -1,
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(insert, param);
            } else if (const auto &n = record.numbers[numberIndex(present[i])]) {
                sqlite3_bind_double(insert, param, *n);
            } else {
                // Bindings survive sqlite3_reset, so a missing number must be bound to null
                // explicitly. Otherwise the coffee sample would inherit the Lipidi value 1.5 from
                // the bread before it.
                sqlite3_bind_null(insert, param);
            }
        }
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(insert);
            db.fail();
        }
    }
    sqlite3_finalize(insert);
    db.exec(QStringLiteral("COMMIT"));
}

void writeFoods(const QString &path, const std::vector<FoodValues> &records)
{
    writeDatabase(path, standardSchema(), records);
}

// The same seed and size give the same bytes, so a test using this file is repeatable.
void writeRandomBytes(const QString &path, int size, unsigned seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(random.bounded(256));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size)
        throw std::runtime_error("fixture database: cannot write " + path.toStdString());
}

// Opens without the create flag, so a missing file raises an error instead of producing an empty
// database.
void execute(const QString &path, const QString &sql)
{
    Connection(path).exec(sql);
}

std::vector<StoredFood> readFoods(const QString &path)
{
    Connection db(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT rowid, Alimento, \"%edibile\", Acqua, Proteine, Lipidi, "
                           "Carboidrati, kcal100 FROM alimenti ORDER BY rowid",
                           -1, &select, nullptr) != SQLITE_OK)
        db.fail();
    std::vector<StoredFood> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
        StoredFood row;
        row.rowid = sqlite3_column_int64(select, 0);
        // The type is checked before the text is fetched, so a NULL name stays an empty optional
        // rather than becoming an empty string.
        if (sqlite3_column_type(select, 1) != SQLITE_NULL)
            row.values.name =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)),
                                  sqlite3_column_bytes(select, 1));
        for (int i = 0; i < foodNumberCount; ++i) {
            // Result columns 0 and 1 are the rowid and the name, so number i sits in column i + 2:
            // %edibile is number 0 in column 2. The SELECT must keep its number columns in the
            // order of numberIndex.
            if (sqlite3_column_type(select, i + 2) != SQLITE_NULL)
                row.values.numbers[static_cast<std::size_t>(i)] =
                    sqlite3_column_double(select, i + 2);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    return rows;
}

// Returns SQLite's report, which is "ok" for an intact database. Several report rows are joined
// without a separator.
QString integrityCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    QString result;
    int rc;
    // If open or prepare failed, stmt is null and the step returns an error code rather than a
    // row. The loop is then skipped and the connection's error message becomes the result.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    if (rc != SQLITE_DONE)
        result += QString::fromUtf8(sqlite3_errmsg(db));
    // The statement must be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

// Returns the first column of the first row as text, so a count of five comes back as "5". No row,
// a NULL value and a failed query all give an empty string, so a caller cannot tell them apart.
QString scalar(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    QString result;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace pastimo::fixture
