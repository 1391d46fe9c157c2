/*
 * Draws two charts over one span of days, kcal bars with a requirement line above and a weight
 * line below, and answers tooltips for the day under the mouse. setSpan turns the days into
 * points_, sorted with one point per date, and works out both axes; painting and tooltips read
 * that state without changing it. Geometry is not kept: layout() derives it anew from the size,
 * the font and the axis labels, so drawing and hit testing agree. Both plots share their left edge
 * and width, which lets one day-to-x mapping serve both. Amounts are integers in ten-thousandths,
 * 10000 being 1 kcal or 1 kg.
 */
#include "gui/diary/DiaryCharts.h"

#include "arith/Errors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineF>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pastimo {

namespace {

constexpr int kMargin = 8;
constexpr int kTickGap = 6;   // between an axis and its labels
constexpr int kPanelGap = 14; // between the two charts
constexpr int kTickLength = 3;
// Narrower days share pixel columns, each showing the mean of its days: ten years of days then
// cost one bar per column, not one per day.
constexpr double kMinDayWidth = 3.0;
// Days at least this wide show the weight's points as dots.
constexpr double kDotDayWidth = 8.0;

constexpr QRgb kBackground = 0xffffffff;
constexpr QRgb kGrid = 0xffe3e7ec;
constexpr QRgb kAxisLine = 0xff9aa3ad;
constexpr QRgb kText = 0xff333333;

// The smallest tick steps roundAxis may choose. Without them a very narrow range would give steps
// of a few ten-thousandths and labels with four decimals.
constexpr std::int64_t kKcalMinStep = 10000;        // 1 kcal
constexpr std::int64_t kWeightMinStep = 1000;       // 0.1 kg
constexpr std::int64_t kDefaultKcalHigh = 20000000; // 2000 kcal, when there is nothing to show
constexpr std::int64_t kDefaultWeightLow = 600000;
constexpr std::int64_t kDefaultWeightHigh = 900000;
constexpr std::int64_t kOneKilogram = 10000;

// Values are drawn no further out than this: the axis arithmetic stays well within 64 bits.
constexpr std::int64_t kDrawLimit = std::numeric_limits<std::int64_t>::max() / 16;

// Used both for the axis range and for what is drawn, so a clamped amount still lies on its axis.
// Tooltips format the amount as it is, unclamped.
std::int64_t drawable(Currency value)
{
    return std::clamp(value.raw, -kDrawLimit, kDrawLimit);
}

// The amount a text holds when it is one above zero: requirements and weights that are no
// amount are left out of the lines.
std::optional<Currency> positiveAmount(const QString &text)
{
    // Text that does not parse raises ConversionError and ends as nullopt, just like zero or a
    // negative amount, so one bad entry does not stop the chart.
    try {
        const Currency value = ParseCurrency(text.toStdString());
        if (value.raw > 0)
            return value;
    } catch (const ConversionError &) {
    }
    return std::nullopt;
}

// The multiple of step at or below value; step must be positive. Integer division rounds towards
// zero, so a negative value with a remainder needs one step less: -15000 by 10000 gives q = -1,
// corrected to -2, hence -20000.
std::int64_t floorTo(std::int64_t value, std::int64_t step)
{
    const std::int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// The mirror of floorTo: here positive values with a remainder need one more step. 15000 by 10000
// gives 20000, while -15000 gives -10000 from the division alone.
std::int64_t ceilTo(std::int64_t value, std::int64_t step)
{
    const std::int64_t q = value / step;
    return (value % step != 0 && value > 0 ? q + 1 : q) * step;
}

// The decimals needed to write multiples of step exactly, from 0 to 4. 10000 divides by the first
// unit and gives 0; 5000 does not, but divides by 1000, so it gives 1.
int decimalsOf(std::int64_t step)
{
    int decimals = 0;
    for (std::int64_t unit = 10000; unit > 1 && step % unit != 0; unit /= 10)
        ++decimals;
    return decimals;
}

// An axis over low..high with about `ticks` steps of 1, 2 or 5 times a power of ten.
DiaryCharts::Axis roundAxis(std::int64_t low, std::int64_t high, std::int64_t minStep, int ticks)
{
    // The range split into the wished number of ticks, before rounding up to a neat step. For 0 to
    // 20000000 with 5 ticks this is 4000000; the loop below then picks 5000000, so the labels run
    // 0, 500, 1000, 1500, 2000.
    const std::int64_t rough = std::max<std::int64_t>((high - low) / ticks, minStep);
    std::int64_t step = 0;
    // Multiples are tried in rising order, so the first one that reaches rough is the smallest
    // neat step. Setting step ends the outer loop too, as the break leaves just the inner one.
    for (std::int64_t power = 1; step == 0; power *= 10) {
        for (const std::int64_t multiple : {1, 2, 5}) {
            if (multiple * power >= rough) {
                step = multiple * power;
                break;
            }
        }
    }
    DiaryCharts::Axis axis;
    axis.low = Currency{floorTo(low, step)};
    axis.high = Currency{ceilTo(high, step)};
    // A range that falls on a single multiple would have no height, and yOf divides by that
    // height.
    if (axis.high == axis.low)
        axis.high.raw += step;
    axis.step = Currency{step};
    axis.decimals = decimalsOf(step);
    return axis;
}

// Maps a raw amount to a height in the plot, high at the top edge and low one pixel below the last
// row. With top 100, height 200 and an axis of 0 to 2000, the value 500 gives t = 0.25 and y =
// 250. It takes a double because shared columns pass means, and it needs high above low, which
// roundAxis ensures.
double yOf(const QRect &plot, const DiaryCharts::Axis &axis, double raw)
{
    const double span = static_cast<double>(axis.high.raw - axis.low.raw);
    const double t = (raw - static_cast<double>(axis.low.raw)) / span;
    return plot.top() + plot.height() - t * plot.height();
}

// Label strides in days, roughly week, fortnight, month, quarter, half year, year; then doubled.
constexpr std::array<qint64, 11> kStrides = {1, 2, 3, 7, 14, 30, 61, 91, 182, 365, 730};

// Exactly 1 takes the singular; 0 takes the plural like any other count.
QString countText(qint64 count, const char *one, const char *many)
{
    return QString::number(count) + u' ' + QString::fromUtf8(count == 1 ? one : many);
}

} // namespace

// One label per tick from low to high, both included, since roundAxis makes both multiples of
// step. drawValueAxis walks the same values in the same order, so the two must stay in step.
QStringList DiaryCharts::Axis::labels() const
{
    QStringList out;
    // A step of zero or less would never carry v past high, and the loop would not end.
    if (step.raw <= 0)
        return out;
    for (std::int64_t v = low.raw; v <= high.raw; v += step.raw)
        out.append(QString::fromStdString(FormatCurrencyFixed(Currency{v}, decimals)));
    return out;
}

// The rectangles of one moment in widget coordinates. The two plots differ in top and height but
// not in left or width.
struct DiaryCharts::Layout
{
    QRect kcalTitle;
    QRect kcalPlot;
    QRect weightTitle;
    QRect weightPlot;
};

DiaryCharts::DiaryCharts(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Grafici del diario"));
    // Qt does not clear the background for such a widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Gives the axes their default ranges, so that the widget can be painted before it has a
    // period.
    setSpan({}, {}, {});
}

// Replaces the whole content: filters and sorts the days, then derives the axes and the accessible
// text from them. An invalid end of the span leaves no days, and the default axes are shown.
void DiaryCharts::setSpan(QDate from, QDate to, std::vector<DiaryDay> days)
{
    if (from.isValid() && to.isValid() && to < from)
        std::swap(from, to);
    from_ = from;
    to_ = to;

    std::vector<Point> points;
    if (dayCount() > 0) {
        points.reserve(days.size());
        for (DiaryDay &day : days) {
            if (day.date.isValid() && day.date >= from_ && day.date <= to_) {
                points.push_back({day.date, day.kcal, positiveAmount(day.requirement),
                                  positiveAmount(day.weight)});
            }
        }
    }
    // Stable, so that entries of the same date keep the order they came in and the loop below lets
    // the last one win. The strictly rising dates that result are needed by the binary search in
    // pointAt and by the grouping into columns in paintEvent.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point &a, const Point &b) { return a.date < b.date; });
    points_.clear();
    for (Point &point : points) {
        if (!points_.empty() && points_.back().date == point.date)
            points_.back() = std::move(point);
        else
            points_.push_back(std::move(point));
    }

    // The kcal range starts from 0 and can only widen, so zero is on the axis and the bars have a
    // base line to stand on.
    std::int64_t kcalLow = 0;
    std::int64_t kcalHigh = 0;
    // Started the wrong way round on purpose: if no point has a weight, low stays above high, and
    // the test below picks the default range.
    std::int64_t weightLow = std::numeric_limits<std::int64_t>::max();
    std::int64_t weightHigh = std::numeric_limits<std::int64_t>::min();
    for (const Point &point : points_) {
        kcalLow = std::min(kcalLow, drawable(point.kcal));
        kcalHigh = std::max(kcalHigh, drawable(point.kcal));
        // Requirements are above zero here, so they can raise the top of the axis but never lower
        // its bottom.
        if (point.requirement)
            kcalHigh = std::max(kcalHigh, drawable(*point.requirement));
        if (point.weight) {
            weightLow = std::min(weightLow, drawable(*point.weight));
            weightHigh = std::max(weightHigh, drawable(*point.weight));
        }
    }
    // As low is at most 0 and high at least 0, they are equal only when both are 0, that is when
    // there is nothing to scale to.
    if (kcalLow == kcalHigh)
        kcalHigh = kDefaultKcalHigh;
    if (weightLow > weightHigh) {
        weightLow = kDefaultWeightLow;
        weightHigh = kDefaultWeightHigh;
    } else {
        // Room above and below, so that the line keeps off the chart's edges.
        const std::int64_t room = weightLow == weightHigh
                                      ? kOneKilogram
                                      : std::max((weightHigh - weightLow) / 10, kWeightMinStep);
        // Weights from 70 to 72 kg get 0.2 kg on each side, 69.8 to 72.2, which roundAxis widens
        // to 69 to 73 in steps of 1 kg. A single weight of 70 kg gets 1 kg on each side and steps
        // of 0.5 kg.
        weightLow -= room;
        weightHigh += room;
    }
    kcalAxis_ = roundAxis(kcalLow, kcalHigh, kKcalMinStep, 5);
    weightAxis_ = roundAxis(weightLow, weightHigh, kWeightMinStep, 4);

    if (dayCount() > 0) {
        // The count is of points_, so dates given twice count once and days outside the span not
        // at all.
        setAccessibleDescription(QStringLiteral("Kcal al giorno e peso dal %1 al %2: %3.")
                                     .arg(from_.toString(u"dd/MM/yyyy"),
                                          to_.toString(u"dd/MM/yyyy"),
                                          countText(static_cast<qint64>(points_.size()),
                                                    "giornata salvata", "giornate salvate")));
    } else {
        setAccessibleDescription(QStringLiteral("Nessun periodo scelto."));
    }
    update();
}

// Both ends count, so a span from a day to itself is 1. The result 0 stands for no period, and
// callers test it before dividing by it.
qint64 DiaryCharts::dayCount() const
{
    return from_.isValid() && to_.isValid() ? from_.daysTo(to_) + 1 : 0;
}

DiaryCharts::Layout DiaryCharts::layout() const
{
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    // The widest label of either axis sets the left edge of both plots; with an edge each, the
    // same day would stand at different places in the two charts.
    int labelWidth = 0;
    for (const QString &label : kcalAxis_.labels() + weightAxis_.labels())
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
    const int left = kMargin + labelWidth + kTickGap;
    // Room for half a date label past the last day.
    const int right = width() - kMargin - metrics.horizontalAdvance(QStringLiteral("00/00")) / 2;
    // At least one pixel, however narrow the widget, so that the width of a day stays above zero
    // where dayAt divides by it.
    const int plotWidth = std::max(right - left, 1);
    const int titleHeight = line + line / 2 + 2; // the top tick label reaches half a line up
    const int dateHeight = kTickGap + line;
    const int fixed = 2 * kMargin + 2 * titleHeight + 2 * dateHeight + kPanelGap;
    // The height left for the plots, three fifths of it for kcal. With a height of 420 and a line
    // of 16, the titles take 26 each and the dates 22 each, fixed is 126 and free 294: 176 for
    // kcal and 118 for weight.
    const int free = std::max(height() - fixed, 2);
    const int kcalHeight = std::max(free * 3 / 5, 1);

    Layout out;
    int y = kMargin;
    out.kcalTitle = QRect(kMargin, y, width() - 2 * kMargin, line);
    y += titleHeight;
    out.kcalPlot = QRect(left, y, plotWidth, kcalHeight);
    y += kcalHeight + dateHeight + kPanelGap;
    out.weightTitle = QRect(kMargin, y, width() - 2 * kMargin, line);
    y += titleHeight;
    out.weightPlot = QRect(left, y, plotWidth, std::max(free - kcalHeight, 1));
    return out;
}

QRect DiaryCharts::kcalPlot() const
{
    return layout().kcalPlot;
}

QRect DiaryCharts::weightPlot() const
{
    return layout().weightPlot;
}

// The middle of the day's slot, hence the 0.5. With left 50, width 300 and 30 days, a day is 10
// wide and the third day is at 50 + 2.5 * 10 = 75.
double DiaryCharts::dayX(QDate date) const
{
    const QRect plot = kcalPlot();
    const qint64 count = dayCount();
    if (count == 0)
        return plot.left();
    const double dayWidth = static_cast<double>(plot.width()) / static_cast<double>(count);
    return plot.left() + (static_cast<double>(from_.daysTo(date)) + 0.5) * dayWidth;
}

// The reverse of dayX: any x within a day's slot gives that day, and an x outside the plot gives
// an invalid date. With left 50 and days 10 wide, 75 gives offset 2, the third day.
QDate DiaryCharts::dayAt(int x) const
{
    const qint64 count = dayCount();
    const QRect plot = kcalPlot();
    if (count == 0 || x < plot.left() || x > plot.right())
        return {};
    const double dayWidth = static_cast<double>(plot.width()) / static_cast<double>(count);
    const auto offset = static_cast<qint64>((x - plot.left()) / dayWidth);
    // The limit guards the last pixels, where rounding in the division must not lead to a day past
    // the end.
    return from_.addDays(std::min(offset, count - 1));
}

// Returns nullptr when the date has no point. The pointer goes into points_, so it holds until the
// next setSpan.
const DiaryCharts::Point *DiaryCharts::pointAt(QDate date) const
{
    const auto it = std::lower_bound(points_.begin(), points_.end(), date,
                                     [](const Point &p, QDate d) { return p.date < d; });
    return it != points_.end() && it->date == date ? &*it : nullptr;
}

QSize DiaryCharts::sizeHint() const
{
    return {640, 420};
}

QSize DiaryCharts::minimumSizeHint() const
{
    // As wide as the kcal chart's title beside its legend, at the current font.
    const QFontMetrics metrics(font());
    // The title is drawn bold and has to be measured bold, as bold text is usually wider.
    QFont titleFont = font();
    titleFont.setBold(true);
    int width =
        2 * kMargin + QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("Kcal al giorno"));
    // Each legend item: its text, a gap, its swatch (a square or a line) and the gap before it.
    width += metrics.horizontalAdvance(QStringLiteral("Kcal mangiate")) + 4 + 10 + 14;
    // The gaps and swatch widths repeat those in drawLegendItem; a change there has to be made
    // here too, or title and legend may overlap at the smallest width.
    width += metrics.horizontalAdvance(QStringLiteral("Fabbisogno")) + 4 + 16 + 14;
    width += metrics.horizontalAdvance(QStringLiteral("Peso")) + 4 + 16 + 14;
    return {std::max(320, width), 240};
}

namespace {

// What a day, or a pixel column of days, shows.
struct Column
{
    qint64 key = 0; // day offset, or pixel column
    qint64 lastDay = 0;
    // The first and last of the column's days that have a requirement.
    qint64 firstRequirementDay = 0;
    qint64 lastRequirementDay = 0;
    // The left and right edges of the bar, in widget coordinates.
    double x0 = 0;
    double x1 = 0;
    // Sums over the column's days, divided by the counts below when drawn. count is at least 1
    // because a column is made for a point, but the other two counts can be 0 and must be tested
    // first.
    double kcal = 0;
    double requirement = 0;
    double weight = 0;
    int count = 0;
    int requirementCount = 0;
    int weightCount = 0;

    double middle() const { return (x0 + x1) / 2; }
};

void drawValueAxis(QPainter &painter, const QRect &plot, const DiaryCharts::Axis &axis)
{
    const QFontMetrics metrics(painter.font());
    const QStringList labels = axis.labels();
    // Moves on by one step per label, matching how labels() made them.
    std::int64_t value = axis.low.raw;
    for (const QString &label : labels) {
        const int y = qRound(yOf(plot, axis, static_cast<double>(value)));
        painter.setPen(QColor(kGrid));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(QColor(kText));
        const QRect box(kMargin, y - metrics.height() / 2, plot.left() - kTickGap - kMargin,
                        metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, label);
        value += axis.step.raw;
    }
    painter.setPen(QColor(kAxisLine));
    // Ends one pixel below the plot, because that is where yOf places the axis's lowest value.
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom() + 1);
    // The base line is at zero where the axis contains it, and otherwise at the nearest end: a
    // weight axis of 69 to 73 gets it along the bottom.
    const double zero = std::clamp<double>(0.0, static_cast<double>(axis.low.raw),
                                           static_cast<double>(axis.high.raw));
    const int base = qRound(yOf(plot, axis, zero));
    painter.drawLine(plot.left(), base, plot.right(), base);
}

// Draws from right to left and moves right past the item and its gap, ready for the next call.
// Calls therefore come in the reverse of the order read on screen.
void drawLegendItem(QPainter &painter, int &right, int y, int height, QRgb colour, bool bar,
                    const QString &text)
{
    const QFontMetrics metrics(painter.font());
    const int textWidth = metrics.horizontalAdvance(text);
    painter.setPen(QColor(kText));
    painter.drawText(QRect(right - textWidth, y, textWidth, height), Qt::AlignVCenter, text);
    right -= textWidth + 4;
    const int middle = y + height / 2;
    if (bar) {
        painter.fillRect(QRect(right - 10, middle - 5, 10, 10), QColor(colour));
        right -= 10;
    } else {
        painter.setPen(QPen(QColor(colour), 2));
        painter.drawLine(right - 16, middle, right, middle);
        right -= 16;
    }
    right -= 14;
}

// Segments of a line two pixels wide. Those no wider than a pixel column or two, as ten years
// of days give, are filled as the column's span: stroking thousands of short antialiased
// segments cost tens of milliseconds, a span costs one rectangle.
void drawLine(QPainter &painter, const QList<QLineF> &segments, QRgb colour)
{
    QList<QLineF> stroked;
    // Off for the filled spans, which then keep sharp pixel edges. The function leaves
    // antialiasing on, so a caller that wants it off must set it again.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QLineF &segment : segments) {
        const double left = std::min(segment.x1(), segment.x2());
        const double right = std::max(segment.x1(), segment.x2());
        if (right - left > 2.0) {
            stroked.append(segment);
            continue;
        }
        // One pixel on either side of the segment gives a level one the same thickness of two as
        // the stroked lines.
        const double top = std::min(segment.y1(), segment.y2()) - 1.0;
        const double bottom = std::max(segment.y1(), segment.y2()) + 1.0;
        // A vertical segment has no width and would vanish without the minimum of one pixel.
        painter.fillRect(QRectF(left, top, std::max(right - left, 1.0), bottom - top),
                         QColor(colour));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The segments are drawn apart from each other; square caps lengthen each by half the pen's
    // width, which closes the notches where two meet.
    painter.setPen(QPen(QColor(colour), 2, Qt::SolidLine, Qt::SquareCap));
    painter.drawLines(stroked);
}

} // namespace

// Paints back to front: background, titles and legend, axes, dates, bars, requirement line, weight
// line. What comes later covers what came before, so the requirement stays visible across the
// bars.
void DiaryCharts::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(kBackground));
    const Layout l = layout();
    const QFontMetrics metrics(font());

    QFont titleFont = font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(QColor(kText));
    painter.drawText(l.kcalTitle, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Kcal al giorno"));
    painter.drawText(l.weightTitle, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Peso (kg)"));
    painter.setFont(font());
    int legendRight = l.kcalTitle.right();
    drawLegendItem(painter, legendRight, l.kcalTitle.top(), l.kcalTitle.height(), weightColor,
                   false, QStringLiteral("Peso"));
    drawLegendItem(painter, legendRight, l.kcalTitle.top(), l.kcalTitle.height(), requirementColor,
                   false, QStringLiteral("Fabbisogno"));
    drawLegendItem(painter, legendRight, l.kcalTitle.top(), l.kcalTitle.height(), barColor, true,
                   QStringLiteral("Kcal mangiate"));

    drawValueAxis(painter, l.kcalPlot, kcalAxis_);
    drawValueAxis(painter, l.weightPlot, weightAxis_);

    const qint64 count = dayCount();
    const double dayWidth =
        count > 0 ? static_cast<double>(l.kcalPlot.width()) / static_cast<double>(count) : 0;

    // Dates under both charts, as many as fit side by side.
    if (count > 0) {
        // Past a year the same day and month come round again, so the dates need their year.
        const bool withYear = count > 366;
        const QString format = withYear ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM");
        const int labelWidth = metrics.horizontalAdvance(withYear ? QStringLiteral("00/00/00")
                                                                  : QStringLiteral("00/00")) +
                               10;
        // The shortest stride whose labels fit side by side. With days 2 pixels wide and labels of
        // 45, 14 days give 28 and are too narrow, 30 days give 60 and are taken.
        qint64 stride = kStrides.back();
        for (const qint64 candidate : kStrides) {
            if (static_cast<double>(candidate) * dayWidth >= labelWidth) {
                stride = candidate;
                break;
            }
        }
        // Reached with a change only when even 730 days are too narrow. It ends because a day is
        // wider than zero when there is a period.
        while (static_cast<double>(stride) * dayWidth < labelWidth)
            stride *= 2;
        for (const QRect &plot : {l.kcalPlot, l.weightPlot}) {
            const int top = plot.bottom() + 1;
            for (qint64 i = 0; i < count; i += stride) {
                const int x = qRound(plot.left() + (static_cast<double>(i) + 0.5) * dayWidth);
                painter.setPen(QColor(kAxisLine));
                painter.drawLine(x, top, x, top + kTickLength);
                painter.setPen(QColor(kText));
                QRect box(x - labelWidth / 2, top + kTickGap, labelWidth, metrics.height());
                // Keeps the first and last dates inside the widget. The inner maximum stops the
                // upper bound falling below 0, which std::clamp does not allow, when the widget is
                // narrower than a label.
                box.moveLeft(std::clamp(box.left(), 0, std::max(0, width() - labelWidth)));
                painter.drawText(box, Qt::AlignCenter, from_.addDays(i).toString(format));
            }
        }
    }

    // The axes and dates are already drawn, so an empty period still shows its frame, with the
    // message on a patch of background that hides the grid behind it.
    if (points_.empty()) {
        const QString message = QStringLiteral("Nessuna giornata salvata in questo periodo");
        QRect box = metrics.boundingRect(message).adjusted(-10, -6, 10, 6);
        box.moveCenter(l.kcalPlot.center());
        painter.fillRect(box, QColor(kBackground));
        painter.setPen(QColor(kText));
        painter.drawText(box, Qt::AlignCenter, message);
        return;
    }

    // The days as columns: one per day, or one per pixel column for narrow days.
    std::vector<Column> columns;
    columns.reserve(
        std::min<std::size_t>(points_.size(), static_cast<std::size_t>(l.kcalPlot.width()) + 1));
    const bool shared = dayWidth < kMinDayWidth;
    const double left = l.kcalPlot.left();
    for (const Point &point : points_) {
        const qint64 offset = from_.daysTo(point.date);
        const auto day = static_cast<double>(offset);
        // With days half a pixel wide, days 4 and 5 both give key 2 and share a column. The points
        // are sorted by date, so equal keys follow each other and comparing with the last column
        // is enough.
        const qint64 key = shared ? static_cast<qint64>(day * dayWidth) : offset;
        if (columns.empty() || columns.back().key != key) {
            Column column;
            column.key = key;
            // A bar of its own takes the middle 70 per cent of its day, leaving gaps: for day 2 at
            // 10 pixels a day, from left + 21.5 to left + 28.5.
            column.x0 = shared ? left + static_cast<double>(key) : left + (day + 0.15) * dayWidth;
            columns.push_back(column);
        }
        Column &column = columns.back();
        column.lastDay = offset;
        // Shared columns reach to the next one, with no gap between days that follow each other.
        column.x1 = shared ? std::max(std::floor(left + (day + 1) * dayWidth), column.x0 + 1)
                           : left + (day + 0.85) * dayWidth;
        // Summed as doubles, since adding up many amounts near the drawing limit could overflow
        // 64-bit integers.
        column.kcal += static_cast<double>(drawable(point.kcal));
        ++column.count;
        if (point.requirement) {
            if (column.requirementCount == 0)
                column.firstRequirementDay = offset;
            column.lastRequirementDay = offset;
            column.requirement += static_cast<double>(drawable(*point.requirement));
            ++column.requirementCount;
        }
        if (point.weight) {
            column.weight += static_cast<double>(drawable(*point.weight));
            ++column.weightCount;
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    // Zero is within the kcal axis, as setSpan starts the range from it, so this line lies inside
    // the plot.
    const int base = qRound(yOf(l.kcalPlot, kcalAxis_, 0));
    for (const Column &column : columns) {
        const int top = qRound(yOf(l.kcalPlot, kcalAxis_, column.kcal / column.count));
        const int x0 = qRound(column.x0);
        const int x1 = std::max(qRound(column.x1), x0 + 1);
        // A mean that rounds to the base line gets no bar. The minimum and maximum let a negative
        // mean hang below the base, and the 1 is taken off because a QRect made from two points
        // includes both corners.
        if (top != base)
            painter.fillRect(
                QRect(QPoint(x0, std::min(top, base)), QPoint(x1 - 1, std::max(top, base) - 1)),
                QColor(barColor));
    }

    // The requirement joins neighbouring days that have one, and reaches across the bars at the
    // ends of each run: a day alone shows a dash over its bar.
    const double half = std::max(dayWidth * 0.35, 3.0);
    // Divides by requirementCount, so it may be called only for columns that have a requirement.
    const auto pointOf = [&](const Column &c) {
        return QPointF(c.middle(), yOf(l.kcalPlot, kcalAxis_, c.requirement / c.requirementCount));
    };
    // Columns c and c + 1 are joined when their requirements are of days that follow each other.
    const auto joined = [&](std::size_t c) {
        // A column whose last requirement is on day 5 joins one whose first is on day 6, but not
        // one that starts on day 7. The size test comes first, so the last column never reads past
        // the end.
        return c + 1 < columns.size() && columns[c].requirementCount > 0 &&
               columns[c + 1].requirementCount > 0 &&
               columns[c + 1].firstRequirementDay == columns[c].lastRequirementDay + 1;
    };
    QList<QLineF> lines;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].requirementCount == 0)
            continue;
        const QPointF here = pointOf(columns[i]);
        const bool toNext = joined(i);
        if (toNext)
            lines.append(QLineF(here, pointOf(columns[i + 1])));
        // A dash to the left where a run begins, and below one to the right where it ends. A day
        // alone gets both: at 20 pixels a day, 7 on each side, which is the width of its bar.
        if (i == 0 || !joined(i - 1))
            lines.append(QLineF(here.x() - half, here.y(), here.x(), here.y()));
        if (!toNext)
            lines.append(QLineF(here.x(), here.y(), here.x() + half, here.y()));
    }
    drawLine(painter, lines, requirementColor);

    // The weight joins every day that has one, across the days without.
    QList<QPointF> weights;
    // Columns without a weight are left out before the segments are made, so each segment links
    // one weighed column to the next however far apart they are.
    for (const Column &column : columns) {
        if (column.weightCount > 0)
            weights.append(QPointF(column.middle(), yOf(l.weightPlot, weightAxis_,
                                                        column.weight / column.weightCount)));
    }
    lines.clear();
    for (qsizetype i = 1; i < weights.size(); ++i)
        lines.append(QLineF(weights[i - 1], weights[i]));
    drawLine(painter, lines, weightColor);
    // A single weight makes no segment and would not be seen at all without its dot, so it gets
    // one at any day width.
    if (dayWidth >= kDotDayWidth || weights.size() == 1) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(QColor(weightColor));
        painter.setPen(Qt::NoPen);
        for (const QPointF &point : weights)
            painter.drawEllipse(point, 2.5, 2.5);
    }
}

// The text for a position in the widget, empty outside the two plots and in the space between
// them. A day in the period without a point still gets a text that says so.
QString DiaryCharts::toolTipAt(QPoint position) const
{
    const Layout l = layout();
    const auto within = [&](const QRect &plot) {
        return position.y() >= plot.top() && position.y() <= plot.bottom();
    };
    if (!within(l.kcalPlot) && !within(l.weightPlot))
        return {};
    const QDate date = dayAt(position.x());
    if (!date.isValid())
        return {};
    const QString day = date.toString(u"dd/MM/yyyy");
    const Point *point = pointAt(date);
    if (!point)
        return day + QStringLiteral(": nessuna giornata salvata");
    QString text = day + QStringLiteral("\nKcal mangiate: ") +
                   QString::fromStdString(FormatCurrency(point->kcal));
    if (point->requirement)
        text += QStringLiteral("\nFabbisogno: ") +
                QString::fromStdString(FormatCurrency(*point->requirement));
    if (point->weight)
        text += QStringLiteral("\nPeso: ") +
                QString::fromStdString(FormatCurrency(*point->weight)) + QStringLiteral(" kg");
    return text;
}

// Tooltip events are dealt with here and do not reach the base class; where there is no text, a
// tip still showing for an earlier position is hidden.
bool DiaryCharts::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void DiaryCharts::changeEvent(QEvent *event)
{
    // Tick labels follow the decimal separator, which the application changes with the locale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        update();
    // The base class gets the event in every case, as it has its own work to do on font and locale
    // changes.
    QWidget::changeEvent(event);
}

} // namespace pastimo
