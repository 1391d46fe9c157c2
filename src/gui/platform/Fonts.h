// Fonts asked for by the names the window layouts were drawn with, with near fallbacks here.
#pragma once

#include <QFont>
#include <future>
#include <vector>

namespace pastimo {

enum class FontFace { SansSerif, Arial, ArialBlack };

QFont layoutFont(FontFace face, int pixelSize, bool bold = false, bool underline = false);

// While it lives, what the fonts given share between threads is made ready on a thread of its
// own: the font database and the families that stand in for those missing. The windows made
// meanwhile find it ready. It waits for its thread when it goes.
class FontReadAhead
{
public:
    explicit FontReadAhead(std::vector<QFont> fonts);
    ~FontReadAhead();
    FontReadAhead(const FontReadAhead &) = delete;
    FontReadAhead &operator=(const FontReadAhead &) = delete;

private:
    std::future<void> done_;
};

} // namespace pastimo
