// Imports two exports into one folder's food file and diary, one after the other, every
// difference taken from the file; the kill soak ends it at random moments.
//   everything_worker FOLDER FILE_A FILE_B
//
// Output, one line per event: "S <name>" as the import of a file starts (its name without the
// folder and suffix: "A" for A.pastimo), "P <step>" as each of its steps
// begins, and "D" once both files are written.
#include "arith/DecimalSeparator.h"
#include "core/backup/Everything.h"
#include "core/foods/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace pastimo;
using namespace pastimo::everything;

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
    if (argc < 4)
        return 2;
    setDecimalSeparator(',');
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString files[] = {QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])};
    const QString diary = folder.filePath(QStringLiteral("diario.db"));
    importStep = [](const char *step) { report(QByteArray("P ") + step); };
    try {
        Store store;
        store.open(folder.filePath(QStringLiteral("alimenti.db")));
        for (int i = 0; i < 1000; ++i) {
            const QString &file = files[i % 2];
            const ImportPlan plan = planImport(file, diary, store.connection());
            Decisions decisions;
            for (const DayConflict &conflict : plan.dayConflicts)
                decisions.days[conflict.date] = Side::File;
            for (const FoodConflict &conflict : plan.foodConflicts)
                decisions.foods[conflict.name] = Side::File;
            report("S " + QFileInfo(file).baseName().toUtf8());
            applyImport(file, decisions, diary, store.connection());
            report("D");
        }
    } catch (const std::exception &e) {
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
    return 0;
}
