// The copies of the data as the program makes and offers them: the automatic copy at the end of
// a session, and the diary window's "Backup ora" and "Ripristina…" with their list.
#pragma once

#include "core/backup/Backup.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;

namespace pastimo {

class DiarySession;
class DiaryWindow;

// The program's copies for its whole run: the presence that lets a restore know whether another
// copy of the program is open, what the session changed, the failure left by the last session.
class BackupSession
{
public:
    // What the windows must do around a restore.
    struct Hooks
    {
        // Whether this copy holds the folder's instance lock.
        std::function<bool()> holdsFolderLock;
        // Before: false (after telling the user why) when the files cannot be replaced now.
        std::function<bool()> prepare;
        // After: the food file is read anew.
        std::function<void()> reopenFoods;
    };

    // Finishes or clears what a copy or a restore ended half way left, and takes the failure
    // the last session kept. Made before anything reads the files: a restore under way in
    // another copy of the program is waited for.
    explicit BackupSession(const QString &dataFolder, Hooks hooks = {});
    ~BackupSession();

    // The session of this run, or nullptr (tests, tools).
    static BackupSession *current();
    static void setCurrent(BackupSession *session);

    Backups &backups() { return backups_; }
    Presence &presence() { return presence_; }
    const Hooks &hooks() const { return hooks_; }
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    SessionChanges &changes() { return changes_; }

    // The failure of the last automatic copy, once: empty afterwards.
    QString takeStartNotice();

    // At the end of the program, after its windows are gone: a copy when the files changed in
    // the session and none was made automatically today. A failure is one line on standard
    // error, kept for the next start; it never stops the end.
    void finish(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // A copy by hand is running on its thread.
    bool busy() const;
    // Waits for a copy by hand still running.
    void waitForCopy();
    // Runs a copy by hand on a thread; done is called on the calling thread with the copy or
    // the error message.
    void copyNow(QObject *receiver,
                 std::function<void(const BackupEntry *made, const QString &error)> done);

private:
    Backups backups_;
    Presence presence_;
    SessionChanges changes_;
    Hooks hooks_;
    QString startNotice_;
    QThread *thread_ = nullptr;
};

// The list of copies to choose one to put back; unusable entries are shown with why, and
// cannot be chosen.
class RestoreDialog : public QDialog
{
    Q_OBJECT
public:
    RestoreDialog(std::vector<BackupEntry> entries, QWidget *parent = nullptr);
    // The entry chosen, or nullptr.
    const BackupEntry *chosen() const;
    QTreeWidget *list() const { return list_; }
    // What a list row says of an entry.
    static QString describe(const BackupEntry &entry);

private:
    std::vector<BackupEntry> entries_;
    QTreeWidget *list_ = nullptr;
    QPushButton *restore_ = nullptr;
};

// "Backup ora" and "Ripristina…" in the diary window, with the notice of a copy that failed.
class BackupActions : public QWidget
{
    Q_OBJECT
public:
    BackupActions(DiarySession &diary, DiaryWindow *window);

    // The actions of the buttons, for the keyboard and the tests alike.
    void copyNow();
    void restore();
    // Shows the failure the last session kept, once.
    void showStartNotice();

    QPushButton *copyButton() const { return copy_; }
    QPushButton *restoreButton() const { return restore_; }
    QLabel *notice() const { return notice_; }

signals:
    // A copy by hand ended (made or not).
    void copyEnded();

private:
    void say(const QString &text);

    DiarySession &diary_;
    DiaryWindow *window_;
    QPushButton *copy_ = nullptr;
    QPushButton *restore_ = nullptr;
    QLabel *notice_ = nullptr;
};

} // namespace pastimo
