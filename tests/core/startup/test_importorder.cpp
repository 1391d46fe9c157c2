// pastimo-import leaves a table of many foods with its names' order kept in the file, the same
// as an open of the file would make it, so that the next start need not make it.
#include "FixtureDb.h"
#include "OffGenerator.h"
#include "core/db/Sqlite.h"
#include "core/startup/NameList.h"
#include "core/startup/StoredOrder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {

// The names as an open reads them, put in order anew.
FoodNames freshlySorted(const Connection &db)
{
    FoodNames names;
    // Both orders hold positions into the rows as appended, and names that compare equal keep that
    // sequence, so the rows must come in a fixed order for the vectors to be comparable one by
    // one.
    const Statement rows = db.prepare("SELECT rowid, Alimento FROM alimenti ORDER BY rowid");
    while (rows.step() == SQLITE_ROW) {
        // A NULL name is passed on as nullopt, kept apart from an empty text.
        names.append(rows.columnInt64(0), rows.columnType(1) == SQLITE_NULL
                                              ? std::nullopt
                                              : std::optional<QString>(rows.columnText(1)));
    }
    names.sort();
    return names;
}

} // namespace

class TestImportOrder : public QObject
{
    Q_OBJECT

private slots:
    void orderKept_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("kept");
        QTest::newRow("every country") << "100" << QStringList{"--paese", "tutti"} << true;
        QTest::newRow("Italy") << "100" << QStringList{} << true;
        // With 2500 generated products and four foods of the user, the table stays far below
        // 100000, so no order is expected in the file.
        QTest::newRow("fewer than the minimum")
            << "100000" << QStringList{"--paese", "tutti"} << false;
    }
    void orderKept()
    {
        QFETCH(QString, minimum);
        QFETCH(QStringList, options);
        QFETCH(bool, kept);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("alimenti.db");
        // Foods the user has among the products to come.
        writeFoods(path, {food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}), food("zucchine"),
                          food("Ωμέγα"), food("MELA")});
        offgen::Options generated;
        generated.products = 2500;
        const QString exportPath = dir.filePath("prodotti.tsv");
        QVERIFY(offgen::write(exportPath.toStdString(), generated));

        QProcess tool;
        // The tool inherits this process's environment, locale settings included: the lists' order
        // depends on the system locale, and the test sorts under the same one below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PASTIMO_ORDER_MINIMUM", minimum);
        tool.setProcessEnvironment(environment);
        tool.start(PASTIMO_IMPORT, options + QStringList{exportPath, path});
        // This also fails when the tool could not be started; the limit is two minutes in place of
        // Qt's default thirty seconds.
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);

        Connection db;
        // Opened read-only, so an order found here was left by the import and not written by this
        // connection.
        db.open(path, SQLITE_OPEN_READONLY);
        QVERIFY(db.isOpen());
        const std::shared_ptr<FoodNames> read = storedorder::read(db);
        if (!kept) {
            QVERIFY(!read);
            return;
        }
        QVERIFY(read);
        const FoodNames fresh = freshlySorted(db);
        // Guards against a comparison that passes on a nearly empty table, should the default
        // options drop most of the products.
        QVERIFY(fresh.size() > 1000);
        QCOMPARE(read->rowids, fresh.rowids);
        QCOMPARE(read->ends, fresh.ends);
        QVERIFY(read->bytes == fresh.bytes);
        QCOMPARE(read->sorted, fresh.sorted);
        QCOMPARE(read->completion, fresh.completion);
    }
};

QTEST_GUILESS_MAIN(TestImportOrder)
#include "test_importorder.moc"
