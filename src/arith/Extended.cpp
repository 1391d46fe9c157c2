#include "arith/Extended.h"

#include "arith/Errors.h"

#include <cstring>

namespace pastimo {

namespace {

bool isNaN(Extended value)
{
    return value != value;
}

// value = significand * 2^(exponent - 16383 - 63), in the format's own fields.
std::optional<Currency> roundFieldsToRawCount(std::uint16_t signAndExponent,
                                              std::uint64_t significand)
{
    const bool negative = (signAndExponent & 0x8000) != 0;
    const int exponent = (signAndExponent & 0x7fff) - 16383;
    if (exponent > 63) // 2^64 and above, infinities, NaN
        return std::nullopt;

    std::uint64_t magnitude = 0;
    if (exponent == 63) {
        magnitude = significand; // already whole
    } else if (exponent == -1) {
        magnitude = significand > (std::uint64_t{1} << 63) ? 1 : 0; // 0.5 itself goes to 0
    } else if (exponent >= 0) {
        const int shift = 63 - exponent;
        const std::uint64_t whole = significand >> shift;
        const std::uint64_t rest = significand & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        magnitude = whole;
        if (rest > half || (rest == half && whole % 2 == 1))
            ++magnitude;
    } // else below one half: zero

    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (negative ? magnitude > kLimit : magnitude >= kLimit)
        return std::nullopt;
    const std::uint64_t bits = negative ? 0 - magnitude : magnitude;
    return Currency{static_cast<std::int64_t>(bits)}; // two's complement, well defined in C++20
}

} // namespace

Extended divide(Extended dividend, Extended divisor)
{
    if (divisor == 0) {
        if (dividend == 0 || isNaN(dividend))
            throw ArithmeticError("Invalid floating point operation");
        throw ArithmeticError("Floating point division by zero");
    }
    return dividend / divisor;
}

// Read straight from the bits. This avoids both the libm rounding call (which saves and
// restores the floating-point environment) and the x87 conversion to an integer (which switches
// the control word): together they were most of the time of a row update.
std::optional<Currency> roundToRawCount(SoftExtended value)
{
    return roundFieldsToRawCount(value.signAndExponent(), value.significand());
}

#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
std::optional<Currency> roundToRawCount(long double value)
{
    // Little-endian: the significand in the first eight bytes, sign and exponent in the next two.
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&value) + 8,
                sizeof signAndExponent);
    return roundFieldsToRawCount(signAndExponent, significand);
}
#endif

Currency store(Extended value)
{
    if (const auto stored = roundToRawCount(value))
        return *stored;
    throw ArithmeticError("Invalid floating point operation");
}

} // namespace pastimo
