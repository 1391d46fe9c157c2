// The two compositions the diary's kill soak saves, shared by the saving worker and the test.
#pragma once

#include "core/diary/Composition.h"

#include <QString>

namespace pastimo::soak {

// The two compositions every save writes one of; they differ in every row and in the profile,
// so a day holding rows of both is seen at once. The test builds the same two.
inline Composition soakComposition(char letter)
{
    Composition c;
    const bool a = letter == 'A';
    for (int i = 0; i < mealRowCount; ++i) {
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = QStringLiteral("%1 alimento %2 'così' #%3").arg(QChar(letter)).arg(i + 1).arg(i);
        row.grams = QString::number(a ? 10 * (i + 1) : 7 * (i + 2));
        if ((i % 3 == 0) == a)
            row.per100 = Per100{Currency{(a ? 1000 : 2000) * (i + 1)}, Currency{50000},
                                std::nullopt, Currency{a ? 12345 : 54321}};
    }
    c.profile.sex = a ? 0 : 1;
    c.profile.weight = a ? QStringLiteral("72,5") : QStringLiteral("58");
    c.profile.requirement = a ? QStringLiteral("2345") : QStringLiteral("1890");
    return c;
}

} // namespace pastimo::soak
