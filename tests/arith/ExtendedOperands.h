// Operands for comparing the software extended format with the x87 unit, operation by operation:
// shared by the arith_extended test (a short run, and its table of hard cases) and by
// bench/extended_diff (the long run).
#pragma once

#include "arith/Extended.h"
#include "arith/SoftExtended.h"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace extendedtest {

using pastimo::SoftExtended;

constexpr std::uint16_t kLargestExponent = 0x7ffe; // of finite values
constexpr int kLargestPowerOfTen = 4932;           // 10^4933 is above the largest finite value

// "SEXP:SIGNIFICAND" in hex: sign with biased exponent, then the significand, e.g.
// "3FFF:8000000000000000" for 1.
inline std::string bitsText(SoftExtended x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.signAndExponent(), x.significand());
    return text;
}

inline SoftExtended fromBitsText(const std::string &text)
{
    unsigned signAndExponent = 0;
    std::uint64_t significand = 0;
    if (std::sscanf(text.c_str(), "%4x:%16" SCNx64, &signAndExponent, &significand) != 2)
        return SoftExtended::defaultNaN(); // never a case's expected value without its sign bits
    return SoftExtended::fromBits(static_cast<std::uint16_t>(signAndExponent), significand);
}

// The outcome of the six comparison operators as one number, a bit each.
template<typename T>
int comparisons(T a, T b)
{
    return (a == b ? 1 : 0) | (a != b ? 2 : 0) | (a < b ? 4 : 0) | (a <= b ? 8 : 0) |
           (a > b ? 16 : 0) | (a >= b ? 32 : 0);
}

// '+', '-', '*', '/' applied to either form.
template<typename T>
T apply(char operation, T a, T b)
{
    switch (operation) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    default:
        return a / b;
    }
}

#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
// Little-endian: the significand in the first eight bytes, sign and exponent in the next two.
inline long double toX87(SoftExtended x)
{
    long double value = 0;
    const std::uint64_t significand = x.significand();
    const std::uint16_t signAndExponent = x.signAndExponent();
    std::memcpy(&value, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char *>(&value) + 8, &signAndExponent,
                sizeof signAndExponent);
    return value;
}

inline SoftExtended fromX87(long double value)
{
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &value, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&value) + 8,
                sizeof signAndExponent);
    return SoftExtended::fromBits(signAndExponent, significand);
}

inline bool sameBits(SoftExtended soft, long double hardware)
{
    const SoftExtended x = fromX87(hardware);
    return soft.signAndExponent() == x.signAndExponent() && soft.significand() == x.significand();
}
#endif

// A deterministic source of operands that reach the hard parts of each operation: ties and
// near-ties, carries out of the significand, cancellation, the edges of the range (overflow,
// subnormals, underflow to zero), zeros of both signs, infinities, NaNs, exact halves, integers
// around 2^63 and the powers of ten.
class OperandSource
{
public:
    explicit OperandSource(std::uint64_t seed)
        : state_(seed)
    {
        powersOfTen_.reserve(kLargestPowerOfTen + 1);
        for (int k = 0; k <= kLargestPowerOfTen; ++k)
            powersOfTen_.push_back(SoftExtended::powerOfTen(k));
    }

    std::uint64_t next() // splitmix64
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }
    int between(int low, int high) // inclusive
    {
        return low + static_cast<int>(below(static_cast<std::uint64_t>(high - low) + 1));
    }

    // Significands whose low bits make rounding decisions hard.
    std::uint64_t significand()
    {
        const std::uint64_t random = next();
        switch (below(8)) {
        case 0: // trailing zeros: exact results, ties
            return random & ~((std::uint64_t{2} << below(64)) - 1);
        case 1: // a few bits
            return (std::uint64_t{1} << 63) | (std::uint64_t{1} << below(64)) |
                   (std::uint64_t{1} << below(64));
        case 2: // all ones and just below: carries
            return ~std::uint64_t{0} - below(4);
        case 3: // the integer bit and just above
            return (std::uint64_t{1} << 63) + below(4);
        case 4: // a run of ones at the bottom: near-ties after alignment
            return random | ((std::uint64_t{1} << below(64)) - 1);
        default:
            return random;
        }
    }

    // A finite value with this exponent field (0 for subnormals and zero) and either sign.
    SoftExtended finite(int exponent)
    {
        exponent = exponent < 0 ? 0 : exponent > kLargestExponent ? kLargestExponent : exponent;
        std::uint64_t bits = significand();
        if (exponent == 0)
            bits = (bits >> 1) >> below(64); // subnormal, now and then zero
        else
            bits |= std::uint64_t{1} << 63;
        const auto sign = static_cast<std::uint16_t>(below(2) << 15);
        return SoftExtended::fromBits(static_cast<std::uint16_t>(sign | exponent), bits);
    }

    // Exponent fields: the amounts' own range most of the time, else any, or near either end.
    int exponent()
    {
        switch (below(8)) {
        case 0:
            return static_cast<int>(below(kLargestExponent + 1));
        case 1:
            return between(0, 70);
        case 2:
            return between(kLargestExponent - 70, kLargestExponent);
        default:
            return between(SoftExtended::kBias - 70, SoftExtended::kBias + 70);
        }
    }

    SoftExtended special()
    {
        const auto sign = static_cast<std::uint16_t>(below(2) << 15);
        const std::uint64_t top = std::uint64_t{1} << 63;
        const std::uint64_t quiet = std::uint64_t{1} << 62;
        const auto make = [&](std::uint16_t exponent, std::uint64_t bits) {
            return SoftExtended::fromBits(static_cast<std::uint16_t>(sign | exponent), bits);
        };
        switch (below(14)) {
        case 0:
            return make(0, 0); // zeros
        case 1:
            return make(0x7fff, top); // infinities
        case 2:
            return make(0x7fff, top | quiet | (next() & (quiet - 1))); // quiet NaNs
        case 3:
            return make(0x7fff, top | ((next() & (quiet - 1)) | 1)); // signalling NaNs
        case 4:
            return make(kLargestExponent, ~std::uint64_t{0}); // largest
        case 5:
            return make(1, top); // smallest normal
        case 6:
            return make(0, 1); // smallest subnormal
        case 7:
            return make(0, top - 1); // largest subnormal
        case 8: {                    // exact halves n + 1/2 up to 2^63
            const int width = between(1, 63);
            const auto whole = static_cast<std::int64_t>(next() >> (64 - width));
            return SoftExtended(whole) + SoftExtended(1) / SoftExtended(2);
        }
        case 9: // integers around 2^63, either sign
            return make(static_cast<std::uint16_t>(SoftExtended::kBias + between(61, 64)),
                        significand() | top);
        case 10:
        case 11: {
            const SoftExtended power =
                powersOfTen_[static_cast<std::size_t>(below(kLargestPowerOfTen + 1))];
            return sign != 0 ? -power : power;
        }
        default:
            return SoftExtended(integer());
        }
    }

    // Whole numbers of every width, either sign, the extremes included.
    std::int64_t integer()
    {
        const int width = between(0, 64);
        const std::uint64_t magnitude = width == 0 ? 0 : next() >> (64 - width);
        return static_cast<std::int64_t>(below(2) != 0 ? 0 - magnitude : magnitude);
    }

    // Operands for '+', '-', '*', '/' or 'c' (comparisons).
    std::pair<SoftExtended, SoftExtended> pair(char operation)
    {
        const int a = exponent();
        int b = a;
        switch (operation) {
        case '+':
        case '-':
        case 'c':
            b = below(4) == 0 ? exponent() : a + between(-70, 70);
            break;
        case '*':
        case '/': {
            // Aim the result's exponent anywhere, near either end of the range included.
            const int result = below(2) == 0   ? between(-140, 140)
                               : below(2) == 0 ? kLargestExponent + between(-70, 70)
                                               : exponent();
            b = operation == '*' ? result - a + SoftExtended::kBias
                                 : a - result + SoftExtended::kBias;
            break;
        }
        default:
            break;
        }
        std::pair<SoftExtended, SoftExtended> operands{finite(a), finite(b)};
        if (below(8) == 0) { // cancellation and equality: b next to a
            const SoftExtended x = operands.first;
            const std::uint64_t bits = x.significand() + below(5) - 2;
            operands.second = SoftExtended::fromBits(
                static_cast<std::uint16_t>(x.signAndExponent() ^ (below(2) << 15)),
                (x.signAndExponent() & 0x7fff) != 0 ? bits | (std::uint64_t{1} << 63)
                                                    : bits & ~(std::uint64_t{1} << 63));
        }
        if (below(16) == 0)
            operands.first = special();
        if (below(16) == 0)
            operands.second = special();
        return operands;
    }

    // Values to round to a raw count: around the whole numbers the counts span.
    SoftExtended toRound()
    {
        if (below(8) == 0)
            return special();
        return finite(SoftExtended::kBias + between(-3, 65));
    }

private:
    std::uint64_t state_;
    std::vector<SoftExtended> powersOfTen_;
};

} // namespace extendedtest
