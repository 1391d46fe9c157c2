#include "gui/platform/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pastimo {

namespace {

// One axis: back from the far edge by the overshoot, then never before the near edge.
int placeOnAxis(int start, int length, int areaStart, int areaLength)
{
    const int areaEnd = areaStart + areaLength;
    if (start + length > areaEnd)
        start = areaEnd - length;
    if (start < areaStart)
        start = areaStart;
    return start;
}

} // namespace

QPoint placeWithin(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame.topLeft();
    return {placeOnAxis(frame.x(), frame.width(), available.x(), available.width()),
            placeOnAxis(frame.y(), frame.height(), available.y(), available.height())};
}

void keepOnScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const QRect frame = window->frameGeometry();
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QPoint place = placeWithin(frame, screen->availableGeometry());
    // A window's position is its frame's.
    if (place != frame.topLeft())
        window->move(place);
}

} // namespace pastimo
