/*
 * Lays out a day, or a span of days, as a text document of headings, lines and tables, and works
 * out the titles and averages that go with it. reportDocument chooses between an empty notice, a
 * single day, and a summary page followed by the days. It hands one PageWriter down to writeSpan
 * and writeDay, which append from top to bottom through its cursor. Tables are created with their
 * full number of rows and filled afterwards, so a row count must agree with the loop that fills
 * it. The days' totals arrive already computed in their summaries; the averages over a span are
 * computed here.
 */
#include "core/report/ReportParts.h"

#include "arith/Extended.h"
#include "core/foods/TextForms.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QScreen>
#include <QTextCursor>
#include <QTextTable>
#include <array>

namespace pastimo {

namespace {

// Monday comes first because QDate numbers the days of the week from 1 for Monday to 7 for Sunday;
// longItalianDate subtracts 1 to get the index. The accented names are UTF-8 bytes, so they go
// through fromUtf8.
constexpr std::array<const char *, 7> dayNames = {"lunedì",  "martedì", "mercoledì", "giovedì",
                                                  "venerdì", "sabato",  "domenica"};
constexpr std::array<const char *, 12> monthNames = {
    "gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
    "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

// Stands for a missing value. withUnit compares with it to tell whether a unit belongs after the
// text, so typed must return this very string for a blank.
const QString dash = QStringLiteral("—");

// A text the user typed, as a page shows it: control characters as their visible marks, a
// missing value as a dash.
QString typed(const QString &text)
{
    // Trimming serves the test alone: a text of spaces counts as missing, while one with other
    // characters keeps its leading and trailing spaces.
    if (text.trimmed().isEmpty())
        return dash;
    QString shown = text;
    // The pair becomes one character first, so that visibleText meets a single line end instead of
    // a carriage return and a line feed.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return visibleText(shown);
}

// An index outside the list, such as -1 for nothing chosen, gives the dash instead of reading past
// the names: with {"M", "F"}, 0 gives M, 1 gives F, and -1 or 2 the dash.
QString choice(int index, std::initializer_list<const char *> names)
{
    if (index < 0 || index >= int(names.size()))
        return dash;
    return QString::fromUtf8(names.begin()[index]);
}

QString withUnit(const QString &text, const QString &unit)
{
    // "170" with "cm" gives "170 cm"; a blank gives the dash with no unit after it.
    const QString shown = typed(text);
    return shown == dash ? shown : shown + u' ' + unit;
}

// Writes the document from top to bottom.
class PageWriter
{
public:
    explicit PageWriter(QTextDocument &doc)
        : cursor_(&doc)
    {
        body_.setFontPointSize(9.5);
        // Copied after the size is set, so bold and plain text in the table cells have the same
        // size.
        bold_ = body_;
        bold_.setFontWeight(QFont::Bold);
    }

    const QTextCharFormat &body() const { return body_; }
    const QTextCharFormat &bold() const { return bold_; }

    // Appends one paragraph at the cursor. With newPage the break belongs to the paragraph's own
    // block format, so no separate empty block is needed to force it.
    void paragraph(const QString &text, qreal pointSize, bool strong, qreal spaceAbove,
                   bool newPage = false)
    {
        QTextBlockFormat block;
        block.setTopMargin(spaceAbove);
        block.setBottomMargin(2);
        if (newPage)
            block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCharFormat chars = strong ? bold_ : body_;
        chars.setFontPointSize(pointSize);
        // A new document, and the place just after a table, already holds an empty block. That
        // block is formatted and filled as it is; inserting another would leave a blank line above
        // the paragraph.
        if (freshBlock_) {
            cursor_.setBlockFormat(block);
            cursor_.setBlockCharFormat(chars);
        } else {
            cursor_.insertBlock(block, chars);
        }
        cursor_.insertText(text, chars);
        freshBlock_ = false;
    }

    void title(const QString &subtitle, bool newPage)
    {
        paragraph(QStringLiteral("Orvi Pastimo"), 15, true, 0, newPage);
        paragraph(subtitle, 12, true, 2);
    }

    void heading(const QString &text) { paragraph(text, 11, true, 10); }
    void text(const QString &text) { paragraph(text, 9.5, false, 1); }

    // A table as wide as the page; a ruled one has its first row for a heading, repeated on
    // every page the table runs over.
    QTextTable *table(int rows, const QList<qreal> &percentWidths, bool ruled = true)
    {
        QTextTableFormat format;
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QList<QTextLength> widths;
        // The number of widths is also the number of columns, and the widths are percentages of
        // the table's width, so a caller's list should add up to 100.
        for (qreal w : percentWidths)
            widths.append(QTextLength(QTextLength::PercentageLength, w));
        format.setColumnWidthConstraints(widths);
        format.setCellSpacing(0);
        if (ruled) {
            format.setHeaderRowCount(1);
            format.setCellPadding(3);
            format.setBorder(0.5);
            format.setBorderBrush(QColor(0x80, 0x80, 0x80));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderCollapse(true);
        } else {
            format.setCellPadding(1);
            format.setBorder(0);
        }
        format.setTopMargin(4);
        format.setBottomMargin(6);
        QTextTable *table = cursor_.insertTable(rows, int(percentWidths.size()), format);
        // insertTable leaves the cursor inside the first cell. Without this move the next
        // paragraph would be written in the table; the end of the document is the empty block that
        // follows it, hence freshBlock_.
        cursor_.movePosition(QTextCursor::End);
        freshBlock_ = true;
        return table;
    }

    // Writes through a cursor of its own, so that cursor_ stays below the table and tables can be
    // filled after they are inserted. The block format is read before it is changed, which keeps
    // its other properties.
    void cell(QTextTable *table, int row, int column, const QString &text, bool strong,
              Qt::Alignment alignment = Qt::AlignLeft)
    {
        QTextCursor c = table->cellAt(row, column).firstCursorPosition();
        QTextBlockFormat block = c.blockFormat();
        block.setAlignment(alignment);
        c.setBlockFormat(block);
        c.insertText(text, strong ? bold_ : body_);
    }

    // Starts from each cell's present format so that the background is all that changes. In a
    // merged row cellAt gives the same cell for every column, and setting the colour again has no
    // further effect.
    void shade(QTextTable *table, int row, const QColor &colour)
    {
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextCharFormat format = cell.format();
            format.setBackground(colour);
            cell.setFormat(format);
        }
    }

    // Headings on the left for the first column, figures on the right for the others.
    void headingRow(QTextTable *table, const QStringList &names)
    {
        // Row 0 is the one table() declares as the repeated heading of a ruled table. There must
        // be no more names than columns.
        for (int column = 0; column < names.size(); ++column)
            cell(table, 0, column, names[column], true,
                 column == 0 ? Qt::AlignLeft : Qt::AlignRight);
        shade(table, 0, QColor(0xe4, 0xe4, 0xe4));
    }

    // The label takes column 0 and figure i column i + 1, so a table of six columns takes at most
    // five figures.
    void figuresRow(QTextTable *table, int row, const QString &label, const QStringList &figures,
                    bool strong)
    {
        cell(table, row, 0, label, strong);
        for (int i = 0; i < figures.size(); ++i)
            cell(table, row, i + 1, figures[i], strong, Qt::AlignRight);
    }

private:
    QTextCursor cursor_;
    QTextCharFormat body_;
    QTextCharFormat bold_;
    bool freshBlock_ = true; // the cursor's block is empty and may take the next paragraph
};

// The order is that of the headings in writeDay and writeSpan: kcal, proteins, fats,
// carbohydrates. Changing it here means changing both.
QStringList nutrientFigures(const Nutrients &n)
{
    return {kcalText(n.kcal), gramsText(n.proteine), gramsText(n.lipidi), gramsText(n.carboidrati)};
}

// With the name "Proteine", "60 g, " as before and a percent text of "15", the line reads
// "Proteine 60 g, 15 % (range)". A mark, when there is one, follows after a colon.
QString shareLine(const QString &name, const ShareSummary &share, const QString &range,
                  const QString &before = {})
{
    QString line =
        name + u' ' + before + percentText(share.percent) + QStringLiteral(" % (") + range + u')';
    const QString mark = markText(share.mark);
    if (!mark.isEmpty())
        line += QStringLiteral(": ") + mark;
    return line;
}

// Keeps the order of the amounts, which must be that of extraNutrients, since writeExtras takes
// its headings from there.
QStringList extraFigures(const ExtraAmounts &figures)
{
    QStringList texts;
    for (const PartialAmount &figure : figures)
        texts << partialGramsText(figure);
    return texts;
}

// Sugars, fibre, saturated fat and salt of the rows, meals and day, in a table of their own
// below the foods', with what "—" and "≥" mean.
// A table of the day's foods meal by meal: each meal's heading, its foods, its total, then the
// day's total. foodRow gives a food's label and figures, figures a total's.
template<class FoodRow, class Figures>
void writeMealTable(PageWriter &out, const DaySummary &summary, const QList<qreal> &widths,
                    const QStringList &headings, FoodRow foodRow, Figures figures)
{
    // The count must match the rows written below. Meals of 3, 0 and 2 foods give 2 + (3 + 2) + (2
    // + 2) = 11: row 0 the headings, 1 to 5 the first meal, 6 to 9 the last, 10 the day's total.
    // The empty meal is skipped in both loops.
    int rows = 2; // heading, day total
    for (const MealSummary &meal : summary.meals) {
        if (!meal.rows.empty())
            rows += int(meal.rows.size()) + 2;
    }
    QTextTable *table = out.table(rows, widths);
    out.headingRow(table, headings);
    int row = 1;
    for (const MealSummary &meal : summary.meals) {
        if (meal.rows.empty())
            continue;
        // The meal's name gets the whole width as one cell, so a long name is not squeezed into
        // the first column.
        table->mergeCells(row, 0, 1, table->columns());
        out.cell(table, row, 0, meal.name, true);
        out.shade(table, row, QColor(0xf2, 0xf2, 0xf2));
        ++row;
        for (const SummaryRow &r : meal.rows) {
            const auto [label, rowFigures] = foodRow(r);
            out.figuresRow(table, row++, label, rowFigures, false);
        }
        // The empty string fills the grams column, which has no total, and keeps the figures under
        // their headings.
        out.figuresRow(table, row++, QStringLiteral("Totale ") + meal.name.toLower(),
                       QStringList{QString()} + figures(meal), true);
    }
    // By now row is the last of the table, past the total of the last meal that has foods.
    out.figuresRow(table, row, QStringLiteral("Totale giornata"),
                   QStringList{QString()} + figures(summary), true);
    out.shade(table, row, QColor(0xe4, 0xe4, 0xe4));
}

void writeExtras(PageWriter &out, const DaySummary &summary)
{
    out.heading(QStringLiteral("Zuccheri, fibre, grassi saturi e sale"));
    QStringList headings{QStringLiteral("Alimento"), QStringLiteral("Grammi")};
    for (const ExtraNutrient &extra : extraNutrients)
        headings << QString::fromUtf8(extra.name) + QStringLiteral(" (g)");
    // The lambda for totals takes any type because writeMealTable calls it with a meal and with
    // the whole day; both have an extras member.
    writeMealTable(
        out, summary, {28, 10, 15, 14, 19, 14}, headings,
        [](const SummaryRow &r) {
            return std::pair(typed(r.food), QStringList{typed(r.grams)} + extraFigures(r.extras));
        },
        [](const auto &total) { return extraFigures(total.extras); });
    const QString note = extrasNote(summary);
    if (!note.isEmpty())
        out.text(note);
}

void writeDay(PageWriter &out, const ReportDay &day, bool newPage)
{
    const Profile &profile = day.composition.profile;
    const DaySummary &summary = day.summary;
    out.title(dayTitle(day), newPage);

    out.heading(QStringLiteral("Profilo"));
    // Labels and values alternate along each row, so the even columns are labels and are written
    // in bold below. The table has no rules and no heading row.
    const std::array<std::array<QString, 6>, 3> profileCells = {{
        {QStringLiteral("Sesso"), choice(profile.sex, {"M", "F"}), QStringLiteral("Altezza"),
         withUnit(profile.height, QStringLiteral("cm")), QStringLiteral("Peso"),
         withUnit(profile.weight, QStringLiteral("kg"))},
        {QStringLiteral("Età"), typed(profile.age), QStringLiteral("Corporatura"),
         choice(profile.build, {"Sottile", "Normale", "Media", "Robusta"}),
         QStringLiteral("Attività"), choice(profile.activity, {"Leggera", "Moderata", "Pesante"})},
        {QStringLiteral("Fabbisogno"), withUnit(profile.requirement, QStringLiteral("kcal")),
         QStringLiteral("Peso ideale"), withUnit(profile.idealWeight, QStringLiteral("kg")),
         QStringLiteral("BMI"), typed(profile.bmi)},
    }};
    QTextTable *profileTable = out.table(3, {14, 19, 14, 19, 11, 23}, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 6; ++column)
            out.cell(profileTable, row, column, profileCells[row][column], column % 2 == 0);
    }

    out.heading(QStringLiteral("Alimenti"));
    writeMealTable(
        out, summary, {34, 10, 12, 14, 13, 17},
        {QStringLiteral("Alimento"), QStringLiteral("Grammi"), QStringLiteral("Kcal"),
         QStringLiteral("Proteine (g)"), QStringLiteral("Lipidi (g)"),
         QStringLiteral("Carboidrati (g)")},
        [](const SummaryRow &r) {
            QString food = typed(r.food);
            // A blank name is shown as a dash already and gets no remark about the table.
            if (r.unknownFood && !r.food.trimmed().isEmpty())
                food += QStringLiteral(" (non nella tabella)");
            QString grams = typed(r.grams);
            if (r.gramsInvalid)
                grams += QStringLiteral(" (non valido)");
            return std::pair(food, QStringList{grams} + nutrientFigures(r.amounts));
        },
        [](const auto &total) { return nutrientFigures(total.total); });
    if (summary.hasExtras)
        writeExtras(out, summary);

    out.heading(QStringLiteral("Ripartizione dell'energia"));
    out.text(
        QStringLiteral("Energia dai macronutrienti: %1 kcal").arg(kcalText(summary.macroKcal)));
    // Proteins differ from the other two shares: their grams are shown before the percentage, and
    // their reference is a text made from the whole summary instead of a low and high percentage.
    out.text(shareLine(QStringLiteral("Proteine"), summary.proteine, proteineReferenceText(summary),
                       gramsText(summary.total.proteine) + QStringLiteral(" g, ")));
    out.text(shareLine(QStringLiteral("Lipidi"), summary.lipidi,
                       percentRangeText(summary.lipidi.low, summary.lipidi.high) +
                           QStringLiteral(" %")));
    out.text(shareLine(QStringLiteral("Carboidrati"), summary.carboidrati,
                       percentRangeText(summary.carboidrati.low, summary.carboidrati.high) +
                           QStringLiteral(" %")));

    out.heading(QStringLiteral("Fabbisogno e kcal mangiate"));
    const QString requirement = requirementText(summary);
    out.text(!requirement.isEmpty()
                 ? requirement
                 : QStringLiteral("Kcal mangiate: %1; il profilo non dà un fabbisogno con cui "
                                  "confrontarle.")
                       .arg(kcalText(summary.total.kcal)));
}

void writeSpan(PageWriter &out, const std::vector<ReportDay> &days)
{
    out.title(reportTitle(days), false);
    out.heading(QStringLiteral("Totali delle giornate"));
    // One row for the headings, one for each day and one for the averages: 3 days give 5 rows,
    // with the average in row 4.
    QTextTable *table = out.table(int(days.size()) + 2, {28, 12, 14, 12, 15, 19});
    out.headingRow(table, {QStringLiteral("Data"), QStringLiteral("Kcal"),
                           QStringLiteral("Proteine (g)"), QStringLiteral("Lipidi (g)"),
                           QStringLiteral("Carboidrati (g)"), QStringLiteral("Fabbisogno (kcal)")});
    int row = 1;
    for (const ReportDay &day : days) {
        const DaySummary &s = day.summary;
        out.figuresRow(table, row++, dayTitle(day),
                       nutrientFigures(s.total) +
                           QStringList{s.requirement ? kcalText(*s.requirement) : dash},
                       false);
    }
    const SpanAverages averages = spanAverages(days);
    out.figuresRow(table, row, QStringLiteral("Media di %1 giornate").arg(days.size()),
                   nutrientFigures(averages.day) +
                       QStringList{averages.requirement ? kcalText(*averages.requirement) : dash},
                   true);
    out.shade(table, row, QColor(0xe4, 0xe4, 0xe4));
}

// Divides the whole sum once, so rounding to an amount happens at the end and not day by day. The
// count must be above zero; spanAverages makes sure of it for both kinds of average.
Currency average(std::int64_t sum, std::int64_t count)
{
    return store(divide(load(Currency{sum}), load(Currency{count})));
}

} // namespace

QString longItalianDate(QDate date)
{
    // An invalid date has 0 for its weekday and month, which would index the names at -1. For 15
    // December 2026, a Tuesday, the indexes are 1 and 11.
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromUtf8(dayNames[date.dayOfWeek() - 1]), QString::number(date.day()),
             QString::fromUtf8(monthNames[date.month() - 1]), QString::number(date.year()));
}

// A valid date wins over a title. With neither, the heading carries today's date, read when the
// title is made.
QString dayTitle(const ReportDay &day)
{
    if (day.date.isValid())
        return longItalianDate(day.date);
    if (!day.title.isEmpty())
        return day.title;
    return QStringLiteral("Giornata corrente (%1)").arg(longItalianDate(QDate::currentDate()));
}

QString reportTitle(const std::vector<ReportDay> &days)
{
    if (days.empty())
        return QStringLiteral("Nessuna giornata");
    if (days.size() == 1)
        return dayTitle(days.front());
    // The earliest and latest dates are searched for, so the days may come in any order. Days
    // without a date do not affect the limits but still count in the number of days.
    QDate first, last;
    for (const ReportDay &day : days) {
        if (!day.date.isValid())
            continue;
        if (!first.isValid() || day.date < first)
            first = day.date;
        if (!last.isValid() || day.date > last)
            last = day.date;
    }
    if (!first.isValid())
        return QStringLiteral("Riepilogo di %1 giornate").arg(days.size());
    return QStringLiteral("Riepilogo di %1 giornate, da %2 a %3")
        .arg(QString::number(days.size()), longItalianDate(first), longItalianDate(last));
}

SpanAverages spanAverages(const std::vector<ReportDay> &days)
{
    SpanAverages result;
    if (days.empty())
        return result;
    std::int64_t kcal = 0, proteine = 0, lipidi = 0, carboidrati = 0, requirement = 0;
    std::int64_t withRequirement = 0;
    for (const ReportDay &day : days) {
        const Nutrients &t = day.summary.total;
        kcal += t.kcal.raw;
        proteine += t.proteine.raw;
        lipidi += t.lipidi.raw;
        carboidrati += t.carboidrati.raw;
        // Days without a requirement stay out of both sum and count. With 2 000, 2 000, 2 300 and
        // one day without, the average is 6 300 / 3 = 2 100, whereas the nutrients are divided by
        // all 4 days.
        if (day.summary.requirement) {
            requirement += day.summary.requirement->raw;
            ++withRequirement;
        }
    }
    const auto count = std::int64_t(days.size());
    result.day = {average(kcal, count), average(proteine, count), average(lipidi, count),
                  average(carboidrati, count)};
    if (withRequirement > 0)
        result.requirement = average(requirement, withRequirement);
    return result;
}

std::unique_ptr<QTextDocument> reportDocument(const std::vector<ReportDay> &days)
{
    auto doc = std::make_unique<QTextDocument>();
    QFont font(QStringLiteral("Liberation Sans"));
    // The fonts installed with the program; the PDF embeds the one used.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9.5);
    doc->setDefaultFont(font);
    // A food's name may be one unbroken word of 255 characters: it wraps where it must.
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    // The margins are the page's own; the printable area is all the document's.
    doc->setDocumentMargin(0);
    doc->setMetaInformation(QTextDocument::DocumentTitle, reportTitle(days));

    PageWriter out(*doc);
    if (days.empty()) {
        out.title(reportTitle(days), false);
        out.text(QStringLiteral("Nessuna giornata da stampare."));
    } else if (days.size() == 1) {
        writeDay(out, days.front(), false);
    } else {
        // The summary fills the start of the document, and each day then asks for a new page, the
        // first one included.
        writeSpan(out, days);
        for (const ReportDay &day : days)
            writeDay(out, day, true);
    }

    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                         QPageLayout::Millimeter);
    // Without a device the layout measures at the screen's resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    // The page is the area inside the margins: 180 by 267 mm, about 680 by 1 010 pixels at 96 dpi.
    // A page size is also what divides the document into pages, so that the page breaks and
    // repeated headings take effect.
    doc->setPageSize(a4.paintRectPixels(dpi).size());
    return doc;
}

} // namespace pastimo
