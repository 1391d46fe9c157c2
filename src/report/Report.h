// Pages of a day or a span of days for printing and PDF, and their CSV export.
#pragma once

#include "diary/Composition.h"
#include "diary/DaySummary.h"

#include <QDate>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <stdexcept>
#include <vector>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace pastimo {

struct ReportDay
{
    QDate date; // invalid: a composition that is no saved day
    Composition composition;
    DaySummary summary;
    // The title of a composition that is no saved day; empty: the one in the window now,
    // "Giornata corrente".
    QString title = {};
};

// A report that could not be printed or written; what() is the Italian message (UTF-8), which
// says what happened and what to do, with the system's own words in parentheses.
class ReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "martedì 15 dicembre 2026": the program's own Italian names, whatever the system's locale.
QString longItalianDate(QDate date);

// One day: its page(s). A span: a first page with the days' totals and the span's averages,
// then each day from a new page. Laid out on A4 at the screen's resolution; printing lays it
// out again on the printer's page.
std::unique_ptr<QTextDocument> reportDocument(const std::vector<ReportDay> &days);

// Prints on the printer as it is set up (page size, margins, output file). Throws ReportError.
void printReport(QPrinter &printer, const std::vector<ReportDay> &days);
// A4 PDF, written whole or not at all. Throws ReportError.
void writePdf(const QString &path, const std::vector<ReportDay> &days);
// UTF-8 with a byte order mark, ';' between cells and always a decimal comma, as Italian
// spreadsheets read it; written whole or not at all. Throws ReportError.
void writeCsv(const QString &path, const std::vector<ReportDay> &days);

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
