// Pages of a day or a span of days for printing and PDF, and their CSV export.
#pragma once

#include "arith/Errors.h"
#include "core/diary/Composition.h"
#include "core/diary/DaySummary.h"

#include <QDate>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <vector>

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

// A report that could not be printed or written; the message is Italian (UTF-8), says what
// happened and what to do, with the system's own words in parentheses.
class ReportError : public Error
{
public:
    using Error::Error;
};

// "martedì 15 dicembre 2026": the program's own Italian names, whatever the system's locale.
QString longItalianDate(QDate date);

// One day: its page(s). A span: a first page with the days' totals and the span's averages,
// then each day from a new page. Laid out on A4 at the screen's resolution; printing lays it
// out again on the printer's page.
std::unique_ptr<QTextDocument> reportDocument(const std::vector<ReportDay> &days);

// A4 PDF, written whole or not at all. Throws ReportError.
void writePdf(const QString &path, const std::vector<ReportDay> &days);
// UTF-8 with a byte order mark, ';' between cells and always a decimal comma, as Italian
// spreadsheets read it; written whole or not at all. Throws ReportError.
void writeCsv(const QString &path, const std::vector<ReportDay> &days);

} // namespace pastimo
