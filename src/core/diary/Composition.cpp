#include "core/diary/Composition.h"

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
        if (!row.food.isEmpty() || !(row.grams.isEmpty() || row.grams == u"0"))
            return false;
    }
    return true;
}

} // namespace pastimo
