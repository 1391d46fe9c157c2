/*
 * Paints the report on a printer that the caller has already set up, and reports a printer or file
 * that cannot be opened as a ReportError.
 */
#include "core/report/ReportParts.h"
#include "gui/report/ReportActions.h"

#include <QPainter>
#include <QPrinter>

namespace pastimo {

void printReport(QPrinter &printer, const std::vector<ReportDay> &days)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        // The message names the output file when printing to one, otherwise the printer.
        const QString target =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw ReportError(
            QStringLiteral("La stampa non è partita. Controllare la stampante o il file scelto "
                           "e riprovare. (\"%1\" non accetta il documento)")
                .arg(target)
                .toStdString());
    }
    paintReport(painter, printer, days);
    // Ending the painter finishes the document; if paintReport throws, the painter's destructor
    // ends it instead.
    painter.end();
}

} // namespace pastimo
