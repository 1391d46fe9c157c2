#include "Startup.h"

#include "mainwin/PrincipaleU.h"
#include "platform/Application.h"
#include "splashU.h"

#include <QIcon>
#include <QPointer>

namespace pastimo {

std::exception_ptr startUp(Application &app)
{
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
    return failure;
}

} // namespace pastimo
