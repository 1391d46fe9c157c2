#include "gui/platform/Fonts.h"

#include "core/startup/Threads.h"

#include <QFontMetrics>
#include <QStringList>

namespace pastimo {

QFont layoutFont(FontFace face, int pixelSize, bool bold, bool underline)
{
    QFont font;
    switch (face) {
    case FontFace::SansSerif:
        font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                          QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                          QStringLiteral("DejaVu Sans")});
        break;
    case FontFace::Arial:
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")});
        break;
    case FontFace::ArialBlack:
        font.setFamilies({QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")});
        break;
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    if (face == FontFace::ArialBlack)
        font.setWeight(QFont::Black);
    font.setUnderline(underline);
    return font;
}

FontReadAhead::FontReadAhead(std::vector<QFont> fonts)
    : done_(std::async(std::launch::async, [fonts = std::move(fonts)] {
        // Preparing ahead must not hold back the making of the windows.
        yieldToTheGuiThread();
        // Measuring a text in each font finds its family, its stand-ins and its file; the
        // font engines themselves belong to each thread and are made again where used.
        for (const QFont &font : fonts)
            QFontMetrics(font).horizontalAdvance(QStringLiteral("Alimenti 0123456789,"));
    }))
{
}

FontReadAhead::~FontReadAhead()
{
    done_.wait();
}

} // namespace pastimo
