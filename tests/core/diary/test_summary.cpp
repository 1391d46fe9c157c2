// The day summary: figures of rows, meals and day as the window computes them, the shares of
// energy against their ranges, and the requirement against what was eaten.
// Qt's headers first: moc reads this file, and stumbles on libstdc++'s <compare> when it comes
// before them.
#include <QtTest>

#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"
#include "arith/Nutrition.h"
#include "core/diary/DaySummary.h"

#include <QStringList>
#include <string>

using namespace pastimo;

namespace {

// An amount written with a point, whatever separator is in force.
Currency amount(std::string text)
{
    // Works on the by-value copy of the text. ParseCurrency reads the separator in force, so the
    // points are rewritten first: under ',' the text "3.3" is parsed as "3,3". The separator must
    // therefore be set before this is called.
    for (char &c : text) {
        if (c == '.')
            c = decimalSeparator();
    }
    return ParseCurrency(text);
}

// Values per 100 g from "kcal proteine lipidi carboidrati", point decimals, "-" for a missing
// value; nothing for the empty text (a food not in the table).
std::optional<Per100> per100(const QString &values)
{
    // Must come before the split: splitting an empty text still yields one empty part, and
    // value(1) would then read past the end of the list.
    if (values.isEmpty())
        return std::nullopt;
    // Single spaces only: two in a row would make an empty part and shift the values after it.
    // Four parts are needed, and further ones would be ignored.
    const QStringList parts = values.split(u' ');
    auto value = [&](int i) -> std::optional<Currency> {
        // A missing value stays distinct from a written 0, though both add nothing to the sums of
        // kcal and macronutrients.
        if (parts.at(i) == u"-")
            return std::nullopt;
        return amount(parts.at(i).toStdString());
    };
    // Filled by position: kcal, proteine, lipidi, carboidrati. The fields for sugars, fibre,
    // saturated fat and salt are not given here and stay empty; extras() sets them afterwards
    // through extraNutrients.
    return Per100{value(0), value(1), value(2), value(3)};
}

// The grams go in untouched, as a user would type them, so they must use the separator in force.
// The values are always written with a point and converted by amount(). An empty text of values
// makes a food that is not in the table.
MealRow food(const QString &name, const QString &grams, const QString &values)
{
    return MealRow{name, grams, per100(values)};
}

// Gives up to four decimals without trailing zeros, so 128 is "128" and 6.6 is "6,6" under a
// comma. Tests compare these texts to see the stored figure before any rounding for display.
QString full(Currency value)
{
    return QString::fromStdString(FormatCurrency(value));
}

// "kcal proteine lipidi carboidrati" in full, as rows show kcal.
QString figures(const Nutrients &n)
{
    // The order matches the one per100() reads, so an input and its expected figures can be
    // compared column by column.
    return QStringList{full(n.kcal), full(n.proteine), full(n.lipidi), full(n.carboidrati)}.join(
        u' ');
}

// The "-" tells "no figure" from a figure of zero: without a requirement the three texts are "- -
// -", while eating exactly 900 kcal gives "900 0 0". The inner call has a plain Currency and picks
// the other overload, so this does not recurse.
QString full(const std::optional<Currency> &value)
{
    return value ? full(*value) : QStringLiteral("-");
}

// "proteine lipidi carboidrati" of the day's shares in full, and their marks.
QString shares(const DaySummary &day)
{
    // The shares are compared with all the decimals they hold, such as "11,7078"; their
    // one-decimal form goes through percentText.
    return QStringList{full(day.proteine.percent), full(day.lipidi.percent),
                       full(day.carboidrati.percent)}
        .join(u' ');
}

// An unknown mark has an empty text, so the bars keep the positions apart: "|entro|entro" means no
// mark for the proteins, and "||" none at all.
QString marks(const DaySummary &day)
{
    return QStringList{markText(day.proteine.mark), markText(day.lipidi.mark),
                       markText(day.carboidrati.mark)}
        .join(u'|');
}

// A day of one food in row 7 (lunch).
Composition oneRowDay(const MealRow &row)
{
    // The other rows stay as constructed, with no food and no grams, so they do not count. Index 6
    // is row 7 because the summary numbers rows from 1.
    Composition day;
    day.rows[6] = row;
    return day;
}

} // namespace

// The decimal separator is shared by the parsing and formatting functions, so it has to be right
// before either is used. Qt Test calls a _data function before init() runs for its rows; the
// tables therefore hold texts and raw counts, and amounts are parsed in the test bodies once the
// separator is set.
class TestSummary : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each row of a table, so a row that switched to '.'
    // does not change what follows. workedDay and extras rely on it, as they set no separator
    // themselves.
    void init() { setDecimalSeparator(','); }

    void workedDay();
    // Qt Test pairs a table with its test by the "_data" suffix. Renaming one of the two alone
    // would leave the test without its columns, and QFETCH would fail.
    void rows_data();
    void rows();
    void sameRoundingAsTheWindow_data();
    void sameRoundingAsTheWindow();
    void sharesAndRequirement_data();
    void sharesAndRequirement();
    void texts_data();
    void texts();
    void dayTexts_data();
    void dayTexts();
    void extras_data();
    void extras();
};

// A day worked out on paper.
void TestSummary::workedDay()
{
    // The filled rows are spread so that each of the four meals receives at least one that counts.
    Composition c;
    c.rows[0] = food("Latte", "200", "64 3.3 3.6 4.9");  // 128   6,6  7,2   9,8
    c.rows[1] = food("Pane", "50", "275 8.1 0.5 63.5");  // 137,5 4,05 0,25  31,75
    c.rows[4] = food("Pasta", "80", "350 12 1.5 72");    // 280   9,6  1,2   57,6
    // The oil has no value for proteins and carbohydrates; both must add 0 to lunch rather than
    // make its total unknown.
    c.rows[5] = food("Olio", "10", "899 - 99.9 -");      // 89,9  0    9,99  0
    c.rows[9] = food("Pollo speziato", "100", "");       // not in the table: 0
    c.rows[10] = food("", "0", "");                      // does not count
    c.rows[14] = food("Mela", "150", "52 0.2 0.2 13.8"); // 78    0,3  0,3   20,7
    // The protein range is 0,9 to 1,8 g per kg: 0,9 x 70 = 63 and 1,8 x 70 = 126.
    c.profile.weight = QStringLiteral("70");             // proteins 63 - 126 g
    c.profile.requirement = QStringLiteral("2000");

    const DaySummary day = summarize(c);

    QCOMPARE(day.meals[0].name, QStringLiteral("Colazione"));
    QCOMPARE(day.meals[3].name, QStringLiteral("Spuntini e condimenti"));
    // A failing QCOMPARE leaves the function, so checking the size first keeps the indexing below
    // from reading rows that are not there.
    QCOMPARE(day.meals[0].rows.size(), 2u);
    // Row numbers start at 1 while the composition's array starts at 0: rows[0] is shown as row 1.
    QCOMPARE(day.meals[0].rows[0].row, 1);
    QCOMPARE(day.meals[0].rows[0].food, QStringLiteral("Latte"));
    QCOMPARE(figures(day.meals[0].rows[0].amounts), QStringLiteral("128 6,6 7,2 9,8"));
    QCOMPARE(figures(day.meals[0].rows[1].amounts), QStringLiteral("137,5 4,05 0,25 31,75"));
    // Sums of the two rows: 128 + 137,5 = 265,5 kcal, 6,6 + 4,05 = 10,65 g of proteins, 7,2 + 0,25
    // = 7,45 g of lipids, 9,8 + 31,75 = 41,55 g of carbohydrates.
    QCOMPARE(figures(day.meals[0].total), QStringLiteral("265,5 10,65 7,45 41,55"));

    QCOMPARE(figures(day.meals[1].rows[1].amounts), QStringLiteral("89,9 0 9,99 0"));
    // Pasta and oil: 280 + 89,9 = 369,9 kcal and 1,2 + 9,99 = 11,19 g of lipids; proteins and
    // carbohydrates come from the pasta alone.
    QCOMPARE(figures(day.meals[1].total), QStringLiteral("369,9 9,6 11,19 57,6"));

    // The row with no food and "0" grams, set right after this one, is left out of the list.
    QCOMPARE(day.meals[2].rows.size(), 1u);
    QCOMPARE(day.meals[2].rows[0].row, 10);
    // A named food without values keeps its row and is flagged, so its zeros can be told from real
    // ones.
    QVERIFY(day.meals[2].rows[0].unknownFood);
    QCOMPARE(figures(day.meals[2].total), QStringLiteral("0 0 0 0"));

    // The apple sits at index 14, which is row 15 and belongs to the fourth meal.
    QCOMPARE(day.meals[3].rows.size(), 1u);
    QCOMPARE(day.meals[3].rows[0].row, 15);
    QCOMPARE(figures(day.meals[3].total), QStringLiteral("78 0,3 0,3 20,7"));

    // The four meals added up: 265,5 + 369,9 + 0 + 78 = 713,4 kcal. The same sums give 10,65 + 9,6
    // + 0 + 0,3 = 20,55 g of proteins.
    QCOMPARE(figures(day.total), QStringLiteral("713,4 20,55 18,94 119,85"));

    // 4 x 20,55 + 9 x 18,94 + 3,75 x 119,85 = 82,2 + 170,46 + 449,4375
    QCOMPARE(full(day.macroKcal), QStringLiteral("702,0975"));
    // This energy, worked out from the macronutrients, differs from the 713,4 kcal summed from the
    // foods' own values. The shares divide by this one; the requirement is compared with the
    // other.
    QCOMPARE(kcalText(day.macroKcal), QStringLiteral("702,1"));
    // Shown with one decimal, halves away from zero: 4,05 g is 4,1 and 20,55 g is 20,6.
    QCOMPARE(gramsText(day.meals[0].rows[1].amounts.proteine), QStringLiteral("4,1"));
    // The day's exact sum is what gets rounded. Rounding half to even would also give 20,6 here;
    // the 4,05 g above is the case that tells the two rules apart, as it would become 4,0.
    QCOMPARE(gramsText(day.total.proteine), QStringLiteral("20,6"));
    QCOMPARE(gramsText(day.meals[0].total.proteine), QStringLiteral("10,7"));
    // 82,2 / 702,0975 = 11,70777..%, 24,27867..%, 64,01354..%
    QCOMPARE(shares(day), QStringLiteral("11,7078 24,2787 64,0135"));
    QCOMPARE(percentText(day.proteine.percent), QStringLiteral("11,7"));
    QCOMPARE(percentText(day.lipidi.percent), QStringLiteral("24,3"));
    // 64,0135 keeps its zero decimal as "64,0": percentages and grams show one decimal even when
    // it is 0, unlike kcal.
    QCOMPARE(percentText(day.carboidrati.percent), QStringLiteral("64,0"));
    // Proteins 20,55 g against 63 - 126 g; lipids within 20-35 %, carbohydrates above 60 %.
    QCOMPARE(marks(day), QStringLiteral("sotto|entro|sopra"));
    // The proteins' bounds are grams for the day, derived from the weight, although their share is
    // a percentage. The bounds of lipids and carbohydrates, below, are percentages of energy.
    QCOMPARE(gramsText(day.proteine.low), QStringLiteral("63,0"));
    QCOMPARE(gramsText(day.proteine.high), QStringLiteral("126,0"));
    QCOMPARE(full(day.lipidi.low), QStringLiteral("20"));
    QCOMPARE(full(day.carboidrati.high), QStringLiteral("60"));

    // 713,4 - 2000 = -1286,6, which is -64,33 % of 2000.
    QCOMPARE(full(day.requirement), QStringLiteral("2000"));
    // Eaten minus required, so a negative figure means less was eaten than the requirement.
    QCOMPARE(full(day.difference), QStringLiteral("-1286,6"));
    QCOMPARE(full(day.differencePercent), QStringLiteral("-64,33"));
}

// One row: whether it counts, its figures and what it says of itself. Values per 100 g are
// written with a point; expected figures with the separator in force.
void TestSummary::rows_data()
{
    // Cells are streamed in the order of the columns, and their types must match both the column
    // and the QFETCH in rows(). A plain string literal becomes a QString cell.
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("food");
    QTest::addColumn<QString>("grams");
    QTest::addColumn<QString>("values");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<QString>("figures");
    QTest::addColumn<bool>("gramsInvalid");
    QTest::addColumn<bool>("unknownFood");

    // 200 g is twice the values per 100 g: 2 x 64 = 128 kcal and 2 x 3,3 = 6,6 g of proteins.
    QTest::newRow("known food") << ',' << "Latte"
                                << "200"
                                << "64 3.3 3.6 4.9" << true << "128 6,6 7,2 9,8" << false << false;
    // 12,5 g is an eighth of 100 g: 280 / 8 = 35 kcal, 2 / 8 = 0,25 g of lipids, 60 / 8 = 7,5 g of
    // carbohydrates.
    QTest::newRow("grams with a comma")
        << ',' << "Pane"
        << "12,5"
        << "280 8 2 60" << true << "35 1 0,25 7,5" << false << false;
    // The values per 100 g are the same text as in the comma case, because amount() adapts them.
    // The grams and the expected figures must follow the separator.
    QTest::newRow("grams with a point")
        << '.' << "Pane"
        << "12.5"
        << "280 8 2 60" << true << "35 1 0.25 7.5" << false << false;
    // The comma is not skipped, which would make 125 g, and the text is not cut at it to 12 g. The
    // grams are invalid, yet the row still counts and shows zeros.
    QTest::newRow("comma under a point separator")
        << '.' << "Pane"
        << "12,5"
        << "280 8 2 60" << true << "0 0 0 0" << true << false;
    QTest::newRow("pasted text for grams") << ',' << "Pane"
                                           << "abc"
                                           << "280 8 2 60" << true << "0 0 0 0" << true << false;
    QTest::newRow("missing values count as zero")
        << ',' << "Olio"
        << "10"
        << "899 - 99.9 -" << true << "89,9 0 9,99 0" << false << false;
    // Values that are all missing still mean a food found in the table, so unknownFood stays
    // false. An empty text of values is what makes a food unknown.
    QTest::newRow("no values at all") << ',' << "Acqua"
                                      << "500"
                                      << "- - - -" << true << "0 0 0 0" << false << false;
    QTest::newRow("food not in the table") << ',' << "Pollo speziato"
                                           << "100"
                                           << "" << true << "0 0 0 0" << false << true;
    // The two flags are independent: an unknown food does not hide that its grams cannot be read.
    QTest::newRow("unknown food and pasted grams") << ',' << "Pollo speziato"
                                                   << "xy"
                                                   << "" << true << "0 0 0 0" << true << true;
    // Empty grams are read as zero and are not an error, unlike text that is no number.
    QTest::newRow("food without grams") << ',' << "Mela"
                                        << ""
                                        << "52 0.2 0.2 13.8" << true << "0 0 0 0" << false << false;
    // The name is enough for the row to count; "0" grams leave a row out only when there is no
    // food either.
    QTest::newRow("food with zero grams")
        << ',' << "Mela"
        << "0"
        << "52 0.2 0.2 13.8" << true << "0 0 0 0" << false << false;
    // Grams above zero make the row count without a food. It is not flagged as unknown, since
    // there is no name to look up.
    QTest::newRow("grams without a food") << ',' << ""
                                          << "150"
                                          << "" << true << "0 0 0 0" << false << false;
    // The figures and flags of a row that does not count are placeholders: rows() returns before
    // it reads them.
    QTest::newRow("zero grams alone") << ',' << ""
                                      << "0"
                                      << "" << false << "" << false << false;
    QTest::newRow("empty row") << ',' << ""
                               << ""
                               << "" << false << "" << false << false;
    // 900 000 000 000 g of oil: 8 091 000 000 000 kcal, more than a day's sums could hold.
    QTest::newRow("figures beyond any day") << ',' << "Olio"
                                            << "900000000000"
                                            << "899 - 99.9 -" << true << "0 0 0 0" << true << false;
}

// Puts the one row at lunch and checks it alone, then checks that the meal's and the day's totals
// equal it and that the other meals stay empty.
void TestSummary::rows()
{
    QFETCH(char, separator);
    QFETCH(QString, food);
    QFETCH(QString, grams);
    QFETCH(QString, values);
    QFETCH(bool, counts);
    QFETCH(QString, figures);
    QFETCH(bool, gramsInvalid);
    QFETCH(bool, unknownFood);
    // Has to precede the building of the day, as food() parses the values per 100 g with the
    // separator in force.
    setDecimalSeparator(separator);

    // The QFETCH variables food and figures hide the helpers of the same names; the leading ::
    // reaches the functions.
    const DaySummary day = summarize(oneRowDay(::food(food, grams, values)));
    for (int meal : {0, 2, 3})
        QVERIFY(day.meals[static_cast<std::size_t>(meal)].rows.empty());
    const MealSummary &lunch = day.meals[1];
    // With no row to look at, what remains to check is that nothing reached the day's total.
    if (!counts) {
        QVERIFY(lunch.rows.empty());
        QCOMPARE(day.total, Nutrients{});
        return;
    }
    // Stops the test here when the row is missing, because front() on an empty list is undefined.
    QCOMPARE(lunch.rows.size(), 1u);
    const SummaryRow &row = lunch.rows.front();
    QCOMPARE(row.row, 7);
    QCOMPARE(row.food, food);
    // The grams are handed on as typed, also when they cannot be read: "abc" stays "abc" beside
    // the invalid flag.
    QCOMPARE(row.grams, grams);
    QCOMPARE(::figures(row.amounts), figures);
    QCOMPARE(row.gramsInvalid, gramsInvalid);
    QCOMPARE(row.unknownFood, unknownFood);
    // With one row in the whole day, its figures, the meal's total and the day's total must be
    // equal. For invalid grams this also shows that nothing slipped into the sums.
    QCOMPARE(lunch.total, row.amounts);
    QCOMPARE(day.total, row.amounts);
}

// A row's kcal agree with the window's (calcolacalorie on the texts), also where the exact
// result lies halfway between two raw counts.
void TestSummary::sameRoundingAsTheWindow_data()
{
    // An amount is a whole count of ten-thousandths, so 0,0001 is the smallest step, and a portion
    // that falls between two steps has to be rounded.
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("grams");
    QTest::addColumn<QString>("kcal100"); // point decimals
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole") << ',' << "150"
                           << "52.5"
                           << "78,75";
    QTest::newRow("whole, point separator") << '.' << "150"
                                            << "52.5"
                                            << "78.75";
    QTest::newRow("thirds of a gram") << ',' << "33"
                                      << "52.5"
                                      << "17,325";
    // 0,35 x 7 / 100 = 0,0245 fits the four decimals exactly, so no rounding takes part.
    QTest::newRow("four decimals") << ',' << "7"
                                   << "0.35"
                                   << "0,0245";
    // 0,00005 kcal: half a raw count, to the even neighbour 0.
    QTest::newRow("half to even, down") << ',' << "1"
                                        << "0.005"
                                        << "0";
    // 0,00015 and 0,00025: both to 0,0002.
    QTest::newRow("half to even, up") << ',' << "1"
                                      << "0.015"
                                      << "0,0002";
    // 2,5 raw counts go to 2, the even neighbour. Rounding halves away from zero would give
    // 0,0003.
    QTest::newRow("half to even, stays") << ',' << "1"
                                         << "0.025"
                                         << "0,0002";
    // 1,3333 x 1,25 = 1,666625.
    QTest::newRow("half in the fifth decimal") << ',' << "125"
                                               << "1.3333"
                                               << "1,6666";
    QTest::newRow("half in the fifth decimal, point") << '.' << "125"
                                                      << "1.3333"
                                                      << "1.6666";
    // 33,3333 x 0,5 / 100 = 0,1666665, that is 1666,665 raw counts. This lies above the half and
    // goes up to 1667 under any rounding to the nearest.
    QTest::newRow("decimal grams") << ',' << "0,5"
                                   << "33.3333"
                                   << "0,1667";
    // Exactly halfway in decimals (0,00975 and 0,12525 kcal), but the window's first step, the
    // raw count over 100 (78 / 100, 1002 / 100), is not exact in binary: it falls just below,
    // or just above, and the portion follows it rather than going to the even neighbour.
    QTest::newRow("binary step below a half") << ',' << "125"
                                              << "0.0078"
                                              << "0,0097";
    // The exact result is 1252,5 raw counts, whose even neighbour is 1252. The binary step lands
    // just above the half, hence 1253.
    QTest::newRow("binary step above a half") << ',' << "125"
                                              << "0.1002"
                                              << "0,1253";
    // 884 x 9999,99 = 8839991,16 is exact, and shows that a large portion loses no decimals.
    QTest::newRow("large portion") << ',' << "999999"
                                   << "884"
                                   << "8839991,16";
}

// Computes the same portion twice, through summarize() and through calcolacalorie(), and holds
// both to one expected text.
void TestSummary::sameRoundingAsTheWindow()
{
    QFETCH(char, separator);
    QFETCH(QString, grams);
    QFETCH(QString, kcal100);
    QFETCH(QString, expected);
    setDecimalSeparator(separator);

    const Currency per100Kcal = amount(kcal100.toStdString());
    // The other three values are left missing: the test looks at the kcal alone.
    const DaySummary day = summarize(
        oneRowDay(MealRow{QStringLiteral("Cibo"), grams, Per100{per100Kcal, {}, {}, {}}}));
    // calcolacalorie takes texts, so the kcal are formatted back with the separator in force, the
    // same one the grams are written with.
    const QString window =
        QString::fromStdString(calcolacalorie(grams.toStdString(), FormatCurrency(per100Kcal)));
    // Each result is compared with the expected text rather than with the other, so two equal but
    // wrong results do not pass, and a failure shows which side moved.
    QCOMPARE(full(day.meals[1].rows.front().amounts.kcal), expected);
    QCOMPARE(window, expected);
}

// The shares of energy against their ranges (boundaries belong to the range), the proteins
// against the body weight, and the requirement, on a day of 100 g of one food.
void TestSummary::sharesAndRequirement_data()
{
    // Most rows use 45 g of proteins, 20 g of lipids and 144 g of carbohydrates, which make
    // exactly 900 kcal and shares of 20, 20 and 60 %. What changes around them is the weight, the
    // requirement or the separator.
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("values"); // per 100 g, point decimals; "" for an empty day
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("requirement");
    QTest::addColumn<QString>("macroKcal");
    QTest::addColumn<QString>("shares");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("proteinRange");
    QTest::addColumn<QString>("difference"); // "requirement difference percent", "-" for none

    // Nothing to share: no division by zero, no marks.
    QTest::newRow("empty day") << ',' << ""
                               << "85"
                               << "0"
                               << "0"
                               << "0 0 0"
                               << "||"
                               << "76,5 153"
                               << "- - -";
    // Nothing eaten still leaves the whole requirement open: 0 - 2000 = -2000 kcal, or -100 %. The
    // protein range comes from the weight alone: 0,9 x 85 = 76,5 and 1,8 x 85 = 153.
    QTest::newRow("empty day against a requirement") << ',' << ""
                                                     << "85"
                                                     << "2000"
                                                     << "0"
                                                     << "0 0 0"
                                                     << "||"
                                                     << "76,5 153"
                                                     << "2000 -2000 -100";
    // 180 + 180 + 540 kcal: 20, 20 and 60 %; 45 g of proteins for 50 kg.
    QTest::newRow("on the boundaries") << ',' << "900 45 20 144"
                                       << "50"
                                       << "900"
                                       << "900"
                                       << "20 20 60"
                                       << "entro|entro|entro"
                                       << "45 90"
                                       << "900 0 0";
    // 0,1 g more carbohydrates: 900,375 kcal.
    QTest::newRow("just outside") << ',' << "900 45 20 144.1"
                                  << "50"
                                  << "0"
                                  << "900,375"
                                  << "19,9917 19,9917 60,0167"
                                  << "entro|sotto|sopra"
                                  << "45 90"
                                  << "- - -";
    // The proteins' mark follows their grams and not their share: 45 g is above the 36 g allowed
    // for 20 kg, while the share is still 20 %.
    QTest::newRow("proteins above") << ',' << "900 45 20 144"
                                    << "20"
                                    << "0"
                                    << "900"
                                    << "20 20 60"
                                    << "sopra|entro|entro"
                                    << "18 36"
                                    << "- - -";
    // 100 g of fat is 900 kcal, all the energy there is. A share of 0 % gets a mark here because
    // the day has energy to divide, unlike the empty day.
    QTest::newRow("fats alone") << ',' << "900 0 100 0"
                                << "50"
                                << "0"
                                << "900"
                                << "0 100 0"
                                << "sotto|sopra|sotto"
                                << "45 90"
                                << "- - -";
    // Without a weight the proteins have no range in grams, so the bounds are 0 and the mark is
    // unknown. The shares and the other two marks do not depend on it.
    QTest::newRow("no weight") << ',' << "900 45 20 144"
                               << ""
                               << "0"
                               << "900"
                               << "20 20 60"
                               << "|entro|entro"
                               << "0 0"
                               << "- - -";
    QTest::newRow("zero weight") << ',' << "900 45 20 144"
                                 << "0"
                                 << "0"
                                 << "900"
                                 << "20 20 60"
                                 << "|entro|entro"
                                 << "0 0"
                                 << "- - -";
    // A negative number can be read, but it gives the same result as no weight: no negative bounds
    // and no mark.
    QTest::newRow("negative weight") << ',' << "900 45 20 144"
                                     << "-50"
                                     << "0"
                                     << "900"
                                     << "20 20 60"
                                     << "|entro|entro"
                                     << "0 0"
                                     << "- - -";
    QTest::newRow("pasted weight") << ',' << "900 45 20 144"
                                   << "cinquanta"
                                   << "0"
                                   << "900"
                                   << "20 20 60"
                                   << "|entro|entro"
                                   << "0 0"
                                   << "- - -";
    // 0,9 x 50,5 = 45,45, so the same 45 g that sits on the boundary for 50 kg now falls below it.
    QTest::newRow("decimal weight") << ',' << "900 45 20 144"
                                    << "50,5"
                                    << "0"
                                    << "900"
                                    << "20 20 60"
                                    << "sotto|entro|entro"
                                    << "45,45 90,9"
                                    << "- - -";
    // Without a requirement all three figures are absent rather than zero, and there is no
    // division by it.
    QTest::newRow("empty requirement") << ',' << "900 45 20 144"
                                       << "50"
                                       << ""
                                       << "900"
                                       << "20 20 60"
                                       << "entro|entro|entro"
                                       << "45 90"
                                       << "- - -";
    QTest::newRow("pasted requirement") << ',' << "900 45 20 144"
                                        << "50"
                                        << "molto"
                                        << "900"
                                        << "20 20 60"
                                        << "entro|entro|entro"
                                        << "45 90"
                                        << "- - -";
    // Treated as no requirement: a negative divisor would turn the sign of the percentage round.
    QTest::newRow("negative requirement") << ',' << "900 45 20 144"
                                          << "50"
                                          << "-1800"
                                          << "900"
                                          << "20 20 60"
                                          << "entro|entro|entro"
                                          << "45 90"
                                          << "- - -";
    // -900,5 / 1800,5 = -50,01388...%
    QTest::newRow("requirement with decimals") << ',' << "900 45 20 144"
                                               << "50"
                                               << "1800,5"
                                               << "900"
                                               << "20 20 60"
                                               << "entro|entro|entro"
                                               << "45 90"
                                               << "1800,5 -900,5 -50,0139";
    QTest::newRow("requirement with a point") << '.' << "900 45 20 144"
                                              << "50"
                                              << "1800.5"
                                              << "900"
                                              << "20 20 60"
                                              << "entro|entro|entro"
                                              << "45 90"
                                              << "1800.5 -900.5 -50.0139";
    // Both texts are unreadable under a point. They count as not given, instead of being taken as
    // 505 kg and 18005 kcal.
    QTest::newRow("comma under a point separator") << '.' << "900 45 20 144"
                                                   << "50,5"
                                                   << "1800,5"
                                                   << "900"
                                                   << "20 20 60"
                                                   << "|entro|entro"
                                                   << "0 0"
                                                   << "- - -";
    // 900 - 600 = 300 kcal, which is 50 % of the requirement and not of what was eaten.
    QTest::newRow("eaten above the requirement") << ',' << "900 45 20 144"
                                                 << "50"
                                                 << "600"
                                                 << "900"
                                                 << "20 20 60"
                                                 << "entro|entro|entro"
                                                 << "45 90"
                                                 << "600 300 50";
}

// Builds the day, sets the profile on it and compares each group of figures as one text, so a
// single QCOMPARE covers bounds or figures that belong together.
void TestSummary::sharesAndRequirement()
{
    QFETCH(char, separator);
    QFETCH(QString, values);
    QFETCH(QString, weight);
    QFETCH(QString, requirement);
    QFETCH(QString, macroKcal);
    QFETCH(QString, shares);
    QFETCH(QString, marks);
    QFETCH(QString, proteinRange);
    QFETCH(QString, difference);
    setDecimalSeparator(separator);

    // An empty text means a day with no rows. Passing it to food() would instead make a row whose
    // food is not in the table.
    Composition c = values.isEmpty()
                        ? Composition{}
                        : oneRowDay(food(QStringLiteral("Cibo"), QStringLiteral("100"), values));
    c.profile.weight = weight;
    c.profile.requirement = requirement;
    const DaySummary day = summarize(c);
    QCOMPARE(full(day.macroKcal), macroKcal);
    // The :: is needed because the fetched shares and marks hide the helper functions.
    QCOMPARE(::shares(day), shares);
    QCOMPARE(::marks(day), marks);
    QCOMPARE(full(day.proteine.low) + u' ' + full(day.proteine.high), proteinRange);
    // The parentheses around the braced list keep its commas from splitting the macro's arguments.
    QCOMPARE(QStringList({full(day.requirement), full(day.difference), full(day.differencePercent)})
                 .join(u' '),
             difference);
}

// The amounts are given as raw counts, 10000 to the unit, so a row can hold any amount without
// going through the parser: 1375000 is 137,5.
void TestSummary::texts_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("kcal");
    QTest::addColumn<QString>("oneDecimal");
    QTest::addColumn<QString>("signedKcal");
    QTest::addColumn<QString>("signedPercent");

    // A zero decimal is dropped from kcal but kept in grams and percentages; the signed forms
    // follow the same rule.
    QTest::newRow("whole") << ',' << qint64{1280000} << "128"
                           << "128,0"
                           << "+128"
                           << "+128,0";
    QTest::newRow("comma") << ',' << qint64{1375000} << "137,5"
                           << "137,5"
                           << "+137,5"
                           << "+137,5";
    QTest::newRow("point") << '.' << qint64{1375000} << "137.5"
                           << "137.5"
                           << "+137.5"
                           << "+137.5";
    // Halves go away from zero, whatever the digit before them.
    QTest::newRow("half after an even digit") << ',' << qint64{40500} << "4,1"
                                              << "4,1"
                                              << "+4,1"
                                              << "+4,1";
    // 0,15 would become 0,2 under half to even as well; together with 4,05, which becomes 4,1, it
    // shows that the digit before the half plays no part.
    QTest::newRow("half after an odd digit") << ',' << qint64{1500} << "0,2"
                                             << "0,2"
                                             << "+0,2"
                                             << "+0,2";
    // -0,25 goes to -0,3, away from zero, and not up to -0,2.
    QTest::newRow("negative half") << ',' << qint64{-2500} << "-0,3"
                                   << "-0,3"
                                   << "-0,3"
                                   << "-0,3";
    // 1190,4275 is rounded in one go and is below 1190,45, so the decimal stays 4.
    QTest::newRow("just below a half") << ',' << qint64{11904275} << "1190,4"
                                       << "1190,4"
                                       << "+1190,4"
                                       << "+1190,4";
    // 127,95 carries into the whole part. Whether kcal drop their decimal is decided after the
    // rounding, so this is "128" and not "128,0".
    QTest::newRow("up to the next whole") << ',' << qint64{1279500} << "128"
                                          << "128,0"
                                          << "+128"
                                          << "+128,0";
    // A figure that rounds to zero has no sign.
    QTest::newRow("small negative") << ',' << qint64{-400} << "0"
                                    << "0,0"
                                    << "0"
                                    << "0,0";
    // Zero takes no plus sign in the signed forms.
    QTest::newRow("zero") << ',' << qint64{0} << "0"
                          << "0,0"
                          << "0"
                          << "0,0";
    QTest::newRow("negative") << ',' << qint64{-12866000} << "-1286,6"
                              << "-1286,6"
                              << "-1286,6"
                              << "-1286,6";
    // The lowest count is -922337203685477,5808. Its positive counterpart does not fit in a
    // qint64, so code that took the absolute value in that type would overflow.
    QTest::newRow("lowest amount")
        << ',' << std::numeric_limits<qint64>::min() << "-922337203685477,6"
        << "-922337203685477,6"
        << "-922337203685477,6"
        << "-922337203685477,6";
}

void TestSummary::texts()
{
    QFETCH(char, separator);
    QFETCH(qint64, raw);
    QFETCH(QString, kcal);
    QFETCH(QString, oneDecimal);
    QFETCH(QString, signedKcal);
    QFETCH(QString, signedPercent);
    setDecimalSeparator(separator);
    // Currency{raw} takes the count as it is, so the separator affects the output alone.
    QCOMPARE(kcalText(Currency{raw}), kcal);
    QCOMPARE(gramsText(Currency{raw}), oneDecimal);
    // Grams and percentages share one expected column, as both are shown with exactly one decimal.
    QCOMPARE(percentText(Currency{raw}), oneDecimal);
    QCOMPARE(signedKcalText(Currency{raw}), signedKcal);
    QCOMPARE(signedPercentText(Currency{raw}), signedPercent);
    QCOMPARE(markText(RangeMark::Below), QStringLiteral("sotto"));
    QCOMPARE(markText(RangeMark::Within), QStringLiteral("entro"));
    QCOMPARE(markText(RangeMark::Above), QStringLiteral("sopra"));
    // The empty text for an unknown mark is what the gaps in marks() rest on.
    QCOMPARE(markText(RangeMark::Unknown), QString());
}

// The lines the window and the pages share: the proteins' reference and the requirement, on a
// day of 100 g of one food.
void TestSummary::dayTexts_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("values"); // per 100 g, point decimals; "" for an empty day
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("requirement");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("requirementLine");

    // A weight gives grams for the day even when nothing was eaten.
    QTest::newRow("empty day, weight")
        << ',' << ""
        << "85"
        << "2000"
        << "76,5–153,0 g al giorno"
        << "Fabbisogno 2000 kcal, mangiate 0 kcal: differenza -2000 kcal (-100,0 %)";
    // 0,9 x 50,5 = 45,45: the half goes up.
    QTest::newRow("decimal weight, above the requirement")
        << ',' << "900 45 20 144"
        << "50,5"
        << "800"
        << "45,5–90,9 g al giorno"
        << "Fabbisogno 800 kcal, mangiate 900 kcal: differenza +100 kcal (+12,5 %)";
    // With a point the bounds read 45.5 and 90.9, but the whole kcal figures look the same as with
    // a comma.
    QTest::newRow("point") << '.' << "900 45 20 144"
                           << "50.5"
                           << "800"
                           << "45.5–90.9 g al giorno"
                           << "Fabbisogno 800 kcal, mangiate 900 kcal: differenza +100 kcal "
                              "(+12.5 %)";
    // -900,5 / 1800,5 = -50,0139 %.
    QTest::newRow("no weight, requirement with decimals")
        << ',' << "900 45 20 144"
        << ""
        << "1800,5"
        << "0,9–1,8 g per kg di peso"
        << "Fabbisogno 1800,5 kcal, mangiate 900 kcal: differenza -900,5 kcal (-50,0 %)";
    // A weight that cannot be read falls back to the reference per kg, and a missing requirement
    // gives an empty text instead of a line with zeros.
    QTest::newRow("pasted weight, no requirement") << ',' << "900 45 20 144"
                                                   << "cinquanta"
                                                   << ""
                                                   << "0,9–1,8 g per kg di peso"
                                                   << "";
    // A difference of zero is written without a sign, both as kcal and as a percentage.
    QTest::newRow("on the requirement") << ',' << "900 45 20 144"
                                        << "50"
                                        << "900"
                                        << "45,0–90,0 g al giorno"
                                        << "Fabbisogno 900 kcal, mangiate 900 kcal: differenza 0 "
                                           "kcal (0,0 %)";
}

void TestSummary::dayTexts()
{
    QFETCH(char, separator);
    QFETCH(QString, values);
    QFETCH(QString, weight);
    QFETCH(QString, requirement);
    QFETCH(QString, reference);
    QFETCH(QString, requirementLine);
    setDecimalSeparator(separator);
    // As in sharesAndRequirement, an empty text stands for a day without rows, not for an unknown
    // food.
    Composition c = values.isEmpty()
                        ? Composition{}
                        : oneRowDay(food(QStringLiteral("Cibo"), QStringLiteral("100"), values));
    c.profile.weight = weight;
    c.profile.requirement = requirement;
    const DaySummary day = summarize(c);
    // The reference depends on the weight and not on the food: 50 kg gives "45,0–90,0 g al
    // giorno", no weight gives the bounds per kg.
    QCOMPARE(proteineReferenceText(day), reference);
    QCOMPARE(requirementText(day), requirementLine);
}

namespace {

// "8,8;1,2;0,8;0,2": the four texts of sugars, fibre, saturated fat and salt.
QString extraTexts(const ExtraAmounts &figures)
{
    // Joined with semicolons because the figures themselves can hold a decimal comma and, after
    // "≥", a space.
    QStringList texts;
    for (const PartialAmount &figure : figures)
        texts << partialGramsText(figure);
    return texts.join(u';');
}

} // namespace

// Sugars, fibre, saturated fat and salt where some foods give them and some do not: a row's
// figure or "—", a meal's and the day's sums marked "≥" when some food lacks the value, and
// nothing of them when no food of the day gives any.
void TestSummary::extras_data()
{
    // The first field is the row's number counted from 1, and it decides the meal: 1 to 3 fall in
    // the first, 5 in the second, 10 in the third, 15 in the fourth.
    QTest::addColumn<QStringList>("rows"); // "row|food|grams|extras": point decimals, "-" for a
                                           // missing value, "?" for a food not in the table
    QTest::addColumn<QStringList>("rowTexts");
    QTest::addColumn<QStringList>("mealTexts");
    QTest::addColumn<QString>("dayText");
    QTest::addColumn<bool>("hasExtras");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<bool>("noted");

    // 40 g of the values per 100 g: 0,4 x 22 = 8,8, 0,4 x 3,1 = 1,24, 0,4 x 2,1 = 0,84 and 0,4 x
    // 0,6 = 0,24.
    const QString biscotti = QStringLiteral("1|Biscotti|40|22 3.1 2.1 0.6"); // 8,8 1,24 0,84 0,24
    // Foods are there, but none gives the value. This differs from the zeros below, which are what
    // a meal without rows shows.
    const QString none = QStringLiteral("—;—;—;—");
    const QString zero = QStringLiteral("0,0;0,0;0,0;0,0");
    // The sums use the exact figures and are rounded last: saturated fat is 0,84 + 4,2 = 5,04,
    // shown as 5,0, and salt is 0,24 + 0,2 = 0,44, shown as 0,4. Nothing is missing, so there is
    // no "≥" and no note.
    QTest::newRow("every food gives all four")
        << QStringList{biscotti, QStringLiteral("2|Latte|200|4.8 0 2.1 0.1")}
        << QStringList{QStringLiteral("8,8;1,2;0,8;0,2"), QStringLiteral("9,6;0,0;4,2;0,2")}
        << QStringList{QStringLiteral("18,4;1,2;5,0;0,4"), zero, zero, zero}
        << QStringLiteral("18,4;1,2;5,0;0,4") << true
        << QStringLiteral("zuccheri 18,4 g, fibre 1,2 g, grassi saturi 5,0 g, sale 0,4 g") << false;
    // Lunch's pasta has no saturated fat: its meal has none to sum, and the day's is partial.
    QTest::newRow("mixed foods")
        << QStringList{biscotti, QStringLiteral("2|Mela|150|- - - -"),
                       QStringLiteral("5|Pasta|80|3.5 3 - 0.01")}
        << QStringList{QStringLiteral("8,8;1,2;0,8;0,2"), none, QStringLiteral("2,8;2,4;—;0,0")}
        << QStringList{QStringLiteral("≥ 8,8;≥ 1,2;≥ 0,8;≥ 0,2"), QStringLiteral("2,8;2,4;—;0,0"),
                       zero, zero}
        << QStringLiteral("≥ 11,6;≥ 3,6;≥ 0,8;≥ 0,2") << true
        << QStringLiteral("zuccheri ≥ 11,6 g, fibre ≥ 3,6 g, grassi saturi ≥ 0,8 g, sale ≥ 0,2 g")
        << true;
    // The meals with a food show "—" and the empty ones zeros. Since no food gives a value, the
    // day has no line of totals and no note about partial sums.
    QTest::newRow("no food gives any")
        << QStringList{QStringLiteral("1|Mela|150|- - - -"), QStringLiteral("10|Pane|50|- - - -")}
        << QStringList{none, none} << QStringList{none, zero, none, zero} << none << false
        << QString() << false;
    // An unknown food and grams that cannot be read both leave the row without figures, even
    // though the values of the second are in the table. Each makes the sums lower bounds, hence "≥
    // 8,8" for the first row's 8,8.
    QTest::newRow("a food not in the table and pasted grams")
        << QStringList{biscotti, QStringLiteral("2|Pollo speziato|100|?"),
                       QStringLiteral("3|Biscotti|abc|22 3.1 2.1 0.6")}
        << QStringList{QStringLiteral("8,8;1,2;0,8;0,2"), none, none}
        << QStringList{QStringLiteral("≥ 8,8;≥ 1,2;≥ 0,8;≥ 0,2"), zero, zero, zero}
        << QStringLiteral("≥ 8,8;≥ 1,2;≥ 0,8;≥ 0,2") << true
        << QStringLiteral("zuccheri ≥ 8,8 g, fibre ≥ 1,2 g, grassi saturi ≥ 0,8 g, sale ≥ 0,2 g")
        << true;
    // A value of zero is a value; grams without a food count as zero; a food without grams too.
    QTest::newRow("zero values and rows without a food")
        << QStringList{biscotti, QStringLiteral("2|Acqua|500|0 0 0 0"), QStringLiteral("3||150|?"),
                       QStringLiteral("15|Olio||- - 14 0")}
        << QStringList{QStringLiteral("8,8;1,2;0,8;0,2"), zero, zero, QStringLiteral("—;—;0,0;0,0")}
        << QStringList{QStringLiteral("8,8;1,2;0,8;0,2"), zero, zero, QStringLiteral("—;—;0,0;0,0")}
        << QStringLiteral("≥ 8,8;≥ 1,2;0,8;0,2") << true
        << QStringLiteral("zuccheri ≥ 8,8 g, fibre ≥ 1,2 g, grassi saturi 0,8 g, sale 0,2 g")
        << true;
}

// Fills the composition from the row texts, then compares rows, meals and day at each level of the
// summary.
void TestSummary::extras()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, rowTexts);
    QFETCH(QStringList, mealTexts);
    QFETCH(QString, dayText);
    QFETCH(bool, hasExtras);
    QFETCH(QString, totalText);
    QFETCH(bool, noted);

    Composition c;
    for (const QString &line : rows) {
        const QStringList fields = line.split(u'|');
        // Turns the row number, which starts at 1, into an array index; a 0 would wrap round to a
        // huge one.
        MealRow &row = c.rows[std::size_t(fields[0].toInt() - 1)];
        row.food = fields[1];
        row.grams = fields[2];
        // Leaves per100 empty, so a named food counts as not in the table. The name and grams are
        // already set by then.
        if (fields[3] == u"?")
            continue;
        // Gives the food some values so that per100 exists and can be written through below. The
        // four numbers have no part in what this test checks.
        row.per100 = per100(QStringLiteral("100 1 1 1"));
        const QStringList values = fields[3].split(u' ');
        // The texts must follow the order of extraNutrients: sugars, fibre, saturated fat, salt.
        // Each entry's field is a pointer to a member of the values per 100 g, and a "-" leaves
        // that member empty, so a missing value is not stored as 0.
        for (std::size_t i = 0; i < extraNutrients.size(); ++i) {
            if (values.at(qsizetype(i)) != u"-")
                (*row.per100).*extraNutrients[i].field =
                    amount(values.at(qsizetype(i)).toStdString());
        }
    }
    const DaySummary day = summarize(c);

    QStringList shownRows, shownMeals;
    // Rows are gathered meal by meal in the summary's order, so the expected list is one flat list
    // for the day. A meal without rows still adds its own text, which keeps the list of meals at
    // four.
    for (const MealSummary &meal : day.meals) {
        for (const SummaryRow &row : meal.rows)
            shownRows << extraTexts(row.extras);
        shownMeals << extraTexts(meal.extras);
    }
    QCOMPARE(shownRows, rowTexts);
    QCOMPARE(shownMeals, mealTexts);
    QCOMPARE(extraTexts(day.extras), dayText);
    QCOMPARE(day.hasExtras, hasExtras);
    QCOMPARE(extrasTotalText(day), totalText);
    // Checks that the note appears exactly when a sum is partial, and leaves its wording open.
    QCOMPARE(!extrasNote(day).isEmpty(), noted);
}

QTEST_GUILESS_MAIN(TestSummary)
#include "test_summary.moc"
