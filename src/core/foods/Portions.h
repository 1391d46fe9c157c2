// The rules of household portions: what a portion's grams and a count of portions may be, and
// the grams that a count of a portion makes, in the program's amounts.
#pragma once

#include "arith/Currency.h"

#include <QString>
#include <QStringList>

namespace pastimo::portions {

// The most grams a portion may weigh.
inline constexpr Currency kMaxGrams{5000LL * 10000};
// The most portions one row may take at once.
inline constexpr Currency kMaxCount{100LL * 10000};

// A portion's grams typed as the program reads amounts (the current decimal separator), more
// than zero and at most 5000. Throws ConversionError with an Italian message.
Currency parseGrams(const QString &text);

// A portion's name, trimmed; throws ConversionError when nothing is left or it is too long.
QString checkName(const QString &text);

// A count of portions: "½", "1", "1½" (or "1 ½"), "2", or an amount typed with a comma or a
// point ("1,5", "0.5"); more than zero and at most 100. Throws ConversionError in Italian.
Currency parseCount(const QString &text);

// The count as the list offers it: "½", "1", "1½", "2,25" (halves with the sign, the rest as
// an amount in the program's text).
QString countText(Currency count);

// The counts a list of portions offers first: ½, 1, 1½, 2, 3.
QStringList standardCounts();

// count × grams, computed as the program's formulas compute, stored with four decimals.
Currency gramsFor(Currency count, Currency portionGrams);

} // namespace pastimo::portions
