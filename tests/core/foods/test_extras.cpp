// The tables kept beside "alimenti": amounts come back exactly, and a food renamed or deleted
// (by the program or by another one) takes its product, portions and recipe along.
#include "FixtureDb.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;

// Each test works on a freshly written file of three foods. roundTrip goes through the extras
// functions, while keptInStep writes plain SQL to "alimenti" and looks at what happened in the
// side tables.
class TestExtras : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;

    static QString one(const Connection &db, const char *sql)
    {
        const Statement stmt = db.prepare(sql);
        return stmt.step() == SQLITE_ROW ? stmt.columnText(0) : QStringLiteral("<none>");
    }

private slots:
    // Qt Test runs this before every test function and again before each data row. The path stays
    // the same, so the tests count on writeFoods leaving nothing from the run before.
    void init()
    {
        path_ = dir_.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path_, {fixture::food(QStringLiteral("Mela")),
                                    fixture::food(QStringLiteral("Olio \"extra\" #1 🫒")),
                                    fixture::food(QStringLiteral("Pasta al sugo"))});
    }

    void roundTrip()
    {
        Store store;
        store.open(path_);
        const Connection &db = store.connection();
        // Opening the store does not create the side tables, and the two lookups that follow must
        // answer "nothing" without them.
        QVERIFY(!extras::present(db));
        QVERIFY(extras::portionsOf(db, QStringLiteral("Mela")).empty());
        QVERIFY(!extras::productByBarcode(db, QStringLiteral("8001234567890")));

        const QString oil = QStringLiteral("Olio \"extra\" #1 🫒");
        extras::putPortion(db, oil, {QStringLiteral("1 cucchiaio"), Currency{100000}, "INRAN"});
        extras::putPortion(db, oil, {QStringLiteral("1 cucchiaino"), Currency{50001}, ""});
        // An absent value and a zero must stay apart: fibre is left empty and has to come back
        // empty, while salt is Currency{0} and has to come back as a present zero.
        extras::Product product{oil,
                                QStringLiteral("8001234567890"),
                                Currency{12345},
                                {},
                                Currency{7},
                                Currency{0},
                                Currency{300000},
                                QStringLiteral("f")};
        extras::putProduct(db, product);
        QVERIFY(extras::present(db));

        const auto portions = extras::portionsOf(db, oil);
        QCOMPARE(portions.size(), 2u);
        // Stored second but returned first, so portions do not come back in insertion order.
        QCOMPARE(portions[0].name, QStringLiteral("1 cucchiaino"));
        QCOMPARE(portions[0].grams.raw, 50001);
        QCOMPARE(portions[1].source, QStringLiteral("INRAN"));
        const auto found = extras::productByBarcode(db, QStringLiteral("8001234567890"));
        QVERIFY(found);
        QCOMPARE(found->food, oil);
        QCOMPARE(found->sugars, std::optional(Currency{12345}));
        QVERIFY(!found->fibre);
        QCOMPARE(found->salt, std::optional(Currency{0}));
        QCOMPARE(found->imported, std::optional(QStringLiteral("f")));

        extras::removePortion(db, oil, QStringLiteral("1 cucchiaio"));
        QCOMPARE(extras::portionsOf(db, oil).size(), 1u);
    }

    // The store renames and deletes through its own statements; another program through its
    // own connection. Both keep the tables in step.
    void keptInStep_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("store") << false;
        QTest::newRow("other program") << true;
    }
    void keptInStep()
    {
        QFETCH(bool, otherProgram);
        Store store;
        const auto rows = store.open(path_);
        const Connection &db = store.connection();
        // The inserts below need the side tables, which a freshly written file lacks.
        extras::ensure(db);
        db.exec(
            "INSERT INTO prodotti (alimento, codice) VALUES ('Mela', '12345678');"
            "INSERT INTO porzioni (alimento, nome, grammi) VALUES ('Mela', '1 frutto', 1500000);"
            "INSERT INTO ricette (alimento, peso_cotto) VALUES ('Pasta al sugo', 3000000);"
            "INSERT INTO ingredienti VALUES ('Pasta al sugo', 1, 'Mela', 1000000);");

        Connection other;
        // Without SQLITE_OPEN_CREATE a wrong path fails here instead of quietly making a new empty
        // database.
        other.open(path_, SQLITE_OPEN_READWRITE);
        // Only the writer changes between the two data rows; the checks always read through the
        // store's connection, so the other program's changes must be visible there too.
        const Connection &writer = otherProgram ? other : db;
        writer.exec("UPDATE alimenti SET Alimento = 'Mela rossa' WHERE Alimento = 'Mela'");
        QCOMPARE(one(db, "SELECT alimento FROM prodotti"), QStringLiteral("Mela rossa"));
        QCOMPARE(one(db, "SELECT alimento FROM porzioni"), QStringLiteral("Mela rossa"));
        QCOMPARE(one(db, "SELECT alimento FROM ingredienti"), QStringLiteral("Mela rossa"));

        // The recipe's name is held in two places, ricette.alimento and ingredienti.ricetta, and
        // both must follow the rename.
        writer.exec("UPDATE alimenti SET Alimento = 'Pasta' WHERE Alimento = 'Pasta al sugo'");
        QCOMPARE(one(db, "SELECT alimento FROM ricette"), QStringLiteral("Pasta"));
        QCOMPARE(one(db, "SELECT ricetta FROM ingredienti"), QStringLiteral("Pasta"));

        // A deleted ingredient stays named in its recipe, so the recipe can say it is gone.
        writer.exec("DELETE FROM alimenti WHERE Alimento = 'Mela rossa'");
        QCOMPARE(one(db, "SELECT count(*) FROM prodotti"), QStringLiteral("0"));
        QCOMPARE(one(db, "SELECT count(*) FROM porzioni"), QStringLiteral("0"));
        QCOMPARE(one(db, "SELECT alimento FROM ingredienti"), QStringLiteral("Mela rossa"));

        // The ingredient row that outlived the deletion of its food goes now, because the recipe
        // owning it is deleted.
        writer.exec("DELETE FROM alimenti WHERE Alimento = 'Pasta'");
        QCOMPARE(one(db, "SELECT count(*) FROM ricette"), QStringLiteral("0"));
        QCOMPARE(one(db, "SELECT count(*) FROM ingredienti"), QStringLiteral("0"));
        Q_UNUSED(rows);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestExtras)
#include "test_extras.moc"
