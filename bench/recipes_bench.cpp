// Home recipes: saving a recipe of 20 ingredients, and computing 1 000 recipes again after an
// ingredient they all use changes, on a food file of 10 000 foods. Prints the figures.
#include "arith/DecimalSeparator.h"
#include "core/db/Sqlite.h"
#include "core/foods/Store.h"
#include "core/recipes/Recipe.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pastimo;

namespace {

// The oil's index 7 and every other ingredient index, taken modulo this number, stay inside the
// table.
constexpr int kFoods = 10000;
constexpr int kRecipes = 1000;
constexpr int kSaves = 50;

QString foodName(int i)
{
    // Padded with zeros to five digits: 7 gives "Alimento 00007", which the UPDATE in main spells
    // out by hand, so the two must change together.
    return QStringLiteral("Alimento %1").arg(i, 5, 10, QLatin1Char('0'));
}

void makeFile(const QString &path)
{
    Connection db;
    db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec(Store::createTableSql());
    // One transaction holds all the inserts; otherwise SQLite would commit each of the 10 000 rows
    // by itself.
    Transaction transaction(db);
    const Statement insert =
        db.prepare("INSERT INTO alimenti VALUES (?1, 100, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < kFoods; ++i) {
        const Statement::Use use(insert);
        insert.bindText(1, foodName(i));
        insert.bindDouble(2, 50 + i % 40);
        insert.bindDouble(3, 1 + (i % 17) * 0.5);
        insert.bindDouble(4, (i % 23) * 0.7);
        insert.bindDouble(5, (i % 31) * 1.9);
        insert.bindDouble(6, 20 + i % 600);
        if (insert.step() != SQLITE_DONE)
            db.fail();
    }
    transaction.commit();
}

double median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's times keep their order. With an even count it takes the
    // upper of the two middle values: for 50 saves, index 25. The list must not be empty.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    setDecimalSeparator('.');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alimenti.db"));
    makeFile(path);
    Store store;
    store.open(path);
    const Connection &db = store.connection();
    // RECIPES_BENCH_NOSYNC=1: without waiting for the disk at each commit, which shows the
    // work of a save apart from the disk's flush (the program itself always waits for it).
    const bool noSync = qEnvironmentVariableIsSet("RECIPES_BENCH_NOSYNC");
    // SQLite keeps this setting per connection, so it goes on the store's own, before any timing.
    // The variable counts as soon as it is set, even to 0.
    if (noSync)
        db.exec("PRAGMA synchronous = OFF");
    std::printf("commits %s\n", noSync ? "without waiting for the disk (synchronous = OFF)"
                                       : "flushed to disk, as the program does");

    // A recipe of 20 ingredients, saved new and then saved again (an update).
    std::vector<double> fresh, again;
    for (int n = 0; n < kSaves; ++n) {
        recipes::Recipe recipe;
        recipe.name = QStringLiteral("Ricetta da venti %1").arg(n);
        // The steps of 101 keep the 20 foods distinct: recipe 1 takes 37, 138, 239 and so on.
        // Amounts are in ten-thousandths, so 10 is stored as 100000.
        for (int i = 0; i < 20; ++i)
            recipe.ingredients.push_back(
                {foodName((n * 37 + i * 101) % kFoods), Currency{(10 + i) * 10000}});
        recipe.servings = 4;
        QElapsedTimer timer;
        timer.start();
        recipes::save(db, recipe);
        fresh.push_back(timer.nsecsElapsed() / 1e6);
        // The second save keeps the name and changes one field, so it has something new to write.
        recipe.cookedGrams = Currency{500 * 10000};
        timer.start();
        recipes::save(db, recipe);
        again.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("save, 20 ingredients, new recipe:   median %.2f ms, worst %.2f ms (%d saves)\n",
                median(fresh), *std::max_element(fresh.begin(), fresh.end()), kSaves);
    std::printf("save, 20 ingredients, saved again:  median %.2f ms, worst %.2f ms (%d saves)\n",
                median(again), *std::max_element(again.begin(), again.end()), kSaves);

    // 1 000 recipes of 5 ingredients, all with the same oil.
    const QString oil = foodName(7);
    for (int n = 0; n < kRecipes; ++n) {
        recipes::Recipe recipe;
        recipe.name = QStringLiteral("Piatto %1").arg(n, 4, 10, QLatin1Char('0'));
        recipe.ingredients.push_back({oil, Currency{10 * 10000}});
        // The remainder can land on the oil again: recipe 463 with i = 4 gives 6019 + 3988 =
        // 10007, hence 7, and lists it twice.
        for (int i = 1; i < 5; ++i)
            recipe.ingredients.push_back(
                {foodName((n * 13 + i * 997) % kFoods), Currency{(50 * i) * 10000}});
        recipes::save(db, recipe);
    }
    db.exec("UPDATE alimenti SET kcal100 = 899 WHERE Alimento = 'Alimento 00007'");
    QElapsedTimer timer;
    timer.start();
    // The timer is not restarted after this call, so the total includes the search.
    const QStringList affected = recipes::dependants(db, oil);
    const double found = timer.nsecsElapsed() / 1e6;
    const std::vector<recipes::Saved> done = recipes::recompute(db, affected);
    const double total = timer.nsecsElapsed() / 1e6;
    std::printf("recompute after an ingredient changes: %lld recipes found in %.1f ms, found and "
                "computed again in %.1f ms\n",
                static_cast<long long>(done.size()), found, total);
    // Fewer than 1 000 recipes computed again makes the run fail, so a quick but incomplete result
    // does not pass for a good figure.
    return done.size() >= kRecipes ? 0 : 1;
}
