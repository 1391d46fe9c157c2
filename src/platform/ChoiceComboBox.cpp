#include "ChoiceComboBox.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace pastimo {

void TypingLineEdit::keyPressEvent(QKeyEvent *event)
{
    const QString before = text();
    QLineEdit::keyPressEvent(event);
    if (text() != before)
        emit typed();
}

ChoiceComboBox::ChoiceComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    auto *edit = new TypingLineEdit(this);
    setLineEdit(edit);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int index) {
        chosen_ = index;
        emit choice();
    });
    connect(edit, &TypingLineEdit::typed, this, &ChoiceComboBox::afterTyping);
}

void ChoiceComboBox::choose(int index)
{
    setCurrentIndex(index);
    chosen_ = currentIndex();
}

void ChoiceComboBox::clearText()
{
    const QSignalBlocker block(lineEdit());
    lineEdit()->clear();
}

void ChoiceComboBox::afterTyping()
{
    const int index = findText(currentText(), Qt::MatchFixedString);
    if (index < 0) {
        // A text that names no item leaves nothing chosen.
        chosen_ = -1;
    } else if (index != chosen_) {
        chosen_ = index;
        emit choice();
    }
}

} // namespace pastimo
