// What the report's pages, its printing and its CSV share: titles and the span's averages.
#pragma once

#include "core/report/Report.h"

#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace pastimo {

// The day's title: its long date, or "Giornata corrente" for the composition in the window.
QString dayTitle(const ReportDay &day);
// The document's title: the day's, or the span's with its first and last dates.
QString reportTitle(const std::vector<ReportDay> &days);

struct SpanAverages
{
    Nutrients day; // the average of the days' totals
    // Over the days whose profile gives a requirement; none when no day does.
    std::optional<Currency> requirement;
};
SpanAverages spanAverages(const std::vector<ReportDay> &days);

// Lays the report out on the device's printable area and paints it page by page, with the page
// numbers at the foot. Throws ReportError when the device takes no further page.
void paintReport(QPainter &painter, QPagedPaintDevice &device, const std::vector<ReportDay> &days);

} // namespace pastimo
