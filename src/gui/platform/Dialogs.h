// Every box the program shows goes through here, so tests can record and answer them.
#pragma once

#include "core/foods/TextForms.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace pastimo {

struct BoxSpec
{
    enum class Icon { None, Stop, Question };
    enum class Buttons { Ok, OkCancel, YesNo };

    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Dialogs
{
public:
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;
    // Shows a modal box centred on the screen and waits for the answer.
    virtual Answer show(const BoxSpec &box) = 0;
    // Asks for the name of a file to write: the path chosen, empty when cancelled. Replacing an
    // existing file is not confirmed here: the caller asks, after adding the file's extension.
    // The real dialog unless a box set answers it.
    virtual QString chooseSaveFile(QWidget *parent, const QString &caption,
                                   const QString &suggested, const QString &filter);
    // Runs a dialog of the program's own (a print preview, say) modally: its result code.
    virtual int execDialog(QDialog &dialog);

    // The box set in use; the real message boxes unless a test installed another.
    static Dialogs &current();
    // Installs a box set (not owned); nullptr goes back to the real boxes.
    static void install(Dialogs *dialogs);
};

// The real boxes, on QMessageBox.
class MessageBoxDialogs : public Dialogs
{
public:
    Answer show(const BoxSpec &box) override;
};

// Records every box and answers from a script (Ok when the script is empty); never blocks.
class RecordingDialogs : public Dialogs
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;
    Answer show(const BoxSpec &box) override;

    // Records the question and answers the next of `files` (cancelled when none is left).
    QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &suggested,
                           const QString &filter) override;
    // Records the dialog's title and hands the dialog to `onDialog`, whose result it gives
    // (QDialog::Rejected without one); the dialog is never shown.
    int execDialog(QDialog &dialog) override;

    std::vector<BoxSpec> boxes;
    std::deque<Answer> answers;

    struct FileQuestion
    {
        QString caption;
        QString suggested;
        QString filter;
    };
    std::vector<FileQuestion> fileQuestions;
    std::deque<QString> files;

    std::vector<QString> dialogTitles;
    std::function<int(QDialog &)> onDialog;
};

// The application title, caption of the error box and of plain messages.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// The handler error box: title caption, stop icon, OK; the text gets a period when its last
// character's code is greater than that of '.'.
void showErrorBox(const QString &message);
QString errorBoxText(const QString &message);
// A plain message: title caption, no icon, OK.
void showMessage(const QString &text);
// A question under the title caption with "Sì" and "No" ("No" the default); true for "Sì".
bool askYesNo(const QString &text);
// "Confirm" / "Delete record?" with OK (default) and Cancel; true for OK.
bool confirmDelete();

} // namespace pastimo
