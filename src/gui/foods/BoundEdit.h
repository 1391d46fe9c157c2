// A one-line edit bound to a field of the food table through the data source.
#pragma once

#include "core/foods/FoodFields.h"
#include "core/foods/FoodTable.h"

#include <QLineEdit>
#include <QPointer>

namespace pastimo {

class DataSource;

// Held while a control that refused to give up the focus takes it back: the focus events this
// causes elsewhere are no user's move, and the controls that receive them must not act on them.
class FocusReturn
{
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

    static bool active();

private:
    bool saved_;
};

// A key that types its text into an edit (a printable character without Ctrl, Alt or Meta).
bool keyTypesCharacter(const QKeyEvent *event);
// A key other than typing that changes an edit's text: Backspace, Delete, cut, paste, undo, redo.
bool keyChangesText(QKeyEvent *event);
// Whether the field takes these typed characters (a number only digits, signs, "E" and the
// decimal separator); a refused character is dropped with a beep.
bool fieldAcceptsTyped(FoodField field, const QString &text);

// Whether a control that was just clicked failed to get the focus because the control that had
// it refused to let it go; the click then counts for nothing.
bool focusRefused(const QWidget *clicked);

// Shows its field in the current record and follows the cursor wherever it moves. The user's
// first change asks the data source for an edit; the typed text goes into the field when the
// edit gives the focus to another control of its window, and before every save.
class BoundEdit : public QLineEdit, public FieldLink
{
    Q_OBJECT
public:
    BoundEdit(DataSource *source, FoodField field, QWidget *parent = nullptr);
    ~BoundEdit() override;

    FoodField field() const { return field_; }
    DataSource *dataSource() const { return source_; }

    bool isModified() const override { return modified_; }
    void writeToField() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    FoodTable *table() const;
    // Shows the field's value of the current record; the user's changes are gone.
    void reload();
    // Asks for an edit before the user's change is applied; false when the change must be
    // dropped.
    bool requestEdit();
    void userEdited();
    void updateAlignment();

    QPointer<DataSource> source_;
    QPointer<FoodTable> table_;
    FoodField field_;
    bool modified_ = false;
    bool focused_ = false;
    bool reloading_ = false;
    bool keyChange_ = false;
};

} // namespace pastimo
