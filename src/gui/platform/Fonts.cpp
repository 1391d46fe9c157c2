/*
 * Builds a font from a face, a pixel size and style flags; each face becomes a list of families,
 * of which Qt takes the first it finds installed.
 */
#include "gui/platform/Fonts.h"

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
    // A size in pixels does not change with the screen's DPI, as one in points would.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // Must follow setBold(), which sets the weight too and would replace Black.
    if (face == FontFace::ArialBlack)
        font.setWeight(QFont::Black);
    font.setUnderline(underline);
    return font;
}

} // namespace pastimo
