/*
 * Sends the program's message boxes, save-file question and own dialogs through one replaceable
 * object. The functions at the end fill a BoxSpec and pass it to Dialogs::current(), which gives
 * the installed set or else the real boxes; the yes/no questions turn the answer into a bool.
 * RecordingDialogs installs itself while it lives and answers from its queues instead of waiting
 * for a user. The installed set and the title are shared by the whole process, and a box takes the
 * title as it stands when it is shown.
 */
#include "gui/platform/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace pastimo {

namespace {
Dialogs *g_installed = nullptr;
QString g_title;
} // namespace

Dialogs &Dialogs::current()
{
    // Made on first use and kept until the process ends, so the reference given out stays valid
    // between calls.
    static MessageBoxDialogs real;
    return g_installed ? *g_installed : real;
}

void Dialogs::install(Dialogs *dialogs)
{
    // Only the pointer is kept: a set must be uninstalled before it is destroyed.
    g_installed = dialogs;
}

QString Dialogs::chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested,
                                const QString &filter)
{
    // The caller asks before replacing, once the name has its extension: asking here too would
    // ask twice, or about another name.
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

int Dialogs::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

Dialogs::Answer MessageBoxDialogs::show(const BoxSpec &box)
{
    QMessageBox mb;
    mb.setWindowTitle(box.caption);
    mb.setText(visibleText(box.text));
    // Left to itself, Qt guesses the format, and a text that looks like HTML would be shown as
    // markup.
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
    // Stays null except for YesNo, whose answer is read from the button clicked.
    QPushButton *yes = nullptr;
    switch (box.buttons) {
    case BoxSpec::Buttons::OkCancel:
        mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb.setDefaultButton(QMessageBox::Ok);
        mb.setEscapeButton(QMessageBox::Cancel);
        // These boxes' captions are fixed: Qt's translations, loaded for its own dialogs, must
        // not turn them into the user's language.
        mb.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        mb.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
        break;
    case BoxSpec::Buttons::YesNo: {
        // Captions of our own: Qt's would be English without its translations installed.
        yes = mb.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
        QPushButton *no = mb.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        mb.setDefaultButton(no);
        mb.setEscapeButton(no);
        break;
    }
    case BoxSpec::Buttons::Ok:
        mb.setStandardButtons(QMessageBox::Ok);
        mb.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        break;
    }
    // Boxes without an owner stay modal for the whole program.
    mb.setWindowModality(Qt::ApplicationModal);
    const int result = mb.exec();
    // Buttons added by caption and role have no standard code, so the result of exec() cannot name
    // them. Escape counts as a click on No.
    if (box.buttons == BoxSpec::Buttons::YesNo)
        return mb.clickedButton() == yes ? Answer::Yes : Answer::No;
    // A lone OK button is also the escape button, so closing that box gives Ok too.
    return result == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

RecordingDialogs::RecordingDialogs()
{
    Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs()
{
    // Goes back to the real boxes, whatever set was in use before.
    Dialogs::install(nullptr);
}

Dialogs::Answer RecordingDialogs::show(const BoxSpec &box)
{
    boxes.push_back(box);
    // With no script, confirmDelete() therefore gives true but askYesNo() false, since Ok is not
    // Yes.
    if (answers.empty())
        return Answer::Ok;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

QString RecordingDialogs::chooseSaveFile(QWidget *, const QString &caption,
                                         const QString &suggested, const QString &filter)
{
    fileQuestions.push_back({caption, suggested, filter});
    if (files.empty())
        return {};
    QString file = files.front();
    files.pop_front();
    return file;
}

int RecordingDialogs::execDialog(QDialog &dialog)
{
    dialogTitles.push_back(dialog.windowTitle());
    return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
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
    // The empty test comes first because back() needs a character. The comparison is strict, so a
    // final '.' (46) is not doubled: "Errore" ends in 'e' (101) and becomes "Errore.", while a
    // text ending in '!' (33) stays as it is.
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

bool askYesNo(const QString &text)
{
    return Dialogs::current().show({applicationTitle(), text, BoxSpec::Icon::Question,
                                    BoxSpec::Buttons::YesNo}) == Dialogs::Answer::Yes;
}

bool confirmDelete()
{
    return Dialogs::current().show({QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                                    BoxSpec::Icon::Question, BoxSpec::Buttons::OkCancel}) ==
           Dialogs::Answer::Ok;
}

} // namespace pastimo
