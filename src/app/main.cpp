// The program's entry: the start-up sequence, the message loop and the exit code.
#include "mainwin/PrincipaleU.h"
#include "platform/Application.h"
#include "splashU.h"

#include <QPointer>
#include <exception>

int main(int argc, char **argv)
{
    pastimo::Application app(argc, argv);
    app.setTitle(QStringLiteral("Orvi Pastimo 1.1"));
    app.setWindowIcon(QIcon(QStringLiteral(":/assets/pastimo-48.png")));

    std::exception_ptr failure;
    QPointer<Tsplash> splashGuard;
    try {
        splash = new Tsplash;
        splashGuard = splash;
        splash->showPainted();
        app.makeWindow(Form1);
    } catch (...) {
        failure = std::current_exception();
    }
    // The splash goes whether the windows were made or not, unless its timer took it already.
    delete splashGuard.data();
    splash = nullptr;
    if (failure)
        return pastimo::Application::reportStartupError(failure);

    return app.run();
}
