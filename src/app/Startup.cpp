#include "Startup.h"

#include "foods/AlipersU.h"
#include "foods/FoodTable.h"
#include "mainwin/PrincipaleU.h"
#include "platform/Application.h"
#include "platform/Handlers.h"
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
        // The food table is read, and its names put in order, while the splash and the main
        // window are made; the main window's opening of the table then takes what was read.
        FoodTable::ReadAhead readAhead(QStringLiteral("alimenti.db"));
        splash = new Tsplash;
        splashGuard = splash;
        splash->showPainted();
        app.makeWindow(Form1);
        app.makeWindow(Alimpers, Form1->dataSource());
        // A change still pending in the food table when the program ends is settled as the
        // next move of the cursor would settle it: saved when something was changed, dropped
        // otherwise. A refused save is shown and the program stays open.
        app.setBeforeEnd([] {
            if (Form1 && Form1->table()->isOpen())
                fromCode([] { Form1->table()->endEditing(); });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The splash goes whether the windows were made or not, unless its timer took it already.
    delete splashGuard.data();
    splash = nullptr;
    return failure;
}

} // namespace pastimo
