// Computing with amounts: the 80-bit extended format in which every formula is evaluated.
#pragma once

#include "arith/Currency.h"
#include "arith/SoftExtended.h"

#include <cstdint>
#include <limits>
#include <optional>

// Where the compiler's long double is the x87 unit's extended format.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__LDBL_MANT_DIG__) &&                    \
    __LDBL_MANT_DIG__ == 64
#define PASTIMO_HAVE_X87_LONG_DOUBLE 1
#endif

// The hardware computes the format where it can; PASTIMO_SOFT_EXTENDED (the build option of the
// same name) asks for the software form there too.
#if defined(PASTIMO_HAVE_X87_LONG_DOUBLE) && !defined(PASTIMO_SOFT_EXTENDED)
#define PASTIMO_X87_EXTENDED 1
#endif

namespace pastimo {

// Every operation on an Extended rounds to a 64-bit significand, ties to even. Formulas are
// written one operation per statement, in the order they are defined, so the compiler keeps
// exactly that sequence of roundings (no -ffast-math, no contraction on x87).
#ifdef PASTIMO_X87_EXTENDED
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the arithmetic needs the x87 80-bit extended format");
static_assert(std::numeric_limits<Extended>::is_iec559);
#else
// The same results bit for bit, in software (tests/arith/tst_extended.cpp and bench/extended_diff
// compare them with the x87 unit's).
using Extended = SoftExtended;
#endif

constexpr Extended infinity()
{
#ifdef PASTIMO_X87_EXTENDED
    return std::numeric_limits<Extended>::infinity();
#else
    return SoftExtended::infinity();
#endif
}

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
std::optional<Currency> roundToRawCount(SoftExtended value);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
std::optional<Currency> roundToRawCount(long double value);
#endif

// Stores a formula's final value: rounded to the nearest raw count, ties to even. Throws
// ArithmeticError "Invalid floating point operation" when it does not fit.
Currency store(Extended value);

} // namespace pastimo
