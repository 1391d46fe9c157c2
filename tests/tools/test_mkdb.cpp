// From CSV text to the food database: the CSV reader and the pastimo-mkdb tool.
#include "FixtureDb.h"
#include "core/foods/Csv.h"
#include "core/foods/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {
// The seven columns in the order the tool demands: the name, then six numbers. The bad header rows
// also expect this text inside the error message, so a change here changes both the input and the
// expectation.
const QString header =
    QStringLiteral("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100");
}

// The tests work on two levels. csvRecords() and csvErrors() call parseCsv() directly, while
// makesDatabase() and badInput() start the real tool through run() and look at the database it
// leaves. All files go in the directory that init() makes.
class TestMkdb : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void csvRecords_data();
    void csvRecords();
    void csvErrors_data();
    void csvErrors();

    void makesDatabase();
    void badInput_data();
    void badInput();

private:
    // Runs the tool on the CSV bytes; the exit code, with its error output.
    int run(const QByteArray &csv, QString *errors = nullptr);
    // Usable only after init() has set dir_. It gives the path alone; the file is there once the
    // tool or writeFoods() has made it.
    QString dbPath() const { return dir_->filePath("alimenti.db"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestMkdb::init()
{
    // Qt Test calls init() before each test function and again before each data row. Replacing the
    // pointer destroys the previous directory object, which deletes its files, so no database
    // passes from one row to the next.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestMkdb::csvRecords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("records");
    // The line on which each record starts, counted from 1.
    QTest::addColumn<QList<int>>("lines");

    QTest::newRow("plain") << "a,b\n1,2\n"
                           << QList<QStringList>{{"a", "b"}, {"1", "2"}} << QList<int>{1, 2};
    QTest::newRow("CRLF, no final line end")
        << "a,b\r\n1,2" << QList<QStringList>{{"a", "b"}, {"1", "2"}} << QList<int>{1, 2};
    // The comma at the end opens one more field, so two commas give three fields.
    QTest::newRow("empty fields") << ",x,\n" << QList<QStringList>{{"", "x", ""}} << QList<int>{1};
    QTest::newRow("quoted comma and quote")
        << "\"Caffè, \"\"espresso\"\"\",2\n"
        << QList<QStringList>{{"Caffè, \"espresso\"", "2"}} << QList<int>{1};
    QTest::newRow("line break inside quotes")
        << "\"riga\nseconda\",1\nx,2\n"
        << QList<QStringList>{{"riga\nseconda", "1"}, {"x", "2"}} << QList<int>{1, 3};
    QTest::newRow("empty lines skipped") << "a\n\n\r\nb\n"
                                         << QList<QStringList>{{"a"}, {"b"}} << QList<int>{1, 4};
    QTest::newRow("byte order mark")
        << QString(QChar(0xFEFF)) + "a,b" << QList<QStringList>{{"a", "b"}} << QList<int>{1};
    QTest::newRow("apostrophe and number sign")
        << "Pane d'orzo #2,1" << QList<QStringList>{{"Pane d'orzo #2", "1"}} << QList<int>{1};
    QTest::newRow("quoted empty field")
        << "\"\",\"\"" << QList<QStringList>{{"", ""}} << QList<int>{1};
}

void TestMkdb::csvRecords()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, records);
    QFETCH(QList<int>, lines);
    const std::vector<CsvRecord> parsed = parseCsv(text);
    QList<QStringList> fields;
    QList<int> starts;
    for (const CsvRecord &r : parsed) {
        fields << r.fields;
        starts << r.line;
    }
    QCOMPARE(fields, records);
    QCOMPARE(starts, lines);
}

void TestMkdb::csvErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("quote not closed") << "a\n\"b,c\nd\n"
                                      << "line 2: quoted field not closed";
    QTest::newRow("text after quote") << "a\nb\n\"c\"d\n"
                                      << "line 3: text after a closing quote";
    QTest::newRow("quote inside a field") << "a\"b\n"
                                          << "line 1: quote inside an unquoted field";
    QTest::newRow("lone carriage return") << "a\rb\n"
                                          << "line 1: carriage return without line feed";
}

void TestMkdb::csvErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        parseCsv(text);
        // Reached only when parseCsv() returns without throwing.
        QFAIL("read");
    } catch (const CsvError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// Overwrites alimenti.csv at each call. A result of -1 means there is no exit code to judge: the
// input could not be opened, the tool did not finish within a minute, or it crashed. It cannot be
// mistaken for the 0 or 1 the tests expect. When the file or the wait fails, errors is left
// untouched.
int TestMkdb::run(const QByteArray &csv, QString *errors)
{
    const QString csvPath = dir_->filePath("alimenti.csv");
    QFile file(csvPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    file.write(csv);
    // The bytes may still be in the buffer until the file is closed, and the tool reads it from
    // another process.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral(PASTIMO_MKDB), {csvPath, dbPath()});
    if (!tool.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

void TestMkdb::makesDatabase()
{
    // The last row tries the number forms accepted: 1e2 is 100, spaces around 30 are dropped,
    // signs are allowed, .5 is 0.5 and 2.605E2 is 260.5.
    const QByteArray csv = (header + "\n"
                                     "Mela,90,85.6,0.2,0.1,10,38\n"
                                     "\"Caffè #1 d'Italia, \"\"tazzina\"\"\",100,98,,,0.5,2\n"
                                     "Tè verde,,,,,,\n"
                                     "Pane,1e2, 30 ,-1.5,+2,.5,2.605E2\n")
                               .toUtf8();
    QString errors;
    QCOMPARE(run(csv, &errors), 0);
    QCOMPARE(errors, "");

    // The program's own store opens it.
    Store store;
    const std::vector<StoredFood> rows = store.open(dbPath());
    QCOMPARE(rows.size(), 4u);
    QCOMPARE(rows[0].values, food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}));
    // Empty fields come back as no value, which is not the same as zero.
    QCOMPARE(rows[1].values,
             food("Caffè #1 d'Italia, \"tazzina\"", {100, 98, std::nullopt, std::nullopt, 0.5, 2}));
    QCOMPARE(rows[2].values, food("Tè verde"));
    QCOMPARE(rows[3].values, food("Pane", {100, 30, -1.5, 2, 0.5, 260.5}));
    // Lets go of the database before the next run puts a new file at the same path.
    store.close();

    // A new file each time: nothing of the old one is left, no temporary file either.
    QCOMPARE(run((header + "\nKiwi,,,,,,61\n").toUtf8()), 0);
    QCOMPARE(readFoods(dbPath()).size(), 1u);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files),
             (QStringList{"alimenti.csv", "alimenti.db"}));

    // The table refuses empty and duplicate names by itself too.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, execute(dbPath(), "INSERT INTO alimenti "
                                                                   "(Alimento) VALUES ('')"));
    // Relies on the Kiwi stored by the second run above.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, execute(dbPath(), "INSERT INTO alimenti "
                                                                   "(Alimento) VALUES ('Kiwi')"));
}

void TestMkdb::badInput_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");

    const QByteArray h = header.toUtf8() + "\n";
    QTest::newRow("wrong header") << QByteArray("Alimento,Acqua\nMela,1\n")
                                  << "line 1: the header must be " + header;
    QTest::newRow("no header at all") << QByteArray() << "line 1: the header must be " + header;
    QTest::newRow("too few fields") << h + "Mela,1,2,3,4,5,6\nPane,1,2\n"
                                    << "line 3: 3 fields, expected 7";
    // The quotes keep 85,6 in one field, so the row still has seven and it is the number check
    // that refuses it.
    QTest::newRow("comma as decimal mark")
        << h + "Mela,90,\"85,6\",0.2,0.1,10,38\n"
        << "line 2: '85,6' is not a valid number for field 'Acqua'";
    QTest::newRow("empty name") << h + ",1,2,3,4,5,6\n"
                                << "line 2: empty food name";
    // The message gives both lines: 4 for the repeated name and 2 for its first use.
    QTest::newRow("duplicate name") << h + "Mela,,,,,,\nPane,,,,,,\nMela,,,,,,\n"
                                    << "line 4: food name 'Mela' already on line 2";
    // 256 characters, one over the limit.
    QTest::newRow("name too long") << h + QByteArray(256, 'x') + ",,,,,,\n"
                                   << "line 2: food name longer than 255 characters";
    QTest::newRow("broken quotes") << h + "Mela,,,,,,\n\"Pane,,,,,,\n"
                                   << "line 3: quoted field not closed";
    // Byte E8 opens a three-byte sequence in UTF-8, and the comma after it cannot continue one.
    QTest::newRow("not UTF-8") << h + "Mela,,,,,,\nCaff\xE8,,,,,,\n"
                               << "line 3: not valid UTF-8";
}

void TestMkdb::badInput()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    // An earlier database stays as it was.
    writeFoods(dbPath(), sampleFoods());
    // Taken after writeFoods() and before the tool runs. An equal time afterwards shows that the
    // file was not written again, which the number of foods alone would not.
    const QDateTime before = QFileInfo(dbPath()).lastModified();

    QString errors;
    QCOMPARE(run(csv, &errors), 1);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    QVERIFY2(errors.startsWith("pastimo-mkdb: "), qPrintable(errors));
    QCOMPARE(readFoods(dbPath()).size(), sampleFoods().size());
    QCOMPARE(QFileInfo(dbPath()).lastModified(), before);
    // A refused input must leave no temporary file behind either. entryList() sorts by name, hence
    // the fixed order.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files),
             (QStringList{"alimenti.csv", "alimenti.db"}));
}

QTEST_GUILESS_MAIN(TestMkdb)
#include "test_mkdb.moc"
