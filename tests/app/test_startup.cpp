// The start-up against faulty food databases: the "Application Error" box, exit code 1, and the
// file left exactly as it was.
#include "FixtureDb.h"
#include "app/Startup.h"
#include "app/splashU.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace pastimo;

namespace {

// Runs startUp() in a temporary directory that holds a sound or a deliberately damaged
// alimenti.db, and checks what it returns and leaves behind. makeFaulty() produces the damage for
// a Fault value, and faultyDatabase_data() pairs that value with a piece of the expected message.
// The test body hashes the file, starts up, hands the returned exception to reportStartupError()
// and then compares box, hash and directory listing. The start-up tests change the process's
// current directory, so they put it back before the first check that could leave the function
// early.
QByteArray hashOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, unlike the 32 bytes of a digest, so a
    // file that appears where there was none changes the result.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

enum class Fault { Missing, Unreadable, RandomBytes, Truncated, NoTable, NoField, WrongKind };

void makeFaulty(const QString &path, Fault fault)
{
    using namespace pastimo::fixture;
    switch (fault) {
    case Fault::Missing:
        break;
    case Fault::Unreadable:
        writeFoods(path, sampleFoods());
        // The file is complete before it loses all its permission bits, so it exists but cannot be
        // opened.
        QFile::setPermissions(path, QFileDevice::Permissions{});
        break;
    case Fault::RandomBytes:
        writeRandomBytes(path, 8192);
        break;
    case Fault::Truncated: {
        std::vector<FoodValues> many;
        for (int i = 0; i < 2000; ++i)
            many.push_back(food(QStringLiteral("Alimento numero %1").arg(i), {100, 1, 2, 3, 4, 5}));
        writeFoods(path, many);
        QFile f(path);
        // Keeps the first third, so the file still begins as a database does; the table expects
        // "malformed" here and "not a database" for the random bytes.
        f.resize(f.size() / 3);
        break;
    }
    case Fault::NoTable:
        writeDatabase(path, QString());
        break;
    case Fault::NoField:
        writeDatabase(path, schemaWithout(FoodField::Acqua), sampleFoods());
        break;
    case Fault::WrongKind:
        // The column keeps its name and changes its type, so the expected message is a type
        // mismatch and not a missing field.
        writeDatabase(path, schemaWithColumnType(FoodField::Kcal100, QStringLiteral("INTEGER")),
                      sampleFoods());
        break;
    }
}

// Collects what a widget was told to paint.
class PaintRecorder : public QObject
{
public:
    // The filter must be in place before the widget is shown, or the first paint event is missed.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false passes the event on, so the widget still paints itself.
        return false;
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // No event loop runs while the windows are made: the splash is on screen and painted whole
    // when showing it returns, and painted once, not again over itself.
    void splashPaintedWhenShown()
    {
        Tsplash shown;
        PaintRecorder recorder(&shown);
        shown.showPainted();
        QVERIFY(shown.isVisible());
        // What remains of the widget's rectangle after taking away the painted regions must be
        // empty; several partial paints that together cover it would also do.
        QVERIFY(QRegion(shown.rect()).subtracted(recorder.painted).isEmpty());
    }

    // The poster shown from its raw pixels is the picture it was made from.
    void splashPoster()
    {
        Tsplash shown;
        const auto *image = shown.findChild<QLabel *>(QStringLiteral("Image1"));
        QVERIFY(image);
        // QImage's comparison takes the format into account, so both pictures are brought to RGB32
        // first.
        const QImage poster = image->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage source =
            QImage(QStringLiteral(":/assets/splash.jpg")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(poster.size(), QSize(486, 468));
        QCOMPARE(poster, source);
    }

    void normalStart()
    {
        QTemporaryDir dir;
        fixture::writeFoods(dir.filePath(QStringLiteral("alimenti.db")), fixture::sampleFoods());
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        RecordingDialogs boxes;
        // The cast holds because main() makes the application object as an Application.
        auto &app = *static_cast<Application *>(qApp);
        const std::exception_ptr failure = startUp(app);
        QDir::setCurrent(before);
        QVERIFY(!failure);
        QVERIFY(Form1);
        QCOMPARE(app.mainWindow(), Form1);
        QCOMPARE(app.title(), QStringLiteral("Orvi Pastimo 1.1"));
        QCOMPARE(splash, nullptr);
        QVERIFY(boxes.boxes.empty());
    }

    void faultyDatabase_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << Fault::Missing << "not found";
        QTest::newRow("unreadable") << Fault::Unreadable << "unable to open";
        QTest::newRow("random bytes") << Fault::RandomBytes << "not a database";
        QTest::newRow("truncated") << Fault::Truncated << "malformed";
        QTest::newRow("no table") << Fault::NoTable << "no such table: alimenti";
        QTest::newRow("no field") << Fault::NoField << "Field 'Acqua' not found";
        QTest::newRow("wrong kind") << Fault::WrongKind
                                    << "Type mismatch for field 'kcal100', expecting: Float "
                                       "actual: Integer";
    }
    void faultyDatabase()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, cause);
        // The superuser can open a file whatever its permission bits say, so this row's fault
        // would not arise.
        if (fault == Fault::Unreadable && geteuid() == 0)
            QSKIP("permissions do not stop the superuser");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        makeFaulty(path, fault);
        const QByteArray before = hashOf(path);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        RecordingDialogs boxes;
        const std::exception_ptr failure = startUp(*static_cast<Application *>(qApp));
        QDir::setCurrent(cwd);
        QVERIFY(failure);
        QCOMPARE(splash, nullptr);
        // startUp() hands the exception back instead of throwing it; reporting it gives the exit
        // code.
        QCOMPARE(Application::reportStartupError(failure), 1);

        // Counted after both calls, so start-up and report together showed one box. A mismatch
        // returns here, before boxes[0] is read.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        const BoxSpec &box = boxes.boxes[0];
        QCOMPARE(box.caption, QStringLiteral("Application Error"));
        QVERIFY(box.icon == BoxSpec::Icon::Stop);
        const QStringList lines = box.text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Exception pastimo::DatabaseError in module ")),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("alimenti: ")), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(cause), qPrintable(lines[1]));
        QVERIFY(lines[1].endsWith(u'.'));

        // Nothing created, nothing changed.
        QCOMPARE(hashOf(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        // Gives the owner access again on the row that took it away, after the comparisons are
        // done.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

int main(int argc, char **argv)
{
    // Made before the tests, since they create widgets and use qApp.
    Application app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
