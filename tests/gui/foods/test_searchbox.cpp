// The search box that shows the foods found, and its search following the food table.
#include "FixtureDb.h"
#include "MainWindowFixture.h"
#include "SearchNames.h"
#include "core/db/Sqlite.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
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
const QStringList &kNames = kSearchNames;

QStringList listed(const SearchBox *box)
{
    return qobject_cast<QStringListModel *>(box->results()->model())->stringList();
}

Currency amount(std::int64_t tenThousandths)
{
    return Currency{tenThousandths};
}

extras::Product product(const QString &food, const QString &barcode,
                        std::optional<Currency> serving = std::nullopt)
{
    extras::Product p;
    p.food = food;
    p.barcode = barcode;
    p.servingGrams = serving;
    return p;
}

// The main window over packaged products with barcodes and a label's serving, and foods with
// household portions.
struct Shop : mainwin_test::Window
{
    Shop()
        : Window({mainwin_test::kcalFood(QStringLiteral("Fette biscottate (Marca)"), 410),
                  mainwin_test::kcalFood(QStringLiteral("Cracker (Marca)"), 430),
                  mainwin_test::kcalFood(QStringLiteral("Succo di mela (Marca)"), 45),
                  mainwin_test::kcalFood(QStringLiteral("Olio d'oliva"), 884),
                  mainwin_test::kcalFood(QStringLiteral("Mela"), 52.5),
                  mainwin_test::kcalFood(QStringLiteral("banana"), 89)})
    {
        Connection db;
        db.open(path(), SQLITE_OPEN_READWRITE);
        extras::putProduct(db, product(QStringLiteral("Fette biscottate (Marca)"),
                                       QStringLiteral("8001234567890"), amount(300000)));
        extras::putProduct(db,
                           product(QStringLiteral("Cracker (Marca)"), QStringLiteral("80012345")));
        extras::putProduct(db, product(QStringLiteral("Succo di mela (Marca)"),
                                       QStringLiteral("08001234567897"), amount(2000000)));
        extras::putPortion(db, QStringLiteral("Olio d'oliva"),
                           {QStringLiteral("1 cucchiaio"), amount(100000), QString()});
        extras::putPortion(db, QStringLiteral("Olio d'oliva"),
                           {QStringLiteral("1 cucchiaino"), amount(45000), QString()});
    }
    // Opens the search box of a meal row's list by F3.
    SearchBox *open(int row)
    {
        QComboBox *l = list(row);
        focus(l->lineEdit());
        QTest::keyClick(l->lineEdit(), Qt::Key_F3);
        return l->findChild<SearchBox *>();
    }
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

    // A barcode typed or scanned (digits, then Enter) finds its product at once; Enter takes it
    // into the row as choosing it from the names does, and the row computes.
    void barcode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("taken"); // the list's text after Enter; empty: nothing taken
        QTest::addColumn<QString>("kcal");  // the row's, at 100 g

        QTest::newRow("13 digits")
            << "8001234567890" << QStringList{"Fette biscottate (Marca)", "    1 porzione (30 g)"}
            << "Il prodotto con il codice a barre 8001234567890."
            << "Fette biscottate (Marca)"
            << "410";
        QTest::newRow("8 digits") << "80012345" << QStringList{"Cracker (Marca)"}
                                  << "Il prodotto con il codice a barre 80012345."
                                  << "Cracker (Marca)"
                                  << "430";
        QTest::newRow("14 digits")
            << "08001234567897" << QStringList{"Succo di mela (Marca)", "    1 porzione (200 g)"}
            << "Il prodotto con il codice a barre 08001234567897."
            << "Succo di mela (Marca)"
            << "45";
        QTest::newRow("unknown") << "8009999999999" << QStringList{}
                                 << "Nessun prodotto ha il codice a barre 8009999999999."
                                 << ""
                                 << "0";
        // Too few or too many digits for a barcode: searched among the names.
        QTest::newRow("too short")
            << "8001234" << QStringList{} << "Nessun alimento contiene queste parole."
            << ""
            << "0";
        QTest::newRow("too long") << "800123456789012" << QStringList{}
                                  << "Nessun alimento contiene queste parole."
                                  << ""
                                  << "0";
    }
    void barcode()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QString, count);
        QFETCH(QString, taken);
        QFETCH(QString, kcal);
        Shop w;
        w.typeGrams(1, QStringLiteral("100"));
        SearchBox *box = w.open(1);
        QVERIFY(box);
        QPointer<SearchBox> alive = box;
        QTest::keyClicks(box->field(), typed);
        QCOMPARE(listed(box), rows);
        QCOMPARE(box->count()->text(), count);
        QTest::keyClick(box->field(), Qt::Key_Return);
        if (taken.isEmpty()) {
            // Nothing to take: the box stays for another try.
            QVERIFY(alive && alive->isVisible());
            QTest::keyClick(box->field(), Qt::Key_Escape);
        }
        QTRY_VERIFY(!alive);
        QCOMPARE(w.list(1)->currentText(), taken);
        QCOMPARE(w.kcal(1)->text(), kcal);
    }

    // A food's portions and its label's serving are listed under it; choosing one takes the
    // food and sets the row's grams as typing them would, and the row computes at once.
    void portion_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("chosen"); // the line of the list chosen
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("kcal");

        const QStringList olio{"Olio d'oliva", "    1 cucchiaino (4,5 g)",
                               "    1 cucchiaio (10 g)"};
        const QStringList fette{"Fette biscottate (Marca)", "    1 porzione (30 g)"};
        QTest::newRow("label's serving") << 1 << "fette" << fette << 1 << "30"
                                         << "123";
        QTest::newRow("household portion") << 7 << "olio" << olio << 2 << "10"
                                           << "88,4";
        QTest::newRow("grams with a fraction") << 14 << "olio" << olio << 1 << "4,5"
                                               << "39,78";
        // The food itself keeps the grams typed.
        QTest::newRow("the food") << 3 << "olio" << olio << 0 << "100"
                                  << "884";
        QTest::newRow("no portions")
            << 5 << "mela" << QStringList{"Mela", "Succo di mela (Marca)", "    1 porzione (200 g)"}
            << 0 << "100"
            << "52,5";
    }
    void portion()
    {
        QFETCH(int, row);
        QFETCH(QString, query);
        QFETCH(QStringList, listed);
        QFETCH(int, chosen);
        QFETCH(QString, grams);
        QFETCH(QString, kcal);
        Shop w;
        w.typeGrams(row, QStringLiteral("100"));
        SearchBox *box = w.open(row);
        QVERIFY(box);
        QTest::keyClicks(box->field(), query);
        QCOMPARE(::listed(box), listed);
        for (int i = 0; i < chosen; ++i)
            QTest::keyClick(box->field(), Qt::Key_Down);
        QTest::keyClick(box->field(), Qt::Key_Return);
        QTRY_VERIFY(!w.list(row)->findChild<SearchBox *>());
        QCOMPARE(w.list(row)->currentText(), listed.first());
        QCOMPARE(w.grams(row)->text(), grams);
        QCOMPARE(w.kcal(row)->text(), kcal);
        // The other rows are left alone.
        QCOMPARE(w.kcal(row == 1 ? 2 : 1)->text(), QString());
        QCOMPARE(w.grams(row == 1 ? 2 : 1)->text(), QStringLiteral("0"));
    }

    // The foods eaten lately come first: alone, under their heading, while nothing is typed;
    // first within each group of the foods found (a better group still comes first).
    void recentFirst_data()
    {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        const QStringList recent{"Tonno sott'olio", "Olio di semi", "Pomodori pelati"};
        QTest::newRow("nothing typed, none eaten") << QStringList{} << "" << QStringList{};
        QTest::newRow("nothing typed") << recent << "" << recent;
        QTest::newRow("none eaten")
            << QStringList{} << "olio"
            << QStringList{"Olio d'oliva", "Olio di semi", "Tonno sott'olio"};
        QTest::newRow("eaten first in the group")
            << recent << "olio" << QStringList{"Olio di semi", "Olio d'oliva", "Tonno sott'olio"};
        QTest::newRow("other forms stay last")
            << recent << "pomodoro"
            << QStringList{"Pomodoro ciliegino", "Salsa di pomodoro", "Pomodori pelati"};
        // All but the last start with "oli"; the last has a word that starts so.
        QTest::newRow("a word's start")
            << QStringList{"Olio di semi", "Tonno sott'olio"} << "oli"
            << QStringList{"Olio di semi", "Oliva nera", "Olio d'oliva", "Tonno sott'olio"};
    }
    void recentFirst()
    {
        QFETCH(QStringList, recent);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QStringList names{"Olio d'oliva",   "Olio di semi",       "Tonno sott'olio",
                                "Oliva nera",     "Pomodoro ciliegino", "Salsa di pomodoro",
                                "Pomodori pelati"};
        QWidget anchor;
        SearchBox box(std::make_shared<const FoodSearch>(names), names, {}, &anchor);
        SearchExtras extras;
        for (const QString &name : recent)
            extras.recent.push_back(int(names.indexOf(name)));
        box.setExtras(extras);
        box.field()->setText(query);
        QCOMPARE(listed(&box), expected);
        QCOMPARE(!box.heading()->isHidden(), query.isEmpty() && !recent.isEmpty());
    }

    // The foods eaten lately are read from the diary beside the food file when the box opens:
    // the last 30 saved days and the last composition, the most frequent first; foods no longer
    // in the table are left out. No diary, no such foods, and no diary made.
    void recentFromTheDiary()
    {
        Shop w;
        const QString diaryPath = w.dir.filePath(QStringLiteral("diario.db"));
        SearchBox *box = w.open(1);
        QVERIFY(box);
        QCOMPARE(listed(box), QStringList{});
        QVERIFY(box->heading()->isHidden());
        QTest::keyClick(box->field(), Qt::Key_Escape);
        QTRY_VERIFY(!w.list(1)->findChild<SearchBox *>());
        QVERIFY(!QFile::exists(diaryPath));

        {
            DiaryFile diary(diaryPath);
            diary.open();
            auto day = [](const QStringList &foods) {
                Composition c;
                for (qsizetype i = 0; i < foods.size(); ++i)
                    c.rows[static_cast<std::size_t>(i)] = MealRow{foods[i], "100", std::nullopt};
                return c;
            };
            diary.saveDay(QDate(2026, 3, 1), day({"Mela", "Cibo sparito", "Cibo sparito"}));
            diary.saveDay(QDate(2026, 3, 2), day({"Mela", "Olio d'oliva"}));
            diary.saveLast(day({"Mela", "banana", "banana", "banana", "banana"}));
        }
        box = w.open(1);
        QVERIFY(box);
        QCOMPARE(listed(box), (QStringList{"banana", "Mela", "Olio d'oliva",
                                           "    1 cucchiaino (4,5 g)", "    1 cucchiaio (10 g)"}));
        QVERIFY(!box->heading()->isHidden());
        QCOMPARE(box->heading()->text(), QStringLiteral("Usati di recente"));
        // Typed, the foods eaten lately come first among those found.
        QTest::keyClicks(box->field(), QStringLiteral("mela"));
        QCOMPARE(listed(box),
                 (QStringList{"Mela", "Succo di mela (Marca)", "    1 porzione (200 g)"}));
        QVERIFY(box->heading()->isHidden());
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
