// The diary as the main window uses it: the file, opened when first needed, the diary window,
// and the composition last saved or opened, against which "not saved" is judged.
#pragma once

#include "gui/diary/DiaryWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace pastimo {

struct Composition;
class DiaryFile;
class InstanceLock;

class DiarySession : public QObject
{
    Q_OBJECT
public:
    // What the diary needs of the main window: its composition, both ways. take() gives the
    // texts shown with each named food's values per 100 g; put() sets the texts as the user's
    // typing would, so that the rows compute.
    struct Port
    {
        std::function<Composition()> take;
        std::function<void(const Composition &)> put;
    };

    // Names the diary file; opens nothing. start is the composition shown at start-up.
    DiarySession(QString diaryPath, Port port, const Composition &start, QWidget *mainWindow);
    ~DiarySession() override;

    // The file, opened at the first call.
    DiaryFile &file();
    // The file, opened anew unless this is the first call.
    DiaryFile &freshFile();
    const Port &port() const { return port_; }

    // Shows the diary window, made at the first call, and brings it to the front.
    DiaryWindow *showWindow();
    DiaryWindow *window() const { return window_; }

    // Copies one meal of a day (0 breakfast .. 3 snacks) into the same rows of the main window,
    // set as the user's typing would set them; the other rows and the profile stay as they are.
    // Asks first when those rows are not empty. dayName names the day in the question. False
    // when nothing was copied (the meal is empty in the day, or the user said no).
    bool copyMeal(const Composition &day, int meal, const QString &dayName);

    // The window's composition differs from the one last saved or opened (at first, from the
    // one shown at start-up).
    bool unsaved() const;
    // The composition now in the window was saved or opened.
    void settled(const Composition &composition);

    // Takes the lock of the diary's folder, held until the session ends: whether no other copy
    // of the program works on the same files. Opens nothing of the diary.
    bool claimFolder();
    // The message that tells the user another copy works on the same files.
    static QString sharedFolderMessage();

    // At the end of the program: a composition that differs from the one last saved or opened
    // is kept as the last composition, without a question. A failure is written on standard
    // error and does not stop the end. A copy that found another at work on the same files
    // when it claimed the folder keeps nothing: the last composition is the other's.
    void keepLastAtEnd();

private:
    QString path_;
    Port port_;
    std::unique_ptr<Composition> baseline_;
    QWidget *mainWindow_;
    std::unique_ptr<DiaryFile> file_;
    std::unique_ptr<InstanceLock> lock_;
    QPointer<DiaryWindow> window_;
};

} // namespace pastimo
