// The store under faults: another process holding the file's lock, a read-only file, and the
// process killed in the middle of its saves.
#include "FixtureDb.h"
#include "arith/Errors.h"
#include "foods/FoodTable.h"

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

// Opened read-write, as the program opens it: a journal left by a killed writer is rolled back.
QString integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    QString result;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    if (rc != SQLITE_DONE)
        result += QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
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
        bool refused = false;
        try {
            table.save();
        } catch (const DatabaseError &e) {
            refused = true;
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("database is locked"));
        }
        QVERIFY(refused);
        QCOMPARE(table.state(), FoodTable::State::Editing);
        QCOMPARE(table.fieldText(FoodField::Alimento), QStringLiteral("Mela renetta"));

        other.write("COMMIT;\n.quit\n");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(5000));
        table.save();
        QCOMPARE(table.state(), FoodTable::State::Browsing);
        QCOMPARE(fixture::readFoods(path).front().values.name, QStringLiteral("Mela renetta"));
        QCOMPARE(integrity(path), QStringLiteral("ok"));
    }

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
        QVERIFY_THROWS_EXCEPTION(DatabaseError, table.save());
        QCOMPARE(table.state(), FoodTable::State::Editing);
        QCOMPARE(table.fieldText(FoodField::Alimento), QStringLiteral("Mela renetta"));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(fixture::readFoods(path).front().values.name, QStringLiteral("Mela"));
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
            QCOMPARE(integrity(path), QStringLiteral("ok"));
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
