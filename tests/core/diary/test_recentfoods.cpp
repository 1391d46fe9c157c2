// The foods eaten lately, read from a diary file.
#include "arith/DecimalSeparator.h"
#include "core/diary/DiaryFile.h"
#include "core/diary/RecentFoods.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pastimo;

namespace {

using Days = QList<QStringList>;

Composition compositionOf(const QStringList &foods)
{
    Composition c;
    for (qsizetype i = 0; i < foods.size(); ++i) {
        MealRow &row = c.rows[static_cast<std::size_t>(i)];
        row.food = foods[i];
        row.grams = QStringLiteral("100");
    }
    return c;
}

// "name×rows", one a food, as read.
QStringList read(const QString &path)
{
    QStringList out;
    for (const RecentFood &food : recentFoods(path))
        out << QStringLiteral("%1×%2").arg(food.name).arg(food.rows);
    return out;
}

} // namespace

class TestRecentFoods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setDecimalSeparator(','); }

    // Days are saved three days apart, oldest first: the last 30 saved days count, however far
    // back they go; the last composition counts beside them.
    void readsTheLastDays_data()
    {
        QTest::addColumn<Days>("days");
        QTest::addColumn<QStringList>("last");
        QTest::addColumn<QStringList>("expected");

        Days month;
        month << QStringList{"Caffè", "Caffè", "Caffè", "Caffè"}; // the 31st day back
        for (int i = 0; i < 30; ++i)
            month << (i % 10 == 0 ? QStringList{"Mela", "Pane", "Pane"} : QStringList{"Mela"});
        QTest::newRow("the last 30 saved days")
            << month << QStringList{} << QStringList{"Mela×30", "Pane×6"};
        QTest::newRow("and the last composition")
            << month << QStringList{"Olio", "Caffè"}
            << QStringList{"Mela×30", "Pane×6", "Caffè×1", "Olio×1"};
        QTest::newRow("fewer days than 30")
            << Days{{"Pane", "Mela"}, {"Mela"}} << QStringList{} << QStringList{"Mela×2", "Pane×1"};
        // As many rows: the one eaten last first, then by name.
        QTest::newRow("ties") << Days{{"Zucca", "Arancia"}, {"Mela", "Banana"}} << QStringList{}
                              << QStringList{"Banana×1", "Mela×1", "Arancia×1", "Zucca×1"};
        QTest::newRow("only the last composition")
            << Days{} << QStringList{"Riso", "Riso"} << QStringList{"Riso×2"};
        QTest::newRow("empty rows are no food")
            << Days{{"", "Mela", ""}} << QStringList{""} << QStringList{"Mela×1"};
    }
    void readsTheLastDays()
    {
        QFETCH(Days, days);
        QFETCH(QStringList, last);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diario.db"));
        {
            DiaryFile diary(path);
            diary.open();
            for (qsizetype i = 0; i < days.size(); ++i)
                diary.saveDay(QDate(2025, 1, 1).addDays(3 * i), compositionOf(days[i]));
            if (!last.isEmpty())
                diary.saveLast(compositionOf(last));
        }
        QCOMPARE(read(path), expected);
    }

    // No diary yet, or an empty file that the first save will fill: no foods, and nothing made.
    void noDiary()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diario.db"));
        QCOMPARE(read(path), QStringList{});
        QVERIFY(!QFile::exists(path));
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(read(path), QStringList{});
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // A file that is no diary is an error with a message, not a list.
    void notADiary()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diario.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY_THROWS_EXCEPTION(Error, pastimo::recentFoods(path));
    }
};

QTEST_GUILESS_MAIN(TestRecentFoods)
#include "test_recentfoods.moc"
