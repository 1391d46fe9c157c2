/*
 * Turns texts of weights, ages, heights and food values into energy, weight and body-mass figures,
 * again as text. Amounts are read as raw counts, loaded into Extended, worked on one operation per
 * statement and rounded back by store before formatting. Fixed tables supply the factors for sex,
 * age, activity and build, and a choice outside them counts as zero. Conversion and arithmetic
 * errors reach the caller, except in pesoidea.
 */
#include "arith/Nutrition.h"

#include "arith/Currency.h"
#include "arith/Errors.h"
#include "arith/Extended.h"

#include <array>
#include <cstdint>
#include <limits>

namespace pastimo {

namespace {

constexpr int kMan = 0;
constexpr int kWoman = 1;

// Energy per kilogram (raw count) and constant (kcal) by age band, for man and woman.
struct EnergyBand
{
    int fromAge;
    std::array<std::int64_t, 2> perKilogram;
    std::array<std::int64_t, 2> constant;
};
// Rows must stay in ascending age order, because energyFactors keeps the last one reached: 45
// passes 13 and 30 and ends with the 30 row.
constexpr std::array<EnergyBand, 4> kEnergyBands = {{
    {13, {153000, 147000}, {679, 496}},
    {30, {116000, 87000}, {879, 829}},
    {60, {119000, 92000}, {700, 688}},
    {75, {84000, 98000}, {819, 624}},
}};

// Activity factor (raw count) by activity and sex from kActivityFromAge; from
// kSeniorFromAge one factor per sex whatever the activity; below kActivityFromAge none.
constexpr int kActivityFromAge = 13;
constexpr int kSeniorFromAge = 60;
constexpr std::array<std::array<std::int64_t, 2>, 3> kActivityFactors = {{
    {15500, 15600}, // light
    {17800, 16400}, // moderate
    {21000, 18200}, // heavy
}};
constexpr std::array<std::int64_t, 2> kSeniorActivityFactors = {15100, 15600};

// Ideal body-mass factor (raw count, kg per square metre) by build.
constexpr std::array<std::int64_t, 4> kBuildFactors = {217000, 237000, 243000, 249000};

// BMI classes by their lowest raw count.
struct BmiClass
{
    std::int64_t from;
    const char *text;
};
// The first row's minimum admits any value; ascending order lets the last row reached win.
constexpr std::array<BmiClass, 4> kBmiClasses = {{
    {std::numeric_limits<std::int64_t>::min(), "Sottopeso"},
    {185000, "Normopeso"},
    {250000, "Sovrappeso"},
    {300000, "Obeso"},
}};

constexpr const char *kMissingWeightOrAge = "Inserire peso ed et\xc3\xa0";
constexpr const char *kMissingHeight = "Inserire un valore in cm per l'altezza";

// Two raw-count scales multiplied, 10000 * 10000.
constexpr Extended kHundredMillion = 100000000;

Currency amountOrZero(std::string_view text)
{
    return text.empty() ? Currency{} : ParseCurrency(text);
}

void show(const MessageFn &message, const char *text)
{
    if (message)
        message(text);
}

template<typename Table>
bool validIndex(const Table &table, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

struct EnergyFactors
{
    std::int64_t perKilogram = 0;
    std::int64_t constant = 0;
    std::int64_t activity = 0;
};

EnergyFactors energyFactors(int sex, int age, int activity)
{
    EnergyFactors factors;
    // Without a sex all factors stay zero, so fabbenerg's result is zero too.
    if (sex != kMan && sex != kWoman)
        return factors;
    const auto s = static_cast<std::size_t>(sex);
    for (const EnergyBand &band : kEnergyBands) {
        if (age >= band.fromAge) {
            factors.perKilogram = band.perKilogram[s];
            factors.constant = band.constant[s];
        }
    }
    if (age >= kSeniorFromAge)
        factors.activity = kSeniorActivityFactors[s];
    else if (age >= kActivityFromAge && validIndex(kActivityFactors, activity))
        factors.activity = kActivityFactors[static_cast<std::size_t>(activity)][s];
    return factors;
}

} // namespace

// 150 g at 52 per 100 g load as 1500000 and 520000; the steps give 5200, 7800000000 and 780000,
// which is 78. Reordering them could change the roundings.
Extended portionValue(Currency grams, Currency per100)
{
    const Extended g = load(grams);
    const Extended k = load(per100);
    Extended r = k / 100;
    r = r * g;
    r = r / 10000;
    return r;
}

std::string calcolacalorie(std::string_view grams, std::string_view kcal100)
{
    const Currency g = amountOrZero(grams);
    const Currency k = amountOrZero(kcal100);
    return FormatCurrency(store(portionValue(g, k)));
}

std::string somma(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                  std::string_view e)
{
    Extended total = load(amountOrZero(a));
    // The running total may leave the raw count's range; only store checks the final one.
    total = total + load(amountOrZero(b));
    total = total + load(amountOrZero(c));
    total = total + load(amountOrZero(d));
    total = total + load(amountOrZero(e));
    return FormatCurrency(store(total));
}

std::string fabbenerg(int sex, std::string_view age, int activity, std::string_view weight,
                      const MessageFn &message)
{
    if (age.empty() || weight.empty()) {
        show(message, kMissingWeightOrAge);
        return "0";
    }
    const std::int32_t years = ParseInteger(age);
    const EnergyFactors factors = energyFactors(sex, years, activity);
    const Extended w = load(ParseCurrency(weight));

    const Extended perKilogram = w * static_cast<Extended>(factors.perKilogram);
    // Raw weight times raw factor carries a scale of 10^8, so the constant is raised to match. A
    // man of 30, 70 kg, light activity: 81200000000 + 87900000000, times 15500, over 10^8 gives
    // 26210500, shown as 2621.
    const Extended constant = static_cast<Extended>(factors.constant) * kHundredMillion;
    Extended r = perKilogram + constant;
    r = r * static_cast<Extended>(factors.activity);
    r = r / kHundredMillion;
    return FormatCurrencyFixed(store(r), 0);
}

std::string pesoidea(std::string_view height, int build, const MessageFn &message)
{
    if (height.empty()) {
        show(message, kMissingHeight);
        return "0";
    }
    const Extended b = validIndex(kBuildFactors, build)
                           ? static_cast<Extended>(kBuildFactors[static_cast<std::size_t>(build)])
                           : 0;
    try {
        const Extended h = load(ParseCurrency(height));
        // For 170 cm and build 1, the squared height reaches 289000000 (2.89 square metres times
        // 10^8); the factor then brings 684930, shown as 68.
        Extended r = h / 100;
        r = r * h;
        r = r / 100;
        r = r * b;
        r = r / kHundredMillion;
        return FormatCurrencyFixed(store(r), 0);
    } catch (const Error &) {
        return {}; // a height that cannot be used gives no ideal weight, without a message
    }
}

std::string calcoloBMi(std::string_view height, std::string_view weight)
{
    const Extended w = load(ParseCurrency(weight));
    const Extended h = load(ParseCurrency(height));
    // With 170 cm and 70 kg this becomes 289000000 after the division, and the quotient times 10^8
    // is stored as 242215, a BMI of 24.2215. A zero height makes divide throw.
    Extended squared = h * h;
    squared = squared / 10000;
    Extended r = divide(w, squared);
    r = r * kHundredMillion;
    const Currency bmi = store(r);

    const char *label = kBmiClasses.front().text;
    // The class follows the four-decimal value, not the shown one: 24.96 is shown rounded to 25.0
    // but stays Normopeso.
    for (const BmiClass &bmiClass : kBmiClasses) {
        if (bmi.raw >= bmiClass.from)
            label = bmiClass.text;
    }
    return FormatCurrencyFixed(bmi, 1) + ' ' + label;
}

} // namespace pastimo
