// The foods of a newer shipped table brought into the user's own table: new foods come in,
// whatever the user changed, added or deleted stays so, and the record of what was offered
// survives any name.
#include "FixtureDb.h"
#include "app/ShippedFoods.h"
#include "arith/Errors.h"
#include "core/foods/TextForms.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {

// Every food the tests ship, by name; the kilocalories tell the versions of a food apart.
FoodValues shippedFood(const QString &name)
{
    static const QHash<QString, FoodValues> foods{
        {"Mela", food("Mela", {90, 85.6, 0.2, 0.1, 10, 38})},
        {"Pane comune", food("Pane comune", {100, 29, 8.1, 0.5, 63.5, 271})},
        {"Latte intero", food("Latte intero", {100, 87, 3.3, 3.6, 4.9, 64})},
        {"Riso", food("Riso", {100, 12, 6.7, 0.4, 80.4, 332})},
        {"Kiwi", food("Kiwi", {86, 84.6, 1.2, 0.6, 9, 44})},
        {"Fico d'India", food("Fico d'India", {80, 83, 0.8, 0.1, 13, 53})},
    };
    return foods.value(name);
}

const QStringList firstShipped{"Mela", "Pane comune", "Latte intero", "Riso"};

void writeShipped(const QString &path, const QStringList &names)
{
    std::vector<FoodValues> foods;
    for (const QString &name : names)
        foods.push_back(shippedFood(name));
    writeFoods(path, foods);
}

// The user's table as "name kcal" rows, in name order.
QStringList userRows(const QString &path)
{
    QStringList rows;
    for (const StoredFood &row : readFoods(path))
        rows << QStringLiteral("%1 %2").arg(row.values.name.value_or(QStringLiteral("<null>")),
                                            numberToText(row.values.numbers[5].value_or(-1), '.'));
    rows.sort();
    return rows;
}

// A user's data folder that was made from the first shipped table, as the launcher makes it.
struct DataFolder
{
    QTemporaryDir dir;
    QString shipped = dir.filePath(QStringLiteral("shipped.db"));
    QString user = dir.filePath(QStringLiteral("alimenti.db"));
    QString record = dir.filePath(QStringLiteral("alimenti-forniti.txt"));

    DataFolder()
    {
        writeShipped(shipped, firstShipped);
        QFile::copy(shipped, user);
        QFile::setPermissions(user, QFile::ReadOwner | QFile::WriteOwner);
    }
    MergeOutcome merge() { return mergeShippedFoods(shipped, user, record); }
};

} // namespace

class TestShippedFoods : public QObject
{
    Q_OBJECT

private slots:
    void upgrade_data()
    {
        QTest::addColumn<QString>("userChanges"); // SQL run on the user's table after its copy
        QTest::addColumn<QList<QStringList>>("upgrades"); // the shipped tables that follow
        QTest::addColumn<int>("added");                   // by the last one
        QTest::addColumn<QStringList>("rows");

        const QString changeAndDelete =
            "UPDATE alimenti SET kcal100 = 999 WHERE Alimento = 'Pane comune';"
            "DELETE FROM alimenti WHERE Alimento = 'Latte intero';";
        QTest::newRow("a new food; a changed and a deleted one stay so")
            << changeAndDelete << QList<QStringList>{firstShipped + QStringList{"Kiwi"}} << 1
            << QStringList{"Kiwi 44", "Mela 38", "Pane comune 999", "Riso 332"};
        QTest::newRow("the same upgrade twice")
            << changeAndDelete
            << QList<QStringList>{firstShipped + QStringList{"Kiwi"},
                                  firstShipped + QStringList{"Kiwi"}}
            << 0 << QStringList{"Kiwi 44", "Mela 38", "Pane comune 999", "Riso 332"};
        QTest::newRow("a new food deleted by the user does not come back")
            << QString()
            << QList<QStringList>{firstShipped + QStringList{"Kiwi"},
                                  firstShipped + QStringList{"Kiwi", "Fico d'India"}}
            << 1 << QStringList{"Fico d'India 53", "Kiwi 44",         "Latte intero 64",
                                "Mela 38",         "Pane comune 271", "Riso 332"};
        QTest::newRow("the user has a food of the new name already")
            << "INSERT INTO alimenti (Alimento, kcal100) VALUES ('Kiwi', 61);"
            << QList<QStringList>{firstShipped + QStringList{"Kiwi"}} << 0
            << QStringList{"Kiwi 61", "Latte intero 64", "Mela 38", "Pane comune 271", "Riso 332"};
        QTest::newRow("a food dropped from the shipped table and shipped again")
            << "DELETE FROM alimenti WHERE Alimento = 'Riso';"
            << QList<QStringList>{{"Mela", "Pane comune", "Latte intero"}, firstShipped} << 0
            << QStringList{"Latte intero 64", "Mela 38", "Pane comune 271"};
        QTest::newRow("a user who renamed a food to a new shipped name")
            << "UPDATE alimenti SET Alimento = 'Kiwi' WHERE Alimento = 'Riso';"
            << QList<QStringList>{firstShipped + QStringList{"Kiwi"}} << 0
            << QStringList{"Kiwi 332", "Latte intero 64", "Mela 38", "Pane comune 271"};
    }

    void upgrade()
    {
        QFETCH(QString, userChanges);
        QFETCH(QList<QStringList>, upgrades);
        QFETCH(int, added);
        QFETCH(QStringList, rows);

        DataFolder folder;
        const MergeOutcome first = folder.merge();
        QVERIFY(first.firstRecord);
        QCOMPARE(first.added, 0);
        if (!userChanges.isEmpty())
            execute(folder.user, userChanges);
        MergeOutcome last;
        for (const QStringList &shipped : upgrades) {
            writeShipped(folder.shipped, shipped);
            last = folder.merge();
        }
        QCOMPARE(last.added, added);
        QCOMPARE(userRows(folder.user), rows);
        const std::optional<ShippedRecord> record = ShippedRecord::read(folder.record);
        QVERIFY(record);
        QCOMPARE(record->checksum, fileChecksum(folder.shipped));
    }

    // The record names the shipped table: the next start reads no table at all.
    void sameShippedTable()
    {
        DataFolder folder;
        folder.merge();
        QFile::remove(folder.user); // would fail the merge, were it read
        const MergeOutcome again = folder.merge();
        QVERIFY(again.upToDate);
        QCOMPARE(again.added, 0);
    }

    // A table installed before the record was kept: its shipped table is not known, so the
    // shipped names are recorded and nothing is added (a food the user deleted stays deleted).
    void noRecordYet()
    {
        DataFolder folder;
        execute(folder.user, QStringLiteral("DELETE FROM alimenti WHERE Alimento = 'Riso'"));
        writeShipped(folder.shipped, firstShipped + QStringList{"Kiwi"});
        const MergeOutcome outcome = folder.merge();
        QVERIFY(outcome.firstRecord);
        QCOMPARE(outcome.added, 0);
        QCOMPARE(userRows(folder.user),
                 (QStringList{"Latte intero 64", "Mela 38", "Pane comune 271"}));
        QCOMPARE(ShippedRecord::read(folder.record)->offered, firstShipped + QStringList{"Kiwi"});
    }

    // A record that is not ours (cut short, edited by hand) counts as none.
    void malformedRecord_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no line end") << QByteArray("sha256 ") + QByteArray(64, 'a');
        QTest::newRow("short checksum") << QByteArray("sha256 abc\nMela\n");
        QTest::newRow("another checksum") << QByteArray("md5 ") + QByteArray(32, 'a') + "\n";
        QTest::newRow("broken escape") << QByteArray("sha256 ") + QByteArray(64, 'a') + "\nA\\x\n";
        QTest::newRow("empty name") << QByteArray("sha256 ") + QByteArray(64, 'a') + "\n\n";
    }

    void malformedRecord()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti-forniti.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(!ShippedRecord::read(path));
    }

    void recordKeepsAnyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Mela";
        QTest::newRow("accents and quotes") << "Caffè \"ristretto\" d'orzo";
        QTest::newRow("line feed") << "Torta\ndella nonna";
        QTest::newRow("carriage return") << "Torta\r\ndella nonna";
        QTest::newRow("backslashes") << "Pane\\n \\ nero\\";
        QTest::newRow("spaces at the ends") << " Riso ";
    }

    void recordKeepsAnyName()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti-forniti.txt"));
        ShippedRecord record{QByteArray(64, 'f'), {QStringLiteral("Mela"), name, "Kiwi"}};
        record.write(path);
        const std::optional<ShippedRecord> read = ShippedRecord::read(path);
        QVERIFY(read);
        QCOMPARE(read->checksum, record.checksum);
        QCOMPARE(read->offered, record.offered);
    }

    // A user's table that cannot be read: an error, the record stays as it was, and the next
    // run (the table mended) adds the food.
    void userTableUnreadable()
    {
        DataFolder folder;
        folder.merge();
        const QByteArray recordBefore = [&] {
            QFile f(folder.record);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QFile::rename(folder.user, folder.user + ".via");
        writeRandomBytes(folder.user, 4096);
        writeShipped(folder.shipped, firstShipped + QStringList{"Kiwi"});
        try {
            folder.merge();
            QFAIL("no error for a table that does not read");
        } catch (const Error &e) { // the program's one error root
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"la tua tabella degli alimenti"),
                     e.what());
        }
        QFile f(folder.record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), recordBefore);
        f.close();

        QFile::remove(folder.user);
        QFile::rename(folder.user + ".via", folder.user);
        QCOMPARE(folder.merge().added, 1);
        QVERIFY(userRows(folder.user).contains(QStringLiteral("Kiwi 44")));
    }
};

QTEST_GUILESS_MAIN(TestShippedFoods)
#include "test_shippedfoods.moc"
