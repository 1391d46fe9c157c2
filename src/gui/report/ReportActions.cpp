/*
 * Lets the user preview and print a report or write it to a PDF or CSV file. Both exports go
 * through one shared routine that settles the target path, runs the writer it is handed and turns
 * a ReportError into an error box. The preview sets up an A4 printer, hands each paint request to
 * printReport, and arranges its dialog before running it. File choice and dialog execution go
 * through Dialogs::current().
 */
#include "gui/report/ReportActions.h"
#include "arith/Errors.h"
#include "core/report/ReportParts.h"

#include "gui/platform/Dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

namespace pastimo {

namespace {

// An empty name stays empty, so a cancelled choice is not turned into a bare ".pdf". The check
// ignores letter case and looks only at the end: for "pdf", "marzo.PDF" is kept, while "dati.csv"
// becomes "dati.csv.pdf".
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
    // The extension goes on before the existence check, so the question concerns the file that
    // will really be written: typing "marzo" asks about an existing "marzo.pdf".
    const QString path = withExtension(chosen, extension);
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() &&
        !askYesNo(QStringLiteral("Il file \"%1\" esiste già. Sostituirlo?").arg(info.fileName())))
        return {};
    return path;
}

// False covers both a cancelled choice and a failed write; only the failure shows a box.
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
        showErrorBox(QString::fromUtf8(messageOf(e)));
        return false;
    }
}

// The preview's own action of the given (untranslated) text, as the dialog names it.
QAction *previewAction(QPrintPreviewDialog &dialog, const char *text)
{
    // Action texts are translated by Qt, so the source text is translated in the same context
    // before comparing; a plain English comparison would fail in a localized program. Callers must
    // handle the null returned when nothing matches.
    const QString name = QCoreApplication::translate("QPrintPreviewDialog", text);
    for (QAction *action : dialog.findChildren<QAction *>()) {
        if (action->text() == name)
            return action;
    }
    return nullptr;
}

} // namespace

void arrangePreview(QPrintPreviewDialog &dialog)
{
    // Most of the screen's free area, the page as wide as the view: a page reads at about its
    // printed size on a small screen.
    const QScreen *screen =
        dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        // Multiplying before dividing keeps the integer arithmetic exact enough: a free area of
        // 1366 by 728 gives 1229 by 655, while 9 / 10 alone would be 0.
        const QSize size(free.width() * 9 / 10, free.height() * 9 / 10);
        dialog.resize(size);
        dialog.move(free.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (QAction *fitWidth = previewAction(dialog, "Fit width"))
        fitWidth->trigger();

    // Without this action there is nothing to trigger, so the button row is left out too; the size
    // and the fitted width already set remain.
    QAction *print = previewAction(dialog, "Print");
    if (!print)
        return;
    // First on the tool bar, where no narrow window hides it.
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        const QList<QAction *> actions = bar->actions();
        if (!actions.isEmpty() && actions.front() != print) {
            // The list was copied before the removal, so its front is still the former first
            // action, and the separator lands between it and the print action.
            bar->removeAction(print);
            bar->insertAction(actions.front(), print);
            bar->insertSeparator(actions.front());
        }
    }
    print->setShortcut(QKeySequence::Print);
    print->setToolTip(QStringLiteral("Stampa (Ctrl+P)"));

    // A button row below the page: "Stampa" is the default, so Enter prints.
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->setObjectName(QStringLiteral("pulsantiAnteprima"));
    QPushButton *printButton =
        buttons->addButton(QStringLiteral("Stampa..."), QDialogButtonBox::AcceptRole);
    printButton->setObjectName(QStringLiteral("stampa"));
    printButton->setAccessibleName(QStringLiteral("Stampa"));
    printButton->setToolTip(QStringLiteral("Sceglie la stampante e stampa (Invio, Ctrl+P)"));
    printButton->setDefault(true);
    QPushButton *close = buttons->addButton(QStringLiteral("Chiudi"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("chiudi"));
    close->setAccessibleName(QStringLiteral("Chiudi l'anteprima"));
    // An auto-default button takes over Enter when it gets the focus; switching that off here
    // leaves Enter to the print button.
    close->setAutoDefault(false);
    QObject::connect(printButton, &QPushButton::clicked, print, &QAction::trigger);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (QLayout *layout = dialog.layout()) {
        layout->addWidget(buttons);
        layout->setContentsMargins(layout->contentsMargins().left(),
                                   layout->contentsMargins().top(),
                                   layout->contentsMargins().right(), 9);
    }
}

void previewPrint(QWidget *parent, const std::vector<ReportDay> &days)
{
    // Declared before the dialog, which keeps a pointer to it, so that it is destroyed after the
    // dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer.setDocName(reportTitle(days));
    printer.setCreator(QStringLiteral("Orvi Pastimo"));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Anteprima di stampa"));
    // The signal comes for the preview pages and again for the actual printing, so both take the
    // same path. The days are captured by reference and must outlive the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&days](QPrinter *target) {
                         // Qt's frames are below: the error stops here.
                         try {
                             printReport(*target, days);
                         } catch (const ReportError &e) {
                             showErrorBox(QString::fromUtf8(messageOf(e)));
                         }
                     });
    arrangePreview(dialog);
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
