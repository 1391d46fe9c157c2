// libFuzzer target: the amount and whole-number readers with both separators, and the formulas
// that feed them, on arbitrary bytes. Aborts on any sanitizer report or broken property.
#include "arith/Currency.h"
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Nutrition.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace pastimo;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The message of a conversion error names the whole text (up to a NUL, as what() is a C string).
void checkMessage(const ConversionError &error, std::string_view text, const char *tail)
{
    const std::string expected = "'" + std::string(text) + "' " + tail;
    check(std::strcmp(error.what(), expected.c_str()) == 0);
}

void parseAmount(std::string_view text)
{
    try {
        const Currency value = ParseCurrency(text);
        check(ParseCurrency(FormatCurrency(value)) == value);
        for (int decimals = 0; decimals <= 4; ++decimals)
            check(!FormatCurrencyFixed(value, decimals).empty());
        check(ParseCurrency(FormatCurrencyFixed(value, 4)) == value);
    } catch (const ConversionError &error) {
        checkMessage(error, text, "is not a valid floating point value");
    }
}

void parseWholeNumber(std::string_view text)
{
    try {
        const std::int32_t value = ParseInteger(text);
        // A plain decimal text must agree with the standard reader.
        std::string_view digits = text.substr(std::min(text.find_first_not_of(' '), text.size()));
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        std::int32_t expected = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        if (error == std::errc{} && end == digits.data() + digits.size())
            check(value == expected);
    } catch (const ConversionError &error) {
        checkMessage(error, text, "is not a valid integer value");
    }
}

template<typename Call>
void compute(Call call)
{
    try {
        check(call().size() < 64);
    } catch (const ConversionError &) {
    } catch (const ArithmeticError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // Split at the first '|' to have two operands for the formulas.
    const std::size_t bar = text.find('|');
    const std::string_view first = text.substr(0, bar);
    const std::string_view second = bar == std::string_view::npos ? "52,5" : text.substr(bar + 1);
    for (const char separator : {',', '.'}) {
        setDecimalSeparator(separator);
        parseAmount(text);
        parseWholeNumber(text);
        compute([&] { return calcolacalorie(first, second); });
        compute([&] { return somma(first, second, first, second, first); });
        compute([&] { return calcoloBMi(first, second); });
        compute([&] { return pesoidea(first, 3, {}); });
        compute([&] { return fabbenerg(0, "30", 2, first, {}); });
    }
    return 0;
}
