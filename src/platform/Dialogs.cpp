/*
 * Turns a request for a box into a BoxSpec and hands it to the one Dialogs object in use. The free
 * functions at the end choose caption, text, icon and buttons; current() picks the installed
 * object or the real message boxes, and its show() returns the answer. The installed pointer and
 * the title are shared by the whole program, so a title set later applies from the next box on.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace pastimo {

namespace {
Dialogs *g_installed = nullptr;
QString g_title;
} // namespace

Dialogs &Dialogs::current()
{
    // Made on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static MessageBoxDialogs real;
    return g_installed ? *g_installed : real;
}

void Dialogs::install(Dialogs *dialogs)
{
    g_installed = dialogs;
}

Dialogs::Answer MessageBoxDialogs::show(const BoxSpec &box)
{
    QMessageBox mb;
    mb.setWindowTitle(box.caption);
    mb.setText(box.text);
    mb.setTextFormat(Qt::PlainText);
    switch (box.icon) {
    case BoxSpec::Icon::None:
        mb.setIcon(QMessageBox::NoIcon);
        break;
    case BoxSpec::Icon::Stop:
        mb.setIcon(QMessageBox::Critical);
        break;
    case BoxSpec::Icon::Question:
        mb.setIcon(QMessageBox::Question);
        break;
    }
    if (box.buttons == BoxSpec::Buttons::OkCancel) {
        mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb.setDefaultButton(QMessageBox::Ok);
        mb.setEscapeButton(QMessageBox::Cancel);
    } else {
        mb.setStandardButtons(QMessageBox::Ok);
    }
    // Boxes without an owner stay modal for the whole program.
    mb.setWindowModality(Qt::ApplicationModal);
    const int result = mb.exec();
    // Any result other than Ok, such as Escape in an OkCancel box, counts as Cancel.
    return result == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

RecordingDialogs::RecordingDialogs()
{
    Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs()
{
    // Goes back to the real boxes, not to a set installed before this one.
    Dialogs::install(nullptr);
}

Dialogs::Answer RecordingDialogs::show(const BoxSpec &box)
{
    boxes.push_back(box);
    // An empty script must return here: front() and pop_front() need an element.
    if (answers.empty())
        return Answer::Ok;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

QString applicationTitle()
{
    return g_title;
}

void setApplicationTitle(const QString &title)
{
    g_title = title;
}

QString errorBoxText(const QString &message)
{
    // The empty test comes first because back() needs a character. A final 'o' (111) is above '.'
    // (46) and gets a period; a final ')' (41) does not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorBox(const QString &message)
{
    Dialogs::current().show(
        {applicationTitle(), errorBoxText(message), BoxSpec::Icon::Stop, BoxSpec::Buttons::Ok});
}

void showMessage(const QString &text)
{
    Dialogs::current().show({applicationTitle(), text, BoxSpec::Icon::None, BoxSpec::Buttons::Ok});
}

bool confirmDelete()
{
    return Dialogs::current().show({QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                                    BoxSpec::Icon::Question, BoxSpec::Buttons::OkCancel}) ==
           Dialogs::Answer::Ok;
}

} // namespace pastimo
