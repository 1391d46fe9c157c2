// The program's pictures, from its resources, decoded ahead while the windows are made. Each may
// have a twin drawn at twice its size beside it ("name@2x.png"), taken on screens of device pixel
// ratio above 1; its pixmap has device pixel ratio 2 and the same size on screen.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <future>
#include <vector>

namespace pastimo {

// While it lives, the pictures it names are decoded on a thread of its own, in the order
// named, each in the size for the screens' ratio, and picture() takes each from there once. One
// at a time; made on the GUI thread once the application object is; it waits for its thread
// when it goes.
class PictureReadAhead
{
public:
    explicit PictureReadAhead(const QStringList &paths);
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead &) = delete;
    PictureReadAhead &operator=(const PictureReadAhead &) = delete;

private:
    friend QPixmap picture(const QString &path);
    QStringList paths_;
    std::vector<std::future<QImage>> images_;
    std::vector<std::promise<QImage>> decoded_;
    std::future<void> thread_;
};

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
