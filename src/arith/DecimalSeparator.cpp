/*
 * Keeps one process-wide character, a comma until set; setting NUL selects a point.
 */
#include "DecimalSeparator.h"

namespace pastimo {

namespace {
char g_separator = ',';
}

char decimalSeparator() noexcept
{
    return g_separator;
}

void setDecimalSeparator(char separator) noexcept
{
    g_separator = separator ? separator : '.';
}

} // namespace pastimo
