// The process-wide decimal separator: set by the application layer from the user's locale.
#pragma once

namespace pastimo {

char decimalSeparator() noexcept;
void setDecimalSeparator(char separator) noexcept;

} // namespace pastimo
