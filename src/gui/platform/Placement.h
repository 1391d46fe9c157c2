// Where a window goes on a screen smaller than the one its place was drawn for.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace pastimo {

// Where a window's frame goes in an available area: where it stands when it lies wholly inside,
// otherwise moved, never resized, by the least that brings it inside. A frame larger than the area
// keeps its top left corner in the area, so that its title bar and its first controls stay
// reachable. An empty area leaves the frame where it is.
QPoint placeWithin(const QRect &frame, const QRect &available);

// Moves a top-level window as placeWithin() says, for the available area of the screen its frame
// stands on and its frame as far as Qt knows it (the client area alone until the window system
// has told Qt its frame). Called when the window is shown.
void keepOnScreen(QWidget *window);

} // namespace pastimo
