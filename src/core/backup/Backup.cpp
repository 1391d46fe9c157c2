/*
 * Copies the foods and diary databases into dated folders under "backup", lists and thins those
 * folders, and puts a chosen one back. A copy is built under a hidden temporary name beside a held
 * lock file and becomes visible through one rename; after that the older copies are thinned. A
 * restore verifies the chosen copy, takes the presence lock exclusively, copies the present files,
 * stages the chosen ones next to the data and writes a marker. recover() then does the replacing
 * when the marker exists, and otherwise throws the staged files away, so it serves both the end of
 * a restore and the start after an interrupted one. It has to run while nothing has the databases
 * open.
 */
#include "core/backup/Backup.h"

#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/InstanceLock.h"
#include "core/report/SafeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pastimo {

namespace {

// Names of what the program keeps beside the copies and the data while it works: every name
// starts with ".pastimo-", so that nothing of the user's is ever taken for one of them.
const QString makingPrefix = QStringLiteral(".pastimo-in-corso-");   // a copy being made
// Added to the name of the folder being made, so a lock also starts with makingPrefix. The cleaner
// tells the two apart by this ending.
const QString makingLockSuffix = QStringLiteral(".lavoro");          // held while it is made
const QString removingPrefix = QStringLiteral(".pastimo-via-");      // a copy being removed
// Followed by the name of the file it will replace. The final dash keeps the pattern for staged
// files from matching the marker below, which has the same beginning without it.
const QString stagedPrefix = QStringLiteral(".pastimo-ripristino-"); // a file to be put back
const QString restoreMarker = QStringLiteral(".pastimo-ripristino"); // the restore's commitment
const QString failureFile = QStringLiteral(".pastimo-copia-non-riuscita");
// Written in each copy's description. A folder with a fitting name but another word here is listed
// as foreign and is never thinned.
const QString formatName = QStringLiteral("orvi-pastimo-copia");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Takes the error as an argument because errno can change while a message is put together; callers
// save it first.
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &message)
{
    throw BackupError(message.toStdString());
}

// Group 1 leaves out the prefix and the final Z: "pastimo-2024-03-05T142530.123Z" gives
// "2024-03-05T142530.123". It has to stay in step with nameFor(), or new copies would be listed as
// foreign.
const QRegularExpression &copyName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^pastimo-(\\d{4}-\\d{2}-\\d{2}T\\d{6}\\.\\d{3})Z$"));
    return pattern;
}

// These words are stored in the description of copies already on disk. A changed word would no
// longer be recognised by kindOf() when such a copy is listed.
QString kindWord(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Automatic:
        return QStringLiteral("automatica");
    case BackupKind::Manual:
        return QStringLiteral("manuale");
    case BackupKind::BeforeRestore:
        return QStringLiteral("prima-del-ripristino");
    }
    return {};
}

// Inverts kindWord() by trying each kind in turn, so a new kind must be added to this list too. An
// unknown word gives no value rather than a guess.
std::optional<BackupKind> kindOf(const QString &word)
{
    for (BackupKind kind : {BackupKind::Automatic, BackupKind::Manual, BackupKind::BeforeRestore})
        if (kindWord(kind) == word)
            return kind;
    return std::nullopt;
}

// Why the disk refused, as a message says it.
QString diskWords(int sqliteCode)
{
    // Extended SQLite codes carry the primary code in their low byte: 1032 is 4 * 256 + 8, and
    // masking leaves 8, SQLITE_READONLY.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("il disco è pieno. Libera spazio, poi riprova");
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return QStringLiteral("nella cartella delle copie non si può scrivere. Controlla che "
                              "esista e si possa scrivere, poi riprova");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("un altro programma stava scrivendo il file. Riprova fra poco");
    default:
        return QStringLiteral("errore del disco. Riprova");
    }
}

// The reason goes in the middle of a sentence, so it starts in lower case and has no full stop of
// its own.
QString notMade(const QString &why)
{
    return QStringLiteral("La copia di sicurezza non è stata fatta: %1. I file degli alimenti e "
                          "del diario non sono stati toccati.")
        .arg(why);
}

struct Copied
{
    // -1 means the count is not known, which is different from a database with 0 rows.
    std::int64_t count = -1;
};

// The online backup of one database into a new file, checked; the count the query gives, or -1.
Copied copyDatabase(const QString &from, const QString &to, const char *countSql)
{
    Connection source;
    try {
        // Read-write where it can, so that a journal left by a killed writer is rolled back
        // first; read only otherwise.
        try {
            // Without SQLITE_OPEN_CREATE a missing source is an error, not a new empty database
            // that would then be copied as if it were the user's data.
            source.open(from, SQLITE_OPEN_READWRITE);
        } catch (const SqliteError &) {
            source.open(from, SQLITE_OPEN_READONLY);
        }
        // A writer in the middle of a transaction is waited for, up to five seconds, before the
        // copy gives up as busy.
        source.setBusyTimeout(5000);
    } catch (const SqliteError &e) {
        fail(notMade(QStringLiteral("il file \"%1\" non si può leggere (%2)")
                         .arg(shown(from), e.storeMessage())));
    }
    Connection target;
    try {
        target.open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (const SqliteError &e) {
        fail(notMade(QStringLiteral("%1 (%2)").arg(diskWords(e.code()), e.storeMessage())));
    }
    // SQLite records a failure to start the backup on the destination connection, which is why the
    // message below asks target and not source.
    sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup)
        fail(notMade(QStringLiteral("%1 (%2)").arg(diskWords(target.extendedCode()),
                                                   target.errorMessage())));
    // All pages in one step: the source is read under one lock, so the copy is of one moment.
    const int step = sqlite3_backup_step(backup, -1);
    // Called before the result is looked at, so the backup object is released on the failing path
    // too. It also leaves a lasting error on the destination connection.
    sqlite3_backup_finish(backup);
    // Only SQLITE_DONE means that every page arrived. A busy or locked database leaves no error on
    // target, and then the result of the step itself chooses the words.
    if (step != SQLITE_DONE) {
        const int code = target.extendedCode() != SQLITE_OK ? target.extendedCode() : step;
        fail(notMade(QStringLiteral("%1 (%2)").arg(diskWords(code),
                                                   QString::fromUtf8(sqlite3_errstr(step)))));
    }
    Copied result;
    try {
        // The check runs on the copy: pages are copied as they are, so damage in the source shows
        // up here. It stops at the first problem and gives the single row "ok" when there is none.
        const Statement check = target.prepare("PRAGMA quick_check(1)");
        if (check.step() != SQLITE_ROW)
            target.fail();
        if (check.columnText(0) != u"ok")
            fail(notMade(QStringLiteral("il file \"%1\" è danneggiato (%2). Ripristinalo da una "
                                        "copia precedente")
                             .arg(shown(from), check.columnText(0))));
    } catch (const SqliteError &e) {
        fail(notMade(QStringLiteral("%1 (%2)").arg(diskWords(e.code()), e.storeMessage())));
    }
    try {
        const Statement count = target.prepare(countSql);
        if (count.step() == SQLITE_ROW)
            result.count = count.columnInt64(0);
    } catch (const SqliteError &) {
        // A file of another shape is copied all the same; its count is not known.
    }
    // Closed before the sync, and before make() measures and hashes the file, so that SQLite
    // writes nothing more to it afterwards.
    target.close();
    syncToDisk(to, false);
    return result;
}

// Empty means the file could not be read. Even a file of zero bytes has a 64-character sum, so the
// two cases cannot be confused.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// The first 100 bytes of a SQLite file: its header; empty when it is none.
QByteArray sqliteHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    // The literal keeps its written zero byte, so the full 16-byte signature is compared. A file
    // of zero bytes is refused here as well.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return {};
    return header;
}

// Reads the schema number from the header without opening the database: four bytes at offset 60,
// highest first. Bytes 0, 0, 1, 2 give 258. The header must be a full one from sqliteHeader(),
// since an empty array has no byte 60. The cast to an unsigned byte keeps values from 0x80 up from
// turning negative.
int userVersionIn(const QByteArray &header)
{
    const auto byte = [&](int i) { return std::uint32_t(std::uint8_t(header[60 + i])); };
    return int(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

// An advisory lock on a file, held while a copy is made; free once its holder ended.
class FileLock
{
public:
    // With create false a missing file stays missing and opened() is false, which the cleaner
    // reads as "nobody is making this copy". O_CLOEXEC keeps a started child program from
    // inheriting the descriptor and holding the lock on.
    FileLock(const QString &path, bool create)
    {
        fd_ = ::open(QFile::encodeName(path).constData(),
                     O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    }
    // Closing the descriptor gives the lock up. The file itself stays: whoever holds the lock
    // removes it.
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Two objects with one descriptor would close it twice, and the first to go would drop the
    // lock under the other.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool opened() const { return fd_ >= 0; }
    // The lock belongs to this opening of the file, so another FileLock on the same path is
    // refused even inside the same process.
    bool tryLock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0; }

private:
    int fd_ = -1;
};

// Removes what making and removing copies left in the backup folder: copies half made whose
// maker has ended, their lone locks, copies half removed.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    // QDir leaves out names that start with a dot unless Hidden is given. The note of a failed
    // copy matches this pattern too, but none of the branches below, so it stays.
    const QStringList names = dir.entryList({QStringLiteral(".pastimo-*")},
                                            QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        // No lock is asked for: a folder gets this prefix only once it has been taken out of the
        // list, so finishing its removal is all that is left to do.
        if (name.startsWith(removingPrefix)) {
            QDir(path).removeRecursively();
        } else if (name.startsWith(makingPrefix) && !name.endsWith(makingLockSuffix)) {
            FileLock lock(path + makingLockSuffix, false);
            // Either there is no lock file, or its holder has ended. While the maker is alive
            // tryLock() fails and the folder is left alone.
            if (!lock.opened() || lock.tryLock()) {
                QDir(path).removeRecursively();
                QFile::remove(path + makingLockSuffix);
            }
        } else if (name.startsWith(makingPrefix) && name.endsWith(makingLockSuffix) &&
                   !QFileInfo::exists(path.chopped(makingLockSuffix.size()))) {
            // A lock without its folder: ".pastimo-in-corso-abcdef.lavoro" where
            // ".pastimo-in-corso-abcdef" does not exist. It may belong to a maker about to create
            // the folder, so it goes only if nobody holds it.
            FileLock lock(path, false);
            if (lock.tryLock())
                QFile::remove(path);
        }
    }
}

// Takes a copy's folder out of the list at once, then removes it.
void removeCopy(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The new name starts with a dot, so list() no longer shows it. If the program ends halfway
    // through the removal, removeLeftovers() finishes it, and no half-empty copy appears under a
    // good name. When the rename fails the copy stays whole.
    const QString aside = dir.filePath(removingPrefix + name);
    if (::rename(QFile::encodeName(dir.filePath(name)).constData(),
                 QFile::encodeName(aside).constData()) == 0)
        QDir(aside).removeRecursively();
}

// A file copied whole to a new name, on the disk before it returns; false on any failure.
bool copyWhole(const QString &from, const QString &to)
{
    // Whatever had this name is unlinked first, so the data goes into a new file and not through
    // an old link.
    QFile::remove(to);
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    // Blocks of 1 MiB keep memory use flat. An empty block means the end or a read error, and only
    // source.error() below tells which.
    while (!(block = source.read(1 << 20)).isEmpty()) {
        if (target.write(block) != block.size())
            return false;
    }
    // flush() hands Qt's buffer to the system and fsync() brings it to the disk; the other way
    // round, the last bytes could be missed.
    if (source.error() != QFileDevice::NoError || !target.flush() || ::fsync(target.handle()) != 0)
        return false;
    target.close();
    return target.error() == QFileDevice::NoError;
}

// problem is written only on failure, so callers pass an empty string and test it afterwards. The
// returned object is empty in that case.
QJsonObject readManifest(const QString &copy, QString *problem)
{
    QFile file(QDir(copy).filePath(Backups::manifestName()));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("copia incompleta: manca la sua descrizione");
        return {};
    }
    QJsonParseError error;
    // At most 64 KiB are read. A longer description is cut, no longer parses, and is reported as
    // damaged.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 16), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QStringLiteral("copia danneggiata: la sua descrizione non si legge");
        return {};
    }
    return document.object();
}

} // namespace

// A file that is missing or cannot be examined gives the default stamp, so appearing and
// disappearing count as differences too.
FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005. Two writes within the
    // same second can then still be told apart.
    stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A file replaced by a rename has another inode, which shows the change even when size and
    // time happen to agree.
    stamp.inode = st.st_ino;
    return stamp;
}

// Holds a shared lock for as long as the object lives, which is how a restore learns that another
// window has the data open. If the file cannot be opened or locked, fd_ stays -1 and restore()
// refuses.
Presence::Presence(const QString &dataFolder)
    : path_(QFile::encodeName(QDir(dataFolder).filePath(fileName())))
{
    // The last copy to leave removes the file; one that opened it just before is told by the
    // file's identity and opens the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        // A restore under way holds the lock exclusive for a second or two: waited for.
        while (::flock(fd_, LOCK_SH) != 0) {
            // A signal only interrupts the wait, which starts again. Other errors end the attempt
            // without a lock.
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
        // Compares the file that was locked with the one the path names now. If the last holder
        // unlinked it between open() and flock(), this lock is on a file nobody else can find and
        // would exclude no one, so another round begins.
        struct stat held
        {
        }, named{};
        if (::fstat(fd_, &held) == 0 && ::stat(path_.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return;
        ::close(fd_);
        // Reset on every failed round, so that after 100 of them the object counts as holding
        // nothing.
        fd_ = -1;
    }
}

// The exclusive lock is granted only when no one else holds the shared one. The name is removed
// before the descriptor is closed, so a process waiting on the old file finds the identity changed
// when it gets its turn.
Presence::~Presence()
{
    if (fd_ < 0)
        return;
    // No file is left beside the data when no other copy is running.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path_.constData());
    ::close(fd_);
}

// Does not wait: true only if no other process holds the shared lock at this moment. After a true
// the caller owes a makeShared(), or new windows would wait in the constructor.
bool Presence::makeExclusive()
{
    if (fd_ < 0)
        return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return true;
    // A refused change may have let the shared lock go: taken again.
    makeShared();
    return false;
}

// Serves both ways: it lowers an exclusive lock and takes back a shared one that was lost. It
// waits if another process is exclusive just then.
void Presence::makeShared()
{
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
        }
}

// Made absolute once, so a later change of the working directory cannot point the copies at
// another folder.
Backups::Backups(QString dataFolder)
    : data_(QDir(std::move(dataFolder)).absolutePath())
{
}

QString Backups::folder() const
{
    return QDir(data_).filePath(QStringLiteral("backup"));
}

// Digits of fixed width in UTC make the order of names the order of time, which list() sorts by,
// and no hour repeats when clocks go back. 14:25:30.123 on 5 March 2024 at UTC+1 gives
// "pastimo-2024-03-05T132530.123Z".
QString Backups::nameFor(const QDateTime &madeUtc)
{
    return QStringLiteral("pastimo-") +
           madeUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHHmmss.zzz")) + u'Z';
}

// Can be repeated after any interruption: the marker goes last, and a file already put in place
// has no staged one left, so the next run keeps it. Without a marker only the cleaning is done.
void Backups::recover()
{
    const QDir data(data_);
    const QString marker = data.filePath(restoreMarker);
    QFile file(marker);
    if (file.open(QIODevice::ReadOnly)) {
        // The restore had committed: what it staged takes the files' names.
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        for (const QByteArray &line : lines) {
            // One file a line: a plain name is to be replaced, a name after "-" is to be removed
            // because the copy did not have it.
            const bool removes = line.startsWith('-');
            const QString name = QString::fromUtf8(removes ? line.mid(1) : line);
            // Only the two known names are acted on. This also skips the empty piece after the
            // last newline.
            if (name != foodsName() && name != diaryName())
                continue;
            const QByteArray target = QFile::encodeName(data.filePath(name));
            // Once the staged file has been renamed it is gone, and the access() test below then
            // leaves the new file alone. The journal is removed before the exchange, since SQLite
            // would otherwise play old pages back into the restored file.
            const QByteArray staged = QFile::encodeName(data.filePath(stagedPrefix + name));
            // A journal beside the file belongs to the file being replaced.
            ::unlink((target + "-journal").constData());
            if (removes)
                ::unlink(target.constData());
            else if (::access(staged.constData(), F_OK) == 0)
                ::rename(staged.constData(), target.constData());
        }
        // The new names must be on disk before the marker goes. In the other order a power cut
        // could lose the renames together with the only record that they were due.
        syncToDisk(data_, true);
        QFile::remove(marker);
        syncToDisk(data_, true);
    }
    // What a restore staged, and the marker's own temporary when it was killed while writing it.
    for (const QString &name :
         data.entryList({stagedPrefix + u'*', restoreMarker + QStringLiteral(".*")},
                        QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(data.filePath(name));
    if (QFileInfo(folder()).isDir())
        removeLeftovers(folder());
}

// Looks at names, descriptions, sizes and headers but computes no checksums, so it stays quick
// with many copies; verify() does the slow part. What cannot be used is listed as well, with the
// reason.
std::vector<BackupEntry> Backups::list() const
{
    std::vector<BackupEntry> ours;
    std::vector<BackupEntry> others;
    const QDir dir(folder());
    // Hidden is not asked for, so copies being made or removed do not appear.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        BackupEntry entry;
        entry.name = name;
        entry.path = dir.filePath(name);
        const QRegularExpressionMatch match = copyName().match(name);
        if (!match.hasMatch() || !QFileInfo(entry.path).isDir()) {
            entry.problem = QStringLiteral("non è una copia di questo programma");
            // A foreign entry has no date in its name, so its last change stands in for one.
            entry.made = QFileInfo(entry.path).lastModified().toUTC();
            others.push_back(entry);
            continue;
        }
        entry.made =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHHmmss.zzz"));
        // fromString() took the digits as local time. This changes only the zone and not the
        // digits, so 142530 stays 14:25:30, now in UTC.
        entry.made.setTimeSpec(Qt::UTC);
        QString problem;
        const QJsonObject manifest = readManifest(entry.path, &problem);
        // Tested only when the description could be read. A copy whose description is missing or
        // broken still counts as ours and is shown with its problem.
        if (problem.isEmpty() &&
            manifest.value(QStringLiteral("formato")).toString() != formatName) {
            entry.problem = QStringLiteral("non è una copia di questo programma");
            others.push_back(entry);
            continue;
        }
        entry.ours = true;
        // A missing or non-numeric version becomes 0, which the test for less than 1 turns into a
        // damaged copy.
        const int version = manifest.value(QStringLiteral("versione")).toInt();
        if (problem.isEmpty() && version > formatVersion)
            problem = QStringLiteral("fatta da una versione più recente del programma");
        else if (problem.isEmpty() && version < 1)
            problem = QStringLiteral("copia danneggiata: la sua descrizione non si legge");
        if (problem.isEmpty()) {
            const std::optional<BackupKind> kind =
                kindOf(manifest.value(QStringLiteral("tipo")).toString());
            // An unknown word leaves the default kind in place and does not make the copy
            // unusable.
            if (kind)
                entry.kind = *kind;
            entry.foods = manifest.value(QStringLiteral("alimenti")).toInteger(-1);
            entry.days = manifest.value(QStringLiteral("giorni")).toInteger(-1);
            const QJsonObject files = manifest.value(QStringLiteral("file")).toObject();
            entry.hasFoods = files.contains(foodsName());
            entry.hasDiary = files.contains(diaryName());
            if (!entry.hasFoods)
                problem = QStringLiteral("copia danneggiata: manca il file degli alimenti");
            // Ends at the first problem, so the message names one file. A size missing from the
            // description reads as -1 and never matches.
            for (auto it = files.begin(); problem.isEmpty() && it != files.end(); ++it) {
                const QString path = dir.filePath(name + u'/' + it.key());
                const QFileInfo info(path);
                const QByteArray header = sqliteHeader(path);
                if (!info.isFile() ||
                    info.size() !=
                        it.value().toObject().value(QStringLiteral("byte")).toInteger(-1) ||
                    header.isEmpty())
                    problem = QStringLiteral("copia danneggiata: il file %1 manca o è cambiato")
                                  .arg(it.key());
                else if (it.key() == diaryName() &&
                         userVersionIn(header) > DiaryFile::schemaVersion)
                    problem = QStringLiteral("il diario è di una versione più recente del "
                                             "programma");
            }
        }
        entry.problem = problem;
        entry.usable = problem.isEmpty();
        ours.push_back(entry);
    }
    // Newest first, since the names sort by time. Foreign entries follow in the order of their
    // names.
    std::sort(ours.begin(), ours.end(),
              [](const BackupEntry &a, const BackupEntry &b) { return a.name > b.name; });
    ours.insert(ours.end(), others.begin(), others.end());
    return ours;
}

// Throws BackupError when no copy could be made, and what had been built is then removed. On
// success the returned entry already has its final name and path.
BackupEntry Backups::make(BackupKind kind, const QDateTime &now)
{
    const QDir data(data_);
    const QString foods = data.filePath(foodsName());
    const QString diary = data.filePath(diaryName());
    if (!QFileInfo(foods).isFile())
        fail(notMade(QStringLiteral("il file degli alimenti \"%1\" non c'è").arg(shown(foods))));
    const QFileInfo diaryInfo(diary);
    // A diary of zero bytes counts as no diary: the copy leaves it out, and restoring that copy
    // removes the diary file.
    const bool hasDiary = diaryInfo.isFile() && diaryInfo.size() > 0;

    const QString target = folder();
    if (!QDir().mkpath(target))
        fail(notMade(QStringLiteral("la cartella delle copie \"%1\" non si può creare. Controlla "
                                    "che la cartella dei dati si possa scrivere, poi riprova")
                         .arg(shown(target))));
    removeLeftovers(target);

    const QDir dir(target);
    QString making;
    std::unique_ptr<FileLock> lock;
    for (int attempt = 0; attempt < 100 && making.isEmpty(); ++attempt) {
        QString name = makingPrefix;
        // Six letters give 26^6, about 309 million names, so the 100 attempts are ample.
        for (int i = 0; i < 6; ++i)
            name += QChar(u'a' + QRandomGenerator::global()->bounded(26));
        // The lock first: a folder without a held lock is a leftover to the next cleaner.
        auto held = std::make_unique<FileLock>(dir.filePath(name + makingLockSuffix), true);
        // Also false when the lock file could not be created, which is how a folder without write
        // permission is usually noticed.
        if (!held->lock()) {
            const int error = errno;
            fail(notMade(QStringLiteral("nella cartella delle copie \"%1\" non si può scrivere. "
                                        "Controlla che si possa scrivere, poi riprova (%2)")
                             .arg(shown(target), systemWords(error))));
        }
        // mkdir() either creates the folder or fails, so only one maker can own a name. On EEXIST
        // the lock is dropped at the end of the round and another name is drawn.
        if (::mkdir(QFile::encodeName(dir.filePath(name)).constData(), 0755) == 0) {
            making = dir.filePath(name);
            // Moved out of the loop, so the lock is held until the function ends and other
            // processes leave the folder alone.
            lock = std::move(held);
        } else if (errno != EEXIST) {
            const int error = errno;
            QFile::remove(dir.filePath(name + makingLockSuffix));
            fail(notMade(QStringLiteral("nella cartella delle copie \"%1\" non si può scrivere "
                                        "(%2)")
                             .arg(shown(target), systemWords(error))));
        }
    }
    if (making.isEmpty())
        fail(notMade(QStringLiteral("nella cartella delle copie non si può scrivere")));

    // Whatever happens below, a copy not put under its name goes.
    struct Cleanup
    {
        QString path;
        // Declared after lock, so this runs before the lock is released, and no other cleaner
        // meets the folder half removed.
        ~Cleanup()
        {
            if (!path.isEmpty()) {
                QDir(path).removeRecursively();
                QFile::remove(path + makingLockSuffix);
            }
        }
    } cleanup{making};

    BackupEntry entry;
    entry.ours = true;
    entry.kind = kind;
    entry.hasFoods = true;
    entry.hasDiary = hasDiary;
    QJsonObject files;
    // Size and checksum are read back from the finished copy and not from the source, whose bytes
    // may change or differ while holding the same data. They are what list() and verify() compare
    // with later.
    auto add = [&](const QString &name, const QString &from, const char *countSql) {
        const QString to = QDir(making).filePath(name);
        const Copied copied = copyDatabase(from, to, countSql);
        const QByteArray sum = checksum(to);
        if (sum.isEmpty())
            fail(notMade(QStringLiteral("la copia appena fatta non si rilegge. Riprova")));
        files.insert(name, QJsonObject{{QStringLiteral("byte"), QFileInfo(to).size()},
                                       {QStringLiteral("sha256"), QString::fromLatin1(sum)}});
        return copied.count;
    };
    entry.foods = add(foodsName(), foods, "SELECT count(*) FROM alimenti");
    // The row marked 'ultima' is not a day and is not counted. Without a diary the count is 0,
    // while -1 would mean unknown.
    entry.days = hasDiary
                     ? add(diaryName(), diary, "SELECT count(*) FROM giorni WHERE data <> 'ultima'")
                     : 0;

    // Named by the moment; a name taken already (two copies in one millisecond) moves on.
    QDateTime made = now.toUTC();
    // If the name ending in .123Z is taken, .124Z is tried, and so on. The entry and its
    // description use the moved time, so they agree with the name.
    while (QFileInfo::exists(dir.filePath(nameFor(made))))
        made = made.addMSecs(1);
    entry.made = made;
    entry.name = nameFor(made);
    entry.path = dir.filePath(entry.name);

    // The keys are those that list() and verify() read. "fatta" is not read back there: the listed
    // date comes from the folder's name.
    const QJsonObject manifest{
        {QStringLiteral("formato"), formatName},
        {QStringLiteral("versione"), formatVersion},
        {QStringLiteral("fatta"), made.toString(Qt::ISODateWithMs)},
        {QStringLiteral("tipo"), kindWord(kind)},
        {QStringLiteral("alimenti"), qint64(entry.foods)},
        {QStringLiteral("giorni"), qint64(entry.days)},
        {QStringLiteral("file"), files},
    };
    // Written after the databases, so a folder that has a description had both of its steps
    // finished.
    try {
        writeFileWhole(QDir(making).filePath(manifestName()), QJsonDocument(manifest).toJson());
    } catch (const Error &e) {
        fail(notMade(QString::fromUtf8(e.what())));
    }
    // The folder's contents are made lasting before it gets its final name, or a power cut could
    // leave a listed copy with files missing.
    syncToDisk(making, true);
    if (::rename(QFile::encodeName(making).constData(),
                 QFile::encodeName(entry.path).constData()) != 0) {
        const int error = errno;
        fail(notMade(QStringLiteral("la copia non si è potuta mettere al suo posto (%1)")
                         .arg(systemWords(error))));
    }
    // The copy is in place, so the cleanup must do nothing from here on. Its lock file is
    // therefore removed by hand on the next line.
    cleanup.path.clear();
    QFile::remove(making + makingLockSuffix);
    syncToDisk(target, true);
    entry.usable = true;
    // Runs only after the new copy is in place, so a failed attempt never costs an older one.
    prune();
    return entry;
}

// Goes by the local calendar day, not by 24 hours: a copy from 23:50 makes another due at 00:05.
// Manual copies, those before a restore and unusable ones do not count.
bool Backups::automaticDue(const QDateTime &now) const
{
    const QDate today = now.toLocalTime().date();
    for (const BackupEntry &entry : list()) {
        if (entry.ours && entry.usable && entry.kind == BackupKind::Automatic &&
            entry.made.toLocalTime().date() == today)
            return false;
    }
    return true;
}

// Both lists have the same length, and the answer keeps their order. Kept are the newest copy of
// each of the latest 7 days, 4 weeks and 12 months that have one; periods without copies use up no
// place. With one copy a day from 1 to 10 January 2024, those of the 4th to the 10th stay: the
// newest of both weeks and of the month are already among them.
std::vector<bool> Backups::retained(const std::vector<QDateTime> &made,
                                    const std::vector<BackupKind> &kinds)
{
    std::vector<std::size_t> order(made.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Newest first, so the first copy met in a day, week or month is its newest and takes the
    // place.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return made[a] > made[b]; });
    std::vector<bool> kept(made.size(), false);
    std::set<QDate> days;
    std::set<std::pair<int, int>> weeks;
    std::set<std::pair<int, int>> months;
    for (std::size_t i : order) {
        if (kinds[i] == BackupKind::BeforeRestore)
            continue;
        const QDate date = made[i].date();
        int weekYear = 0;
        // The week is stored with its own year, which can differ from the date's: 30 December 2024
        // is in week 1 of 2025. With the calendar year it would be taken for week 1 of 2024.
        const int week = date.weekNumber(&weekYear);
        // The three rules are separate tests and not alternatives: one copy can take a place in
        // each, and passing any one of them is enough to stay.
        if (!days.count(date) && days.size() < 7) {
            days.insert(date);
            kept[i] = true;
        }
        if (!weeks.count({weekYear, week}) && weeks.size() < 4) {
            weeks.insert({weekYear, week});
            kept[i] = true;
        }
        if (!months.count({date.year(), date.month()}) && months.size() < 12) {
            months.insert({date.year(), date.month()});
            kept[i] = true;
        }
    }
    // A copy made before a restore undoes it: kept as long as the days around it are.
    const QDate oldestDay = days.empty() ? QDate() : *days.begin();
    // The set is ordered, so its first element is the oldest day kept. Until seven days are filled
    // every copy made before a restore stays; with days from 4 to 10 January, one of the 3rd goes
    // and one of the 4th stays.
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (kinds[i] == BackupKind::BeforeRestore &&
            (days.size() < 7 || made[i].date() >= oldestDay))
            kept[i] = true;
    }
    return kept;
}

// Damaged and foreign entries are neither removed nor counted, so a broken copy cannot take the
// place of a good one.
void Backups::prune()
{
    std::vector<BackupEntry> candidates;
    for (BackupEntry &entry : list()) {
        if (entry.ours && entry.usable)
            candidates.push_back(std::move(entry));
    }
    std::vector<QDateTime> made;
    std::vector<BackupKind> kinds;
    for (const BackupEntry &entry : candidates) {
        // Local time, as in automaticDue(), so that a day here is the same day as there.
        made.push_back(entry.made.toLocalTime());
        kinds.push_back(entry.kind);
    }
    const std::vector<bool> kept = retained(made, kinds);
    bool removed = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!kept[i]) {
            removeCopy(folder(), candidates[i].name);
            removed = true;
        }
    }
    if (removed)
        syncToDisk(folder(), true);
}

// Empty means the copy passed. The description is read again from disk, since it may have changed
// after the list was made.
QString Backups::verify(const BackupEntry &entry) const
{
    if (!entry.usable)
        return entry.problem;
    QString problem;
    const QJsonObject files =
        readManifest(entry.path, &problem).value(QStringLiteral("file")).toObject();
    if (!problem.isEmpty())
        return problem;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = QDir(entry.path).filePath(it.key());
        const QJsonObject described = it.value().toObject();
        // The size comes first because it costs nothing; a file of another length is never hashed.
        if (QFileInfo(path).size() != described.value(QStringLiteral("byte")).toInteger(-1) ||
            QString::fromLatin1(checksum(path)) !=
                described.value(QStringLiteral("sha256")).toString())
            return QStringLiteral("copia danneggiata: il file %1 è cambiato dopo che la copia "
                                  "è stata fatta")
                .arg(it.key());
        try {
            Connection db;
            // Read only, so that checking cannot alter the bytes the checksum stands for.
            db.open(path, SQLITE_OPEN_READONLY);
            // The checksum shows that the bytes are those of the day the copy was made; this shows
            // that SQLite can still make a database of them.
            const Statement check = db.prepare("PRAGMA quick_check(1)");
            if (check.step() != SQLITE_ROW || check.columnText(0) != u"ok")
                return QStringLiteral("copia danneggiata: il file %1 non supera il controllo")
                    .arg(it.key());
            const Statement version = db.prepare("PRAGMA user_version");
            if (it.key() == diaryName() && version.step() == SQLITE_ROW &&
                version.columnInt64(0) > DiaryFile::schemaVersion)
                return QStringLiteral("il diario è di una versione più recente del programma");
            if (it.key() == foodsName() && !db.hasTable("alimenti"))
                return QStringLiteral("il file degli alimenti della copia non ha la tabella "
                                      "degli alimenti");
        } catch (const SqliteError &e) {
            return QStringLiteral("copia danneggiata: il file %1 non si legge (%2)")
                .arg(it.key(), e.storeMessage());
        }
    }
    return {};
}

// Returns the copy made of the files as they were, so the caller can offer to undo. A null
// presence makes it open its own for the duration; holdsFolderLock says that the caller already
// has the instance lock, which would otherwise be taken here.
BackupEntry Backups::restore(const BackupEntry &entry, Presence *presence, bool holdsFolderLock,
                             const QDateTime &now)
{
    // Ends in fail(), so it never returns, and each call below leaves the function.
    const auto refused = [](const QString &why) {
        fail(QStringLiteral("Il ripristino non è stato fatto: %1. I file degli alimenti e del "
                            "diario sono rimasti com'erano.")
                 .arg(why));
    };
    if (const QString problem = verify(entry); !problem.isEmpty())
        refused(QStringLiteral("la copia scelta non si può usare (%1)").arg(problem));
    const QString busy = QStringLiteral("un'altra finestra di Orvi Pastimo è aperta sugli stessi "
                                        "file. Chiudila, poi riprova");
    std::optional<InstanceLock> instance;
    if (!holdsFolderLock) {
        instance.emplace(data_);
        if (instance->state() == InstanceLock::State::HeldElsewhere)
            refused(busy);
    }
    // Declared before shared, so the lock is still there when the destructor of Shared goes back
    // to it.
    std::optional<Presence> own;
    if (!presence)
        presence = &own.emplace(data_);
    if (!presence->held())
        refused(QStringLiteral("nella cartella dei dati \"%1\" non si può scrivere. Controlla "
                               "che si possa scrivere, poi riprova")
                    .arg(shown(data_)));
    if (!presence->makeExclusive())
        refused(busy);
    struct Shared
    {
        Presence *presence;
        // Runs on every way out, exceptions included; otherwise other windows would stay locked
        // out for as long as this one is open.
        ~Shared() { presence->makeShared(); }
    } shared{presence};

    // The files as they are become a copy of their own: the restore can be undone.
    BackupEntry before;
    try {
        before = make(BackupKind::BeforeRestore, now);
    } catch (const BackupError &e) {
        refused(QStringLiteral("i file attuali non si sono potuti mettere da parte (%1)")
                    .arg(QString::fromUtf8(e.what())));
    }

    const QDir data(data_);
    QByteArray plan;
    for (const QString &name : {foodsName(), diaryName()}) {
        // Whatever the chosen copy lacks is planned as a removal, so that afterwards the data
        // match the copy and no diary from another time stays beside the foods.
        const bool held = name == foodsName() ? entry.hasFoods : entry.hasDiary;
        if (!held) {
            plan += '-' + name.toUtf8() + '\n';
            continue;
        }
        // The long work, which may fill the disk, is done before anything is replaced. Staging in
        // the data folder itself leaves only a rename for later.
        if (!copyWhole(QDir(entry.path).filePath(name), data.filePath(stagedPrefix + name))) {
            // No marker has been written yet, so this only clears away what was staged.
            recover();
            refused(QStringLiteral("il file %1 della copia non si è potuto mettere accanto ai "
                                   "dati: il disco è pieno o la cartella non si può scrivere")
                        .arg(name));
        }
        plan += name.toUtf8() + '\n';
    }
    // From here on the restore is committed: a program ended before it finished completes it at
    // its next start.
    try {
        writeFileWhole(data.filePath(restoreMarker), plan);
    } catch (const Error &e) {
        recover();
        refused(QString::fromUtf8(e.what()));
    }
    // Finds the marker just written and carries out the plan, by the same path that a later start
    // would take.
    recover();
    return before;
}

// Tries the backup folder first and then the data folder, since the first may be the very thing
// that failed. If neither can be written the message is dropped without an error.
void Backups::noteFailure(const QString &message) const
{
    for (const QString &place : {folder(), data_}) {
        try {
            writeFileWhole(QDir(place).filePath(failureFile), message.toUtf8());
            return;
        } catch (const Error &) {
        }
    }
}

// Reads and removes the note, so each message is handed out once. Both places are emptied; if both
// held one, that of the backup folder is returned.
QString Backups::takeFailure() const
{
    QString found;
    for (const QString &place : {folder(), data_}) {
        QFile file(QDir(place).filePath(failureFile));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        file.remove();
        if (found.isEmpty())
            found = text;
    }
    return found;
}

SessionChanges::SessionChanges(const QString &dataFolder)
    : data_(dataFolder)
{
    settle();
}

// Compares stamps and not contents: a file rewritten with the same bytes counts as changed, and so
// does one that was removed or replaced.
bool SessionChanges::changed() const
{
    const QDir data(data_);
    return FileStamp::of(data.filePath(Backups::foodsName())) != foods_ ||
           FileStamp::of(data.filePath(Backups::diaryName())) != diary_;
}

// Makes the present state the new starting point, so changed() answers false until one of the two
// files differs again.
void SessionChanges::settle()
{
    const QDir data(data_);
    foods_ = FileStamp::of(data.filePath(Backups::foodsName()));
    diary_ = FileStamp::of(data.filePath(Backups::diaryName()));
}

} // namespace pastimo
