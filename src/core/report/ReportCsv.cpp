#include "core/report/ReportParts.h"
#include "core/report/SafeFile.h"

#include "arith/DecimalSeparator.h"

#include <algorithm>

namespace pastimo {

namespace {

// Italian spreadsheets read a decimal comma, whatever separator the program shows. The figure
// texts hold digits, a sign and the separator only, so the separator is all there is to change.
QString withComma(QString figure)
{
    const QChar separator = QLatin1Char(decimalSeparator());
    if (separator != u',')
        figure.replace(separator, u',');
    return figure;
}

// A text a spreadsheet would take for a formula (=, +, -, @, or a tab or carriage return
// before one) gets a leading apostrophe, so that it stays the text it is. Figures are numbers
// and are left alone.
QString text(const QString &cellText)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!cellText.isEmpty() && formulaStarts.contains(cellText.front()))
        return u'\'' + cellText;
    return cellText;
}

QString cell(const QString &text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\r') &&
        !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

class CsvWriter
{
public:
    void row(const QStringList &cells)
    {
        QStringList quoted;
        quoted.reserve(cells.size());
        for (const QString &c : cells)
            quoted.append(cell(c));
        text_ += quoted.join(u';');
        text_ += QStringLiteral("\r\n");
    }

    // With extras, the four columns of sugars, fibre, saturated fat and salt follow: "—" where
    // no food gives the value, "≥ " before a sum that some food lacks; empty cells without.
    void figures(const QString &date, const QString &meal, const QString &food,
                 const QString &grams, const Nutrients &n, const ExtraAmounts *extras = nullptr)
    {
        QStringList cells{text(date),
                          text(meal),
                          text(food),
                          grams,
                          withComma(kcalText(n.kcal)),
                          withComma(gramsText(n.proteine)),
                          withComma(gramsText(n.lipidi)),
                          withComma(gramsText(n.carboidrati))};
        if (withExtras_) {
            for (std::size_t i = 0; i < extraNutrients.size(); ++i)
                cells << (extras ? withComma(partialGramsText((*extras)[i])) : QString());
        }
        row(cells);
    }

    void setWithExtras(bool withExtras) { withExtras_ = withExtras; }

    QByteArray bytes() const { return QByteArrayLiteral("\xEF\xBB\xBF") + text_.toUtf8(); }

private:
    QString text_;
    bool withExtras_ = false;
};

QString csvDate(const ReportDay &day)
{
    if (day.date.isValid())
        return day.date.toString(u"yyyy-MM-dd"); // read as a date by every spreadsheet
    return day.title.isEmpty() ? QStringLiteral("Giornata corrente") : day.title;
}

} // namespace

void writeCsv(const QString &path, const std::vector<ReportDay> &days)
{
    CsvWriter out;
    QStringList headings{QStringLiteral("Data"),     QStringLiteral("Pasto"),
                         QStringLiteral("Alimento"), QStringLiteral("Grammi"),
                         QStringLiteral("Kcal"),     QStringLiteral("Proteine"),
                         QStringLiteral("Lipidi"),   QStringLiteral("Carboidrati")};
    // The columns of sugars, fibre, saturated fat and salt only when some food gives one.
    const bool withExtras = std::any_of(days.begin(), days.end(),
                                        [](const ReportDay &day) { return day.summary.hasExtras; });
    out.setWithExtras(withExtras);
    if (withExtras) {
        for (const ExtraNutrient &extra : extraNutrients)
            headings << QString::fromUtf8(extra.name);
    }
    out.row(headings);
    for (const ReportDay &day : days) {
        const QString date = csvDate(day);
        for (const MealSummary &meal : day.summary.meals) {
            if (meal.rows.empty())
                continue;
            for (const SummaryRow &r : meal.rows)
                out.figures(date, meal.name, r.food,
                            r.gramsInvalid ? text(r.grams) : withComma(r.grams), r.amounts,
                            &r.extras);
            out.figures(date, meal.name, QStringLiteral("Totale pasto"), {}, meal.total,
                        &meal.extras);
        }
        out.figures(date, QStringLiteral("Totale giornata"), {}, {}, day.summary.total,
                    &day.summary.extras);
    }
    if (days.size() > 1)
        out.figures(QStringLiteral("Media"),
                    QStringLiteral("Giornata media di %1 giornate").arg(days.size()), {}, {},
                    spanAverages(days).day);

    writeFileWhole(path, out.bytes());
}

} // namespace pastimo
