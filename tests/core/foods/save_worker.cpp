// Saves new foods one after another into a database and reports each save once it is done;
// the durability test kills it at random moments.  save_worker DATABASE PREFIX
#include "core/foods/FoodTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    pastimo::FoodTable table;
    table.open(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    for (int i = 0;; ++i) {
        table.append();
        table.setFieldText(pastimo::FoodField::Alimento, prefix + QString::number(i));
        table.setFieldText(pastimo::FoodField::Kcal100, QString::number(i));
        table.save();
        std::printf("%d\n", i);
        std::fflush(stdout);
        if (i % 3 == 0) { // edits too, not only inserts
            table.edit();
            table.setFieldText(pastimo::FoodField::Acqua, QString::number(i));
            table.save();
        }
    }
}
