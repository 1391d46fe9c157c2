// The program's entry: the command line, the start-up sequence, the message loop and the exit
// code.
#include "CommandLine.h"
#include "GraphicalSession.h"
#include "Startup.h"
#include "gui/diary/BackupActions.h"
#include "gui/platform/Application.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    // A plain start has no arguments: it goes straight on, the command line costs it nothing.
    if (argc > 1) {
        const pastimo::CommandLine line = pastimo::parseCommandLine(argc, argv);
        if (line.action != pastimo::CommandLine::Action::Start)
            return pastimo::runCommandLine(line, argc, argv);
    }
    // Before anything reads the files: a restore ended half way is finished first.
    const std::unique_ptr<pastimo::BackupSession> backups = pastimo::startBackups();
    const pastimo::StartupReadAhead readAhead;
    pastimo::GraphicalSessionGuard session;
    pastimo::Application app(argc, argv);
    session.release();
    // Docks and task bars match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("orvi-pastimo"));
    if (const std::exception_ptr failure = pastimo::startUp(app))
        return pastimo::Application::reportStartupError(failure);
    const int code = app.run();
    backups->finish();
    return code;
}
