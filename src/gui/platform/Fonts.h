// Fonts asked for by the names the window layouts were drawn with, with near fallbacks here.
#pragma once

#include <QFont>

namespace pastimo {

enum class FontFace { SansSerif, Arial, ArialBlack };

QFont layoutFont(FontFace face, int pixelSize, bool bold = false, bool underline = false);

} // namespace pastimo
