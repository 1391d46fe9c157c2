// The order of the sorted lists against the collator of the user's locale comparing names one
// pair at a time: letter case aside, names that compare equal keeping the order they came in.
#include "core/startup/NameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QtTest>
#include <algorithm>

using pastimo::NameOrder;

class TestNameOrder : public QObject
{
    Q_OBJECT

private slots:
    void sameOrderAsTheCollator_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one") << QStringList{"Mela"};
        // Accents, letter case, punctuation, digits, spaces, ligatures, decomposed accents,
        // other scripts, empty names, characters beyond the basic plane.
        QTest::newRow("unusual") << QStringList{"mela",
                                                "Mela",
                                                "MELA",
                                                "Mèla",
                                                "Mela cotta",
                                                "Mela-cotta",
                                                "Mela, cotta",
                                                "Mela'",
                                                "Melanzane",
                                                "",
                                                "10 Cereali",
                                                "9 Cereali",
                                                "Caffè",
                                                "Caffe\u0300",
                                                "caffe",
                                                "Crème brûlée",
                                                "Creme",
                                                "Æbleskiver",
                                                "Aebleskiver",
                                                "Straße",
                                                "Strasse",
                                                "Œufs",
                                                "Oeufs",
                                                "Ñoqui",
                                                "Noqui",
                                                "Öl",
                                                "Ol",
                                                "Борщ",
                                                "寿司",
                                                "Σουβλάκι",
                                                "🍎 Mela",
                                                "Mela 🍎",
                                                "\uFB01letto",
                                                "Filetto",
                                                "  Spazi",
                                                "Zuppa",
                                                "zuppa",
                                                "Zuppa di farro",
                                                "",
                                                "ß"};
        // Many names, equal ones far apart: ties fall in different batches.
        QStringList many;
        const QStringList stems{"Mela",  "mela",  "MELA",  "Mèla",  "Pane", "pane'",
                                "Caffè", "caffe", "Zuppa", "Ñoqui", "Öl",   "10 Cereali"};
        for (int i = 0; i < 20000; ++i)
            many << stems[i % stems.size()] + QStringLiteral(" %1").arg(i % 211);
        QTest::newRow("many") << many;
    }
    void sameOrderAsTheCollator()
    {
        QFETCH(QStringList, names);
        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return collator.compare(a, b) < 0;
        });
        QCOMPARE(NameOrder::sort(names), expected);
    }

    // Names given one by one, the order asked for at the end, and a second sorter dropped before
    // it was asked: its helper is waited for.
    void givenOneByOne()
    {
        QStringList names;
        for (int i = 0; i < 9000; ++i)
            names << QStringLiteral("Alimento %1").arg((i * 7919) % 9000);
        NameOrder order;
        for (const QString &name : names)
            order.add(name);
        QCOMPARE(order.sorted(), NameOrder::sort(names));
        {
            NameOrder dropped;
            for (const QString &name : names)
                dropped.add(name);
        }
    }
};

QTEST_GUILESS_MAIN(TestNameOrder)
#include "test_nameorder.moc"
