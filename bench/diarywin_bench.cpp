// Figures for the diary as the user meets it, on a diary of ten years (3 650 days of nineteen
// rows) over the shipped food table: opening the diary window (the days' list, the month's marks,
// the 30-day charts, the summary, painted), saving a day from the window, putting a day into the
// main window.
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodTable.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void report(const char *what, int count, const std::function<void(int)> &call)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        call(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %8.2f ms   p90 %8.2f ms   (%d runs)\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], count);
}

// A day of nineteen rows of foods from the table, the grams varied by the day.
pastimo::Composition dayOf(TForm1 &form, const QStringList &names, int day)
{
    for (int n = 1; n <= pastimo::mealRowCount; ++n) {
        auto *list = form.components().find<QComboBox>(QStringLiteral("ComboBox%1").arg(n));
        list->setCurrentIndex(-1);
        list->setEditText(names.at((day * 19 + n * 7) % names.size()));
        form.components()
            .find<QLineEdit>(QStringLiteral("gr%1").arg(n))
            ->setText(QString::number(20 + (day * 13 + n * 31) % 230));
    }
    return form.composition();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString foods = dir.filePath(QStringLiteral("alimenti.db"));
    QFile::copy(QStringLiteral(PASTIMO_SHIPPED_DB), foods);
    pastimo::RecordingDialogs boxes;
    TForm1 form(foods);
    const QStringList names = form.foodNames()->stringList();
    const QDate last = QDate::currentDate();
    const int kDays = 3650;

    {
        pastimo::DiaryFile diary(dir.filePath(QStringLiteral("diario.db")));
        diary.open();
        const auto start = Clock::now();
        for (int d = 0; d < kDays; ++d)
            diary.saveDay(last.addDays(d - kDays + 1), dayOf(form, names, d));
        std::printf("Diary of %d days made in %.1f s; file %.2f MB\n", kDays,
                    std::chrono::duration<double>(Clock::now() - start).count(),
                    double(QFileInfo(diary.path()).size()) / (1024.0 * 1024.0));
    }
    // Each opening is a first one: a new session, nothing of the diary read before.
    report("opening the diary window (list, month, 30-day charts)", 21, [&](int) {
        pastimo::DiarySession session(
            dir.filePath(QStringLiteral("diario.db")),
            {[&] { return form.composition(); }, [&](const auto &c) { form.putComposition(c); }},
            form.composition(), nullptr);
        pastimo::DiaryWindow *window = session.showWindow();
        window->repaint();
    });
    pastimo::DiaryWindow *window = form.diary().showWindow();
    report("saving a day from the window (replacing one)", 41, [&](int i) {
        boxes.answers = {pastimo::Dialogs::Answer::Yes};
        window->setSaveDate(last.addDays(-i));
        window->saveDay();
    });
    report("saving a day from the window (a new date)", 41, [&](int i) {
        window->setSaveDate(last.addDays(1 + i));
        window->saveDay();
    });
    report("putting a day into the main window", 41, [&](int i) {
        window->chooseEntry(pastimo::DiaryWindow::Entry::Day, last.addDays(-100 - i));
        boxes.answers = {pastimo::Dialogs::Answer::Yes};
        window->openChosen();
    });
    return 0;
}
