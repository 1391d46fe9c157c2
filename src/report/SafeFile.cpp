/*
 * Writes a file through QSaveFile and reports failures as ReportError with an Italian message. The
 * constructor opens the file, the caller writes to device(), and commit() must come last: without
 * it the written data is dropped and the name keeps what it had.
 */
#include "report/SafeFile.h"

#include "report/Report.h"

#include <QDir>
#include <QFileInfo>

namespace pastimo {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// toStdString() gives UTF-8, the encoding that readers of what() expect.
[[noreturn]] void fail(const QString &message)
{
    throw ReportError(message.toStdString());
}

} // namespace

SafeFile::SafeFile(const QString &path)
    : path_(path)
    , file_(path)
{
    const QFileInfo info(path);
    // The temporary file would be made and only the final rename refused: say it plainly first.
    if (info.isDir())
        fail(QStringLiteral("\"%1\" è una cartella: il file non è stato scritto. Scegliere un "
                            "altro nome. (una cartella ha già questo nome)")
                 .arg(shown(path)));
    if (!file_.open(QIODevice::WriteOnly)) {
        // The folder is examined after the failure, just to choose the wording: missing, or there
        // but not writable.
        const QFileInfo folder(info.absolutePath());
        const QString what = !folder.exists()
                                 ? QStringLiteral("la cartella \"%1\" non esiste")
                                 : QStringLiteral("nella cartella \"%1\" non si può scrivere");
        // Giving arg() all three strings at once fills the places in one pass, so a "%2" inside a
        // file name stays plain text.
        fail(QStringLiteral("Il file \"%1\" non è stato scritto: %2. Scegliere un'altra cartella "
                            "o controllarne i permessi. (%3)")
                 .arg(info.fileName(), what.arg(shown(info.absolutePath())), file_.errorString()));
    }
}

void SafeFile::commit()
{
    // QSaveFile remembers a failed write (a full disk) and then refuses to commit.
    if (!file_.commit())
        fail(
            QStringLiteral("Il file \"%1\" non è stato scritto per intero, forse perché il disco "
                           "è pieno: un file che aveva già questo nome è rimasto com'era. Liberare "
                           "spazio o scegliere un'altra cartella. (%2)")
                .arg(shown(path_), file_.errorString()));
}

} // namespace pastimo
