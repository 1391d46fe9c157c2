// Home recipes: values per 100 g worked out by hand, the refusals, cycles, a save that is all or
// nothing, recomputation after an ingredient changes, and names that round-trip.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"
#include "core/recipes/Recipe.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using namespace pastimo::recipes;

namespace {

// Turns a double into whole ten-thousandths. The half is added away from zero before the cast,
// which truncates, so 3.3333 gives 33333 even if the product falls just below it.
Currency grams(double value)
{
    return Currency{static_cast<std::int64_t>(value * 10000 + (value >= 0 ? 0.5 : -0.5))};
}

// Edible share, water, proteins, fats, carbohydrates, kcal per 100 g.
const fixture::Numbers kPasta{100, 10.8, 10.85, 1.4, 79.1, 353};
const fixture::Numbers kOlio{100, 0, 0, 99.9, 0, 899};
// The same oil with its water unknown, which is not the same as the 0 of kOlio.
const fixture::Numbers kOlioNoWater{100, {}, 0, 99.9, 0, 899};
// An edible share below 100 that the recipe must not apply, as a meal row does not.
const fixture::Numbers kPomodoro{95, 94.2, 1, 0.2, 3.5, 17};

// Gives none when the food has no such value, so check before dereferencing unless the test has
// put the value there.
std::optional<double> number(const FoodValues &values, FoodField field)
{
    return values.numbers[numberIndex(field)];
}

QString one(const Connection &db, const QString &sql)
{
    const Statement stmt = db.prepare(sql);
    return stmt.step() == SQLITE_ROW ? stmt.columnText(0) : QStringLiteral("<none>");
}

} // namespace

// These let data columns carry whole recipes, ingredient lists and optional numbers. They must
// stand at global scope, outside the namespaces of the types.
Q_DECLARE_METATYPE(pastimo::recipes::Recipe)
Q_DECLARE_METATYPE(std::vector<pastimo::recipes::Ingredient>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestRecipes : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // The same file for every test, since the directory lasts as long as the test object. init()
    // writes it anew each time, so no dish passes from one test to the next.
    QString path_;
    // The connection that the recipe functions work on. The fixture functions take the path
    // instead, and so act on the file as another program would.
    Store store_;

    const Connection &db() { return store_.connection(); }

    // The store is closed while the file is replaced and opened again afterwards, so that the
    // connection sees the new foods and not the old file.
    void writeFoods(const std::vector<FoodValues> &foods)
    {
        store_.close();
        fixture::writeFoods(path_, foods);
        store_.open(path_);
    }

    // With no cooked weight the dish weighs the sum of its ingredients, and with no servings it
    // gets no portion.
    Recipe recipe(const QString &name, std::vector<Ingredient> ingredients,
                  std::optional<Currency> cooked = {}, std::optional<int> servings = {})
    {
        return Recipe{name, std::move(ingredients), cooked, servings};
    }

    // Reads through the path and not through store_, so it finds only what a save has committed. A
    // food that is not there gives none.
    std::optional<FoodValues> food(const QString &name)
    {
        for (const StoredFood &row : fixture::readFoods(path_))
            if (row.values.name == name)
                return row.values;
        return std::nullopt;
    }

private slots:
    // The separator is set once for all the tests. Texts such as "350.5" and the amounts that
    // FormatCurrency writes depend on it.
    void initTestCase() { setDecimalSeparator('.'); }

    void init()
    {
        path_ = dir_.filePath(QStringLiteral("alimenti.db"));
        writeFoods({fixture::food(QStringLiteral("Pasta"), kPasta),
                    fixture::food(QStringLiteral("Olio"), kOlio),
                    fixture::food(QStringLiteral("Pomodoro"), kPomodoro)});
    }

    // Runs after each test, also after one that failed midway, so the file is not left open.
    void cleanup() { store_.close(); }

    // Each ingredient gives what its meal row shows; the sum over the cooked weight, scaled to
    // 100 g. Pasta 100 g, oil 10 g, tomato 200 g: kcal 353 + 89.9 + 34 = 476.9, proteins
    // 10.85 + 0 + 2 = 12.85, fats 1.4 + 9.99 + 0.4 = 11.79, carbohydrates 79.1 + 0 + 7 = 86.1,
    // water 10.8 + 0 + 188.4 = 199.2.
    void handWorked_data()
    {
        QTest::addColumn<bool>("oilHasWater");
        QTest::addColumn<std::vector<Ingredient>>("ingredients");
        QTest::addColumn<double>("cooked"); // 0: the sum of the ingredients
        QTest::addColumn<double>("kcal");
        QTest::addColumn<double>("proteine");
        QTest::addColumn<double>("lipidi");
        QTest::addColumn<double>("carboidrati");
        // Optional, unlike the other results, because the water of a dish may be unknown.
        QTest::addColumn<std::optional<double>>("acqua");

        // 310 g in all, which is the cooked weight when none is given.
        const std::vector<Ingredient> sugo{{QStringLiteral("Pasta"), grams(100)},
                                           {QStringLiteral("Olio"), grams(10)},
                                           {QStringLiteral("Pomodoro"), grams(200)}};
        // 476.9 / 250 x 100 = 190.76 and so on: exact.
        QTest::newRow("cooked 250 g, water known")
            << true << sugo << 250.0 << 190.76 << 5.14 << 4.716 << 34.44 << std::optional(79.68);
        // 476.9 / 3 = 158.96666.. rounds to 158.9667; 12.85 / 3 = 4.28333.. to 4.2833.
        QTest::newRow("cooked 300 g, rounded")
            << true << sugo << 300.0 << 158.9667 << 4.2833 << 3.93 << 28.7 << std::optional(66.4);
        // The sum, 310 g: 476.9 / 3.1 = 153.838709.., 12.85 / 3.1 = 4.145161..,
        // 11.79 / 3.1 = 3.803225.., 86.1 / 3.1 = 27.774193.., 199.2 / 3.1 = 64.258064..
        QTest::newRow("default weight 310 g") << true << sugo << 0.0 << 153.8387 << 4.1452 << 3.8032
                                              << 27.7742 << std::optional(64.2581);
        // One ingredient with unknown water makes the water of the whole dish unknown. Counting it
        // as 0 would give a figure that looks measured. The other values are the same as in the
        // first case.
        QTest::newRow("oil without water: no water") << false << sugo << 250.0 << 190.76 << 5.14
                                                     << 4.716 << 34.44 << std::optional<double>();
        // Each share is rounded as a row rounds it: 3.3333 g of tomato gives 0.566661 kcal,
        // shown 0.5667; over 10 g of dish, 5.667 (not 5.66661). Proteins 0.033333 -> 0.0333,
        // fats 0.0066666 -> 0.0067, carbohydrates 0.1166655 -> 0.1167, water 3.1399686 -> 3.14.
        QTest::newRow("each share rounded as a row")
            << true << std::vector<Ingredient>{{QStringLiteral("Pomodoro"), grams(3.3333)}} << 10.0
            << 5.667 << 0.333 << 0.067 << 1.167 << std::optional(31.4);
    }

    void handWorked()
    {
        QFETCH(bool, oilHasWater);
        QFETCH(std::vector<Ingredient>, ingredients);
        QFETCH(double, cooked);
        // init() has written the oil with its water, so this case has to replace the foods before
        // saving.
        if (!oilHasWater)
            writeFoods({fixture::food(QStringLiteral("Pasta"), kPasta),
                        fixture::food(QStringLiteral("Olio"), kOlioNoWater),
                        fixture::food(QStringLiteral("Pomodoro"), kPomodoro)});
        // The 0 of the data stands for no cooked weight. Passing it on as a weight would be
        // refused, as refused() checks.
        const Recipe dish = recipe(QStringLiteral("Pasta al sugo"), ingredients,
                                   cooked > 0 ? std::optional(grams(cooked)) : std::nullopt);
        const Saved saved = save(db(), dish);
        QVERIFY(saved.inserted);

        const std::optional<FoodValues> stored = food(QStringLiteral("Pasta al sugo"));
        QVERIFY(stored);
        // The dish is wholly edible, although its tomato is 95. That share is not applied to the
        // ingredients either: 200 g of tomato give 2 g of proteins, not 1.9.
        QCOMPARE(number(*stored, FoodField::Edibile), std::optional(100.0));
        QTEST(*number(*stored, FoodField::Kcal100), "kcal");
        QTEST(*number(*stored, FoodField::Proteine), "proteine");
        QTEST(*number(*stored, FoodField::Lipidi), "lipidi");
        QTEST(*number(*stored, FoodField::Carboidrati), "carboidrati");
        // Compared as an optional, so that the case without water has to find none and not 0.
        QTEST(number(*stored, FoodField::Acqua), "acqua");
        // What save() returns must be exactly what it wrote, rounding included.
        QCOMPARE(*stored, saved.values);
    }

    void refused_data()
    {
        QTest::addColumn<Recipe>("dish");
        QTest::addColumn<QString>("message");
        const Ingredient pasta{QStringLiteral("Pasta"), grams(80)};
        // A name made only of blanks counts as no name.
        QTest::newRow("no name") << Recipe{QStringLiteral(" \t"), {pasta}, {}, {}}
                                 << QStringLiteral("Dai un nome alla ricetta, poi salva.");
        QTest::newRow("no ingredients")
            << Recipe{QStringLiteral("Vuota"), {}, {}, {}}
            << QStringLiteral("La ricetta «Vuota» non ha ingredienti: aggiungine almeno uno, poi "
                              "salva.");
        // A weight of zero is refused, while no weight at all is allowed and means the sum of the
        // ingredients. Zero would otherwise become a divisor.
        QTest::newRow("cooked weight zero")
            << Recipe{QStringLiteral("Zero"), {pasta}, Currency{0}, {}}
            << QStringLiteral("Il peso cotto deve essere maggiore di zero.");
        QTest::newRow("ingredient of zero grams")
            << Recipe{QStringLiteral("Poca"), {{QStringLiteral("Olio"), Currency{0}}}, {}, {}}
            << QStringLiteral("La quantità di «Olio» deve essere maggiore di zero.");
        // Zero servings are just below the accepted range, and differ from servings left out,
        // which are allowed.
        QTest::newRow("no servings")
            << Recipe{QStringLiteral("Porzioni"), {pasta}, {}, 0}
            << QStringLiteral("Le porzioni devono essere un numero intero da 1 a 1000.");
        // The first ingredient exists and the second does not, so the message has to name the one
        // that is missing.
        QTest::newRow("ingredient not in the table")
            << Recipe{QStringLiteral("Torta"),
                      {pasta, {QStringLiteral("Farina"), grams(200)}},
                      {},
                      {}}
            << QStringLiteral("L'ingrediente «Farina» non è nella tabella degli alimenti: toglilo "
                              "dalla ricetta o aggiungilo alla tabella.");
    }

    void refused()
    {
        QFETCH(Recipe, dish);
        QFETCH(QString, message);
        try {
            save(db(), dish);
            QFAIL("saved");
        } catch (const RecipeError &e) {
            QCOMPARE(QString::fromStdString(e.message()), message);
        }
        // The three foods of init(), with no dish added.
        QCOMPARE(fixture::readFoods(path_).size(), std::size_t(3));
        // A refused first save must not even leave the recipes' table behind in the user's file.
        QCOMPARE(one(db(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                          "'ricette'")),
                 QStringLiteral("0"));
    }

    void textsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Text that cannot be read is quoted back in the message. A number that is read but not
        // positive gets the same sentence as a weight of zero in a recipe.
        QTest::newRow("not an amount")
            << QStringLiteral("tanto")
            << QStringLiteral("Il peso cotto (tanto) non è una quantità: scrivi i grammi, per "
                              "esempio 350.");
        QTest::newRow("zero") << QStringLiteral("0")
                              << QStringLiteral("Il peso cotto deve essere maggiore di zero.");
        QTest::newRow("negative") << QStringLiteral("-5")
                                  << QStringLiteral("Il peso cotto deve essere maggiore di zero.");
    }

    void textsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            // The second argument is the subject of the message, so one function can serve
            // different fields.
            gramsFromText(text, QStringLiteral("Il peso cotto"));
            QFAIL("read");
        } catch (const RecipeError &e) {
            QCOMPARE(QString::fromStdString(e.message()), message);
        }
        // Blanks around a number are ignored. An empty servings field means no servings and is no
        // error, while a fraction is refused.
        QCOMPARE(gramsFromText(QStringLiteral(" 350.5 "), QStringLiteral("x")), grams(350.5));
        QCOMPARE(servingsFromText(QString()), std::optional<int>());
        QCOMPARE(servingsFromText(QStringLiteral("4")), std::optional(4));
        QVERIFY_THROWS_EXCEPTION(RecipeError, servingsFromText(QStringLiteral("2,5")));
    }

    // A recipe may be an ingredient of another, never of itself, directly or through others.
    void cycleRefused_data()
    {
        QTest::addColumn<QStringList>("chain"); // each made of the next; the last of Pasta
        QTest::addColumn<QString>("dish");      // then saved with the first as ingredient
        QTest::addColumn<QString>("message");
        // Only this case gives its message in full. Where the message is empty, the test works out
        // the expected path from the chain.
        QTest::newRow("itself") << QStringList{} << QStringLiteral("A")
                                << QStringLiteral("La ricetta «A» non può essere un ingrediente "
                                                  "di sé stessa.");
        // A is made of B, then B is saved with A in it, so the path to report is B → A → B.
        QTest::newRow("through one")
            << QStringList{QStringLiteral("A")} << QStringLiteral("B") << QString();
        // A is made of B and B of C, then C is saved with A in it, so the path is C → A → B → C. A
        // check of direct ingredients alone would miss it.
        QTest::newRow("through two") << QStringList{QStringLiteral("A"), QStringLiteral("B")}
                                     << QStringLiteral("C") << QString();
    }

    void cycleRefused()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, dish);
        QFETCH(QString, message);
        // Made from the bottom: chain.last() of Pasta, each earlier one of the next; dish of
        // Pasta too, so that the chain's last can contain it.
        save(db(), recipe(dish, {{QStringLiteral("Pasta"), grams(100)}}));
        // Goes backwards because an ingredient has to be in the food table before a recipe can use
        // it. For the chain A, B and the dish C, B is made of C first, then A of B.
        for (qsizetype i = chain.size() - 1; i >= 0; --i) {
            const QString below = i + 1 < chain.size() ? chain.at(i + 1) : dish;
            save(db(), recipe(chain.at(i), {{below, grams(50)}}));
        }
        // With an empty chain the dish is its own ingredient.
        const QString top = chain.isEmpty() ? dish : chain.front();
        const std::optional<FoodValues> before = food(dish);
        try {
            // The oil in front is a valid ingredient, so the search must not stop at the first
            // one.
            save(db(), recipe(dish, {{QStringLiteral("Olio"), grams(5)}, {top, grams(100)}}));
            QFAIL("a recipe containing itself was saved");
        } catch (const RecipeError &e) {
            const QString text = QString::fromStdString(e.message());
            if (!message.isEmpty()) {
                QCOMPARE(text, message);
            } else {
                // The expected path starts and ends with the dish, with the chain in between.
                QStringList path{dish};
                path << chain << dish;
                for (QString &step : path)
                    step = QStringLiteral("«%1»").arg(step);
                QVERIFY2(text.contains(path.join(QStringLiteral(" → "))), qPrintable(text));
                QVERIFY2(
                    text.startsWith(
                        QStringLiteral("La ricetta «%1» non può contenere «%2»").arg(dish, top)),
                    qPrintable(text));
            }
        }
        // The refused save must leave the dish as first saved, with its old values and its one
        // ingredient.
        QCOMPARE(food(dish), before);
        QCOMPARE(load(db(), dish)->recipe.ingredients.size(), std::size_t(1));
    }

    // A failure after the food's row is written leaves neither the food nor the recipe: also
    // when the recipe was saved before, whose old values and ingredients stay.
    void saveIsAtomic_data()
    {
        QTest::addColumn<bool>("savedBefore");
        QTest::newRow("new") << false;
        QTest::newRow("saved before") << true;
    }

    void saveIsAtomic()
    {
        QFETCH(bool, savedBefore);
        const QString name = QStringLiteral("Pasta al sugo");
        if (savedBefore)
            save(db(), recipe(name, {{QStringLiteral("Pasta"), grams(100)}}, {}, 2));
        const std::vector<StoredFood> foods = fixture::readFoods(path_);
        const std::optional<Loaded> loaded = load(db(), name);
        // The first save gives 2 servings and the failed one 4, so the portions too have to be
        // left as they were.
        const auto portions = extras::portionsOf(db(), name).size();

        SaveHooks hooks;
        // Shows that the hook was reached. Otherwise an exception thrown before the food was
        // written would pass the test without proving anything.
        bool wrote = false;
        // The hook runs once the food's row is written and before the save is complete, so the
        // exception falls where half of the work would show.
        hooks.afterFood = [&] {
            wrote = true;
            throw DatabaseError("disco pieno");
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, save(db(),
                                                     recipe(name,
                                                            {{QStringLiteral("Pasta"), grams(80)},
                                                             {QStringLiteral("Olio"), grams(10)}},
                                                            grams(200), 4),
                                                     hooks));
        QVERIFY(wrote);
        // The transaction must be closed by a rollback. One left open would hold the file and get
        // in the way of the next save on this connection.
        QCOMPARE(db().inTransaction(), false);
        const std::vector<StoredFood> after = fixture::readFoods(path_);
        QCOMPARE(after.size(), foods.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].values, foods[i].values);
        // For a new dish both sides are empty. For one saved before, its ingredients, cooked
        // weight and servings must also be the old ones.
        QCOMPARE(load(db(), name).has_value(), loaded.has_value());
        if (loaded)
            QCOMPARE(load(db(), name)->recipe, loaded->recipe);
        QCOMPARE(extras::portionsOf(db(), name).size(), portions);
    }

    // An ingredient's values change: the recipes that use it (directly, then those using
    // them) keep their values until computed again, each after the recipes it contains.
    void ingredientChangedThenRecomputed()
    {
        // 210 g in all, so the 105 g used by the next recipe are half of it.
        save(db(), recipe(QStringLiteral("Sugo"), {{QStringLiteral("Pomodoro"), grams(200)},
                                                   {QStringLiteral("Olio"), grams(10)}}));
        save(db(),
             recipe(QStringLiteral("Pasta al sugo"),
                    {{QStringLiteral("Pasta"), grams(100)}, {QStringLiteral("Sugo"), grams(105)}},
                    grams(250)));
        // Contains oil but no tomato, so it must stay out of everything that follows from the
        // change to the tomato.
        save(db(), recipe(QStringLiteral("Insalata"), {{QStringLiteral("Olio"), grams(5)}}));
        // Sugo: (34 + 89.9) / 210 x 100 = 59.0 kcal (exactly 59).
        QCOMPARE(*number(*food(QStringLiteral("Sugo")), FoodField::Kcal100), 59.0);
        // Pasta al sugo: (353 + 61.95) / 250 x 100 = 165.98.
        QCOMPARE(*number(*food(QStringLiteral("Pasta al sugo")), FoodField::Kcal100), 165.98);

        // usedBy() gives only the recipes that hold the food directly. "Pasta al sugo" has oil
        // too, but through "Sugo", and is not listed. The names come sorted, not in the order of
        // saving.
        QCOMPARE(usedBy(db(), QStringLiteral("Pomodoro")), QStringList{QStringLiteral("Sugo")});
        QCOMPARE(usedBy(db(), QStringLiteral("Olio")),
                 (QStringList{QStringLiteral("Insalata"), QStringLiteral("Sugo")}));
        // dependants() follows the recipes upwards as well, and puts each one after those it
        // contains, the order needed to compute them again.
        const QStringList affected = dependants(db(), QStringLiteral("Pomodoro"));
        QCOMPARE(affected, (QStringList{QStringLiteral("Sugo"), QStringLiteral("Pasta al sugo")}));

        // The change goes through the path, as from another program, so the recipe functions are
        // not told of it.
        fixture::execute(path_, QStringLiteral("UPDATE alimenti SET kcal100 = 20.5 WHERE "
                                               "Alimento = 'Pomodoro'"));
        QCOMPARE(*number(*food(QStringLiteral("Sugo")), FoodField::Kcal100), 59.0);

        // Given in the other order: computed all the same in the order of their contents.
        const std::vector<Saved> done =
            recompute(db(), {QStringLiteral("Pasta al sugo"), QStringLiteral("Sugo")});
        // "Sugo" has to come first. Computed before it, "Pasta al sugo" would read the old 59 kcal
        // and stay at 165.98.
        QCOMPARE(done.size(), std::size_t(2));
        QCOMPARE(done[0].name, QStringLiteral("Sugo"));
        // Sugo: (41 + 89.9) / 210 x 100 = 62.333.. -> 62.3333.
        QCOMPARE(*number(*food(QStringLiteral("Sugo")), FoodField::Kcal100), 62.3333);
        // Pasta al sugo: 105 g of Sugo is 65.449965 -> 65.45; (353 + 65.45) / 250 x 100 = 167.38.
        QCOMPARE(*number(*food(QStringLiteral("Pasta al sugo")), FoodField::Kcal100), 167.38);
        // The salad was not among the names given, and its oil did not change.
        QCOMPARE(*number(*food(QStringLiteral("Insalata")), FoodField::Kcal100), 899.0);
    }

    // The diary keeps the values per 100 g a day was saved with.
    void diaryDayKeepsItsFigures()
    {
        const QString name = QStringLiteral("Pasta al sugo");
        const Saved first = save(db(), recipe(name, {{QStringLiteral("Pasta"), grams(100)},
                                                     {QStringLiteral("Olio"), grams(10)}}));
        // The diary holds amounts as Currency, the foods as doubles, so the values are converted
        // before they go into the row.
        auto amount = [](const FoodValues &values, FoodField field) {
            return std::optional(grams(*number(values, field)));
        };
        Composition day;
        // The row carries its own copy of the values per 100 g, taken from the first save. This
        // copy is what keeps the day independent of the recipe.
        day.rows[4] = {name, QStringLiteral("300"),
                       Per100{amount(first.values, FoodField::Kcal100),
                              amount(first.values, FoodField::Proteine),
                              amount(first.values, FoodField::Lipidi),
                              amount(first.values, FoodField::Carboidrati)}};
        const QDate date(2026, 3, 14);
        {
            // The block closes the diary, so that the day read below comes from the file and not
            // from an object still in memory.
            DiaryFile diary(dir_.filePath(QStringLiteral("diario.db")));
            diary.open();
            diary.saveDay(date, day);
        }
        // The oil goes from 10 g to 30 g, so the dish becomes (353 + 269.7) / 130 x 100 = 479
        // kcal.
        save(db(), recipe(name, {{QStringLiteral("Pasta"), grams(100)},
                                 {QStringLiteral("Olio"), grams(30)}}));
        // Makes sure that the dish did change. Otherwise the day would keep its figures for no
        // reason worth testing.
        QVERIFY(*number(*food(name), FoodField::Kcal100) !=
                *number(first.values, FoodField::Kcal100));

        DiaryFile diary(dir_.filePath(QStringLiteral("diario.db")));
        diary.open();
        const std::optional<Composition> kept = diary.day(date);
        QVERIFY(kept);
        QCOMPARE(kept->rows[4], day.rows[4]);
        // 100 g of pasta and 10 g of oil: (353 + 89.9) / 110 x 100 = 402.6363.. -> 402.6364.
        QCOMPARE(kept->rows[4].per100->kcal, std::optional(grams(402.6364)));
    }

    // Servings become the portion "1 porzione (350 g)", replaced when they change; the user's
    // own portions of the dish stay.
    void servingsAsPortion()
    {
        const QString name = QStringLiteral("Lasagne");
        const Ingredient pasta{QStringLiteral("Pasta"), grams(1000)};
        // 1050 g in 3 servings are 350 g each, the weight in the portion's name.
        save(db(), recipe(name, {pasta}, grams(1050), 3));
        extras::putPortion(db(), name, {QStringLiteral("1 teglia"), grams(1050), QString()});
        // Writes each portion as name=grams, so that one comparison covers both.
        auto portions = [&] {
            QStringList out;
            for (const extras::Portion &p : extras::portionsOf(db(), name))
                out << QStringLiteral("%1=%2").arg(p.name,
                                                   QString::fromStdString(FormatCurrency(p.grams)));
            return out;
        };
        QCOMPARE(portions(), (QStringList{QStringLiteral("1 porzione (350 g)=350"),
                                          QStringLiteral("1 teglia=1050")}));
        // 1000 / 3 is kept as 333.3333 g while the name shows whole grams. The old portion of 350
        // g must be gone, although its name differs from the new one.
        save(db(), recipe(name, {pasta}, grams(1000), 3));
        QCOMPARE(portions(), (QStringList{QStringLiteral("1 porzione (333 g)=333.3333"),
                                          QStringLiteral("1 teglia=1050")}));
        // Saved without servings, the dish loses the portion made from them and keeps the user's
        // own.
        save(db(), recipe(name, {pasta}, grams(1000)));
        QCOMPARE(portions(), QStringList{QStringLiteral("1 teglia=1050")});
    }

    // Another program removes an ingredient: the recipe says which when read, and cannot be
    // computed again until it is put back or taken out.
    void ingredientRemovedElsewhere()
    {
        const QString name = QStringLiteral("Sugo");
        save(db(), recipe(name, {{QStringLiteral("Pomodoro"), grams(200)},
                                 {QStringLiteral("Olio"), grams(10)}}));
        // Deleted through the path, as another program would, so nothing tells the recipe.
        fixture::execute(path_, QStringLiteral("DELETE FROM alimenti WHERE Alimento = 'Olio'"));
        const std::optional<Loaded> loaded = load(db(), name);
        QVERIFY(loaded);
        QCOMPARE(loaded->missing, QStringList{QStringLiteral("Olio")});
        // The missing ingredient stays in the recipe with the others. Dropping it on reading would
        // lose it for good at the next save.
        QCOMPARE(loaded->recipe.ingredients.size(), std::size_t(2));
        QCOMPARE(missingMessage(*loaded),
                 QStringLiteral("L'ingrediente «Olio» della ricetta «Sugo» non è più nella tabella "
                                "degli alimenti: forse un altro programma lo ha tolto o "
                                "rinominato. Toglilo dalla ricetta o aggiungi di nuovo "
                                "l'alimento alla tabella, poi salva."));
        // Computing with the tomato alone would give 17 kcal and look like a valid result, so it
        // is refused.
        QVERIFY_THROWS_EXCEPTION(RecipeError, recompute(db(), {name}));
    }

    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("dish");
        QTest::addColumn<QString>("ingredient");
        // Both kinds of quote are used. The apostrophe would end a text in SQL if the name were
        // pasted into a statement and not bound to it.
        QTest::newRow("quotes") << QStringLiteral("Pasta \"della nonna\" e l'altra")
                                << QStringLiteral("Olio \"extra\" d'oliva");
        QTest::newRow("hash") << QStringLiteral("Torta #2") << QStringLiteral("Farina #00");
        QTest::newRow("accents") << QStringLiteral("Caffè e tiramisù")
                                 << QStringLiteral("Crème fraîche");
        // These characters take two units in a QString and four bytes in UTF-8, so a name cut or
        // converted carelessly would not come back the same.
        QTest::newRow("emoji") << QStringLiteral("Pizza 🍕 margherita")
                               << QStringLiteral("Pomodoro 🍅 ciliegino");
    }

    void namesRoundTrip()
    {
        QFETCH(QString, dish);
        QFETCH(QString, ingredient);
        // Replaces the foods of init(), so that the ingredient with the odd name is in the table
        // before the recipe uses it.
        writeFoods(
            {fixture::food(ingredient, kPomodoro), fixture::food(QStringLiteral("Pasta"), kPasta)});
        const Recipe made = recipe(
            dish, {{ingredient, grams(150)}, {QStringLiteral("Pasta"), grams(80)}}, grams(200), 2);
        save(db(), made);
        QVERIFY(food(dish));
        // Only the dish is listed: the foods it is made of are not recipes.
        QCOMPARE(names(db()), QStringList{dish});
        QVERIFY(isRecipe(db(), dish));
        QCOMPARE(usedBy(db(), ingredient), QStringList{dish});
        const std::optional<Loaded> loaded = load(db(), dish);
        QVERIFY(loaded);
        QVERIFY(loaded->missing.isEmpty());
        // Compares the whole recipe, with the cooked weight and servings that this one gives on
        // purpose.
        QCOMPARE(loaded->recipe, made);
        // As a recipe's ingredient in turn.
        save(db(), recipe(dish + QStringLiteral(" doppia"), {{dish, grams(10)}}));
        // The name now has to match both as a recipe and as an ingredient for the search to pass
        // from the first dish to the second.
        QCOMPARE(dependants(db(), ingredient),
                 (QStringList{dish, dish + QStringLiteral(" doppia")}));
    }
};

// Needs no display. The moc file follows because the class with Q_OBJECT is defined in this
// source.
QTEST_GUILESS_MAIN(TestRecipes)
#include "test_recipes.moc"
