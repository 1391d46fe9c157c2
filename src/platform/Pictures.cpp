#include "Pictures.h"

#include <QFileInfo>
#include <QImageReader>

namespace pastimo {

namespace {
PictureReadAhead *readAhead = nullptr;

// Decoded straight into the form the screen's pixmaps keep, so that making the pixmap on the
// GUI thread converts nothing.
QImage decode(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    QImage image = reader.read();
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
    images_.reserve(decoded_.size());
    for (auto &promise : decoded_)
        images_.push_back(promise.get_future());
    thread_ = std::async(std::launch::async, [this] {
        for (qsizetype i = 0; i < paths_.size(); ++i)
            decoded_[std::size_t(i)].set_value(decode(paths_[i]));
    });
    readAhead = this;
}

PictureReadAhead::~PictureReadAhead()
{
    if (readAhead == this)
        readAhead = nullptr;
    thread_.wait();
}

QPixmap picture(const QString &path)
{
    const qsizetype at = readAhead ? readAhead->paths_.indexOf(path) : -1;
    if (at >= 0) {
        std::future<QImage> &image = readAhead->images_[std::size_t(at)];
        if (image.valid())
            return QPixmap::fromImage(image.get());
    }
    return QPixmap(path);
}

} // namespace pastimo
