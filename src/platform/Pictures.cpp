/*
 * Loads pictures from resource paths, either decoded early on a second thread or read on demand.
 * The constructor of PictureReadAhead registers the object in a file-wide pointer; picture() looks
 * there first, waits for a decoding not yet finished, and otherwise loads the path itself.
 * rawPicture() stands apart and wraps or copies stored pixels.
 */
#include "Pictures.h"

#include "Threads.h"

#include <QFileInfo>
#include <QImageReader>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>

namespace pastimo {

namespace {
PictureReadAhead *readAhead = nullptr;

// Decoded straight into the form the screen's pixmaps keep, so that making the pixmap on the
// GUI thread converts nothing.
QImage decode(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    QImage image = reader.read();
    // A failed read stays null but still fulfils its promise, so picture() returns an empty pixmap
    // instead of waiting for ever.
    if (!image.isNull())
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    return image;
}
} // namespace

PictureReadAhead::PictureReadAhead(const QStringList &paths)
    : paths_(paths)
    , decoded_(std::size_t(paths.size()))
{
    // The futures are taken before the thread starts, so picture() can wait on any of them. The
    // same index serves paths_, decoded_ and images_.
    images_.reserve(decoded_.size());
    for (auto &promise : decoded_)
        images_.push_back(promise.get_future());
    thread_ = std::async(std::launch::async, [this] {
        // Decoding ahead must not hold back the making of the windows.
        yieldToTheGuiThread();
        for (qsizetype i = 0; i < paths_.size(); ++i)
            decoded_[std::size_t(i)].set_value(decode(paths_[i]));
    });
    readAhead = this;
}

PictureReadAhead::~PictureReadAhead()
{
    if (readAhead == this)
        readAhead = nullptr;
    // The thread uses this object's members, so it must end before they are destroyed.
    thread_.wait();
}

QPixmap picture(const QString &path)
{
    const qsizetype at = readAhead ? readAhead->paths_.indexOf(path) : -1;
    if (at >= 0) {
        std::future<QImage> &image = readAhead->images_[std::size_t(at)];
        // get() blocks until this picture is decoded and leaves the future invalid, so a second
        // request for the path loads it below.
        if (image.valid())
            return QPixmap::fromImage(image.get());
    }
    return QPixmap(path);
}

QImage rawPicture(const QString &path)
{
    const QResource resource(path);
    constexpr qint64 header = 8;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() < header)
        return {};
    const uchar *data = resource.data();
    const quint32 width = qFromLittleEndian<quint32>(data);
    const quint32 height = qFromLittleEndian<quint32>(data + 4);
    constexpr quint32 largest = 16384;
    // The size must match exactly: 2 x 3 pixels need 8 + 2 * 3 * 4 = 32 bytes. The limit also
    // keeps a row, at most 16384 * 4 = 65536 bytes, well within an int.
    if (width == 0 || height == 0 || width > largest || height > largest ||
        resource.size() != header + qint64(width) * height * 4)
        return {};
    const uchar *pixels = data + header;
    // This constructor copies nothing: the image points into the resource's data, which must stay
    // loaded as long as the image is used.
    const QImage stored(pixels, int(width), int(height), int(width) * 4, QImage::Format_RGB32);
    // Used where they lie when they are in the order and alignment of the machine's words.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
        reinterpret_cast<quintptr>(pixels) % alignof(quint32) == 0)
        return stored;
    QImage copy(int(width), int(height), QImage::Format_RGB32);
    for (int y = 0; y < int(height); ++y) {
        auto *row = reinterpret_cast<quint32 *>(copy.scanLine(y));
        for (int x = 0; x < int(width); ++x)
            row[x] = qFromLittleEndian<quint32>(pixels + (qsizetype(y) * width + x) * 4);
    }
    return copy;
}

} // namespace pastimo
