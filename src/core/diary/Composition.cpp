/*
 * Compares a day's rows by their shown text, tells whether they are blank, and fills in the extra
 * nutrients from the food file, all of them or, after a read error, none.
 */
#include "core/diary/Composition.h"

#include "arith/Errors.h"
#include "core/foods/FoodExtras.h"

namespace pastimo {

bool Composition::sameInputs(const Composition &other) const
{
    if (!(profile == other.profile))
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].food != other.rows[i].food || rows[i].grams != other.rows[i].grams)
            return false;
    }
    return true;
}

bool Composition::rowsEmpty() const
{
    for (const MealRow &row : rows) {
        // Grams are compared as text: without a food, "0" still counts as empty but "0,0" does
        // not.
        if (!row.food.isEmpty() || !(row.grams.isEmpty() || row.grams == u"0"))
            return false;
    }
    return true;
}

void takeExtras(Composition &composition, const Connection &foods)
{
    auto within = [](const std::optional<Currency> &value) -> std::optional<Currency> {
        // Raw counts are ten-thousandths: 1000000 is 100 g and is kept, 1000001 becomes nullopt.
        if (value && value->raw >= 0 && value->raw <= extraPer100Limit.raw)
            return value;
        return std::nullopt;
    };
    try {
        for (MealRow &row : composition.rows) {
            if (!row.per100 || row.food.isEmpty())
                continue;
            const std::optional<extras::Product> product = extras::productOf(foods, row.food);
            if (!product)
                continue;
            row.per100->zuccheri = within(product->sugars);
            row.per100->fibre = within(product->fibre);
            row.per100->grassiSaturi = within(product->saturatedFat);
            row.per100->sale = within(product->salt);
        }
    } catch (const Error &) {
        // The error may come after some rows were filled, so the extras of all rows are cleared,
        // even those held before the call; kcal, proteine, lipidi and carboidrati stay.
        for (MealRow &row : composition.rows) {
            if (row.per100)
                for (const ExtraNutrient &extra : extraNutrients)
                    (*row.per100).*extra.field = std::nullopt;
        }
    }
}

} // namespace pastimo
