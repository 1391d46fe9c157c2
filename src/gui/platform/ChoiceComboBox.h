// A drop-down list with a text field whose choice event fires for the user's choices only.
#pragma once

#include <QComboBox>
#include <QLineEdit>

namespace pastimo {

// The line edit of a list; reports each key the user typed, after the list has completed it.
class TypingLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // Whether the user is leaving the text (focus out, Enter): the list then settles its
    // current item by itself, which is no choice of the user's.
    bool finishing() const { return finishing_; }

signals:
    void typed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool finishing_ = false;
};

// choice() fires when the user picks an item with the mouse or the arrow keys, or when typing
// completes the text to an item other than the one chosen before; never when code sets the text.
class ChoiceComboBox : public QComboBox
{
    Q_OBJECT
public:
    // With items given, the list shows them from the start; its completion works on them too.
    explicit ChoiceComboBox(QWidget *parent = nullptr, QAbstractItemModel *items = nullptr);

    // The item the user chose last, -1 for none.
    int chosenIndex() const { return chosen_; }
    // Chooses an item from code: shows its text, raises no choice event.
    void choose(int index);
    // Chooses an item for the user (from a search of the items, say): shows its text and raises
    // the choice event, as a choice in the drop-down does.
    void chooseByUser(int index);
    // Empties the text shown; the chosen item stays.
    void clearText();
    // The first item whose text is the text, letter case aside; -1 for none.
    int findItemIgnoringCase(const QString &text) const;

    // The lists are placed by hand and may hold a great many items: their size hints never
    // measure the items.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

signals:
    void choice();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TypingLineEdit;
    void afterTyping();
    // Makes the completion of typed texts, if the list does not have it yet.
    void ensureCompletion();

    static constexpr int kHintCharacters = 20;
    int chosen_ = -1;
};

} // namespace pastimo
