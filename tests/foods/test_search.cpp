// Finding foods by any words of their name, and the search box that shows them.
#include "foods/FoodSearch.h"
#include "foods/SearchBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

using namespace pastimo;

namespace {
// In the order of the food lists.
const QStringList kNames{
    "Caffè",       "Caffè d'orzo",        "Latte di soia (bevanda)", "Olio d'oliva",
    "Olive verdi", "Pane, comune",        "Pasta al salmone",        "Salmone affumicato",
    "Tè verde",    "Torta 🍰 della nonna",
};
} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void queries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // best first
        QTest::newRow("accent left out") << "caffe" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("letter case and accent") << "CAFFÈ" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("start of the name first")
            << "salmone" << QStringList{"Salmone affumicato", "Pasta al salmone"};
        QTest::newRow("words in any order") << "salm pasta" << QStringList{"Pasta al salmone"};
        QTest::newRow("several words") << "soia bevanda" << QStringList{"Latte di soia (bevanda)"};
        QTest::newRow("word after an apostrophe") << "oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("apostrophe") << "d'oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("typographic apostrophe") << "d’oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("punctuation") << "pane," << QStringList{"Pane, comune"};
        QTest::newRow("inside a word last")
            << "te" << QStringList{"Tè verde", "Latte di soia (bevanda)"};
        QTest::newRow("word starts in list order")
            << "verd" << QStringList{"Olive verdi", "Tè verde"};
        QTest::newRow("emoji") << "🍰" << QStringList{"Torta 🍰 della nonna"};
        QTest::newRow("blanks around and between")
            << "  pasta   salm  " << QStringList{"Pasta al salmone"};
        QTest::newRow("no match") << "anguria" << QStringList{};
        QTest::newRow("one word of two missing") << "salmone anguria" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
        QTest::newRow("longer than any name") << QString(300, u'a') << QStringList{};
    }
    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const FoodSearch search(kNames);
        const FoodSearch::Result result = search.find(query, 50);
        QStringList names;
        for (int position : result.positions)
            names << kNames.at(position);
        QCOMPARE(names, found);
        QCOMPARE(result.total, found.size());
    }

    // Only the best come back; the count is of every match.
    void limitKeepsTheBest()
    {
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("Pasta %1 al pomodoro").arg(i, 3, 10, QChar(u'0'));
        names << QStringLiteral("Pomodoro");
        const FoodSearch search(names);
        const FoodSearch::Result result = search.find(QStringLiteral("pomodoro"), 3);
        QCOMPARE(result.total, 201);
        QCOMPARE(result.positions, (std::vector<int>{200, 0, 1}));
    }

    // The box: typing narrows, the arrows move, Enter chooses, Escape chooses nothing.
    void boxKeys()
    {
        for (const bool escape : {false, true}) {
            auto search = std::make_shared<const FoodSearch>(kNames);
            int chosen = -1;
            QWidget anchor;
            anchor.resize(300, 21);
            anchor.show();
            auto *box = new SearchBox(
                search, kNames, [&](int position) { chosen = position; }, &anchor);
            QPointer<SearchBox> alive = box;
            box->popUnder(&anchor);
            QCOMPARE(box->count()->text(), QStringLiteral("Scrivi una o più parole del nome."));
            QTest::keyClicks(box->field(), QStringLiteral("verd"));
            QCOMPARE(box->count()->text(), QStringLiteral("2 alimenti trovati."));
            QTest::keyClick(box->field(), Qt::Key_Down);
            QCOMPARE(box->results()->currentIndex().data().toString(), QStringLiteral("Tè verde"));
            QTest::keyClick(box->field(), escape ? Qt::Key_Escape : Qt::Key_Return);
            QTRY_VERIFY(!alive);
            QCOMPARE(chosen, escape ? -1 : int(kNames.indexOf(QStringLiteral("Tè verde"))));
        }
    }

    // The box opens under its anchor, or above it where the screen has no room below, and never
    // off the screen's sides.
    void boxPlace_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("place");
        // On a free area of 1024 x 740 (a panel below), for a box of 320 x 260.
        QTest::newRow("room below") << QRect(33, 200, 313, 21) << QPoint(33, 221);
        QTest::newRow("just room below") << QRect(33, 459, 313, 21) << QPoint(33, 480);
        QTest::newRow("no room below") << QRect(33, 600, 313, 21) << QPoint(33, 340);
        QTest::newRow("near the right edge") << QRect(900, 100, 100, 21) << QPoint(704, 121);
        QTest::newRow("left of the screen") << QRect(-50, 100, 313, 21) << QPoint(0, 121);
        QTest::newRow("no room either way") << QRect(33, 100, 313, 600) << QPoint(33, 0);
    }
    void boxPlace()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, place);
        QCOMPARE(SearchBox::placeFor(anchor, QSize(320, 260), QRect(0, 0, 1024, 740)), place);
    }

    void boxSaysWhenNothingMatches()
    {
        QWidget anchor;
        SearchBox box(std::make_shared<const FoodSearch>(kNames), kNames, {}, &anchor);
        box.field()->setText(QStringLiteral("anguria"));
        QCOMPARE(box.count()->text(), QStringLiteral("Nessun alimento contiene queste parole."));
        QCOMPARE(box.results()->model()->rowCount(), 0);
        box.field()->setText(QStringLiteral("oliva"));
        QCOMPARE(box.count()->text(), QStringLiteral("1 alimento trovato."));
    }
};

QTEST_MAIN(TestSearch)
#include "test_search.moc"
