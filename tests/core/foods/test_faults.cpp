// The store under faults: another process holding the file's lock, a read-only file, and the
// process killed in the middle of its saves.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/FoodTable.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

using namespace pastimo;

namespace {

// Saves, and gives the refusal's message ("" when the save went through).
QString trySave(FoodTable &table)
{
    try {
        table.save();
        return {};
    } catch (const DatabaseError &e) {
        return QString::fromUtf8(e.what());
    }
}

// Starts an edit of the first food with a new name typed in.
void typeNewName(FoodTable &table, const QString &name)
{
    table.first();
    table.edit();
    table.setFieldText(FoodField::Alimento, name);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setDecimalSeparator(','); }

    void lockedByAnotherProcess()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        FoodTable table;
        table.open(path);
        table.setBusyTimeout(200);

        // Another program holds the file's write lock.
        QProcess other;
        other.start(QStringLiteral("sqlite3"), {path});
        QVERIFY(other.waitForStarted());
        other.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QVERIFY(other.waitForReadyRead(5000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("locked"));

        typeNewName(table, QStringLiteral("Mela renetta"));
        QSignalSpy waits(&table, &FoodTable::waitingForLock);
        bool refused = false;
        try {
            table.save();
        } catch (const DatabaseError &e) {
            refused = true;
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         "Il file degli alimenti è bloccato da un altro programma che lo sta "
                         "usando: dopo 200 millisecondi di attesa"),
                     e.what());
        }
        QVERIFY(refused);
        // The wait was told as it began and as it ended (the busy cursor follows it).
        QCOMPARE(waits.size(), 2);
        QCOMPARE(waits[0][0].toBool(), true);
        QCOMPARE(waits[1][0].toBool(), false);
        QCOMPARE(table.state(), FoodTable::State::Editing);
        QCOMPARE(table.fieldText(FoodField::Alimento), QStringLiteral("Mela renetta"));

        other.write("COMMIT;\n.quit\n");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(5000));
        table.save();
        QCOMPARE(table.state(), FoodTable::State::Browsing);
        QCOMPARE(fixture::readFoods(path).front().values.name, QStringLiteral("Mela renetta"));
        QCOMPARE(pastimo::fixture::integrityCheck(path), QStringLiteral("ok"));
    }

    // A read-only file refuses the save, keeping what was typed; made writable while the program
    // runs, it takes the next save.
    void readOnlyFile()
    {
        if (geteuid() == 0)
            QSKIP("file permissions do not stop the superuser");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        FoodTable table;
        table.open(path);
        typeNewName(table, QStringLiteral("Mela renetta"));
        QVERIFY(
            trySave(table).startsWith(QStringLiteral("Il file degli alimenti è di sola lettura")));
        QCOMPARE(table.state(), FoodTable::State::Editing);
        QCOMPARE(table.fieldText(FoodField::Alimento), QStringLiteral("Mela renetta"));
        QCOMPARE(fixture::readFoods(path).front().values.name, QStringLiteral("Mela"));
        // Made writable while the program runs, the file takes the next save.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(trySave(table), QString());
        QCOMPARE(fixture::readFoods(path).front().values.name, QStringLiteral("Mela renetta"));
    }

    // Another program writes the food between the program's read and its save: the save is
    // refused with a message naming the food; cancelling reads it again from the file; saving
    // again writes the user's fields over the other change, or adds a removed food anew.
    void anotherWriter_data()
    {
        QTest::addColumn<QString>("otherSql");        // run between the read and the save
        QTest::addColumn<QString>("refusal");         // how the message starts
        QTest::addColumn<QString>("afterCancel");     // the record's Acqua and kcal100 read again
        QTest::addColumn<QString>("afterSecondSave"); // SELECT over the file after saving again
        QTest::newRow("another field changed")
            << "UPDATE alimenti SET Acqua = 1 WHERE Alimento = 'Zucchine'"
            << "Un altro programma ha cambiato l'alimento \"Zucchine\""
            << "1 11"
            << "Zucchine|1.0|99.0";
        QTest::newRow("the same field changed")
            << "UPDATE alimenti SET kcal100 = 12 WHERE Alimento = 'Zucchine'"
            << "Un altro programma ha cambiato l'alimento \"Zucchine\""
            << "93,6 12"
            << "Zucchine|93.6|99.0";
        QTest::newRow("removed") << "DELETE FROM alimenti WHERE Alimento = 'Zucchine'"
                                 << "Un altro programma ha tolto l'alimento \"Zucchine\""
                                 << "93,6 11"
                                 << "Zucchine|93.6|99.0";
        // The last row removed and its number given to a new food: that food is never
        // written over.
        QTest::newRow("removed, row number used again")
            << "DELETE FROM alimenti WHERE Alimento = 'Zucchine'; INSERT INTO alimenti "
               "(Alimento, kcal100) VALUES ('Kiwi', 61)"
            << "Un altro programma ha tolto l'alimento \"Zucchine\""
            << "93,6 11"
            << "Kiwi||61.0 Zucchine|93.6|99.0";
    }
    void anotherWriter()
    {
        QFETCH(QString, otherSql);
        QFETCH(QString, refusal);
        QFETCH(QString, afterCancel);
        QFETCH(QString, afterSecondSave);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        const QString kcalOfFile =
            QStringLiteral("SELECT group_concat(Alimento || '|' || ifnull(Acqua, '') || '|' || "
                           "kcal100, ' ') FROM (SELECT * FROM alimenti WHERE Alimento IN "
                           "('Zucchine', 'Kiwi') ORDER BY Alimento)");
        for (const bool cancelFirst : {true, false}) {
            fixture::writeFoods(path, fixture::sampleFoods());
            FoodTable table;
            table.open(path);
            table.moveTo(4); // "Zucchine", the last row
            auto typeKcal = [&] {
                table.edit();
                table.setFieldText(FoodField::Kcal100, QStringLiteral("99"));
            };
            typeKcal();
            fixture::execute(path, otherSql);
            const QString fileBefore = pastimo::fixture::scalar(path, kcalOfFile);
            const QString message = trySave(table);
            QVERIFY2(message.startsWith(refusal), qPrintable(message));
            QCOMPARE(table.state(), FoodTable::State::Editing);
            QCOMPARE(table.fieldText(FoodField::Kcal100), QStringLiteral("99"));
            QCOMPARE(pastimo::fixture::scalar(path, kcalOfFile), fileBefore);
            if (cancelFirst) {
                table.cancel();
                QCOMPARE(table.fieldText(FoodField::Acqua) + u' ' +
                             table.fieldText(FoodField::Kcal100),
                         afterCancel);
                typeKcal();
                if (!otherSql.startsWith(u"UPDATE")) // still gone: refused once more
                    QVERIFY(trySave(table).startsWith(refusal));
            }
            // Saved again: over the other change, or as a new food; after a cancel the record
            // read again is the one saved over.
            QCOMPARE(trySave(table), QString());
            QCOMPARE(table.state(), FoodTable::State::Browsing);
            QCOMPARE(pastimo::fixture::scalar(path, kcalOfFile), afterSecondSave);
            QCOMPARE(pastimo::fixture::integrityCheck(path), QStringLiteral("ok"));
        }
    }

    // A save writes only the fields changed: the others keep their stored bytes, however odd;
    // a removal never takes another food that was given the removed food's row.
    void untouchedFieldsKeepTheirBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        fixture::execute(path, QStringLiteral("UPDATE alimenti SET Alimento = X'4D656CFF61', "
                                              "Acqua = 'molta', Lipidi = X'00FF' WHERE rowid = 1"));
        const QString odd =
            QStringLiteral("SELECT hex(Alimento) || ' ' || typeof(Acqua) || ':' || Acqua || ' ' || "
                           "hex(Lipidi) || ' ' || kcal100 FROM alimenti WHERE rowid = 1");
        QCOMPARE(pastimo::fixture::scalar(path, odd),
                 QStringLiteral("4D656CFF61 text:molta 00FF 38.0"));
        FoodTable table;
        table.open(path);
        table.edit();
        table.setFieldText(FoodField::Kcal100, QStringLiteral("40"));
        QCOMPARE(trySave(table), QString());
        QCOMPARE(pastimo::fixture::scalar(path, odd),
                 QStringLiteral("4D656CFF61 text:molta 00FF 40.0"));

        // The last food removed by another program and its row given to another food.
        table.moveTo(4);
        fixture::execute(path, QStringLiteral("DELETE FROM alimenti WHERE rowid = 5; INSERT INTO "
                                              "alimenti (rowid, Alimento) VALUES (5, 'Kiwi')"));
        table.remove();
        QCOMPARE(table.recordCount(), 4);
        QCOMPARE(pastimo::fixture::scalar(
                     path, QStringLiteral("SELECT Alimento FROM alimenti WHERE rowid = 5")),
                 QStringLiteral("Kiwi"));
    }

    // The file removed, or replaced by another file, while the program has it open.
    void fileGoneWhileOpen_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced") << true;
    }
    void fileGoneWhileOpen()
    {
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        FoodTable table;
        table.open(path);
        QVERIFY(QFile::remove(path));
        if (replaced)
            fixture::writeFoods(path, {fixture::food(QStringLiteral("Kiwi"))});
        typeNewName(table, QStringLiteral("Mela renetta"));
        const QString message = trySave(table);
        QVERIFY2(message.startsWith(QStringLiteral(
                     "Il file degli alimenti è stato spostato, sostituito o cancellato mentre il "
                     "programma era aperto")),
                 qPrintable(message));
        QCOMPARE(table.state(), FoodTable::State::Editing);
        if (replaced)
            QCOMPARE(fixture::readFoods(path).size(), std::size_t(1));
    }

    // Killed at random moments, the file stays sound and keeps every save reported done. The
    // moments are counted in the worker's own saves, so a slow machine sees as many.
    void killedWhileSaving()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        QRandomGenerator *random = QRandomGenerator::global();
        QStringList reported;
        qsizetype awaited = 0;
        for (int run = 0; run < 25; ++run) {
            const QString prefix = QStringLiteral("Run %1 food ").arg(run);
            QProcess worker;
            worker.start(QStringLiteral(PASTIMO_SAVE_WORKER), {path, prefix});
            QVERIFY(worker.waitForStarted());
            // After its k-th reported save, and then somewhere inside the saves that follow.
            const int k = 1 + random->bounded(4);
            awaited += k;
            QByteArray output;
            while (output.count('\n') < k) {
                QVERIFY2(worker.waitForReadyRead(30000), "the worker reports no saves");
                output += worker.readAllStandardOutput();
            }
            QThread::usleep(random->bounded(20000));
            ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
            QVERIFY(worker.waitForFinished(30000));
            output += worker.readAllStandardOutput();
            for (const QByteArray &line : output.split('\n'))
                if (!line.isEmpty())
                    reported << prefix + QString::fromLatin1(line);
            QCOMPARE(pastimo::fixture::integrityCheck(path), QStringLiteral("ok"));
        }
        qInfo("%lld saves reported over 25 kills", static_cast<long long>(reported.size()));
        QVERIFY(reported.size() >= awaited);
        QSet<QString> stored;
        for (const StoredFood &food : fixture::readFoods(path))
            stored.insert(food.values.name.value_or(QString()));
        for (const QString &name : std::as_const(reported))
            QVERIFY2(stored.contains(name), qPrintable(name + QStringLiteral(" was lost")));
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
