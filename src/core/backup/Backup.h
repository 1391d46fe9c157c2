// Copies of the food file and the diary kept in "backup/" beside them: made, listed, thinned out
// and put back in place.
#pragma once

#include "arith/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pastimo {

// A copy that could not be made or put back; the message is Italian and says what to do. The
// files in use are never changed by the failure.
class BackupError : public Error
{
public:
    using Error::Error;
};

enum class BackupKind {
    Automatic,    // at the end of a session that changed the files, at most once a day
    Manual,       // "Backup ora"
    BeforeRestore // the files as they were before a restore, so that it can be undone
};

// One entry of the backup folder. A copy is a folder named by the moment it was made (UTC,
// "pastimo-2026-12-16T215740.123Z") holding the copied files and a manifest ("copia.json").
struct BackupEntry
{
    QString name; // the folder's or file's name in the backup folder
    QString path;
    bool ours = false;   // made by this program, of this or another version
    bool usable = false; // can be put back
    QString problem;     // why not, in Italian; empty when usable
    QDateTime made;      // UTC; invalid when not known
    BackupKind kind = BackupKind::Manual;
    bool hasFoods = false;   // holds a food file
    bool hasDiary = false;   // holds a diary (none when there was none)
    std::int64_t foods = -1; // foods in the food file; -1 when not known
    std::int64_t days = -1;  // days saved in the diary; -1 when not known
};

// Size, change time and identity of a file, as a session compares them at its end.
struct FileStamp
{
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    static FileStamp of(const QString &path);
    bool operator==(const FileStamp &) const = default;
};

// Held by every copy of the program for as long as it runs (a shared lock on a file beside the
// data): a restore goes ahead only when it can turn its own into the one exclusive lock, that
// is when no other copy has the files open. Taking it waits for a restore under way to end.
class Presence
{
public:
    explicit Presence(const QString &dataFolder);
    ~Presence();
    Presence(const Presence &) = delete;
    Presence &operator=(const Presence &) = delete;

    // Whether the shared lock is held (false when the lock file could not be made).
    bool held() const { return fd_ >= 0; }
    // Turns the lock exclusive, without waiting; false when another copy holds one.
    bool makeExclusive();
    // Back to shared, so that other copies may start again.
    void makeShared();
    static QString fileName() { return QStringLiteral(".pastimo.presenza"); }

private:
    QByteArray path_;
    int fd_ = -1;
};

class Backups
{
public:
    // The version of the copies' layout this program writes and reads.
    static constexpr int formatVersion = 1;
    static QString foodsName() { return QStringLiteral("alimenti.db"); }
    static QString diaryName() { return QStringLiteral("diario.db"); }
    static QString manifestName() { return QStringLiteral("copia.json"); }

    // dataFolder holds alimenti.db and diario.db; the copies go into its "backup" folder.
    explicit Backups(QString dataFolder);

    const QString &dataFolder() const { return data_; }
    QString folder() const;

    // What a start does first: a restore ended after its point of no return is finished, and
    // what a backup or a restore ended half way left behind is removed (unless another copy of
    // the program is making it now).
    void recover();

    // The copies, newest first, then the entries that are none of ours. Does not open the
    // copies' databases: their counts come from the manifest, their soundness from the files'
    // sizes and headers (restore() checks them whole).
    std::vector<BackupEntry> list() const;

    // Makes a copy of the files as they are now, with SQLite's online backup, checks it and
    // puts it in the backup folder whole; then thins out the older copies. The food file must
    // be there; a diary that is not yet there is copied as none. `now` names the copy
    // (and decides which copies retention keeps). Throws BackupError; the files are never
    // changed.
    BackupEntry make(BackupKind kind, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // An automatic copy is due: none of ours was made automatically on now's local day.
    bool automaticDue(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    // Removes our own copies that retention no longer keeps; foreign, damaged and newer ones
    // stay.
    void prune();

    // Checks a copy whole (sizes, checksums, SQLite's quick_check, versions); the problem in
    // Italian, empty when it can be put back.
    QString verify(const BackupEntry &entry) const;

    // Puts the copy in place of the files: first the files as they are become a copy of their
    // own (BeforeRestore, returned), then the copy's files take their names. Refused while
    // another copy of the program has the files open: the presence given (the caller's own) must
    // turn exclusive, and when holdsFolderLock is false the folder's instance lock must be free.
    // Throws BackupError; a refusal or failure leaves the files as they were.
    BackupEntry restore(const BackupEntry &entry, Presence *presence, bool holdsFolderLock,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

    // A failed automatic copy, kept for the next start to tell once: in the backup folder, or
    // beside the data when that cannot be written.
    void noteFailure(const QString &message) const;
    // The failure kept, removed as it is given; empty when there is none.
    QString takeFailure() const;

    // Which copies retention keeps, by their local times and kinds (same order as given): the
    // newest of each of the last 7 days, 4 weeks (ISO) and 12 months that have a copy; a copy
    // made before a restore is kept while its day is one of the 7.
    static std::vector<bool> retained(const std::vector<QDateTime> &made,
                                      const std::vector<BackupKind> &kinds);

    // The copy's folder name for a moment.
    static QString nameFor(const QDateTime &madeUtc);

private:
    QString data_;
};

// The changes of the files during a session, judged by their stamps at its start and end.
class SessionChanges
{
public:
    explicit SessionChanges(const QString &dataFolder);
    bool changed() const;
    // After a copy: the files as they are now count as unchanged.
    void settle();

private:
    QString data_;
    FileStamp foods_;
    FileStamp diary_;
};

} // namespace pastimo
