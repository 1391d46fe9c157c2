// pastimo-rawpicture INPUT OUTPUT: writes a picture as its raw pixels, for a picture shown before
// anything could decode one: its width and height as two 32-bit little-endian numbers, then its
// rows top to bottom, each pixel a 32-bit little-endian 0xffRRGGBB. Exit code 1 on failure.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QtEndian>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: pastimo-rawpicture INPUT OUTPUT\n");
        return 1;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot read %s\n", argv[1]);
        return 1;
    }
    picture.convertTo(QImage::Format_RGB32);
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    quint32 size[2];
    qToLittleEndian<quint32>(quint32(picture.width()), &size[0]);
    qToLittleEndian<quint32>(quint32(picture.height()), &size[1]);
    out.write(reinterpret_cast<const char *>(size), sizeof size);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
        QByteArray bytes(picture.width() * 4, Qt::Uninitialized);
        for (int x = 0; x < picture.width(); ++x)
            qToLittleEndian<quint32>(row[x], bytes.data() + 4 * x);
        out.write(bytes);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "pastimo-rawpicture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
