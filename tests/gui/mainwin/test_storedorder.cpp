// The names and their order kept in the food file: taken at the next open while they hold, kept
// up to date with the program's own changes of the foods' rows or names, made anew after another
// program's; the list of names that the food lists show; reading the table again after a change
// made elsewhere.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/foods/FoodTable.h"
#include "core/recipes/Recipe.h"
#include "core/startup/NameList.h"
#include "core/startup/NameOrder.h"
#include "core/startup/StoredOrder.h"
#include "gui/mainwin/PrincipaleU.h"
#include "gui/platform/ChoiceComboBox.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace pastimo;
using pastimo::fixture::execute;
using pastimo::fixture::scalar;

namespace {

// Read through the fixture and not through FoodTable, so that what the table gives is held against
// the file itself. The names stand in row order, with a NULL name as an empty text.
QStringList fileNames(const QString &path)
{
    QStringList names;
    for (const StoredFood &food : fixture::readFoods(path))
        names << food.values.name.value_or(QString());
    return names;
}

// The names as first written, in the same row order as fileNames(). They hold for a file only
// while its foods are still those of the fixture.
QStringList sampleNames()
{
    QStringList names;
    for (const FoodValues &food : fixture::sampleFoods())
        names << food.name.value_or(QString());
    return names;
}

QStringList listed(const FoodNames &names)
{
    QStringList result;
    for (const std::int32_t position : names.sorted)
        result << names.text(position);
    return result;
}

// A kept order is six rows of this table, one a part, and a dropped one is none. The count comes
// back as text, hence the quoted figures in the tests.
QString keptParts(const QString &path)
{
    return scalar(path, QStringLiteral("SELECT count(*) FROM ordine"));
}

using Change = std::function<void(FoodTable &, const QString &path)>;

} // namespace

// Lets a test data column hold a Change. The rows name the type in full, Change(...), because
// QTest compares the type of each value with that of its column, and a bare lambda has a type of
// its own.
Q_DECLARE_METATYPE(Change)

class TestStoredOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The sample has five foods, far below the 20000 that cleanupTestCase() sets again, so the
        // minimum is lowered for an order to be kept at all. The setting is not tied to a table:
        // it holds for all tests in this class.
        setDecimalSeparator(',');
        storedorder::setMinimumFoods(1);
    }
    void cleanupTestCase() { storedorder::setMinimumFoods(20000); }

    // A change of a food's rows or names made here keeps the order, the rows changed put in
    // their places at the next open; another program's drops it, and the next open sorts the
    // file's names as they are and keeps them again. A change of a number keeps it. Either way
    // the next open gives what a sort of the file's names from scratch gives.
    void keptOrderFollowsChanges_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("dropped");
        // These makers return changes to be run later on the open table. Rows are counted from 0
        // and taken at the time the change runs, whereas the SQL given to elsewhere() names
        // rowids, here from 1.
        auto add = [](const QString &name) {
            return [name](FoodTable &t, const QString &) {
                t.append();
                t.setFieldText(FoodField::Alimento, name);
                t.save();
            };
        };
        auto rename = [](int row, const QString &name) {
            return [row, name](FoodTable &t, const QString &) {
                t.moveTo(row);
                t.edit();
                t.setFieldText(FoodField::Alimento, name);
                t.save();
            };
        };
        auto removeRow = [](int row) {
            return [row](FoodTable &t, const QString &) {
                t.moveTo(row);
                t.remove();
            };
        };
        // The table is not used: the SQL goes to the file by its path, past the FoodTable that is
        // still open on it, and so stands for another program.
        auto elsewhere = [](const QString &sql) {
            return [sql](FoodTable &, const QString &path) { execute(path, sql); };
        };
        auto both = [](Change first, Change second) {
            return [first, second](FoodTable &t, const QString &path) {
                first(t, path);
                second(t, path);
            };
        };
        QTest::newRow("added here") << Change(add(QStringLiteral("Albicocche"))) << false;
        QTest::newRow("added here, first") << Change(add(QStringLiteral("aaa"))) << false;
        QTest::newRow("added here, last") << Change(add(QStringLiteral("zzz"))) << false;
        QTest::newRow("added here, equal but for case")
            << Change(add(QStringLiteral("MELA"))) << false;
        QTest::newRow("renamed here") << Change(rename(2, QStringLiteral("aaa primo"))) << false;
        QTest::newRow("renamed here, last") << Change(rename(0, QStringLiteral("Zuppa"))) << false;
        QTest::newRow("renamed here, equal but for case")
            << Change(rename(4, QStringLiteral("latte"))) << false;
        QTest::newRow("removed here") << Change(removeRow(0)) << false;
        QTest::newRow("removed here, last") << Change(removeRow(4)) << false;
        // Each row number holds for the table as the step before left it. Five foods become six,
        // then five after removeRow(3), then six with "Burro", so rename(5) reaches the last one;
        // the sequence ends with five again.
        QTest::newRow("many here") << Change([=](FoodTable &t, const QString &path) {
            for (const Change &c :
                 {Change(add(QStringLiteral("mela"))), Change(rename(1, QStringLiteral("MeLa"))),
                  Change(removeRow(3)), Change(add(QStringLiteral("Burro"))),
                  Change(rename(5, QStringLiteral("Caffè"))), Change(removeRow(0)),
                  Change(add(QStringLiteral("Pane d'orzo"))), Change(removeRow(2))})
                c(t, path);
        }) << false;
        QTest::newRow("forty here, mixed") << Change([](FoodTable &t, const QString &) {
            // Each round of three adds, renames and removes a food, so the table goes 5, 6, 6, 5
            // and ends with 6 after the fortieth step. The rows follow from the count at that
            // moment: step 1 renames row 7 % 6 = 1, step 2 removes row 14 % 6 = 2.
            for (int i = 0; i < 40; ++i) {
                if (i % 3 == 0) {
                    t.append();
                    // As 101 is prime and i stays below it, no two added names are the same: steps
                    // 0, 3 and 6 give 0, 10 and 20.
                    t.setFieldText(FoodField::Alimento,
                                   QStringLiteral("cibo %1").arg(i * 37 % 101));
                    t.save();
                    continue;
                }
                t.moveTo(i * 7 % t.recordCount());
                if (i % 3 == 1) {
                    t.edit();
                    t.setFieldText(FoodField::Alimento, QStringLiteral("Rinominato %1").arg(i));
                    t.save();
                } else if (t.recordCount() > 1) {
                    t.remove();
                }
            }
        }) << false;
        // remove() follows with no moveTo(), so it acts on the row that save() left current. A
        // food that came and went must leave no trace in the next order.
        QTest::newRow("added and removed here") << Change([=](FoodTable &t, const QString &path) {
            add(QStringLiteral("Albicocche"))(t, path);
            t.remove();
        }) << false;
        // The food is written by recipes::save() and not by the table, but over the table's own
        // connection, and so it counts as a change made here.
        QTest::newRow("recipe saved as a food here") << Change([](FoodTable &t, const QString &) {
            recipes::Recipe recipe;
            recipe.name = QStringLiteral("Caffellatte");
            recipe.ingredients = {{QStringLiteral("Latte"), Currency{2000000}},
                                  {QStringLiteral("Caffè #1 d'Italia"), Currency{500000}}};
            recipes::save(t.store().connection(), recipe);
        }) << false;
        QTest::newRow("number changed here") << Change([](FoodTable &t, const QString &) {
            t.edit();
            t.setFieldText(FoodField::Kcal100, QStringLiteral("12"));
            t.save();
        }) << false;
        QTest::newRow("added elsewhere")
            << Change(elsewhere(
                   QStringLiteral("INSERT INTO alimenti (Alimento) VALUES ('Albicocche')")))
            << true;
        QTest::newRow("renamed elsewhere")
            << Change(elsewhere(
                   QStringLiteral("UPDATE alimenti SET Alimento = 'aaa' WHERE rowid = 3")))
            << true;
        QTest::newRow("removed elsewhere")
            << Change(elsewhere(QStringLiteral("DELETE FROM alimenti WHERE rowid = 1"))) << true;
        // No name changes here, but the kept data also says which row each name belongs to
        // (rowids), so a new row number alone is enough to drop it.
        QTest::newRow("row number changed elsewhere")
            << Change(elsewhere(QStringLiteral("UPDATE alimenti SET rowid = 99 WHERE rowid = 1")))
            << true;
        QTest::newRow("number changed elsewhere")
            << Change(elsewhere(QStringLiteral("UPDATE alimenti SET kcal100 = 1 WHERE rowid = 2")))
            << false;
        // One change from elsewhere is enough to drop the order, whether the program's own change
        // comes before it or, as in the next row, after it.
        QTest::newRow("added here, then renamed elsewhere")
            << Change(both(add(QStringLiteral("Albicocche")),
                           elsewhere(QStringLiteral(
                               "UPDATE alimenti SET Alimento = 'aaa' WHERE rowid = 3"))))
            << true;
        QTest::newRow("removed elsewhere, then added here")
            << Change(both(elsewhere(QStringLiteral("DELETE FROM alimenti WHERE rowid = 2")),
                           add(QStringLiteral("Albicocche"))))
            << true;
    }
    void keptOrderFollowsChanges()
    {
        QFETCH(Change, change);
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        {
            // The block ends this table's life before the next one opens, so the second open has
            // nothing but the file to go by.
            FoodTable table;
            table.open(path);
            QCOMPARE(keptParts(path), QStringLiteral("6"));
            change(table, path);
            // The drop shows at once, while the table is still open, and not only at the next
            // open.
            QCOMPARE(keptParts(path), dropped ? QStringLiteral("0") : QStringLiteral("6"));
            QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM ordine_proprio")),
                     QStringLiteral("0"));
        }
        FoodTable table;
        table.open(path);
        QCOMPARE(keptParts(path), QStringLiteral("6"));
        const auto names = table.takeNames();
        QVERIFY(names);
        QCOMPARE(listed(*names), NameOrder::sort(fileNames(path)));
        // The same names and orders as when every name is read and sorted anew.
        const QString fresh = dir.filePath(QStringLiteral("anew.db"));
        // The copy leaves the file under test as it is. Without the rows of ordine the open finds
        // nothing kept, so it has to sort from scratch.
        QVERIFY(QFile::copy(path, fresh));
        execute(fresh, QStringLiteral("DELETE FROM ordine"));
        FoodTable anew;
        anew.open(fresh);
        const auto expected = anew.takeNames();
        QVERIFY(expected);
        // Equal lists of texts would not do: names that are alike could be swapped between rows.
        // Comparing the row numbers, the bytes with their ends and both orders catches that.
        QCOMPARE(names->rowids, expected->rowids);
        QCOMPARE(names->bytes, expected->bytes);
        QCOMPARE(names->ends, expected->ends);
        QCOMPARE(names->sorted, expected->sorted);
        QCOMPARE(names->completion, expected->completion);
        QCOMPARE(table.recordCount(), int(fileNames(path).size()));
        for (int row = 0; row < table.recordCount(); ++row)
            QCOMPARE(table.fieldTextAt(row, FoodField::Alimento), fileNames(path)[row]);
        QCOMPARE(fixture::integrityCheck(path), QStringLiteral("ok"));
    }

    // Rows changed here are put in their places at each open until there are many: then the
    // order is kept anew, and what was noted goes.
    void keptOrderKeptAnewAfterManyChanges_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("noted");
        // The limit is 3 in the test: two added foods stay noted in ordine_modifiche, the third
        // reaches the limit and the notes are emptied.
        QTest::newRow("few") << 2 << "2";
        QTest::newRow("many") << 3 << "0";
    }
    void keptOrderKeptAnewAfterManyChanges()
    {
        QFETCH(int, changes);
        QFETCH(QString, noted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        {
            FoodTable table;
            table.open(path);
            for (int i = 0; i < changes; ++i) {
                table.append();
                table.setFieldText(FoodField::Alimento, QStringLiteral("Nuovo %1").arg(i));
                table.save();
            }
        }
        // The limit is set after the foods are added and counts at the open that follows. It goes
        // back to 1000 before the first check, because a failed QCOMPARE leaves the function at
        // once and would carry the 3 into later tests.
        storedorder::setRewriteAfterChanges(3);
        FoodTable table;
        table.open(path);
        storedorder::setRewriteAfterChanges(1000);
        QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM ordine_modifiche")), noted);
        QCOMPARE(keptParts(path), QStringLiteral("6"));
        const auto names = table.takeNames();
        QVERIFY(names);
        QCOMPARE(listed(*names), NameOrder::sort(fileNames(path)));
    }

    // What is kept is taken only when it holds: made for another locale or another layout, or
    // damaged, it is made anew.
    void keptOrderNotHolding_data()
    {
        QTest::addColumn<QString>("sql");
        // The text starts with the layout's number, followed by the locale: this row keeps the 2
        // and changes the locale, the next one puts 1 in place of the first character and keeps
        // the rest.
        QTest::newRow("another locale")
            << "UPDATE ordine SET dati = '2|xx;6.4.2|5|5' WHERE parte = 'versione'";
        QTest::newRow("an older layout")
            << "UPDATE ordine SET dati = '1' || substr(dati, 2) WHERE parte = 'versione'";
        QTest::newRow("a row noted that the file lacks")
            << "INSERT INTO ordine_modifiche (riga, nome, tolto) VALUES (77, 'Fantasma', 0)";
        QTest::newRow("names cut short")
            << "UPDATE ordine SET dati = substr(dati, 1, 3) WHERE parte = 'nomi'";
        // Twenty zero bytes are as long as five 32-bit positions, so the length alone tells
        // nothing; but the same position five times over is no order of five foods.
        QTest::newRow("positions out of range")
            << "UPDATE ordine SET dati = zeroblob(20) WHERE parte = 'ordinati'";
        QTest::newRow("a part missing") << "DELETE FROM ordine WHERE parte = 'fini'";
    }
    void keptOrderNotHolding()
    {
        QFETCH(QString, sql);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        // The temporary table keeps the order and is gone at the end of the statement, so the SQL
        // below changes a file that no table holds.
        FoodTable().open(path);
        execute(path, sql);
        FoodTable table;
        table.open(path);
        const auto names = table.takeNames();
        QVERIFY(names);
        // The SQL touched the kept parts and not the foods, so the sample's names are the right
        // answer, without the "Fantasma" noted in one of the rows.
        QCOMPARE(listed(*names), NameOrder::sort(sampleNames()));
        for (int row = 0; row < table.recordCount(); ++row)
            QCOMPARE(table.fieldTextAt(row, FoodField::Alimento), sampleNames()[row]);
    }

    // The list's own searches: the first item of a whole name, with or without letter case, as
    // a search through every item finds it; the completion's order, letter case aside.
    void nameListFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        // Each text is searched in three ways. "Kiwi" and "pane " with its blank are in no item,
        // the empty text is one, and "mèla" is found only with case aside, in "MÈLA".
        for (const QString text :
             {"Mela", "mela", "MELA", "Mèla", "mèla", "Pane", "pane ", "Kiwi", "", "Uovo sodo"}) {
            QTest::addRow("%s exactly", qPrintable(text)) << text << int(Qt::MatchExactly);
            QTest::addRow("%s case aside", qPrintable(text)) << text << int(Qt::MatchFixedString);
            QTest::addRow("%s case counts", qPrintable(text))
                << text << int(Qt::MatchFixedString | Qt::MatchCaseSensitive);
        }
    }
    void nameListFinds()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        // Unsorted, with "mela" twice and pairs that differ only in case, so that the first match
        // matters and not just any.
        const QStringList names{"pane", "Mela", "Uovo sodo", "mela", "MÈLA", "Pane", "", "mela"};
        NameList list;
        list.setStringList(names);
        QCOMPARE(list.stringList(), NameOrder::sort(names));
        // Every item compared in turn, as a model without an index of its own searches.
        int expected = -1;
        for (int item = 0; item < list.rowCount() && expected < 0; ++item) {
            const QString name = list.index(item).data().toString();
            if (flags == Qt::MatchFixedString ? name.compare(text, Qt::CaseInsensitive) == 0
                                              : name == text)
                expected = item;
        }
        const QModelIndexList found =
            list.match(list.index(0), Qt::DisplayRole, text, 1, Qt::MatchFlags(flags));
        QCOMPARE(found.isEmpty() ? -1 : found.front().row(), expected);

        const QAbstractItemModel *completion = list.completionModel();
        QCOMPARE(completion->rowCount(), names.size());
        for (int row = 1; row < completion->rowCount(); ++row)
            QVERIFY(completion->index(row - 1, 0)
                        .data()
                        .toString()
                        .compare(completion->index(row, 0).data().toString(),
                                 Qt::CaseInsensitive) <= 0);
    }

    // After another program added and removed foods, the main window reads the file again: the
    // lists hold its foods, each row keeps its text, a name typed completes to a new food.
    void reloadAfterChangesElsewhere()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        fixture::writeFoods(path, fixture::sampleFoods());
        TForm1 form(path);
        auto *list = form.components().find<ChoiceComboBox>(QStringLiteral("ComboBox1"));
        auto *other = form.components().find<ChoiceComboBox>(QStringLiteral("ComboBox2"));
        const QString first = sampleNames()[1];
        // choose() takes a place in the sorted list, not a row of the file, so the name is looked
        // up first.
        list->choose(form.foodNames()->find(first));
        QCOMPARE(list->currentText(), first);
        execute(path, QStringLiteral("INSERT INTO alimenti (Alimento, kcal100) VALUES "
                                     "('Albicocche', 48); DELETE FROM alimenti WHERE rowid = 5"));
        // The file was changed by its path, past the form's own table; this call is what must
        // bring both the lists and the table up to date.
        form.reloadFoods();
        QCOMPARE(form.foodNames()->stringList(), NameOrder::sort(fileNames(path)));
        QCOMPARE(form.table()->recordCount(), int(fileNames(path).size()));
        QCOMPARE(list->currentText(), first);
        // The food's place may have moved with the one added and the one removed: the choice must
        // follow its name, not its old number.
        QCOMPARE(list->chosenIndex(), form.foodNames()->find(first));
        QCOMPARE(other->currentText(), QString());
        // locate() also moves the table to the food found, which the next line reads.
        QVERIFY(form.table()->locate(QStringLiteral("alimento"), QStringLiteral("Albicocche")));
        QCOMPARE(form.table()->fieldText(FoodField::Kcal100), QStringLiteral("48"));
        QCOMPARE(form.foodNames()->findIgnoringCase(QStringLiteral("albicocche")),
                 form.foodNames()->find(QStringLiteral("Albicocche")));
    }
};

QTEST_MAIN(TestStoredOrder)
#include "test_storedorder.moc"
