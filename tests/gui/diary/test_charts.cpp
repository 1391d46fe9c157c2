// The diary's charts, rendered offscreen and read back pixel by pixel: bars where days were
// saved, their heights, the requirement and weight lines, the axes' labels and the empty span.
// Qt's headers first: moc reads this file, and stumbles on libstdc++'s <compare> when it comes
// before them.
#include <QtTest>

#include "arith/DecimalSeparator.h"
#include "gui/diary/DiaryCharts.h"

#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <cstdlib>
#include <map>

using namespace pastimo;

namespace {

const QDate kFirst(2024, 12, 1);

QDate day(int n)
{
    return kFirst.addDays(n - 1);
}

DiaryDay saved(int n, std::int64_t kcal, const QString &requirement = {},
               const QString &weight = {})
{
    return DiaryDay{day(n), Currency{kcal * 10000}, requirement, weight};
}

QImage render(DiaryCharts &charts)
{
    QImage image(charts.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    charts.render(&image);
    return image;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The rows of a pixel column inside a plot that hold a colour: how many, and the topmost.
struct Run
{
    int count = 0;
    int top = -1;
};
Run colourIn(const QImage &image, int x, const QRect &plot, QRgb colour, int tolerance = 0)
{
    Run run;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        if (near(image.pixel(x, y), colour, tolerance)) {
            if (run.top < 0)
                run.top = y;
            ++run.count;
        }
    }
    return run;
}

// The y of a value on an axis, as a fraction of the plot from its bottom.
double yOf(const QRect &plot, const DiaryCharts::Axis &axis, std::int64_t raw)
{
    const double t =
        static_cast<double>(raw - axis.low.raw) / static_cast<double>(axis.high.raw - axis.low.raw);
    return plot.top() + plot.height() - t * plot.height();
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void init() { setDecimalSeparator(','); }

    void barsWhereDaysWereSaved();
    void requirementLine();
    void weightLine();
    void axisLabels_data();
    void axisLabels();
    void emptySpan();
    void titleBesideLegend_data();
    void titleBesideLegend();
    void tenYears();
    void toolTip();
};

void TestCharts::barsWhereDaysWereSaved()
{
    DiaryCharts charts;
    charts.resize(640, 420);
    // Given out of order, with day 5 twice (the last counts), a day on the span's last date and
    // a day outside the span.
    charts.setSpan(day(10), day(1),
                   {saved(9, 500), saved(5, 400), saved(3, 2000), saved(2, 1000), saved(5, 1500),
                    saved(10, 700), saved(11, 9000)});
    QCOMPARE(charts.from(), day(1));
    QCOMPARE(charts.to(), day(10));
    QCOMPARE(charts.kcalAxis().labels(), QStringList({"0", "500", "1000", "1500", "2000"}));

    const QImage image = render(charts);
    const QRect plot = charts.kcalPlot();
    std::map<int, Run> bars;
    for (int n = 1; n <= 10; ++n)
        bars[n] = colourIn(image, qRound(charts.dayX(day(n))), plot, DiaryCharts::barColor);
    for (int n : {1, 4, 6, 7, 8})
        QVERIFY2(bars[n].count == 0, qPrintable(QString::number(n)));
    for (int n : {2, 3, 5, 9, 10}) {
        QVERIFY2(bars[n].count > 0, qPrintable(QString::number(n)));
    }
    QVERIFY(bars[3].count > bars[5].count);
    QVERIFY(bars[5].count > bars[2].count);
    QVERIFY(bars[2].count > bars[10].count);
    QVERIFY(bars[10].count > bars[9].count);
    // Each bar reaches its value: 2000 kcal is the axis top, 1000 its middle.
    for (const auto &[n, kcal] : {std::pair{2, 1000}, {3, 2000}, {5, 1500}, {9, 500}, {10, 700}}) {
        const double expected = yOf(plot, charts.kcalAxis(), std::int64_t{kcal} * 10000);
        QVERIFY2(std::abs(bars[n].top - expected) <= 1.0,
                 qPrintable(QStringLiteral("day %1: top %2, expected %3")
                                .arg(n)
                                .arg(bars[n].top)
                                .arg(expected)));
    }
    // The bars stay within their day: the middle between two saved neighbours is free.
    const int between = qRound((charts.dayX(day(2)) + charts.dayX(day(3))) / 2);
    QCOMPARE(colourIn(image, between, plot, DiaryCharts::barColor).count, 0);
    // Nothing of the bars in the weight chart.
    QCOMPARE(
        colourIn(image, qRound(charts.dayX(day(3))), charts.weightPlot(), DiaryCharts::barColor)
            .count,
        0);
}

// The requirement is drawn at its height; days next to each other are joined, days apart are
// not (even with no saved day between), a day alone shows a dash, and a requirement that is no
// amount above zero is left out.
void TestCharts::requirementLine()
{
    DiaryCharts charts;
    charts.resize(640, 420);
    charts.setSpan(day(1), day(10),
                   {saved(2, 1000, "2000"), saved(3, 1200, "1600"), saved(6, 800, "1800"),
                    saved(8, 900, "abc"), saved(9, 900, "0")});
    const QImage image = render(charts);
    const QRect plot = charts.kcalPlot();
    const auto axis = charts.kcalAxis();
    const QRgb line = DiaryCharts::requirementColor;

    for (const auto &[n, kcal] : {std::pair{2, 2000}, {3, 1600}, {6, 1800}}) {
        const Run run = colourIn(image, qRound(charts.dayX(day(n))), plot, line, 40);
        QVERIFY2(run.count > 0, qPrintable(QString::number(n)));
        const double expected = yOf(plot, axis, std::int64_t{kcal} * 10000);
        QVERIFY2(std::abs(run.top - expected) <= 2.0,
                 qPrintable(QStringLiteral("day %1: line at %2, expected %3")
                                .arg(n)
                                .arg(run.top)
                                .arg(expected)));
    }
    // Joined from 2000 down to 1600 between days 2 and 3.
    const int between = qRound((charts.dayX(day(2)) + charts.dayX(day(3))) / 2);
    const Run joined = colourIn(image, between, plot, line, 40);
    QVERIFY(joined.count > 0);
    QVERIFY(joined.top > yOf(plot, axis, 20000000) && joined.top < yOf(plot, axis, 16000000));
    // Not joined to day 6 across the days not saved, nor drawn for days 8 and 9.
    for (int n : {1, 4, 5, 7, 8, 9, 10})
        QVERIFY2(colourIn(image, qRound(charts.dayX(day(n))), plot, line, 40).count == 0,
                 qPrintable(QString::number(n)));
}

// The weight line joins the days that have a weight, across those without; no amount and zero
// are left out; the axis fits the weights.
void TestCharts::weightLine()
{
    DiaryCharts charts;
    charts.resize(640, 420);
    charts.setSpan(day(1), day(10),
                   {saved(2, 1000, {}, "85"), saved(4, 1000, {}, "abc"), saved(5, 1000, {}, "0"),
                    saved(8, 1000, {}, "84,5")});
    QCOMPARE(charts.weightAxis().labels(), QStringList({"84,4", "84,6", "84,8", "85,0", "85,2"}));
    const QImage image = render(charts);
    const QRect plot = charts.weightPlot();
    const auto axis = charts.weightAxis();
    const QRgb line = DiaryCharts::weightColor;
    const std::pair<int, std::int64_t> points[] = {{2, 850000}, {5, 847500}, {8, 845000}};
    for (const auto &[n, raw] : points) {
        // Day 5's weight is not drawn: the line passes it on the way from day 2 to day 8.
        const Run run = colourIn(image, qRound(charts.dayX(day(n))), plot, line, 40);
        QVERIFY2(run.count > 0, qPrintable(QString::number(n)));
        QVERIFY2(std::abs(run.top - yOf(plot, axis, raw)) <= 2.5,
                 qPrintable(QStringLiteral("day %1: line at %2, expected %3")
                                .arg(n)
                                .arg(run.top)
                                .arg(yOf(plot, axis, raw))));
    }
    for (int n : {1, 9, 10})
        QCOMPARE(colourIn(image, qRound(charts.dayX(day(n))), plot, line, 40).count, 0);
    QCOMPARE(colourIn(image, qRound(charts.dayX(day(5))), charts.kcalPlot(), line, 40).count, 0);
}

// Round steps of 1, 2 or 5 times a power of ten, labelled with the separator in force and as
// many decimals as the step has.
void TestCharts::axisLabels_data()
{
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("weights"); // written with the separator
    QTest::addColumn<std::int64_t>("kcal");
    QTest::addColumn<QStringList>("weightLabels");
    QTest::addColumn<QStringList>("kcalLabels");

    QTest::newRow("comma") << ',' << QStringList{"84,3", "85,1"} << std::int64_t{2345}
                           << QStringList{"84,0", "84,5", "85,0", "85,5"}
                           << QStringList{"0", "500", "1000", "1500", "2000", "2500"};
    QTest::newRow("point") << '.' << QStringList{"84.3", "85.1"} << std::int64_t{2345}
                           << QStringList{"84.0", "84.5", "85.0", "85.5"}
                           << QStringList{"0", "500", "1000", "1500", "2000", "2500"};
    QTest::newRow("whole kilograms") << ',' << QStringList{"70", "92"} << std::int64_t{900}
                                     << QStringList{"60", "70", "80", "90", "100"}
                                     << QStringList{"0", "200", "400", "600", "800", "1000"};
    // One weight: a kilogram either side.
    QTest::newRow("one weight") << ',' << QStringList{"80"} << std::int64_t{40}
                                << QStringList{"79,0", "79,5", "80,0", "80,5", "81,0"}
                                << QStringList{"0", "10", "20", "30", "40"};
}

void TestCharts::axisLabels()
{
    QFETCH(char, separator);
    QFETCH(QStringList, weights);
    QFETCH(std::int64_t, kcal);
    QFETCH(QStringList, weightLabels);
    QFETCH(QStringList, kcalLabels);
    setDecimalSeparator(separator);

    std::vector<DiaryDay> days;
    for (int i = 0; i < weights.size(); ++i)
        days.push_back(saved(i + 1, kcal, {}, weights[i]));
    DiaryCharts charts;
    charts.setSpan(day(1), day(7), days);
    QCOMPARE(charts.weightAxis().labels(), weightLabels);
    QCOMPARE(charts.kcalAxis().labels(), kcalLabels);
}

// No day saved: the axes and, in the middle, the message saying so; no bars.
void TestCharts::emptySpan()
{
    DiaryCharts charts;
    charts.resize(640, 420);
    charts.setSpan(day(1), day(30), {saved(40, 1800)});
    const QImage image = render(charts);
    for (const QRect &plot : {charts.kcalPlot(), charts.weightPlot()}) {
        for (int x = plot.left(); x <= plot.right(); ++x)
            QCOMPARE(colourIn(image, x, plot, DiaryCharts::barColor).count, 0);
    }
    QCOMPARE(charts.kcalAxis().labels(), QStringList({"0", "500", "1000", "1500", "2000"}));
    // The value axis is drawn the plot's height down.
    const QRect plot = charts.kcalPlot();
    const QRgb axis = image.pixel(plot.left(), plot.center().y());
    QVERIFY(axis != qRgb(255, 255, 255));
    QVERIFY(colourIn(image, plot.left(), plot, axis).count >= plot.height());

    // The message's dark pixels span its width, in the middle of the kcal chart.
    const QString message = QStringLiteral("Nessuna giornata salvata in questo periodo");
    const int width = QFontMetrics(charts.font()).horizontalAdvance(message);
    const int lineHeight = QFontMetrics(charts.font()).height();
    const QPoint centre = charts.kcalPlot().center();
    const int middle = centre.y();
    int left = image.width();
    int right = -1;
    for (int y = middle - lineHeight / 2; y <= middle + lineHeight / 2; ++y) {
        for (int x = centre.x() - width / 2 - 8; x <= centre.x() + width / 2 + 8; ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY2(right > left, "no text in the middle");
    QVERIFY2(
        std::abs((right - left + 1) - width) <= 4,
        qPrintable(QStringLiteral("%1 px of text, %2 expected").arg(right - left + 1).arg(width)));
    QVERIFY(std::abs((left + right) / 2 - centre.x()) <= 3);
}

void TestCharts::titleBesideLegend_data()
{
    QTest::addColumn<qreal>("pointSize");
    QTest::newRow("usual font") << qreal(0);
    QTest::newRow("large font") << qreal(16);
}

// At its smallest the kcal chart's title and its legend stand side by side: the legend's first
// swatch lies right of the title's text.
void TestCharts::titleBesideLegend()
{
    QFETCH(qreal, pointSize);
    DiaryCharts charts;
    if (pointSize > 0) {
        QFont font = charts.font();
        font.setPointSizeF(pointSize);
        charts.setFont(font);
    }
    charts.resize(charts.minimumSizeHint());
    charts.setSpan(day(1), day(10), {saved(2, 1000)});
    const QImage image = render(charts);
    QFont bold = charts.font();
    bold.setBold(true);
    const int titleRight =
        8 + QFontMetrics(bold).horizontalAdvance(QStringLiteral("Kcal al giorno"));
    int swatchLeft = image.width();
    for (int y = 0; y < charts.kcalPlot().top() - 2; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == DiaryCharts::barColor)
                swatchLeft = std::min(swatchLeft, x);
    QVERIFY2(swatchLeft < image.width(), "no legend");
    QVERIFY2(
        swatchLeft > titleRight,
        qPrintable(QStringLiteral("swatch at %1, title to %2").arg(swatchLeft).arg(titleRight)));
}

// Ten years of days: drawn in pixel columns, every column with days shows a bar.
void TestCharts::tenYears()
{
    std::vector<DiaryDay> days;
    const QDate first(2015, 1, 1);
    const QDate last = first.addDays(3649);
    for (QDate d = first; d <= last; d = d.addDays(1))
        days.push_back(DiaryDay{d, Currency{(1500 + first.daysTo(d) % 700) * 10000},
                                QStringLiteral("2000"), QStringLiteral("80")});
    DiaryCharts charts;
    charts.resize(640, 420);
    charts.setSpan(first, last, std::move(days));
    const QImage image = render(charts);
    const QRect plot = charts.kcalPlot();
    int withBar = 0;
    for (int x = plot.left() + 1; x < plot.right(); ++x)
        withBar += colourIn(image, x, plot, DiaryCharts::barColor).count > 0 ? 1 : 0;
    QVERIFY2(withBar >= plot.width() - 4, qPrintable(QString::number(withBar)));
    // A pixel holds several days: the first of them is the day under it.
    QCOMPARE(charts.dayAt(plot.left()), first);
    QVERIFY(charts.dayAt(plot.right()) > last.addDays(-7));
    QVERIFY(charts.dayAt(plot.right()) <= last);
}

void TestCharts::toolTip()
{
    DiaryCharts charts;
    charts.resize(640, 420);
    charts.setSpan(day(1), day(10), {saved(3, 1234, "2000", "84,5"), saved(4, 900)});
    auto tipAt = [&](int n) {
        const QPoint at(qRound(charts.dayX(day(n))), charts.kcalPlot().center().y());
        QHelpEvent help(QEvent::ToolTip, at, charts.mapToGlobal(at));
        QCoreApplication::sendEvent(&charts, &help);
        return QToolTip::text();
    };
    QCOMPARE(tipAt(3), QStringLiteral("03/12/2024\nKcal mangiate: 1234\nFabbisogno: 2000\nPeso: "
                                      "84,5 kg"));
    QCOMPARE(tipAt(4), QStringLiteral("04/12/2024\nKcal mangiate: 900"));
    QCOMPARE(tipAt(5), QStringLiteral("05/12/2024: nessuna giornata salvata"));
    QCOMPARE(charts.dayAt(charts.kcalPlot().left() - 1), QDate());
}

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
