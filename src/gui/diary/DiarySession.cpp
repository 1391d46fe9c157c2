/*
 * Links the main window's composition with the diary file. The file object is made and opened at
 * its first use and shared by all later calls of file() and freshFile(). The baseline is what the
 * rest turns on: it starts as the composition shown at start-up, settled() replaces it after a
 * save or an opening, and unsaved() and keepLastAtEnd() compare the composition taken through the
 * port with it. claimFolder() must have run before keepLastAtEnd() if another copy's lock is to be
 * respected, since without a claim there is no lock to ask.
 */
#include "gui/diary/DiarySession.h"

#include "core/diary/Composition.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/InstanceLock.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/platform/Dialogs.h"

#include <QFileInfo>
#include <QWidget>
#include <cstdio>

namespace pastimo {

DiarySession::DiarySession(QString diaryPath, Port port, const Composition &start,
                           QWidget *mainWindow)
    : QObject(mainWindow)
    , path_(std::move(diaryPath))
    , port_(std::move(port))
    , baseline_(std::make_unique<Composition>(start))
    , mainWindow_(mainWindow)
{
}

DiarySession::~DiarySession()
{
    // The window keeps a reference to this session, so it goes before the members do. If its
    // parent has destroyed it already, the QPointer is null and nothing happens.
    delete window_.data();
}

DiaryFile &DiarySession::file()
{
    if (!file_) {
        file_ = std::make_unique<DiaryFile>(path_);
        file_->open();
    }
    return *file_;
}

DiaryFile &DiarySession::freshFile()
{
    // Opened just now when first used; otherwise looked at anew, as another program or the
    // user may have changed, replaced or freed it meanwhile.
    if (file_)
        file_->open();
    return file();
}

DiaryWindow *DiarySession::showWindow()
{
    if (!window_)
        window_ = new DiaryWindow(*this, mainWindow_);
    window_->showAndRefresh();
    return window_;
}

bool DiarySession::copyMeal(const Composition &day, int meal, const QString &dayName)
{
    if (meal < 0 || meal >= mealCount)
        return false;
    const MealSpan &span = mealSpans[std::size_t(meal)];
    const QString name = QString::fromUtf8(span.name).toLower();
    // The same test as the one that marks a meal as empty in the choice of meals; here it serves
    // both the day and the main window.
    auto holdsFood = [&span](const Composition &c) {
        for (int row = span.firstRow; row <= span.lastRow; ++row) {
            const MealRow &r = c.rows[std::size_t(row - 1)];
            if (!r.food.isEmpty() || !(r.grams.isEmpty() || r.grams == u"0"))
                return true;
        }
        return false;
    };
    if (!holdsFood(day)) {
        showMessage(QStringLiteral("Il pasto \"%1\" di %2 è vuoto: non c'è nulla da copiare.")
                        .arg(name, dayName));
        return false;
    }
    Composition now = port_.take();
    if (holdsFood(now) &&
        !askYesNo(QStringLiteral("Le righe %1–%2 (%3) della finestra principale non sono vuote. "
                                 "Sostituirle con il pasto di %4?")
                      .arg(span.firstRow)
                      .arg(span.lastRow)
                      .arg(name, dayName)))
        return false;
    // Only the span's rows are replaced in the composition just taken, which then goes back whole.
    for (int row = span.firstRow; row <= span.lastRow; ++row)
        now.rows[std::size_t(row - 1)] = day.rows[std::size_t(row - 1)];
    port_.put(now);
    return true;
}

bool DiarySession::unsaved() const
{
    return !port_.take().sameInputs(*baseline_);
}

void DiarySession::settled(const Composition &composition)
{
    *baseline_ = composition;
}

bool DiarySession::claimFolder()
{
    // Made once and kept: later calls ask the same lock.
    if (!lock_)
        lock_ = std::make_unique<InstanceLock>(QFileInfo(path_).absolutePath());
    return lock_->state() != InstanceLock::State::HeldElsewhere;
}

QString DiarySession::sharedFolderMessage()
{
    return QStringLiteral("Un'altra finestra di Orvi Pastimo è già aperta sugli stessi file "
                          "(alimenti e diario). Puoi continuare a lavorare anche qui, ma alla "
                          "chiusura questa finestra non conserverà la composizione non salvata "
                          "come \"Ultima composizione\", per non sostituire quella dell'altra "
                          "finestra: salva nel diario le giornate che vuoi tenere.");
}

void DiarySession::keepLastAtEnd()
{
    const Composition now = port_.take();
    // Nothing changed since the last save or opening, so the diary is not even opened.
    if (now.sameInputs(*baseline_))
        return;
    if (lock_ && lock_->state() == InstanceLock::State::HeldElsewhere) {
        std::fprintf(stderr, "Orvi Pastimo: l'ultima composizione non è stata conservata nel "
                             "diario: un'altra finestra del programma era aperta sugli stessi "
                             "file all'avvio.\n");
        return;
    }
    // The program is ending, so no exception may leave here. A diary that cannot be written takes
    // the same way out as a failed write, and the baseline moves only after a save that worked.
    try {
        DiaryFile &diary = file();
        if (!diary.canWrite())
            throw DiaryError(diary.problem().toStdString());
        diary.saveLast(now);
        *baseline_ = now;
    } catch (const std::exception &e) {
        std::fprintf(stderr,
                     "Orvi Pastimo: l'ultima composizione non è stata conservata nel "
                     "diario: %s\n",
                     e.what());
    }
}

} // namespace pastimo
