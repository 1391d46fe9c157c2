// The food names put in order, for a food file given, and the first open of a large table.
//   order_bench sort FILE.db   reads the names, then times the lists' order and the completion's
//   order (FoodNames::sort) and prints the process's peak memory
//   order_bench open FILE.db   opens the table as the program's start does (the order kept in the
//   file when there is one, else made and kept) and prints the time and peak memory
//   order_bench rebuild FILE.db   makes the order and keeps it as pastimo-import does after an
//   import, and prints the time and peak memory
// Run on a copy: "open" keeps the order it makes in the file.
#include "core/db/Sqlite.h"
#include "core/foods/FoodTable.h"
#include "core/foods/Store.h"
#include "core/startup/NameList.h"
#include "core/startup/NameOrder.h"
#include "core/startup/StoredOrder.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int sortNames(const QString &path)
{
    pastimo::Store store;
    store.openFile(path);
    pastimo::FoodNames names;
    const auto readStart = Clock::now();
    store.readNames(
        [&](std::int64_t rowid, std::optional<QString> &&name) { names.append(rowid, name); });
    std::printf("names: %d, read in %.3f s, %zu bytes of UTF-8; peak %ld MB\n", names.size(),
                secondsSince(readStart), names.bytes.size(), peakMegabytes());
    const auto sortStart = Clock::now();
    names.sort();
    std::printf("sorted (both orders) in %.3f s; peak %ld MB\n", secondsSince(sortStart),
                peakMegabytes());
    return 0;
}

int openTable(const QString &path)
{
    const auto start = Clock::now();
    pastimo::FoodTable table;
    table.open(path);
    const auto names = table.takeNames();
    std::printf("opened %d names in %.3f s; peak %ld MB\n", names ? names->size() : 0,
                secondsSince(start), peakMegabytes());
    return 0;
}

int rebuildOrder(const QString &path)
{
    pastimo::Connection db;
    db.open(path, SQLITE_OPEN_READWRITE);
    if (!db.isOpen())
        return 1;
    const auto start = Clock::now();
    const bool kept = pastimo::storedorder::rebuild(db);
    std::printf("%s in %.3f s; peak %ld MB\n", kept ? "kept" : "not kept", secondsSince(start),
                peakMegabytes());
    return kept ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("order_bench sort|open|rebuild FILE.db\n", stderr);
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "sort") == 0)
        return sortNames(path);
    if (std::strcmp(argv[1], "open") == 0)
        return openTable(path);
    if (std::strcmp(argv[1], "rebuild") == 0)
        return rebuildOrder(path);
    std::fputs("order_bench sort|open|rebuild FILE.db\n", stderr);
    return 1;
}
