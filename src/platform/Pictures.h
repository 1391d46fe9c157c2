// The program's pictures, from its resources, decoded ahead while the windows are made.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <future>
#include <vector>

namespace pastimo {

// While it lives, the pictures it names are decoded on a thread of its own, in the order
// named, and picture() takes each from there once. One at a time; it waits for its thread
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

// The picture at a resource path; on the GUI thread. An empty pixmap when it cannot be read.
QPixmap picture(const QString &path);

// A picture stored in the resources, uncompressed, as raw pixels (pastimo-rawpicture writes
// them): its pixels are used where they lie and nothing is decoded. A null image when it is
// missing or malformed.
QImage rawPicture(const QString &path);

} // namespace pastimo
