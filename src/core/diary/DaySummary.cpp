#include "core/diary/DaySummary.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Extended.h"
#include "arith/Nutrition.h"

#include <QStringList>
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
    return roundToRawCount(portionValue(grams, *per100));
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

// A row's sugars, fibre, saturated fat and salt. A row without a food has none to give and counts
// as zero; a food without the value, or whose grams are no amount, gives none.
ExtraAmounts rowExtras(const MealRow &row, const SummaryRow &summary)
{
    ExtraAmounts out;
    if (row.food.isEmpty()) {
        out.fill(PartialAmount{Currency{}, false});
        return out;
    }
    out.fill(PartialAmount{std::nullopt, true});
    if (!row.per100 || summary.gramsInvalid)
        return out;
    const std::optional<Currency> grams =
        row.grams.isEmpty() ? std::optional<Currency>(Currency{}) : amountOf(row.grams);
    if (!grams)
        return out;
    for (std::size_t i = 0; i < extraNutrients.size(); ++i) {
        const std::optional<Currency> &per100 = (*row.per100).*extraNutrients[i].field;
        if (!per100)
            continue;
        const std::optional<Currency> figure = portion(*grams, per100);
        if (figure && withinRowLimit(*figure))
            out[i] = {*figure, false};
    }
    return out;
}

bool givesExtras(const MealRow &row)
{
    if (row.food.isEmpty() || !row.per100)
        return false;
    for (const ExtraNutrient &extra : extraNutrients)
        if ((*row.per100).*extra.field)
            return true;
    return false;
}

// The sum of the rows' figures in order, as the other nutrients are summed, over the rows of a
// food; a food without the value makes the sum incomplete, and no food with it leaves none.
template<typename Rows>
PartialAmount extraSum(const Rows &rows, std::size_t index)
{
    Extended total = 0;
    bool given = false;
    bool missing = false;
    for (const SummaryRow *row : rows) {
        if (row->food.isEmpty())
            continue;
        const PartialAmount &figure = row->extras[index];
        if (figure.amount) {
            total = total + load(*figure.amount);
            given = true;
        } else {
            missing = true;
        }
    }
    if (!given)
        return {missing ? std::nullopt : std::optional<Currency>(Currency{}), missing};
    return {store(total), missing};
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
            SummaryRow &summary = meal.rows.emplace_back(summarizeRow(number, row));
            summary.extras = rowExtras(row, summary);
            day.hasExtras = day.hasExtras || givesExtras(row);
        }
    }
    std::vector<const SummaryRow *> dayRows;
    for (MealSummary &meal : day.meals) {
        std::vector<const SummaryRow *> mealRows;
        for (const SummaryRow &row : meal.rows)
            mealRows.push_back(&row);
        dayRows.insert(dayRows.end(), mealRows.begin(), mealRows.end());
        for (std::size_t i = 0; i < extraNutrients.size(); ++i)
            meal.extras[i] = extraSum(mealRows, i);
    }
    for (std::size_t i = 0; i < extraNutrients.size(); ++i)
        day.extras[i] = extraSum(dayRows, i);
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

QString partialGramsText(const PartialAmount &figure)
{
    if (!figure.amount)
        return QStringLiteral("—");
    return figure.incomplete ? QStringLiteral("≥ ") + gramsText(*figure.amount)
                             : gramsText(*figure.amount);
}

QString extrasNote(const DaySummary &day)
{
    if (!day.hasExtras)
        return {};
    for (const PartialAmount &figure : day.extras) {
        if (figure.incomplete)
            return QStringLiteral("Zuccheri, fibre, grassi saturi e sale: «—» dove l'alimento "
                                  "non ne dà il valore; «≥» davanti a un totale incompleto, che "
                                  "somma solo gli alimenti che lo danno.");
    }
    return {};
}

QString extrasTotalText(const DaySummary &day)
{
    if (!day.hasExtras)
        return {};
    QStringList parts;
    for (std::size_t i = 0; i < extraNutrients.size(); ++i) {
        const PartialAmount &figure = day.extras[i];
        QString part =
            QString::fromUtf8(extraNutrients[i].name).toLower() + u' ' + partialGramsText(figure);
        if (figure.amount)
            part += QStringLiteral(" g");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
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
