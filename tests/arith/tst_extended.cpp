// The software extended format, operation by operation: a table of hard cases with the bits the
// x87 unit gives (checked against the x87 unit itself where the build has one), and a random run
// against the x87 unit.
#include "ArithTestSupport.h"
#include "ExtendedOperands.h"

#include "arith/Extended.h"
#include "arith/SoftExtended.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

using namespace pastimo;
using namespace arithtest;
using namespace extendedtest;

namespace {

// Pairs drawn for each row of the random test. With its seven rows that makes 1.4 million
// comparisons.
constexpr int kRandomPairs = 200000;

// Results are compared as text of their bits because a numeric comparison would treat -0 and +0 as
// equal and a NaN as different from itself.
QByteArray bitsOf(SoftExtended x)
{
    return QByteArray::fromStdString(bitsText(x));
}

// Reads a value from its bits in hexadecimal: sign and 15-bit exponent, a colon, then the 64-bit
// significand with its leading one written out. The exponent bias is 3FFF, so
// 3FFF:C000000000000000 is 1.5 and C000:8000000000000000 is -2.
SoftExtended value(const QByteArray &bits)
{
    return fromBitsText(bits.toStdString());
}

// Bit i of the outcome stands for the operator at index i, so the order of the names must match
// the order in which comparisons() sets its bits. Equal values set bits 0, 3 and 5, that is 41,
// and give "== <= >=". A NaN sets only bit 1 and gives "!=".
QByteArray comparisonText(int outcome)
{
    static const char *const kNames[] = {"==", "!=", "<", "<=", ">", ">="};
    QByteArray text;
    for (int i = 0; i < 6; ++i) {
        if ((outcome & (1 << i)) != 0)
            text += QByteArray(text.isEmpty() ? "" : " ") + kNames[i];
    }
    return text;
}

// An empty optional means the value has no raw count, and the tables write that as none.
QByteArray rawCountText(std::optional<Currency> count)
{
    return count ? QByteArray::number(count->raw) : QByteArray("none");
}

#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
// An independent reading of the x87 value: the libm rounding to an integer (nearest, ties to
// even in the default mode), then the range check.
QByteArray referenceRawCount(long double x)
{
    const long double whole = std::nearbyint(x);
    // The test is negated so that a NaN, for which both comparisons are false, also ends up as
    // none. The lower bound belongs to the range and the upper does not, since -2^63 fits in
    // qint64 and 2^63 does not. The check must come before the cast, which is undefined for a
    // value out of range.
    if (!(whole >= -0x1p63L && whole < 0x1p63L))
        return "none";
    return QByteArray::number(static_cast<qint64>(whole));
}
#endif

} // namespace

// Tables give operands and expected results as bits. Each table test runs the software format
// first, and most of them then repeat the row on the x87 unit against the same expected bits, so a
// mistake in the table shows up as well as one in the code. The two tests without a table of
// expected values take the x87 unit or the C library's long double as their reference, and are
// skipped in a build without them.
class TestExtended : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void comparisons_data();
    void comparisons();
    void fromInteger_data();
    void fromInteger();
    void roundToRawCount_data();
    void roundToRawCount();
    void powersOfTen_data();
    void powersOfTen();
    void everyPowerOfTen();
    void randomAgainstX87_data();
    void randomAgainstX87();
};

void TestExtended::operations_data()
{
    QTest::addColumn<char>("operation");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QByteArray>("expected");
    // The values must be streamed in the order in which the columns were added, and as QByteArray,
    // because Qt Test checks each one against the column's type.
    const auto row = [](const char *name, char operation, const char *a, const char *b,
                        const char *expected) {
        QTest::newRow(name) << operation << QByteArray(a) << QByteArray(b) << QByteArray(expected);
    };

    // Addition and subtraction. 1 is 3FFF:8000000000000000, its last place 2^-63.
    row("1 + 2^-64: tie, stays even", '+', "3FFF:8000000000000000", "3FBF:8000000000000000",
        "3FFF:8000000000000000");
    // The last bit is odd and exactly half a place is added, so the tie moves up to the even
    // ...0002. With an even last bit, as in the row before, the same addend changes nothing.
    row("odd + half a place: tie, up to even", '+', "3FFF:8000000000000001",
        "3FBF:8000000000000000", "3FFF:8000000000000002");
    row("1 + just above half a place", '+', "3FFF:8000000000000000", "3FBF:8000000000000001",
        "3FFF:8000000000000001");
    // Rounding up all ones carries out of the 64 bits. The significand becomes 8000000000000000
    // and the exponent rises by one.
    row("2 - 2^-63 + half a place: carry out", '+', "3FFF:FFFFFFFFFFFFFFFF",
        "3FBF:8000000000000000", "4000:8000000000000000");
    // The sum needs 65 bits, 1 8000000000000000. Shifting it right by one drops only a zero, so
    // the result is exact.
    row("exact carry out", '+', "3FFF:FFFFFFFFFFFFFFFF", "3FFF:8000000000000001",
        "4000:C000000000000000");
    // The smaller operand lies 200 places down, far beyond the width of the significand. Only the
    // fact that something non-zero was there can survive the alignment.
    row("1 + 2^-200: sticky only", '+', "3FFF:8000000000000000", "3F37:8000000000000000",
        "3FFF:8000000000000000");
    // Just below 1 the places are half as wide, 2^-64, and slightly more than half of one is
    // subtracted. If the bits shifted out were lost, this would look like a tie and go to the even
    // neighbour, 1.
    row("1 - just above a quarter place: sticky decides", '-', "3FFF:8000000000000000",
        "3FBE:8000000000000001", "3FFE:FFFFFFFFFFFFFFFF");
    // All leading bits cancel and 2^-64 remains, so the result must be shifted back up and its
    // exponent lowered by 64.
    row("1 - (1 - 2^-64): cancellation", '-', "3FFF:8000000000000000", "3FFE:FFFFFFFFFFFFFFFF",
        "3FBF:8000000000000000");
    // An exact cancellation gives +0 whatever the signs of the operands. A negative zero comes
    // only from adding two zeros that are both negative, as in the rows below.
    row("x - x is +0", '-', "C00A:A3D70A3D70A3D70A", "C00A:A3D70A3D70A3D70A",
        "0000:0000000000000000");
    row("-x + x is +0", '+', "C00A:A3D70A3D70A3D70A", "400A:A3D70A3D70A3D70A",
        "0000:0000000000000000");
    row("-0 + -0", '+', "8000:0000000000000000", "8000:0000000000000000", "8000:0000000000000000");
    row("-0 - +0", '-', "8000:0000000000000000", "0000:0000000000000000", "8000:0000000000000000");
    row("+0 - +0", '-', "0000:0000000000000000", "0000:0000000000000000", "0000:0000000000000000");
    row("-0 + subnormal", '+', "8000:0000000000000000", "0000:0000000000000123",
        "0000:0000000000000123");
    // The tie rounds the odd significand up, the carry raises the exponent to 7FFF, and the result
    // must then be infinity with a significand of 8000000000000000. The next row adds slightly
    // less than half a place and stays finite.
    row("largest + half a place: tie to even overflows", '+', "7FFE:FFFFFFFFFFFFFFFF",
        "7FBE:8000000000000000", "7FFF:8000000000000000");
    row("largest + just below half a place", '+', "7FFE:FFFFFFFFFFFFFFFF", "7FBD:FFFFFFFFFFFFFFFF",
        "7FFE:FFFFFFFFFFFFFFFF");
    row("largest + largest", '+', "7FFE:FFFFFFFFFFFFFFFF", "7FFE:FFFFFFFFFFFFFFFF",
        "7FFF:8000000000000000");
    // Exponent fields 0 and 1 share one scale. When the sum sets the top bit, only the field
    // changes to 1 and the significand is not shifted; the next row crosses the same border
    // downwards.
    row("subnormals sum to the smallest normal", '+', "0000:4000000000000000",
        "0000:4000000000000000", "0001:8000000000000000");
    row("smallest normal - smallest subnormal", '-', "0001:8000000000000000",
        "0000:0000000000000001", "0000:7FFFFFFFFFFFFFFF");
    row("smallest subnormal - itself", '-', "0000:0000000000000001", "0000:0000000000000001",
        "0000:0000000000000000");
    row("inf + 1", '+', "7FFF:8000000000000000", "3FFF:8000000000000000", "7FFF:8000000000000000");
    row("1 - inf", '-', "3FFF:8000000000000000", "7FFF:8000000000000000", "FFFF:8000000000000000");
    // An invalid operation on operands that are not NaN gives one fixed quiet NaN, which has its
    // sign bit set.
    row("inf - inf: invalid", '-', "7FFF:8000000000000000", "7FFF:8000000000000000",
        "FFFF:C000000000000000");
    row("inf + -inf: invalid", '+', "7FFF:8000000000000000", "FFFF:8000000000000000",
        "FFFF:C000000000000000");
    row("-inf - inf", '-', "FFFF:8000000000000000", "7FFF:8000000000000000",
        "FFFF:8000000000000000");
    // Subtraction must not be done by flipping the sign of b before NaNs are handled, or this NaN
    // would come out positive.
    row("1 - negative NaN keeps its sign", '-', "3FFF:8000000000000000", "FFFF:C000000000000456",
        "FFFF:C000000000000456");
    // Quieting sets the bit below the leading one and keeps the rest, so 8000000000000777 becomes
    // C000000000000777.
    row("signalling NaN + 1 is quieted", '+', "7FFF:8000000000000777", "3FFF:8000000000000000",
        "7FFF:C000000000000777");
    row("two quiet NaNs: larger significand", '+', "7FFF:C000000000000123", "FFFF:C000000000000456",
        "FFFF:C000000000000456");
    row("two signalling NaNs: larger significand", '-', "7FFF:8000000000000777",
        "FFFF:8000000000000111", "7FFF:C000000000000777");
    // The quiet operand is chosen before any significands are compared. Quieting both first and
    // then taking the larger one would pick the 999 instead.
    row("quiet before signalling NaN", '+', "7FFF:8000000000000999", "FFFF:C000000000000001",
        "FFFF:C000000000000001");
    row("equal NaN significands: the positive one", '+', "FFFF:C000000000000999",
        "7FFF:C000000000000999", "7FFF:C000000000000999");

    // Multiplication.
    row("(1 + 2^-32)^2: tie, stays even", '*', "3FFF:8000000080000000", "3FFF:8000000080000000",
        "3FFF:8000000100000000");
    // The factors are 1 + 2^-32 and 1 + 3 * 2^-32, and their product ends in 3 * 2^-64, which is
    // one and a half places. The tie goes from 1 up to 2 in the last digit.
    row("tie, up to even", '*', "3FFF:8000000080000000", "3FFF:8000000180000000",
        "3FFF:8000000200000002");
    row("sqrt 2 squared: just below 2", '*', "3FFF:B504F333F9DE6484", "3FFF:B504F333F9DE6484",
        "3FFF:FFFFFFFFFFFFFFFF");
    row("product carries out to 2", '*', "3FFF:9027C4D1C386BBC4", "3FFF:E34F72048812C911",
        "4000:8000000000000000");
    // AAAAAAAAAAAAAAAB times 3 is 2^65 + 1. That is 1 + 2^-65 after scaling, and the excess is
    // below half a place, so the result is exactly 1.
    row("1/3 rounded up, times 3", '*', "3FFD:AAAAAAAAAAAAAAAB", "4000:C000000000000000",
        "3FFF:8000000000000000");
    row("largest * 2 overflows", '*', "7FFE:FFFFFFFFFFFFFFFF", "4000:8000000000000000",
        "7FFF:8000000000000000");
    row("largest * (1 + 2^-63) overflows", '*', "7FFE:FFFFFFFFFFFFFFFF", "3FFF:8000000000000001",
        "7FFF:8000000000000000");
    // With significands as integers this is 2^64 - 2 plus a tiny rest, so the result is one place
    // below the largest value and does not overflow.
    row("largest * (1 - 2^-64)", '*', "7FFE:FFFFFFFFFFFFFFFF", "3FFE:FFFFFFFFFFFFFFFF",
        "7FFE:FFFFFFFFFFFFFFFE");
    row("smallest normal * 1/2: exact subnormal", '*', "0001:8000000000000000",
        "3FFE:8000000000000000", "0000:4000000000000000");
    // The exact product lies just under the smallest normal number. Rounding at the subnormal
    // scale carries into the top bit, and the exponent field has to become 1.
    row("subnormal rounded up to the smallest normal", '*', "0000:7FFFFFFFFFFFFFFF",
        "3FFF:8000000000000001", "0001:8000000000000000");
    // Counted in smallest subnormals, this row and the two after it are 0.5, 0.75 and 1.5, which
    // round to 0, 1 and 2.
    row("smallest subnormal * 1/2: tie to zero", '*', "0000:0000000000000001",
        "3FFE:8000000000000000", "0000:0000000000000000");
    row("smallest subnormal * 3/4: up", '*', "0000:0000000000000001", "3FFE:C000000000000000",
        "0000:0000000000000001");
    row("3 subnormal * 1/2: tie, up to even", '*', "0000:0000000000000003", "3FFE:8000000000000000",
        "0000:0000000000000002");
    // A product that underflows to zero still takes its sign from the operands.
    row("smallest subnormal * -1/2 is -0", '*', "0000:0000000000000001", "BFFE:8000000000000000",
        "8000:0000000000000000");
    row("subnormal * subnormal underflows", '*', "0000:4000000000000000", "0000:4000000000000000",
        "0000:0000000000000000");
    // The subnormal operand has leading zeros that must be normalized away: 5 becomes
    // A000000000000000 with its exponent lowered to match, or the product would lose its place.
    row("subnormal * large: normal again", '*', "0000:0000000000000005", "7FFD:8000000000000000",
        "3FC2:A000000000000000");
    row("-0 * 5", '*', "8000:0000000000000000", "4001:A000000000000000", "8000:0000000000000000");
    row("0 * inf: invalid", '*', "0000:0000000000000000", "FFFF:8000000000000000",
        "FFFF:C000000000000000");
    row("inf * -2", '*', "7FFF:8000000000000000", "C000:8000000000000000", "FFFF:8000000000000000");
    row("NaN * 0", '*', "7FFF:C000000000000001", "0000:0000000000000000", "7FFF:C000000000000001");
    // The steps of a row update: 52.5 kcal per 100 g (raw 525000) / 100, * 150 g (raw 1500000).
    row("kcal / 100", '/', "4012:802C800000000000", "4005:C800000000000000",
        "400B:A410000000000000");
    // 5250 * 1500000 is 7875000000. Both operands came from raw counts, so the product carries the
    // scale of 10^4 twice; one division by 10^4 gives 787500, which is 78.75 kcal.
    row("* grams", '*', "400B:A410000000000000", "4013:B71B000000000000", "401F:EAB17B6000000000");

    // Division.
    row("1 / 3", '/', "3FFF:8000000000000000", "4000:C000000000000000", "3FFD:AAAAAAAAAAAAAAAB");
    row("2 / 3", '/', "4000:8000000000000000", "4000:C000000000000000", "3FFE:AAAAAAAAAAAAAAAB");
    // The quotient is 1 + 2^-64 + 2^-128 and so on. The first 65 bits look like a tie that would
    // stay at 1, and only the non-zero remainder sends it up.
    row("1 / (1 - 2^-64): just above a tie", '/', "3FFF:8000000000000000", "3FFE:FFFFFFFFFFFFFFFF",
        "3FFF:8000000000000001");
    row("1 / (1 + 2^-63)", '/', "3FFF:8000000000000000", "3FFF:8000000000000001",
        "3FFE:FFFFFFFFFFFFFFFE");
    row("(2^64 - 1) / (2^64 - 2)", '/', "403E:FFFFFFFFFFFFFFFF", "403E:FFFFFFFFFFFFFFFE",
        "3FFF:8000000000000001");
    row("10^4 / 10^4", '/', "400C:9C40000000000000", "400C:9C40000000000000",
        "3FFF:8000000000000000");
    row("largest / 1/2 overflows", '/', "7FFE:FFFFFFFFFFFFFFFF", "3FFE:8000000000000000",
        "7FFF:8000000000000000");
    row("smallest normal / 2: subnormal", '/', "0001:8000000000000000", "4000:8000000000000000",
        "0000:4000000000000000");
    // In smallest subnormals this row and the next two are 1/2, 2/3 and 1/3, which round to 0, 1
    // and 0.
    row("smallest subnormal / 2: tie to zero", '/', "0000:0000000000000001",
        "4000:8000000000000000", "0000:0000000000000000");
    row("smallest subnormal / 1.5: up", '/', "0000:0000000000000001", "3FFF:C000000000000000",
        "0000:0000000000000001");
    row("smallest subnormal / 3: down to zero", '/', "0000:0000000000000001",
        "4000:C000000000000000", "0000:0000000000000000");
    row("subnormal / largest", '/', "0000:7FFFFFFFFFFFFFFF", "7FFE:FFFFFFFFFFFFFFFF",
        "0000:0000000000000000");
    // A finite non-zero number over zero is an infinity, not an invalid operation, and the sign of
    // the zero counts: 1 / -0 is negative.
    row("1 / 0", '/', "3FFF:8000000000000000", "0000:0000000000000000", "7FFF:8000000000000000");
    row("-1 / 0", '/', "BFFF:8000000000000000", "0000:0000000000000000", "FFFF:8000000000000000");
    row("1 / -0", '/', "3FFF:8000000000000000", "8000:0000000000000000", "FFFF:8000000000000000");
    row("0 / 0: invalid", '/', "0000:0000000000000000", "0000:0000000000000000",
        "FFFF:C000000000000000");
    row("inf / inf: invalid", '/', "7FFF:8000000000000000", "FFFF:8000000000000000",
        "FFFF:C000000000000000");
    row("inf / 0", '/', "7FFF:8000000000000000", "0000:0000000000000000", "7FFF:8000000000000000");
    row("-1 / inf", '/', "BFFF:8000000000000000", "7FFF:8000000000000000", "8000:0000000000000000");
    row("0 / -5", '/', "0000:0000000000000000", "C001:A000000000000000", "8000:0000000000000000");
    row("NaN / 0", '/', "FFFF:C000000000000005", "0000:0000000000000000", "FFFF:C000000000000005");
}

void TestExtended::operations()
{
    QFETCH(char, operation);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, expected);
    QCOMPARE(bitsOf(apply(operation, value(a), value(b))), expected);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    // The operands are converted first and the operation is then done in long double, so the unit
    // itself does the rounding that the table describes.
    const long double x87 = apply(operation, toX87(value(a)), toX87(value(b)));
    QCOMPARE(bitsOf(fromX87(x87)), expected);
#endif
}

void TestExtended::comparisons_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char *name, const char *a, const char *b, const char *expected) {
        QTest::newRow(name) << QByteArray(a) << QByteArray(b) << QByteArray(expected);
    };

    // The two zeros differ in their bits but are equal, so the comparison cannot rest on the bits
    // alone.
    row("-0 and +0", "8000:0000000000000000", "0000:0000000000000000", "== <= >=");
    row("+0 and smallest subnormal", "0000:0000000000000000", "0000:0000000000000001", "!= < <=");
    row("-smallest subnormal and -0", "8000:0000000000000001", "8000:0000000000000000", "!= < <=");
    // These are neighbours that differ in the exponent field as well as in the significand.
    row("largest subnormal and smallest normal", "0000:7FFFFFFFFFFFFFFF", "0001:8000000000000000",
        "!= < <=");
    // Between two negative numbers the larger magnitude is the smaller value.
    row("negatives order reversed", "C000:8000000000000000", "BFFF:FFFFFFFFFFFFFFFF", "!= < <=");
    row("-largest and largest", "FFFE:FFFFFFFFFFFFFFFF", "7FFE:FFFFFFFFFFFFFFFF", "!= < <=");
    row("-inf and -largest", "FFFF:8000000000000000", "FFFE:FFFFFFFFFFFFFFFF", "!= < <=");
    row("inf and inf", "7FFF:8000000000000000", "7FFF:8000000000000000", "== <= >=");
    row("same significand, next exponent", "4000:8000000000000000", "3FFF:8000000000000000",
        "!= > >=");
    // A NaN is unordered even against itself: != holds and the other five operators are false.
    row("NaN and itself", "7FFF:C000000000000000", "7FFF:C000000000000000", "!=");
    row("NaN and 1", "FFFF:C000000000000000", "3FFF:8000000000000000", "!=");
    row("0 and signalling NaN", "0000:0000000000000000", "7FFF:8000000000000001", "!=");
}

void TestExtended::comparisons()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, expected);
    // The qualification is needed because the member function of the same name would otherwise be
    // found first.
    QCOMPARE(comparisonText(extendedtest::comparisons(value(a), value(b))), expected);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    QCOMPARE(comparisonText(extendedtest::comparisons(toX87(value(a)), toX87(value(b)))), expected);
#endif
}

void TestExtended::fromInteger_data()
{
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<QByteArray>("expected");

    // Zero has no leading one to move to the top, so it cannot go through the usual normalization.
    QTest::newRow("0 is +0") << qint64{0} << QByteArray("0000:0000000000000000");
    QTest::newRow("1") << qint64{1} << QByteArray("3FFF:8000000000000000");
    QTest::newRow("-1") << qint64{-1} << QByteArray("BFFF:8000000000000000");
    // 525000 is 802C8 in hexadecimal, 20 bits long. The exponent is therefore 3FFF + 19 = 4012,
    // and the digits are moved to the top of the significand.
    QTest::newRow("52.5 as a raw count") << qint64{525000} << QByteArray("4012:802C800000000000");
    // A double cannot hold this integer, so a conversion that passed through double would lose the
    // last bit, seen here as 400.
    QTest::newRow("2^53 + 1") << qint64{9007199254740993} << QByteArray("4034:8000000000000400");
    QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                             << QByteArray("403D:FFFFFFFFFFFFFFFE");
    // The magnitude 2^63 has no positive counterpart in qint64, so it must be formed without a
    // signed negation.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min()
                              << QByteArray("C03E:8000000000000000");
    QTest::newRow("smallest + 1") << std::numeric_limits<qint64>::min() + 1
                                  << QByteArray("C03D:FFFFFFFFFFFFFFFE");
}

void TestExtended::fromInteger()
{
    QFETCH(qint64, integer);
    QFETCH(QByteArray, expected);
    QCOMPARE(bitsOf(SoftExtended(integer)), expected);
    // qint64 and std::int64_t can be different types of the same width, such as long long and
    // long, and the constructor must accept either without ambiguity.
    QCOMPARE(bitsOf(SoftExtended(static_cast<std::int64_t>(integer))), expected);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    QCOMPARE(bitsOf(fromX87(static_cast<long double>(integer))), expected);
#endif
}

void TestExtended::roundToRawCount_data()
{
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char *name, const char *bits, const char *expected) {
        QTest::newRow(name) << QByteArray(bits) << QByteArray(expected);
    };

    row("+0", "0000:0000000000000000", "0");
    row("-0", "8000:0000000000000000", "0");
    row("smallest subnormal", "0000:0000000000000001", "0");
    // Halves go to the even integer on both sides of zero, and a negative value that rounds to
    // zero is a plain 0, since a count has no negative zero.
    row("1/2 to even 0", "3FFE:8000000000000000", "0");
    row("just above 1/2", "3FFE:8000000000000001", "1");
    row("-1/2 to even 0", "BFFE:8000000000000000", "0");
    row("1.5 up to 2", "3FFF:C000000000000000", "2");
    row("2.5 down to 2", "4000:A000000000000000", "2");
    row("-2.5 to -2", "C000:A000000000000000", "-2");
    row("2^62 + 1/2 to even", "403D:8000000000000001", "4611686018427387904");
    row("2^63 - 3/2 to even", "403D:FFFFFFFFFFFFFFFD", "9223372036854775806");
    // The value itself is below 2^63, but the tie goes to the even neighbour 2^63, which does not
    // fit. The range must therefore be judged after rounding.
    row("2^63 - 1/2 rounds out of range", "403D:FFFFFFFFFFFFFFFF", "none");
    row("2^63 - 1", "403D:FFFFFFFFFFFFFFFE", "9223372036854775807");
    row("2^63", "403E:8000000000000000", "none");
    row("-2^63", "C03E:8000000000000000", "-9223372036854775808");
    row("-(2^63 + 1)", "C03E:8000000000000001", "none");
    // The mirror case does fit, because -2^63 is a valid count.
    row("-(2^63 - 1/2) to -2^63", "C03D:FFFFFFFFFFFFFFFF", "-9223372036854775808");
    row("2^64", "403F:8000000000000000", "none");
    row("largest", "7FFE:FFFFFFFFFFFFFFFF", "none");
    row("inf", "7FFF:8000000000000000", "none");
    row("-inf", "FFFF:8000000000000000", "none");
    row("NaN", "FFFF:C000000000000000", "none");
}

void TestExtended::roundToRawCount()
{
    QFETCH(QByteArray, bits);
    QFETCH(QByteArray, expected);
    QCOMPARE(rawCountText(pastimo::roundToRawCount(value(bits))), expected);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    // The long double overload is checked against the table as well, and the next line checks the
    // table against the separate libm reading.
    QCOMPARE(rawCountText(pastimo::roundToRawCount(toX87(value(bits)))), expected);
    QCOMPARE(referenceRawCount(toX87(value(bits))), expected);
#endif
}

void TestExtended::powersOfTen_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("10^0") << 0 << QByteArray("3FFF:8000000000000000");
    QTest::newRow("10^4, the raw count's scale") << 4 << QByteArray("400C:9C40000000000000");
    // 10^27 is 5^27 * 2^27, and 5^27 still fits in 64 bits. 5^28 does not, so rounding begins with
    // the next row.
    QTest::newRow("10^27, the last exact one") << 27 << QByteArray("4058:CECB8F27F4200F3A");
    QTest::newRow("10^28, the first rounded one") << 28 << QByteArray("405C:813F3978F8940984");
    QTest::newRow("10^32") << 32 << QByteArray("4069:9DC5ADA82B70B59E");
    QTest::newRow("10^480") << 480 << QByteArray("4639:B83ED8DC0795A262");
    QTest::newRow("10^512") << 512 << QByteArray("46A3:E319A0AEA60E91C7");
    QTest::newRow("10^4608, the largest in the tables")
        << 4608 << QByteArray("7BCA:AE3511626ED559F0");
    QTest::newRow("10^4932, the largest finite") << 4932 << QByteArray("7FFE:D72CB2A95C7EF6CD");
    // Past the largest finite power the result is infinity, not an error.
    QTest::newRow("10^4933 overflows") << 4933 << QByteArray("7FFF:8000000000000000");
}

void TestExtended::powersOfTen()
{
    QFETCH(int, k);
    QFETCH(QByteArray, expected);
    QCOMPARE(bitsOf(SoftExtended::powerOfTen(k)), expected);
}

// Each power of ten against the correctly rounded conversion of its decimal text by the C library.
void TestExtended::everyPowerOfTen()
{
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    // The loop runs 20 steps past the constant so that powers that overflow are compared too;
    // strtold returns infinity for those.
    for (int k = 0; k <= kLargestPowerOfTen + 20; ++k) {
        // The text has no decimal point, so the locale cannot change how strtold reads it.
        const std::string text = "1e" + std::to_string(k);
        const long double x87 = std::strtold(text.c_str(), nullptr);
        if (!sameBits(SoftExtended::powerOfTen(k), x87))
            QFAIL(qPrintable("10^" + QByteArray::number(k) + ": " +
                             bitsOf(SoftExtended::powerOfTen(k)) + " instead of " +
                             bitsOf(fromX87(x87))));
    }
#else
    QSKIP("needs the x87 unit");
#endif
}

void TestExtended::randomAgainstX87_data()
{
    // The character picks the branch in the test and also seeds its operands. Besides the four
    // arithmetic signs, c, i and r stand for the three other checks.
    QTest::addColumn<char>("operation");
    QTest::newRow("+") << '+';
    QTest::newRow("-") << '-';
    QTest::newRow("*") << '*';
    QTest::newRow("/") << '/';
    QTest::newRow("comparisons") << 'c';
    QTest::newRow("from integers") << 'i';
    QTest::newRow("to raw counts") << 'r';
}

// A short run of the long comparison that bench/extended_diff makes.
void TestExtended::randomAgainstX87()
{
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    QFETCH(char, operation);
    // Seeding with the character's code, 43 for the plus sign, gives each row its own fixed seed,
    // so a failure does not depend on the time of the run.
    OperandSource source(static_cast<std::uint64_t>(operation));
    for (int i = 0; i < kRandomPairs; ++i) {
        const auto [a, b] = source.pair(operation);
        QByteArray soft;
        QByteArray x87;
        switch (operation) {
        case 'c':
            soft = comparisonText(extendedtest::comparisons(a, b));
            x87 = comparisonText(extendedtest::comparisons(toX87(a), toX87(b)));
            break;
        case 'i': {
            const std::int64_t integer = source.integer();
            // The integer goes to both sides directly, so the two conversions are compared and no
            // earlier arithmetic result is involved.
            soft = bitsOf(SoftExtended(integer));
            x87 = bitsOf(fromX87(static_cast<long double>(integer)));
            break;
        }
        case 'r': {
            const SoftExtended x = source.toRound();
            soft = rawCountText(pastimo::roundToRawCount(x));
            // The reference is the libm reading and not the long double overload of
            // roundToRawCount, so a mistake shared by both overloads would still be seen.
            x87 = referenceRawCount(toX87(x));
            break;
        }
        default:
            // The four arithmetic signs arrive here. Both sides start from the same a and b, and
            // the results are compared bit for bit, including the sign of zero and the contents of
            // a NaN.
            soft = bitsOf(apply(operation, a, b));
            x87 = bitsOf(fromX87(apply(operation, toX87(a), toX87(b))));
        }
        // The first difference ends the row, since QFAIL returns from the function.
        if (soft != x87)
            QFAIL(qPrintable(bitsOf(a) + ' ' + operation + ' ' + bitsOf(b) + ": " + soft +
                             " instead of " + x87));
    }
#else
    // Skipping keeps a build without the unit from reporting this comparison as passed.
    QSKIP("needs the x87 unit");
#endif
}

// As the tests are listed by name, a new slot must be added here as well; the _data functions are
// left out.
ARITH_TEST_MAIN(TestExtended, operations, comparisons, fromInteger, roundToRawCount, powersOfTen,
                everyPowerOfTen, randomAgainstX87)
#ifndef PASTIMO_PLAIN_TEST
#include "tst_extended.moc"
#endif
