// pastimo-rawpicture INPUT OUTPUT: writes a picture as its raw pixels, for a picture shown before
// anything could decode one: its width and height as two 32-bit little-endian numbers, then its
// rows top to bottom, each pixel a 32-bit little-endian 0xffRRGGBB. When the picture has a twin
// drawn at twice its size beside it (INPUT's name with "@2x" before the extension), the twin
// follows in the same form, for screens of device pixel ratio 2. Exit code 1 on failure.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QtEndian>
#include <cstdio>

namespace {

QByteArray rawPixels(QImage picture)
{
    picture.convertTo(QImage::Format_RGB32);
    QByteArray bytes(8 + qsizetype(picture.width()) * picture.height() * 4, Qt::Uninitialized);
    char *out = bytes.data();
    qToLittleEndian<quint32>(quint32(picture.width()), out);
    qToLittleEndian<quint32>(quint32(picture.height()), out + 4);
    out += 8;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x, out += 4)
            qToLittleEndian<quint32>(row[x], out);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pastimo-rawpicture INPUT OUTPUT\n");
        return 1;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QImage picture(input);
    if (picture.isNull()) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot read %s\n", argv[1]);
        return 1;
    }
    const QFileInfo info(input);
    const QString twinPath = info.path() + QLatin1Char('/') + info.completeBaseName() +
                             QLatin1String("@2x.") + info.suffix();
    QImage twin;
    if (QFile::exists(twinPath)) {
        twin = QImage(twinPath);
        if (twin.size() != picture.size() * 2) {
            std::fprintf(stderr, "pastimo-rawpicture: %s is not twice the size of %s\n",
                         qPrintable(twinPath), argv[1]);
            return 1;
        }
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    out.write(rawPixels(picture));
    if (!twin.isNull())
        out.write(rawPixels(twin));
    if (!out.commit()) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
