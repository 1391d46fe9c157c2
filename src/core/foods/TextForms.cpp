/*
 * Converts field values between their stored form and the text shown or typed, and cleans names.
 * Numbers go out through numberToText and come back through readNumber, which share one rule for
 * the separator: the caller passes it, or a wrapper supplies the process-wide one. Both work on
 * plain ASCII strings, so std::to_chars and std::from_chars do the rounding and the locale plays
 * no part. Names pass through textToName, which trims, cuts and trims again using the same edge
 * test. The functions keep no state of their own.
 */
#include "core/foods/TextForms.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/FoodFields.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>

namespace pastimo {

namespace {

// A decimal of up to 15 significant digits survives the trip through a double, so what was typed
// shows again unchanged, and 0.1 + 0.2 shows as 0.3.
constexpr int significantDigits = 15;

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also take digits of other scripts, which the casts to char in
    // readNumber would mangle.
    return c >= u'0' && c <= u'9';
}

} // namespace

QString numberToText(double value, char separator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Negative zero compares equal too, so it loses its sign here.
    if (value == 0)
        return QStringLiteral("0");

    // "d.dddddddddddddde±x": the value correctly rounded to 15 significant digits.
    char buf[40];
    // The precision counts digits after the point, hence one less. The longest result takes 21
    // characters, so the buffer cannot run out.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                   std::chars_format::scientific, significantDigits - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    int exponent = 0;
    // std::from_chars takes a minus but not a plus, so a plus is skipped.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (value < 0)
        out += '-';
    const int count = static_cast<int>(digits.size());
    // The exponent is the one after rounding: 999999999999999.9 becomes 1.00000000000000e+15 and
    // so takes the scientific form, "1E15".
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += '0';
            out += separator;
            // For 0.00012 the digits are "12" and the exponent -4: three zeros follow the
            // separator, giving 0.00012.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            // For 1200 the digits are "12" and the exponent 3, so two of the zeros trimmed above
            // are put back.
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            // For 85.6 the digits are "856" and the exponent 1: two digits go before the
            // separator, the rest after.
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out += separator;
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        }
    } else {
        out += digits[0];
        if (count > 1) {
            out += separator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString numberToText(double value)
{
    return numberToText(value, decimalSeparator());
}

QString numberToText(const std::optional<double> &value)
{
    return value ? numberToText(*value) : QString();
}

std::optional<double> readNumber(QStringView text, char separator)
{
    const QChar sep = QLatin1Char(separator);
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only the plain space is skipped: a tab or a no-break space stays and makes the text fail to
    // read.
    while (i < end && text[i] == u' ')
        ++i;
    while (end > i && text[end - 1] == u' ')
        --end;

    // Rebuilt in the one form that std::from_chars reads, whatever the separator.
    std::string plain;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            plain += '-';
        ++i;
    }
    std::string intDigits;
    std::string fracDigits;
    bool hasSeparator = false;
    while (i < end && isAsciiDigit(text[i]))
        intDigits += static_cast<char>(text[i++].unicode());
    if (i < end && text[i] == sep) {
        hasSeparator = true;
        ++i;
        while (i < end && isAsciiDigit(text[i]))
            fracDigits += static_cast<char>(text[i++].unicode());
    }
    // A separator alone is enough: "," reads as zero when the comma is the separator.
    if (intDigits.empty() && fracDigits.empty() && !hasSeparator)
        return std::nullopt;

    long exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            negative = text[i] == u'-';
            ++i;
        }
        if (i == end || !isAsciiDigit(text[i]))
            return std::nullopt;
        // Saturated: any exponent past this range already decides overflow or zero.
        while (i < end && isAsciiDigit(text[i])) {
            // The cap also keeps the long from overflowing, however many digits are typed.
            exponent = std::min(exponent * 10 + (text[i++].unicode() - u'0'), 1'000'000L);
        }
        if (negative)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;

    // With a comma as separator, "-,5" becomes "-0.5e0".
    plain += intDigits.empty() ? std::string("0") : intDigits;
    if (!fracDigits.empty())
        plain += '.' + fracDigits;
    plain += 'e' + std::to_string(exponent);

    double value = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                     std::chars_format::general);
    // The same error code reports too large and too small, and value is left unset. A text of
    // zeros only never comes here, so one of the two digit strings holds a nonzero digit.
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the leading significant digit tells overflow from underflow.
        long magnitude = 0;
        const std::size_t lead = intDigits.find_first_not_of('0');
        if (lead != std::string::npos)
            magnitude = static_cast<long>(intDigits.size() - lead) - 1 + exponent;
        else
            magnitude = -static_cast<long>(fracDigits.find_first_not_of('0')) - 1 + exponent;
        // "12E400" gives 1 + 400 = 401, too large; "0.001E-400" gives -2 - 1 - 400 = -403, which
        // reads as zero.
        if (magnitude > 0)
            return std::nullopt;
        return plain[0] == '-' ? -0.0 : 0.0;
    }
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size())
        return std::nullopt;
    return value;
}

std::optional<double> textToNumberValue(const QString &text, const QString &fieldName)
{
    // Only the truly empty text is null: one made of spaces goes on to readNumber and throws.
    if (text.isEmpty())
        return std::nullopt;
    if (auto value = readNumber(text, decimalSeparator()))
        return value;
    // Both arguments go in with one call, so a "%2" typed in the text is not taken for a
    // placeholder.
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                              .arg(text, fieldName)
                              .toStdString());
}

bool isInvisibleEdge(char32_t c)
{
    // Must come before isSpace, which is true for the plain space as well.
    if (c == U' ')
        return false;
    if (QChar::isSpace(c))
        return true;
    switch (c) {
    // Hangul fillers: letters that draw nothing.
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
        return true;
    // Format characters that draw a sign of their own before the digits they precede.
    case 0x0600:
    case 0x0601:
    case 0x0602:
    case 0x0603:
    case 0x0604:
    case 0x0605:
    case 0x06DD:
    case 0x070F:
    case 0x0890:
    case 0x0891:
    case 0x08E2:
    case 0x110BD:
    case 0x110CD:
        return false;
    default:
        // The signs listed above are of this category too, so they must be ruled out first.
        return QChar::category(c) == QChar::Other_Format;
    }
}

QString trimInvisibleEdges(const QString &text)
{
    const QStringView view(text);
    qsizetype begin = 0;
    qsizetype end = view.size();
    // One character at a position, a surrogate pair taken whole.
    auto codeAt = [&](qsizetype i, qsizetype *units) -> char32_t {
        // A lone surrogate is returned as it is; being neither space nor format character, it
        // stops the trimming.
        if (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(view[i], view[i + 1]);
        }
        *units = 1;
        return view[i].unicode();
    };
    qsizetype units = 0;
    while (begin < end && isInvisibleEdge(codeAt(begin, &units)))
        begin += units;
    while (end > begin) {
        qsizetype last = end - 1;
        if (last > begin && view[last].isLowSurrogate() && view[last - 1].isHighSurrogate())
            --last;
        if (!isInvisibleEdge(codeAt(last, &units)))
            break;
        end = last;
    }
    return begin == 0 && end == view.size() ? text : text.mid(begin, end - begin);
}

QString textToName(const QString &text)
{
    // Trimmed before the cut, so that invisible characters at the start do not use up the length
    // allowed.
    const QString trimmed = trimInvisibleEdges(text);
    // An edit limited to 255 units may itself have cut a pair in two: a high surrogate as the
    // last unit is never the whole of a character.
    qsizetype length = std::min<qsizetype>(trimmed.size(), foodNameMaxLength);
    // With a pair at units 255 and 256, the cut at 255 keeps only its first half, so the length
    // drops to 254.
    if (length > 0 && trimmed[length - 1].isHighSurrogate())
        --length;
    if (length == trimmed.size())
        return trimmed;
    // The cut may leave an invisible character at the new end.
    return trimInvisibleEdges(trimmed.left(length));
}

QString nameToText(const std::optional<QString> &name)
{
    return name ? *name : QString();
}

bool numberFieldAccepts(QChar c, char separator)
{
    // Judges one character without its place: "1+E" passes here and is refused by readNumber.
    // Spaces are not taken, though readNumber skips them.
    return isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
           c == QLatin1Char(separator);
}

bool numberFieldAccepts(QChar c)
{
    return numberFieldAccepts(c, decimalSeparator());
}

std::optional<FoodField> findFoodField(QStringView name)
{
    for (FoodField field : allFoodFields) {
        if (name.compare(QLatin1String(fieldInfo(field).name), Qt::CaseInsensitive) == 0)
            return field;
    }
    return std::nullopt;
}

QString visibleText(const QString &text)
{
    QString shown = text;
    // Each mark replaces one unit with one unit, so length and positions stay the same: a tab,
    // 0x09, becomes 0x2409.
    for (QChar &ch : shown) {
        const char16_t code = ch.unicode();
        if (code == u'\n')
            continue;
        // The control pictures block has one mark for each of them, in code order.
        if (code < 0x20)
            ch = QChar(char16_t(0x2400 + code));
        else if (code == 0x7F)
            ch = QChar(char16_t(0x2421));
    }
    return shown;
}

} // namespace pastimo
