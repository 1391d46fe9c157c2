// Home recipes: a dish made of foods of the table, saved as a food of its own whose values per
// 100 g of cooked dish come from its ingredients, and kept editable beside it.
//
// How the values are computed, in the program's amounts (arith/Currency.h, arith/Extended.h):
// - each ingredient gives what a meal row of it shows: its grams times the food's value per
//   100 g, in calcolacalorie's steps (value / 100, times the grams, / 10 000), rounded to an
//   amount. A field the food leaves empty counts as zero, as in a row;
// - the grams are those of the food as weighed, as in a meal row: the edible share is not
//   applied (a row does not apply it either; one weighs what goes into the pot). The dish's own
//   edible share is 100;
// - the shares are added in the order of the ingredients, as the meal totals are;
// - the total over the cooked weight gives the value per 100 g of dish with one division
//   (total x 1 000 000 / cooked weight, in raw counts), rounded to an amount, ties to even;
// - water only when every ingredient has a value for it; otherwise the dish has none.
//
// Errors are RecipeError, with the Italian message the user reads.
#pragma once

#include "arith/Currency.h"
#include "arith/Errors.h"
#include "core/db/Sqlite.h"
#include "core/foods/FoodFields.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pastimo::recipes {

class RecipeError : public Error
{
public:
    using Error::Error;
    explicit RecipeError(const QString &message)
        : Error(message.toStdString())
    {
    }
};

struct Ingredient
{
    QString food; // a name of the food table
    Currency grams;

    bool operator==(const Ingredient &) const = default;
};

struct Recipe
{
    QString name;
    std::vector<Ingredient> ingredients;
    std::optional<Currency> cookedGrams; // nothing: the sum of the ingredients' grams
    std::optional<int> servings;

    bool operator==(const Recipe &) const = default;
};

// A food's values per 100 g as amounts; nothing for an empty field.
struct FoodAmounts
{
    std::optional<Currency> acqua, proteine, lipidi, carboidrati, kcal;
};

// The dish's values per 100 g.
struct Per100g
{
    Currency kcal, proteine, lipidi, carboidrati;
    std::optional<Currency> acqua;

    bool operator==(const Per100g &) const = default;
};

// The grams a text gives, in the words of `what` ("il peso cotto", "la quantità di «Mela»"):
// the text must be an amount greater than zero.
Currency gramsFromText(const QString &text, const QString &what);
// The servings a text gives: empty for none, else a whole number from 1 to 1 000.
std::optional<int> servingsFromText(const QString &text);

// The cooked weight: the one given, or the sum of the ingredients' grams.
Currency cookedWeight(const Recipe &recipe);
// The values per 100 g of a dish of these ingredients (grams and the food's values) and this
// cooked weight, which must be greater than zero.
Per100g compute(const std::vector<std::pair<Currency, FoodAmounts>> &ingredients,
                Currency cookedGrams);

// The food's values in the table as amounts, as the rows read them; nothing when no food has
// that name.
std::optional<FoodAmounts> foodAmounts(const Connection &db, const QString &food);
// The recipe's values with the ingredients' values in the table now. Checks the recipe first
// (name, ingredients, weights) and names a missing ingredient.
Per100g evaluate(const Connection &db, const Recipe &recipe);

// What a save wrote into the food table.
struct Saved
{
    QString name;
    FoodValues values;
    bool inserted = false; // a new food; else the food of that name was updated
};

// Seams of a save, each called inside its transaction.
struct SaveHooks
{
    // Writes a new food's row; by default a plain insert through db.
    std::function<void(const FoodValues &values)> insertFood;
    // Right after the food's row is written (tests inject a failure here).
    std::function<void()> afterFood;
};

// Saves the recipe as a food (inserted, or updated by name), its recipe and ingredient rows,
// and its servings as the portion "1 porzione (350 g)", in one transaction: all of it or
// nothing. Refuses a recipe with no name or ingredients, a cooked weight or ingredient grams
// that are not greater than zero, an ingredient missing from the table, and a recipe that
// would contain itself, directly or through other recipes.
Saved save(const Connection &db, const Recipe &recipe, const SaveHooks &hooks = {});

// A recipe as saved, with the ingredients that are no longer in the food table (removed by
// another program, say), in their order.
struct Loaded
{
    Recipe recipe;
    QStringList missing;
};
std::optional<Loaded> load(const Connection &db, const QString &name);
// The message for a recipe with missing ingredients; empty when none is missing.
QString missingMessage(const Loaded &loaded);

// Every recipe's name, in code unit order.
QStringList names(const Connection &db);
bool isRecipe(const Connection &db, const QString &name);
// The recipes that have the food among their ingredients, directly.
QStringList usedBy(const Connection &db, const QString &food);
// The recipes that contain the food directly or through other recipes, each after the recipes
// it contains: the order in which to compute them again.
QStringList dependants(const Connection &db, const QString &food);

// Computes the recipes again from their ingredients' values now and writes their foods, in one
// transaction; a recipe of the list that contains another of the list comes after it. Refuses,
// writing nothing, when an ingredient is missing.
std::vector<Saved> recompute(const Connection &db, const QStringList &recipes);

// The name of the portion a recipe's servings give: "1 porzione (350 g)".
QString servingPortionName(Currency grams);
// The text a recipe's portion is marked with as its source.
QString servingPortionSource();

} // namespace pastimo::recipes
