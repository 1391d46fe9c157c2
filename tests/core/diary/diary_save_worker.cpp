// Saves days into a diary one after another, reporting each save as it starts and once it is
// done; the durability test kills it at random moments.  diary_save_worker DIARY RUN
//
// Output, one line per event: "S <key> <A|B|->" as a save ("-": a removal) starts, where <key>
// is an ISO date or "ultima" for the last composition, and "D" once it is committed.
#include "SoakCompositions.h"
#include "arith/DecimalSeparator.h"
#include "core/diary/DiaryFile.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <cstdlib>

using namespace pastimo;
using pastimo::soak::soakComposition;

namespace {

void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    setDecimalSeparator(',');
    DiaryFile diary(QString::fromLocal8Bit(argv[1]));
    const int run = std::atoi(argv[2]);
    diary.open();
    const Composition a = soakComposition('A');
    const Composition b = soakComposition('B');
    // Dates every run writes over, and dates of this run's own.
    const QDate shared(2020, 1, 1);
    const QDate own = QDate(2030, 1, 1).addDays(1000 * run);
    QDate added;
    try {
        for (int i = 0; i < 100000; ++i) {
            const int step = i % 6;
            if (step <= 2 || step == 4) {
                // Over what the file holds: each save of a date changes all of it.
                const QDate date = shared.addDays(step == 4 ? 0 : step);
                const std::optional<Composition> held = step == 4 ? diary.last() : diary.day(date);
                const char letter = held && *held == a ? 'B' : 'A';
                const QByteArray key =
                    step == 4 ? QByteArray("ultima") : date.toString(Qt::ISODate).toLatin1();
                report("S " + key + ' ' + letter);
                if (step == 4)
                    diary.saveLast(letter == 'A' ? a : b);
                else
                    diary.saveDay(date, letter == 'A' ? a : b);
            } else if (step == 3) {
                added = own.addDays(i);
                const char letter = i % 12 == 3 ? 'A' : 'B';
                report("S " + added.toString(Qt::ISODate).toLatin1() + ' ' + letter);
                diary.saveDay(added, letter == 'A' ? a : b);
            } else if (i % 12 == 5) {
                report("S " + added.toString(Qt::ISODate).toLatin1() + " -");
                diary.removeDay(added);
            } else {
                continue;
            }
            report("D");
        }
    } catch (const DiaryError &e) {
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
    return 0;
}
