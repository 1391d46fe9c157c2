// The long comparison of the software extended format with the x87 unit, operation by operation,
// on the operands of tests/arith/ExtendedOperands.h; run by hand, not by CI (minutes).
//   extended_diff [pairs per operation (default 100000000)] [seed]
// With --formulas [rows] it instead prints a digest of the formulas' outcomes on generated texts,
// computed with this build's Extended: a build with PASTIMO_SOFT_EXTENDED=ON must print the same
// digest as a default one.
#include "ExtendedOperands.h"

#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Extended.h"
#include "arith/Nutrition.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace extendedtest;

namespace {

#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
// Works in one of two modes. By default main checks the powers of ten, then has compareOperation
// draw operands from a seeded source, compute each result in software and on the x87 unit, and
// count the differences; the sum decides the exit status. With --formulas it feeds generated texts
// to the parsing and nutrition functions instead and hashes every result or error message into one
// digest, to be compared between builds. The first mode exists only where the x87 long double is
// available, while the second runs in either build.
std::string rawCountText(std::optional<pastimo::Currency> count)
{
    return count ? std::to_string(count->raw) : "none";
}

// An independent reading of the x87 value: the libm rounding to an integer (nearest, ties to
// even in the default mode), then the range check.
std::optional<pastimo::Currency> referenceRawCount(long double x)
{
    // Rounding comes before the range check because it can carry a value over the limit: 2^63 -
    // 0.5 is a tie that goes to the even 2^63 and must then be refused.
    const long double whole = std::nearbyint(x);
    // The upper bound is excluded since an int64 ends at 2^63 - 1, while -2^63 itself fits. The
    // condition is written negated so that a NaN, which fails both comparisons, is refused too;
    // casting it would be undefined.
    if (!(whole >= -0x1p63L && whole < 0x1p63L))
        return std::nullopt;
    return pastimo::Currency{static_cast<std::int64_t>(whole)};
}

// One operation over `pairs` operand pairs; returns the number of mismatches.
std::uint64_t compareOperation(char operation, std::uint64_t pairs, std::uint64_t seed)
{
    // Gives each operation its own stream. The operation characters lie less than 131 apart, so
    // two different seeds cannot meet on the same value: seed 1 with '+' (43) gives 174.
    OperandSource source(seed * 131 + static_cast<std::uint64_t>(operation));
    std::uint64_t mismatches = 0;
    const auto mismatch = [&](const std::string &operands, const std::string &soft,
                              const std::string &x87) {
        // Every mismatch is counted, but only the first five of an operation are printed, so a
        // broad failure does not flood the output.
        if (++mismatches <= 5)
            std::printf("  MISMATCH %c %s: %s instead of %s\n", operation, operands.c_str(),
                        soft.c_str(), x87.c_str());
    };
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < pairs; ++i) {
        switch (operation) {
        case 'c': {
            const auto [a, b] = source.pair(operation);
            if (comparisons(a, b) != comparisons(toX87(a), toX87(b)))
                mismatch(bitsText(a) + " " + bitsText(b), std::to_string(comparisons(a, b)),
                         std::to_string(comparisons(toX87(a), toX87(b))));
            break;
        }
        case 'i': {
            const std::int64_t integer = source.integer();
            // The cast is an exact reference: the x87 format has a 64-bit significand, enough for
            // any int64.
            if (!sameBits(SoftExtended(integer), static_cast<long double>(integer)))
                mismatch(std::to_string(integer), bitsText(SoftExtended(integer)),
                         bitsText(fromX87(static_cast<long double>(integer))));
            break;
        }
        case 'r': {
            const SoftExtended x = source.toRound();
            const auto soft = pastimo::roundToRawCount(x);
            const auto x87 = referenceRawCount(toX87(x));
            // Compares optionals, so both sides refusing a value counts as agreement, and one
            // refusing alone as a mismatch.
            if (soft != x87)
                mismatch(bitsText(x), rawCountText(soft), rawCountText(x87));
            break;
        }
        // Takes the four arithmetic operations, whose character also selects the work in apply().
        default: {
            const auto [a, b] = source.pair(operation);
            const SoftExtended soft = apply(operation, a, b);
            const long double x87 = apply(operation, toX87(a), toX87(b));
            if (!sameBits(soft, x87))
                mismatch(bitsText(a) + " " + bitsText(b), bitsText(soft), bitsText(fromX87(x87)));
        }
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The temporary string made for the arithmetic label lives until the printf call is over, so
    // its c_str() stays valid.
    std::printf("%-22s %12llu pairs %6llu mismatches %8.1f s\n",
                operation == 'c'   ? "comparisons"
                : operation == 'i' ? "from int64"
                : operation == 'r' ? "roundToRawCount"
                                   : std::string(1, operation).c_str(),
                static_cast<unsigned long long>(pairs), static_cast<unsigned long long>(mismatches),
                elapsed.count());
    std::fflush(stdout);
    return mismatches;
}

std::uint64_t comparePowersOfTen()
{
    std::uint64_t mismatches = 0;
    // Goes 100 exponents past kLargestPowerOfTen, so the behaviour beyond it is compared as well;
    // strtold gives infinity once the format's range is exceeded. Zero is included, hence the 101
    // in the printed count.
    for (int k = 0; k <= kLargestPowerOfTen + 100; ++k) {
        const std::string text = "1e" + std::to_string(k);
        if (!sameBits(SoftExtended::powerOfTen(k), std::strtold(text.c_str(), nullptr))) {
            ++mismatches;
            std::printf("  MISMATCH 10^%d\n", k);
        }
    }
    std::printf("%-22s %12d values %5llu mismatches\n", "powers of ten", kLargestPowerOfTen + 101,
                static_cast<unsigned long long>(mismatches));
    return mismatches;
}
#endif

// Amount texts of every shape the readers take, and some they refuse.
std::string amountText(OperandSource &source)
{
    // About one text in sixteen is a special case, split evenly between the empty text and "x",
    // which is no number.
    if (source.below(16) == 0)
        return source.below(2) == 0 ? "" : "x";
    std::string text = source.below(4) == 0 ? "-" : "";
    const int digits = source.below(4) == 0 ? source.between(1, 24) : source.between(1, 9);
    // The comma goes in before digit number `point`: four digits with point 2 give the shape
    // "12,34". With point 0 or equal to the digit count no comma is written, so whole numbers
    // occur too.
    const int point = source.between(0, digits);
    for (int i = 0; i < digits; ++i) {
        if (i == point && i != 0)
            text += ',';
        text += static_cast<char>('0' + source.below(10));
    }
    if (source.below(4) == 0)
        text += "e" + std::to_string(source.between(-30, 30));
    return text;
}

int formulasDigest(std::uint64_t rows)
{
    pastimo::setDecimalSeparator(',');
    // The seed is fixed, so the two builds being compared start from the same source.
    OperandSource source(7);
    std::uint64_t digest = 0xcbf29ce484222325; // FNV-1a
    std::uint64_t results = 0;
    std::uint64_t errors = 0;
    const auto add = [&](const std::string &outcome) {
        for (const char c : outcome)
            digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3;
        // Closes each outcome with a byte that ASCII and UTF-8 text never contains. Without it "1"
        // then "23" would hash like "12" then "3".
        digest = (digest ^ 0xff) * 0x100000001b3;
    };
    // A throwing call leaves before add() and the count, so each call adds exactly one outcome,
    // either its result or its error message. Other exception types are not caught and end the
    // run.
    const auto outcome = [&](auto call) {
        try {
            add(call());
            ++results;
        } catch (const pastimo::Error &error) {
            add(error.message());
            ++errors;
        }
    };
    for (std::uint64_t i = 0; i < rows; ++i) {
        const std::string a = amountText(source);
        const std::string b = amountText(source);
        outcome([&] { return std::to_string(pastimo::ParseCurrency(a).raw); });
        outcome([&] { return pastimo::calcolacalorie(a, b); });
        outcome([&] { return pastimo::somma(a, b, a, "", b); });
        outcome([&] { return pastimo::calcoloBMi(a, b); });
        // The index runs from -1 to 3, so a negative choice is tried as well.
        outcome([&] { return pastimo::pesoidea(a, static_cast<int>(source.below(5)) - 1, {}); });
        outcome([&] {
            return pastimo::fabbenerg(static_cast<int>(source.below(3)) - 1,
                                      std::to_string(source.between(10, 90)),
                                      static_cast<int>(source.below(4)) - 1, b, {});
        });
    }
#ifdef PASTIMO_X87_EXTENDED
    const char *form = "x87 long double";
#else
    const char *form = "software";
#endif
    std::printf("formulas on %llu generated rows (%s form): %llu results, %llu errors, "
                "digest %016llx\n",
                static_cast<unsigned long long>(rows), form,
                static_cast<unsigned long long>(results), static_cast<unsigned long long>(errors),
                static_cast<unsigned long long>(digest));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Tested before the numbers are read, because strtoull would turn "--formulas" into 0 pairs.
    if (argc > 1 && std::strcmp(argv[1], "--formulas") == 0)
        return formulasDigest(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000);
#ifdef PASTIMO_HAVE_X87_LONG_DOUBLE
    const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::uint64_t mismatches = comparePowersOfTen();
    // The pair count applies to each of the seven operations, so the default makes 700 million
    // comparisons.
    for (const char operation : {'+', '-', '*', '/', 'c', 'i', 'r'})
        mismatches += compareOperation(operation, pairs, seed);
    std::printf("total mismatches: %llu\n", static_cast<unsigned long long>(mismatches));
    // Exit status 0 means full agreement and 1 at least one mismatch; 2 is kept for a build that
    // cannot compare.
    return mismatches == 0 ? 0 : 1;
#else
    std::printf("the comparison needs the x87 unit; only --formulas runs here\n");
    return 2;
#endif
}
