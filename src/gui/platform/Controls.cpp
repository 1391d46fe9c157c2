#include "gui/platform/Controls.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace pastimo {

namespace {
// Where the title starts, and the room left on each side of it over the line.
constexpr int kTitleLeft = 8;
constexpr int kTitlePadding = 2;
} // namespace

QRect TitledFrame::frameRect() const
{
    return rect().adjusted(0, fontMetrics().height() / 2, 0, 0);
}

void TitledFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An etched line drawn here: the style's own group frame keeps clear of the title.
    qDrawShadeRect(&painter, frameRect(), palette(), true, 1, 0);
    if (title().isEmpty())
        return;
    const QFontMetrics metrics = fontMetrics();
    const QRect titleRect(kTitleLeft, 0, metrics.horizontalAdvance(title()) + 2 * kTitlePadding,
                          metrics.height());
    painter.fillRect(titleRect, palette().window());
    style()->drawItemText(&painter, titleRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

} // namespace pastimo
