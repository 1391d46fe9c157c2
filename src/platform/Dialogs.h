// Every box the program shows goes through here, so tests can record and answer them.
#pragma once

#include <QString>
#include <deque>
#include <vector>

namespace pastimo {

struct BoxSpec
{
    enum class Icon { None, Stop, Question };
    enum class Buttons { Ok, OkCancel };

    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Dialogs
{
public:
    enum class Answer { Ok, Cancel };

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

// The handler error box: title caption, stop icon, OK; the text gets a period when its last
// character's code is greater than that of '.'.
void showErrorBox(const QString &message);
QString errorBoxText(const QString &message);
// A plain message: title caption, no icon, OK.
void showMessage(const QString &text);
// "Confirm" / "Delete record?" with OK (default) and Cancel; true for OK.
bool confirmDelete();

} // namespace pastimo
