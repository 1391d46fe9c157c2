// SoftExtended: the 80-bit extended format computed with integer arithmetic only, for processors
// whose long double is some other format.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace pastimo {

template<typename T>
concept WholeNumber = std::integral<T> && !std::same_as<T, bool>;

// A value laid out as the x87 unit keeps it: sign, 15-bit biased exponent and a 64-bit
// significand whose top bit (the integer bit) is explicit. Every operation is correctly rounded
// to 64 significant bits, ties to even, with the outcomes the x87 unit gives under its default
// control word (exceptions masked): overflow gives an infinity, a non-zero value over zero an
// infinity, an invalid operation the default NaN, and NaN operands the NaN the x87 unit chooses.
// Encodings no operation produces (unnormals, pseudo-NaNs, pseudo-infinities) are not supported.
class SoftExtended
{
public:
    static constexpr int kBias = 16383;
    static constexpr std::uint32_t kSpecialExponent = 0x7fff; // infinities and NaNs
    static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

    constexpr SoftExtended() = default; // +0

    // Exact: every 64-bit integer fits the significand. Implicit, as the conversion to long
    // double is, so that formulas mix in whole numbers as they do with long double.
    template<WholeNumber Integer>
    constexpr SoftExtended(Integer value)
    {
        bool negative = false;
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if constexpr (std::is_signed_v<Integer>) {
            negative = value < 0;
            if (negative)
                magnitude = 0 - magnitude;
        }
        if (magnitude != 0) {
            const int shift = std::countl_zero(magnitude);
            significand_ = magnitude << shift;
            signAndExponent_ = signBit(negative) | static_cast<std::uint16_t>(kBias + 63 - shift);
        }
    }

    static constexpr SoftExtended fromBits(std::uint16_t signAndExponent, std::uint64_t significand)
    {
        SoftExtended value;
        value.signAndExponent_ = signAndExponent;
        value.significand_ = significand;
        return value;
    }
    constexpr std::uint16_t signAndExponent() const { return signAndExponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

    static constexpr SoftExtended infinity(bool negative = false)
    {
        return pack(negative, kSpecialExponent, kIntegerBit);
    }
    // The NaN an invalid operation gives.
    static constexpr SoftExtended defaultNaN()
    {
        return pack(true, kSpecialExponent, kIntegerBit | kQuietBit);
    }

    constexpr bool isNaN() const
    {
        return exponentField() == kSpecialExponent && (significand_ & ~kIntegerBit) != 0;
    }

    // 10^k for k >= 0, correctly rounded: 5^k is formed exactly as a multi-word integer and
    // rounded once.
    static constexpr SoftExtended powerOfTen(int k);

    friend constexpr SoftExtended operator-(SoftExtended value)
    {
        value.signAndExponent_ ^= 0x8000;
        return value;
    }
    friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b)
    {
        return add(a, b, false);
    }
    friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b)
    {
        return add(a, b, true);
    }
    friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b)
    {
        return multiply(a, b);
    }
    friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }
    friend constexpr bool operator==(SoftExtended a, SoftExtended b)
    {
        if (a.isNaN() || b.isNaN())
            return false;
        return (a.isZero() && b.isZero()) ||
               (a.signAndExponent_ == b.signAndExponent_ && a.significand_ == b.significand_);
    }
    friend constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b)
    {
        if (a.isNaN() || b.isNaN())
            return std::partial_ordering::unordered;
        if (a.isZero() && b.isZero())
            return std::partial_ordering::equivalent;
        if (a.negative() != b.negative())
            return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
        // Same sign: exponent field and significand order the magnitudes, subnormals included.
        const auto magnitude = [](SoftExtended x) {
            return std::pair{x.exponentField(), x.significand_};
        };
        const auto order = magnitude(a) <=> magnitude(b);
        return a.negative() ? 0 <=> order : order <=> 0;
    }

private:
    __extension__ typedef unsigned __int128 Wide;
    static constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

    static constexpr std::uint16_t signBit(bool negative) { return negative ? 0x8000 : 0; }
    static constexpr SoftExtended pack(bool negative, std::uint32_t exponent,
                                       std::uint64_t significand)
    {
        return fromBits(static_cast<std::uint16_t>(signBit(negative) | exponent), significand);
    }
    constexpr bool negative() const { return (signAndExponent_ & 0x8000) != 0; }
    constexpr std::uint32_t exponentField() const { return signAndExponent_ & 0x7fffu; }
    constexpr bool isZero() const { return exponentField() == 0 && significand_ == 0; }

    // Exponent and significand of a finite non-zero value with the integer bit set:
    // value = significand * 2^(exponent - kBias - 63), exponent below 1 for subnormals.
    struct Normalized
    {
        std::int32_t exponent;
        std::uint64_t significand;
    };
    constexpr Normalized normalized() const
    {
        if (exponentField() != 0)
            return {static_cast<std::int32_t>(exponentField()), significand_};
        const int shift = std::countl_zero(significand_);
        return {1 - shift, significand_ << shift};
    }

    // (significand + extra / 2^64) * 2^(exponent - kBias - 63) rounded to the format, nearest,
    // ties to even. The significand has its integer bit set; the exponent may lie anywhere:
    // above the range gives an infinity, below it the subnormal form with fewer bits.
    static constexpr SoftExtended roundAndPack(bool negative, std::int32_t exponent,
                                               std::uint64_t significand, std::uint64_t extra)
    {
        if (exponent >= static_cast<std::int32_t>(kSpecialExponent))
            return infinity(negative);
        if (exponent <= 0) {
            const int shift = 1 - exponent;
            if (shift >= 128) {
                extra = (significand | extra) != 0 ? 1 : 0;
                significand = 0;
            } else {
                Wide bits = (Wide{significand} << 64) | extra;
                const bool lost = (bits & ((Wide{1} << shift) - 1)) != 0;
                bits >>= shift;
                significand = static_cast<std::uint64_t>(bits >> 64);
                extra = static_cast<std::uint64_t>(bits) | (lost ? 1 : 0); // sticky bit
            }
            exponent = 0;
        }
        if (extra > kHalf || (extra == kHalf && (significand & 1) != 0)) {
            ++significand;
            if (significand == 0) { // carried out of the significand
                significand = kIntegerBit;
                if (++exponent == static_cast<std::int32_t>(kSpecialExponent))
                    return infinity(negative);
            } else if (exponent == 0 && significand == kIntegerBit) {
                exponent = 1; // a subnormal rounded up to the smallest normal
            }
        }
        return pack(negative, static_cast<std::uint32_t>(exponent), significand);
    }

    // NaN operands, infinities and zeros: out of line, off the common path.
    static SoftExtended propagateNaN(SoftExtended a, SoftExtended b);
    static SoftExtended addSpecial(SoftExtended a, SoftExtended b, bool bNegative);
    static SoftExtended multiplySpecial(SoftExtended a, SoftExtended b);
    static SoftExtended divideSpecial(SoftExtended a, SoftExtended b);

    static constexpr bool ordinary(SoftExtended x)
    {
        return x.exponentField() != kSpecialExponent && !x.isZero();
    }

    static constexpr SoftExtended add(SoftExtended a, SoftExtended b, bool subtract)
    {
        const bool bNegative = b.negative() != subtract;
        if (!ordinary(a) || !ordinary(b))
            return addSpecial(a, b, bNegative);
        // x is the operand of larger magnitude. Subnormals take exponent 1 unnormalized, which
        // aligns them with the smallest normals.
        const bool aLarger =
            a.exponentField() > b.exponentField() ||
            (a.exponentField() == b.exponentField() && a.significand_ >= b.significand_);
        const SoftExtended x = aLarger ? a : b;
        const SoftExtended y = aLarger ? b : a;
        const bool negative = aLarger ? a.negative() : bNegative;
        std::int32_t exponent =
            x.exponentField() != 0 ? static_cast<std::int32_t>(x.exponentField()) : 1;
        const std::int32_t yExponent =
            y.exponentField() != 0 ? static_cast<std::int32_t>(y.exponentField()) : 1;
        const std::int32_t distance = exponent - yExponent;

        // y aligned with x: high + low / 2^64 in units of x's last place. What is shifted out
        // beyond the low word only counts as "something below" (the sticky bit).
        std::uint64_t high = y.significand_;
        std::uint64_t low = 0;
        if (distance >= 128) {
            high = 0;
            low = 1;
        } else if (distance > 64) {
            low = (high >> (distance - 64)) | ((high << (128 - distance)) != 0 ? 1 : 0);
            high = 0;
        } else if (distance == 64) {
            low = high;
            high = 0;
        } else if (distance > 0) {
            low = high << (64 - distance);
            high >>= distance;
        }

        std::uint64_t significand = x.significand_;
        if (a.negative() == bNegative) {
            significand += high;
            if (significand < high) { // carried out of the significand
                // y was shifted by less than 64 bits: low's last bit is 0 and nothing is lost.
                low = (low >> 1) | (significand << 63);
                significand = (significand >> 1) | kIntegerBit;
                ++exponent;
            } else if ((significand & kIntegerBit) == 0) {
                return pack(negative, 0, significand); // two subnormals, exactly
            }
            return roundAndPack(negative, exponent, significand, low);
        }

        const std::uint64_t borrow = low != 0 ? 1 : 0;
        low = 0 - low;
        significand = significand - high - borrow;
        if (significand == 0 && low == 0)
            return SoftExtended{}; // exact cancellation gives +0
        // Normalize; when more than one bit cancels, nothing was shifted out of y.
        if (significand == 0) {
            significand = low;
            low = 0;
            exponent -= 64;
        }
        if (const int shift = std::countl_zero(significand); shift != 0) {
            significand = (significand << shift) | (low >> (64 - shift));
            low <<= shift;
            exponent -= shift;
        }
        return roundAndPack(negative, exponent, significand, low);
    }

    static constexpr SoftExtended multiply(SoftExtended a, SoftExtended b)
    {
        if (!ordinary(a) || !ordinary(b))
            return multiplySpecial(a, b);
        const Normalized x = a.normalized();
        const Normalized y = b.normalized();
        const Wide product = Wide{x.significand} * y.significand; // 2^126 .. below 2^128
        auto high = static_cast<std::uint64_t>(product >> 64);
        auto low = static_cast<std::uint64_t>(product);
        std::int32_t exponent = x.exponent + y.exponent - kBias + 1;
        if ((high & kIntegerBit) == 0) {
            high = (high << 1) | (low >> 63);
            low <<= 1;
            --exponent;
        }
        return roundAndPack(a.negative() != b.negative(), exponent, high, low);
    }

    static constexpr SoftExtended divide(SoftExtended a, SoftExtended b)
    {
        if (!ordinary(a) || !ordinary(b))
            return divideSpecial(a, b);
        const Normalized x = a.normalized();
        const Normalized y = b.normalized();
        std::int32_t exponent = x.exponent - y.exponent + kBias;
        // The dividend scaled so that the quotient has exactly 64 bits.
        Wide dividend = Wide{x.significand} << 63;
        if (x.significand < y.significand) {
            dividend <<= 1;
            --exponent;
        }
        const auto quotient = static_cast<std::uint64_t>(dividend / y.significand);
        const auto remainder =
            static_cast<std::uint64_t>(dividend - Wide{quotient} * y.significand);
        // Only how the remainder compares with half the divisor matters for the rounding.
        const std::uint64_t rest = y.significand - remainder;
        const std::uint64_t extra = remainder == 0      ? 0
                                    : remainder > rest  ? kHalf | 1
                                    : remainder == rest ? kHalf
                                                        : 1;
        return roundAndPack(a.negative() != b.negative(), exponent, quotient, extra);
    }

    std::uint64_t significand_ = 0;
    std::uint16_t signAndExponent_ = 0;
};

constexpr SoftExtended SoftExtended::powerOfTen(int k)
{
    if (k > 4932)
        return infinity(); // 10^4933 is above the largest finite value
    // 10^k = 5^k * 2^k. 5^4932 has 11452 bits.
    constexpr int kWords = 180;
    std::array<std::uint64_t, kWords> words{};
    words[0] = 1;
    int used = 1;
    for (int left = k; left > 0;) {
        const int step = left < 27 ? left : 27; // 5^27 is the largest power of 5 in 64 bits
        left -= step;
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= 5;
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const Wide product = Wide{words[i]} * factor + carry;
            words[i] = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
        if (carry != 0)
            words[used++] = carry;
    }
    const int top = used - 1;
    const int shift = std::countl_zero(words[top]);
    const int bitCount = used * 64 - shift;
    const auto exponent = static_cast<std::int32_t>(kBias + k + bitCount - 1);
    if (used == 1)
        return pack(false, static_cast<std::uint32_t>(exponent), words[0] << shift);
    // The top 128 bits: the significand and the bits that decide its rounding.
    Wide window = (Wide{words[top]} << 64) | words[top - 1];
    const std::uint64_t third = top >= 2 ? words[top - 2] : 0;
    bool sticky = false;
    if (shift != 0) {
        window = (window << shift) | (third >> (64 - shift));
        sticky = (third << shift) != 0;
    } else {
        sticky = third != 0;
    }
    for (int i = 0; i < top - 2; ++i)
        sticky = sticky || words[i] != 0;
    return roundAndPack(false, exponent, static_cast<std::uint64_t>(window >> 64),
                        static_cast<std::uint64_t>(window) | (sticky ? 1 : 0));
}

} // namespace pastimo
