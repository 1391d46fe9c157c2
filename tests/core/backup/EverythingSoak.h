// The two exports the kill soak imports one after the other, shared by the importing worker and
// the test: the same foods and days, with other values in each.
#pragma once

#include "core/diary/Composition.h"
#include "core/foods/FoodFields.h"

#include <QDate>
#include <QString>

namespace pastimo::soak {

inline constexpr int soakFoods = 150;
inline constexpr int soakDays = 60;
inline const QDate soakFirstDay{2020, 3, 1};

inline QString soakFoodName(int i)
{
    return QStringLiteral("Piatto \"%1\" #%2 di Niccolò 🍝").arg(i % 7).arg(i);
}

inline FoodValues soakFood(char letter, int i)
{
    const double shift = letter == 'A' ? 0 : 0.5;
    FoodValues values;
    values.name = soakFoodName(i);
    values.numbers = {100, 50 + shift, 5 + i % 10, 3 + shift, 20, 100 + i + shift};
    return values;
}

inline Composition soakDay(char letter, int day)
{
    Composition c;
    const int rows = letter == 'A' ? 3 : 5;
    for (int i = 0; i < rows; ++i) {
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = soakFoodName(day + i);
        row.grams = QString::number(letter == 'A' ? 100 + i : 70 + day % 9);
        row.per100 = Per100{Currency{10000 * (day + i + (letter == 'A' ? 0 : 1))}, Currency{5000},
                            std::nullopt, Currency{letter == 'A' ? 1234 : 4321}};
    }
    c.profile.weight = QString::number(letter == 'A' ? 70 : 71);
    return c;
}

} // namespace pastimo::soak
