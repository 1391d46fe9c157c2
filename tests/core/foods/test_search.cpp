// Finding foods by any words of their name, ranked, in their Italian word forms.
#include "SearchNames.h"
#include "core/foods/FoodSearch.h"

#include <QtTest>

using namespace pastimo;

namespace {
const QStringList &kNames = kSearchNames;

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

// Positions are indexes into the list the search was built from, so names has to be that same list
// in the same order. The limit of 50 is above the length of the lists passed here, so no match is
// cut off.
QStringList namesFound(const FoodSearch &search, const QStringList &names, const QString &query)
{
    QStringList found;
    for (int position : search.find(query, 50).positions)
        found << names.at(position);
    return found;
}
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
        QTest::newRow("acute for grave") << "caffé" << QStringList{"Caffè", "Caffè d'orzo"};
        QTest::newRow("accents inside words left out")
            << "creme brulee" << QStringList{"Crème brûlée"};
        QTest::newRow("accent inside a word typed") << "brûl" << QStringList{"Crème brûlée"};
        QTest::newRow("accent typed, none in the name") << "ólio" << QStringList{"Olio d'oliva"};
        QTest::newRow("start of the name first")
            << "salmone" << QStringList{"Salmone affumicato", "Pasta al salmone"};
        QTest::newRow("words in any order") << "salm pasta" << QStringList{"Pasta al salmone"};
        QTest::newRow("several words") << "soia bevanda" << QStringList{"Latte di soia (bevanda)"};
        // The apostrophe parts words, so oliva is a whole word of d'oliva. Olive matches as a
        // plural form and comes after.
        QTest::newRow("word after an apostrophe, then a plural")
            << "oliva" << QStringList{"Olio d'oliva", "Olive verdi"};
        QTest::newRow("apostrophe") << "d'oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("typographic apostrophe") << "d’oliva" << QStringList{"Olio d'oliva"};
        QTest::newRow("punctuation") << "pane," << QStringList{"Pane, comune"};
        // With the accent dropped Tè is the whole word te; Latte merely holds those letters
        // inside, which ranks last.
        QTest::newRow("inside a word last")
            << "te" << QStringList{"Tè verde", "Latte di soia (bevanda)"};
        // Both names have a word starting with verd and one other word, so nothing but their place
        // in the list decides.
        QTest::newRow("word starts in list order")
            << "verd" << QStringList{"Olive verdi", "Tè verde"};
        QTest::newRow("emoji") << "🍰" << QStringList{"Torta 🍰 della nonna"};
        QTest::newRow("blanks around and between")
            << "  pasta   salm  " << QStringList{"Pasta al salmone"};
        QTest::newRow("no match") << "anguria" << QStringList{};
        // "Caffè" ends where "Caffè d'orzo" starts: the end of one and the start of the other
        // make no word of either.
        QTest::newRow("across two names") << "ecaf" << QStringList{};
        // Words typed are joined by and: salmone alone would find two names.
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

    // Other forms of an Italian word: plural for singular and back, diminutives; never a word
    // that only shares a stem.
    void wordForms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found"); // best first
        // Succo di pomodoro holds the word as typed and leads. The rest are forms, ordered by how
        // many other words they have: maturi and ciliegini one each, kept in list order, da
        // insalata two.
        QTest::newRow("singular finds plurals and diminutive")
            << "pomodoro"
            << QStringList{"Succo di pomodoro", "Pomodori maturi", "Pomodorini ciliegini",
                           "Pomodori da insalata"};
        // Uova strapazzate holds the typed word; then come the names with uovo, those with one
        // other word before the pasta with four.
        QTest::newRow("plural finds singular")
            << "uova"
            << QStringList{"Uova strapazzate", "Uovo fritto", "Uovo sodo",
                           "Pasta all'uovo secca, cruda"};
        QTest::newRow("feminine plural") << "patata" << QStringList{"Patate, crude"};
        QTest::newRow("plural with h") << "pesca" << QStringList{"Pesche sciroppate"};
        // Three names start with pasta: di semola, cruda has three other words, the remaining two
        // have four each and keep list order. Pastina has just two others but matches as a
        // diminutive, a lower group, so it goes last.
        QTest::newRow("diminutive of the word")
            << "pasta"
            << QStringList{"Pasta di semola, cruda", "Pasta all'uovo secca, cruda",
                           "Pasta di semola integrale, cruda", "Pastina in brodo"};
        // The link runs one way: pomodoro reaches Pomodorini, but a typed diminutive does not
        // widen to pomodoro or pomodori.
        QTest::newRow("diminutive does not find the word")
            << "pomodorini" << QStringList{"Pomodorini ciliegini"};
        QTest::newRow("a word of the same stem, no form") << "fritto" << QStringList{"Uovo fritto"};
        // Pera is found as the singular of pere, while per in the flour's name, which looks like
        // the bare stem, is left out.
        QTest::newRow("a word with no ending, no form") << "pere" << QStringList{"Pera"};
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
        // Two other words, pasta and di, against three with integrale. The list has them the other
        // way round, so list order alone would fail.
        QTest::newRow("fewer other words")
            << QStringList{"Pasta di semola integrale, cruda", "Pasta di semola, cruda"}
            << "semola cruda"
            << QStringList{"Pasta di semola, cruda", "Pasta di semola integrale, cruda"};
        // Cacao is merely the start of cacaomix in the first name. The second wins with four other
        // words against two, so whole words weigh more than the count of others.
        QTest::newRow("whole words before word starts")
            << QStringList{"Latte al cacaomix, bevanda", "Latte con cacao in polvere, bevanda"}
            << "cacao latte"
            << QStringList{"Latte con cacao in polvere, bevanda", "Latte al cacaomix, bevanda"};
        QTest::newRow("start of the name before whole words")
            << QStringList{"Bevanda al cacao e latte", "Cacao latte"} << "cacao latte"
            << QStringList{"Cacao latte", "Bevanda al cacao e latte"};
        // The letters pesca begin Pescatrice, while Pesche is a form. Having no other words does
        // not lift Pesche above it.
        QTest::newRow("word starts before forms")
            << QStringList{"Pescatrice alla griglia", "Pesche"} << "pesca"
            << QStringList{"Pescatrice alla griglia", "Pesche"};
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
        // names is the plain model of what search should hold: each valid change goes to both,
        // then check compares them.
        QStringList names{"Mela", "Pera", "Pomodori maturi"};
        FoodSearch search(names);
        const QStringList queries{"pomodoro", "mela", "pera", "uova", "kiwi", "a", "pasta"};
        // Builds a new search from names as they are at the call, since the capture is by
        // reference. A failure inside returns from the lambda alone, so the steps after it still
        // run; the step text tells which change broke.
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
        // Inserting at size() appends. The position is read from names, so the search has to
        // change before names grows; the removal of the last name below depends on the same order.
        search.insert(names.size(), QStringLiteral("Pastina in brodo"));
        names.append(QStringLiteral("Pastina in brodo"));
        check("put last");
        search.rename(1, QStringLiteral("Zucca"));
        names[1] = QStringLiteral("Zucca");
        check("renamed");
        search.remove(0);
        names.removeAt(0);
        check("removed first");
        search.remove(names.size() - 1);
        names.removeLast();
        check("removed last");
        // Many renames leave much text no name uses, which goes at some point.
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("Pasta %1 al pomodoro").arg(i);
            // Position 2 holds Pera at this point; it takes 200 names in turn and the last one,
            // Pasta 199 al pomodoro, is what must be found.
            search.rename(2, name);
            names[2] = name;
        }
        check("renamed many times");
        // Four positions just outside the range: an insert may go up to size(), a rename or
        // removal up to size() - 1. names stays as it is, so the check proves that these calls
        // change nothing.
        search.insert(-1, QStringLiteral("Fuori"));
        search.insert(names.size() + 1, QStringLiteral("Fuori"));
        search.remove(names.size());
        search.rename(names.size(), QStringLiteral("Fuori"));
        check("positions out of range");
        // The first name removed leaves its text, no name's now, before the others'.
        names = QStringList{"Mela", "Pera", "Pomodori maturi"};
        search = FoodSearch(names);
        search.remove(0);
        names.removeAt(0);
        check("first removed");
    }

    // Each name found comes with its group, which the search box ranks within.
    void groupsFound()
    {
        // One name for each group, listed in another order than the ranked one: starts with the
        // query, holds it as a whole word, as the start of a word, as another form, inside a word.
        const QStringList names{"Antipomodoro", "Pomodori pelati", "Pomodoro", "Salsa pomodorosa",
                                "Sugo di pomodoro"};
        const FoodSearch::Result result = FoodSearch(names).find(QStringLiteral("pomodoro"), 50);
        QStringList found;
        for (int position : result.positions)
            found << names[position];
        QCOMPARE(found, (QStringList{"Pomodoro", "Sugo di pomodoro", "Salsa pomodorosa",
                                     "Pomodori pelati", "Antipomodoro"}));
        // groups runs parallel to positions, 0 being the best.
        QCOMPARE(result.groups, (std::vector<int>{0, 1, 2, 3, 4}));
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
        // Pomodoro, put last at position 200, leads because it starts with the query. The other
        // names tie, so the two places left go to the first in the list.
        QCOMPARE(result.positions, (std::vector<int>{200, 0, 1}));
    }
};

QTEST_MAIN(TestSearch)
#include "test_search.moc"
