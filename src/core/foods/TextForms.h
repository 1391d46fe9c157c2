// How field values read and write as text: the forms every window sees.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace pastimo {

// A number as text: rounded to 15 significant digits, shortest form, no thousands separators;
// plain for 0.0001 <= |value| < 1E15, otherwise scientific ("5E-5", "2E15").
QString numberToText(double value, char separator);
QString numberToText(double value);                       // with the process-wide decimal separator
QString numberToText(const std::optional<double> &value); // null gives the empty text

// Reads a number typed by the user: spaces around, an optional sign, digits with at most one
// decimal separator (at least a digit or the separator), an optional exponent ("E" or "e",
// an optional sign, digits). nullopt when the text does not read this way or the value is too
// large for a double; a value too small for one reads as zero.
std::optional<double> readNumber(QStringView text, char separator);

// The value that a text gives a number field: the empty text is null; a text that does not read
// throws ConversionError "'<text>' is not a valid floating point value for field '<field>'".
std::optional<double> textToNumberValue(const QString &text, const QString &fieldName);

// Whether a character shows nothing at the edge of a name: white space other than the plain
// space (tabs, line breaks, the no-break space, every other Unicode space) and the invisible
// format characters (byte order mark, zero-width space and joiners, word joiner, direction
// marks), and the fillers that draw as blank.
bool isInvisibleEdge(char32_t c);
// The text without such characters at either end. The plain space is kept as typed.
QString trimInvisibleEdges(const QString &text);

// The name that a text gives the name field: the text without invisible characters at its ends
// (trimInvisibleEdges), cut to 255 UTF-16 code units, never splitting a surrogate pair. The
// empty text is an empty name, not null.
QString textToName(const QString &text);
// Null gives the empty text.
QString nameToText(const std::optional<QString> &name);

// Whether a number field takes this character as it is typed: digits, "+", "-", "E", "e" and
// the decimal separator.
bool numberFieldAccepts(QChar c, char separator);
bool numberFieldAccepts(QChar c);

// A text as a box or a page shows it: control characters (a NUL in a pasted text, say) become their
// visible marks ("\u2400" for NUL); line feeds stay line feeds.
QString visibleText(const QString &text);

} // namespace pastimo
