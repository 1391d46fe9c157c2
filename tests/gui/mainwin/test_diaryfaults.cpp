// The diary against what it cannot trust: days whose stored values were changed outside the
// program, another program holding the file, another copy of the program on the same files,
// and the composition judged changed whichever row differs.
#include "MainWindowFixture.h"
#include "app/Startup.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/InstanceLock.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/foods/AlipersU.h"

#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <sqlite3.h>

using namespace mainwin_test;
using pastimo::DiaryFile;
using pastimo::DiarySession;
using pastimo::DiaryWindow;

namespace {

// Per 100 g: Edibile, Acqua, Proteine, Lipidi, Carboidrati, kcal.
std::vector<pastimo::FoodValues> foods()
{
    return {food(QStringLiteral("Pane"), {100, 30, 8, 1, 50, 250}),
            food(QStringLiteral("Mela"), {90, 85, 0.2, 0.1, 10, 52.5})};
}

const QDate kTampered(2026, 12, 15);
const QDate kSound(2026, 12, 16);

// Runs statements on a file through a connection of its own; SQLite's error text, or "".
QString execute(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString result = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

struct Fixture : Window
{
    Fixture()
        : Window(foods())
    {
    }
    QString diaryPath() const { return dir.filePath(QStringLiteral("diario.db")); }
    DiarySession &session() { return form->diary(); }
    QListWidgetItem *listed(DiaryWindow *window, QDate date) const
    {
        auto *list = window->findChild<QListWidget *>(QStringLiteral("giornate"));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(date.toString(QStringLiteral("dd/MM/yyyy"))))
                return list->item(i);
        return nullptr;
    }
    QLabel *notice(DiaryWindow *window) const
    {
        return window->findChild<QLabel *>(QStringLiteral("avviso"));
    }
};

} // namespace

class TestDiaryFaults : public QObject
{
    Q_OBJECT
private slots:
    void init() { QDir().mkpath(QDir::tempPath()); }

    void tamperedDay_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("named");
        const QString day = QStringLiteral("UPDATE righe SET %1 WHERE data = '2026-12-15' AND "
                                           "riga = %2");
        QTest::newRow("grams text") << day.arg("grammi = 'due etti'").arg(1)
                                    << QStringLiteral("riga 1, grammi: «due etti»");
        QTest::newRow("grams beyond range")
            << day.arg("grammi = '1e999'").arg(5) << QStringLiteral("riga 5, grammi: «1e999»");
        QTest::newRow("grams a blob")
            << day.arg("grammi = x'31'").arg(19) << QStringLiteral("riga 19, grammi: dati binari");
        QTest::newRow("value per 100 g a real")
            << day.arg("kcal = 1e999").arg(1)
            << QStringLiteral("riga 1, valori per 100 g: un numero con la virgola");
    }

    // A day whose stored values are no amounts is said once, in Italian, in the window's notice
    // however often it is chosen or opened; nothing of it reaches the main window, no box is
    // shown, and the last composition is not written at the end. The list shows the other days'
    // totals as their rows give them, whatever the file says.
    void tamperedDay()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, named);
        Fixture w;
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("80"));
        w.chooseByTyping(5, QStringLiteral("Mel"));
        w.typeGrams(5, QStringLiteral("200"));
        DiaryWindow *window = w.session().showWindow();
        for (QDate date : {kTampered, kSound}) {
            window->setSaveDate(date);
            window->saveDay();
        }
        QCOMPARE(execute(w.diaryPath(),
                         tamper + QStringLiteral("; UPDATE giorni SET kcal = 9223372036854775807")),
                 QString());
        QVERIFY(w.boxes.boxes.empty());
        // The rows' own total: 80 g of bread at 250 kcal and 200 g of apple at 52,5 kcal.
        window->refresh();
        QVERIFY(w.listed(window, kSound));
        QCOMPARE(w.listed(window, kSound)->text(), QStringLiteral("16/12/2026   305 kcal"));
        QCOMPARE(w.listed(window, kTampered)->text(),
                 QStringLiteral("15/12/2026   valori non validi"));

        const QString said = QStringLiteral("La giornata del 15/12/2026 nel diario ha valori che "
                                            "non sono quantità valide (") +
                             named + QStringLiteral(")");
        // Another day in the main window, not saved: opening must not touch it.
        w.typeGrams(5, QStringLiteral("100"));
        for (int time = 0; time < 2; ++time) {
            window->chooseEntry(DiaryWindow::Entry::Day, kSound);
            window->chooseEntry(DiaryWindow::Entry::Day, kTampered);
            QVERIFY2(w.notice(window)->text().startsWith(said),
                     qPrintable(w.notice(window)->text()));
            QVERIFY(!w.notice(window)->isHidden());
            window->openChosen();
        }
        QCOMPARE(w.boxes.boxes.size(), std::size_t(0));
        QCOMPARE(w.grams(1)->text(), QStringLiteral("80"));
        QCOMPARE(w.grams(5)->text(), QStringLiteral("100"));
        QCOMPARE(w.list(5)->currentText(), QStringLiteral("Mela"));

        // Back to the composition saved: nothing is kept at the end.
        w.typeGrams(5, QStringLiteral("200"));
        QVERIFY(!w.session().unsaved());
        w.session().keepLastAtEnd();
        QVERIFY(!w.session().freshFile().hasLast());
    }

    void changedInOneRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("grams"); // the grams changed, else the food
        for (int row : {1, 18, 19}) {
            QTest::addRow("food of row %d", row) << row << false;
            QTest::addRow("grams of row %d", row) << row << true;
        }
    }

    // A composition that differs from the one saved in one row only, the last one too, is not
    // saved, and is kept as the last composition at the end.
    void changedInOneRow()
    {
        QFETCH(int, row);
        QFETCH(bool, grams);
        Fixture w;
        w.chooseByTyping(row, QStringLiteral("Pan"));
        w.typeGrams(row, QStringLiteral("80"));
        DiaryWindow *window = w.session().showWindow();
        window->setSaveDate(kSound);
        window->saveDay();
        QVERIFY(!w.session().unsaved());
        if (grams)
            w.typeGrams(row, QStringLiteral("81"));
        else
            w.chooseByTyping(row, QStringLiteral("Mel"));
        QVERIFY(w.session().unsaved());
        w.session().keepLastAtEnd();
        const std::optional<pastimo::Composition> last = w.session().freshFile().last();
        QVERIFY(last);
        const pastimo::MealRow &kept = last->rows[static_cast<std::size_t>(row - 1)];
        QCOMPARE(kept.food, grams ? QStringLiteral("Pane") : QStringLiteral("Mela"));
        QCOMPARE(kept.grams, grams ? QStringLiteral("81") : QStringLiteral("80"));
    }

    // Saving while another program holds the diary's lock says, after the wait, that the diary
    // is in use and that the day was not saved.
    void saveWhileLocked()
    {
        Fixture w;
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("80"));
        DiaryWindow *window = w.session().showWindow();
        window->setSaveDate(kSound);
        window->saveDay();
        w.session().file().setBusyTimeout(100);
        sqlite3 *other = nullptr;
        sqlite3_open_v2(QFile::encodeName(w.diaryPath()).constData(), &other, SQLITE_OPEN_READWRITE,
                        nullptr);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        w.boxes.answers = {pastimo::Dialogs::Answer::Yes};
        window->setSaveDate(kTampered);
        window->saveDay();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY(!w.boxes.boxes.empty());
        const QString text = w.boxes.boxes.front().text;
        QVERIFY2(text.startsWith(QStringLiteral("Il diario è bloccato da un altro programma che "
                                                "lo sta usando: dopo 100 millisecondi di attesa "
                                                "il giorno non è stato salvato.")),
                 qPrintable(text));
        QVERIFY(!w.session().freshFile().hasDay(kTampered));
    }

    void anotherCopy_data()
    {
        QTest::addColumn<bool>("otherRunning");
        QTest::newRow("alone") << false;
        QTest::newRow("another copy on the same files") << true;
    }

    // Started on files another running copy works on, the program says so at its start (a plain
    // box, once the main window shows) and lets the user go on; at its end it keeps no last
    // composition, which is the other copy's. Alone, it says nothing and keeps it. The diary
    // itself is not opened at the start.
    void anotherCopy()
    {
        QFETCH(bool, otherRunning);
        QTemporaryDir dir;
        pastimo::fixture::writeFoods(dir.filePath(QStringLiteral("alimenti.db")), foods());
        QLockFile other(dir.filePath(pastimo::InstanceLock::fileName()));
        if (otherRunning)
            QVERIFY(other.tryLock(0));
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        pastimo::RecordingDialogs boxes;
        const std::exception_ptr failure =
            pastimo::startUp(*static_cast<pastimo::Application *>(qApp));
        QDir::setCurrent(before);
        QVERIFY(!failure);
        QVERIFY(Form1);
        auto cleanup = qScopeGuard([] {
            delete Alimpers;
            delete Form1;
        });
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("diario.db"))));
        if (otherRunning) {
            QTRY_COMPARE(boxes.boxes.size(), std::size_t(1));
            const pastimo::BoxSpec &box = boxes.boxes.front();
            QCOMPARE(box.text, DiarySession::sharedFolderMessage());
            QVERIFY(box.text.startsWith(QStringLiteral("Un'altra finestra di Orvi Pastimo è già "
                                                       "aperta sugli stessi file")));
            QVERIFY(box.icon == pastimo::BoxSpec::Icon::None);
        }
        QCoreApplication::processEvents();
        if (!otherRunning)
            QCOMPARE(boxes.boxes.size(), std::size_t(0));

        Form1->components().find<QLineEdit>(QStringLiteral("gr3"))->setText(QStringLiteral("5"));
        Form1->diary().keepLastAtEnd();
        DiaryFile diary(dir.filePath(QStringLiteral("diario.db")));
        diary.open();
        QCOMPARE(diary.hasLast(), !otherRunning);
    }

    // A lock left by a copy that ended without letting it go (killed, say) is taken over.
    void staleLockTakenOver()
    {
        QTemporaryDir dir;
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QFile lock(dir.filePath(pastimo::InstanceLock::fileName()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                   '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();
        const pastimo::InstanceLock first(dir.path());
        QVERIFY(first.state() == pastimo::InstanceLock::State::Held);
        const pastimo::InstanceLock second(dir.path());
        QVERIFY(second.state() == pastimo::InstanceLock::State::HeldElsewhere);
    }
};

int main(int argc, char **argv)
{
    pastimo::Application app(argc, argv);
    TestDiaryFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_diaryfaults.moc"
