// Finding foods by any words of their name, and the search box that shows them.
#include "FixtureDb.h"
#include "foods/FoodSearch.h"
#include "foods/FoodTable.h"
#include "foods/SearchBox.h"
#include "platform/ChoiceComboBox.h"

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

// Names of the shipped table, as the food lists order them, and a few that only look alike.
const QStringList kShipped{
    "Farina di mais (per polenta)",
    "Frittata",
    "Pasta all'uovo secca, cruda",
    "Pasta di semola integrale, cruda",
    "Pasta di semola, cruda",
    "Pastina in brodo",
    "Paté di fegato", // not a form of "patata", though the stemmer makes both "pat"
    "Patate, crude",
    "Pera",
    "Pesche sciroppate",
    "Pomodori da insalata",
    "Pomodori maturi",
    "Pomodorini ciliegini",
    "Succo di pomodoro",
    "Uova strapazzate",
    "Uovo fritto",
    "Uovo sodo",
};

// Turns the positions of a search into names, in the same order, so that rows can state results as
// readable lists. The names must be the list the search was made from, since a position is an
// index into it. The limit of 50 is above the length of the lists passed here, so no match is cut
// off.
QStringList namesFound(const FoodSearch &search, const QStringList &names, const QString &query)
{
    QStringList found;
    for (int position : search.find(query, 50).positions)
        found << names.at(position);
    return found;
}
} // namespace

// The tests work on three levels: FoodSearch alone over fixed names, SearchBox over such a search,
// and a ChoiceComboBox whose search follows a FoodTable. For a pair such as queries and
// queries_data, Qt Test calls the data function first and then the test once per row. QFETCH reads
// the columns by name, so a column's name and type must agree in both.
class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    // Every row is searched in kNames, and its list is both complete and ordered: an extra match
    // or a swapped pair fails the row as much as a missing name.
    void queries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // best first
        QTest::newRow("accent left out") << "caffe" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("letter case and accent") << "CAFFÈ" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("acute for grave") << "caffé" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("accents inside words left out")
            << "creme brulee" << QStringList{"Crème brûlée"};
        QTest::newRow("accent inside a word typed") << "brûl" << QStringList{"Crème brûlée"};
        // Accents are ignored on both sides, so one typed where the name has none must not prevent
        // the match.
        QTest::newRow("accent typed, none in the name") << "ólio" << QStringList{"Olio d'oliva"};
        QTest::newRow("start of the name first")
            << "salmone" << QStringList{"Salmone affumicato", "Pasta al salmone"};
        QTest::newRow("words in any order") << "salm pasta" << QStringList{"Pasta al salmone"};
        QTest::newRow("several words") << "soia bevanda" << QStringList{"Latte di soia (bevanda)"};
        // "oliva" stands as a whole word after the apostrophe in "Olio d'oliva", while "Olive
        // verdi" matches just as its plural and so comes second.
        QTest::newRow("word after an apostrophe, then a plural")
            << "oliva" << QStringList{"Olio d'oliva", "Olive verdi"};
        // With the "d" typed as well, "Olive verdi" of the row before drops out.
        QTest::newRow("apostrophe") << "d'oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("typographic apostrophe") << "d’oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("punctuation") << "pane," << QStringList{"Pane, comune"};
        // "Tè" is a whole word once the accent is ignored. "Latte" merely has "te" inside it, so
        // it ranks last although it stands earlier in kNames.
        QTest::newRow("inside a word last")
            << "te" << QStringList{"Tè verde", "Latte di soia (bevanda)"};
        // Both names have the typed text at the start of their second word and one other word, so
        // nothing but their order in kNames separates them.
        QTest::newRow("word starts in list order")
            << "verd" << QStringList{"Olive verdi", "Tè verde"};
        QTest::newRow("emoji") << "🍰" << QStringList{"Torta 🍰 della nonna"};
        QTest::newRow("blanks around and between")
            << "  pasta   salm  " << QStringList{"Pasta al salmone"};
        QTest::newRow("no match") << "anguria" << QStringList{};
        // A name has to match every word typed: "salmone" alone would find two names here.
        QTest::newRow("one word of two missing") << "salmone anguria" << QStringList{};
        // An empty query finds nothing rather than the whole list, and so does one of blanks,
        // which holds no words.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
        QTest::newRow("longer than any name") << QString(300, u'a') << QStringList{};
    }
    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        // A new search is made for each row, so no row depends on the one before it.
        const FoodSearch search(kNames);
        const FoodSearch::Result result = search.find(query, 50);
        QStringList names;
        for (int position : result.positions)
            names << kNames.at(position);
        QCOMPARE(names, found);
        // The total counts matches before the limit is applied. With fewer than 50 matches it must
        // equal the number of positions returned.
        QCOMPARE(result.total, found.size());
    }

    // Other forms of an Italian word: plural for singular and back, diminutives; never a word
    // that only shares a stem.
    void wordForms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // best first
        // "Succo di pomodoro" leads because it holds the very word typed, although that word comes
        // last in the name. The three others match by form and are ordered by their other words:
        // one each in "Pomodori maturi" and "Pomodorini ciliegini", which keep list order, and two
        // in "Pomodori da insalata".
        QTest::newRow("singular finds plurals and diminutive")
            << "pomodoro"
            << QStringList{"Succo di pomodoro", "Pomodori maturi", "Pomodorini ciliegini",
                           "Pomodori da insalata"};
        QTest::newRow("plural finds singular")
            << "uova"
            << QStringList{"Uova strapazzate", "Uovo fritto", "Uovo sodo",
                           "Pasta all'uovo secca, cruda"};
        // "Paté di fegato" must stay out, although a shared stem would let it in.
        QTest::newRow("feminine plural") << "patata" << QStringList{"Patate, crude"};
        QTest::newRow("plural with h") << "pesca" << QStringList{"Pesche sciroppate"};
        // The first three hold "pasta" itself. "Pasta di semola, cruda" has three other words and
        // the next two have four each, so those two stay in list order. "Pastina" is a form and
        // comes after them.
        QTest::newRow("diminutive of the word")
            << "pasta"
            << QStringList{"Pasta di semola, cruda", "Pasta all'uovo secca, cruda",
                           "Pasta di semola integrale, cruda", "Pastina in brodo"};
        // Forms work one way for diminutives: "pomodoro" finds "Pomodorini", but "pomodorini" must
        // not widen to "Pomodori" or "pomodoro".
        QTest::newRow("diminutive does not find the word")
            << "pomodorini" << QStringList{"Pomodorini ciliegini"};
        // "Frittata" shares its beginning with "fritto" but is a different word, so it must not
        // appear.
        QTest::newRow("a word of the same stem, no form") << "fritto" << QStringList{"Uovo fritto"};
        QTest::newRow("a word with no ending, no form") << "pere" << QStringList{"Pera"};
        // Each word typed may match in its own way: "uova" finds "Uovo" as a form and "sodo"
        // matches exactly. The other egg dishes lack "sodo".
        QTest::newRow("with a second word") << "uova sodo" << QStringList{"Uovo sodo"};
    }
    void wordForms()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const FoodSearch search(kShipped);
        QCOMPARE(namesFound(search, kShipped, query), found);
        QCOMPARE(search.find(query, 50).total, found.size());
    }

    // Among names holding every word typed, those holding them as whole words come first, then
    // those with fewer other words.
    void ranking_data()
    {
        QTest::addColumn<QStringList>("names"); // in the order of the food lists
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // best first
        QTest::newRow("fewer other words")
            << QStringList{"Pasta di semola integrale, cruda", "Pasta di semola, cruda"}
            << "semola cruda"
            << QStringList{"Pasta di semola, cruda", "Pasta di semola integrale, cruda"};
        // The expected winner has four other words (con, in, polvere, bevanda) against two (al,
        // bevanda). Whole words therefore outweigh the count of other words, which decides just
        // between names that are equal so far.
        QTest::newRow("whole words before word starts")
            << QStringList{"Latte al cacaomix, bevanda", "Latte con cacao in polvere, bevanda"}
            << "cacao latte"
            << QStringList{"Latte con cacao in polvere, bevanda", "Latte al cacaomix, bevanda"};
        QTest::newRow("start of the name before whole words")
            << QStringList{"Bevanda al cacao e latte", "Cacao latte"} << "cacao latte"
            << QStringList{"Cacao latte", "Bevanda al cacao e latte"};
        // "Pescatrice" begins with the letters typed and wins over the plural "Pesche", even
        // though "Pesche" has no other words at all.
        QTest::newRow("word starts before forms")
            << QStringList{"Pescatrice alla griglia", "Pesche"} << "pesca"
            << QStringList{"Pescatrice alla griglia", "Pesche"};
        // "Rinfrescante" has "fresca" in its middle, which counts less than "fresche", a form of
        // the word.
        QTest::newRow("forms before inside a word")
            << QStringList{"Bibita rinfrescante", "Cozze, fresche"} << "fresca"
            << QStringList{"Cozze, fresche", "Bibita rinfrescante"};
    }
    void ranking()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QCOMPARE(namesFound(FoodSearch(names), names, query), found);
    }

    // A search changed food by food finds what one made anew over the same names finds, at the
    // same positions.
    void followsChanges()
    {
        // This list is the model for the search: each change below is made to both, in the same
        // place, before they are compared. A change made to one alone would make the later steps
        // fail.
        QStringList names{"Mela", "Pera", "Pomodori maturi"};
        FoodSearch search(names);
        // The queries cover words that are present from the start, that come and go with the
        // changes, and that match by form. "a" occurs in many names, so it shows positions that
        // have shifted wrongly.
        const QStringList queries{"pomodoro", "mela", "pera", "uova", "kiwi", "a", "pasta"};
        // Compares the changed search with one built from scratch, in size, positions and total.
        // The step's name goes into the message, because the same queries run after each change.
        auto check = [&](const char *step) {
            const FoodSearch fresh(names);
            QCOMPARE(search.size(), fresh.size());
            for (const QString &query : queries) {
                const FoodSearch::Result got = search.find(query, 50);
                const FoodSearch::Result wanted = fresh.find(query, 50);
                if (got.positions != wanted.positions || got.total != wanted.total)
                    QFAIL(qPrintable(QStringLiteral("%1: \"%2\" differs").arg(step, query)));
            }
        };
        search.insert(0, QStringLiteral("Uovo sodo"));
        names.insert(0, QStringLiteral("Uovo sodo"));
        check("put first");
        search.insert(2, QStringLiteral("Kiwi"));
        names.insert(2, QStringLiteral("Kiwi"));
        check("put inside");
        // A position equal to the size is valid for inserting and appends. The size must be read
        // before the list itself grows.
        search.insert(names.size(), QStringLiteral("Pastina in brodo"));
        names.append(QStringLiteral("Pastina in brodo"));
        check("put last");
        search.rename(1, QStringLiteral("Zucca"));
        names[1] = QStringLiteral("Zucca");
        check("renamed");
        search.remove(0);
        names.removeAt(0);
        check("removed first");
        // The last position is size - 1, here 4 of five names, and is taken before the list
        // shrinks.
        search.remove(names.size() - 1);
        names.removeLast();
        check("removed last");
        // Many renames leave much text no name uses, which goes at some point.
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("Pasta %1 al pomodoro").arg(i);
            // Position 2 holds "Pera" by now. Each round replaces the name of the round before, so
            // just "Pasta 199 al pomodoro" may be found there at the end.
            search.rename(2, name);
            names[2] = name;
        }
        check("renamed many times");
        // The four calls below must change nothing, so the list is left as it is. With four names,
        // inserting is valid from 0 to 4 and removing or renaming from 0 to 3; -1, 5, 4 and 4 lie
        // just outside.
        search.insert(-1, QStringLiteral("Fuori"));
        search.insert(names.size() + 1, QStringLiteral("Fuori"));
        search.remove(names.size());
        search.rename(names.size(), QStringLiteral("Fuori"));
        check("positions out of range");
    }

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
        // Opens the box with Ctrl+F, types the query and returns the names shown, leaving the box
        // open. The caller has to close it and wait until it is gone, or the next findChild could
        // return the old box. A missing box comes back as a text that no comparison expects,
        // because QVERIFY cannot be used in a lambda that returns a value.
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
        // Searches and accepts the current result with Enter, then waits, since the box goes away
        // through the event loop and not within the key press.
        auto take = [&](const QString &query) {
            search(query);
            QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Return);
            QTRY_VERIFY(!list->findChild<SearchBox *>());
        };
        QCOMPARE(search(QStringLiteral("pomodoro")), QStringList{"Pomodori maturi"});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());

        // The search has already been used once, so results after these edits must not come from
        // the names it had then. The steps cover a new food, a changed name, a removal and an
        // insert that is cancelled.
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
        // "Kiwi giallo" is in the table but not among the list's items. The text is therefore set
        // with no index chosen, and the choice signal stays silent.
        QCOMPARE(list->currentText(), QStringLiteral("Kiwi giallo"));
        QCOMPARE(list->chosenIndex(), -1);
        QCOMPARE(choices.count(), 0);

        // The renamed food is found through its new name: "Pere" is a form of "pera".
        QCOMPARE(search(QStringLiteral("pera")), QStringList{"Pere Williams"});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());
        QCOMPARE(search(QStringLiteral("mela")), QStringList{});
        QTest::keyClick(list->findChild<SearchBox *>()->field(), Qt::Key_Escape);
        QTRY_VERIFY(!list->findChild<SearchBox *>());

        // A food the list holds is chosen in it, as in its drop-down.
        take(QStringLiteral("pomodori"));
        QCOMPARE(list->currentText(), QStringLiteral("Pomodori maturi"));
        // The index is the place in the list's own items, where "Pomodori maturi" is third,
        // whatever the table has gone through since. The one choice signal counted comes from this
        // step, as the kiwi gave none.
        QCOMPARE(list->chosenIndex(), 2);
        QCOMPARE(choices.count(), 1);
    }

    // Only the best come back; the count is of every match.
    void limitKeepsTheBest()
    {
        QStringList names;
        // The numbers are padded to three digits, so 7 gives "Pasta 007 al pomodoro". These 200
        // names match equally well and can be told apart by list order alone.
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("Pasta %1 al pomodoro").arg(i, 3, 10, QChar(u'0'));
        names << QStringLiteral("Pomodoro");
        const FoodSearch search(names);
        const FoodSearch::Result result = search.find(QStringLiteral("pomodoro"), 3);
        QCOMPARE(result.total, 201);
        // "Pomodoro", added last at position 200, starts with the word typed and must come first.
        // This shows that the limit is applied after ranking: stopping at the first three matches
        // would give 0, 1, 2.
        QCOMPARE(result.positions, (std::vector<int>{200, 0, 1}));
    }

    // The box: typing narrows, the arrows move, Enter chooses, Escape chooses nothing.
    void boxKeys()
    {
        for (const bool escape : {false, true}) {
            auto search = std::make_shared<const FoodSearch>(kNames);
            // Stays -1 unless the box calls back, which is how the Escape run shows that nothing
            // was chosen.
            int chosen = -1;
            QWidget anchor;
            anchor.resize(300, 21);
            anchor.show();
            auto *box = new SearchBox(
                search, kNames, [&](int position) { chosen = position; }, &anchor);
            // The box deletes itself when it closes, and the QPointer then turns null. The plain
            // pointer must not be used after that.
            QPointer<SearchBox> alive = box;
            box->popUnder(&anchor);
            QCOMPARE(box->count()->text(), QStringLiteral("Scrivi una o più parole del nome."));
            QTest::keyClicks(box->field(), QStringLiteral("verd"));
            QCOMPARE(box->count()->text(), QStringLiteral("2 alimenti trovati."));
            // "Olive verdi" is first and already current, so a single Down reaches "Tè verde".
            QTest::keyClick(box->field(), Qt::Key_Down);
            QCOMPARE(box->results()->currentIndex().data().toString(), QStringLiteral("Tè verde"));
            QTest::keyClick(box->field(), escape ? Qt::Key_Escape : Qt::Key_Return);
            QTRY_VERIFY(!alive);
            // The callback receives a position in kNames, here 8, and not the row in the results,
            // which is 1.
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
        // The limit itself: 480 + 260 = 740, which still counts as room.
        QTest::newRow("just room below") << QRect(33, 459, 313, 21) << QPoint(33, 480);
        // Below, the box would end at 621 + 260 = 881, so it goes above the anchor, at 600 - 260 =
        // 340.
        QTest::newRow("no room below") << QRect(33, 600, 313, 21) << QPoint(33, 340);
        // 900 + 320 would pass 1024, so the box moves left to 1024 - 320 = 704.
        QTest::newRow("near the right edge") << QRect(900, 100, 100, 21) << QPoint(704, 121);
        QTest::newRow("left of the screen") << QRect(-50, 100, 313, 21) << QPoint(0, 121);
        // Below it would end at 960 and above it would start at -160, so it is held at the top
        // edge and covers the anchor.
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
        // The box is on the stack although it has a parent. Being declared after the anchor it is
        // destroyed first, so the anchor does not try to delete it. No callback is needed, since
        // nothing is chosen here.
        SearchBox box(std::make_shared<const FoodSearch>(kNames), kNames, {}, &anchor);
        box.field()->setText(QStringLiteral("anguria"));
        QCOMPARE(box.count()->text(), QStringLiteral("Nessun alimento contiene queste parole."));
        QCOMPARE(box.results()->model()->rowCount(), 0);
        // Text set by the program starts a search just as typing does. A single match also checks
        // the singular wording.
        box.field()->setText(QStringLiteral("d'oliva"));
        QCOMPARE(box.count()->text(), QStringLiteral("1 alimento trovato."));
    }
};

QTEST_MAIN(TestSearch)
#include "test_search.moc"
