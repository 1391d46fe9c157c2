/*
 * Converts text to Currency, a count of ten-thousandths held in a 64-bit integer, and back, and
 * text to 32-bit integers. The two readers return nothing for text they refuse, and the public
 * Parse functions turn that into a ConversionError that quotes the text. Reading an amount goes
 * through Extended arithmetic and is rounded to a raw count once, at the end; writing one uses
 * integers alone. The decimal separator is asked for at the time of the call, for reading as for
 * writing.
 */
#include "arith/Currency.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Extended.h"

#include <array>
#include <charconv>
#include <optional>

namespace pastimo {

namespace {

// Powers of ten, each the correctly rounded Extended value of 10^k (exact up to 10^27).
// 10^k is put together from at most one entry of each table: at most two more roundings.
#ifdef PASTIMO_X87_EXTENDED
constexpr std::array<Extended, 32> kPowersOfTen = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L};
constexpr std::array<Extended, 16> kPowersOfTen32 = {1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L,
                                                     1e192L, 1e224L, 1e256L, 1e288L, 1e320L, 1e352L,
                                                     1e384L, 1e416L, 1e448L, 1e480L};
constexpr std::array<Extended, 10> kPowersOfTen512 = {1e0L,    1e512L,  1e1024L, 1e1536L, 1e2048L,
                                                      1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L};
#else
// 10^0, 10^step, 10^(2 step), ...: the same values as the literals above, computed exactly.
template<std::size_t Count>
constexpr std::array<Extended, Count> powersOfTen(int step)
{
    std::array<Extended, Count> powers;
    for (std::size_t i = 0; i < Count; ++i)
        powers[i] = Extended::powerOfTen(static_cast<int>(i) * step);
    return powers;
}
constexpr auto kPowersOfTen = powersOfTen<32>(1);
constexpr auto kPowersOfTen32 = powersOfTen<16>(32);
constexpr auto kPowersOfTen512 = powersOfTen<10>(512);
#endif
constexpr std::int64_t kPowerTableEnd = 512 * 10; // beyond the format's range anyway

// Splits k over the three tables: 1000 = 8 + 15 * 32 + 1 * 512, so 10^1000 is 10^8 * 10^480 *
// 10^512. The limit keeps the last index at 9 or below. A negative k would index outside the
// tables, so callers divide by the positive power instead.
Extended powerOfTen(std::int64_t k) // k >= 0
{
    if (k >= kPowerTableEnd)
        return infinity();
    Extended power = kPowersOfTen[k % 32];
    if (const auto mid = (k / 32) % 16; mid != 0)
        power = power * kPowersOfTen32[mid];
    if (const auto large = k / 512; large != 0)
        power = power * kPowersOfTen512[large];
    return power;
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digit's value, or -1 for a character that is not a hex digit.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exponents stop taking digits once their magnitude reaches this.
constexpr int kExponentLimit = 500;

// Accepts spaces, a sign, digits with an optional separator, an optional exponent and spaces
// again. With '.' as separator, "12.5" gathers 125 with one fraction digit, so the power is 0 - 1
// + 4 = 3 and the raw count 125000.
std::optional<Currency> readCurrency(std::string_view text, char separator)
{
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // All mantissa digits form one number, gathered with a rounding at every step.
    Extended digits = 0;
    std::int64_t fractionDigits = 0;
    bool tookMantissa = false;
    while (i < end && isDigit(text[i])) {
        digits = digits * 10;
        digits = digits + (text[i] - '0');
        tookMantissa = true;
        ++i;
    }
    if (i < end && text[i] == separator) {
        // The separator counts as a mantissa by itself: "5." and ".5" are read, and a lone
        // separator is zero.
        tookMantissa = true;
        ++i;
        while (i < end && isDigit(text[i])) {
            digits = digits * 10;
            digits = digits + (text[i] - '0');
            ++fractionDigits;
            ++i;
        }
    }
    if (!tookMantissa)
        return std::nullopt;

    int exponent = 0;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        // An E with no digits after it leaves the exponent at 0.
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // The limit is tested before a digit is taken, so 499 can still grow to 4999. In "1e5000"
        // the digits stop at 500, and the 0 left over makes the end check below refuse the text.
        while (i < end && isDigit(text[i]) && exponent < kExponentLimit) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    while (i < end && text[i] == ' ')
        ++i;
    // Whatever is left over, such as a second separator or a space between digits, refuses the
    // whole text.
    if (i != end)
        return std::nullopt;

    // Raw count = digits * 10^(exponent - fractionDigits + 4); a text cannot be long enough
    // for this to overflow.
    const std::int64_t power = exponent - fractionDigits + 4;
    // A negative power divides by 10^n, as 10^-n has no exact binary value. Up to 10^27 the
    // divisor is exact, and the division is then the one rounding of this step.
    Extended value = power >= 0 ? digits * powerOfTen(power) : digits / powerOfTen(-power);
    if (negative)
        value = -value;
    return roundToRawCount(value); // nothing when out of range, or NaN as for 0 * 10^5000
}

// Accepts leading spaces but no trailing ones, then either a hex prefix with digits or an optional
// sign with decimal digits. A sign before a hex prefix is refused, as the decimal loop meets the
// prefix character.
std::optional<std::int32_t> readInteger(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end && text[i] == ' ')
        ++i;
    if (i == end)
        return std::nullopt;

    // Zero means decimal: a prefix takes at least one character, so a hex start is 1 or more.
    std::size_t hexStart = 0;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < end && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    if (hexStart != 0) {
        const std::size_t count = end - hexStart;
        // Eight digits fill the 32 bits; a ninth would push the first one out of the pattern.
        if (count < 1 || count > 8)
            return std::nullopt;
        std::uint32_t pattern = 0;
        for (std::size_t j = hexStart; j < end; ++j) {
            const int nibble = hexValue(text[j]);
            if (nibble < 0)
                return std::nullopt;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(nibble);
        }
        // The top bit becomes the sign: "$FFFFFFFF" gives -1 and "$80000000" the smallest value.
        return static_cast<std::int32_t>(pattern); // the 32-bit pattern, modulo 2^32
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == end)
        return std::nullopt;
    constexpr std::int64_t kLimit = std::int64_t{1} << 31; // magnitude of the smallest value
    std::int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is. 2^31 itself passes here because it is valid with a minus sign; without one it is
        // refused below.
        if (magnitude > kLimit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    if (magnitude == kLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

// Negates in unsigned arithmetic, where the smallest 64-bit value gives 2^63. Negating it as a
// signed number would overflow.
std::uint64_t magnitudeOf(std::int64_t raw)
{
    const auto bits = static_cast<std::uint64_t>(raw);
    return raw < 0 ? 0 - bits : bits;
}

void appendDecimal(std::string &out, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so to_chars has room and its error code needs no
    // look. It writes no terminator, hence the append by pointer.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// `value` as exactly `width` digits, leading zeros included.
void appendPadded(std::string &out, std::uint64_t value, int width)
{
    // Room for 8 digits; the callers here ask for 4 at most. The value must fit the width, as
    // higher digits would be dropped.
    char buffer[8];
    for (int j = width - 1; j >= 0; --j) {
        buffer[j] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

// Indexed by a number of decimals from 0 to 4.
constexpr std::array<std::uint64_t, 5> kDecimalScale = {1, 10, 100, 1000, 10000};

} // namespace

Currency ParseCurrency(std::string_view text)
{
    if (const auto value = readCurrency(text, decimalSeparator()))
        return *value;
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

// Writes the shortest exact form, without trailing zeros in the fraction.
std::string FormatCurrency(Currency value)
{
    if (value.raw == 0)
        return "0";
    const std::uint64_t magnitude = magnitudeOf(value.raw);
    std::string out;
    if (value.raw < 0)
        out += '-';
    appendDecimal(out, magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        int width = 4;
        // Each zero removed narrows the width too, which keeps the leading zeros: raw 10500 has
        // the fraction 500, cut to 5 with width 2, and is written as 1, the separator and 05. The
        // loop ends because the fraction is not zero.
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out += decimalSeparator();
        appendPadded(out, fraction, width);
    }
    return out;
}

// Rounds the magnitude and adds the sign afterwards, so amounts of opposite sign round alike. With
// 3 decimals the divisor is 10: raw 12345 is a tie on the even 1234 and stays there, while 12355
// is a tie on the odd 1235 and goes up to 1236.
std::string FormatCurrencyFixed(Currency value, int decimals)
{
    decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    const std::uint64_t divisor = kDecimalScale[static_cast<std::size_t>(4 - decimals)];
    const std::uint64_t magnitude = magnitudeOf(value.raw);
    std::uint64_t scaled = magnitude / divisor;
    const std::uint64_t remainder = magnitude % divisor;
    // Exact rounding of magnitude / divisor: nearest, ties to even.
    if (remainder * 2 > divisor || (remainder * 2 == divisor && scaled % 2 == 1))
        ++scaled;

    std::string out;
    // The sign is decided after rounding, so raw -4 with 2 decimals is written as a plain zero,
    // with no minus.
    if (value.raw < 0 && scaled != 0)
        out += '-';
    // Splitting after the rounding lets a carry reach the whole part: raw 99996 with 2 decimals
    // rounds to 1000 hundredths, which gives 10 and 00.
    const std::uint64_t unit = kDecimalScale[static_cast<std::size_t>(decimals)];
    appendDecimal(out, scaled / unit);
    if (decimals > 0) {
        out += decimalSeparator();
        appendPadded(out, scaled % unit, decimals);
    }
    return out;
}

std::int32_t ParseInteger(std::string_view text)
{
    if (const auto value = readInteger(text))
        return *value;
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace pastimo
