// Export and import of everything with ten years of days and 100 000 foods of the user's:
// prints the time of the export, of an import onto a new computer (every day and food new), of
// the same import again (everything the same) and of one where every day and food differs and
// the file wins.
#include "GeneratedTable.h"
#include "arith/DecimalSeparator.h"
#include "core/backup/Everything.h"
#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace pastimo;
using namespace pastimo::everything;

namespace {

constexpr int foodCount = 100000;
constexpr int shippedCount = 1000;
constexpr int years = 10;

std::string foodName(int i)
{
    return "Alimento dell'utente n. " + std::to_string(i) + " #è";
}

// The food file: the shipped foods as shipped, then the user's own, a tenth of them with a
// portion and a hundredth a product.
void writeFoods(const QString &path, const QString &shipped, double shift)
{
    bench::writeGeneratedTable(shipped, shippedCount,
                               [](int i) { return "Cibo fornito " + std::to_string(i); });
    bench::writeGeneratedTable(path, shippedCount + foodCount, [](int i) {
        return i < shippedCount ? "Cibo fornito " + std::to_string(i) : foodName(i - shippedCount);
    });
    Connection db;
    db.open(path, SQLITE_OPEN_READWRITE);
    extras::ensure(db);
    Transaction transaction(db);
    db.exec(QStringLiteral("UPDATE alimenti SET kcal100 = kcal100 + %1 WHERE rowid > %2")
                .arg(shift)
                .arg(shippedCount));
    db.exec(QStringLiteral("INSERT INTO porzioni SELECT Alimento, '1 porzione', 1000000, '' FROM "
                           "alimenti WHERE rowid > %1 AND rowid % 10 = 0")
                .arg(shippedCount));
    db.exec(QStringLiteral("INSERT INTO prodotti SELECT Alimento, 'codice' || rowid, 10000, "
                           "20000, NULL, 300, 300000, NULL FROM alimenti WHERE rowid > %1 AND "
                           "rowid % 100 = 0")
                .arg(shippedCount));
    transaction.commit();
}

// Ten years of days, ten rows each: one saved by the diary, the rest copied from it.
void writeDiary(const QString &path, int seed)
{
    DiaryFile diary(path);
    diary.open();
    Composition c;
    for (int i = 0; i < 10; ++i) {
        c.rows[std::size_t(i)].food = QString::fromStdString(foodName(i * 97 + seed));
        c.rows[std::size_t(i)].grams = QString::number(50 + i + seed);
        c.rows[std::size_t(i)].per100 =
            Per100{Currency{1000000 + seed}, Currency{50000}, Currency{30000}, Currency{200000}};
    }
    const QDate first(2015, 1, 1);
    diary.saveDay(first, c);
    Connection db;
    db.open(path, SQLITE_OPEN_READWRITE);
    Transaction transaction(db);
    const int days = int(first.daysTo(first.addYears(years)));
    // Every column as the diary has it, the date moved on.
    for (const char *table : {"giorni", "righe"}) {
        QStringList columns;
        const Statement info = db.prepare("SELECT name FROM pragma_table_info(?1)");
        info.bindUtf8(1, table);
        while (info.step() == SQLITE_ROW) {
            const QString column = info.columnText(0);
            columns << (column == u"data" ? QStringLiteral("date(t.data, '+' || n.i || ' days')")
                                          : QStringLiteral("t.\"%1\"").arg(column));
        }
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1) INSERT INTO %2 SELECT %3 FROM %2 t, n WHERE t.data "
                               "= '2015-01-01'")
                    .arg(days - 1)
                    .arg(QString::fromLatin1(table), columns.join(QStringLiteral(", "))));
    }
    transaction.commit();
}

// Wall and processor seconds of the work: on a machine shared with other work the processor's
// are what a quiet machine's wall time comes near.
struct Seconds
{
    double wall = 0, cpu = 0;
    Seconds operator+(const Seconds &other) const { return {wall + other.wall, cpu + other.cpu}; }
};

double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Seconds timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuNow();
    work();
    return {double(timer.nsecsElapsed()) / 1e9, cpuNow() - cpu};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setDecimalSeparator(',');
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("there"));
    QDir(dir.path()).mkpath(QStringLiteral("here"));
    const QString shipped = dir.filePath(QStringLiteral("fornita.db"));
    const QString thereFoods = dir.filePath(QStringLiteral("there/alimenti.db"));
    const QString thereDiary = dir.filePath(QStringLiteral("there/diario.db"));
    const QString hereFoods = dir.filePath(QStringLiteral("here/alimenti.db"));
    const QString hereDiary = dir.filePath(QStringLiteral("here/diario.db"));
    const QString file = dir.filePath(QStringLiteral("tutto.pastimo"));
    writeFoods(thereFoods, shipped, 0.25);
    writeDiary(thereDiary, 0);
    // The new computer: the shipped table only, and no diary.
    bench::writeGeneratedTable(hereFoods, shippedCount,
                               [](int i) { return "Cibo fornito " + std::to_string(i); });

    ExportCounts exported;
    const Seconds exportTime =
        timed([&] { exported = exportEverything(file, thereDiary, thereFoods, shipped); });
    std::printf("export: %.3f s wall, %.3f s processor (%d days, %d foods, %d portions, %d "
                "products; file %.1f MB)\n",
                exportTime.wall, exportTime.cpu, exported.days, exported.foods, exported.portions,
                exported.products, double(QFileInfo(file).size()) / 1e6);

    auto importing = [&](const char *what, Side side) {
        Store store;
        store.open(hereFoods);
        ImportPlan plan;
        ImportCounts counts;
        const Seconds planTime =
            timed([&] { plan = planImport(file, hereDiary, store.connection()); });
        Decisions decisions;
        for (const DayConflict &conflict : plan.dayConflicts)
            decisions.days[conflict.date] = side;
        for (const FoodConflict &conflict : plan.foodConflicts)
            decisions.foods[conflict.name] = side;
        const Seconds applyTime =
            timed([&] { counts = applyImport(file, decisions, hereDiary, store.connection()); });
        const Seconds total = planTime + applyTime;
        std::printf("import, %s: %.3f s wall, %.3f s processor (question %.3f s, writing %.3f s "
                    "wall; days %d added, %d "
                    "replaced, %d same; foods %d added, %d replaced, %d same; %d portions, %d "
                    "products)\n",
                    what, total.wall, total.cpu, planTime.wall, applyTime.wall, counts.daysAdded,
                    counts.daysReplaced, counts.daysSame, counts.foodsAdded, counts.foodsReplaced,
                    counts.foodsSame, counts.portions, counts.products);
    };
    importing("new computer", Side::File);
    importing("the same file again", Side::File);
    // Another computer's own history over the same dates and foods, with other values.
    QFile::remove(thereFoods);
    QFile::remove(thereDiary);
    QFile::remove(shipped);
    writeFoods(thereFoods, shipped, 0.75);
    writeDiary(thereDiary, 1);
    exportEverything(file, thereDiary, thereFoods, shipped);
    importing("everything differs, the file wins", Side::File);
    return 0;
}
