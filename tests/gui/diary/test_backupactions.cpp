// "Backup ora" and "Ripristina…" of the diary window: a copy made on its thread, the list that
// marks unusable copies, the question that names what is replaced, the diary shown anew after a
// restore, and the failure of the last session told once.
#include "FixtureDb.h"
#include "core/backup/Backup.h"
#include "core/diary/DiaryFile.h"
#include "gui/diary/BackupActions.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/platform/Dialogs.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace pastimo;

// Both tests work on a temporary folder and make their own BackupSession the current one before
// the diary window is shown. The session is a local object, so each test resets the current one to
// null before it ends.
class TestBackupActions : public QObject
{
    Q_OBJECT
private slots:
    void copyThenRestoreFromTheButtons();
    void failureOfTheLastSessionToldOnce();
};

// Goes the whole way through the buttons: one day and one food are copied, a second day is saved,
// and the restore has to bring the single day back. The differing day counts tell the copy from
// the current data in the texts checked below.
void TestBackupActions::copyThenRestoreFromTheButtons()
{
    QTemporaryDir dir;
    const QDir data(dir.path());
    fixture::writeFoods(data.filePath(Backups::foodsName()),
                        {fixture::food(QStringLiteral("Mela"), {85, 85.6, 0.2, 0.1, 10, 38})});
    {
        // The inner scope ends this DiaryFile before the backup session and the diary window come
        // to the same file.
        DiaryFile diary(data.filePath(Backups::diaryName()));
        diary.open();
        diary.saveDay(QDate(2025, 1, 1), Composition{});
    }
    BackupSession backups(dir.path());
    BackupSession::setCurrent(&backups);
    int reopened = 0;
    // The third hook counts its calls, so that the test can see the restore run it exactly once.
    backups.setHooks({[] { return true; }, [] { return true; }, [&] { ++reopened; }});
    RecordingDialogs boxes;

    QWidget main;
    DiarySession session(data.filePath(Backups::diaryName()),
                         {[] { return Composition{}; }, [](const Composition &) {}}, Composition{},
                         &main);
    DiaryWindow *window = session.showWindow();
    auto *actions = window->findChild<BackupActions *>();
    QVERIFY(actions);
    QCOMPARE(actions->copyButton()->accessibleName(), QStringLiteral("Backup ora"));
    QCOMPARE(actions->restoreButton()->accessibleName(), QStringLiteral("Ripristina…"));
    QVERIFY(!actions->copyButton()->toolTip().isEmpty());

    // The copy runs on another thread, so the click returns before it is done. The spy is set up
    // before the click so that the end of the copy cannot be missed.
    QSignalSpy ended(actions, &BackupActions::copyEnded);
    QTest::mouseClick(actions->copyButton(), Qt::LeftButton);
    QVERIFY(ended.wait(30000));
    QCOMPARE(backups.backups().list().size(), std::size_t(1));
    QVERIFY2(actions->notice()->text().contains(u"giornate: 1, alimenti: 1"),
             qPrintable(actions->notice()->text()));

    // A second day after the copy, and an entry of the user's in the backup folder.
    DiaryFile(data.filePath(Backups::diaryName())).saveDay(QDate(2025, 1, 2), Composition{});
    // The second day was saved through a separate DiaryFile, past the window, which therefore has
    // to read the diary again.
    window->refresh();
    // A file that is no backup must still get a row in the restore list, marked as unusable.
    QFile foreign(QDir(backups.backups().folder()).filePath(QStringLiteral("note.txt")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.close();

    QStringList rows;
    // Plays the user in the restore dialog. It notes the state column of every row, tries the
    // unusable row, then takes the usable one and accepts.
    boxes.onDialog = [&](QDialog &dialog) {
        auto *list = dialog.findChild<QTreeWidget *>();
        for (int i = 0; list && i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(4);
        // The newest usable copy is chosen at first; an unusable row cannot be.
        list->setCurrentItem(list->topLevelItem(1));
        // A lambda that returns the dialog's result cannot use QVERIFY. If the unusable row counts
        // as chosen, the dialog is rejected instead, no restore follows, and the checks after the
        // click fail.
        if (static_cast<RestoreDialog &>(dialog).chosen())
            return int(QDialog::Rejected);
        list->setCurrentItem(list->topLevelItem(0));
        return int(QDialog::Accepted);
    };
    // The answer is queued before the click, because the dialog and the question are both dealt
    // with before the click returns.
    boxes.answers.push_back(Dialogs::Answer::Yes);
    QTest::mouseClick(actions->restoreButton(), Qt::LeftButton);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], QStringLiteral("utilizzabile"));
    QVERIFY(rows[1].startsWith(u"non utilizzabile"));
    QCOMPARE(boxes.boxes.size(), std::size_t(1));
    // The question must give both sides: two days now, after the second save, against one day in
    // the copy.
    QVERIFY2(boxes.boxes[0].text.contains(u"attuali (giornate: 2, alimenti: 1)") &&
                 boxes.boxes[0].text.contains(u"(giornate: 1, alimenti: 1)"),
             qPrintable(boxes.boxes[0].text));
    QCOMPARE(reopened, 1);
    // The window shows the restored diary: the current composition and the one day.
    QCOMPARE(window->findChild<QListWidget *>(QStringLiteral("giornate"))->count(), 2);
    QVERIFY(actions->notice()->text().startsWith(u"Ripristinata"));
    BackupSession::setCurrent(nullptr);
}

void TestBackupActions::failureOfTheLastSessionToldOnce()
{
    QTemporaryDir dir;
    const QDir data(dir.path());
    fixture::writeFoods(data.filePath(Backups::foodsName()), {});
    // The failure is noted through a separate Backups object before the session is made, as if an
    // earlier run had left it in the folder.
    Backups(dir.path()).noteFailure(QStringLiteral("il disco è pieno"));
    BackupSession backups(dir.path());
    BackupSession::setCurrent(&backups);
    QWidget main;
    DiarySession session(data.filePath(Backups::diaryName()),
                         {[] { return Composition{}; }, [](const Composition &) {}}, Composition{},
                         &main);
    auto *actions = session.showWindow()->findChild<BackupActions *>();
    // No button has been pressed: showing the window is enough to bring up the notice.
    QVERIFY(actions->notice()->isVisible());
    QVERIFY(actions->notice()->text().contains(u"il disco è pieno"));
    actions->showStartNotice(); // a second look finds nothing new
    QVERIFY(actions->notice()->text().contains(u"il disco è pieno"));
    // A new session on the same folder acts as the next start of the program. It gets an empty
    // notice, because the first showing used the note up.
    QCOMPARE(BackupSession(dir.path()).takeStartNotice(), QString());
    BackupSession::setCurrent(nullptr);
}

QTEST_MAIN(TestBackupActions)
#include "test_backupactions.moc"
