/*
 * Runs the window's print and export actions and turns a ReportError into an error box. Both
 * exports go through exportFile(), which gets a path from chooseTarget() and passes it to the
 * writer it was given. The preview instead lays the report out whenever its dialog asks for the
 * pages.
 */
#include "report/ReportParts.h"

#include "platform/Dialogs.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace pastimo {

namespace {

// Any letter case of the extension counts: with "pdf", "cena" becomes "cena.pdf" and "cena.PDF"
// stays, while "cena.txt" becomes "cena.txt.pdf". An empty name stays empty.
QString withExtension(const QString &name, const QString &extension)
{
    if (name.isEmpty() || name.endsWith(u'.' + extension, Qt::CaseInsensitive))
        return name;
    return name + u'.' + extension;
}

// Asks for the file, adds the extension, asks before replacing; empty when nothing is to be
// written.
QString chooseTarget(QWidget *parent, const QString &caption, const QString &suggestedName,
                     const QString &extension, const QString &filter)
{
    const QString chosen = Dialogs::current().chooseSaveFile(
        parent, caption, withExtension(suggestedName, extension), filter);
    if (chosen.isEmpty())
        return {};
    // The extension goes on before the check below, so the question is about the file really
    // written: "cena" may turn into an existing "cena.pdf". A folder of that name raises no
    // question, since SafeFile refuses it with its own message.
    const QString path = withExtension(chosen, extension);
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() &&
        !askYesNo(QStringLiteral("Il file \"%1\" esiste già. Sostituirlo?").arg(info.fileName())))
        return {};
    return path;
}

// Calls write(path) at most once, after a path is settled. False covers a cancelled dialog, a
// declined replacement and a failed write; of these, the failed write alone shows an error box.
// Exceptions other than ReportError pass through to the caller.
template<class Write>
bool exportFile(QWidget *parent, const QString &caption, const QString &suggestedName,
                const QString &extension, const QString &filter, Write write)
{
    const QString path = chooseTarget(parent, caption, suggestedName, extension, filter);
    if (path.isEmpty())
        return false;
    try {
        write(path);
        return true;
    } catch (const ReportError &e) {
        showErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

void previewPrint(QWidget *parent, const std::vector<ReportDay> &days)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer.setDocName(reportTitle(days));
    printer.setCreator(QStringLiteral("Orvi Pastimo"));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Anteprima di stampa"));
    // Can run more than once, as the preview asks for its pages again when the page setup changes.
    // Holding days by reference works because the dialog lives no longer than this call.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&days](QPrinter *target) {
                         // Qt's frames are below: the error stops here.
                         try {
                             printReport(*target, days);
                         } catch (const ReportError &e) {
                             showErrorBox(QString::fromUtf8(e.what()));
                         }
                     });
    Dialogs::current().execDialog(dialog);
}

bool exportPdf(QWidget *parent, const std::vector<ReportDay> &days, const QString &suggestedName)
{
    return exportFile(parent, QStringLiteral("Esporta PDF"), suggestedName, QStringLiteral("pdf"),
                      QStringLiteral("Documenti PDF (*.pdf)"),
                      [&days](const QString &path) { writePdf(path, days); });
}

bool exportCsv(QWidget *parent, const std::vector<ReportDay> &days, const QString &suggestedName)
{
    return exportFile(parent, QStringLiteral("Esporta CSV"), suggestedName, QStringLiteral("csv"),
                      QStringLiteral("Testo CSV (*.csv)"),
                      [&days](const QString &path) { writeCsv(path, days); });
}

} // namespace pastimo
