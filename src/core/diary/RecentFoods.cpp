#include "core/diary/RecentFoods.h"

#include "core/db/Sqlite.h"

#include <QFileInfo>

namespace pastimo {

std::vector<RecentFood> recentFoods(const QString &diaryPath, int days)
{
    std::vector<RecentFood> foods;
    const QFileInfo file(diaryPath);
    if (!file.exists() || file.size() == 0 || days <= 0)
        return foods;
    Connection db;
    db.open(diaryPath, SQLITE_OPEN_READONLY);
    // A save of another program holds its lock for a few milliseconds.
    db.setBusyTimeout(1000);
    if (!db.hasTable("righe") || !db.hasTable("giorni"))
        return foods;
    // The last composition is kept under "ultima", which sorts after every date: the rows from
    // the first of the last days on are those days' and the last composition's, one range of
    // the rows' key.
    const Statement stmt =
        db.prepare("SELECT alimento, COUNT(*) AS volte, MAX(data) AS quando FROM righe "
                   "WHERE data >= COALESCE((SELECT data FROM giorni WHERE data < 'ultima' "
                   "ORDER BY data DESC LIMIT 1 OFFSET ?1 - 1), '') AND alimento <> '' "
                   "GROUP BY alimento ORDER BY volte DESC, quando DESC, alimento");
    stmt.bindInt64(1, days);
    int step;
    while ((step = stmt.step()) == SQLITE_ROW)
        foods.push_back({stmt.columnText(0), static_cast<int>(stmt.columnInt64(1))});
    if (step != SQLITE_DONE)
        db.fail();
    return foods;
}

} // namespace pastimo
