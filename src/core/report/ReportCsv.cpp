#include "core/report/ReportParts.h"
#include "core/report/SafeFile.h"

#include "arith/DecimalSeparator.h"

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

    void figures(const QString &date, const QString &meal, const QString &food,
                 const QString &grams, const Nutrients &n)
    {
        row({text(date), text(meal), text(food), grams, withComma(kcalText(n.kcal)),
             withComma(gramsText(n.proteine)), withComma(gramsText(n.lipidi)),
             withComma(gramsText(n.carboidrati))});
    }

    QByteArray bytes() const { return QByteArrayLiteral("\xEF\xBB\xBF") + text_.toUtf8(); }

private:
    QString text_;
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
    out.row({QStringLiteral("Data"), QStringLiteral("Pasto"), QStringLiteral("Alimento"),
             QStringLiteral("Grammi"), QStringLiteral("Kcal"), QStringLiteral("Proteine"),
             QStringLiteral("Lipidi"), QStringLiteral("Carboidrati")});
    for (const ReportDay &day : days) {
        const QString date = csvDate(day);
        for (const MealSummary &meal : day.summary.meals) {
            if (meal.rows.empty())
                continue;
            for (const SummaryRow &r : meal.rows)
                out.figures(date, meal.name, r.food,
                            r.gramsInvalid ? text(r.grams) : withComma(r.grams), r.amounts);
            out.figures(date, meal.name, QStringLiteral("Totale pasto"), {}, meal.total);
        }
        out.figures(date, QStringLiteral("Totale giornata"), {}, {}, day.summary.total);
    }
    if (days.size() > 1)
        out.figures(QStringLiteral("Media"),
                    QStringLiteral("Giornata media di %1 giornate").arg(days.size()), {}, {},
                    spanAverages(days).day);

    writeFileWhole(path, out.bytes());
}

} // namespace pastimo
