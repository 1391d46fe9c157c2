// Charts of a span of saved days: the kcal eaten per day as bars against the requirement as a
// line, and the body weight as a line below.
#pragma once

#include "arith/Currency.h"
#include "core/diary/DiaryFile.h"

#include <QColor>
#include <QDate>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

namespace pastimo {

class DiaryCharts : public QWidget
{
    Q_OBJECT

public:
    // A value axis: ticks from low to high, step apart.
    struct Axis
    {
        Currency low;
        Currency high;
        Currency step;
        int decimals = 0; // of the tick labels: as many as the step needs
        // The tick labels from low up, with the current decimal separator.
        QStringList labels() const;
    };

    static constexpr QRgb barColor = 0xff6a9fd8;         // calm blue
    static constexpr QRgb requirementColor = 0xffe0672f; // orange red
    static constexpr QRgb weightColor = 0xff3a9a5b;      // green

    explicit DiaryCharts(QWidget *parent = nullptr);

    // Shows the days from..to (inclusive, taken in either order). Days outside the span are left
    // out; of days given twice the last one counts.
    void setSpan(QDate from, QDate to, std::vector<DiaryDay> days);
    QDate from() const { return from_; }
    QDate to() const { return to_; }

    Axis kcalAxis() const { return kcalAxis_; }
    Axis weightAxis() const { return weightAxis_; }
    // The plotting areas at the current size and font.
    QRect kcalPlot() const;
    QRect weightPlot() const;
    // The x of a day's middle in both charts (the charts' left edge when no span is set), and
    // the day under an x (invalid outside the span).
    double dayX(QDate date) const;
    QDate dayAt(int x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Point
    {
        QDate date;
        Currency kcal;
        std::optional<Currency> requirement;
        std::optional<Currency> weight;
    };
    struct Layout;
    Layout layout() const;
    qint64 dayCount() const;
    const Point *pointAt(QDate date) const;
    QString toolTipAt(QPoint position) const;

    QDate from_;
    QDate to_;
    std::vector<Point> points_; // by date
    Axis kcalAxis_;
    Axis weightAxis_;
};

} // namespace pastimo
