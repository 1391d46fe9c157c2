// Copies of the food file and the diary: which copies retention keeps, what the list shows and
// refuses, a restore that keeps the current files first and is refused while another copy of
// the program works on them, a failure that changes nothing and is told once, and a process
// killed while it copies or restores.
// Qt's headers first: moc reads this file, and stumbles on libstdc++'s <compare> when it comes
// before them.
#include <QtTest>

#include "FixtureDb.h"
#include "core/backup/Backup.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace pastimo;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data folder with the given number of foods and saved days (and no diary for none).
void fill(const QString &folder, int foods, int days)
{
    std::vector<FoodValues> records;
    records.push_back(fixture::food(QStringLiteral("generazione"), {100, 0, 0, 0, 0, 0}));
    for (int i = 1; i < foods; ++i)
        records.push_back(fixture::food(QStringLiteral("Cibo %1").arg(i), {100, 50, 1, 2, 3, 40}));
    fixture::writeFoods(QDir(folder).filePath(Backups::foodsName()), records);
    if (days == 0)
        return;
    DiaryFile diary(QDir(folder).filePath(Backups::diaryName()));
    diary.open();
    for (int i = 0; i < days; ++i)
        diary.saveDay(QDate(2020, 1, 1).addDays(i), Composition{});
    diary.saveLast(Composition{});
}

QDateTime at(const QString &local)
{
    return QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The names of what is in a folder, hidden ones too.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void retention_data();
    void retention();
    void madeAndListed();
    void unusableEntries_data();
    void unusableEntries();
    void restoreKeepsCurrentFirst();
    void restoreRefusedWhileInUse_data();
    void restoreRefusedWhileInUse();
    void failureChangesNothingAndIsToldOnce();
    void readOnlyFolder();
    void leftoversAndCommittedRestore();
    void automaticCopies();
    void killedWhileCopyingOrRestoring();
};

void TestBackup::retention_data()
{
    QTest::addColumn<QStringList>("made"); // local times; "R " before one made before a restore
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("one a day for ten days: seven days, plus the week and month before")
        << QStringList{"2026-03-01 10:00", "2026-03-02 10:00", "2026-03-03 10:00",
                       "2026-03-04 10:00", "2026-03-05 10:00", "2026-03-06 10:00",
                       "2026-03-07 10:00", "2026-03-08 10:00", "2026-03-09 10:00",
                       "2026-03-10 10:00"}
        // Mar 3..Mar 10 are the 7 days + the newest of the week of Mar 2..8 is Mar 8 (kept);
        // the week of Feb 23..Mar 1 has Mar 1; the month of March is Mar 10.
        << QStringList{"2026-03-01 10:00", "2026-03-04 10:00", "2026-03-05 10:00",
                       "2026-03-06 10:00", "2026-03-07 10:00", "2026-03-08 10:00",
                       "2026-03-09 10:00", "2026-03-10 10:00"};
    QTest::newRow("several in a day: the newest of it")
        << QStringList{"2026-03-01 08:00", "2026-03-01 12:00", "2026-03-01 18:00"}
        << QStringList{"2026-03-01 18:00"};
    QTest::newRow("weekly copies: four weeks, months beyond")
        << QStringList{"2026-01-05 10:00", "2026-01-12 10:00", "2026-01-19 10:00",
                       "2026-01-26 10:00", "2026-02-02 10:00", "2026-02-09 10:00",
                       "2026-02-16 10:00", "2026-02-23 10:00", "2026-03-02 10:00"}
        // Each is a day of its own, so the newest seven are kept as days; the two oldest are
        // kept by month (January's newest is Jan 26, kept as a day already) or not at all.
        << QStringList{"2026-01-19 10:00", "2026-01-26 10:00", "2026-02-02 10:00",
                       "2026-02-09 10:00", "2026-02-16 10:00", "2026-02-23 10:00",
                       "2026-03-02 10:00"};
    QTest::newRow("monthly over two years: twelve months") <<
        [] {
            QStringList made;
            for (int m = 0; m < 24; ++m)
                made << QDate(2024, 1, 15).addMonths(m).toString(u"yyyy-MM-dd") +
                            QStringLiteral(" 10:00");
            return made;
        }() <<
        [] {
            QStringList kept;
            for (int m = 12; m < 24; ++m)
                kept << QDate(2024, 1, 15).addMonths(m).toString(u"yyyy-MM-dd") +
                            QStringLiteral(" 10:00");
            return kept;
        }();
    QTest::newRow("ISO week across the new year")
        << QStringList{"2025-12-29 10:00", "2026-01-01 10:00", "2026-01-04 10:00"}
        << QStringList{"2025-12-29 10:00", "2026-01-01 10:00", "2026-01-04 10:00"};
    QTest::newRow("before a restore: kept among the seven days, not competing")
        << QStringList{"2026-03-01 10:00", "R 2026-03-01 11:00", "2026-03-01 12:00"}
        << QStringList{"R 2026-03-01 11:00", "2026-03-01 12:00"};
    QTest::newRow("before a restore: gone with its days")
        << QStringList{"R 2026-02-01 11:00", "2026-03-01 10:00", "2026-03-02 10:00",
                       "2026-03-03 10:00",   "2026-03-04 10:00", "2026-03-05 10:00",
                       "2026-03-06 10:00",   "2026-03-07 10:00"}
        << QStringList{"2026-03-01 10:00", "2026-03-02 10:00", "2026-03-03 10:00",
                       "2026-03-04 10:00", "2026-03-05 10:00", "2026-03-06 10:00",
                       "2026-03-07 10:00"};
}

void TestBackup::retention()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, kept);
    std::vector<QDateTime> times;
    std::vector<BackupKind> kinds;
    for (const QString &text : made) {
        const bool beforeRestore = text.startsWith(u"R ");
        times.push_back(at(beforeRestore ? text.mid(2) : text));
        QVERIFY(times.back().isValid());
        kinds.push_back(beforeRestore ? BackupKind::BeforeRestore : BackupKind::Automatic);
    }
    const std::vector<bool> result = Backups::retained(times, kinds);
    QStringList found;
    for (std::size_t i = 0; i < result.size(); ++i)
        if (result[i])
            found << made[int(i)];
    QCOMPARE(found, kept);
}

// A copy holds both files as they were, named so that names sort by time; the list says what
// it holds without opening its databases.
void TestBackup::madeAndListed()
{
    QTemporaryDir dir;
    fill(dir.path(), 25, 12);
    Backups backups(dir.path());
    const QDateTime first(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    const BackupEntry made = backups.make(BackupKind::Manual, first);
    QCOMPARE(made.name, QStringLiteral("pastimo-2026-05-01T090000.000Z"));
    const BackupEntry second = backups.make(BackupKind::Automatic, first.addDays(1));
    QCOMPARE(backups.list().front().kind, BackupKind::Automatic);
    // The same millisecond again: a name of its own, sorted after; the day keeps its newest.
    const BackupEntry third = backups.make(BackupKind::Manual, first.addDays(1));
    QCOMPARE(third.name, QStringLiteral("pastimo-2026-05-02T090000.001Z"));

    const std::vector<BackupEntry> listed = backups.list();
    QCOMPARE(int(listed.size()), 2);
    QCOMPARE(listed[0].name, third.name);
    QCOMPARE(listed[1].name, made.name);
    for (const BackupEntry &entry : listed) {
        QVERIFY2(entry.usable, qPrintable(entry.problem));
        QCOMPARE(entry.foods, 25);
        QCOMPARE(entry.days, 12); // the last composition is no day
        QVERIFY(entry.hasDiary);
        QCOMPARE(backups.verify(entry), QString());
    }
    QCOMPARE(listed[0].kind, BackupKind::Manual);
    QCOMPARE(listed[1].made, first);
    QCOMPARE(bytesOf(QDir(made.path).filePath(Backups::diaryName())).size(),
             QFileInfo(QDir(dir.path()).filePath(Backups::diaryName())).size());
    // Nothing of the making is left beside the copies.
    QCOMPARE(entriesOf(backups.folder()), (QStringList{listed[1].name, listed[0].name}));

    // No diary yet: a copy of the foods alone, with no days.
    QTemporaryDir bare;
    fill(bare.path(), 3, 0);
    const BackupEntry foodsOnly = Backups(bare.path()).make(BackupKind::Manual);
    QVERIFY(!foodsOnly.hasDiary);
    QCOMPARE(Backups(bare.path()).list().front().days, 0);
}

void TestBackup::unusableEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a file of the user's") << "foreign file" << false << "non è una copia";
    QTest::newRow("a folder of the user's") << "foreign folder" << false << "non è una copia";
    QTest::newRow("our name, someone else's manifest")
        << "foreign manifest" << false << "non è una copia";
    QTest::newRow("manifest missing") << "no manifest" << true << "manca la sua descrizione";
    QTest::newRow("manifest unreadable") << "bad manifest" << true << "non si legge";
    QTest::newRow("a file cut short") << "truncated" << true << "manca o è cambiato";
    QTest::newRow("a newer layout") << "newer format" << true << "versione più recente";
    QTest::newRow("a newer diary") << "newer diary" << true << "versione più recente";
    QTest::newRow("bytes changed, same size") << "flipped" << true << "è cambiato dopo";
}

// Entries that cannot be put back are listed with why, never restored, and never removed by
// the retention of later copies.
void TestBackup::unusableEntries()
{
    QFETCH(QString, kind);
    QFETCH(bool, ours);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    fill(dir.path(), 5, 3);
    Backups backups(dir.path());
    const QDateTime old(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    const BackupEntry copy = backups.make(BackupKind::Manual, old);
    const QDir folder(backups.folder());
    const QString manifestPath = QDir(copy.path).filePath(Backups::manifestName());
    QJsonObject manifest = QJsonDocument::fromJson(bytesOf(manifestPath)).object();
    QString name = copy.name;
    if (kind == u"foreign file") {
        name = QStringLiteral("appunti.txt");
        writeText(folder.filePath(name), "mie note");
        QDir(copy.path).removeRecursively();
    } else if (kind == u"foreign folder") {
        name = QStringLiteral("vecchie copie");
        QVERIFY(folder.mkdir(name));
        QDir(copy.path).removeRecursively();
    } else if (kind == u"foreign manifest") {
        manifest[QStringLiteral("formato")] = QStringLiteral("altro");
        writeText(manifestPath, QJsonDocument(manifest).toJson());
    } else if (kind == u"no manifest") {
        QVERIFY(QFile::remove(manifestPath));
    } else if (kind == u"bad manifest") {
        writeText(manifestPath, "{ non json");
    } else if (kind == u"truncated") {
        QVERIFY(QFile::resize(QDir(copy.path).filePath(Backups::diaryName()), 1024));
    } else if (kind == u"newer format") {
        manifest[QStringLiteral("versione")] = Backups::formatVersion + 1;
        writeText(manifestPath, QJsonDocument(manifest).toJson());
    } else if (kind == u"newer diary") {
        fixture::execute(
            QDir(copy.path).filePath(Backups::diaryName()),
            QStringLiteral("PRAGMA user_version = %1").arg(DiaryFile::schemaVersion + 1));
        // The manifest describes the file as it is now: only the version tells.
        QJsonObject files = manifest.value(QStringLiteral("file")).toObject();
        QJsonObject diary = files.value(Backups::diaryName()).toObject();
        diary[QStringLiteral("byte")] =
            QFileInfo(QDir(copy.path).filePath(Backups::diaryName())).size();
        files[Backups::diaryName()] = diary;
        manifest[QStringLiteral("file")] = files;
        writeText(manifestPath, QJsonDocument(manifest).toJson());
    } else if (kind == u"flipped") {
        QFile file(QDir(copy.path).filePath(Backups::foodsName()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() - 10);
        file.write("XXXX");
    }
    const QStringList before = entriesOf(backups.folder());

    auto find = [&](const std::vector<BackupEntry> &listed) {
        for (const BackupEntry &entry : listed)
            if (entry.name == name)
                return entry;
        return BackupEntry{};
    };
    BackupEntry entry = find(backups.list());
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.ours, ours);
    const QString why = backups.verify(entry);
    QVERIFY2(why.contains(problem), qPrintable(why));
    if (kind != u"flipped") // its damage shows only when read whole
        QVERIFY(!entry.usable);

    const QByteArray foods = bytesOf(QDir(dir.path()).filePath(Backups::foodsName()));
    const QByteArray diary = bytesOf(QDir(dir.path()).filePath(Backups::diaryName()));
    try {
        backups.restore(entry, nullptr, false);
        QFAIL("restored");
    } catch (const BackupError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(problem), e.what());
    }
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::foodsName())), foods);
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::diaryName())), diary);

    // Many later copies on many days: the entry stays (a flipped copy of ours is not told from
    // a sound one by the list, and goes with its day like any other).
    for (int day = 1; day <= 40; ++day)
        backups.make(BackupKind::Automatic, old.addDays(day * 20));
    if (kind != u"flipped")
        QVERIFY(entriesOf(backups.folder()).contains(name));
    for (const QString &was : before)
        if (was != name && kind != u"flipped")
            QVERIFY(entriesOf(backups.folder()).contains(was));
}

// A restore first keeps the files as they are as a copy of their own; putting that one back
// undoes the restore.
void TestBackup::restoreKeepsCurrentFirst()
{
    QTemporaryDir dir;
    const QString foodsPath = QDir(dir.path()).filePath(Backups::foodsName());
    const QString diaryPath = QDir(dir.path()).filePath(Backups::diaryName());
    fill(dir.path(), 10, 4);
    Backups backups(dir.path());
    const QDateTime now(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
    const BackupEntry older = backups.make(BackupKind::Manual, now);
    const QByteArray olderFoods = bytesOf(QDir(older.path).filePath(Backups::foodsName()));
    const QByteArray olderDiary = bytesOf(QDir(older.path).filePath(Backups::diaryName()));

    fill(dir.path(), 30, 9);
    const QByteArray newerFoods = bytesOf(foodsPath);
    QVERIFY(newerFoods != olderFoods);

    const BackupEntry kept = backups.restore(older, nullptr, false, now.addSecs(60));
    const QByteArray newerDiary = bytesOf(QDir(kept.path).filePath(Backups::diaryName()));
    // The online copy of an idle file is the file page for page.
    QCOMPARE(bytesOf(QDir(kept.path).filePath(Backups::foodsName())).size(), newerFoods.size());
    QCOMPARE(kept.kind, BackupKind::BeforeRestore);
    QCOMPARE(kept.foods, 30);
    QCOMPARE(kept.days, 9);
    QCOMPARE(bytesOf(foodsPath), olderFoods);
    QCOMPARE(bytesOf(diaryPath), olderDiary);
    DiaryFile diary(diaryPath);
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QCOMPARE(int(diary.days().size()), 4);

    // Undone.
    backups.restore(backups.list().front(), nullptr, false, now.addSecs(120));
    QCOMPARE(bytesOf(foodsPath), bytesOf(QDir(kept.path).filePath(Backups::foodsName())));
    QCOMPARE(bytesOf(diaryPath), newerDiary);
    QCOMPARE(int(fixture::readFoods(foodsPath).size()), 30);
    QVERIFY(!entriesOf(dir.path()).join(u' ').contains(u".pastimo-ripristino"));

    // A copy made with no diary puts back no diary; the diary there is kept in the copy before.
    QTemporaryDir bare;
    fill(bare.path(), 3, 0);
    const BackupEntry noDiary = Backups(bare.path()).make(BackupKind::Manual, now);
    fill(bare.path(), 3, 2);
    const BackupEntry before =
        Backups(bare.path()).restore(noDiary, nullptr, false, now.addSecs(1));
    QVERIFY(!QFileInfo::exists(QDir(bare.path()).filePath(Backups::diaryName())));
    QCOMPARE(before.days, 2);
}

void TestBackup::restoreRefusedWhileInUse_data()
{
    QTest::addColumn<bool>("presence"); // another copy holds its presence
    QTest::addColumn<bool>("instance"); // another copy holds the folder's lock
    QTest::newRow("another copy running") << true << false;
    QTest::newRow("an older copy holding only the folder's lock") << false << true;
}

// Another copy of the program with the files open: the restore is refused, in Italian, and
// the files and the copies stay as they were.
void TestBackup::restoreRefusedWhileInUse()
{
    QFETCH(bool, presence);
    QFETCH(bool, instance);
    QTemporaryDir dir;
    fill(dir.path(), 5, 2);
    Backups backups(dir.path());
    const BackupEntry copy = backups.make(BackupKind::Manual);
    fill(dir.path(), 6, 3);
    const QByteArray foods = bytesOf(QDir(dir.path()).filePath(Backups::foodsName()));
    const QStringList copies = entriesOf(backups.folder());

    Presence mine(dir.path());
    std::optional<Presence> other;
    if (presence)
        other.emplace(dir.path());
    // The other program's lock, as it writes it: our own process id reads as alive.
    QLockFile otherLock(QDir(dir.path()).filePath(InstanceLock::fileName()));
    if (instance)
        QVERIFY(otherLock.tryLock(0));
    try {
        backups.restore(copy, &mine, false);
        QFAIL("restored");
    } catch (const BackupError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"un'altra finestra di Orvi Pastimo"),
                 e.what());
    }
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::foodsName())), foods);
    QCOMPARE(entriesOf(backups.folder()), copies);
    // Once the other copy has ended, the same restore goes ahead.
    other.reset();
    otherLock.unlock();
    backups.restore(copy, &mine, false);
    QCOMPARE(Backups(dir.path()).list().size(), std::size_t(2));
}

// A copy that cannot be made changes nothing, and its message is kept for the next start to
// say once.
void TestBackup::failureChangesNothingAndIsToldOnce()
{
    QTemporaryDir dir;
    fill(dir.path(), 5, 2);
    Backups backups(dir.path());
    const QByteArray foods = bytesOf(QDir(dir.path()).filePath(Backups::foodsName()));
    const QByteArray diary = bytesOf(QDir(dir.path()).filePath(Backups::diaryName()));
    // A file where the backup folder should be: nothing can be written there.
    writeText(backups.folder(), "occupato");
    try {
        backups.make(BackupKind::Automatic);
        QFAIL("made");
    } catch (const BackupError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(u"La copia di sicurezza non è stata fatta"),
                 e.what());
        backups.noteFailure(QString::fromUtf8(e.what()));
    }
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::foodsName())), foods);
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::diaryName())), diary);
    QVERIFY(backups.takeFailure().startsWith(u"La copia di sicurezza non è stata fatta"));
    QCOMPARE(backups.takeFailure(), QString());
}

// The backup folder read only (as an ordinary user: root writes anywhere).
void TestBackup::readOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders; run as an ordinary user");
    QTemporaryDir dir;
    fill(dir.path(), 5, 2);
    Backups backups(dir.path());
    backups.make(BackupKind::Manual, QDateTime(QDate(2026, 1, 1), QTime(), Qt::UTC));
    const QStringList copies = entriesOf(backups.folder());
    fill(dir.path(), 8, 3);
    const QByteArray foods = bytesOf(QDir(dir.path()).filePath(Backups::foodsName()));
    QVERIFY(QFile::setPermissions(backups.folder(), QFile::ReadOwner | QFile::ExeOwner));
    try {
        backups.make(BackupKind::Automatic);
        QFAIL("made");
    } catch (const BackupError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"non si può scrivere"), e.what());
        backups.noteFailure(QString::fromUtf8(e.what()));
    }
    QCOMPARE(entriesOf(backups.folder()), copies);
    QCOMPARE(bytesOf(QDir(dir.path()).filePath(Backups::foodsName())), foods);
    // Kept beside the data, since the backup folder refuses it; told once.
    QVERIFY(!backups.takeFailure().isEmpty());
    QCOMPARE(backups.takeFailure(), QString());
    QFile::setPermissions(backups.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What a start finds: a restore that had committed is finished; what a copy or a restore ended
// half way left goes, unless another copy is making it now.
void TestBackup::leftoversAndCommittedRestore()
{
    QTemporaryDir dir;
    fill(dir.path(), 5, 2);
    Backups backups(dir.path());
    const BackupEntry copy = backups.make(BackupKind::Manual);
    const QDir data(dir.path());
    const QDir folder(backups.folder());
    // A restore ended after it wrote its plan: the diary was staged, the foods renamed already.
    QVERIFY(QFile::copy(QDir(copy.path).filePath(Backups::diaryName()),
                        data.filePath(QStringLiteral(".pastimo-ripristino-diario.db"))));
    writeText(data.filePath(QStringLiteral(".pastimo-ripristino")), "alimenti.db\ndiario.db\n");
    fill(dir.path(), 5, 7);
    // A copy half made by a program that ended, one being made now, one half removed.
    QVERIFY(folder.mkpath(QStringLiteral(".pastimo-in-corso-abcdef")));
    writeText(folder.filePath(QStringLiteral(".pastimo-in-corso-abcdef/alimenti.db")), "x");
    writeText(folder.filePath(QStringLiteral(".pastimo-in-corso-abcdef.lavoro")), "");
    QVERIFY(folder.mkpath(QStringLiteral(".pastimo-in-corso-ghijkl")));
    const int busy =
        ::open(QFile::encodeName(folder.filePath(QStringLiteral(".pastimo-in-corso-ghijkl.lavoro")))
                   .constData(),
               O_RDWR | O_CREAT, 0644);
    QVERIFY(busy >= 0 && ::flock(busy, LOCK_EX) == 0);
    QVERIFY(folder.mkpath(QStringLiteral(".pastimo-via-pastimo-2020-01-01T000000.000Z")));

    backups.recover();
    DiaryFile diary(data.filePath(Backups::diaryName()));
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QCOMPARE(int(diary.days().size()), 2); // the copy's diary, not the 7 days written after
    QVERIFY(!entriesOf(dir.path()).join(u' ').contains(u".pastimo-ripristino"));
    QCOMPARE(entriesOf(backups.folder()),
             (QStringList{QStringLiteral(".pastimo-in-corso-ghijkl"),
                          QStringLiteral(".pastimo-in-corso-ghijkl.lavoro"), copy.name}));
    ::close(busy);
    // No plan: staged files are from a restore that had not committed, and go.
    fill(dir.path(), 5, 7);
    writeText(data.filePath(QStringLiteral(".pastimo-ripristino-alimenti.db")), "x");
    backups.recover();
    QCOMPARE(diary.open(), DiaryFile::Status::Ready);
    QCOMPARE(int(diary.days().size()), 7);
    QCOMPARE(entriesOf(backups.folder()), QStringList{copy.name});
    QVERIFY(!entriesOf(dir.path()).join(u' ').contains(u".pastimo-ripristino"));
}

// The automatic copy: at most once a day, after a session that changed a file.
void TestBackup::automaticCopies()
{
    QTemporaryDir dir;
    fill(dir.path(), 5, 2);
    Backups backups(dir.path());
    SessionChanges session(dir.path());
    QVERIFY(!session.changed());
    DiaryFile diary(QDir(dir.path()).filePath(Backups::diaryName()));
    diary.open();
    diary.saveDay(QDate(2024, 2, 2), Composition{});
    QVERIFY(session.changed());
    session.settle();
    QVERIFY(!session.changed());
    fixture::execute(QDir(dir.path()).filePath(Backups::foodsName()),
                     QStringLiteral("UPDATE alimenti SET Acqua = 1"));
    QVERIFY(session.changed());

    const QDateTime morning = QDateTime(QDate(2026, 7, 1), QTime(8, 0)).toUTC();
    QVERIFY(backups.automaticDue(morning));
    backups.make(BackupKind::Manual, morning);
    QVERIFY(backups.automaticDue(morning.addSecs(3600))); // by hand does not count
    backups.make(BackupKind::Automatic, morning.addSecs(3600));
    QVERIFY(!backups.automaticDue(morning.addSecs(8 * 3600)));
    QVERIFY(backups.automaticDue(morning.addDays(1)));
}

// Killed at random moments while it changes the files, copies them and puts copies back,
// counted in the worker's own steps: each file is as before or as after the step (both files
// of one generation, never a mix), every copy listed is whole, and the next start leaves
// nothing of the work behind.
void TestBackup::killedWhileCopyingOrRestoring()
{
    QRandomGenerator *random = QRandomGenerator::global();
    int kills = 0, lost = 0, corrupted = 0, stray = 0, steps = 0, restores = 0, copies = 0;
    constexpr int rounds = 210;
    QTemporaryDir dir;
    const QDir data(dir.path());
    const QString foods = data.filePath(Backups::foodsName());
    const QString diaryPath = data.filePath(Backups::diaryName());
    fill(dir.path(), 1500, 100);
    DiaryFile(diaryPath).open();
    fixture::execute(foods, QStringLiteral("UPDATE alimenti SET Acqua = 0 WHERE Alimento = "
                                           "'generazione'"));
    fixture::execute(diaryPath, QStringLiteral("UPDATE giorni SET peso = '0' WHERE data = "
                                               "'2020-01-01'"));
    std::int64_t expected = 0;
    const QRegularExpression leftover(QStringLiteral("^\\.pastimo-(ripristino|in-corso|via)"));
    for (int round = 0; round < rounds; ++round) {
        QProcess worker;
        worker.start(QStringLiteral(PASTIMO_BACKUP_WORKER), {dir.path(), QString::number(round)});
        QVERIFY(worker.waitForStarted());
        const int awaited = random->bounded(1, 7);
        QByteArray output;
        while (output.count("D\n") < awaited) {
            QVERIFY2(worker.waitForReadyRead(30000), worker.readAllStandardError().constData());
            output += worker.readAllStandardOutput();
        }
        QThread::usleep(random->bounded(30000));
        ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        QVERIFY(worker.waitForFinished(30000));
        QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                 worker.readAllStandardError().constData());
        output += worker.readAllStandardOutput();
        ++kills;

        // What the worker reported: the generation the files must hold, or the in-flight one.
        std::int64_t inFlight = -1; // none
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("W ") || line.startsWith("R ")) {
                inFlight = line.mid(2).toLongLong();
                restores += line.startsWith("R ");
            } else if (line == "B") {
                inFlight = -1;
                ++copies;
            } else if (line == "D") {
                if (inFlight >= 0)
                    expected = inFlight;
                inFlight = -1;
                ++steps;
            }
        }

        // The next start.
        {
            Presence presence(dir.path());
            Backups(dir.path()).recover();
        }
        QStringList left = entriesOf(dir.path()).filter(leftover);
        QDir backupFolder(Backups(dir.path()).folder());
        left += entriesOf(backupFolder.path()).filter(leftover);
        if (!left.isEmpty()) {
            ++stray;
            qWarning("kill %d: left behind: %s", kills, qPrintable(left.join(u", ")));
        }
        const QString foodsSound = fixture::integrityCheck(foods);
        const QString diarySound = fixture::integrityCheck(diaryPath);
        const auto foodsGeneration = static_cast<std::int64_t>(
            fixture::scalar(foods, QStringLiteral("SELECT Acqua FROM alimenti WHERE Alimento = "
                                                  "'generazione'"))
                .toDouble());
        const std::int64_t diaryGeneration =
            fixture::scalar(diaryPath,
                            QStringLiteral("SELECT peso FROM giorni WHERE data = '2020-01-01'"))
                .toLongLong();
        if (foodsSound != u"ok" || diarySound != u"ok" || foodsGeneration != diaryGeneration) {
            ++corrupted;
            qWarning("kill %d: foods %s (%lld), diary %s (%lld)", kills, qPrintable(foodsSound),
                     qlonglong(foodsGeneration), qPrintable(diarySound),
                     qlonglong(diaryGeneration));
        } else if (foodsGeneration != expected && foodsGeneration != inFlight) {
            ++lost;
            qWarning("kill %d: the files hold generation %lld, %lld expected", kills,
                     qlonglong(foodsGeneration), qlonglong(expected));
        }
        expected = foodsGeneration;
        Backups backups(dir.path());
        for (const BackupEntry &entry : backups.list()) {
            if (const QString problem = backups.verify(entry); !problem.isEmpty()) {
                ++corrupted;
                qWarning("kill %d: copy %s: %s", kills, qPrintable(entry.name),
                         qPrintable(problem));
            }
        }
    }
    qInfo("%d kills, %d steps reported done (%d copies and %d restores begun), %d lost, "
          "%d corrupted, %d stray",
          kills, steps, copies, restores, lost, corrupted, stray);
    QCOMPARE(corrupted, 0);
    QCOMPARE(lost, 0);
    QCOMPARE(stray, 0);
    QCOMPARE(kills, rounds);
    QVERIFY(restores > 0 && copies > 0);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
