// Currency: the fixed-point amount with four decimals, and its text conversions.
#pragma once

// Qt 6.4's moc cannot parse libstdc++'s <compare> (through <concepts>); the headers it reads
// need nothing from it.
#ifndef Q_MOC_RUN
#include <compare>
#endif
#include <cstdint>
#include <string>
#include <string_view>

namespace pastimo {

// An amount held as a signed count of ten-thousandths (the raw count).
struct Currency
{
    std::int64_t raw = 0;

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;
};

// Reads an amount written with the current decimal separator. Throws ConversionError
// "'<text>' is not a valid floating point value".
Currency ParseCurrency(std::string_view text);

// The shortest text of the amount: no exponent, trailing fraction zeros removed, "0" for zero.
std::string FormatCurrency(Currency value);

// The amount rounded (exact halves to the even neighbour) to `decimals` decimals, 0 to 4,
// written with exactly that many; values outside 0..4 are taken as the nearest of them.
std::string FormatCurrencyFixed(Currency value, int decimals);

// Reads a signed 32-bit whole number, decimal or hexadecimal ("$1F", "0x1F"). Throws
// ConversionError "'<text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

} // namespace pastimo
