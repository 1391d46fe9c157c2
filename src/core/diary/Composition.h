// A day's composition: the nineteen meal rows and the profile, as texts the main window shows.
#pragma once

#include "arith/Currency.h"

#include <QString>
#include <array>
#include <optional>

namespace pastimo {

class Connection;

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
    // Grams per 100 g of what a packaged food's label gives beyond the four; nullopt where the
    // food gives none.
    std::optional<Currency> zuccheri = {};
    std::optional<Currency> fibre = {};
    std::optional<Currency> grassiSaturi = {};
    std::optional<Currency> sale = {};

    bool operator==(const Per100 &) const = default;
};

// Sugars, fibre, saturated fat and salt, in the order the summary and the pages show them.
struct ExtraNutrient
{
    const char *name; // Italian, as a column is headed
    std::optional<Currency> Per100::*field;
};
inline constexpr int extraCount = 4;
inline constexpr std::array<ExtraNutrient, extraCount> extraNutrients = {{
    {"Zuccheri", &Per100::zuccheri},
    {"Fibre", &Per100::fibre},
    {"Grassi saturi", &Per100::grassiSaturi},
    {"Sale", &Per100::sale},
}};
// The most a value per 100 g can be: a diary keeps none above it, nor below zero.
inline constexpr Currency extraPer100Limit{1000000};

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

// Takes each named food's sugars, fibre, saturated fat and salt from the food file's products,
// for the rows that have values per 100 g. Values outside 0-100 g are left out, as the food
// file holds them only when changed outside the program; so is everything when the products
// cannot be read: these values are an addition, and a day is kept without them.
void takeExtras(Composition &composition, const Connection &foods);

} // namespace pastimo
