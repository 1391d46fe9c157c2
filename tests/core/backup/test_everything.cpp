// The export of everything to one file and its import on another computer: what travels, how
// days and foods present on both sides are decided, which files are refused, and what a program
// ended in the middle of an import leaves.
#include "EverythingSoak.h"
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/backup/Everything.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <map>

using namespace pastimo;
using namespace pastimo::everything;
using fixture::food;

namespace {

// Double quotes, an apostrophe, a hash, accented letters and an emoji in one name: each has to
// come through SQL text and the file's encoding unchanged. The raw INSERT further down must double
// the apostrophe of this name by hand.
const QString cake = QStringLiteral("Torta \"della nonna\" #1 all'àncora 🍰");
const QString bar = QStringLiteral("Barretta d'avena #2 — è buona 😀");

// The order matters: Computers changes Pane through its index 1. Mela, Pane and Latte each play a
// part in the export: Mela stays as it is but gets a portion, Pane gets other values, and Latte
// stays as it is with nothing of its own attached.
std::vector<FoodValues> shippedFoods()
{
    return {food(QStringLiteral("Mela"), {85, 85.6, 0.2, 0.1, 10, 38}),
            food(QStringLiteral("Pane"), {100, 29, 8.1, 0.5, 64, 275}),
            food(QStringLiteral("Latte"), {100, 87, 3.3, 3.6, 4.9, 64})};
}

// A day whose rows name the foods given, with grams and values that tell the days apart.
Composition dayOf(const QStringList &foods, int seed)
{
    // Rows are written in place by index, not appended, so the list must not be longer than the
    // rows a new Composition has. Rows past the list keep their default state.
    Composition c;
    for (int i = 0; i < foods.size(); ++i) {
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = foods[i];
        // With seed 2 the second food gets 10 * 2 + 1 + 1 = 22 grams, so both the day and the
        // position of the row can be told from the number.
        row.grams = QString::number(10 * seed + i + 1);
        // With seed 2 and i 1 the first value is 30000 and the last 2468. The third is left unset
        // on purpose, so that comparing whole days also shows whether an absent value stays absent
        // rather than turning into zero.
        row.per100 = Per100{Currency{10000 * (seed + i)}, Currency{5000}, std::nullopt,
                            Currency{1234 * seed}};
    }
    c.profile.weight = QString::number(60 + seed);
    c.profile.requirement = QString::number(2000 + seed);
    return c;
}

// A file that cannot be opened gives the fixed word "missing" instead of a hash. Comparing before
// and after therefore also covers a file that did not exist and must still not exist, as the diary
// in the last row of stoppedMidway.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Two computers' folders: "there" with the user's foods and days, "here" with the shipped table
// and a diary of its own; and the shipped table itself.
struct Computers
{
    // The folder and what is in it are removed when this object goes. The tests declare it before
    // their Store and DiaryFile, so those are destroyed, and their files let go, first.
    QTemporaryDir dir;
    QString shipped, thereFoods, thereDiary, hereFoods, hereDiary, file;
    // The fixed point for the days on both sides: there holds this day and the two after it, here
    // holds the day before and the day after. Only the day after is on both.
    const QDate first{2024, 1, 1};

    // Builds the whole of there, but only the foods of here. The diary of here does not exist
    // until fillHereDiary is called, which lets a test start from a computer that has none.
    Computers(const QString &fileName = QStringLiteral("tutto.pastimo"))
    {
        QDir(dir.path()).mkdir(QStringLiteral("there"));
        QDir(dir.path()).mkdir(QStringLiteral("here"));
        shipped = dir.filePath(QStringLiteral("fornita.db"));
        thereFoods = dir.filePath(QStringLiteral("there/alimenti.db"));
        thereDiary = dir.filePath(QStringLiteral("there/diario.db"));
        hereFoods = dir.filePath(QStringLiteral("here/alimenti.db"));
        hereDiary = dir.filePath(QStringLiteral("here/diario.db"));
        file = dir.filePath(fileName);
        // The shipped table and the foods of here start out with the same rows, so a difference
        // found by the import comes from there, and the shipped Pane can later stand for "mine".
        fixture::writeFoods(shipped, shippedFoods());
        fixture::writeFoods(hereFoods, shippedFoods());

        std::vector<FoodValues> there = shippedFoods();
        there[1] = food(QStringLiteral("Pane"), {100, 30, 9, 1, 60, 280}); // changed
        there.push_back(food(cake, {100, 30, 6, 15, 45, 330}));
        there.push_back(food(bar, {100, 5, 9, 12, 60, 390}));
        fixture::writeFoods(thereFoods, there);
        Store store;
        store.open(thereFoods);
        const Connection &db = store.connection();
        extras::ensure(db);
        // A portion of a shipped food that is unchanged: it travels with it.
        extras::putPortion(db, QStringLiteral("Mela"),
                           {QStringLiteral("1 mela media"), Currency{1500000}, QString()});
        extras::putPortion(
            db, cake,
            {QStringLiteral("1 fetta \"grande\""), Currency{1200000}, QStringLiteral("mia")});
        // Fibre is left unset while sugars and salt are given: roundTrip checks that it is still
        // unset after the import.
        extras::Product product;
        product.food = bar;
        product.barcode = QStringLiteral("8001234567890");
        product.sugars = Currency{123400};
        product.salt = Currency{500};
        extras::putProduct(db, product);
        // The recipe is written as plain SQL, so the apostrophe of the cake's name is doubled to
        // stay inside the quotes. The name is copied first because replace() changes the string it
        // is called on and cake is const. One arg() fills all three %1.
        db.exec(QStringLiteral("INSERT INTO ricette VALUES ('%1', 9000000, 8);"
                               "INSERT INTO ingredienti VALUES ('%1', 1, 'Mela', 3000000);"
                               "INSERT INTO ingredienti VALUES ('%1', 2, 'Latte', 1000000);")
                    .arg(QString(cake).replace(u'\'', QStringLiteral("''"))));
        store.close();

        // Days first, first + 1 and first + 2, with seeds 1, 2 and 3.
        DiaryFile diary(thereDiary);
        diary.open();
        for (int i = 0; i < 3; ++i)
            diary.saveDay(first.addDays(i), thereDay(i));
        // The last composition is saved with a seed no day uses. It must stay behind: roundTrip
        // checks that here has no last composition after the import.
        diary.saveLast(dayOf({QStringLiteral("Latte")}, 99));
    }

    // Seeds here run from 1 to 3 and those of hereDay are near 50, so the two sides never produce
    // equal days: for i = 1 one side has seed 2 and three rows, the other seed 51 and one row.
    Composition thereDay(int i) const { return dayOf({cake, QStringLiteral("Pane"), bar}, i + 1); }
    static Composition hereDay(int i) { return dayOf({QStringLiteral("Mela")}, 50 + i); }

    // Here: the second day of there, with other rows, and a day there has not.
    void fillHereDiary() const
    {
        DiaryFile diary(hereDiary);
        diary.open();
        diary.saveDay(first.addDays(1), hereDay(1));
        diary.saveDay(first.addDays(-1), hereDay(-1));
    }

    ExportCounts exportThere() const
    {
        // The shipped table is passed as the measure of what the user changed: foods equal to it,
        // with nothing attached, are left out of the file.
        return exportEverything(file, thereDiary, thereFoods, shipped);
    }
};

std::optional<FoodValues> foodNamed(const QString &path, const QString &name)
{
    // Reads the file by its path at each call, not through a Store the test holds open, so what it
    // returns is what the file itself has at that moment. With no match the result is empty, which
    // stoppedMidway uses to see whether foods arrived.
    for (const StoredFood &stored : fixture::readFoods(path))
        if (stored.values.name == name)
            return stored.values;
    return std::nullopt;
}

// Makes each step named fail, as a program ended there would stop.
struct FailAt
{
    explicit FailAt(const QByteArray &name)
    {
        // importStep is shared by the whole process and is called with the name of the step
        // reached. The name is captured by value, so the hook does not depend on the caller's
        // array. The import is expected to turn this runtime_error into an EverythingError, which
        // is the type stoppedMidway waits for.
        importStep = [name](const char *step) {
            if (name == step)
                throw std::runtime_error("fermato qui");
        };
    }
    // Clears the hook on any way out of the scope, an early return from a failed check included.
    // Otherwise the next import in the same process would stop at the same step.
    ~FailAt() { importStep = {}; }
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QtTest then runs
// once per row, with a new Computers each time. killedWhileImporting has no table: it runs once
// and makes its own folders.
class TestEverything : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test, so they all run with the same separator,
    // whatever the machine's settings.
    void initTestCase() { setDecimalSeparator(','); }
    void roundTrip_data();
    void roundTrip();
    void choicesHonoured_data();
    void choicesHonoured();
    void refused_data();
    void refused();
    void stoppedMidway_data();
    void stoppedMidway();
    void killedWhileImporting();
};

void TestEverything::roundTrip_data()
{
    // Column names and types must match the QFETCH lines of the test, which look them up by name
    // at run time.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("hereHasDiary");
    QTest::newRow("new computer") << QStringLiteral("tutto.pastimo") << false;
    // The quotes mean something in SQL and # and % in a URI, so this name shows whether the path
    // of the file is passed on properly by both the export and the import.
    QTest::newRow("diary here, odd file name")
        << QStringLiteral("Caffè \"#1\" d'Italia 😀 100%.pastimo") << true;
}

// What the user made there arrives here: days, the foods added or changed with their portions,
// recipes and products; the shipped foods left as they were are not carried, nor the last
// composition.
void TestEverything::roundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(bool, hereHasDiary);
    Computers c(fileName);
    if (hereHasDiary)
        c.fillHereDiary();
    const ExportCounts exported = c.exportThere();
    QCOMPARE(exported.days, 3);
    // Pane (changed), the cake and the bar (added), Mela (unchanged, but with a portion).
    QCOMPARE(exported.foods, 4);
    // One portion of Mela and one of the cake.
    QCOMPARE(exported.portions, 2);
    QCOMPARE(exported.recipes, 1);
    QCOMPARE(exported.products, 1);
    // Latte is an ingredient of the cake's recipe, yet is not carried: being named in a recipe
    // does not make an unchanged shipped food travel.
    QCOMPARE(fixture::scalar(c.file, QStringLiteral("SELECT count(*) FROM alimenti WHERE "
                                                    "Alimento = 'Latte'")),
             QStringLiteral("0"));

    Store store;
    store.open(c.hereFoods);
    // The four foods of the file are divided up: cake and bar are new, Mela is the same, Pane
    // differs. Mela counts as the same although its portion is not here yet, since the plan's
    // count looks at the food's own values.
    const ImportPlan plan = planImport(c.file, c.hereDiary, store.connection());
    QCOMPARE(plan.newFoods, 2);
    QCOMPARE(plan.sameFoods, 1);
    QCOMPARE(plan.foodConflicts.size(), std::size_t(1));
    QCOMPARE(plan.foodConflicts[0].name, QStringLiteral("Pane"));
    // With a diary here, first + 1 is on both sides and becomes a conflict, leaving first and
    // first + 2 as new. Without one, all three are new.
    QCOMPARE(plan.newDays, hereHasDiary ? 2 : 3);
    QCOMPARE(plan.dayConflicts.size(), std::size_t(hereHasDiary ? 1 : 0));

    // Only conflicts need an entry. Side::File is chosen for each of them, so that here must end
    // up equal to there in everything the file carries.
    Decisions decisions;
    decisions.foods[QStringLiteral("Pane")] = Side::File;
    if (hereHasDiary)
        decisions.days[c.first.addDays(1)] = Side::File;
    const ImportCounts counts = applyImport(c.file, decisions, c.hereDiary, store.connection());
    QCOMPARE(counts.foodsAdded, 2);
    QCOMPARE(counts.foodsReplaced, 1);
    QCOMPARE(counts.daysAdded, hereHasDiary ? 2 : 3);

    const Connection &db = store.connection();
    QCOMPARE(foodNamed(c.hereFoods, cake), foodNamed(c.thereFoods, cake));
    QCOMPARE(foodNamed(c.hereFoods, bar), foodNamed(c.thereFoods, bar));
    QCOMPARE(foodNamed(c.hereFoods, QStringLiteral("Pane")),
             foodNamed(c.thereFoods, QStringLiteral("Pane")));
    // The portion has arrived although Mela itself was neither added nor replaced: what is
    // attached to a food travels even when the food is the same on both sides.
    QCOMPARE(extras::portionsOf(db, QStringLiteral("Mela")).size(), std::size_t(1));
    const auto slices = extras::portionsOf(db, cake);
    QCOMPARE(slices.size(), std::size_t(1));
    QCOMPARE(slices[0].name, QStringLiteral("1 fetta \"grande\""));
    QCOMPARE(slices[0].grams, Currency{1200000});
    const auto product = extras::productByBarcode(db, QStringLiteral("8001234567890"));
    QVERIFY(product);
    QCOMPARE(product->food, bar);
    QCOMPARE(product->sugars, std::optional<Currency>(Currency{123400}));
    QCOMPARE(product->fibre, std::optional<Currency>());
    // The inner query sorts by position before the names are joined, since group_concat by itself
    // promises no order. The expected text thus checks the order of the ingredients as well as
    // their grams.
    const Statement recipe =
        db.prepare("SELECT group_concat(alimento || ':' || grammi, ',') FROM (SELECT * FROM "
                   "ingredienti WHERE ricetta = ?1 ORDER BY posizione)");
    recipe.bindText(1, cake);
    QCOMPARE(recipe.step(), SQLITE_ROW);
    QCOMPARE(recipe.columnText(0), QStringLiteral("Mela:3000000,Latte:1000000"));

    DiaryFile diary(c.hereDiary);
    // Ready is expected in both rows of the table: where there was no diary, the import must have
    // made one that opens normally.
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(diary.day(c.first.addDays(i)), std::optional(c.thereDay(i)));
    QVERIFY(!diary.hasLast());
    // With a diary here the fourth day is first - 1, which the file does not have and the import
    // must leave alone.
    QCOMPARE(diary.days().size(), std::size_t(hereHasDiary ? 4 : 3));

    // The same file once more finds everything in place: nothing to ask, nothing written.
    const ImportPlan again = planImport(c.file, c.hereDiary, store.connection());
    QCOMPARE(again.newFoods + again.newDays, 0);
    QVERIFY(again.foodConflicts.empty() && again.dayConflicts.empty());
    // Three and not four even with a diary here: the day before first is not in the file, so the
    // plan does not count it. Foods come to four because Pane, now replaced, has joined the ones
    // that are equal.
    QCOMPARE(again.sameDays, 3);
    QCOMPARE(again.sameFoods, 4);
}

void TestEverything::choicesHonoured_data()
{
    // The last two rows of the table cross the choices, so that a decision about days applied to
    // foods by mistake, or the reverse, would show.
    QTest::addColumn<int>("day");  // -1: no decision, else a Side
    QTest::addColumn<int>("food"); // the same
    QTest::newRow("no decision keeps mine") << -1 << -1;
    QTest::newRow("all mine") << int(Side::Mine) << int(Side::Mine);
    QTest::newRow("all from the file") << int(Side::File) << int(Side::File);
    QTest::newRow("day from the file, food mine") << int(Side::File) << int(Side::Mine);
    QTest::newRow("day mine, food from the file") << int(Side::Mine) << int(Side::File);
}

// Each conflict goes the way decided, and only that way; the days and foods that were not in
// conflict are added whatever the decisions.
void TestEverything::choicesHonoured()
{
    QFETCH(int, day);
    // Hides fixture::food inside this function: here food is the number from the table.
    QFETCH(int, food);
    Computers c;
    c.fillHereDiary();
    c.exportThere();
    Store store;
    store.open(c.hereFoods);
    const ImportPlan plan = planImport(c.file, c.hereDiary, store.connection());
    QCOMPARE(plan.dayConflicts.size(), std::size_t(1));
    // A reference into the plan, used again when the decision is made, so the plan has to stay
    // alive and unchanged until then.
    const DayConflict &conflict = plan.dayConflicts[0];
    QCOMPARE(conflict.date, c.first.addDays(1));
    // One row on this side, Mela, against three in the file: the cake, Pane and the bar. The
    // counts and the differing energy are what lets a user tell the two days apart.
    QCOMPARE(conflict.mineRows, 1);
    QCOMPARE(conflict.fileRows, 3);
    QVERIFY(conflict.mineKcal != conflict.fileKcal);

    Decisions decisions;
    // With -1 no entry is made at all, instead of an entry saying Mine. That is how the first row
    // tests the default and not merely the same choice spelled out.
    if (day >= 0)
        decisions.days[conflict.date] = Side(day);
    if (food >= 0)
        decisions.foods[QStringLiteral("Pane")] = Side(food);
    const ImportCounts counts = applyImport(c.file, decisions, c.hereDiary, store.connection());
    // False both for Mine and for no decision, so the two must give the same counts and contents.
    // There is one conflict of each kind, so replaced and kept always add up to 1.
    const bool dayFromFile = day == int(Side::File);
    const bool foodFromFile = food == int(Side::File);
    QCOMPARE(counts.daysReplaced, dayFromFile ? 1 : 0);
    QCOMPARE(counts.daysKept, dayFromFile ? 0 : 1);
    QCOMPARE(counts.foodsReplaced, foodFromFile ? 1 : 0);
    QCOMPARE(counts.foodsKept, foodFromFile ? 0 : 1);

    DiaryFile diary(c.hereDiary);
    diary.open();
    QCOMPARE(diary.day(c.first.addDays(1)),
             std::optional(dayFromFile ? c.thereDay(1) : Computers::hereDay(1)));
    // The day only here and the day only in the file are checked whatever was decided: the first
    // must survive and the second must be added.
    QCOMPARE(diary.day(c.first.addDays(-1)), std::optional(Computers::hereDay(-1)));
    QCOMPARE(diary.day(c.first), std::optional(c.thereDay(0)));
    // If mine was kept, Pane must still have the shipped values, because the foods of here were
    // written from the same list.
    QCOMPARE(foodNamed(c.hereFoods, QStringLiteral("Pane")),
             foodNamed(foodFromFile ? c.thereFoods : c.shipped, QStringLiteral("Pane")));
    QVERIFY(foodNamed(c.hereFoods, cake));
}

void TestEverything::refused_data()
{
    // The kind picks the branch of refused() that spoils the file; the words are a piece of the
    // message the user must be given. Different kinds share a piece where the user is told the
    // same thing.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing") << "missing"
                             << "non esiste";
    QTest::newRow("empty file") << "empty"
                                << "non è un'esportazione";
    QTest::newRow("random bytes") << "random"
                                  << "non è un'esportazione";
    QTest::newRow("another SQLite file") << "sqlite"
                                         << "non è un'esportazione";
    QTest::newRow("newer format") << "newer"
                                  << "versione più recente";
    QTest::newRow("newer diary") << "newerDiary"
                                 << "versione più recente";
    QTest::newRow("damaged page") << "damaged"
                                  << "danneggiato";
    QTest::newRow("cut short") << "truncated"
                               << "danneggiato";
}

// A file that is not ours, is newer or damaged is refused before anything is written: the
// food file and the diary keep their bytes.
void TestEverything::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    Computers c;
    // Gives here a real diary, so that the comparison of bytes at the end is about a file with
    // days in it.
    c.fillHereDiary();
    c.exportThere();
    if (kind == u"missing") {
        QFile::remove(c.file);
    } else if (kind == u"empty") {
        QFile file(c.file);
        // Opening with Truncate is enough to leave zero bytes; the file is closed at the end of
        // the branch.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    } else if (kind == u"random") {
        fixture::writeRandomBytes(c.file, 8192);
    } else if (kind == u"sqlite") {
        // QFile::copy does not overwrite, so the export has to go first. What takes its place is a
        // sound SQLite file that even has foods in it, but is no export.
        QFile::remove(c.file);
        QFile::copy(c.shipped, c.file);
    } else if (kind == u"newer") {
        // user_version is a number SQLite keeps in the file's header for the program's own use.
        // One more than the current format is the nearest version that must be refused.
        fixture::execute(c.file, QStringLiteral("PRAGMA user_version = %1").arg(formatVersion + 1));
    } else if (kind == u"newerDiary") {
        // The format number stays valid and only the version of the diary inside is raised, so
        // this is refused by a check of its own.
        fixture::execute(c.file, QStringLiteral("UPDATE esportazione SET valore = 99 WHERE "
                                                "chiave = 'versione_diario'"));
    } else if (kind == u"damaged" || kind == u"truncated") {
        QFile file(c.file);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // The steps below need more than two pages of 4096 bytes: the scribble covers bytes 4096
        // to 8191, and the cut must leave a good part of the file standing.
        QVERIFY(size > 8192);
        if (kind == u"truncated") {
            // The cut takes exactly 4096 bytes off the end, so a file of 20480 becomes 16384: the
            // start is untouched and the loss shows only in what is missing further on.
            QVERIFY(file.resize(size - 4096));
        } else {
            // The second page scribbled over, its header too.
            file.seek(4096);
            file.write(QByteArray(4096, '\x5a'));
        }
    }
    // Taken after the set-up and before the store is opened, so that opening and closing the store
    // are also among the things that must not alter a byte.
    const QByteArray foodsBefore = checksum(c.hereFoods);
    const QByteArray diaryBefore = checksum(c.hereDiary);
    Store store;
    store.open(c.hereFoods);
    // The first attempt plans, the second applies without a plan having succeeded. applyImport
    // must therefore refuse the file by itself and not rely on planImport having been called.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                planImport(c.file, c.hereDiary, store.connection());
            else
                applyImport(c.file, {}, c.hereDiary, store.connection());
            QFAIL("the file was taken");
        } catch (const EverythingError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(words), qPrintable(message));
            // Besides the cause, the message must say that nothing was changed; the checksums
            // below hold it to that.
            QVERIFY2(message.contains(QStringLiteral("nulla è stato cambiato")),
                     qPrintable(message));
        }
    }
    // Closed before the files are hashed, so that anything written on closing would be seen.
    store.close();
    QCOMPARE(checksum(c.hereFoods), foodsBefore);
    QCOMPARE(checksum(c.hereDiary), diaryBefore);
}

void TestEverything::stoppedMidway_data()
{
    // The step is the name FailAt waits for, and foodsWritten says whether the food file is
    // already complete when that step is reached. The import writes foods first, so from "diary"
    // on they must be there.
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<bool>("hereHasDiary");
    QTest::addColumn<bool>("foodsWritten");
    QTest::newRow("adding foods") << QByteArray("foods-added") << true << false;
    QTest::newRow("copying extras") << QByteArray("foods-extras") << true << false;
    QTest::newRow("between the files") << QByteArray("diary") << true << true;
    QTest::newRow("copying days") << QByteArray("diary-copied") << true << true;
    // The only row without a diary here: this step belongs to making a new diary, not to adding
    // days to one that exists.
    QTest::newRow("making the diary") << QByteArray("diary-made") << false << true;
}

// An import stopped at any step leaves each file as before or as after, and the same import
// run again brings the rest, asking only about what still differs.
void TestEverything::stoppedMidway()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, hereHasDiary);
    QFETCH(bool, foodsWritten);
    Computers c;
    if (hereHasDiary)
        c.fillHereDiary();
    c.exportThere();
    const QByteArray foodsBefore = checksum(c.hereFoods);
    // Where there is no diary this is the word "missing", and the check after the stop then means
    // that no diary has appeared.
    const QByteArray diaryBefore = checksum(c.hereDiary);
    Store store;
    store.open(c.hereFoods);
    Decisions decisions;
    // The day on both sides is left without a decision, so mine is kept. This is why the end of
    // the test asks only whether each day exists, not whether it equals the one of there.
    decisions.foods[QStringLiteral("Pane")] = Side::File;
    {
        // The block limits the failure to this one import; the one further down has to run to its
        // end.
        const FailAt fail(step);
        QVERIFY_THROWS_EXCEPTION(EverythingError,
                                 applyImport(c.file, decisions, c.hereDiary, store.connection()));
    }
    QCOMPARE(checksum(c.hereDiary), diaryBefore);
    // The cake stands for the whole food file: it is new here, so it is present only if the foods
    // were written.
    QCOMPARE(foodNamed(c.hereFoods, cake).has_value(), foodsWritten);
    if (!foodsWritten)
        QCOMPARE(checksum(c.hereFoods), foodsBefore);
    // Nothing made on the way is left beside the diary once it is opened.
    DiaryFile(c.hereDiary).open();
    // What may remain in the folder is the two files themselves. Removing a name that is not in
    // the list does nothing, so this also works if there is no diary yet.
    QStringList beside = QDir(QFileInfo(c.hereDiary).absolutePath()).entryList(QDir::Files);
    beside.removeAll(QStringLiteral("alimenti.db"));
    beside.removeAll(QStringLiteral("diario.db"));
    QVERIFY2(beside.isEmpty(), qPrintable(beside.join(u' ')));

    const ImportPlan again = planImport(c.file, c.hereDiary, store.connection());
    // If the foods got in the first time, Pane is equal by now and nothing is asked about it;
    // otherwise the plan is the one of a first import, with Pane in conflict and cake and bar new.
    QCOMPARE(again.foodConflicts.size(), std::size_t(foodsWritten ? 0 : 1));
    QCOMPARE(again.newFoods, foodsWritten ? 0 : 2);
    // The same decisions are passed again even where Pane is no longer in conflict: an entry that
    // is not needed must do no harm.
    applyImport(c.file, decisions, c.hereDiary, store.connection());
    DiaryFile diary(c.hereDiary);
    diary.open();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(diary.day(c.first.addDays(i)).has_value(), true);
    QCOMPARE(foodNamed(c.hereFoods, QStringLiteral("Pane")),
             foodNamed(c.thereFoods, QStringLiteral("Pane")));
}

// Killed at random moments of an import, counted in the worker's own steps (so that a slow
// machine sees as many): each file stays sound and holds one whole import, the food file's
// before the diary's; every step reported done is there; nothing is left beside the files once
// they are opened again. A folder starts without a diary every so often, so that the making of
// the diary is killed too.
void TestEverything::killedWhileImporting()
{
    using namespace pastimo::soak;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shipped = dir.filePath(QStringLiteral("fornita.db"));
    fixture::writeFoods(shipped, shippedFoods());
    // Index 0 belongs to A and 1 to B. The portions have the same name on both sides, so the grams
    // are what tells whose they are.
    const Currency portionGrams[] = {Currency{1000000}, Currency{2000000}};
    QString files[2];
    // Makes two exports, A and B, with the same food names and the same dates but different
    // values. Importing one over the other thus has to replace everything, and each value found
    // later can be traced to one of the two.
    for (int side = 0; side < 2; ++side) {
        const char letter = side == 0 ? 'A' : 'B';
        const QString there = dir.filePath(QStringLiteral("there%1").arg(letter));
        QDir(dir.path()).mkdir(QFileInfo(there).fileName());
        std::vector<FoodValues> foods = shippedFoods();
        for (int i = 0; i < soakFoods; ++i)
            foods.push_back(soakFood(letter, i));
        fixture::writeFoods(there + QStringLiteral("/alimenti.db"), foods);
        {
            Store store;
            store.open(there + QStringLiteral("/alimenti.db"));
            // One transaction for all the portions spares a commit for each.
            Transaction transaction(store.connection());
            for (int i = 0; i < soakFoods; i += 10)
                extras::putPortion(store.connection(), soakFoodName(i),
                                   {QStringLiteral("1 porzione"), portionGrams[side], QString()});
            transaction.commit();
        }
        DiaryFile diary(there + QStringLiteral("/diario.db"));
        diary.open();
        for (int day = 0; day < soakDays; ++day)
            diary.saveDay(soakFirstDay.addDays(day), soakDay(letter, day));
        files[side] = dir.filePath(QStringLiteral("%1.pastimo").arg(letter));
        exportEverything(files[side], there + QStringLiteral("/diario.db"),
                         there + QStringLiteral("/alimenti.db"), shipped);
    }

    QRandomGenerator *random = QRandomGenerator::global();
    // "lost" counts files that do not hold what the worker's report allows, "corrupted" damaged or
    // mixed files and days written before foods, and "stray" folders with something left over.
    // These three must end at zero; the rest only describe the run.
    int kills = 0, lost = 0, corrupted = 0, stray = 0, done = 0, folders = 0, coldJournals = 0;
    constexpr int rounds = 220;
    // 220 rounds at 22 a folder make 10 folders, so 10 rounds start without a diary and the others
    // go on from what the previous kill left.
    constexpr int runsPerFolder = 22;
    std::unique_ptr<QTemporaryDir> here;
    // What each file holds: the import last written into it, as the worker reported or as
    // found after a kill.
    char heldFoods = '-', heldDays = '-';
    for (int round = 0; round < rounds; ++round) {
        // True for round 0 as well, so the folder exists before it is first used. Assigning a new
        // one removes the old folder from the disk.
        if (round % runsPerFolder == 0) {
            here = std::make_unique<QTemporaryDir>();
            QVERIFY(here->isValid());
            fixture::writeFoods(here->filePath(QStringLiteral("alimenti.db")), shippedFoods());
            heldFoods = heldDays = '-';
            ++folders;
        }
        QProcess worker;
        // The file the diary does not hold is passed first: with A held the order is B, A,
        // otherwise A, B. Starting with the one already there would leave the first import little
        // to write.
        worker.start(QStringLiteral(PASTIMO_EVERYTHING_WORKER),
                     {here->path(), heldDays == 'A' ? files[1] : files[0],
                      heldDays == 'A' ? files[0] : files[1]});
        QVERIFY(worker.waitForStarted());
        // Killed once it has told this many lines: somewhere in its first few imports.
        const int awaited = random->bounded(1, 25);
        QByteArray output;
        // One read can bring several lines, so the kill may come a little after the number drawn.
        // If nothing arrives for 30 seconds, or the worker ends by itself, the test fails with
        // what the worker wrote as its error.
        while (output.count('\n') < awaited) {
            if (!worker.waitForReadyRead(30000))
                QFAIL(worker.readAllStandardError().constData());
            output += worker.readAllStandardOutput();
        }
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        QVERIFY(worker.waitForFinished(30000));
        // Shows that the signal ended the worker. A normal exit would mean that no import was
        // interrupted in this round.
        QCOMPARE(worker.exitStatus(), QProcess::CrashExit);
        // Lines written just before the kill may still be in the pipe. Without them a finished
        // step would be taken for unfinished and the check below would ask for less than it
        // should.
        output += worker.readAllStandardOutput();
        ++kills;

        // What the worker said: the import in flight, and which of its files it wrote.
        char inFlight = '-';
        bool foodsWritten = false, diaryWritten = false;
        // Replays the report in order. After "S A" and "P foods-written" with nothing more, the
        // import in flight is A and its foods are known to be written: the food file must hold A,
        // while the diary may hold A or what it held before.
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("S ")) {
                inFlight = line.at(2);
                foodsWritten = diaryWritten = false;
            } else if (line == "P foods-written") {
                foodsWritten = true;
            } else if (line == "P diary-written") {
                diaryWritten = true;
            } else if (line == "D") {
                // A finished import becomes what both files hold, and nothing is in flight until
                // the next "S".
                heldFoods = heldDays = inFlight;
                inFlight = '-';
                foodsWritten = diaryWritten = false;
                ++done;
            }
        }
        const QString foodPath = here->filePath(QStringLiteral("alimenti.db"));
        const QString diaryPath = here->filePath(QStringLiteral("diario.db"));
        for (const QString &path : {foodPath, diaryPath}) {
            // The diary may not exist yet, if the kill came before it was made; that is not
            // damage.
            if (QFileInfo::exists(path) && fixture::integrityCheck(path) != u"ok") {
                ++corrupted;
                qWarning("kill %d: %s is damaged", kills, qPrintable(path));
            }
        }
        // Which import each file holds: '-' none, '?' a mix.
        auto letterOf = [](const std::vector<char> &found) {
            // Needs at least one entry, which the loops below provide by adding one per food and
            // per day. A '-' among letters is a mix too: a file with only some foods of A gives
            // '?'.
            char letter = found.front();
            for (char each : found)
                if (each != letter)
                    return '?';
            return letter;
        };
        std::map<QString, FoodValues> stored;
        for (const StoredFood &food : fixture::readFoods(foodPath))
            stored[*food.values.name] = food.values;
        std::vector<char> foodLetters;
        for (int i = 0; i < soakFoods; ++i) {
            const auto it = stored.find(soakFoodName(i));
            // '-' means that the food is not there and '?' that its values are those of neither
            // import, which makes the whole file a mix.
            foodLetters.push_back(it == stored.end()               ? '-'
                                  : it->second == soakFood('A', i) ? 'A'
                                  : it->second == soakFood('B', i) ? 'B'
                                                                   : '?');
        }
        {
            Store store;
            store.open(foodPath);
            // The same step of 10 as when the portions were made, so only foods that should have
            // one are asked about.
            for (int i = 0; i < soakFoods; i += 10) {
                const auto portions = extras::portionsOf(store.connection(), soakFoodName(i));
                // Portions go into the same list as the foods: a file with the foods of A and the
                // portions of B, or none, must come out as '?', because they are to be written
                // together.
                foodLetters.push_back(portions.empty()                       ? '-'
                                      : portions[0].grams == portionGrams[0] ? 'A'
                                                                             : 'B');
            }
        }
        // Opening the diary is also what clears away leftovers of an interrupted import, so it has
        // to come before the folder is listed.
        DiaryFile diary(diaryPath);
        const DiaryFile::Status status = diary.open();
        std::vector<char> dayLetters;
        for (int day = 0; day < soakDays; ++day) {
            const auto composition = diary.day(soakFirstDay.addDays(day));
            dayLetters.push_back(!composition                        ? '-'
                                 : *composition == soakDay('A', day) ? 'A'
                                 : *composition == soakDay('B', day) ? 'B'
                                                                     : '?');
        }
        // Absent is accepted because the kill can come before a folder's first diary is made. In
        // that case the days read above are all '-'.
        if (status != DiaryFile::Status::Ready && status != DiaryFile::Status::Absent) {
            ++corrupted;
            qWarning("kill %d: the diary opens as %d: %s", kills, int(status),
                     qPrintable(diary.problem()));
        }
        const char foods = letterOf(foodLetters);
        const char days = letterOf(dayLetters);
        // A mix is sorted out first, since the comparisons that follow need a single letter for
        // each file.
        if (foods == '?' || days == '?') {
            ++corrupted;
            qWarning("kill %d: a file holds parts of two imports (foods %c, days %c)", kills, foods,
                     days);
        } else if ((foodsWritten ? foods != inFlight : foods != heldFoods && foods != inFlight) ||
                   (diaryWritten ? days != inFlight : days != heldDays && days != inFlight)) {
            // A file reported as written must hold the import in flight. One not reported may hold
            // that or the earlier one, because the kill can fall between the writing and the line
            // that tells of it.
            ++lost;
            qWarning("kill %d: foods %c, days %c; held %c %c, in flight %c", kills, foods, days,
                     heldFoods, heldDays, inFlight);
        } else if (days == inFlight && days != heldDays && foods != inFlight) {
            // Reached when each file taken alone is acceptable but the diary has moved on to the
            // import in flight and the foods have not, which the order of writing rules out.
            ++corrupted;
            qWarning("kill %d: the days were written before the foods", kills);
        }
        // Hidden files are listed too, so that a leftover whose name begins with a dot is also
        // found.
        QStringList beside = QDir(here->path()).entryList(QDir::Files | QDir::Hidden);
        beside.removeAll(QStringLiteral("alimenti.db"));
        beside.removeAll(QStringLiteral("diario.db"));
        // A journal whose header SQLite had not yet written (empty, or its first bytes still zero)
        // when the program ended: the file was not yet touched, so SQLite takes it for no hot
        // journal and leaves it until the file is next written. It is SQLite's, not the import's; a
        // hot journal left after the files were opened again would be counted.
        for (const QString &name : {QStringLiteral("alimenti.db"), QStringLiteral("diario.db")}) {
            const QString journal = name + QStringLiteral("-journal");
            QFile file(here->filePath(journal));
            if (beside.contains(journal) && file.open(QIODevice::ReadOnly) &&
                (file.size() == 0 || file.read(8) == QByteArray(8, '\0'))) {
                // Taken off the list only, not off the disk. A journal that has its header stays
                // on the list and is counted as stray.
                beside.removeAll(journal);
                ++coldJournals;
            }
        }
        if (!beside.isEmpty()) {
            ++stray;
            qWarning("kill %d: left beside the files: %s", kills, qPrintable(beside.join(u' ')));
        }
        // The files are what the next run starts from.
        heldFoods = foods;
        // Taken from what was found, not from what was reported, so the two may differ: after a
        // kill between the files the foods can be A and the days still '-'. The next round accepts
        // that as its starting point.
        heldDays = days;
    }
    // Printed before the checks, so that the figures are there even when one of them fails.
    qInfo("%d kills over %d folders, %d imports reported done, %d lost, %d corrupted, %d stray "
          "(%d unfinished journals of SQLite's own)",
          kills, folders, done, lost, corrupted, stray, coldJournals);
    // Makes sure that the zeros below come from a full run of 220 kills.
    QCOMPARE(kills, rounds);
    QCOMPARE(lost, 0);
    QCOMPARE(corrupted, 0);
    QCOMPARE(stray, 0);
}

// Runs the tests without a graphical interface. The moc output is included below because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEverything)
#include "test_everything.moc"
