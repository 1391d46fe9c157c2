#include "core/diary/DaySummary.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Extended.h"

#include <cstdint>
#include <limits>

namespace pastimo {

namespace {

// Reference ranges for an adult, from the Italian intake levels: shares of energy in %.
constexpr Currency kLipidiLow{200000};
constexpr Currency kLipidiHigh{350000};
constexpr Currency kCarboidratiLow{450000};
constexpr Currency kCarboidratiHigh{600000};

// A row's figure beyond this counts the row as invalid: then no meal or day total, nor the
// energy of the macronutrients (at most 16.75 kcal per gram over nineteen rows), can leave the
// range of an amount, and the summary never fails whatever text a saved day holds.
constexpr std::int64_t kRowLimit = std::numeric_limits<std::int64_t>::max() / 320;

// A ratio to a raw count of per cent: x 100 for the per cent, x 10 000 for the raw count.
constexpr Extended kPercentRaw = 1000000;

bool withinRowLimit(Currency value)
{
    return value.raw <= kRowLimit && value.raw >= -kRowLimit;
}

// A portion's figure from its grams and the food's value per 100 g, in the steps calcolacalorie
// takes, so that the summary shows what the window shows. Nothing when it does not fit.
std::optional<Currency> portion(Currency grams, std::optional<Currency> per100)
{
    if (!per100)
        return Currency{};
    const Extended g = load(grams);
    const Extended k = load(*per100);
    Extended r = k / 100;
    r = r * g;
    r = r / 10000;
    return roundToRawCount(r);
}

// Sums in order, as somma does. The row limit keeps every sum here within range.
template<typename Range, typename Value>
Currency sum(const Range &items, Value value)
{
    Extended total = 0;
    for (const auto &item : items)
        total = total + load(value(item));
    return store(total);
}

// factor kcal/g x grams, in kcal; nothing when it does not fit.
std::optional<Currency> scaled(Currency factor, Currency grams)
{
    Extended r = load(factor);
    r = r * load(grams);
    r = r / 10000;
    return roundToRawCount(r);
}

// part / whole x 100, in %; nothing when it does not fit (whole > 0).
std::optional<Currency> percentOf(Currency part, Currency whole)
{
    Extended r = load(part);
    r = divide(r, load(whole));
    r = r * kPercentRaw;
    return roundToRawCount(r);
}

// The amount a text holds, or nothing.
std::optional<Currency> amountOf(const QString &text)
{
    try {
        return ParseCurrency(text.toStdString());
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

RangeMark markOf(Currency value, Currency low, Currency high)
{
    if (value < low)
        return RangeMark::Below;
    if (value > high)
        return RangeMark::Above;
    return RangeMark::Within;
}

SummaryRow summarizeRow(int number, const MealRow &row)
{
    SummaryRow out;
    out.row = number;
    out.food = row.food;
    out.grams = row.grams;
    // An empty grams text counts as zero, as in the window.
    const std::optional<Currency> grams =
        row.grams.isEmpty() ? std::optional<Currency>(Currency{}) : amountOf(row.grams);
    out.unknownFood = !row.food.isEmpty() && !row.per100;
    if (!grams) {
        out.gramsInvalid = true;
        return out;
    }
    if (!row.per100)
        return out;

    const auto kcal = portion(*grams, row.per100->kcal);
    const auto proteine = portion(*grams, row.per100->proteine);
    const auto lipidi = portion(*grams, row.per100->lipidi);
    const auto carboidrati = portion(*grams, row.per100->carboidrati);
    for (const auto &figure : {kcal, proteine, lipidi, carboidrati}) {
        if (!figure || !withinRowLimit(*figure)) {
            out.gramsInvalid = true; // too large for any figure to be computed
            return out;
        }
    }
    out.amounts = {*kcal, *proteine, *lipidi, *carboidrati};
    return out;
}

constexpr std::array<Currency Nutrients::*, 4> kNutrientFields = {
    &Nutrients::kcal, &Nutrients::proteine, &Nutrients::lipidi, &Nutrients::carboidrati};

// One decimal, halves away from zero; no sign on a figure that rounds to zero, and a '+' on one
// above it when asked. Kcal drop a decimal zero ("128"), as the window's rows write them.
enum class Sign { OnlyMinus, Both };
enum class Zero { Kept, Dropped };
QString roundedText(Currency value, Sign sign, Zero zero)
{
    const std::uint64_t magnitude =
        value.raw < 0 ? std::uint64_t(-(value.raw + 1)) + 1 : std::uint64_t(value.raw);
    std::uint64_t tenths = magnitude / 1000;
    if (magnitude % 1000 >= 500)
        ++tenths;
    QString text;
    if (tenths != 0 && value.raw < 0)
        text += u'-';
    else if (tenths != 0 && sign == Sign::Both)
        text += u'+';
    text += QString::number(tenths / 10);
    if (tenths % 10 != 0 || zero == Zero::Kept)
        text += QLatin1Char(decimalSeparator()) + QString::number(tenths % 10);
    return text;
}

bool rowCounts(const MealRow &row)
{
    return !row.food.isEmpty() || !(row.grams.isEmpty() || row.grams == u"0");
}

} // namespace

DaySummary summarize(const Composition &composition)
{
    DaySummary day;
    for (std::size_t m = 0; m < mealSpans.size(); ++m) {
        const MealSpan &span = mealSpans[m];
        MealSummary &meal = day.meals[m];
        meal.name = QString::fromUtf8(span.name);
        for (int number = span.firstRow; number <= span.lastRow; ++number) {
            const MealRow &row = composition.rows[static_cast<std::size_t>(number - 1)];
            if (!rowCounts(row))
                continue;
            meal.rows.push_back(summarizeRow(number, row));
        }
    }
    for (Currency Nutrients::*field : kNutrientFields) {
        for (MealSummary &meal : day.meals)
            meal.total.*field =
                sum(meal.rows, [&](const SummaryRow &r) { return r.amounts.*field; });
        day.total.*field = sum(day.meals, [&](const MealSummary &m) { return m.total.*field; });
    }

    // Within range by the row limit.
    const Currency proteineKcal = *scaled(kcalPerGramProteine, day.total.proteine);
    const Currency lipidiKcal = *scaled(kcalPerGramLipidi, day.total.lipidi);
    const Currency carboidratiKcal = *scaled(kcalPerGramCarboidrati, day.total.carboidrati);
    const std::array<Currency, 3> macroKcal = {proteineKcal, lipidiKcal, carboidratiKcal};
    day.macroKcal = sum(macroKcal, [](Currency c) { return c; });

    day.lipidi.low = kLipidiLow;
    day.lipidi.high = kLipidiHigh;
    day.carboidrati.low = kCarboidratiLow;
    day.carboidrati.high = kCarboidratiHigh;
    const std::optional<Currency> weight = amountOf(composition.profile.weight);
    std::optional<Currency> proteineLow;
    std::optional<Currency> proteineHigh;
    if (weight && weight->raw > 0) {
        proteineLow = scaled(proteinePerKgLow, *weight);
        proteineHigh = scaled(proteinePerKgHigh, *weight);
    }
    if (proteineLow && proteineHigh) {
        day.proteine.low = *proteineLow;
        day.proteine.high = *proteineHigh;
        day.proteineFromWeight = true;
    }

    // Shares only of a day that gives energy: an empty day has none to share.
    if (day.macroKcal.raw > 0) {
        const auto p = percentOf(proteineKcal, day.macroKcal);
        const auto l = percentOf(lipidiKcal, day.macroKcal);
        const auto c = percentOf(carboidratiKcal, day.macroKcal);
        if (p && l && c) {
            day.proteine.percent = *p;
            day.lipidi.percent = *l;
            day.carboidrati.percent = *c;
            day.lipidi.mark = markOf(*l, kLipidiLow, kLipidiHigh);
            day.carboidrati.mark = markOf(*c, kCarboidratiLow, kCarboidratiHigh);
            if (proteineLow && proteineHigh)
                day.proteine.mark = markOf(day.total.proteine, *proteineLow, *proteineHigh);
        }
    }

    const std::optional<Currency> requirement = amountOf(composition.profile.requirement);
    if (requirement && requirement->raw > 0) {
        day.requirement = *requirement;
        Extended difference = load(day.total.kcal);
        difference = difference - load(*requirement);
        day.difference = roundToRawCount(difference);
        if (day.difference)
            day.differencePercent = percentOf(*day.difference, *requirement);
    }
    return day;
}

QString kcalText(Currency kcal)
{
    return roundedText(kcal, Sign::OnlyMinus, Zero::Dropped);
}

QString gramsText(Currency grams)
{
    return roundedText(grams, Sign::OnlyMinus, Zero::Kept);
}

QString percentText(Currency percent)
{
    return roundedText(percent, Sign::OnlyMinus, Zero::Kept);
}

QString markText(RangeMark mark)
{
    switch (mark) {
    case RangeMark::Below:
        return QStringLiteral("sotto");
    case RangeMark::Within:
        return QStringLiteral("entro");
    case RangeMark::Above:
        return QStringLiteral("sopra");
    case RangeMark::Unknown:
        break;
    }
    return {};
}

QString signedKcalText(Currency kcal)
{
    return roundedText(kcal, Sign::Both, Zero::Dropped);
}

QString signedPercentText(Currency percent)
{
    return roundedText(percent, Sign::Both, Zero::Kept);
}

QString gramsRangeText(Currency low, Currency high)
{
    return gramsText(low) + u'\x2013' + gramsText(high);
}

QString percentRangeText(Currency low, Currency high)
{
    return QString::fromStdString(FormatCurrency(low)) + u'\x2013' +
           QString::fromStdString(FormatCurrency(high));
}

QString proteineReferenceText(const DaySummary &day)
{
    if (day.proteineFromWeight)
        return gramsRangeText(day.proteine.low, day.proteine.high) + QStringLiteral(" g al giorno");
    return gramsRangeText(proteinePerKgLow, proteinePerKgHigh) +
           QStringLiteral(" g per kg di peso");
}

QString requirementText(const DaySummary &day)
{
    if (!day.requirement || !day.difference || !day.differencePercent)
        return {};
    return QStringLiteral("Fabbisogno %1 kcal, mangiate %2 kcal: differenza %3 kcal (%4 %)")
        .arg(kcalText(*day.requirement), kcalText(day.total.kcal), signedKcalText(*day.difference),
             signedPercentText(*day.differencePercent));
}

} // namespace pastimo
