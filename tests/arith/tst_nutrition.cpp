// The nutrition formulas: portion calories, sums, energy requirement, ideal weight, BMI.
#include "ArithTestSupport.h"

#include "arith/DecimalSeparator.h"
#include "arith/Nutrition.h"

#include <string>
#include <vector>

using namespace pastimo;
using namespace arithtest;

namespace {
// The values are the option indexes handed to the formulas. kNone stands for no choice made and is
// reused for sex, activity and build.
constexpr int kMan = 0;
constexpr int kWoman = 1;
constexpr int kNone = -1;
constexpr int kLight = 0;
constexpr int kModerate = 1;
constexpr int kHeavy = 2;
constexpr int kSlender = 0;
constexpr int kNormal = 1;
constexpr int kMedium = 2;
constexpr int kSturdy = 3;

// Both prompts are compared byte for byte with what the formula shows; \xc3\xa0 is the UTF-8 form
// of the accented a.
const QByteArray kAskWeightAndAge = "Inserire peso ed et\xc3\xa0";
const QByteArray kAskHeight = "Inserire un valore in cm per l'altezza";

// Records the plain messages a formula shows, joined by '|'.
struct MessageLog
{
    QByteArray shown;
    // The callback captures this, so the log has to stay alive and in place while a formula may
    // still call it. Two messages would read as "a|b", so a prompt shown twice fails the
    // comparison.
    MessageFn fn()
    {
        return [this](const std::string &text) {
            if (!shown.isEmpty())
                shown += '|';
            shown += QByteArray::fromStdString(text);
        };
    }
};
} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The slots
// share the names of the formulas they test, which is why calls inside them are qualified with
// pastimo::; the bare name would find the member.
class TestNutrition : public QObject
{
    Q_OBJECT

private slots:
    // The separator is state shared by all tests. Qt Test calls this after every row, failed ones
    // included, so a row run with another separator can't affect the next.
    void cleanup() { setDecimalSeparator(','); }

    void calcolacalorie_data();
    void calcolacalorie();
    void somma_data();
    void somma();
    void fabbenerg_data();
    void fabbenerg();
    void fabbenergBandEdges_data();
    void fabbenergBandEdges();
    void pesoidea_data();
    void pesoidea();
    void calcoloBMi_data();
    void calcoloBMi();
};

void TestNutrition::calcolacalorie_data()
{
    // Columns must be declared in the order in which rows supply values, with the same types that
    // QFETCH names. The rows below pass no separator, so addRows has to fill this first column;
    // their numbers are written with a comma.
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("grams");
    QTest::addColumn<QByteArray>("kcal100");
    QTest::addColumn<QByteArray>("expected");

    addRows("100 g", "100", "52,5", ok("52,5"));
    addRows("150 g", "150", "52,5", ok("78,75"));
    addRows("33 g", "33", "52,5", ok("17,325"));
    addRows("250 g whole kcal", "250", "37", ok("92,5"));
    addRows("30 g", "30", "884", ok("265,2"));
    addRows("small portion", "7", "0,35", ok("0,0245"));
    // 125 * 1.3333 / 100 is 1.666625, which is stored with four decimals as 1.6666.
    addRows("four decimals kept", "125", "1,3333", ok("1,6666"));
    // At 100 g the portion equals the kcal text, so the result shows the input rounded from
    // 52.123456 to 52.1235.
    addRows("kcal reduced to four decimals", "100", "52,123456", ok("52,1235"));
    // An empty text counts as zero here and raises no error, unlike the blank in a later row.
    addRows("empty grams", "", "52,5", ok("0"));
    addRows("empty kcal", "100", "", ok("0"));
    addRows("zero grams", "0", "52,5", ok("0"));
    addRows("exponent kcal", "12", "1E-5", ok("0"));
    addRows("negative grams", "-100", "52,5", ok("-52,5"));
    // Halves between ten-thousandths are decided by the rounded steps: 0.01 and 0.09 are not
    // exact in binary, so 1.5 stays 1.5, 0.5 stays 0.5, but 22.5 comes out just above.
    addRows("half up to even", "150", "0,0001", ok("0,0002"));
    // 50 * 0.0001 / 100 is 0.00005, half a unit of the last place, and goes to the even 0.
    addRows("half down to even", "50", "0,0001", ok("0"));
    // The exact value is 22.5 units of the last place. Ties to even alone would give 0,0022, so
    // this row pins the result of the floating-point steps.
    addRows("half decided by steps", "250", "0,0009", ok("0,0023"));

    addRows("blank grams", " ", "52,5", notFloat(" "));
    // Empty grams don't cut the work short: the kcal text is still converted, and its error wins
    // over the zero result.
    addRows("kcal converted with empty grams", "", "x", notFloat("x"));
    addRows("grams named first", "a", "b", notFloat("a"));
    addRows("other separator in kcal", "100", "52.5", notFloat("52.5"));
    // Both inputs fit an amount, but 10^14 * 1000 / 100 is 10^15, above the largest amount of
    // about 9.22 * 10^14. The failure is therefore an invalid operation, not a conversion error.
    addRows("portion out of range", "100000000000000", "1000", kInvalidOperation);
}

void TestNutrition::calcolacalorie()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, grams);
    QFETCH(QByteArray, kcal100);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    // outcome turns a returned text or a raised error into one byte string, so success and failure
    // rows share a single comparison.
    QCOMPARE(outcome([&] {
                 return pastimo::calcolacalorie(grams.toStdString(), kcal100.toStdString());
             }),
             expected);
}

void TestNutrition::somma_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QByteArray>("c");
    QTest::addColumn<QByteArray>("d");
    QTest::addColumn<QByteArray>("e");
    QTest::addColumn<QByteArray>("expected");

    addRows("meal", "52,5", "92,5", "", "265,2", "", ok("410,2"));
    addRows("all empty", "", "", "", "", "", ok("0"));
    addRows("zeros", "0,00", "0,00", "0,00", "0,00", "", ok("0"));
    addRows("mixed signs", "10", "-2,5", "0,0001", "", "", ok("7,5001"));
    addRows("last place", "", "", "", "", "1,5", ok("1,5"));
    // Amounts are 64-bit counts of ten-thousandths, so the largest is 2^63 - 1 of them.
    addRows("largest", "922337203685477,5807", "", "", "", "", ok("922337203685477,5807"));
    // Partial sums beyond the amount range are exact; only the total must fit.
    addRows("partial sum beyond range", "922337203685477,5807", "1", "-1", "", "",
            ok("922337203685477,5807"));
    // The negative end reaches one ten-thousandth further than the positive one, to -2^63 counts.
    addRows("smallest", "-922337203685477", "-0,5808", "", "", "", ok("-922337203685477,5808"));

    addRows("first bad text named", "1", "1.5", "x", "", "", notFloat("1.5"));
    addRows("blank is no zero", "", "", " ", "", "", notFloat(" "));
    addRows("last text converted", "", "", "", "", "x", notFloat("x"));
    addRows("total above range", "922337203685477", "1", "", "", "", kInvalidOperation);
    addRows("total one above largest", "922337203685477,5807", "0,0001", "", "", "",
            kInvalidOperation);
    // The total is -922337203685477.5809, one ten-thousandth below the smallest amount.
    addRows("total below range", "-922337203685477", "-0,5809", "", "", "", kInvalidOperation);
}

void TestNutrition::somma()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, c);
    QFETCH(QByteArray, d);
    QFETCH(QByteArray, e);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    QCOMPARE(outcome([&] {
                 return pastimo::somma(a.toStdString(), b.toStdString(), c.toStdString(),
                                       d.toStdString(), e.toStdString());
             }),
             expected);
}

void TestNutrition::fabbenerg_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<int>("sex");
    QTest::addColumn<QByteArray>("age");
    QTest::addColumn<int>("activity");
    QTest::addColumn<QByteArray>("weight");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("message");

    addRows("man 30 moderate", kMan, "30", kModerate, "85", ok("3320"), "");
    addRows("woman 25 light", kWoman, "25", kLight, "60", ok("2150"), "");
    // The unrounded value lies halfway between 2712 and 2713; rounding halves up would give 2713.
    addRows("exact half to even", kMan, "13", kLight, "70", ok("2712"), "");
    // This row and the next differ in activity alone and expect the same 2495: at age 70 the
    // activity doesn't change the result.
    addRows("senior light", kMan, "70", kLight, "80", ok("2495"), "");
    addRows("senior heavy", kMan, "70", kHeavy, "80", ok("2495"), "");
    addRows("woman 75 light", kWoman, "75", kLight, "55", ok("1814"), "");
    addRows("woman 40 heavy", kWoman, "40", kHeavy, "62", ok("2490"), "");
    // Half a kilogram more than the first row raises 3320 to 3330, so the fraction of the weight
    // must take part.
    addRows("weight with fraction", kMan, "30", kModerate, "85,5", ok("3330"), "");
    // A leading $ marks a hexadecimal integer: $1E is 30, and the result matches the first row.
    addRows("hexadecimal age", kMan, "$1E", kModerate, "85", ok("3320"), "");
    addRows("man below 13", kMan, "12", kModerate, "70", ok("0"), "");
    addRows("woman below 13", kWoman, "12", kModerate, "70", ok("0"), "");
    addRows("no sex", kNone, "30", kModerate, "70", ok("0"), "");
    addRows("no activity", kMan, "30", kNone, "70", ok("0"), "");
    // A missing activity gives 0 at age 30, but at 65 the requirement is still computed.
    addRows("no activity senior", kMan, "65", kNone, "85", ok("2584"), "");

    addRows("empty age", kMan, "", kModerate, "70", ok("0"), kAskWeightAndAge);
    addRows("empty weight", kMan, "30", kModerate, "", ok("0"), kAskWeightAndAge);
    // The check for empty fields comes before any conversion, so the bad age raises no error and
    // the prompt appears instead.
    addRows("empty weight, bad age", kMan, "abc", kModerate, "", ok("0"), kAskWeightAndAge);
    addRows("empty age, bad weight", kMan, "", kModerate, "x", ok("0"), kAskWeightAndAge);

    addRows("age with blank", kMan, "30 ", kModerate, "85", notInteger("30 "), "");
    addRows("age before weight", kMan, "abc", kModerate, "x", notInteger("abc"), "");
    addRows("bad weight", kMan, "30", kModerate, "8,5,", notFloat("8,5,"), "");
    // The weight is converted before the age band or sex is looked at, so a bad weight fails even
    // where the result would have been 0.
    addRows("weight converted below 13", kMan, "12", kModerate, "x", notFloat("x"), "");
    addRows("weight converted without sex", kNone, "30", kModerate, "x", notFloat("x"), "");
    addRows("result out of range", kMan, "30", kHeavy, "922337203685477", kInvalidOperation, "");
}

void TestNutrition::fabbenerg()
{
    QFETCH(char, separator);
    QFETCH(int, sex);
    QFETCH(QByteArray, age);
    QFETCH(int, activity);
    QFETCH(QByteArray, weight);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, message);
    setDecimalSeparator(separator);
    MessageLog log;
    QCOMPARE(outcome([&] {
                 return pastimo::fabbenerg(sex, age.toStdString(), activity, weight.toStdString(),
                                           log.fn());
             }),
             expected);
    // Rows that end in an error expect an empty log, so this also checks that no prompt came
    // before the failure.
    QCOMPARE(log.shown, message);
}

void TestNutrition::fabbenergBandEdges_data()
{
    QTest::addColumn<int>("sex");
    QTest::addColumn<QByteArray>("age");
    QTest::addColumn<QByteArray>("expected");

    // The ages sit on both sides of each band limit: 13 to 29, 30 to 59, 60 to 74, and from 75 on.
    // The three arrays run in parallel, and the loop bound of 7 must match their length.
    const char *ages[] = {"13", "29", "30", "59", "60", "74", "75"};
    const char *man[] = {"3115", "3115", "3010", "3010", "2315", "2315", "2125"};
    const char *woman[] = {"2501", "2501", "2358", "2358", "2078", "2078", "2044"};
    for (int i = 0; i < 7; ++i) {
        QTest::addRow("man %s", ages[i]) << kMan << QByteArray(ages[i]) << QByteArray(man[i]);
        QTest::addRow("woman %s", ages[i]) << kWoman << QByteArray(ages[i]) << QByteArray(woman[i]);
    }
}

void TestNutrition::fabbenergBandEdges()
{
    QFETCH(int, sex);
    QFETCH(QByteArray, age);
    QFETCH(QByteArray, expected);
    // The result is compared directly, without outcome, so the expected texts are bare numbers.
    // Age and weight are both filled in, so no row needs the message callback.
    QCOMPARE(
        QByteArray::fromStdString(pastimo::fabbenerg(sex, age.toStdString(), kModerate, "70", {})),
        expected);
}

void TestNutrition::pesoidea_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("height");
    QTest::addColumn<int>("build");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("message");

    addRows("174 slender", "174", kSlender, ok("66"), "");
    addRows("174 normal", "174", kNormal, ok("72"), "");
    addRows("174 medium", "174", kMedium, ok("74"), "");
    addRows("174 sturdy", "174", kSturdy, ok("75"), "");
    addRows("174 no build", "174", kNone, ok("0"), "");
    addRows("180 medium", "180", kMedium, ok("79"), "");
    addRows("160 slender", "160", kSlender, ok("56"), "");
    addRows("200 sturdy", "200", kSturdy, ok("100"), "");
    addRows("zero height", "0", kNormal, ok("0"), "");
    addRows("height with fraction", "174,5", kNormal, ok("72"), "");

    addRows("empty height", "", kNormal, ok("0"), kAskHeight);
    // Unlike the other formulas, a bad height is swallowed: the result is an empty text, with
    // neither an error nor a prompt.
    addRows("bad height dropped", "12a", kNormal, ok(""), "");
    addRows("blank height dropped", " ", kNormal, ok(""), "");
    addRows("other separator dropped", "174.5", kNormal, ok(""), "");
    // This height is itself a valid amount, yet the failure further on is dropped in the same way.
    addRows("out of range dropped", "922337203685477", kNormal, ok(""), "");
}

void TestNutrition::pesoidea()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, height);
    QFETCH(int, build);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, message);
    setDecimalSeparator(separator);
    MessageLog log;
    QCOMPARE(outcome([&] { return pastimo::pesoidea(height.toStdString(), build, log.fn()); }),
             expected);
    QCOMPARE(log.shown, message);
}

void TestNutrition::calcoloBMi_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("height");
    QTest::addColumn<QByteArray>("weight");
    QTest::addColumn<QByteArray>("expected");

    addRows("overweight", "174", "85", ok("28,1 Sovrappeso"));
    addRows("normal", "175", "70", ok("22,9 Normopeso"));
    addRows("obese", "160", "100", ok("39,1 Obeso"));
    // 56 / 1.74^2 is about 18.497. It prints as 18,5 but is classed as underweight, because the
    // class comes from the value before rounding to one decimal.
    addRows("just below 18.5", "174", "56", ok("18,5 Sottopeso"));
    addRows("exactly 18.5", "200", "74", ok("18,5 Normopeso"));
    addRows("above 18.5", "180", "60", ok("18,5 Normopeso"));
    addRows("below 25", "174", "75,5", ok("24,9 Normopeso"));
    // 99.8 / 2^2 is 24.95, shown as 25,0 but still below the limit of 25. The 29.95 row does the
    // same at 30.
    addRows("24.95", "200", "99,8", ok("25,0 Normopeso"));
    addRows("exactly 25", "200", "100", ok("25,0 Sovrappeso"));
    addRows("29.95", "200", "119,8", ok("30,0 Sovrappeso"));
    addRows("exactly 30", "200", "120", ok("30,0 Obeso"));
    addRows("zero weight", "174", "0", ok("0,0 Sottopeso"));
    addRows("negative weight", "174", "-85", ok("-28,1 Sottopeso"));

    addRows("zero height", "0", "85", kDivisionByZero);
    // Zero over zero is reported as an invalid operation, whereas a nonzero weight over zero
    // height is a division by zero.
    addRows("zero over zero", "0", "0", kInvalidOperation);
    addRows("empty height", "", "85", notFloat(""));
    addRows("empty weight", "174", "", notFloat(""));
    // The weight is converted first, so its empty text is named although the height is bad too.
    // Empty fields are errors here, not zeros.
    addRows("weight named first", "abc", "", notFloat(""));
    addRows("bad height", "1,74,", "85", notFloat("1,74,"));
    // 0.0001 cm is 10^-6 m, so the BMI would be 1000 / 10^-12 = 10^15, beyond the amount range.
    addRows("BMI out of range", "0,0001", "1000", kInvalidOperation);
}

void TestNutrition::calcoloBMi()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, height);
    QFETCH(QByteArray, weight);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    QCOMPARE(
        outcome([&] { return pastimo::calcoloBMi(height.toStdString(), weight.toStdString()); }),
        expected);
}

// The list repeats the six test functions declared as slots, without their _data partners, so the
// two need to be kept in step.
ARITH_TEST_MAIN(TestNutrition, calcolacalorie, somma, fabbenerg, fabbenergBandEdges, pesoidea,
                calcoloBMi)
#ifndef PASTIMO_PLAIN_TEST
#include "tst_nutrition.moc"
#endif
