#include "arith/SoftExtended.h"

namespace pastimo {

SoftExtended SoftExtended::propagateNaN(SoftExtended a, SoftExtended b)
{
    // The x87 unit prefers a quiet NaN to a signalling one, then the larger significand, then
    // the positive sign; the result is always quiet.
    SoftExtended chosen = a.isNaN() ? a : b;
    if (a.isNaN() && b.isNaN()) {
        const bool aQuiet = (a.significand_ & kQuietBit) != 0;
        const bool bQuiet = (b.significand_ & kQuietBit) != 0;
        if (aQuiet != bQuiet)
            chosen = aQuiet ? a : b;
        else if (a.significand_ != b.significand_)
            chosen = a.significand_ > b.significand_ ? a : b;
        else
            chosen = a.negative() ? b : a;
    }
    chosen.significand_ |= kQuietBit;
    return chosen;
}

SoftExtended SoftExtended::addSpecial(SoftExtended a, SoftExtended b, bool bNegative)
{
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    const bool aInfinite = a.exponentField() == kSpecialExponent;
    const bool bInfinite = b.exponentField() == kSpecialExponent;
    if (aInfinite && bInfinite && a.negative() != bNegative)
        return defaultNaN(); // inf - inf
    if (aInfinite)
        return a;
    if (bInfinite)
        return infinity(bNegative);
    if (a.isZero() && b.isZero())
        return pack(a.negative() && bNegative, 0, 0); // -0 only for -0 + -0
    if (a.isZero())
        return fromBits(signBit(bNegative) | static_cast<std::uint16_t>(b.exponentField()),
                        b.significand_);
    return a;
}

SoftExtended SoftExtended::multiplySpecial(SoftExtended a, SoftExtended b)
{
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    const bool negative = a.negative() != b.negative();
    const bool infinite =
        a.exponentField() == kSpecialExponent || b.exponentField() == kSpecialExponent;
    if (infinite)
        return a.isZero() || b.isZero() ? defaultNaN() : infinity(negative); // 0 * inf
    return pack(negative, 0, 0);
}

SoftExtended SoftExtended::divideSpecial(SoftExtended a, SoftExtended b)
{
    if (a.isNaN() || b.isNaN())
        return propagateNaN(a, b);
    const bool negative = a.negative() != b.negative();
    const bool aInfinite = a.exponentField() == kSpecialExponent;
    const bool bInfinite = b.exponentField() == kSpecialExponent;
    if ((aInfinite && bInfinite) || (a.isZero() && b.isZero()))
        return defaultNaN(); // inf / inf, 0 / 0
    if (aInfinite || b.isZero())
        return infinity(negative); // a non-zero value over zero, as masked division by zero
    return pack(negative, 0, 0);   // zero over a value, a value over infinity
}

} // namespace pastimo
