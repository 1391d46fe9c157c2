// The search box that shows the foods found, and its search following the food table.
#include "FixtureDb.h"
#include "core/foods/FoodSearch.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/SearchBox.h"
#include "gui/platform/ChoiceComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace pastimo;

namespace {
// In the order of the food lists.
const QStringList kNames{
    "Caffè",
    "Caffè d'orzo",
    "Latte di soia (bevanda)",
    "Olio d'oliva",
    "Olive verdi",
    "Pane, comune",
    "Pasta al salmone",
    "Salmone affumicato",
    "Tè verde",
    "Torta 🍰 della nonna",
    "Crème brûlée",
};

} // namespace

class TestSearchBox : public QObject
{
    Q_OBJECT

private slots:
    // The search of a food list covers the table as it is now; a food the list does not hold
    // goes into its text as typed.
    void listSearchFollowsTheTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(
            path, {fixture::food("Mela"), fixture::food("Pera"), fixture::food("Pomodori maturi")});
        FoodTable table;
        table.open(path);
        // The list, filled once.
        QStringListModel items(QStringList{"Mela", "Pera", "Pomodori maturi"});
        QWidget window;
        auto *list = new ChoiceComboBox(&window, &items);
        list->setGeometry(0, 0, 313, 21);
        enableFoodSearch(list, &table);
        window.show();
        QSignalSpy choices(list, &ChoiceComboBox::choice);
        auto search = [&](const QString &query) {
            QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
            auto *box = list->findChild<SearchBox *>();
            if (!box)
                return QStringList{QStringLiteral("no box")};
            QTest::keyClicks(box->field(), query);
            const QStringList found =
                qobject_cast<QStringListModel *>(box->results()->model())->stringList();
            return found;
        };
        auto take = [&](const QString &query) {
            search(query);
            QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Return);
            QTRY_VERIFY(!list->findChild<SearchBox *>());
        };
        QCOMPARE(search(QStringLiteral("pomodoro")), QStringList{"Pomodori maturi"});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());

        table.append();
        table.setFieldText(FoodField::Alimento, QStringLiteral("Kiwi giallo"));
        table.save();
        QVERIFY(table.locate(QStringLiteral("alimento"), QStringLiteral("Pera")));
        table.edit();
        table.setFieldText(FoodField::Alimento, QStringLiteral("Pere Williams"));
        table.save();
        QVERIFY(table.locate(QStringLiteral("alimento"), QStringLiteral("Mela")));
        table.remove();
        table.insert(); // dropped unsaved: no food
        table.cancel();

        QCOMPARE(search(QStringLiteral("kiwi")), QStringList{"Kiwi giallo"});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Return);
        QTRY_VERIFY(!list->findChild<SearchBox *>());
        QCOMPARE(list->currentText(), QStringLiteral("Kiwi giallo"));
        QCOMPARE(list->chosenIndex(), -1);
        QCOMPARE(choices.count(), 0);

        QCOMPARE(search(QStringLiteral("pera")), QStringList{"Pere Williams"});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());
        QCOMPARE(search(QStringLiteral("mela")), QStringList{});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());

        // A food the list holds is chosen in it, as in its drop-down.
        take(QStringLiteral("pomodori"));
        QCOMPARE(list->currentText(), QStringLiteral("Pomodori maturi"));
        QCOMPARE(list->chosenIndex(), 2);
        QCOMPARE(choices.count(), 1);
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
        box.field()->setText(QStringLiteral("d'oliva"));
        QCOMPARE(box.count()->text(), QStringLiteral("1 alimento trovato."));
    }
};

QTEST_MAIN(TestSearchBox)
#include "test_searchbox.moc"
