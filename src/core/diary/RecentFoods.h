// The foods eaten lately, as the diary file holds them: those of the last saved days and of the
// last composition, the most frequent first.
#pragma once

#include <QString>
#include <vector>

namespace pastimo {

struct RecentFood
{
    QString name; // the row's food text as it was saved
    int rows = 0; // how many rows of those days named it
};

// The foods of the rows of the last `days` saved days and of the last composition kept, each
// once: the most rows first, then the one eaten last, then by name. The file is opened for
// reading only, and only for this; a missing or empty file holds no foods. Throws an Error
// (Italian message) when the file is there but cannot be read.
std::vector<RecentFood> recentFoods(const QString &diaryPath, int days = 30);

} // namespace pastimo
