/*
 * Adds the extra nutrients to the summary table of a day and asks which meal is to be copied. The
 * table work has two steps: setExtraColumns settles the number of columns, then, once the rows
 * stand, fillExtraColumns walks the summary and writes its figures by row position alone. Nothing
 * in the table tells it which row belongs to which food, so the caller must have laid out heading,
 * foods and total for each meal, and the day's total last. The choice of a meal is a modal dialog
 * whose result is an index into mealSpans; it copies nothing itself.
 */
#include "gui/diary/DiaryMeals.h"

#include "gui/platform/Dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pastimo {

namespace {

// Columns 0 to 5 belong to the food, its grams and the four nutrients, so extra nutrient i stands
// in column 6 + i.
constexpr int kFirstExtraColumn = 6;

// The row and the extra columns must exist already.
void putFigures(QTableWidget *table, int row, const ExtraAmounts &figures, bool bold)
{
    for (int i = 0; i < extraCount; ++i) {
        const PartialAmount &figure = figures[std::size_t(i)];
        QTableWidgetItem *item = tableCell(partialGramsText(figure), true, bold);
        // The order of the tests matters: the second alone would also catch a figure without an
        // amount and call it a partial total.
        if (!figure.amount && figure.incomplete)
            item->setToolTip(QStringLiteral("Nessun alimento dà il valore."));
        else if (figure.incomplete)
            item->setToolTip(QStringLiteral("Totale incompleto: somma solo gli alimenti che "
                                            "danno il valore."));
        table->setItem(row, kFirstExtraColumn + i, item);
    }
}

// A food without grams counts, and so do grams without a food. Grams are compared as text: only an
// empty text and "0" are nothing.
bool mealHoldsFood(const Composition &day, const MealSpan &span)
{
    for (int row = span.firstRow; row <= span.lastRow; ++row) {
        // A span's rows are numbered from 1, the composition's from 0.
        const MealRow &r = day.rows[std::size_t(row - 1)];
        if (!r.food.isEmpty() || !(r.grams.isEmpty() || r.grams == u"0"))
            return true;
    }
    return false;
}

} // namespace

QTableWidgetItem *tableCell(const QString &text, bool number, bool bold)
{
    auto *item = new QTableWidgetItem(text);
    // Without the editable flag the cell stays read only whatever the table's edit triggers are.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

// Has to run before the rows are laid out, as a meal's heading spans the columns that exist at
// that moment.
void setExtraColumns(QTableWidget *table, bool shown)
{
    const int columns = shown ? kFirstExtraColumn + extraCount : kFirstExtraColumn;
    if (table->columnCount() == columns)
        return;
    table->setColumnCount(columns);
    if (!shown)
        return;
    for (int i = 0; i < extraCount; ++i) {
        const ExtraNutrient &extra = extraNutrients[std::size_t(i)];
        auto *heading =
            new QTableWidgetItem(QString::fromUtf8(extra.name) + QStringLiteral(" (g)"));
        heading->setToolTip(QStringLiteral("«—»: l'alimento non ne dà il valore; «≥»: totale "
                                           "incompleto, che somma solo gli alimenti che lo "
                                           "danno."));
        table->setHorizontalHeaderItem(kFirstExtraColumn + i, heading);
        // The resize mode belongs to the header section, and these sections are new.
        table->horizontalHeader()->setSectionResizeMode(kFirstExtraColumn + i,
                                                        QHeaderView::ResizeToContents);
    }
}

void fillExtraColumns(QTableWidget *table, const DaySummary &summary)
{
    if (table->columnCount() < kFirstExtraColumn + extraCount)
        return;
    int row = 0;
    for (const MealSummary &meal : summary.meals) {
        // With two foods in the first meal its heading is row 0, the foods rows 1 and 2, the total
        // row 3, and the next heading row 4.
        ++row; // the meal's heading
        for (const SummaryRow &food : meal.rows)
            putFigures(table, row++, food.extras, false);
        putFigures(table, row++, meal.extras, true);
    }
    putFigures(table, row, summary.extras, true);
}

std::optional<int> chooseMeal(QWidget *parent, const Composition &day, const QString &dayName)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sceltaPasto"));
    dialog.setWindowTitle(QStringLiteral("Copia pasto"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(QStringLiteral("Quale pasto di %1 copiare nelle stesse righe della "
                                           "finestra principale?")
                                .arg(dayName),
                            &dialog);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *meals = new QListWidget(&dialog);
    meals->setObjectName(QStringLiteral("pasti"));
    meals->setAccessibleName(QStringLiteral("Pasto da copiare"));
    text->setBuddy(meals);
    int first = -1;
    for (int m = 0; m < mealCount; ++m) {
        const MealSpan &span = mealSpans[std::size_t(m)];
        const bool full = mealHoldsFood(day, span);
        if (full && first < 0)
            first = m;
        // Empty meals are listed too, so that a list row equals the meal's index and can be
        // returned as it is.
        meals->addItem(QStringLiteral("%1 (righe %2–%3)%4")
                           .arg(QString::fromUtf8(span.name))
                           .arg(span.firstRow)
                           .arg(span.lastRow)
                           .arg(full ? QString() : QStringLiteral(": vuoto")));
    }
    // On a day without any food first is still -1, and the first meal is chosen.
    meals->setCurrentRow(std::max(first, 0));
    layout->addWidget(meals);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Copia"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(meals, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    if (Dialogs::current().execDialog(dialog) != QDialog::Accepted || meals->currentRow() < 0)
        return std::nullopt;
    return meals->currentRow();
}

} // namespace pastimo
