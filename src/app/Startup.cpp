#include "Startup.h"

#include "arith/Errors.h"
#include "core/diary/Composition.h"
#include "core/foods/FoodTable.h"
#include "gui/diary/BackupActions.h"
#include "gui/diary/DiarySession.h"
#include "gui/foods/AlipersU.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"
#include "gui/platform/Pictures.h"
#include "splashU.h"

#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QTimer>

namespace pastimo {

StartupReadAhead::StartupReadAhead()
    : mainThread_(QThread::currentThread())
    , foods_(TForm1::databaseFile())
{
}

bool settleAtEnd(FoodTable &table)
{
    if (!table.isOpen())
        return true;
    const bool inserting = table.state() == FoodTable::State::Inserting;
    const QString stored = table.storedFieldText(FoodField::Alimento);
    QString reason;
    try {
        fromCode([&] { table.endEditing(); });
        return true;
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(messageOf(e));
    }
    showErrorBox(reason);
    const QString typed = table.fieldText(FoodField::Alimento);
    const QString food = inserting || stored.isEmpty() ? typed : stored;
    const QString what = inserting ? QStringLiteral("Il nuovo alimento \"%1\" non si può salvare")
                                   : QStringLiteral("La modifica dell'alimento \"%1\" non si può "
                                                    "salvare");
    const QString question =
        what.arg(food) + QStringLiteral(": %1\n\n").arg(errorBoxText(reason)) +
        QStringLiteral("Uscire senza salvare? Con \"Sì\" il programma si chiude e il file degli "
                       "alimenti resta com'era; con \"No\" resta aperto con i valori inseriti.");
    if (!askYesNo(question))
        return false;
    table.cancel();
    return true;
}

namespace {

// What the main window does around a restore: a food being edited stops it; afterwards the
// food file is read anew and the composition shown is put back over it.
BackupSession::Hooks restoreHooks()
{
    BackupSession::Hooks hooks;
    hooks.holdsFolderLock = [] { return Form1 && Form1->diary().claimFolder(); };
    hooks.prepare = [] {
        if (!Form1)
            return false;
        if (Form1->table()->isEditing()) {
            showMessage(QStringLiteral("Un alimento è in modifica: salvalo o annulla la modifica, "
                                       "poi riprova il ripristino."));
            return false;
        }
        return true;
    };
    hooks.reopenFoods = [] {
        if (!Form1)
            return;
        const Composition shown = Form1->composition();
        invokeHandler([] { Form1->table()->open(TForm1::databaseFile()); });
        invokeHandler([] { Form1->FormCreate(Form1); });
        invokeHandler([&] { Form1->putComposition(shown); });
    };
    return hooks;
}

} // namespace

std::exception_ptr startUp(Application &app)
{
    app.setTitle(QStringLiteral("Orvi Pastimo 1.1"));
    // The windows' colours are drawn on a light palette; a dark desktop scheme must not show
    // through them. Before the splash and the windows are made.
    Application::useLightPalette();
    std::exception_ptr failure;
    QPointer<Tsplash> splashGuard;
    try {
        splash = new Tsplash;
        splashGuard = splash;
        splash->showPainted();
        app.setWindowIcon(QIcon(picture(QStringLiteral(":/assets/pastimo-48.png"))));
        app.makeWindow(Form1);
        app.makeWindow(Alimpers, Form1->dataSource());
        // A change still pending in the food table when the program ends is settled as the
        // next move of the cursor would settle it: saved when something was changed, dropped
        // otherwise. A refused save is shown, and the user chooses between leaving without
        // that change and staying with the values kept.
        // Then a composition not saved in the diary is kept there as the last one.
        app.setBeforeEnd([] {
            if (!Form1)
                return true;
            if (!settleAtEnd(*Form1->table()))
                return false;
            Form1->diary().keepLastAtEnd();
            return true;
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The splash goes whether the windows were made or not, unless its timer took it already.
    delete splashGuard.data();
    splash = nullptr;
    // Another copy at work on the same files is told once the main window is on screen; the
    // user goes on. Only a lock file is looked at: the diary itself stays unopened.
    if (!failure && Form1 && !Form1->diary().claimFolder())
        QTimer::singleShot(0, Form1, [] { showMessage(DiarySession::sharedFolderMessage()); });
    if (!failure && BackupSession::current())
        BackupSession::current()->setHooks(restoreHooks());
    return failure;
}

std::unique_ptr<BackupSession> startBackups()
{
    auto session =
        std::make_unique<BackupSession>(QFileInfo(TForm1::databaseFile()).absolutePath());
    BackupSession::setCurrent(session.get());
    return session;
}

} // namespace pastimo
