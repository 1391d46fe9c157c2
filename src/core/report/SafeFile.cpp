#include "core/report/SafeFile.h"

#include "core/report/Report.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pastimo {

std::function<int(WriteStep)> writeStepFailure;

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &message)
{
    throw ReportError(message.toStdString());
}

// The injected failure of a step, if any; sets errno.
bool injected(WriteStep step)
{
    if (!writeStepFailure)
        return false;
    const int error = writeStepFailure(step);
    if (error == 0)
        return false;
    errno = error;
    return true;
}

// The data did not reach the disk whole.
[[noreturn]] void failWrite(const QString &path, int error)
{
    QString why;
    QString what;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        why = QStringLiteral("perché il disco è pieno");
        what = QStringLiteral("Liberare spazio o scegliere un'altra cartella.");
        break;
    case EFBIG:
        why = QStringLiteral("perché supera la dimensione massima consentita per un file");
        what = QStringLiteral("Scegliere un altro disco o chiedere di alzare il limite.");
        break;
    default:
        why = QStringLiteral("per un errore del disco");
        what = QStringLiteral("Riprovare o scegliere un'altra cartella.");
        break;
    }
    fail(QStringLiteral("Il file \"%1\" non è stato scritto per intero, %2: un file che aveva già "
                        "questo nome è rimasto com'era. %3 (%4)")
             .arg(shown(path), why, what, systemWords(error)));
}

// The descriptor and name of the new file beside the target; removed unless released.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(QFile::encodeName(name).constData());
    }

    int fd = -1;
    QString name; // empty once under the target's name
};

// Blocks a file-size limit's signal while writing, so that the write reports the limit as an
// error instead of ending the program.
class SizeLimitSignalIgnored
{
public:
    SizeLimitSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
    }
    SizeLimitSignalIgnored(const SizeLimitSignalIgnored &) = delete;
    SizeLimitSignalIgnored &operator=(const SizeLimitSignalIgnored &) = delete;
    ~SizeLimitSignalIgnored()
    {
        if (saved_)
            ::sigaction(SIGXFSZ, &previous_, nullptr);
    }

private:
    struct sigaction previous_ = {};
    bool saved_ = false;
};

} // namespace

void writeFileWhole(const QString &path, const QByteArray &bytes)
{
    const QFileInfo given(path);
    // A link to a file: the file it leads to is replaced, and the link stays.
    const QFileInfo info(given.isSymLink() && given.exists() ? given.canonicalFilePath() : path);
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // The new file would be made and only the final rename refused: say it plainly first.
    if (info.isDir())
        fail(QStringLiteral("\"%1\" è una cartella: il file non è stato scritto. Scegliere un "
                            "altro nome. (una cartella ha già questo nome)")
                 .arg(shown(path)));

    struct stat existing = {};
    const bool replaces = ::stat(target.constData(), &existing) == 0;
    // A read-only file is kept, as the user made it; the folder is asked about only when the
    // file may be written.
    if (replaces && ::access(target.constData(), W_OK) != 0 && errno == EACCES)
        fail(QStringLiteral("Il file \"%1\" è di sola lettura: non è stato sostituito ed è "
                            "rimasto com'era. Scegliere un altro nome o togliere la sola "
                            "lettura al file. (%2)")
                 .arg(info.fileName(), systemWords(EACCES)));

    TemporaryFile temporary;
    const mode_t mode = replaces ? (existing.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100 && temporary.fd < 0; ++attempt) {
        QString name = info.absoluteFilePath() + u'.';
        for (int i = 0; i < 6; ++i)
            name += QChar(u'a' + QRandomGenerator::global()->bounded(26));
        if (injected(WriteStep::Open))
            break;
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary.fd = fd;
            temporary.name = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (temporary.fd < 0) {
        const int error = errno;
        const QString what = !QFileInfo(folder).exists()
                                 ? QStringLiteral("la cartella \"%1\" non esiste")
                                 : QStringLiteral("nella cartella \"%1\" non si può scrivere");
        fail(QStringLiteral("Il file \"%1\" non è stato scritto: %2. Scegliere un'altra cartella "
                            "o controllarne i permessi. (%3)")
                 .arg(info.fileName(), what.arg(shown(folder)), systemWords(error)));
    }
    // The new file takes the old one's permissions; a new name gets the usual ones (umask).
    if (replaces)
        ::fchmod(temporary.fd, mode);

    {
        const SizeLimitSignalIgnored sizeLimit;
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written =
                injected(WriteStep::Write) ? -1 : ::write(temporary.fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            // A write that stops short is followed by one that says why; none at all is an
            // error of the disk.
            if (written <= 0)
                failWrite(path, written < 0 ? errno : EIO);
            data += written;
            left -= written;
        }
    }
    // A disk that fails to keep the data says so here at the latest.
    if (injected(WriteStep::Sync) || ::fsync(temporary.fd) != 0)
        failWrite(path, errno);
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (injected(WriteStep::Close)) {
        const int error = errno;
        ::close(fd);
        failWrite(path, error);
    }
    if (::close(fd) != 0)
        failWrite(path, errno);

    if (injected(WriteStep::Rename) ||
        ::rename(QFile::encodeName(temporary.name).constData(), target.constData()) != 0) {
        const int error = errno;
        fail(QStringLiteral("Il file \"%1\" non è stato sostituito: un file che aveva già questo "
                            "nome è rimasto com'era. Scegliere un altro nome o un'altra cartella. "
                            "(%2)")
                 .arg(shown(path), systemWords(error)));
    }
    temporary.name.clear();
    // The rename itself on the disk; the file is in place whatever this answers.
    syncToDisk(folder, true);
}

void syncToDisk(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace pastimo
