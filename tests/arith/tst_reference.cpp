// Generated inputs checked against exact integer arithmetic: the extended-precision steps must
// give the exactly rounded result wherever the exact value is not within rounding noise of a half.
#include "ArithTestSupport.h"

#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"
#include "arith/Nutrition.h"

#include <cmath>
#include <limits>
#include <string>

using namespace pastimo;
using namespace arithtest;

namespace {

__extension__ typedef __int128 Int128;

constexpr qint64 kMaxRaw = std::numeric_limits<qint64>::max();
constexpr qint64 kMinRaw = std::numeric_limits<qint64>::min();
constexpr int kCases = 4000;

Int128 powerOfTen(int k)
{
    Int128 p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

// The raw counts a result may have: num/den rounded, ties to even; both neighbours when the
// quotient lies within `relative` (times its size) of a half, exact halves included unless
// `exactHalves` says the steps keep them exact.
struct Acceptable
{
    Int128 low;
    Int128 high;
};

Acceptable roundExact(Int128 num, Int128 den, long double relative, bool exactHalves)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Int128 q = num / den;
    Int128 r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    const Int128 twice = 2 * r;
    const long double distance =
        std::fabs(static_cast<long double>(twice - den)) / (2 * static_cast<long double>(den));
    const long double size =
        std::fabs(static_cast<long double>(num) / static_cast<long double>(den));
    const bool half = twice == den;
    if (r != 0 && !(half && exactHalves) && distance <= (size + 1) * relative)
        return {q, q + 1};
    const Int128 rounded = twice > den || (twice == den && (q & 1) != 0) ? q + 1 : q;
    return {rounded, rounded};
}

bool fits(Int128 raw)
{
    return raw >= kMinRaw && raw <= kMaxRaw;
}

// The outcome of storing `raw` and writing it with `format`.
template<typename Format>
QByteArray storedOutcome(Int128 raw, Format format)
{
    if (!fits(raw))
        return kInvalidOperation;
    return ok(QByteArray::fromStdString(format(Currency{static_cast<qint64>(raw)})));
}

template<typename Format>
bool acceptable(const QByteArray &got, const Acceptable &range, Format format)
{
    return got == storedOutcome(range.low, format) || got == storedOutcome(range.high, format);
}

QByteArray shortText(qint64 raw)
{
    return QByteArray::fromStdString(FormatCurrency(Currency{raw}));
}

const auto kShort = [](Currency value) { return FormatCurrency(value); };

// Raw counts spread over all magnitudes up to `bits` bits, either sign.
qint64 spreadRaw(QRandomGenerator64 &random, int bits)
{
    const int width = static_cast<int>(random.bounded(bits)) + 1;
    const auto magnitude = static_cast<qint64>(random.generate64() >> (64 - width));
    return random.bounded(2) ? -magnitude : magnitude;
}

void addSeparatorRows()
{
    QTest::addColumn<char>("separator");
    QTest::newRow("comma") << ',';
    QTest::newRow("point") << '.';
}

} // namespace

class TestReference : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setDecimalSeparator(','); }

    void formatParseRoundTrip_data() { addSeparatorRows(); }
    void formatParseRoundTrip();
    void parseAgainstExact_data() { addSeparatorRows(); }
    void parseAgainstExact();
    void sommaAgainstExact();
    void calcolacalorieAgainstExact();
    void calcoloBMiAgainstExact();
};

// Every amount has a text that reads back as the same amount.
void TestReference::formatParseRoundTrip()
{
    QFETCH(char, separator);
    setDecimalSeparator(separator);
    QRandomGenerator64 random(1);
    for (int i = 0; i < kCases + 4; ++i) {
        const qint64 raw = i == 0   ? kMaxRaw
                           : i == 1 ? kMinRaw
                           : i == 2 ? kMaxRaw - 1
                           : i == 3 ? kMinRaw + 1
                                    : spreadRaw(random, 63);
        const QByteArray expected = ok(QByteArray::number(raw));
        for (const std::string &text :
             {FormatCurrency(Currency{raw}), FormatCurrencyFixed(Currency{raw}, 4)}) {
            const QByteArray got = outcome([&] { return std::to_string(ParseCurrency(text).raw); });
            QCOMPARE(got, expected);
        }
    }
}

// Texts of up to 19 significant digits, with fraction digits and exponents, read as their
// exactly rounded value (or fail when out of range).
void TestReference::parseAgainstExact()
{
    QFETCH(char, separator);
    setDecimalSeparator(separator);
    QRandomGenerator64 random(2);
    for (int i = 0; i < kCases; ++i) {
        const int digitCount = static_cast<int>(random.bounded(19)) + 1;
        // Below 10^19, so above 2^63 at times: unsigned, and drawn by remainder since Qt's
        // bounded() gives only 0 for bounds above 2^63.
        const quint64 mantissa = random.generate64() % static_cast<quint64>(powerOfTen(digitCount));
        const int fractionDigits = static_cast<int>(random.bounded(digitCount + 1));
        const int exponent = random.bounded(3) == 0 ? static_cast<int>(random.bounded(-8, 9)) : 0;
        const bool negative = random.bounded(2);

        std::string digits = std::to_string(mantissa);
        digits.insert(0, static_cast<std::size_t>(digitCount) - digits.size(), '0');
        std::string text = negative ? "-" : "";
        text += digits.substr(0, static_cast<std::size_t>(digitCount - fractionDigits));
        if (fractionDigits > 0)
            text +=
                separator + digits.substr(static_cast<std::size_t>(digitCount - fractionDigits));
        if (exponent != 0)
            text += "e" + std::to_string(exponent);

        const int power = exponent - fractionDigits + 4;
        const Int128 signedMantissa = negative ? -Int128{mantissa} : Int128{mantissa};
        const Acceptable range =
            power >= 0
                ? Acceptable{signedMantissa * powerOfTen(power), signedMantissa * powerOfTen(power)}
                : roundExact(signedMantissa, powerOfTen(-power), 0x1p-62L, true);
        const QByteArray got = outcome([&] { return FormatCurrency(ParseCurrency(text)); });
        const QByteArray rejected = notFloat(QByteArray::fromStdString(text));
        const bool good =
            fits(range.low) || fits(range.high) ? acceptable(got, range, kShort) : got == rejected;
        if (!good)
            QFAIL(qPrintable(QString::fromStdString(text) + " gave " + got));
    }
}

// Sums of raw counts are exact; totals outside the range fail.
void TestReference::sommaAgainstExact()
{
    QRandomGenerator64 random(3);
    for (int i = 0; i < kCases; ++i) {
        qint64 parts[5];
        Int128 total = 0;
        for (qint64 &part : parts) {
            part = spreadRaw(random, 62); // partial sums stay below 2^64
            total += part;
        }
        const QByteArray got = outcome([&] {
            return somma(FormatCurrency(Currency{parts[0]}), FormatCurrency(Currency{parts[1]}),
                         FormatCurrency(Currency{parts[2]}), FormatCurrency(Currency{parts[3]}),
                         FormatCurrency(Currency{parts[4]}));
        });
        QCOMPARE(got, storedOutcome(total, kShort));
    }
}

// Portion calories: k * g / 10^6 in raw counts.
void TestReference::calcolacalorieAgainstExact()
{
    QRandomGenerator64 random(4);
    for (int i = 0; i < kCases; ++i) {
        const qint64 grams = spreadRaw(random, 44);
        const qint64 kcal = spreadRaw(random, 44);
        const Acceptable range = roundExact(Int128{kcal} * grams, 1000000, 0x1p-60L, false);
        const QByteArray got = outcome([&] {
            return calcolacalorie(FormatCurrency(Currency{grams}), FormatCurrency(Currency{kcal}));
        });
        if (!acceptable(got, range, kShort))
            QFAIL(qPrintable(shortText(grams) + " g at " + shortText(kcal) + " gave " + got));
    }
}

// BMI: w * 10^12 / h^2 in raw counts; only the number before the class is compared.
void TestReference::calcoloBMiAgainstExact()
{
    QRandomGenerator64 random(5);
    const auto bmiNumber = [](Currency value) { return FormatCurrencyFixed(value, 1); };
    for (int i = 0; i < kCases; ++i) {
        qint64 height = spreadRaw(random, 32);
        if (height == 0)
            height = 1;
        const qint64 weight = spreadRaw(random, 40);
        const Acceptable range =
            roundExact(Int128{weight} * powerOfTen(12), Int128{height} * height, 0x1p-60L, false);
        QByteArray got = outcome([&] {
            return calcoloBMi(FormatCurrency(Currency{height}), FormatCurrency(Currency{weight}));
        });
        if (got.startsWith("ok:"))
            got.truncate(got.indexOf(' '));
        if (!acceptable(got, range, bmiNumber))
            QFAIL(qPrintable(shortText(height) + " cm, " + shortText(weight) + " kg gave " + got));
    }
}

ARITH_TEST_MAIN(TestReference, formatParseRoundTrip, parseAgainstExact, sommaAgainstExact,
                calcolacalorieAgainstExact, calcoloBMiAgainstExact)
#ifndef PASTIMO_PLAIN_TEST
#include "tst_reference.moc"
#endif
