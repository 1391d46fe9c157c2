// A day's composition: the nineteen meal rows and the profile, as texts the main window shows.
#pragma once

#include "arith/Currency.h"

#include <QString>
#include <array>
#include <optional>

namespace pastimo {

inline constexpr int mealRowCount = 19;
inline constexpr int mealCount = 4;

// The rows of each meal, counted from 1: breakfast 1-4, lunch 5-9, dinner 10-14, snacks 15-19.
struct MealSpan
{
    const char *name; // Italian, as the summary and the pages title the meal
    int firstRow;
    int lastRow;
};
inline constexpr std::array<MealSpan, mealCount> mealSpans = {{
    {"Colazione", 1, 4},
    {"Pranzo", 5, 9},
    {"Cena", 10, 14},
    {"Spuntini e condimenti", 15, 19},
}};

// A food's values per 100 g, as amounts; nullopt where the food holds no value.
struct Per100
{
    std::optional<Currency> kcal;
    std::optional<Currency> proteine;
    std::optional<Currency> lipidi;
    std::optional<Currency> carboidrati;

    bool operator==(const Per100 &) const = default;
};

struct MealRow
{
    QString food;  // the list's text as shown
    QString grams; // the grams text as shown
    // The food's values when the composition was taken; nullopt when the text named no food.
    std::optional<Per100> per100;

    bool operator==(const MealRow &) const = default;
};

struct Profile
{
    int sex = 0; // 0 man, 1 woman, -1 none
    QString height = QStringLiteral("174");
    QString weight = QStringLiteral("85");
    QString age = QStringLiteral("30");
    int build = 2;    // 0 slender .. 3 sturdy, -1 none
    int activity = 1; // 0 light .. 2 heavy, -1 none
    // The results as shown.
    QString requirement = QStringLiteral("0");
    QString idealWeight = QStringLiteral("0");
    QString bmi = QStringLiteral("0");

    bool operator==(const Profile &) const = default;
};

struct Composition
{
    std::array<MealRow, mealRowCount> rows;
    Profile profile;

    bool operator==(const Composition &) const = default;
    // Equal in what the user typed and chose: the rows' texts and the profile. The values per
    // 100 g, taken from the food table, do not count.
    bool sameInputs(const Composition &other) const;
    // No row holds a food or grams other than empty or "0".
    bool rowsEmpty() const;
};

} // namespace pastimo
