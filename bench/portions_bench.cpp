// Figures for household portions in a meal row: from Ctrl+G to the row's grams and kilocalories
// set (the food's portions read from the file, the dialog made, the count read, the grams set
// and the row computed), on the shipped food table and on a table of 100 000 foods with three
// portions each. Prints the median and the slowest of 200 runs.
//   portions_bench [shipped alimenti.db]
#include "arith/DecimalSeparator.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "gui/mainwin/PortionsDialog.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/Dialogs.h"

#include "GeneratedTable.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Chooses the first portion, count 1½, as a user does with the dialog.
class ChoosingDialogs : public pastimo::MessageBoxDialogs
{
public:
    int execDialog(QDialog &dialog) override
    {
        auto &portions = static_cast<pastimo::PortionsDialog &>(dialog);
        portions.count()->setEditText(QStringLiteral("1½"));
        portions.accept();
        return portions.result();
    }
};

void measure(const char *what, const QString &path, const QString &food)
{
    TForm1 form(path);
    Form1 = &form;
    auto *list = form.components().find<QComboBox>(QStringLiteral("ComboBox1"));
    auto *grams = form.components().find<QLineEdit>(QStringLiteral("gr1"));
    auto *kcal = form.components().find<QLineEdit>(QStringLiteral("cal1"));
    list->setEditText(food);
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        grams->setText(QStringLiteral("0"));
        const auto start = Clock::now();
        pastimo::choosePortionForRow(&form, form.table(), 1);
        times.push_back(ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %6.3f ms  slowest %6.3f ms  (grams %s, kcal %s)\n", what,
                times[times.size() / 2], times.back(), qPrintable(grams->text()),
                qPrintable(kcal->text()));
    Form1 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    pastimo::setDecimalSeparator(',');
    ChoosingDialogs dialogs;
    pastimo::Dialogs::install(&dialogs);
    QTemporaryDir dir;

    const QString shipped =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PASTIMO_SHIPPED_DB);
    const QString copy = dir.filePath(QStringLiteral("shipped.db"));
    if (!QFile::copy(shipped, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(shipped));
        return 1;
    }
    measure("shipped table, Olio extravergine d'oliva", copy,
            QStringLiteral("Olio extravergine d'oliva"));

    const QString large = dir.filePath(QStringLiteral("large.db"));
    const int n = 100000;
    bench::writeGeneratedTable(large, n,
                               [](int i) { return "Alimento generato " + std::to_string(i); });
    {
        pastimo::Connection db;
        db.open(large, SQLITE_OPEN_READWRITE);
        pastimo::Transaction transaction(db);
        for (int i = 0; i < n; ++i) {
            const QString food = QStringLiteral("Alimento generato %1").arg(i);
            for (const auto &[name, raw] :
                 {std::pair{"1 cucchiaio", 100000}, std::pair{"1 porzione", 1500000},
                  std::pair{"1 fetta", 300000}})
                pastimo::extras::putPortion(db, food,
                                            {QString::fromUtf8(name), pastimo::Currency{raw}, {}});
        }
        transaction.commit();
    }
    measure("100 000 foods, 300 000 portions", large, QStringLiteral("Alimento generato 54321"));
    pastimo::Dialogs::install(nullptr);
    return 0;
}
