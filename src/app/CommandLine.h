// The program's command line: what it asks for, the help and version texts, and the work done
// without the main window (the launcher's error box, the shipped foods brought in).
#pragma once

#include <QString>
#include <QStringList>

namespace pastimo {

struct CommandLine
{
    enum class Action {
        Start,      // the program as usual; Qt's own options are left to the application object
        Help,       // the help text on standard output
        Version,    // the version on standard output
        Error,      // a wrong command line: the message on standard error, exit code 1
        MessageBox, // an error box with the given text (the launcher's), exit code 1
        MergeFoods, // the shipped table's new foods brought into alimenti.db here
    };

    Action action = Action::Start;
    // Error: the line to print; MessageBox: the box's text; MergeFoods: the shipped table.
    QString text;
};

// Reads the arguments, the program's name first. Qt's own options (-platform, -style, ...) are
// accepted, with their values, and left for the application object.
CommandLine parseCommandLine(const QStringList &arguments);
CommandLine parseCommandLine(int argc, char **argv);

QString helpText();
QString versionText();

// Carries out every action but Start (which belongs to main()); gives the exit code.
int runCommandLine(const CommandLine &line, int &argc, char **argv);

} // namespace pastimo
