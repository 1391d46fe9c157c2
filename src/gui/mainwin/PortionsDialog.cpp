/*
 * Turns a household portion and a count into the grams of a meal row. enableRowPortions adds the
 * ways in: one shortcut that finds the row from the focused control, and a menu entry on each
 * row's fields; both lead to choosePortionForRow. That looks the row's food up in the table, reads
 * its portions over the table's connection and runs the dialog, which works the grams out from the
 * selected line and the count text whenever asked instead of storing them. The grams accepted go
 * into the row's edit, whose change handler then computes the kilocalories.
 */
#include "gui/mainwin/PortionsDialog.h"

#include "arith/Errors.h"
#include "core/foods/FoodTable.h"
#include "core/foods/Portions.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Components.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pastimo {

namespace {

// Used for the list lines, the result and the text put in the row, so the three read alike.
QString gramsText(Currency grams)
{
    return QString::fromStdString(FormatCurrency(grams));
}

// The meal row a control belongs to (1..19), by its tag; 0 for none.
int rowOf(const QObject *object)
{
    // The focus may be in a child of the tagged control, such as the text field inside a food
    // list, so the search climbs through the parents. A null object, as when nothing has the
    // focus, skips the loop and gives 0.
    for (; object; object = object->parent()) {
        const int tag = tagOf(object);
        // Tags 101 to 119 are rows 1 to 19: 107 gives row 7. The header buttons' tag of 100 is out
        // of range.
        if (tag > 100 && tag <= 119)
            return tag - 100;
    }
    return 0;
}

// The standard menu of an edit with "Porzioni…" under it.
void addPortionsEntry(QLineEdit *edit, TForm1 *form, FoodTable *table, int row)
{
    // With this policy Qt asks through customContextMenuRequested instead of opening the edit's
    // own menu, so the slot has to make the standard entries again.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(edit, &QWidget::customContextMenuRequested, edit,
                     [edit, form, table, row](const QPoint &at) {
                         QMenu *menu = edit->createStandardContextMenu();
                         // popup returns at once, so the menu cannot live on the stack; it deletes
                         // itself when closed.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->addSeparator();
                         // What follows the tab is only shown in the menu's shortcut column; the
                         // key itself is handled by the QShortcut of enableRowPortions.
                         QAction *portions = menu->addAction(QStringLiteral("Porzioni…\tCtrl+G"));
                         portions->setObjectName(QStringLiteral("portionsAction"));
                         portions->setToolTip(QStringLiteral(
                             "Sceglie una porzione casalinga dell'alimento della riga."));
                         QObject::connect(portions, &QAction::triggered, form, [form, table, row] {
                             invokeHandler([&] { choosePortionForRow(form, table, row); });
                         });
                         menu->popup(edit->mapToGlobal(at));
                     });
}

} // namespace

PortionsDialog::PortionsDialog(const QString &food, std::vector<extras::Portion> portions,
                               QWidget *parent)
    : QDialog(parent)
    , portions_(std::move(portions))
{
    setObjectName(QStringLiteral("PortionsDialog"));
    setWindowTitle(QStringLiteral("Porzioni di %1").arg(food));
    auto *layout = new QVBoxLayout(this);
    // The heading is rich text, so the name is escaped: a < or & in it would be read as markup.
    auto *heading = new QLabel(QStringLiteral("Porzioni di «%1»:").arg(food.toHtmlEscaped()), this);
    heading->setTextFormat(Qt::RichText);
    layout->addWidget(heading);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("portionList"));
    list_->setAccessibleName(QStringLiteral("Porzioni dell'alimento"));
    list_->setToolTip(QStringLiteral("La porzione da mettere nella riga."));
    // The lines follow the order of portions_, which lets grams() use the current row as an index;
    // sorting the list would pair names with the wrong grams.
    for (const extras::Portion &p : portions_) {
        auto *item =
            new QListWidgetItem(QStringLiteral("%1 — %2 g").arg(p.name, gramsText(p.grams)), list_);
        if (!p.source.isEmpty())
            item->setToolTip(QStringLiteral("Fonte: %1").arg(p.source));
    }
    heading->setBuddy(list_);
    layout->addWidget(list_);

    auto *form = new QFormLayout;
    count_ = new QComboBox(this);
    count_->setObjectName(QStringLiteral("portionCount"));
    count_->setEditable(true);
    // Otherwise Enter after a typed count would add it to the drop-down as a new entry.
    count_->setInsertPolicy(QComboBox::NoInsert);
    count_->addItems(portions::standardCounts());
    count_->setCurrentIndex(1);
    count_->setAccessibleName(QStringLiteral("Quante porzioni"));
    count_->setToolTip(
        QStringLiteral("Quante porzioni: ½, 1, 1½, 2, 3 oppure un numero scritto, come 2,5."));
    form->addRow(QStringLiteral("&Quante:"), count_);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("portionResult"));
    form->addRow(QStringLiteral("Grammi:"), result_);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Usa"));
    buttons->button(QDialogButtonBox::Ok)
        ->setToolTip(QStringLiteral("Mette nella riga i grammi della porzione scelta."));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PortionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(list_, &QListWidget::currentRowChanged, this, &PortionsDialog::showResult);
    connect(list_, &QListWidget::itemDoubleClicked, this, &PortionsDialog::accept);
    connect(count_, &QComboBox::currentTextChanged, this, &PortionsDialog::showResult);
    // The signals are connected by now, so selecting the first line already fills the result; the
    // showResult call below covers an empty list, where no row changes.
    list_->setCurrentRow(0);
    list_->setFocus();
    showResult();
}

std::optional<Currency> PortionsDialog::grams() const
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(portions_.size()))
        return std::nullopt;
    // A half-typed count throws; while the user is still typing that means no result yet, not an
    // error to show.
    try {
        return portions::gramsFor(portions::parseCount(count_->currentText()),
                                  portions_[static_cast<std::size_t>(row)].grams);
    } catch (const Error &) {
        return std::nullopt;
    }
}

void PortionsDialog::showResult()
{
    const std::optional<Currency> g = grams();
    result_->setText(g ? QStringLiteral("%1 g").arg(gramsText(*g)) : QStringLiteral("—"));
}

void PortionsDialog::accept()
{
    if (list_->currentRow() < 0) {
        result_->setText(QStringLiteral("Scegli una porzione dall'elenco."));
        return;
    }
    try {
        // Called for its exception only: its message tells the user why the count is refused,
        // which grams() would drop.
        portions::parseCount(count_->currentText());
    } catch (const Error &e) {
        result_->setText(QString::fromStdString(e.message()));
        return;
    }
    QDialog::accept();
}

void choosePortionForRow(TForm1 *form, FoodTable *table, int row)
{
    const ComponentList &controls = form->components();
    auto *list = controls.find<QComboBox>(QStringLiteral("ComboBox%1").arg(row));
    auto *grams = controls.find<QLineEdit>(QStringLiteral("gr%1").arg(row));
    if (!list || !grams)
        return;
    const QString text = list->currentText();
    const std::optional<int> found = text.isEmpty() ? std::nullopt : table->rowNamed(text);
    if (!found) {
        showMessage(
            text.isEmpty()
                ? QStringLiteral("Scegli prima un alimento nella riga, poi le sue porzioni.")
                : QStringLiteral("«%1» non è un alimento della tabella: sceglilo "
                                 "dall'elenco, poi le sue porzioni.")
                      .arg(text));
        return;
    }
    // The name is read back from the record found, so the portions are looked up under the table's
    // own spelling.
    const QString food = table->fieldTextAt(*found, FoodField::Alimento);
    std::vector<extras::Portion> portions = extras::portionsOf(table->store().connection(), food);
    if (portions.empty()) {
        showMessage(QStringLiteral("«%1» non ha porzioni. Aggiungile nella finestra degli "
                                   "alimenti, sopra la tabella, oppure scrivi i grammi.")
                        .arg(food));
        return;
    }
    PortionsDialog dialog(food, std::move(portions), form);
    if (Dialogs::current().execDialog(dialog) != QDialog::Accepted)
        return;
    // The dialog is closed but still alive, so its fields can be read; without a value the row
    // stays as it was.
    if (const std::optional<Currency> g = dialog.grams()) {
        // As typed: the edit's change event computes the row at once.
        fromCode([&] { grams->setText(gramsText(*g)); });
        grams->setFocus(Qt::OtherFocusReason);
    }
}

void enableRowPortions(TForm1 *form, FoodTable *table)
{
    // One shortcut serves the whole form: the row is found when the key is pressed, and outside
    // the meal rows rowOf gives 0 and nothing happens.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), form);
    QObject::connect(key, &QShortcut::activated, form, [form, table] {
        if (const int row = rowOf(QApplication::focusWidget()))
            invokeHandler([&] { choosePortionForRow(form, table, row); });
    });
    // The rows must have been built by now: a control not found is passed over silently.
    for (int row = 1; row <= 19; ++row) {
        auto *list = form->components().find<QComboBox>(QStringLiteral("ComboBox%1").arg(row));
        auto *grams = form->components().find<QLineEdit>(QStringLiteral("gr%1").arg(row));
        if (list && list->lineEdit())
            addPortionsEntry(list->lineEdit(), form, table, row);
        if (grams)
            addPortionsEntry(grams, form, table, row);
    }
}

} // namespace pastimo
