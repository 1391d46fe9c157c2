/*
 * Turns recipes into rows of the food table: a recipe's ingredients are weighed, their nutrients
 * summed and brought to 100 g of cooked weight, and the result stored as a food of the same name,
 * so a recipe can be an ingredient of another. save() and evaluate() share check() and
 * evaluateWith(), while recompute() reads stored recipes back with load() and evaluates them
 * again. After a food changes, dependants() gives the recipes that hold it, directly or through
 * others, and recompute() refreshes them with each part before the recipes that contain it.
 * Amounts are Currency values, whole numbers of ten-thousandths. Writes run in one transaction,
 * committed last, and input that cannot be used ends in a RecipeError thrown through refuse().
 */
#include "core/recipes/Recipe.h"

#include "arith/Extended.h"
#include "arith/Nutrition.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"
#include "core/foods/TextForms.h"
#include "core/startup/StoredOrder.h"

#include <QSet>
#include <array>

namespace pastimo::recipes {

namespace {

// The upper limit shared by check() and servingsFromText(), so that typed and already built
// recipes meet the same range.
constexpr int kMaxServings = 1000;
constexpr Currency kHundred{100 * 10000};

// Makes a column name usable in SQL text, where it cannot be a bound parameter: inner double
// quotes are doubled and the whole is wrapped in quotes, so a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString out = identifier;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString guillemets(const QString &name)
{
    return QStringLiteral("«%1»").arg(name);
}

// Being noreturn lets callers end a branch or a catch block with it without returning a value.
[[noreturn]] void refuse(const QString &message)
{
    throw RecipeError(message);
}

// The food table's rows by name, through the columns the file has.
class FoodRows
{
public:
    // Prepares the three statements once, for use on many foods. The first matched column has to
    // be the food's name and the others its numbers in the order of FoodValues::numbers, since
    // find() and write() go by position alone.
    explicit FoodRows(const Connection &db)
        : db_(db)
    {
        const ColumnMatch columns = Store::foodColumns(db);
        if (!columns.problem.isEmpty())
            throw DatabaseError(columns.problem.toStdString());
        QStringList names;
        QStringList params;
        QStringList sets;
        // Parameter ?1 is the name in the INSERT and the UPDATE alike, so write() can bind both in
        // the same way. For columns n, a and b the lists are ?1, ?2, ?3 for the insert and a = ?2,
        // b = ?3 for the update: the name is left out of SET because it is what the WHERE clause
        // looks for.
        for (std::size_t i = 0; i < columns.names.size(); ++i) {
            names << quoted(columns.names[i]);
            params << QStringLiteral("?%1").arg(i + 1);
            if (i > 0)
                sets << QStringLiteral("%1 = ?%2").arg(names.back()).arg(i + 1);
        }
        select_ = db.prepare(QStringLiteral("SELECT %1 FROM alimenti WHERE %2 = ?1 LIMIT 1")
                                 .arg(names.join(u", "), names.front()));
        insert_ = db.prepare(QStringLiteral("INSERT INTO alimenti (%1) VALUES (%2)")
                                 .arg(names.join(u", "), params.join(u", ")));
        update_ = db.prepare(QStringLiteral("UPDATE alimenti SET %1 WHERE %2 = ?1")
                                 .arg(sets.join(u", "), names.front()));
    }

    // Gives nothing when no food has the name, which callers treat as a missing ingredient; a step
    // that fails goes to db_.fail() instead, so an error is not taken for an absent food.
    std::optional<FoodValues> find(const QString &name) const
    {
        const Statement::Use use(select_);
        select_.bindText(1, name);
        const int step = select_.step();
        if (step == SQLITE_DONE)
            return std::nullopt;
        if (step != SQLITE_ROW)
            db_.fail();
        FoodValues values;
        values.name = select_.columnText(0);
        // Result columns are one ahead of the numbers because column 0 is the name. A NULL stays
        // unset rather than becoming 0: compute() needs the difference to tell whether the water
        // is known.
        for (int i = 0; i < foodNumberCount; ++i) {
            if (select_.columnType(i + 1) != SQLITE_NULL)
                values.numbers[static_cast<std::size_t>(i)] = select_.columnDouble(i + 1);
        }
        return values;
    }

    void insert(const FoodValues &values) const { write(insert_, values); }
    void update(const FoodValues &values) const { write(update_, values); }

private:
    // Writes the whole row: a number that is unset is bound as NULL, so an update also clears a
    // value the row held before.
    void write(const Statement &stmt, const FoodValues &values) const
    {
        const Statement::Use use(stmt);
        stmt.bindText(1, values.name.value_or(QString()));
        // Bound parameters count from 1 and the first is the name, so number 0 goes to ?2.
        for (int i = 0; i < foodNumberCount; ++i) {
            if (const auto &n = values.numbers[static_cast<std::size_t>(i)])
                stmt.bindDouble(i + 2, *n);
            else
                stmt.bindNull(i + 2);
        }
        if (stmt.step() != SQLITE_DONE)
            db_.fail();
    }

    const Connection &db_;
    Statement select_, insert_, update_;
};

// A field's value as the rows read it: its text form read as an amount.
std::optional<Currency> amountOf(const FoodValues &values, FoodField field, const QString &food)
{
    const auto &number = values.numbers[numberIndex(field)];
    if (!number)
        return std::nullopt;
    try {
        return ParseCurrency(numberToText(*number).toStdString());
    } catch (const ConversionError &) {
        refuse(QStringLiteral("Il valore %1 di %2 (%3) è troppo grande per una ricetta: correggilo "
                              "nella tabella degli alimenti.")
                   .arg(fieldName(field), guillemets(food), numberToText(*number)));
    }
}

// The order of the values is that of the members of FoodAmounts, filled by position: water,
// proteins, fats, carbohydrates, kcal.
FoodAmounts amountsOf(const FoodValues &values, const QString &food)
{
    return {amountOf(values, FoodField::Acqua, food), amountOf(values, FoodField::Proteine, food),
            amountOf(values, FoodField::Lipidi, food),
            amountOf(values, FoodField::Carboidrati, food),
            amountOf(values, FoodField::Kcal100, food)};
}

// What a meal row of the ingredient shows: calcolacalorie's steps.
Currency share(Currency grams, const std::optional<Currency> &per100)
{
    if (!per100)
        return {};
    return store(portionValue(grams, *per100));
}

double toNumber(Currency amount)
{
    // Both exact in a double: the quotient is the double nearest to the amount.
    return static_cast<double>(amount.raw) / 10000.0;
}

// The conditions a recipe must meet before evaluate() or save() goes on; the first that fails is
// reported. Ingredients are looked at before the cooked weight because, when none is given, that
// weight is their sum. The name is passed apart from the recipe as it has already been through
// textToName().
void check(const Recipe &recipe, const QString &name)
{
    if (name.trimmed().isEmpty())
        refuse(QStringLiteral("Dai un nome alla ricetta, poi salva."));
    if (recipe.ingredients.empty())
        refuse(QStringLiteral("La ricetta %1 non ha ingredienti: aggiungine almeno uno, poi salva.")
                   .arg(guillemets(name)));
    for (const Ingredient &ingredient : recipe.ingredients) {
        if (ingredient.grams.raw <= 0)
            refuse(QStringLiteral("La quantità di %1 deve essere maggiore di zero.")
                       .arg(guillemets(ingredient.food)));
    }
    if (cookedWeight(recipe).raw <= 0)
        refuse(QStringLiteral("Il peso cotto deve essere maggiore di zero."));
    if (recipe.servings && (*recipe.servings < 1 || *recipe.servings > kMaxServings))
        refuse(QStringLiteral("Le porzioni devono essere un numero intero da 1 a %1.")
                   .arg(kMaxServings));
}

// The foods a recipe is made of, in their order; none for a food that is no recipe.
QStringList contents(const Statement &children, const QString &recipe)
{
    const Statement::Use use(children);
    children.bindText(1, recipe);
    QStringList out;
    while (children.step() == SQLITE_ROW)
        out << children.columnText(0);
    return out;
}

// The recipes from `from` down to one containing `target`, `from` first; empty when `from`
// does not contain it.
QStringList chainTo(const Statement &children, const QString &from, const QString &target,
                    QSet<QString> &seen)
{
    if (seen.contains(from))
        return {};
    seen.insert(from);
    const QStringList parts = contents(children, from);
    for (const QString &part : parts) {
        if (part == target)
            return {from};
        QStringList below = chainTo(children, part, target, seen);
        if (!below.isEmpty()) {
            below.prepend(from);
            return below;
        }
    }
    return {};
}

// A recipe that contained itself would have values that depend on themselves, and recompute()
// could find no order for it. The new ingredients are followed through the recipes stored in the
// file. The rows stored for `name` itself are not read, because the search ends on reaching it, so
// the ingredients about to be replaced have no say.
void refuseCycles(const Connection &db, const Recipe &recipe, const QString &name)
{
    // Without the table no recipe is stored, so the only possible loop is the recipe naming
    // itself.
    if (!db.hasTable("ingredienti")) {
        for (const Ingredient &ingredient : recipe.ingredients)
            if (ingredient.food == name)
                refuse(QStringLiteral("La ricetta %1 non può essere un ingrediente di sé stessa.")
                           .arg(guillemets(name)));
        return;
    }
    const Statement children =
        db.prepare("SELECT alimento FROM ingredienti WHERE ricetta = ?1 ORDER BY posizione");
    for (const Ingredient &ingredient : recipe.ingredients) {
        if (ingredient.food == name)
            refuse(QStringLiteral("La ricetta %1 non può essere un ingrediente di sé stessa.")
                       .arg(guillemets(name)));
        QSet<QString> seen;
        const QStringList chain = chainTo(children, ingredient.food, name, seen);
        if (!chain.isEmpty()) {
            // The name goes at both ends so that the message shows the closed loop: saving T with
            // A, where A holds B and B holds T, gives «T» → «A» → «B» → «T».
            QStringList path;
            path << guillemets(name);
            for (const QString &step : chain)
                path << guillemets(step);
            path << guillemets(name);
            // The texts go to arg() in one call, so a food name that happens to contain something
            // like %2 is not taken for a placeholder.
            refuse(QStringLiteral("La ricetta %1 non può contenere %2, che contiene già %1 (%3): "
                                  "una ricetta non può contenere sé stessa.")
                       .arg(guillemets(name), guillemets(ingredient.food),
                            path.join(QStringLiteral(" → "))));
        }
    }
}

// Works out the values without writing. An ingredient that is itself a recipe is read from its
// food row like any other, not worked out again, so that row has to be up to date first.
Per100g evaluateWith(const FoodRows &rows, const Recipe &recipe)
{
    std::vector<std::pair<Currency, FoodAmounts>> parts;
    parts.reserve(recipe.ingredients.size());
    for (const Ingredient &ingredient : recipe.ingredients) {
        const std::optional<FoodValues> values = rows.find(ingredient.food);
        if (!values)
            refuse(QStringLiteral("L'ingrediente %1 non è nella tabella degli alimenti: toglilo "
                                  "dalla ricetta o aggiungilo alla tabella.")
                       .arg(guillemets(ingredient.food)));
        parts.emplace_back(ingredient.grams, amountsOf(*values, ingredient.food));
    }
    return compute(parts, cookedWeight(recipe));
}

// The food row of a recipe, all of it edible. Water stays unset when compute() could not know it,
// and FoodRows then writes NULL.
FoodValues foodValuesOf(const QString &name, const Per100g &per100)
{
    FoodValues values;
    values.name = name;
    values.numbers[numberIndex(FoodField::Edibile)] = 100.0;
    if (per100.acqua)
        values.numbers[numberIndex(FoodField::Acqua)] = toNumber(*per100.acqua);
    values.numbers[numberIndex(FoodField::Proteine)] = toNumber(per100.proteine);
    values.numbers[numberIndex(FoodField::Lipidi)] = toNumber(per100.lipidi);
    values.numbers[numberIndex(FoodField::Carboidrati)] = toNumber(per100.carboidrati);
    values.numbers[numberIndex(FoodField::Kcal100)] = toNumber(per100.kcal);
    return values;
}

// Replaces the portion that the recipe's servings gave the food. The old one is found by its
// source and not by its name, because the name holds the grams and changes with them; portions
// from other sources stay.
void writeServings(const Connection &db, const QString &name, const Recipe &recipe)
{
    for (const extras::Portion &portion : extras::portionsOf(db, name)) {
        if (portion.source == servingPortionSource())
            extras::removePortion(db, name, portion.name);
    }
    // Comes after the removal, so that a recipe saved without servings loses the portion it had.
    if (!recipe.servings)
        return;
    // A cooked weight of 500 g in 4 servings is 5000000 / 4 = 1250000, that is 125 g, named "1
    // porzione (125 g)".
    Extended r = load(cookedWeight(recipe));
    r = divide(r, static_cast<Extended>(*recipe.servings));
    const Currency grams = store(r);
    extras::putPortion(db, name, {servingPortionName(grams), grams, servingPortionSource()});
}

// Puts the recipes of the set in an order where parts come before what contains them: a recipe is
// appended only after its parts have been visited. For a set of Lasagne and Ragù, with Ragù in
// Lasagne, Lasagne is visited first but Ragù is appended first. Only parts in the set are
// followed, so two recipes linked through one outside it are not put in order; a set collected by
// dependants() includes such middle recipes.
QStringList ordered(const Connection &db, const QSet<QString> &set)
{
    const Statement children =
        db.prepare("SELECT alimento FROM ingredienti WHERE ricetta = ?1 ORDER BY posizione");
    // A QSet has no fixed order; sorting the starting points makes the result the same at each
    // run.
    QStringList sortedSet(set.begin(), set.end());
    sortedSet.sort();
    QStringList out;
    QSet<QString> done;
    QSet<QString> visiting;
    std::function<void(const QString &)> visit = [&](const QString &recipe) {
        // `done` keeps a shared part from being listed twice, while `visiting` stops the recursion
        // if the stored rows form a loop.
        if (done.contains(recipe) || visiting.contains(recipe))
            return;
        visiting.insert(recipe);
        for (const QString &part : contents(children, recipe)) {
            if (set.contains(part))
                visit(part);
        }
        visiting.remove(recipe);
        done.insert(recipe);
        out << recipe;
    };
    for (const QString &recipe : sortedSet)
        visit(recipe);
    return out;
}

} // namespace

// Reads an amount typed by the user; `what` is the label that the messages begin with. Text that
// does not convert, zero and negative amounts are refused, so the result is above zero.
Currency gramsFromText(const QString &text, const QString &what)
{
    Currency grams;
    try {
        grams = ParseCurrency(text.trimmed().toStdString());
    } catch (const ConversionError &) {
        refuse(QStringLiteral("%1 (%2) non è una quantità: scrivi i grammi, per esempio 350.")
                   .arg(what, text));
    }
    if (grams.raw <= 0)
        refuse(QStringLiteral("%1 deve essere maggiore di zero.").arg(what));
    return grams;
}

// Blank text means that no servings are given, which is different from an error: "" gives nothing,
// " 4 " gives 4, while "0", "2,5" and "1001" are refused.
std::optional<int> servingsFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int count = trimmed.toInt(&ok);
    if (!ok || count < 1 || count > kMaxServings)
        refuse(QStringLiteral("Le porzioni (%1) devono essere un numero intero da 1 a %2, oppure "
                              "nessuno.")
                   .arg(text)
                   .arg(kMaxServings));
    return count;
}

// Without a weight of its own the recipe is taken to weigh as much as its ingredients together:
// 300 g and 200 g give 500 g. The sum is kept in Extended and stored as a Currency once, at the
// end.
Currency cookedWeight(const Recipe &recipe)
{
    if (recipe.cookedGrams)
        return *recipe.cookedGrams;
    Extended total = 0;
    for (const Ingredient &ingredient : recipe.ingredients)
        total = total + load(ingredient.grams);
    return store(total);
}

// Adds up what each ingredient brings and scales the total to 100 g of the cooked dish, so water
// lost in cooking makes the values denser.
Per100g compute(const std::vector<std::pair<Currency, FoodAmounts>> &ingredients,
                Currency cookedGrams)
{
    // Guards the division below. recompute() reaches this point without passing through check().
    if (cookedGrams.raw <= 0)
        refuse(QStringLiteral("Il peso cotto deve essere maggiore di zero."));
    try {
        auto per100 = [&](auto field) {
            Extended total = 0;
            for (const auto &[grams, amounts] : ingredients)
                total = total + load(share(grams, amounts.*field));
            // The total is rounded to a Currency before scaling. Both amounts carry the factor
            // 10000, which cancels in the division, so 1000000 is 100 times the 10000 the result
            // needs. For 350 kcal in 500 g cooked: 3500000 * 1000000 / 5000000 = 700000, that is
            // 70 kcal per 100 g.
            Extended r = load(store(total));
            r = r * 1000000;
            r = divide(r, load(cookedGrams));
            return store(r);
        };
        Per100g out;
        out.kcal = per100(&FoodAmounts::kcal);
        out.proteine = per100(&FoodAmounts::proteine);
        out.lipidi = per100(&FoodAmounts::lipidi);
        out.carboidrati = per100(&FoodAmounts::carboidrati);
        // Water is given only if every ingredient has a value for it. The other nutrients count a
        // missing value as zero, but here one gap leaves the result unset; a list with no
        // ingredients has no water value either.
        bool water = !ingredients.empty();
        for (const auto &ingredient : ingredients)
            water = water && ingredient.second.acqua.has_value();
        if (water)
            out.acqua = per100(&FoodAmounts::acqua);
        return out;
    } catch (const ArithmeticError &) {
        refuse(QStringLiteral("I valori della ricetta sono troppo grandi per essere calcolati: "
                              "controlla le quantità e il peso cotto."));
    }
}

std::optional<FoodAmounts> foodAmounts(const Connection &db, const QString &food)
{
    const FoodRows rows(db);
    const std::optional<FoodValues> values = rows.find(food);
    if (!values)
        return std::nullopt;
    return amountsOf(*values, food);
}

// The values the recipe would have, with nothing written. Loops are not looked for here:
// refuseCycles() runs only on saving.
Per100g evaluate(const Connection &db, const Recipe &recipe)
{
    check(recipe, textToName(recipe.name));
    return evaluateWith(FoodRows(db), recipe);
}

// Everything from the food row to the portion happens before the one commit at the end, so a
// refusal, a database error or a throwing hook on the way leaves before commit() is reached. A
// food that already has the name gets the recipe's values. Recipes that contain this one are not
// refreshed here: that takes dependants() and recompute().
Saved save(const Connection &db, const Recipe &recipe, const SaveHooks &hooks)
{
    const QString name = textToName(recipe.name);
    check(recipe, name);
    Transaction transaction(db);
    extras::ensure(db);
    refuseCycles(db, recipe, name);
    const FoodRows rows(db);
    Saved saved;
    saved.name = name;
    // Worked out before the first write to the recipe's rows, from the ingredients as the file
    // holds them.
    saved.values = foodValuesOf(name, evaluateWith(rows, recipe));
    {
        // The order of the names kept in the file is brought up to date with the food.
        storedorder::OwnChange own(db);
        if (rows.find(name)) {
            rows.update(saved.values);
        } else {
            saved.inserted = true;
            // The hook takes the place of the plain insert and runs only for a name not yet in the
            // table; an existing food is updated directly.
            if (hooks.insertFood)
                hooks.insertFood(saved.values);
            else
                rows.insert(saved.values);
        }
        own.end();
    }
    // Runs once the food row is written, for new and existing foods, but before the recipe's own
    // rows and still inside the transaction.
    if (hooks.afterFood)
        hooks.afterFood();

    const Statement put = db.prepare(
        "INSERT OR REPLACE INTO ricette (alimento, peso_cotto, porzioni) VALUES (?1, ?2, ?3)");
    put.bindText(1, name);
    // The weight is written even when it is only the ingredients' sum; load() tells the two apart
    // by comparing. It is stored as the raw number, so 500 g is 5000000.
    put.bindInt64(2, cookedWeight(recipe).raw);
    if (recipe.servings)
        put.bindInt64(3, *recipe.servings);
    else
        put.bindNull(3);
    if (put.step() != SQLITE_DONE)
        db.fail();

    // The old ingredients go before the new ones are added, otherwise a recipe that became shorter
    // would keep the rows past its new end.
    const Statement clear = db.prepare("DELETE FROM ingredienti WHERE ricetta = ?1");
    clear.bindText(1, name);
    if (clear.step() != SQLITE_DONE)
        db.fail();
    const Statement add = db.prepare(
        "INSERT INTO ingredienti (ricetta, posizione, alimento, grammi) VALUES (?1, ?2, ?3, ?4)");
    for (std::size_t i = 0; i < recipe.ingredients.size(); ++i) {
        const Statement::Use use(add);
        add.bindText(1, name);
        // Positions count from 1 and keep the order of the list, which the queries here restore
        // with ORDER BY posizione.
        add.bindInt64(2, static_cast<std::int64_t>(i) + 1);
        add.bindText(3, recipe.ingredients[i].food);
        add.bindInt64(4, recipe.ingredients[i].grams.raw);
        if (add.step() != SQLITE_DONE)
            db.fail();
    }
    writeServings(db, name, recipe);
    transaction.commit();
    return saved;
}

// Gives nothing when the file has no recipe tables or no recipe of that name. Ingredients that are
// no longer foods do not make it fail: they stay in the recipe and are also listed in `missing`,
// and the caller decides, as recompute() does by refusing.
std::optional<Loaded> load(const Connection &db, const QString &name)
{
    if (!db.hasTable("ricette") || !db.hasTable("ingredienti"))
        return std::nullopt;
    const Statement head =
        db.prepare("SELECT peso_cotto, porzioni FROM ricette WHERE alimento = ?1");
    head.bindText(1, name);
    if (head.step() != SQLITE_ROW)
        return std::nullopt;
    Loaded loaded;
    loaded.recipe.name = name;
    const Currency cooked{head.columnInt64(0)};
    if (head.columnType(1) != SQLITE_NULL)
        loaded.recipe.servings = static_cast<int>(head.columnInt64(1));

    const Statement parts = db.prepare(
        "SELECT alimento, grammi FROM ingredienti WHERE ricetta = ?1 ORDER BY posizione");
    parts.bindText(1, name);
    const FoodRows rows(db);
    while (parts.step() == SQLITE_ROW) {
        Ingredient ingredient{parts.columnText(0), Currency{parts.columnInt64(1)}};
        if (!rows.find(ingredient.food))
            loaded.missing << ingredient.food;
        loaded.recipe.ingredients.push_back(std::move(ingredient));
    }
    // A weight equal to the ingredients' sum is the default one: it follows them when they
    // change.
    if (cookedWeight(loaded.recipe) != cooked)
        loaded.recipe.cookedGrams = cooked;
    return loaded;
}

// Empty when nothing is missing; otherwise worded for one ingredient or for several.
QString missingMessage(const Loaded &loaded)
{
    if (loaded.missing.isEmpty())
        return {};
    QStringList named;
    for (const QString &food : loaded.missing)
        named << guillemets(food);
    if (loaded.missing.size() == 1)
        return QStringLiteral("L'ingrediente %1 della ricetta %2 non è più nella tabella degli "
                              "alimenti: forse un altro programma lo ha tolto o rinominato. "
                              "Toglilo dalla ricetta o aggiungi di nuovo l'alimento alla tabella, "
                              "poi salva.")
            .arg(named.front(), guillemets(loaded.recipe.name));
    return QStringLiteral("Gli ingredienti %1 della ricetta %2 non sono più nella tabella degli "
                          "alimenti: forse un altro programma li ha tolti o rinominati. Toglili "
                          "dalla ricetta o aggiungi di nuovo gli alimenti alla tabella, poi salva.")
        .arg(named.join(QStringLiteral(", ")), guillemets(loaded.recipe.name));
}

// A file without the table simply has no recipes: here, as in isRecipe() and usedBy(), that is an
// empty answer and not an error.
QStringList names(const Connection &db)
{
    QStringList out;
    if (!db.hasTable("ricette"))
        return out;
    const Statement stmt = db.prepare("SELECT alimento FROM ricette ORDER BY alimento");
    while (stmt.step() == SQLITE_ROW)
        out << stmt.columnText(0);
    return out;
}

bool isRecipe(const Connection &db, const QString &name)
{
    if (!db.hasTable("ricette"))
        return false;
    const Statement stmt = db.prepare("SELECT 1 FROM ricette WHERE alimento = ?1");
    stmt.bindText(1, name);
    return stmt.step() == SQLITE_ROW;
}

// The recipes that hold the food directly. DISTINCT is there because one recipe may list the same
// food at several positions.
QStringList usedBy(const Connection &db, const QString &food)
{
    QStringList out;
    if (!db.hasTable("ingredienti"))
        return out;
    const Statement stmt =
        db.prepare("SELECT DISTINCT ricetta FROM ingredienti WHERE alimento = ?1 ORDER BY ricetta");
    stmt.bindText(1, food);
    while (stmt.step() == SQLITE_ROW)
        out << stmt.columnText(0);
    return out;
}

// Follows usedBy() upwards, level by level: if Farina is in Pasta and Pasta is in Lasagne, asking
// for Farina gives Pasta, then Lasagne. A recipe already found is skipped, which avoids repeated
// work and also ends the walk on a loop.
QStringList dependants(const Connection &db, const QString &food)
{
    QSet<QString> found;
    QStringList queue = usedBy(db, food);
    while (!queue.isEmpty()) {
        const QString recipe = queue.takeFirst();
        if (found.contains(recipe))
            continue;
        found.insert(recipe);
        queue << usedBy(db, recipe);
    }
    if (found.isEmpty())
        return {};
    // The order of discovery is not enough: a recipe may hold the food directly and also through
    // another found later, so the result is sorted again with parts first.
    return ordered(db, found);
}

// Works out stored recipes again and updates their food rows, all of them or none: a recipe, food
// or ingredient that is gone throws before the commit. Cooked weights, ingredients and serving
// portions are left as they are.
std::vector<Saved> recompute(const Connection &db, const QStringList &recipes)
{
    std::vector<Saved> out;
    if (recipes.isEmpty())
        return out;
    Transaction transaction(db);
    const FoodRows rows(db);
    // Parts come first because each pass of the loop reads ingredient rows that an earlier pass
    // may just have updated.
    const QStringList order = ordered(db, QSet<QString>(recipes.begin(), recipes.end()));
    out.reserve(static_cast<std::size_t>(order.size()));
    for (const QString &name : order) {
        const std::optional<Loaded> loaded = load(db, name);
        if (!loaded)
            refuse(QStringLiteral("La ricetta %1 non c'è più.").arg(guillemets(name)));
        if (!loaded->missing.isEmpty())
            refuse(missingMessage(*loaded));
        Saved saved;
        saved.name = name;
        saved.values = foodValuesOf(name, evaluateWith(rows, loaded->recipe));
        if (rows.find(name))
            rows.update(saved.values);
        else
            refuse(QStringLiteral("L'alimento della ricetta %1 non c'è più nella tabella.")
                       .arg(guillemets(name)));
        out.push_back(std::move(saved));
    }
    transaction.commit();
    return out;
}

// The name shows the grams without decimals, while writeServings() stores the exact amount beside
// it.
QString servingPortionName(Currency grams)
{
    return QStringLiteral("1 porzione (%1 g)")
        .arg(QString::fromStdString(FormatCurrencyFixed(grams, 0)));
}

// The mark by which writeServings() recognises its own portions. With a different text, those
// already stored would no longer be found and replaced.
QString servingPortionSource()
{
    return QStringLiteral("ricetta");
}

} // namespace pastimo::recipes
