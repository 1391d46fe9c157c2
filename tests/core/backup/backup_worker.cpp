// Changes the food file and the diary together, makes copies and puts them back, one after
// another, reporting each step as it starts and once it is done; the durability test kills it at
// random moments.  backup_worker FOLDER RUN
//
// Both files hold a generation number (the food "generazione", the weight of the day
// 2020-01-01), always changed together in one transaction. Output, one line per event:
// "W <g>" as the files start to change to generation g, "B" as a copy starts, "R <g>" as a
// restore of a copy holding generation g starts, then "D" once the step is done.
#include "core/backup/Backup.h"
#include "core/db/Sqlite.h"
#include "core/diary/InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>

using namespace pastimo;

namespace {

void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::int64_t generationOf(const QString &foods)
{
    Connection db;
    db.open(foods, SQLITE_OPEN_READONLY);
    const Statement query = db.prepare("SELECT Acqua FROM alimenti WHERE Alimento = 'generazione'");
    if (query.step() != SQLITE_ROW)
        db.fail();
    return query.columnInt64(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int run = std::atoi(argv[2]);
    // As the program holds them for its whole run.
    const InstanceLock lock(folder);
    Presence presence(folder);
    Backups backups(folder);
    backups.recover();
    const QDir dir(folder);
    const QString foods = dir.filePath(Backups::foodsName());
    const QString diary = dir.filePath(Backups::diaryName());
    // A clock of the worker's own, four hours a step, so that retention thins out the copies.
    const QDateTime start(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    try {
        for (int i = 0; i < 2000; ++i) {
            const QDateTime now = start.addSecs((std::int64_t(run) * 2000 + i) * 4 * 3600);
            switch (i % 4) {
            case 0:
            case 2: {
                const std::int64_t next = generationOf(foods) + 1;
                report("W " + QByteArray::number(next));
                Connection db;
                db.open(foods, SQLITE_OPEN_READWRITE);
                db.setBusyTimeout(5000);
                db.exec(QStringLiteral("ATTACH '%1' AS diario").arg(diary));
                Transaction transaction(db);
                db.exec(QStringLiteral("UPDATE alimenti SET Acqua = %1 WHERE Alimento = "
                                       "'generazione'")
                            .arg(next));
                db.exec(QStringLiteral("UPDATE diario.giorni SET peso = '%1' WHERE data = "
                                       "'2020-01-01'")
                            .arg(next));
                transaction.commit();
                break;
            }
            case 1:
                report("B");
                backups.make(BackupKind::Manual, now);
                break;
            case 3: {
                std::vector<BackupEntry> usable;
                for (const BackupEntry &entry : backups.list())
                    if (entry.usable)
                        usable.push_back(entry);
                if (usable.empty())
                    continue;
                const BackupEntry &chosen =
                    usable[QRandomGenerator::global()->bounded(int(usable.size()))];
                report("R " + QByteArray::number(
                                  generationOf(QDir(chosen.path).filePath(Backups::foodsName()))));
                backups.restore(chosen, &presence, true, now);
                break;
            }
            }
            report("D");
        }
    } catch (const std::exception &e) {
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
    return 0;
}
