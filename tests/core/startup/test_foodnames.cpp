// The two orders of a food file's names made at once (FoodNames::sort): the lists' order against
// the collator of the user's locale, and the completion's order against comparing the names
// themselves with letter case aside (QString::compare, Qt::CaseInsensitive), names that compare
// equal keeping their rows' order in both.
#include "core/startup/NameList.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <numeric>
#include <optional>

using pastimo::FoodNames;

namespace {

using Names = QList<std::optional<QString>>;

FoodNames foodNames(const Names &names)
{
    FoodNames result;
    for (qsizetype i = 0; i < names.size(); ++i)
        result.append(10 * (i + 1), names[i]);
    return result;
}

// The positions in the order the comparison gives, ties in the positions' order.
template<class Less>
std::vector<std::int32_t> stableOrder(const FoodNames &names, Less less)
{
    std::vector<std::int32_t> order(std::size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return less(names.text(a), names.text(b));
    });
    return order;
}

QStringList inOrder(const FoodNames &names, const std::vector<std::int32_t> &order)
{
    QStringList result;
    for (const std::int32_t p : order)
        result << QStringLiteral("%1:%2").arg(p).arg(names.text(p));
    return result;
}

// Names of pieces that fold, or not, in every way a piece can: long shared beginnings, so that
// keys alike over many bytes are told apart late.
Names generatedNames(int count)
{
    const QStringList pieces{"Fette biscottate ",
                             "FETTE BISCOTTATE ",
                             "fette biscottate",
                             "a",
                             "A",
                             "ß",
                             "ss",
                             "SS",
                             "\u1E9E",
                             "İ",
                             "ı",
                             "I",
                             "i",
                             "Σ",
                             "σ",
                             "ς",
                             "\U00010400",
                             "\U00010428",
                             "🍎",
                             "\uE000",
                             "\uFFFD",
                             "e\u0301",
                             "é",
                             "É",
                             "K",
                             "\u212A",
                             "k",
                             "ſ",
                             "s",
                             "µ",
                             "μ",
                             " ",
                             "0",
                             "9",
                             "寿司",
                             "Борщ",
                             "БОРЩ",
                             "\u0000",
                             "~",
                             "Ǆ",
                             "ǅ",
                             "ǆ"};
    QRandomGenerator random(7);
    Names names;
    for (int i = 0; i < count; ++i) {
        if (i % 97 == 0) {
            names << std::nullopt;
            continue;
        }
        QString name;
        const int length = int(random.bounded(7));
        for (int j = 0; j < length; ++j)
            name += pieces[qsizetype(random.bounded(quint32(pieces.size())))];
        names << name;
    }
    return names;
}

} // namespace

class TestFoodNames : public QObject
{
    Q_OBJECT

private slots:
    void bothOrders_data()
    {
        QTest::addColumn<Names>("names");
        QTest::newRow("none") << Names{};
        QTest::newRow("one") << Names{QStringLiteral("Mela")};
        QTest::newRow("null and empty")
            << Names{std::nullopt, QString(), QStringLiteral("a"), std::nullopt, QString()};
        // Equal with letter case aside, in and out of ASCII: the rows' order holds.
        QTest::newRow("equal ignoring case")
            << Names{QStringLiteral("mela"), QStringLiteral("MELA"), QStringLiteral("Mela"),
                     QStringLiteral("mÈla"), QStringLiteral("MèLA"), QStringLiteral("Mèla")};
        // The characters around the ASCII letters: capitals come after '[' to '`' once folded.
        QTest::newRow("ASCII") << Names{QStringLiteral("Zuppa"), QStringLiteral("[zuppa]"),
                                        QStringLiteral("zuppa"), QStringLiteral("`a"),
                                        QStringLiteral("Alga"),  QStringLiteral("@lga"),
                                        QStringLiteral("{z"),    QStringLiteral("ZZ"),
                                        QStringLiteral("_"),     QStringLiteral("a\u00C0")};
        // Sharp s, capital sharp s, dotted and dotless I, the three sigmas, the Kelvin sign and
        // the long s (folding into ASCII), micro sign, title-case digraphs.
        QTest::newRow("folding") << Names{
            QStringLiteral("Straße"),      QStringLiteral("STRASSE"),  QStringLiteral("strasse"),
            QStringLiteral("STRA\u1E9EE"), QStringLiteral("İzmir"),    QStringLiteral("ızgara"),
            QStringLiteral("Izgara"),      QStringLiteral("izmir"),    QStringLiteral("ΣΟΥΒΛΑΚΙ"),
            QStringLiteral("σουβλακι"),    QStringLiteral("ςουβλακι"), QStringLiteral("\u212Aiwi"),
            QStringLiteral("kiwi"),        QStringLiteral("KIWI"),     QStringLiteral("ſalame"),
            QStringLiteral("Salame"),      QStringLiteral("µg"),       QStringLiteral("μg"),
            QStringLiteral("Ǆem"),         QStringLiteral("ǅem"),      QStringLiteral("ǆem")};
        // Characters beyond the basic plane: Deseret letters that fold into each other, emoji
        // (compared by their first code unit against the characters above the surrogates),
        // combining marks against precomposed letters, other scripts.
        QTest::newRow("beyond the basic plane") << Names{QStringLiteral("\U00010428 pane"),
                                                         QStringLiteral("\U00010400 pane"),
                                                         QStringLiteral("🍎 Mela"),
                                                         QStringLiteral("\uE000 Mela"),
                                                         QStringLiteral("\uFFFD Mela"),
                                                         QStringLiteral("Mela 🍎"),
                                                         QStringLiteral("Mela \uFFFD"),
                                                         QStringLiteral("Mela"),
                                                         QStringLiteral("Cafe\u0301"),
                                                         QStringLiteral("Café"),
                                                         QStringLiteral("CAFÉ"),
                                                         QStringLiteral("Cafe"),
                                                         QStringLiteral("寿司"),
                                                         QStringLiteral("Борщ"),
                                                         QStringLiteral("БОРЩ"),
                                                         QStringLiteral("خبز"),
                                                         QStringLiteral("\U0001E900"),
                                                         QStringLiteral("\U0001E922")};
        // Keys that end at, just before and just after eight and sixteen bytes, with a nul
        // character at the end (given first, coming after the names without it).
        QTest::newRow("lengths") << Names{QString::fromUtf8("abcdefgh\0", 9),
                                          QString::fromUtf8("ab\0", 3),
                                          QStringLiteral("AB"),
                                          QStringLiteral("ABCDEFGH"),
                                          QStringLiteral("abcdefg"),
                                          QStringLiteral("abcdefghi"),
                                          QStringLiteral("abcdefghABCDEFGH"),
                                          QStringLiteral("abcdefghabcdefgh"),
                                          QStringLiteral("abcdefghabcdefg"),
                                          QStringLiteral("abcdefghàbcdefgh"),
                                          QStringLiteral("ABCDEFGHÀBCDEFGH"),
                                          QStringLiteral("abcdefghabcdefgh!")};
        QTest::newRow("generated") << generatedNames(6000);
    }
    void bothOrders()
    {
        QFETCH(Names, names);
        FoodNames food = foodNames(names);
        food.sort();

        const std::vector<std::int32_t> completion =
            stableOrder(food, [](const QString &a, const QString &b) {
                return QString::compare(a, b, Qt::CaseInsensitive) < 0;
            });
        QCOMPARE(inOrder(food, food.completion), inOrder(food, completion));

        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const std::vector<std::int32_t> sorted = stableOrder(
            food, [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        QCOMPARE(inOrder(food, food.sorted), inOrder(food, sorted));
    }
};

QTEST_GUILESS_MAIN(TestFoodNames)
#include "test_foodnames.moc"
