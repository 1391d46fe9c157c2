// pastimo-import on exports of packaged products, as the user runs it: the export told from a
// CSV file by its header, the country option, the summary, and a refusal's message.
#include "FixtureDb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo::fixture;

// Each data row is one run of the tool in its own process. run() prepares a temporary directory
// with a database that already holds one food, passes the options, the input path and the database
// path, then checks the exit code and both output streams. Rows share no files, so their order
// does not matter.
class TestImportOff : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void TestImportOff::run_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input"); // empty: the hand-checked sample
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // how standard output starts
    QTest::addColumn<QString>("err"); // how standard error starts

    // Without options, 9 added and 10 left out account for the 19 products read. The expected text
    // stops after the first reason, as only the start of the output is compared.
    QTest::newRow("Italy") << QStringList() << QByteArray() << 0
                           << "Prodotti letti: 19.\nAlimenti aggiunti: 9, aggiornati: 0, "
                              "invariati: 0.\nProdotti lasciati fuori: 10, di cui:\n  1 non "
                              "venduti nel paese scelto\n"
                           << "";
    // One food more than without options, which matches the one product left out there for its
    // country.
    QTest::newRow("every country") << QStringList{"--paese", "tutti"} << QByteArray() << 0
                                   << "Prodotti letti: 19.\nAlimenti aggiunti: 10,"
                                   << "";
    QTest::newRow("France, by its name") << QStringList{"--paese", "France"} << QByteArray() << 0
                                         << "Prodotti letti: 19.\nAlimenti aggiunti: 2,"
                                         << "";
    // A CSV file of foods still goes the CSV way.
    QTest::newRow("CSV file")
        << QStringList()
        << QByteArray("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\nKiwi,,,,,,61\n")
        << 0 << "Alimenti aggiunti: 1, aggiornati: 0, invariati: 0. Righe scartate: 0.\n"
        << "";
    // The header names energy, fat and carbohydrates but no proteins_100g, so the run must end
    // with 1 and print nothing on standard output. run() puts the input path in place of %1.
    QTest::newRow("an export without proteins")
        << QStringList()
        << QByteArray("code\tproduct_name\tcountries_tags\tenergy-kcal_100g\tfat_100g\t"
                      "carbohydrates_100g\n1\tA\ten:italy\t1\t1\t1\n")
        << 1 << ""
        << "pastimo-import: l'intestazione del file \"%1\" non ha il campo proteins_100g: senza "
           "non si può importare\nIl database non è stato modificato.\n";
}

void TestImportOff::run()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath("alimenti.db");
    // The stored Mela is not in the CSV row's input, and that row's summary still expects 0
    // unchanged: foods the input does not mention are not counted.
    writeFoods(db, {food("Mela", {90, 85.6, 0.2, 0.1, 10, 38})});
    QString path = PASTIMO_OFF_SAMPLE;
    if (!input.isEmpty()) {
        path = dir.filePath("input.csv");
        // The file object ends with this block, and its destructor writes out and closes the file
        // before the tool starts reading it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
    }
    QProcess tool;
    tool.start(PASTIMO_IMPORT, options + QStringList{path, db});
    QVERIFY(tool.waitForFinished(120000));
    const QString stdOut = QString::fromUtf8(tool.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), exitCode);
    // Every string starts with an empty one, so an empty expectation needs its own check that
    // nothing was printed.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    // Standard error is compared whole, not just its start. The empty case stands apart because
    // arg() on a text without a place marker makes Qt print a warning.
    if (err.isEmpty())
        QCOMPARE(stdErr, QString());
    else
        QCOMPARE(stdErr, err.arg(path));
}

QTEST_GUILESS_MAIN(TestImportOff)
#include "test_import_off.moc"
