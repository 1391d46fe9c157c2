// Text conversions of amounts and whole numbers.
#include "ArithTestSupport.h"

#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"

#include <cstdint>
#include <limits>

using namespace pastimo;
using namespace arithtest;

namespace {
constexpr qint64 kMaxRaw = std::numeric_limits<qint64>::max();
constexpr qint64 kMinRaw = std::numeric_limits<qint64>::min();

// Builds the expected text of a successful parse from a raw count. One unit of the count is a
// ten-thousandth, so 52,5 is written as raw(525000).
QByteArray raw(qint64 count)
{
    return ok(QByteArray::number(count));
}
} // namespace

// Each test pairs a _data function, which fills a table, with a function that runs once per row. A
// row sets the decimal separator, calls one conversion and compares text with text, so a
// successful parse and a rejected one are checked by the same comparison. The separator outlives
// the call that sets it, which is why every test sets it before converting.
class TestCurrency : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row, so a separator chosen by one row does not carry over into
    // the next test.
    void cleanup() { setDecimalSeparator(','); }

    void parseCurrency_data();
    void parseCurrency();
    void formatCurrency_data();
    void formatCurrency();
    void formatCurrencyFixed_data();
    void formatCurrencyFixed();
    void parseInteger_data();
    void parseInteger();
};

// The rows pass no separator although it is the first column, so addRows has to supply it. The
// first block holds accepted texts and the second mostly rejected ones, whose expected outcome
// repeats the text exactly, blanks included.
void TestCurrency::parseCurrency_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    addRows("plain", "52,5", raw(525000));
    addRows("blanks around", " 12 ", raw(120000));
    addRows("plus sign", "+7", raw(70000));
    // A separator without digits on either side counts as zero, while a sign without digits or
    // separator is rejected further down.
    addRows("separator alone", ",", raw(0));
    addRows("minus separator", "-,", raw(0));
    addRows("no fraction digits", "12,", raw(120000));
    addRows("no integer digits", ",5", raw(5000));
    addRows("leading zeros", "007,50", raw(75000));
    addRows("exponent", "1e3", raw(10000000));
    addRows("exponent with fraction", "1,5E-2", raw(150));
    addRows("exponent with plus", "1E+2", raw(1000000));
    // An exponent letter with no digits after it, with or without a sign, is accepted and acts as
    // exponent 0: 1e gives 1, which is raw 10000.
    addRows("exponent without digits", "1e", raw(10000));
    addRows("exponent sign without digits", "2e-", raw(20000));
    // The limit applies to the exponent's value and not to its length: ten digits that amount to 3
    // are all read, and 0,001 is raw 10.
    addRows("exponent digits while below 500", "1e-0000000003", raw(10));
    // Three digits bring the exponent to 500, which is still accepted. A fourth digit is then no
    // longer taken and is left over as stray text, so 0e5000 below fails even though its mantissa
    // is zero.
    addRows("exponent reaching 500", "0e500", raw(0));
    addRows("tiny exponent", "1e-499", raw(0));
    addRows("below half a unit", "1E-5", raw(0));
    // Scaled by 10000 this is 1.5, halfway between 1 and 2, and the even neighbour wins. The next
    // two rows scale to 2.5 and 3.5, which give 2 and 4.
    addRows("half to even up", "0,00015", raw(2));
    addRows("half to even down", "0,00025", raw(2));
    addRows("half to even up again", "0,00035", raw(4));
    addRows("negative half", "-0,00025", raw(-2));
    addRows("negative half to zero", "-0,00005", raw(0));
    // Scaled, this is 0.5000001. The digits far beyond the fourth decimal must still count, or it
    // would be taken for a tie and go to 0.
    addRows("just above half", "0,00005000001", raw(1));
    addRows("nineteen digits exact", "0,1234567890123456789", raw(1235));
    // The 23 digits are rounded while gathered, to exactly 1.5e22: the half then goes to even
    // although the text itself is below the half.
    addRows("digits rounded while gathered", "0,00014999999999999999999999", raw(2));
    addRows("largest", "922337203685477,5807", raw(kMaxRaw));
    addRows("largest by exponent", "9,223372036854775807E14", raw(kMaxRaw));
    // The negative side reaches one unit further than the positive side, so a parser that builds
    // the positive count first and then negates it would fail here.
    addRows("smallest", "-922337203685477,5808", raw(kMinRaw));

    addRows("empty", "", notFloat(""));
    addRows("blank", " ", notFloat(" "));
    addRows("sign alone", "-", notFloat("-"));
    addRows("plus alone", "+", notFloat("+"));
    addRows("other separator", "1.5", notFloat("1.5"));
    addRows("thousands blank", "1 000", notFloat("1 000"));
    addRows("letter after digits", "12a", notFloat("12a"));
    addRows("two separators", "1,2,3", notFloat("1,2,3"));
    addRows("exponent without mantissa", "e5", notFloat("e5"));
    // Only blanks may surround the number. A tab is refused at either end.
    addRows("leading tab", "\t1", notFloat("\t1"));
    addRows("trailing tab", "1\t", notFloat("1\t"));
    addRows("two signs", "--1", notFloat("--1"));
    addRows("blank inside exponent", "1e 5", notFloat("1e 5"));
    addRows("blank before exponent", "1 e5", notFloat("1 e5"));
    addRows("exponent stops at 500", "0e5000", notFloat("0e5000"));
    addRows("exponent beyond the range", "1e5000", notFloat("1e5000"));
    addRows("negative exponent beyond the range", "1e-5000", notFloat("1e-5000"));
    addRows("negative exponent stops at 500", "1e-500", raw(0));
    // One raw unit past the limit has to be an error, not a wrapped or clamped count.
    addRows("above largest", "922337203685477,5808", notFloat("922337203685477,5808"));
    addRows("below smallest", "-922337203685477,5809", notFloat("-922337203685477,5809"));
    // The exponent itself is fine, but 1e15 scaled by 10000 is 1e19, above the largest count of
    // about 9.22e18.
    addRows("large exponent", "1e15", notFloat("1e15"));
    addRows("huge exponent", "1e499", notFloat("1e499"));
}

void TestCurrency::parseCurrency()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    // The parse is handed over as a callable so that it runs inside outcome(), which has to turn a
    // failure into text too. The raw count is compared digit for digit, without passing through
    // floating point.
    const auto parse = [&] { return std::to_string(ParseCurrency(text.toStdString()).raw); };
    QCOMPARE(outcome(parse), expected);
}

// The shortest form drops trailing zeros of the four decimals, and the separator with them when
// nothing remains: 525000 gives 52,5 and 1000000 gives 100. Zeros between the separator and the
// last non-zero digit stay.
void TestCurrency::formatCurrency_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QByteArray>("expected");

    addRows("fraction", qint64{525000}, "52,5");
    addRows("whole", qint64{1000000}, "100");
    addRows("leading fraction zero", qint64{500}, "0,05");
    addRows("negative", qint64{-32500}, "-3,25");
    addRows("smallest unit", qint64{1}, "0,0001");
    addRows("negative smallest unit", qint64{-1}, "-0,0001");
    addRows("inner zero kept", qint64{100010}, "10,001");
    addRows("zero", qint64{0}, "0");
    addRows("largest", kMaxRaw, "922337203685477,5807");
    // The magnitude of this count does not fit in qint64, so the formatter cannot simply negate
    // it.
    addRows("smallest", kMinRaw, "-922337203685477,5808");
}

void TestCurrency::formatCurrency()
{
    QFETCH(char, separator);
    QFETCH(qint64, raw);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    QCOMPARE(QByteArray::fromStdString(FormatCurrency(Currency{raw})), expected);
}

// Rounding goes to the nearest value at the requested decimals, with exact halves to the even
// digit. The rows cover 0 to 4 decimals; at 4 the raw count is already at that scale and nothing
// is rounded.
void TestCurrency::formatCurrencyFixed_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("expected");

    addRows("3319.7 to 0", qint64{33197000}, 0, "3320");
    addRows("2712.5 to 0", qint64{27125000}, 0, "2712");
    addRows("2713.5 to 0", qint64{27135000}, 0, "2714");
    addRows("-2.5 to 0", qint64{-25000}, 0, "-2");
    addRows("-1.5 to 0", qint64{-15000}, 0, "-2");
    // A negative amount that rounds to zero is written without its minus sign.
    addRows("-0.4 to 0", qint64{-4000}, 0, "0");
    addRows("-0.5 to 0", qint64{-5000}, 0, "0");
    addRows("28.075 to 1", qint64{280750}, 1, "28,1");
    addRows("24.45 to 1", qint64{244500}, 1, "24,4");
    addRows("24.55 to 1", qint64{245500}, 1, "24,6");
    // One raw unit above the tie of 24.45 is enough to round up, so the digits beyond the
    // requested place must be judged together.
    addRows("24.4501 to 1", qint64{244501}, 1, "24,5");
    addRows("0 to 1", qint64{0}, 1, "0,0");
    addRows("28 to 1", qint64{280000}, 1, "28,0");
    addRows("-0.04 to 1", qint64{-400}, 1, "0,0");
    addRows("1.2345 to 2", qint64{12345}, 2, "1,23");
    addRows("1.2355 to 2", qint64{12355}, 2, "1,24");
    addRows("1.2345 to 3", qint64{12345}, 3, "1,234");
    addRows("-1.2345 to 4", qint64{-12345}, 4, "-1,2345");
    addRows("0 to 4", qint64{0}, 4, "0,0000");
    // Adding half a unit to the count before dividing would overflow at this limit and at the
    // smallest one.
    addRows("largest to 0", kMaxRaw, 0, "922337203685478");
    addRows("smallest to 0", kMinRaw, 0, "-922337203685478");
    addRows("smallest to 4", kMinRaw, 4, "-922337203685477,5808");
}

void TestCurrency::formatCurrencyFixed()
{
    QFETCH(char, separator);
    QFETCH(qint64, raw);
    QFETCH(int, decimals);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    QCOMPARE(QByteArray::fromStdString(FormatCurrencyFixed(Currency{raw}, decimals)), expected);
}

// Decimal texts may carry leading blanks and a sign, and hexadecimal ones a prefix of $, x, X, 0x
// or 0X but no sign. Unlike amounts, whole numbers allow no trailing blank.
void TestCurrency::parseInteger_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    addRows("plain", "30", ok("30"));
    addRows("leading blanks", "  30", ok("30"));
    addRows("plus", "+5", ok("5"));
    addRows("minus zero", "-0", ok("0"));
    addRows("leading zeros", "0000000000000000000007", ok("7"));
    addRows("smallest", "-2147483648", ok("-2147483648"));
    addRows("largest", "2147483647", ok("2147483647"));
    addRows("dollar hex", "$1F", ok("31"));
    addRows("x hex", "x1f", ok("31"));
    addRows("X hex", "X1F", ok("31"));
    addRows("0x hex", "0x1F", ok("31"));
    addRows("0X hex mixed case", "0XfF", ok("255"));
    addRows("hex after blanks", "  $1F", ok("31"));
    addRows("eight hex digits", "$00000001", ok("1"));
    // Hexadecimal digits give the 32-bit pattern in two's complement, so eight F digits are -1 and
    // $80000000 is the smallest integer instead of an overflow.
    addRows("hex all ones", "$FFFFFFFF", ok("-1"));
    addRows("hex sign bit", "$80000000", ok("-2147483648"));

    addRows("trailing blank", "30 ", notInteger("30 "));
    addRows("empty", "", notInteger(""));
    addRows("blank", " ", notInteger(" "));
    addRows("sign alone", "-", notInteger("-"));
    addRows("above largest", "2147483648", notInteger("2147483648"));
    addRows("below smallest", "-2147483649", notInteger("-2147483649"));
    // This value exceeds 64 bits as well, so gathering the digits in a wider integer does not
    // replace a range check.
    addRows("far above", "99999999999999999999999", notInteger("99999999999999999999999"));
    addRows("fraction", "3,5", notInteger("3,5"));
    addRows("exponent", "1e3", notInteger("1e3"));
    addRows("leading tab", "\t30", notInteger("\t30"));
    addRows("blank after sign", "- 1", notInteger("- 1"));
    addRows("signed hex", "-$1", notInteger("-$1"));
    addRows("plus 0x", "+0x1", notInteger("+0x1"));
    addRows("dollar alone", "$", notInteger("$"));
    addRows("0x alone", "0x", notInteger("0x"));
    addRows("nine hex digits", "$123456789", notInteger("$123456789"));
    addRows("not a hex digit", "$1G", notInteger("$1G"));
    addRows("hex then blank", "$1 ", notInteger("$1 "));
}

void TestCurrency::parseInteger()
{
    QFETCH(char, separator);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    setDecimalSeparator(separator);
    const auto parse = [&] { return std::to_string(ParseInteger(text.toStdString())); };
    QCOMPARE(outcome(parse), expected);
}

// The test functions are named here by hand, without their _data partners, so a new test slot
// belongs in this list too.
ARITH_TEST_MAIN(TestCurrency, parseCurrency, formatCurrency, formatCurrencyFixed, parseInteger)
#ifndef PASTIMO_PLAIN_TEST
#include "tst_currency.moc"
#endif
