// Figures for the diary file over ten years of days (3 650, nineteen full rows each): the file's
// size, saving a day (over a saved one and a new one), listing all days and a month, reading a
// day, opening the file, and reading the foods eaten lately.
//   diary_bench [FOLDER]   (a temporary folder when none is given; the disk it is on counts:
//   a save is bound by the disk's synced writes, measured alongside)
#include "arith/DecimalSeparator.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/RecentFoods.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace pastimo;

namespace {

using Clock = std::chrono::steady_clock;

struct Food
{
    const char *name;
    int kcal, proteine, lipidi, carboidrati; // per 100 g, in tenths
};

// Foods as the shipped table names them, with their values per 100 g.
constexpr std::array<Food, 24> foods = {{
    {"Latte di vacca, parzialmente scremato", 460, 35, 16, 50},
    {"Biscotti frollini", 4160, 66, 146, 695},
    {"Caffè, infuso", 20, 2, 0, 3},
    {"Pane comune, tipo 0", 2890, 81, 5, 658},
    {"Marmellata di albicocche", 2200, 5, 0, 585},
    {"Pasta di semola, cruda", 3530, 109, 14, 797},
    {"Pomodori, pelati in scatola", 210, 12, 2, 30},
    {"Olio extra vergine di oliva", 8990, 0, 999, 0},
    {"Parmigiano Reggiano", 3920, 336, 281, 0},
    {"Petto di pollo, crudo", 1000, 233, 8, 0},
    {"Insalata, lattuga", 190, 18, 4, 22},
    {"Mela, con buccia", 530, 2, 1, 137},
    {"Riso, brillato, crudo", 3320, 67, 4, 803},
    {"Merluzzo o nasello, surgelato", 710, 170, 3, 0},
    {"Zucchine, crude", 110, 13, 1, 14},
    {"Patate, crude", 850, 21, 1, 180},
    {"Uova di gallina, intero", 1280, 124, 87, 0},
    {"Yogurt intero, alla frutta", 1090, 28, 34, 178},
    {"Prosciutto crudo di Parma, senza grasso", 1470, 270, 44, 0},
    {"Mozzarella di bufala", 2880, 167, 244, 4},
    {"Banana", 660, 12, 3, 154},
    {"Cioccolato fondente", 5150, 66, 337, 495},
    {"Noci, secche", 6890, 143, 685, 51},
    {"Vino rosso 12°", 840, 2, 0, 2},
}};

Composition dayOf(int seed)
{
    Composition c;
    for (int i = 0; i < mealRowCount; ++i) {
        const Food &food = foods[static_cast<std::size_t>(seed * 7 + i * 5) % foods.size()];
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = QString::fromUtf8(food.name);
        row.grams = QString::number(10 + (seed * 13 + i * 29) % 240);
        row.per100 = Per100{Currency{food.kcal * 1000}, Currency{food.proteine * 1000},
                            Currency{food.lipidi * 1000}, Currency{food.carboidrati * 1000}};
    }
    c.profile.weight = QString::number(70 + seed % 15) + QStringLiteral(",5");
    c.profile.requirement = QString::number(2100 + seed % 300);
    c.profile.idealWeight = QStringLiteral("68,3");
    c.profile.bmi = QStringLiteral("24,1");
    return c;
}

void print(const QString &line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

// The process's processor time, in ms: what a save costs beside its waits for the disk.
double processorMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

QString figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return QStringLiteral("median %1 ms  p90 %2 ms")
        .arg(QString::number(times[times.size() / 2], 'f', 3),
             QString::number(times[times.size() * 9 / 10], 'f', 3));
}

// Times `count` calls, the call given its index; prints the median and the 90th percentile of
// the wall time, and the median processor time.
template<typename Call>
void measure(const char *what, int count, Call call)
{
    std::vector<double> wall;
    std::vector<double> processor;
    for (int i = 0; i < count; ++i) {
        const double startProcessor = processorMs();
        const auto start = Clock::now();
        call(i);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        processor.push_back(processorMs() - startProcessor);
    }
    std::sort(processor.begin(), processor.end());
    print(QStringLiteral("%1 %2  (processor %3 ms; %4 runs)")
              .arg(QString::fromLatin1(what).leftJustified(28), figures(wall),
                   QString::number(processor[processor.size() / 2], 'f', 3),
                   QString::number(count)));
}

// A save waits for four synced writes (journal, folder, journal, file): how long one takes on
// this disk now tells how much of a save's time is the disk's.
void measureDiskSync(const QString &folder)
{
    QFile file(folder + QStringLiteral("/sync-probe"));
    if (!file.open(QIODevice::ReadWrite))
        return;
    const QByteArray page(4096, 'x');
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
        file.seek((i % 8) * 4096);
        file.write(page);
        file.flush();
        const auto start = Clock::now();
        ::fdatasync(file.handle());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    file.remove();
    print(QStringLiteral("%1 %2").arg(
        QStringLiteral("disk: one synced 4 KB write").leftJustified(28), figures(times)));
}

} // namespace

int main(int argc, char **argv)
{
    setDecimalSeparator(',');
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = folder + QStringLiteral("/diario.db");
    QFile::remove(path);
    constexpr int dayCount = 3650;
    const QDate first(2015, 1, 1);
    QRandomGenerator random(20240229);

    DiaryFile diary(path);
    diary.open();
    const auto built = Clock::now();
    for (int i = 0; i < dayCount; ++i)
        diary.saveDay(first.addDays(i), dayOf(i));
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - built).count();
    print(QStringLiteral("%1 days saved one by one in %2 s; file %3 MB (%4 bytes)")
              .arg(QString::number(dayCount), QString::number(buildSeconds, 'f', 1),
                   QString::number(double(QFileInfo(path).size()) / (1024 * 1024), 'f', 2),
                   QString::number(QFileInfo(path).size())));

    measureDiskSync(folder);
    measure("saveDay, over a saved day", 200,
            [&](int i) { diary.saveDay(first.addDays(random.bounded(dayCount)), dayOf(i + 7)); });
    measure("saveDay, a new day", 200,
            [&](int i) { diary.saveDay(first.addDays(dayCount + i), dayOf(i)); });
    std::size_t sink = 0;
    measure("days(), all", 100, [&](int) { sink += diary.days().size(); });
    measure("days(from, to), 30 days", 500, [&](int) {
        const QDate from = first.addDays(random.bounded(dayCount - 30));
        sink += diary.days(from, from.addDays(29)).size();
    });
    measure("day(date)", 1000,
            [&](int) { sink += diary.day(first.addDays(random.bounded(dayCount)))->rows.size(); });
    measure("open()", 50, [&](int) {
        DiaryFile other(path);
        sink += other.open() == DiaryFile::Status::Ready ? 1 : 0;
    });
    // What the search box reads as it opens: the file opened for reading, the foods of the last
    // 30 days and of the last composition counted.
    diary.saveLast(dayOf(1));
    measure("recentFoods(), 30 days", 200, [&](int) { sink += recentFoods(path).size(); });
    print(QStringLiteral("file after the saves: %1 MB; (%2)")
              .arg(QString::number(double(QFileInfo(path).size()) / (1024 * 1024), 'f', 2),
                   QString::number(sink)));
    return 0;
}
