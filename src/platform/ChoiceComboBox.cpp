#include "ChoiceComboBox.h"

#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace pastimo {

namespace {
// Stands in for the completion of the lists made with their items until each is first used:
// many lists each making its completion at once would slow the making of their window.
QCompleter *placeholderCompletion()
{
    static QPointer<QCompleter> placeholder;
    if (!placeholder)
        placeholder = new QCompleter(qApp);
    return placeholder;
}
} // namespace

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
    // A line edit of its own makes the list editable. A list made with its items makes the
    // completion of typed texts when first used.
    auto *edit = new TypingLineEdit(this);
    if (items) {
        setModel(items);
        edit->setCompleter(placeholderCompletion());
    }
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

void ChoiceComboBox::ensureCompletion()
{
    if (lineEdit()->completer() != placeholderCompletion())
        return;
    // As an editable list makes it by itself: typing completes to the first item that starts
    // with the text, letter case aside, in the line edit.
    auto *completion = new QCompleter(model(), lineEdit());
    completion->setCaseSensitivity(Qt::CaseInsensitive);
    completion->setCompletionMode(QCompleter::InlineCompletion);
    completion->setCompletionColumn(modelColumn());
    setCompleter(completion);
}

void ChoiceComboBox::focusInEvent(QFocusEvent *event)
{
    ensureCompletion();
    QComboBox::focusInEvent(event);
}

void ChoiceComboBox::showPopup()
{
    // The drop-down view is made when first asked for. Every row of it is one line of text: no
    // row is measured on its own.
    if (auto *list = qobject_cast<QListView *>(view())) {
        list->setUniformItemSizes(true);
        // The items are in the colours of the text.
        list->setPalette(lineEdit()->palette());
    }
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
