// Days to print and export: compositions with values per 100 g of our choosing, summarized.
#pragma once

#include "arith/DecimalSeparator.h"
#include "core/diary/DaySummary.h"
#include "core/report/Report.h"

#include <QDate>
#include <QString>
#include <vector>

namespace report_fixture {

// Values per 100 g in tenths: 465 is 46,5.
inline pastimo::Per100 per100(int kcal, int proteine, int lipidi, int carboidrati)
{
    auto amount = [](int tenths) { return pastimo::Currency{std::int64_t(tenths) * 1000}; };
    return {amount(kcal), amount(proteine), amount(lipidi), amount(carboidrati)};
}

// Grams as the user types them with the current separator: "12" or "12,5".
inline QString grams(int whole, int tenths = -1)
{
    QString text = QString::number(whole);
    if (tenths >= 0)
        text += QLatin1Char(pastimo::decimalSeparator()) + QString::number(tenths);
    return text;
}

inline void setRow(pastimo::Composition &c, int row, const QString &food, const QString &g,
                   std::optional<pastimo::Per100> values)
{
    c.rows[row - 1] = {food, g, values};
}

inline pastimo::Profile profile(const QString &requirement)
{
    pastimo::Profile p;
    p.sex = 0;
    p.height = QStringLiteral("174");
    p.weight = QStringLiteral("85");
    p.age = QStringLiteral("30");
    p.build = 2;
    p.activity = 1;
    p.requirement = requirement;
    p.idealWeight = QStringLiteral("70");
    p.bmi = QStringLiteral("28") + QLatin1Char(pastimo::decimalSeparator()) +
            QStringLiteral("1 Sovrappeso");
    return p;
}

// A day as one is eaten: every meal, an empty row between two full ones, a food no longer in
// the table and grams with a decimal.
inline pastimo::Composition sampleDay()
{
    pastimo::Composition c;
    setRow(c, 1, QStringLiteral("Latte parzialmente scremato"), grams(200),
           per100(460, 35, 15, 50));
    // Row 2 left empty.
    setRow(c, 3, QStringLiteral("Fette biscottate"), grams(30), per100(4100, 113, 60, 823));
    setRow(c, 5, QStringLiteral("Pasta di semola"), grams(80), per100(3530, 109, 14, 791));
    setRow(c, 6, QStringLiteral("Pomodori"), grams(150), per100(170, 10, 2, 35));
    setRow(c, 7, QStringLiteral("Olio extravergine d'oliva"), grams(12, 5),
           per100(8990, 0, 999, 0));
    setRow(c, 10, QStringLiteral("Merluzzo"), grams(200), per100(710, 170, 3, 0));
    setRow(c, 11, QStringLiteral("Zucchine"), grams(250), per100(110, 13, 1, 14));
    setRow(c, 15, QStringLiteral("Tisana della nonna"), grams(250), std::nullopt);
    setRow(c, 16, QStringLiteral("Mela"), grams(150), per100(450, 2, 1, 100));
    c.profile = profile(QStringLiteral("2520"));
    return c;
}

// A name of 255 characters starting with the row's number: in words, or one unbroken word.
inline QString longName(int row, bool words)
{
    QString name = QStringLiteral("R%1 ").arg(row, 2, 10, QLatin1Char('0'));
    const QString filler = words ? QStringLiteral("pane casereccio integrale ai cereali misti ")
                                 : QStringLiteral("Semidimalto");
    while (name.size() < 255)
        name += filler;
    name.truncate(255);
    if (name.endsWith(QLatin1Char(' ')))
        name[254] = QLatin1Char('x');
    return name;
}

// All nineteen rows full, every name 255 characters long.
inline pastimo::Composition fullDay()
{
    pastimo::Composition c;
    for (int row = 1; row <= pastimo::mealRowCount; ++row)
        setRow(c, row, longName(row, row % 2 == 1), grams(100 + row * 7, row % 10),
               per100(1000 + row * 131, 50 + row * 9, 30 + row * 7, 200 + row * 23));
    c.profile = profile(QStringLiteral("2520"));
    return c;
}

// One food whose grams give the day's total: kcal = grams, and a tenth of them of each
// macronutrient.
inline pastimo::Composition plainDay(int g, const QString &requirement)
{
    pastimo::Composition c;
    setRow(c, 5, QStringLiteral("Minestrone"), grams(g), per100(1000, 100, 100, 100));
    c.profile = profile(requirement);
    return c;
}

inline pastimo::ReportDay day(QDate date, const pastimo::Composition &c)
{
    return {date, c, pastimo::summarize(c)};
}

} // namespace report_fixture
