#include "gui/platform/ChoiceComboBox.h"

#include "core/startup/NameList.h"
#include "gui/platform/UniformRowsView.h"

#include <QAccessibleWidget>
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

namespace {
// What a screen reader is told of a list: its name is the one the window gave it (the meal and
// row of a food list, the label of a profile list), its value the item shown. Qt's own interface
// for drop-down lists on this system names them by the item shown, so that a list whose food
// was chosen told only the food, not which row it was.
class ChoiceComboAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceComboAccessible(ChoiceComboBox *list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    // The drop-down's items, then the text field, as Qt gives them for its lists.
    int childCount() const override { return list()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->lineEdit())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (list()->lineEdit() && child->object() == list()->lineEdit())
            return 1;
        if (child->object() == list()->view())
            return 0;
        return -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString &action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QStringLiteral("Apre l'elenco");
        return QAccessibleWidget::localizedActionDescription(action);
    }
    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ChoiceComboBox *list() const { return static_cast<ChoiceComboBox *>(widget()); }
};

QAccessibleInterface *choiceComboAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(ChoiceComboBox::staticMetaObject.className()))
        if (auto *list = qobject_cast<ChoiceComboBox *>(object))
            return new ChoiceComboAccessible(list);
    return nullptr;
}
} // namespace

namespace {
// The step through the items that a key asks for: Up and Page Up one back, Down and Page Down
// one on; 0 for any other key, and for the arrows with Ctrl or Alt, which are not moves.
int itemStep(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        return -1;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        return 1;
    default:
        return 0;
    }
}
} // namespace

void TypingLineEdit::keyPressEvent(QKeyEvent *event)
{
    // The moves through the items are the list's, also when a key reaches the text first: the
    // text's own completion would otherwise step through the completions of the typed letters.
    if (auto *list = qobject_cast<ChoiceComboBox *>(parentWidget()); list && itemStep(event)) {
        list->keyPressEvent(event);
        return;
    }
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
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(choiceComboAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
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
    // The food names: the completion searches them in an order of its own, by halves, rather
    // than going through every item at each key.
    if (auto *names = qobject_cast<NameList *>(model())) {
        auto *completion = new QCompleter(names->completionModel(), lineEdit());
        completion->setCaseSensitivity(Qt::CaseInsensitive);
        completion->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
        completion->setCompletionMode(QCompleter::InlineCompletion);
        // Not the list's own completion: a completion chosen names an item of the other order.
        lineEdit()->setCompleter(completion);
        return;
    }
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

void ChoiceComboBox::keyPressEvent(QKeyEvent *event)
{
    const int step = itemStep(event);
    if (step != 0 && chosen_ >= 0 && chosen_ != currentIndex()) {
        // Typing chose an item that the list's own current item does not follow: the move
        // starts from the item chosen, as after a choice with the mouse.
        event->accept();
        const int next = chosen_ + step;
        if (next < 0 || next >= count())
            return;
        setCurrentIndex(next);
        chosen_ = next;
        emit choice();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ChoiceComboBox::showPopup()
{
    // The drop-down view is made when first asked for; making it gives the text the list's
    // own colours, which it must not keep.
    const QPalette textColours = lineEdit()->palette();
    if (!qobject_cast<UniformRowsView *>(view())) {
        // Qt's own drop-down view lays out every item before it shows: one that places rows by
        // their numbers opens at once however many items there are. It keeps the items' look
        // (the delegate the list gave its own view).
        auto *rows = new UniformRowsView(this);
        QAbstractItemDelegate *delegate = view()->itemDelegate();
        if (delegate && delegate->parent() == view())
            delegate->setParent(rows);
        setView(rows);
        if (delegate)
            rows->setItemDelegate(delegate);
    }
    auto *list = qobject_cast<QListView *>(view());
    lineEdit()->setPalette(textColours);
    // Every row of the view is one line of text: no row is measured on its own. The items are
    // in the font of the text; the drop-down is a window of its own, which takes no font from
    // the list by itself.
    if (list) {
        list->setUniformItemSizes(true);
        list->setFont(font());
    }
    QComboBox::showPopup();
    // And in the colours of the text, given after the list has given the drop-down its own.
    if (list)
        list->setPalette(textColours);
}

void ChoiceComboBox::choose(int index)
{
    setCurrentIndex(index);
    chosen_ = currentIndex();
}

void ChoiceComboBox::chooseByUser(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    chosen_ = index;
    emit choice();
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

int ChoiceComboBox::findItemIgnoringCase(const QString &text) const
{
    if (auto *names = qobject_cast<NameList *>(model()))
        return names->findIgnoringCase(text);
    return findText(text, Qt::MatchFixedString);
}

void ChoiceComboBox::afterTyping()
{
    const int index = findItemIgnoringCase(currentText());
    if (index < 0) {
        // A text that names no item leaves nothing chosen.
        chosen_ = -1;
    } else if (index != chosen_) {
        chosen_ = index;
        emit choice();
    }
}

} // namespace pastimo
