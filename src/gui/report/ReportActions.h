// Printing, the print preview and the file exports of the report, as the windows use them.
#pragma once

#include "core/report/Report.h"

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace pastimo {

// Prints on the printer as it is set up (page size, margins, output file). Throws ReportError.
void printReport(QPrinter &printer, const std::vector<ReportDay> &days);

// The window's actions: boxes and the file dialog go through Dialogs, errors are shown there.
// The print preview, from which the system print dialog prints.
void previewPrint(QWidget *parent, const std::vector<ReportDay> &days);
// The preview as it opens: most of the screen's free area, the page fitted to its width, the
// print action first on the tool bar and on a default "Stampa..." button (Enter, Ctrl+P).
void arrangePreview(QPrintPreviewDialog &dialog);
// Ask for a file name (the extension added when missing), ask before replacing a file, write.
// True when a file was written.
bool exportPdf(QWidget *parent, const std::vector<ReportDay> &days, const QString &suggestedName);
bool exportCsv(QWidget *parent, const std::vector<ReportDay> &days, const QString &suggestedName);

} // namespace pastimo
