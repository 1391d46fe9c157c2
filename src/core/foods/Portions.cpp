/*
 * Turns what a person types about household portions into amounts, and a count back into text. The
 * parsers tidy the text, have amountOf read the number, check the range, and either return the
 * value or throw through refuse, so a caller gets a usable amount or an Italian message. gramsFor
 * then multiplies a count by a portion's grams. The functions share no changing state and need no
 * order of calls.
 */
#include "core/foods/Portions.h"

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "arith/Extended.h"

#include <optional>

namespace pastimo::portions {

namespace {

constexpr int kNameMaxLength = 60;
constexpr char16_t kHalf = u'\u00BD';
// Raw units in one whole, as amounts keep four decimals: 1.5 is raw 15000.
constexpr std::int64_t kScale = 10000;

[[noreturn]] void refuse(const QString &message)
{
    throw ConversionError(message.toStdString());
}

std::optional<Currency> amountOf(const QString &text)
{
    // Empty and unreadable text both come back as nullopt, so that the caller words the refusal
    // itself.
    if (text.isEmpty())
        return std::nullopt;
    try {
        return ParseCurrency(text.toStdString());
    } catch (const ConversionError &) {
        return std::nullopt;
    }
}

} // namespace

Currency parseGrams(const QString &text)
{
    const QString trimmed = text.trimmed();
    const std::optional<Currency> grams = amountOf(trimmed);
    if (!grams)
        refuse(QStringLiteral("«%1» non è un peso in grammi: scrivi un numero, per esempio %2.")
                   .arg(trimmed, QStringLiteral("12") + QChar::fromLatin1(decimalSeparator()) +
                                     QStringLiteral("5")));
    if (grams->raw <= 0)
        refuse(QStringLiteral("Una porzione deve pesare più di zero grammi."));
    if (*grams > kMaxGrams)
        refuse(QStringLiteral("Una porzione non può pesare più di 5000 grammi (scritto: %1).")
                   .arg(trimmed));
    return *grams;
}

QString checkName(const QString &text)
{
    // Blanks inside the name shrink to one as well, and the length is checked after that.
    const QString name = text.simplified();
    if (name.isEmpty())
        refuse(QStringLiteral("Scrivi il nome della porzione, per esempio «1 cucchiaio»."));
    if (name.size() > kNameMaxLength)
        refuse(QStringLiteral("Il nome della porzione è troppo lungo: al massimo %1 caratteri.")
                   .arg(kNameMaxLength));
    return name;
}

Currency parseCount(const QString &text)
{
    QString body = text.simplified();
    std::int64_t half = 0;
    // The sign is cut off and added at the end: "1½" leaves "1", and 10000 + 5000 makes raw 15000.
    if (body.endsWith(QChar(kHalf))) {
        half = kScale / 2;
        body.chop(1);
        body = body.trimmed();
    }
    std::optional<Currency> count;
    // A lone "½" leaves no digits, which amountOf would refuse, so it counts as zero plus the
    // half.
    if (body.isEmpty() && half != 0) {
        count = Currency{0};
    } else {
        // A count may be typed with either mark, whatever the locale: it has no thousands.
        QString amount = body;
        const QChar mark = QChar::fromLatin1(decimalSeparator());
        amount.replace(u',', mark).replace(u'.', mark);
        // Before the sign the number must be whole: "1,5½" is refused, not read as 2.
        const bool whole = half == 0 || !amount.contains(mark);
        count = whole ? amountOf(amount) : std::nullopt;
        if (count && count->raw < 0)
            count.reset();
    }
    if (!count) {
        const QString example =
            QStringLiteral("1") + QChar::fromLatin1(decimalSeparator()) + QStringLiteral("5");
        refuse(QStringLiteral("«%1» non è un numero di porzioni: scrivi per esempio ½, 1, 1½, 2 "
                              "oppure %2.")
                   .arg(text.trimmed(), example));
    }
    const Currency total{count->raw + half};
    if (total.raw <= 0)
        refuse(QStringLiteral("Il numero di porzioni deve essere più di zero."));
    if (total > kMaxCount)
        refuse(QStringLiteral("Al massimo 100 porzioni alla volta (scritto: %1).")
                   .arg(text.trimmed()));
    return total;
}

QString countText(Currency count)
{
    const std::int64_t whole = count.raw / kScale;
    const std::int64_t rest = count.raw % kScale;
    // Raw 15000 splits into 1 and 5000 and gives "1½"; raw 22500 leaves 2500 and is written as an
    // amount.
    if (count.raw > 0 && rest == kScale / 2)
        return whole == 0 ? QString(QChar(kHalf)) : QString::number(whole) + QChar(kHalf);
    return QString::fromStdString(FormatCurrency(count));
}

QStringList standardCounts()
{
    return {QString(QChar(kHalf)), QStringLiteral("1"), QStringLiteral("1") + QChar(kHalf),
            QStringLiteral("2"), QStringLiteral("3")};
}

Currency gramsFor(Currency count, Currency portionGrams)
{
    Extended r = load(count);
    r = r * load(portionGrams);
    // Both factors carry the scale, so one is divided out: 1.5 × 12.5 g is 15000 × 125000 / 10000
    // = 187500, or 18.75 g.
    r = r / 10000;
    return store(r);
}

} // namespace pastimo::portions
