// The summary of a day: kcal and macronutrients per row, meal and day, the shares of energy
// and the requirement against what was eaten, all in exact amounts.
#pragma once

#include "core/diary/Composition.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace pastimo {

// Energy per gram of each macronutrient, in kcal: the factors of the Italian food tables.
inline constexpr Currency kcalPerGramProteine{40000};
inline constexpr Currency kcalPerGramLipidi{90000};
inline constexpr Currency kcalPerGramCarboidrati{37500};
// The proteins' reference range, in grams per kilogram of body weight: the reference of the
// Italian intake levels, and twice it as the usual upper guide.
inline constexpr Currency proteinePerKgLow{9000};
inline constexpr Currency proteinePerKgHigh{18000};

struct Nutrients
{
    Currency kcal;
    Currency proteine;    // grams
    Currency lipidi;      // grams
    Currency carboidrati; // grams

    bool operator==(const Nutrients &) const = default;
};

// A figure of a nutrient that not every food gives (sugars, fibre, saturated fat, salt), in
// grams. A row has one when its food gives the value; a meal's or a day's is the sum of the rows
// that have one, and is incomplete when some food of the meal or day has none.
struct PartialAmount
{
    std::optional<Currency> amount; // nothing: no food counted gives the value
    bool incomplete = false;        // some food counted gives none: the sum is a lower bound

    bool operator==(const PartialAmount &) const = default;
};
using ExtraAmounts = std::array<PartialAmount, extraCount>; // in the order of extraNutrients

struct SummaryRow
{
    int row = 0; // 1..19
    QString food;
    QString grams;
    Nutrients amounts;
    // The grams text is no amount (pasted text): the row counts as zero and says so.
    bool gramsInvalid = false;
    // The food was not in the table when the values were taken.
    bool unknownFood = false;
    ExtraAmounts extras = {};
};

struct MealSummary
{
    QString name;
    std::vector<SummaryRow> rows; // the rows that hold a food or grams, in order
    Nutrients total;
    ExtraAmounts extras = {};
};

enum class RangeMark { Below, Within, Above, Unknown };

struct ShareSummary
{
    Currency percent; // share of the energy from the three macronutrients, in %
    Currency low;     // the reference range, in % of energy (proteins: grams, see below)
    Currency high;
    RangeMark mark = RangeMark::Unknown;
};

struct DaySummary
{
    std::array<MealSummary, mealCount> meals;
    Nutrients total;
    // Energy of the macronutrients by their factors, in kcal.
    Currency macroKcal;
    ShareSummary proteine; // low/high in grams for the day: 0.9 and 1.8 g per kg of body weight
    bool proteineFromWeight = false; // the profile gives a weight, and low/high come from it
    ShareSummary lipidi;             // 20-35 % of energy
    ShareSummary carboidrati;        // 45-60 % of energy
    // The requirement shown in the profile, when it is an amount above zero.
    std::optional<Currency> requirement;
    std::optional<Currency> difference;        // eaten - requirement, kcal
    std::optional<Currency> differencePercent; // of the requirement
    ExtraAmounts extras = {};
    // Some food of the day gives sugars, fibre, saturated fat or salt: only then are they shown.
    bool hasExtras = false;
};

DaySummary summarize(const Composition &composition);

// Texts of the figures, with the current decimal separator: one decimal, halves rounded away
// from zero (4,05 is "4,1", -0,25 is "-0,3"), as people and spreadsheets round; a figure that
// rounds to zero has no sign. Kcal leave out a decimal zero, as the window's rows do ("128",
// "128,5"); grams and percentages always write theirs ("128,0").
QString kcalText(Currency kcal);
QString gramsText(Currency grams);
QString percentText(Currency percent);
// "sotto", "entro", "sopra", "" for Unknown.
QString markText(RangeMark mark);
// A difference with its sign when not zero: "+120", "-35,5", "0"; "+5,0", "-0,3", "0,0" in %.
QString signedKcalText(Currency kcal);
QString signedPercentText(Currency percent);
// A reference range, "low–high": grams with one decimal, shares of energy in their shortest form.
QString gramsRangeText(Currency low, Currency high);
QString percentRangeText(Currency low, Currency high);
// The proteins' reference: "76,5–153,0 g al giorno" from the body weight, or, when the profile
// gives no weight, "0,9–1,8 g per kg di peso".
QString proteineReferenceText(const DaySummary &day);
// A figure of sugars, fibre, saturated fat or salt: "12,3"; "≥ 12,3" for an incomplete sum;
// "—" where no food gives the value.
QString partialGramsText(const PartialAmount &figure);
// What "—" and "≥" mean, for the foot of a summary that shows either; empty otherwise.
QString extrasNote(const DaySummary &day);
// "zuccheri ≥ 12,3 g, fibre 4,0 g, grassi saturi — g, sale 1,2 g"; empty when the day shows
// no extras.
QString extrasTotalText(const DaySummary &day);

// "Fabbisogno 2520 kcal, mangiate 1188,5 kcal: differenza -1331,5 kcal (-52,8 %)"; empty
// when the profile gives no requirement.
QString requirementText(const DaySummary &day);

} // namespace pastimo
