// Every box the program shows goes through here, so tests can record and answer them.
#pragma once

#include <QString>
#include <deque>
#include <vector>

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

    std::vector<BoxSpec> boxes;
    std::deque<Answer> answers;
};

// The application title, caption of the error box and of plain messages.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// A box's text as it is shown: control characters (a NUL in a pasted text, say) become their
// visible marks ("\u2400" for NUL); line feeds stay line feeds.
QString visibleText(const QString &text);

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
