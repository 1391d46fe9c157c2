#include "gui/platform/Pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <cmath>

namespace pastimo {

int pictureRatio()
{
    // The screens' ratio is the GUI thread's to ask.
    return qGuiApp && std::ceil(qGuiApp->devicePixelRatio()) >= 2 ? 2 : 1;
}

QString picturePath(const QString &path, int ratio)
{
    if (ratio < 2)
        return path;
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    if (dot <= slash + 1)
        return path;
    QString twin = path;
    twin.insert(dot, QLatin1String("@2x"));
    return QFile::exists(twin) ? twin : path;
}

QPixmap picture(const QString &path)
{
    // A file named "@2x" is read with device pixel ratio 2.
    return QPixmap(picturePath(path, pictureRatio()));
}

namespace {

// One stored picture: its size, then its pixels.
struct RawBlock
{
    quint32 width = 0, height = 0;
    const uchar *pixels = nullptr;
    qint64 size = 0; // of the whole block; 0 when there is none
};

RawBlock rawBlock(const uchar *data, qint64 available)
{
    constexpr qint64 header = 8;
    constexpr quint32 largest = 16384;
    if (available < header)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(data);
    const quint32 height = qFromLittleEndian<quint32>(data + 4);
    if (width == 0 || height == 0 || width > largest || height > largest)
        return {};
    const qint64 size = header + qint64(width) * height * 4;
    if (size > available)
        return {};
    return {width, height, data + header, size};
}

} // namespace

QImage rawPicture(const QString &path, int ratio)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    const uchar *data = resource.data();
    const RawBlock first = rawBlock(data, resource.size());
    if (!first.size)
        return {};
    // The twin at twice the size follows; nothing else may.
    const RawBlock twin = rawBlock(data + first.size, resource.size() - first.size);
    const bool twinFits = twin.size && twin.width == 2 * first.width &&
                          twin.height == 2 * first.height &&
                          first.size + twin.size == resource.size();
    if (!twinFits && first.size != resource.size())
        return {};
    const RawBlock &block = ratio >= 2 && twinFits ? twin : first;
    const int width = int(block.width);
    const int height = int(block.height);
    const uchar *pixels = block.pixels;
    // Used where they lie when they are in the order and alignment of the machine's words.
    QImage image;
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
        reinterpret_cast<quintptr>(pixels) % alignof(quint32) == 0) {
        image = QImage(pixels, width, height, width * 4, QImage::Format_RGB32);
    } else {
        image = QImage(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] = qFromLittleEndian<quint32>(pixels + (qsizetype(y) * width + x) * 4);
        }
    }
    if (&block == &twin)
        image.setDevicePixelRatio(2);
    return image;
}

} // namespace pastimo
