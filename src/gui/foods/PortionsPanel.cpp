/*
 * Keeps a combo box and a grams field in step with the portions of the table's current food, and
 * writes the user's changes back. The table's signals mark the panel stale; refresh then reads the
 * portions through the table's connection and fills the list again, at once if visible or else at
 * the next show. Item i of the list is portions_[i], so the two must be filled together. Saving
 * and deleting work on food_, the name last refreshed, and end with a refresh of their own.
 */
#include "gui/foods/PortionsPanel.h"

#include "arith/Errors.h"
#include "core/db/Sqlite.h"
#include "core/foods/FoodTable.h"
#include "core/foods/Portions.h"
#include "gui/platform/Handlers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace pastimo {

namespace {

// The free band above the editor's grid, beside the form: the hidden navigator's place.
const QRect kPlace(256, 44, 305, 25);

QString gramsText(Currency grams)
{
    return QString::fromStdString(FormatCurrency(grams));
}

} // namespace

PortionsPanel::PortionsPanel(FoodTable *table, QWidget *parent)
    : QFrame(parent)
    , table_(table)
{
    setObjectName(QStringLiteral("PortionsPanel"));
    setAccessibleName(QStringLiteral("Porzioni dell'alimento"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    auto *caption = new QLabel(QStringLiteral("Porzioni"), this);
    names_ = new QComboBox(this);
    names_->setObjectName(QStringLiteral("portionNames"));
    names_->setEditable(true);
    // Return in an editable combo box would otherwise add the typed text as an item, with no entry
    // in portions_ behind it.
    names_->setInsertPolicy(QComboBox::NoInsert);
    names_->setAccessibleName(QStringLiteral("Nome della porzione"));
    names_->lineEdit()->setAccessibleName(names_->accessibleName());
    names_->setToolTip(QStringLiteral(
        "Le porzioni casalinghe dell'alimento (1 cucchiaio, 1 fetta…): scegline una per "
        "vederne i grammi, oppure scrivi il nome di una nuova."));
    caption->setBuddy(names_);
    grams_ = new QLineEdit(this);
    grams_->setObjectName(QStringLiteral("portionGrams"));
    grams_->setAccessibleName(QStringLiteral("Grammi della porzione"));
    grams_->setToolTip(QStringLiteral("I grammi di una porzione: più di zero, al massimo 5000."));
    grams_->setFixedWidth(48);
    auto *unit = new QLabel(QStringLiteral("g"), this);
    save_ = new QToolButton(this);
    save_->setObjectName(QStringLiteral("portionSave"));
    save_->setText(QStringLiteral("Salva"));
    save_->setAccessibleName(QStringLiteral("Salva la porzione"));
    save_->setToolTip(QStringLiteral(
        "Aggiunge la porzione scritta all'alimento, o ne cambia i grammi se c'è già."));
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("portionRemove"));
    remove_->setText(QStringLiteral("Elimina"));
    remove_->setAccessibleName(QStringLiteral("Elimina la porzione"));
    remove_->setToolTip(QStringLiteral("Toglie all'alimento la porzione scelta."));
    for (QToolButton *b : {save_, remove_})
        b->setFocusPolicy(Qt::StrongFocus);

    layout->addWidget(caption);
    layout->addWidget(names_, 1);
    layout->addWidget(grams_);
    layout->addWidget(unit);
    layout->addWidget(save_);
    layout->addWidget(remove_);

    QWidget::setTabOrder(names_, grams_);
    QWidget::setTabOrder(grams_, save_);
    QWidget::setTabOrder(save_, remove_);

    // The activated signal comes only from a choice by the user; setCurrentIndex does not raise
    // it, so refresh calls showGramsOf itself.
    connect(names_, &QComboBox::activated, this, [this](int index) { showGramsOf(index); });
    connect(grams_, &QLineEdit::returnPressed, this,
            [this] { invokeHandler([this] { savePortion(); }); });
    connect(save_, &QToolButton::clicked, this,
            [this] { invokeHandler([this] { savePortion(); }); });
    connect(remove_, &QToolButton::clicked, this,
            [this] { invokeHandler([this] { removePortion(); }); });

    // The row or state some of these signals may carry is dropped: follow reads everything it
    // needs from the table again.
    connect(table_, &FoodTable::currentRowChanged, this, &PortionsPanel::follow);
    connect(table_, &FoodTable::recordChanged, this, &PortionsPanel::follow);
    connect(table_, &FoodTable::stateChanged, this, &PortionsPanel::follow);
    connect(table_, &FoodTable::reset, this, &PortionsPanel::follow);
    connect(table_, &FoodTable::rowRemoved, this, &PortionsPanel::follow);
}

PortionsPanel *PortionsPanel::attach(QWidget *editor, FoodTable *table)
{
    // Made after every control of the editor, it comes last in the Tab chain as it is.
    auto *panel = new PortionsPanel(table, editor);
    panel->setGeometry(kPlace);
    return panel;
}

void PortionsPanel::showEvent(QShowEvent *event)
{
    // stale_ starts true, so the first show always reads the portions.
    QFrame::showEvent(event);
    if (stale_)
        refresh();
}

void PortionsPanel::follow()
{
    // While the panel is hidden, however many changes arrive, they cost a single read at the next
    // show.
    stale_ = true;
    if (isVisible())
        refresh();
}

void PortionsPanel::refresh()
{
    stale_ = false;
    // A record being inserted has no stored name yet to look portions up by, so it counts as no
    // food and the panel is disabled.
    const bool stored = table_->isOpen() && table_->currentRow() >= 0 &&
                        table_->state() != FoodTable::State::Inserting;
    const QString food = stored ? table_->storedFieldText(FoodField::Alimento) : QString();
    // The text must be taken before the list is cleared and filled, which overwrites it, and the
    // foods compared before food_ is replaced.
    const QString typed = names_->currentText();
    const bool sameFood = food == food_;
    food_ = food;
    portions_.clear();
    if (!food_.isEmpty()) {
        try {
            portions_ = extras::portionsOf(table_->store().connection(), food_);
        } catch (const Error &) {
            // A file that cannot be read now shows no portions; a write tells why.
        }
    }
    names_->clear();
    for (const extras::Portion &p : portions_) {
        names_->addItem(p.name);
        const QString hint =
            p.source.isEmpty()
                ? QStringLiteral("%1 g").arg(gramsText(p.grams))
                : QStringLiteral("%1 g (fonte: %2)").arg(gramsText(p.grams), p.source);
        names_->setItemData(names_->count() - 1, hint, Qt::ToolTipRole);
    }
    setEnabled(!food_.isEmpty());
    // Moving to another food shows its first portion; a change keeps the one written.
    const int keep = sameFood ? names_->findText(typed) : -1;
    // With "1 cucchiaio" and "1 fetta" listed and "1 fetta" written, keep is 1 for the same food
    // and that item stays; for another food keep is -1 and item 0 is shown. With no portions the
    // index is -1.
    const int index = keep >= 0 ? keep : (portions_.empty() ? -1 : 0);
    names_->setCurrentIndex(index);
    if (index >= 0) {
        showGramsOf(index);
    } else {
        names_->setEditText(sameFood ? typed : QString());
        grams_->clear();
    }
}

void PortionsPanel::showGramsOf(int index)
{
    if (index >= 0 && index < static_cast<int>(portions_.size()))
        grams_->setText(gramsText(portions_[static_cast<std::size_t>(index)].grams));
}

void PortionsPanel::savePortion()
{
    if (food_.isEmpty())
        return;
    // Name and grams are both checked before the write, so a throw from either leaves the stored
    // portions untouched.
    extras::Portion portion;
    portion.name = portions::checkName(names_->currentText());
    portion.grams = portions::parseGrams(grams_->text());
    // A figure left as it was keeps its source; one the user changed is the user's own.
    const auto old = std::find_if(portions_.cbegin(), portions_.cend(),
                                  [&](const extras::Portion &p) { return p.name == portion.name; });
    // If "1 fetta" is stored as 30 g with a source, saving it at 30 g keeps the source, while
    // saving it at 35 g writes an empty one.
    if (old != portions_.cend() && old->grams == portion.grams)
        portion.source = old->source;
    extras::putPortion(table_->store().connection(), food_, portion);
    // The name as checked may differ from the text typed; refresh looks for the exact item text,
    // and on a miss would show the first portion instead of the one just saved.
    names_->setEditText(portion.name);
    refresh();
}

void PortionsPanel::removePortion()
{
    if (food_.isEmpty())
        return;
    // Outer blanks go and inner runs become one space, so "  1   fetta " matches "1 fetta"; case
    // still has to agree.
    const QString name = names_->currentText().simplified();
    const bool known = std::any_of(portions_.cbegin(), portions_.cend(),
                                   [&](const extras::Portion &p) { return p.name == name; });
    if (!known)
        throw ConversionError(
            QStringLiteral("«%1» non è una porzione di questo alimento: sceglila dall'elenco.")
                .arg(name)
                .toStdString());
    extras::removePortion(table_->store().connection(), food_, name);
    // Emptied so that deleting the last portion leaves a blank field: with nothing left to list,
    // refresh puts back the text it found. When others remain, it shows the first of them.
    names_->setEditText(QString());
    refresh();
}

} // namespace pastimo
