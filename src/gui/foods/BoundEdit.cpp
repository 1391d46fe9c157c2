/*
 * Keeps the text of a one-line edit in step with one field of the table's current record. Table
 * signals lead to reload, which shows the stored value and clears modified_. A user's change must
 * first be granted an edit by the data source; only then does it set modified_. The text goes back
 * through writeToField, and a failed write on leaving brings the focus back here, while the flag
 * behind FocusReturn stops the focus events of that return from setting off further writes.
 */
#include "gui/foods/BoundEdit.h"

#include "core/foods/TextForms.h"
#include "gui/foods/DataSource.h"
#include "gui/platform/Application.h"
#include "gui/platform/Handlers.h"

#include <QApplication>
#include <QKeyEvent>

namespace pastimo {

namespace {
bool g_focusReturning = false;
} // namespace

bool keyTypesCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool keyChangesText(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    for (QKeySequence::StandardKey key :
         {QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}) {
        if (event->matches(key))
            return true;
    }
    return false;
}

bool fieldAcceptsTyped(FoodField field, const QString &text)
{
    if (!isNumberField(field))
        return true;
    for (QChar c : text) {
        if (!numberFieldAccepts(c))
            return false;
    }
    return true;
}

// The earlier value is kept so that guards can nest: when an inner one ends, the flag stays true
// until the outer one ends too.
FocusReturn::FocusReturn()
    : saved_(g_focusReturning)
{
    g_focusReturning = true;
}

FocusReturn::~FocusReturn()
{
    g_focusReturning = saved_;
}

bool FocusReturn::active()
{
    return g_focusReturning;
}

bool focusRefused(const QWidget *clicked)
{
    // Focus on a child of the clicked control, such as a grid's open cell editor, is no refusal.
    const QWidget *focus = QApplication::focusWidget();
    return clicked->isActiveWindow() && (clicked->focusPolicy() & Qt::ClickFocus) && focus &&
           focus != clicked && !clicked->isAncestorOf(focus);
}

BoundEdit::BoundEdit(DataSource *source, FoodField field, QWidget *parent)
    : QLineEdit(parent)
    , source_(source)
    , table_(source->table())
    , field_(field)
{
    if (!isNumberField(field))
        setMaxLength(foodNameMaxLength);
    source->addLink(this);

    FoodTable *t = source->table();
    connect(t, &FoodTable::currentRowChanged, this, &BoundEdit::reload);
    connect(t, &FoodTable::recordChanged, this, [this](int row) {
        if (row == table()->currentRow())
            reload();
    });
    connect(t, &FoodTable::fieldChanged, this, [this](int row, FoodField changed) {
        if (changed == field_ && row == table()->currentRow())
            reload();
    });
    connect(this, &QLineEdit::textEdited, this, &BoundEdit::userEdited);
    reload();
    updateAlignment();
}

BoundEdit::~BoundEdit()
{
    // The source may be destroyed first; source_ is then null and there is nothing to unregister
    // from.
    if (source_)
        source_->removeLink(this);
}

FoodTable *BoundEdit::table() const
{
    return table_;
}

void BoundEdit::reload()
{
    modified_ = false;
    const QString value = table_ ? table_->fieldText(field_) : QString();
    // Setting even an equal text would move the cursor to the end and clear the undo history.
    if (value != text()) {
        reloading_ = true;
        setText(value);
        reloading_ = false;
    }
}

void BoundEdit::writeToField()
{
    // Should this throw, modified_ stays set and the text still counts as unwritten.
    table()->setFieldText(field_, text());
    // The field may show the text in its own form ("1,50" becomes "1,5"): reloaded by then.
    modified_ = false;
}

bool BoundEdit::requestEdit()
{
    return source_ && source_->requestEditForUser();
}

void BoundEdit::userEdited()
{
    if (reloading_)
        return;
    if (!keyChange_ && (!table_ || !table_->isEditing())) {
        // Changed without a key (the context menu, a drop): the edit is asked for now, and an
        // empty table's new record must not wipe what the user put in.
        const QString typed = text();
        // Dropping "12" into an empty table's field: typed holds "12", the new record's reload
        // replaces it, and setText puts "12" back with the cursor at this position.
        const int position = cursorPosition();
        if (!requestEdit()) {
            reload();
            return;
        }
        if (text() != typed) {
            setText(typed);
            setCursorPosition(position);
        }
    }
    modified_ = true;
}

void BoundEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Back to the field's value; the record keeps its state.
        reload();
        selectAll();
        event->accept();
        return;
    }
    // Characters are filtered before the edit is requested, so a refused one leaves the table's
    // state alone.
    const bool typing = keyTypesCharacter(event);
    if (typing && !fieldAcceptsTyped(field_, event->text())) {
        beep();
        event->accept();
        return;
    }
    if ((typing || keyChangesText(event)) && !isReadOnly()) {
        // The edit must begin before the key is applied, because starting it can reload this text.
        if (!requestEdit()) {
            event->accept();
            return;
        }
        // textEdited arrives during the base call; the flag tells userEdited that the edit was
        // already granted.
        keyChange_ = true;
        QLineEdit::keyPressEvent(event);
        keyChange_ = false;
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void BoundEdit::focusInEvent(QFocusEvent *event)
{
    focused_ = true;
    updateAlignment();
    QLineEdit::focusInEvent(event);
}

void BoundEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const bool hadFocus = focused_;
    focused_ = false;
    updateAlignment();
    // A focus-out without a focus-in before it comes from another control taking its focus back.
    if (!hadFocus)
        return;
    if (!modified_ || FocusReturn::active())
        return;
    // Only a move to another control of this window writes: not a box or another window
    // coming to the front, nor the window being hidden.
    const QWidget *next = QApplication::focusWidget();
    if (!next || next->window() != window())
        return;
    // Guards both the write and the return of the focus below, so it must be made before either.
    FocusReturn returning;
    bool written = false;
    invokeHandler([&] {
        writeToField();
        written = true;
    });
    if (!written && isVisible()) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
}

void BoundEdit::updateAlignment()
{
    // Numbers stand right-aligned at rest and left-aligned while the edit has the focus.
    const bool right = isNumberField(field_) && !focused_;
    setAlignment(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
}

} // namespace pastimo
