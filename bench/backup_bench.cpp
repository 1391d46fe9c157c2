// Copies of ten years of days and 100 000 foods: making one, listing the copies, putting one
// back. Prints the figures; run by hand.  backup_bench [FOLDER]
#include "GeneratedTable.h"
#include "core/backup/Backup.h"
#include "core/db/Sqlite.h"
#include "core/diary/Composition.h"
#include "core/diary/DiaryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace pastimo;

namespace {

// Fills a folder with a generated food table and diary, then times three phases on one Backups
// object. Each phase needs the one before it: the copies made first are what the listing reads,
// and the restores pick their copy from that listing. Times are taken in nanoseconds, kept in
// milliseconds and printed as medians at the end.
constexpr int foodCount = 100000;
constexpr int dayCount = 3650;
constexpr int runs = 5;

// A diary of dayCount days of full rows: one day saved by the diary itself, copied under the
// other dates in one transaction, whatever columns the diary's tables have.
void writeDiary(const QString &path)
{
    Composition day;
    for (int i = 0; i < mealRowCount; ++i) {
        // The names match foods of the generated table: row 3 gets "Cibo 111", and the table runs
        // from "Cibo 0" to "Cibo 99999".
        day.rows[std::size_t(i)].food = QStringLiteral("Cibo %1").arg(i * 37);
        day.rows[std::size_t(i)].grams = QStringLiteral("125");
    }
    const QDate first(2016, 1, 1);
    {
        // The inner scope ends the diary object's life before the same file is opened again
        // through a plain connection.
        DiaryFile diary(path);
        diary.open();
        diary.saveDay(first, day);
    }
    Connection db;
    db.open(path, SQLITE_OPEN_READWRITE);
    // In a new diary these temporary tables hold just the one saved day. They belong to this
    // connection and vanish with it, so the diary file keeps no trace of them.
    db.exec("CREATE TEMP TABLE g AS SELECT * FROM giorni; CREATE TEMP TABLE r AS SELECT * FROM "
            "righe;");
    Transaction transaction(db);
    const Statement dayDate = db.prepare("UPDATE g SET data = ?1");
    const Statement rowDate = db.prepare("UPDATE r SET data = ?1");
    const Statement copyDay = db.prepare("INSERT INTO giorni SELECT * FROM g");
    const Statement copyRows = db.prepare("INSERT INTO righe SELECT * FROM r");
    // Starts at 1 because day 0 is the saved day itself; 3649 copies complete the 3650 days. For i
    // = 1 the date is 2016-01-02.
    for (int i = 1; i < dayCount; ++i) {
        const QByteArray date = first.addDays(i).toString(Qt::ISODate).toLatin1();
        // Both templates get the new date before either is copied, so a day and its rows go in
        // under the same date.
        for (const Statement *stmt : {&dayDate, &rowDate}) {
            const Statement::Use use(*stmt);
            stmt->bindUtf8(1, date);
            stmt->step();
        }
        for (const Statement *stmt : {&copyDay, &copyRows}) {
            const Statement::Use use(*stmt);
            stmt->step();
        }
    }
    transaction.commit();
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. An
// even count gives the upper of the two middle values: of 20 listings, the eleventh.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QDir data(folder);
    bench::writeGeneratedTable(data.filePath(Backups::foodsName()), foodCount,
                               [](int i) { return "Cibo " + std::to_string(i); });
    writeDiary(data.filePath(Backups::diaryName()));
    std::printf("data: %d foods (%.1f MB), %d days (%.1f MB)\n", foodCount,
                double(QFileInfo(data.filePath(Backups::foodsName())).size()) / 1e6, dayCount,
                double(QFileInfo(data.filePath(Backups::diaryName())).size()) / 1e6);

    Backups backups(folder);
    // Copies over many days, as a year of use leaves them: what the listing reads.
    const QDateTime start(QDate(2025, 1, 1), QTime(20, 0), Qt::UTC);
    std::vector<double> made;
    QElapsedTimer timer;
    // Days 0, 7, 14 up to 399 make 58 copies. The date is handed to make(), so more than a year of
    // weekly copies is made in one run.
    for (int day = 0; day < 400; day += 7) {
        timer.start();
        backups.make(BackupKind::Automatic, start.addDays(day));
        made.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const std::vector<BackupEntry> entries = backups.list();
    std::vector<double> listed;
    for (int i = 0; i < runs * 4; ++i) {
        timer.start();
        const std::vector<BackupEntry> again = backups.list();
        listed.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> restored;
    for (int i = 0; i < runs; ++i) {
        // Chosen before the timer starts, so this listing is not counted as restore time. The five
        // runs take entries 0, 1, 2, 0, 1 and need at least three in the list.
        const BackupEntry chosen = backups.list()[std::size_t(i % 3)];
        timer.start();
        // The time passed is later than the last copy's, day 399, and moves on a minute each run,
        // so no two restores carry the same time.
        backups.restore(chosen, nullptr, false, start.addDays(400).addSecs(i * 60));
        restored.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("backup (online copy, check, checksums, whole): median %.0f ms, max %.0f ms "
                "over %d copies (target < 1000 ms)\n",
                median(made), *std::max_element(made.begin(), made.end()), int(made.size()));
    std::printf("listing %d copies: median %.1f ms (target < 100 ms)\n", int(entries.size()),
                median(listed));
    std::printf("restore (check whole, copy of the current files first, put in place): "
                "median %.0f ms, max %.0f ms (target < 2000 ms)\n",
                median(restored), *std::max_element(restored.begin(), restored.end()));
    return 0;
}
