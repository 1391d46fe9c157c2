// Figures for the report: one day to PDF (all nineteen rows full, and with 255-character names),
// a span of 31 such days to PDF, and the same span to CSV. Medians of repeated runs, in ms.
//   QT_QPA_PLATFORM=offscreen report_bench
#include "ReportFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pastimo;
using namespace report_fixture;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<const char *, 19> names = {"Latte di vacca, parzialmente scremato",
                                                "Biscotti frollini",
                                                "Caffè, infuso",
                                                "Pane comune, tipo 0",
                                                "Pasta di semola, cruda",
                                                "Pomodori, pelati in scatola",
                                                "Olio extra vergine di oliva",
                                                "Parmigiano Reggiano",
                                                "Insalata, lattuga",
                                                "Petto di pollo, crudo",
                                                "Riso, brillato, crudo",
                                                "Merluzzo o nasello, surgelato",
                                                "Zucchine, crude",
                                                "Patate, crude",
                                                "Mela, con buccia",
                                                "Yogurt intero, alla frutta",
                                                "Banana",
                                                "Noci, secche",
                                                "Cioccolato fondente"};

// All nineteen rows full, with names as the shipped table has them.
Composition ordinaryDay(int seed)
{
    Composition c;
    for (int row = 1; row <= mealRowCount; ++row)
        setRow(c, row, QString::fromUtf8(names[std::size_t(row - 1)]),
               grams(50 + (row * seed) % 150),
               per100(300 + row * 211, 10 + row * 9, 5 + row * 7, 20 + row * 31));
    c.profile = profile(QStringLiteral("2520"));
    return c;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median of `runs` runs, in ms, and the size of the file the last one wrote.
void measure(const char *what, int runs, const QString &path, const std::function<void()> &run)
{
    run(); // fonts and the print engine made ready once, as in a program that has printed before
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("%-44s median %8.1f ms  (min %7.1f, max %7.1f, %d runs)  %7lld bytes\n", what,
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), runs,
                static_cast<long long>(QFileInfo(path).size()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setDecimalSeparator(',');
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const QString csv = dir.filePath(QStringLiteral("report.csv"));

    const std::vector<ReportDay> one = {day(QDate(2026, 12, 15), ordinaryDay(7))};
    const std::vector<ReportDay> longNames = {day(QDate(2026, 12, 15), fullDay())};
    std::vector<ReportDay> month;
    for (int d = 1; d <= 31; ++d)
        month.push_back(day(QDate(2026, 12, d), ordinaryDay(d)));

    // A first run alone: what the first print of a session costs.
    {
        const auto start = Clock::now();
        writePdf(pdf, one);
        std::printf("%-44s %8.1f ms\n", "first PDF of the process, 1 day",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    measure("PDF, 1 day, 19 rows (target < 150 ms)", 21, pdf, [&] { writePdf(pdf, one); });
    measure("PDF, 1 day, 19 rows of 255 characters", 11, pdf, [&] { writePdf(pdf, longNames); });
    measure("PDF, 31 days, 19 rows each (target < 2 s)", 5, pdf, [&] { writePdf(pdf, month); });
    measure("CSV, 31 days, 19 rows each", 11, csv, [&] { writeCsv(csv, month); });
    return 0;
}
