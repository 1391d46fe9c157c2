// The program's pictures, from its resources. Each may
// have a twin drawn at twice its size beside it ("name@2x.png"), taken on screens of device pixel
// ratio above 1; its pixmap has device pixel ratio 2 and the same size on screen.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QStringList>

namespace pastimo {

// The device pixel ratio the pictures are taken for: 2 when a screen has a ratio above 1 (a
// larger picture made smaller looks better than a smaller one made larger), else 1. On the GUI
// thread, once the application object is made.
int pictureRatio();

// The path of the picture drawn for a device pixel ratio: at 2, its "@2x" twin when there is one;
// else the path itself, looked at no further.
QString picturePath(const QString &path, int ratio);

// The picture at a resource path, for the screens' ratio; on the GUI thread. An empty pixmap when
// it cannot be read.
QPixmap picture(const QString &path);

// A picture stored in the resources, uncompressed, as raw pixels (pastimo-rawpicture writes
// them): its pixels are used where they lie and nothing is decoded. At ratio 2 the twin drawn at
// twice the size is taken when the resource holds one, with device pixel ratio 2. A null image
// when it is missing or malformed.
QImage rawPicture(const QString &path, int ratio = 1);

} // namespace pastimo
