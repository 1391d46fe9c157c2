// Computing with amounts: the 80-bit extended format in which every formula is evaluated.
#pragma once

#include "arith/Currency.h"

#include <limits>
#include <optional>

namespace pastimo {

// Every operation on an Extended rounds to a 64-bit significand, ties to even. Formulas are
// written one operation per statement, in the order they are defined, so the compiler keeps
// exactly that sequence of roundings (no -ffast-math, no contraction on x87).
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the arithmetic needs the x87 80-bit extended format");
static_assert(std::numeric_limits<Extended>::is_iec559);

// The raw count as an exact Extended.
constexpr Extended load(Currency value)
{
    return static_cast<Extended>(value.raw);
}

// dividend / divisor; throws ArithmeticError "Floating point division by zero" for a non-zero
// dividend over zero and "Invalid floating point operation" for zero (or NaN) over zero.
Extended divide(Extended dividend, Extended divisor);

// The value rounded to the nearest integer, ties to even, when that lies within the raw
// count's range -2^63 .. 2^63-1; nothing for values outside it, infinities and NaN.
// Independent of the floating-point rounding mode.
std::optional<Currency> roundToRawCount(Extended value);

// Stores a formula's final value: rounded to the nearest raw count, ties to even. Throws
// ArithmeticError "Invalid floating point operation" when it does not fit.
Currency store(Extended value);

} // namespace pastimo
