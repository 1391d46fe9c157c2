#include "ChoiceComboBox.h"

#include <QKeyEvent>
#include <QListView>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace pastimo {

void TypingLineEdit::keyPressEvent(QKeyEvent *event)
{
    const QString before = text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    finishing_ = enter;
    QLineEdit::keyPressEvent(event);
    finishing_ = false;
    if (text() != before)
        emit typed();
}

void TypingLineEdit::focusOutEvent(QFocusEvent *event)
{
    finishing_ = true;
    QLineEdit::focusOutEvent(event);
    finishing_ = false;
}

ChoiceComboBox::ChoiceComboBox(QWidget *parent, QAbstractItemModel *items)
    : QComboBox(parent)
{
    // The items come before the line edit, whose completion is then made on them at once.
    if (items)
        setModel(items);
    // A line edit of its own makes the list editable.
    auto *edit = new TypingLineEdit(this);
    setLineEdit(edit);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this, edit](int index) {
        const bool user = !edit->finishing();
        chosen_ = index;
        if (user)
            emit choice();
    });
    connect(edit, &TypingLineEdit::typed, this, &ChoiceComboBox::afterTyping);
}

void ChoiceComboBox::showPopup()
{
    // The drop-down view is made when first asked for. Every row of it is one line of text: no
    // row is measured on its own.
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);
    QComboBox::showPopup();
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

QSize ChoiceComboBox::sizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * kHintCharacters,
                     metrics.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
}

QSize ChoiceComboBox::minimumSizeHint() const
{
    return sizeHint();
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
