// The rules of household portions: a portion's grams, a count of portions, the grams they make;
// and portions kept in the food file with names of every kind.

#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Portions.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;

// QTest keeps the cells of a data table as meta-type values, so Currency has to be declared to Qt
// before a column or QFETCH can use it. The macro specialises a Qt template and so stands outside
// any namespace.
Q_DECLARE_METATYPE(pastimo::Currency)

namespace {
// Scales to ten-thousandths and rounds to the nearest, halves away from zero: 12.5 gives 125000.
// The cast alone cuts towards zero, so a product that lands a hair under its whole number would
// lose one unit without the added 0.5.
Currency amount(double value)
{
    return Currency{static_cast<std::int64_t>(value * 10000 + (value < 0 ? -0.5 : 0.5))};
}
} // namespace

class TestPortions : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls init before each row of data. The separator outlives a test, and count() sets it
    // to a point for one of its rows, so the comma is put back here.
    void init() { setDecimalSeparator(','); }

    void grams_data();
    void grams();
    void count_data();
    void count();
    void gramsFor_data();
    void gramsFor();
    void countText_data();
    void countText();
    void names_data();
    void names();
};

void TestPortions::grams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Currency>("grams");
    QTest::addColumn<QString>("message"); // a part of the message

    QTest::newRow("whole") << "12" << true << amount(12) << "";
    QTest::newRow("comma decimals") << "12,5" << true << amount(12.5) << "";
    QTest::newRow("four decimals") << "0,0001" << true << Currency{1} << "";
    QTest::newRow("spaces around") << " 30 " << true << amount(30) << "";
    QTest::newRow("the most") << "5000" << true << amount(5000) << "";
    // One unit of the last decimal past the limit, 50000001 against 50000000: the limit itself is
    // still a valid weight.
    QTest::newRow("just over the most") << "5000,0001" << false << Currency{} << "5000 grammi";
    QTest::newRow("absurd") << "12000" << false << Currency{} << "5000 grammi";
    QTest::newRow("zero") << "0" << false << Currency{} << "più di zero";
    QTest::newRow("negative") << "-5" << false << Currency{} << "più di zero";
    QTest::newRow("empty") << "" << false << Currency{} << "non è un peso in grammi";
    QTest::newRow("words") << "un po'" << false << Currency{} << "«un po'» non è un peso";
    // Grams take the current separator alone, unlike counts, where a typed point is read under a
    // comma locale too.
    QTest::newRow("point in a comma locale")
        << "12.5" << false << Currency{} << "non è un peso in grammi";
}

void TestPortions::grams()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(Currency, grams);
    QFETCH(QString, message);
    // One body serves both kinds of row. A parse that returns must belong to a valid row and match
    // its grams; a ConversionError must belong to an invalid one and hold the expected part of the
    // message. The message cell of valid rows is never looked at.
    try {
        const Currency read = portions::parseGrams(text);
        QVERIFY(valid);
        QCOMPARE(read, grams);
    } catch (const ConversionError &e) {
        QVERIFY2(!valid, e.what());
        QVERIFY2(QString::fromStdString(e.message()).contains(message), e.what());
    }
}

void TestPortions::count_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Currency>("count");

    QTest::newRow("half sign") << "½" << ',' << true << amount(0.5);
    QTest::newRow("one") << "1" << ',' << true << amount(1);
    QTest::newRow("one and a half") << "1½" << ',' << true << amount(1.5);
    QTest::newRow("one and a half, spaced") << "1 ½" << ',' << true << amount(1.5);
    QTest::newRow("two") << "2" << ',' << true << amount(2);
    QTest::newRow("three") << "3" << ',' << true << amount(3);
    QTest::newRow("typed comma") << "1,5" << ',' << true << amount(1.5);
    // A count is read with either separator whatever the current one is; this row and the next
    // cross the two.
    QTest::newRow("typed point, comma locale") << "0.5" << ',' << true << amount(0.5);
    QTest::newRow("typed comma, point locale") << "1,5" << '.' << true << amount(1.5);
    QTest::newRow("quarter") << "0,25" << ',' << true << amount(0.25);
    QTest::newRow("a hundred") << "100" << ',' << true << amount(100);
    QTest::newRow("over a hundred") << "101" << ',' << false << Currency{};
    QTest::newRow("zero") << "0" << ',' << false << Currency{};
    QTest::newRow("negative") << "-1" << ',' << false << Currency{};
    QTest::newRow("negative half") << "-½" << ',' << false << Currency{};
    // The half sign may follow a whole number or stand alone, not follow decimals: 1,5½ is refused
    // rather than read as 2.
    QTest::newRow("decimals and half") << "1,5½" << ',' << false << Currency{};
    QTest::newRow("words") << "due" << ',' << false << Currency{};
    QTest::newRow("empty") << "" << ',' << false << Currency{};
}

void TestPortions::count()
{
    QFETCH(QString, text);
    QFETCH(char, separator);
    QFETCH(bool, valid);
    QFETCH(Currency, count);
    setDecimalSeparator(separator);
    try {
        const Currency read = portions::parseCount(text);
        QVERIFY(valid);
        QCOMPARE(read, count);
    } catch (const ConversionError &e) {
        QVERIFY2(!valid, e.what());
        const QString message = QString::fromStdString(e.message());
        QVERIFY2(message.contains(u"porzioni"), e.what());
    }
}

void TestPortions::gramsFor_data()
{
    QTest::addColumn<Currency>("count");
    QTest::addColumn<Currency>("grams");
    QTest::addColumn<Currency>("expected");

    QTest::newRow("one spoon of oil") << amount(1) << amount(10) << amount(10);
    QTest::newRow("half a teaspoon of butter") << amount(0.5) << amount(4.7) << amount(2.35);
    QTest::newRow("one and a half spoons of sugar") << amount(1.5) << amount(12.5) << amount(18.75);
    QTest::newRow("three medium apples") << amount(3) << amount(182) << amount(546);
    // 0,3333 × 4,7 = 1,56651: four decimals kept, the fifth rounds.
    QTest::newRow("rounded to four decimals") << Currency{3333} << amount(4.7) << Currency{15665};
    // 0,0001 × 0,5 = 0,00005: a tie, to the even neighbour 0.
    QTest::newRow("tie to even") << Currency{1} << amount(0.5) << Currency{0};
    // 100 portions of 5000 grams make 500000. In ten-thousandths the raw product is 1000000 ×
    // 50000000 = 5·10^13, past 32 bits but well inside 64.
    QTest::newRow("the most of both")
        << portions::kMaxCount << portions::kMaxGrams << amount(500000);
}

void TestPortions::gramsFor()
{
    QFETCH(Currency, count);
    QFETCH(Currency, grams);
    QFETCH(Currency, expected);
    QCOMPARE(portions::gramsFor(count, grams), expected);
}

void TestPortions::countText_data()
{
    QTest::addColumn<Currency>("count");
    QTest::addColumn<QString>("text");
    // An exact half is shown with its sign, after the whole part if there is one; a quarter falls
    // back to decimals with the current separator.
    QTest::newRow("half") << amount(0.5) << "½";
    QTest::newRow("one") << amount(1) << "1";
    QTest::newRow("one and a half") << amount(1.5) << "1½";
    QTest::newRow("quarter") << amount(0.25) << "0,25";
}

void TestPortions::countText()
{
    QFETCH(Currency, count);
    QFETCH(QString, text);
    QCOMPARE(portions::countText(count), text);
    // What the list shows reads back as the same count.
    QCOMPARE(portions::parseCount(text), count);
}

void TestPortions::names_data()
{
    // Characters that mean something to SQL or to text formatting: quotes, a hash, a semicolon, a
    // percent sign. The emoji lie outside the basic plane, so each takes two QChars and four bytes
    // of UTF-8.
    QTest::addColumn<QString>("food");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Olio extravergine d'oliva"
                           << "1 cucchiaio";
    QTest::newRow("quotes") << "Pane \"casereccio\""
                            << "1 fetta 'spessa' \"alta\"";
    QTest::newRow("hash") << "Torta #1"
                          << "1 fetta #2";
    QTest::newRow("accents") << "Tiramisù"
                             << "1 porzione à la carte, perché sì";
    QTest::newRow("emoji") << "Gelato 🍦"
                           << "1 cono 🍨 piccolo";
    QTest::newRow("semicolon and percent") << "Latte 1,5%; fresco"
                                           << "1 tazza; 50%";
}

void TestPortions::names()
{
    QFETCH(QString, food);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath("alimenti.db");
    fixture::writeFoods(path, {fixture::food(food, {100, 0, 0, 0, 0, 100})});
    Connection db;
    // The flags leave out SQLITE_OPEN_CREATE, so the file written just above has to exist by now.
    db.open(path, SQLITE_OPEN_READWRITE);
    extras::putPortion(db, food, {portions::checkName(name), amount(12.5), QString()});
    extras::putPortion(db, food, {QStringLiteral("1 porzione"), amount(100), "LARN"});
    std::vector<extras::Portion> read = extras::portionsOf(db, food);
    // QCOMPARE leaves the function on failure, so this size check also keeps the indexing below
    // within the vector.
    QCOMPARE(read.size(), std::size_t(2));
    QCOMPARE(read[0].name, name);
    QCOMPARE(read[0].grams, amount(12.5));
    QCOMPARE(read[1].source, QStringLiteral("LARN"));
    // Takes away one portion by food and name; the other portion of the same food has to stay.
    extras::removePortion(db, food, name);
    read = extras::portionsOf(db, food);
    QCOMPARE(read.size(), std::size_t(1));
    QCOMPARE(read[0].name, QStringLiteral("1 porzione"));
}

QTEST_GUILESS_MAIN(TestPortions)
#include "test_portions.moc"
