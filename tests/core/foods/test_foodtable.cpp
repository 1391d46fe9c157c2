// The food table: its one cursor, the edit states, ending edits, the search and its index,
// errors of the table and of the store; and the data source that starts edits.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/FoodTable.h"
#include "core/startup/NameOrder.h"
#include "gui/foods/DataSource.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>

using namespace pastimo;
using namespace pastimo::fixture;
using State = FoodTable::State;

namespace {

// A bound control as the table sees it: a text and whether the user changed it.
class FakeLink : public FieldLink
{
public:
    // Registers itself in the body, once the members are set, so the table gets a pointer to a
    // finished object. The link keeps a reference to the table, so the table has to outlive it.
    FakeLink(FoodTable &table, FoodField field)
        : table_(table)
        , field_(field)
    {
        table.addLink(this);
    }
    // Takes the pointer out before the object goes, or the table would later ask a dead link for
    // its text. In a test the table is declared first, so the link is destroyed before it.
    ~FakeLink() override { table_.removeLink(this); }
    // Stores the text here and tells the table nothing. A bad number therefore surfaces when the
    // edit ends and the table calls writeToField(), not while typing.
    void type(const QString &text)
    {
        text_ = text;
        modified_ = true;
    }
    bool isModified() const override { return modified_; }
    // The flag is cleared last: when setFieldText() throws on a bad number, the link stays
    // modified and is written again at the next attempt. The count goes up first, so a failed
    // attempt is counted too.
    void writeToField() override
    {
        ++writes;
        table_.setFieldText(field_, text_);
        modified_ = false;
    }
    int writes = 0;

private:
    FoodTable &table_;
    FoodField field_;
    QString text_;
    bool modified_ = false;
};

// Runs the operation and gives the message of what it threw, or an empty string when it went
// through. Comparing with an empty message thus also checks that nothing was thrown. The type of
// the exception is lost; tests that care about it catch it themselves.
QString errorOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Reads the names from the file itself, past the table, so it shows what was really saved and not
// the edit buffer. A null name comes out as "<null>" to keep it apart from an empty one.
QStringList storedNames(const QString &path)
{
    QStringList names;
    for (const StoredFood &row : readFoods(path))
        names << row.values.name.value_or("<null>");
    return names;
}

// The names in the order of the rows. Each sample food must have a name, since the optional is
// read without a check.
QStringList sampleNames()
{
    QStringList names;
    for (const FoodValues &f : sampleFoods())
        names << *f.name;
    return names;
}

} // namespace

// QTest runs every private slot as a test, except init() and the _data slots; a test with a _data
// slot of the same name runs once for each of its rows.
class TestFoodTable : public QObject
{
    Q_OBJECT
private slots:
    // Called by QTest before every test and every data row, so each starts on a directory of its
    // own.
    void init();

    void openShowsFirstRecord();
    void openFailures_data();
    void openFailures();
    void readAhead();
    void disabledControlsHearOfTheEndOnly();
    void walkToTheEndAndBack();
    void emptyTable();
    void locate_data();
    void locate();
    void locateUnknownField();
    void editSaveReadBack();
    void afterEditOnlyFromEdit();
    void newRecord_data();
    void newRecord();
    void notEditing();
    void remove_data();
    void remove();
    void removeWhileInsertingDropsNewRecord();
    void removeWhileEditingDropsChanges();
    void endsEditing_data();
    void endsEditing();
    void invalidNumberStopsTheOperation_data();
    void invalidNumberStopsTheOperation();
    void invalidTextKeepsOldValue();
    void longNameIsCut();
    void nameLosesInvisibleEdges_data();
    void nameLosesInvisibleEdges();
    void refusedSaveKeepsTypedValues_data();
    void refusedSaveKeepsTypedValues();
    void refusedRemoveKeepsRecord();
    void sortedIndexFollowsChanges();
    void manyInsertsAtOnePlace();
    void moveToPastDroppedNewRecord();
    void linksWriteOnlyWhenModified();
    void closeDropsPendingChanges();
    void fieldTextForms();
    void dataSourceEdits_data();
    void dataSourceEdits();

private:
    // Usable only after init() has made the directory, so not in the _data slots, which QTest runs
    // before it.
    QString path() const { return dir_->filePath("alimenti.db"); }
    // Writes the foods and opens the table on them.
    std::unique_ptr<FoodTable> open(const std::vector<FoodValues> &foods = sampleFoods());
    // Removes the directory and the database in it when the next init() replaces it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFoodTable::init()
{
    // The separator is global and outlasts a test: fieldTextForms() leaves it at a period. Without
    // this line the texts such as "85,6" would depend on the order of the tests.
    setDecimalSeparator(',');
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

std::unique_ptr<FoodTable> TestFoodTable::open(const std::vector<FoodValues> &foods)
{
    // The file must be there before the table opens it: opening a path without a file is an error,
    // not a new empty database.
    writeFoods(path(), foods);
    auto table = std::make_unique<FoodTable>();
    table->open(path());
    return table;
}

void TestFoodTable::openShowsFirstRecord()
{
    auto table = open();
    QCOMPARE(table->objectName(), "alimenti");
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->recordCount(), 5);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(!table->atEnd());
    QCOMPARE(table->fieldText(FoodField::Alimento), "Mela");
    QCOMPARE(table->fieldText(FoodField::Acqua), "85,6");
    // Reads row 3 while the cursor stays on row 0.
    QCOMPARE(table->fieldTextAt(3, FoodField::Kcal100), "64");
    // A null number reads as an empty text, not as "0".
    QCOMPARE(table->fieldTextAt(3, FoodField::Acqua), "");
    // The table's fields are its child objects, named by the table name followed by the field name
    // in lower case: "alimenti" and "kcal100" give "alimentikcal100".
    QVERIFY(table->findChild<QObject *>("alimentikcal100"));
    QCOMPARE(table->fieldObject(FoodField::Edibile)->objectName(), "alimentiedibile");
}

void TestFoodTable::openFailures_data()
{
    QTest::addColumn<QString>("kind");
    // %1 stands for the path of the database, which is not known yet when the rows are made. A
    // message without it names no file.
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << "missing"
                                  << "alimenti: database file not found (%1)";
    QTest::newRow("not a database") << "random"
                                    << "alimenti: file is not a database (%1)";
    QTest::newRow("missing table") << "no table"
                                   << "alimenti: no such table: alimenti (%1)";
    QTest::newRow("missing field") << "no Acqua"
                                   << "alimenti: Field 'Acqua' not found";
    QTest::newRow("integer field")
        << "integer kcal100"
        << "alimenti: Type mismatch for field 'kcal100', expecting: Float actual: Integer";
}

void TestFoodTable::openFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // "missing" has no branch: no file is written for it.
    if (kind == "random")
        writeRandomBytes(path(), 4096);
    else if (kind == "no table")
        writeDatabase(path(), QString());
    else if (kind == "no Acqua")
        writeDatabase(path(), schemaWithout(FoodField::Acqua), sampleFoods());
    else if (kind == "integer kcal100")
        writeDatabase(path(), schemaWithColumnType(FoodField::Kcal100, "INTEGER"), sampleFoods());

    // Read at open, or ahead on a thread of its own: the same error either way.
    for (bool ahead : {false, true}) {
        // Made anew in each pass and declared before the table, so it goes after the table that
        // may take from it. In the first pass it stays empty and the table reads for itself.
        std::optional<FoodTable::ReadAhead> readAhead;
        if (ahead)
            readAhead.emplace(path());
        FoodTable table;
        QSignalSpy resets(&table, &FoodTable::reset);
        // Not errorOf(), because the type counts here: any exception other than DatabaseError
        // leaves the test and fails it.
        try {
            table.open(path());
            QFAIL("opened");
        } catch (const DatabaseError &e) {
            // arg() is called only where there is a %1 to fill; on a text without one Qt prints a
            // warning.
            QCOMPARE(QString::fromUtf8(e.what()),
                     message.contains("%1") ? message.arg(path()) : message);
        }
        // A failed open leaves the table as closed as before, without rows and without a reset
        // signal that would make views reload.
        QCOMPARE(table.state(), State::Closed);
        QCOMPARE(table.recordCount(), 0);
        QCOMPARE(resets.count(), 0);
        // SQLite by default creates a file that is not there when it is opened. The table must not
        // leave an empty database behind after the error.
        if (kind == "missing")
            QVERIFY(!QFile::exists(path()));
    }
}

void TestFoodTable::readAhead()
{
    writeFoods(path(), sampleFoods());
    // Opened before any read ahead exists, so it reads by itself and gives the rows to compare
    // with.
    FoodTable plain;
    plain.open(path());
    std::optional<FoodTable::ReadAhead> ahead(std::in_place, path());
    // A table of another file reads it itself and leaves the read ahead alone.
    const QString other = dir_->filePath("altro.db");
    // One food alone, so that rows taken by mistake from the first file would show in the count.
    writeFoods(other, {sampleFoods()[4]});
    FoodTable elsewhere;
    elsewhere.open(other);
    QCOMPARE(elsewhere.recordCount(), 1);
    // No value means that no names were sorted ahead, which is something else than an empty list.
    QVERIFY(!elsewhere.takeSortedNames());

    FoodTable table;
    table.setBusyTimeout(250);
    table.open(path());
    QCOMPARE(table.state(), State::Browsing);
    QCOMPARE(table.currentRow(), 0);
    QCOMPARE(table.recordCount(), plain.recordCount());
    // Row by row and field by field: reading ahead may change when the rows are read, not what
    // they hold.
    for (int row = 0; row < plain.recordCount(); ++row) {
        for (FoodField field : allFoodFields)
            QCOMPARE(table.fieldTextAt(row, field), plain.fieldTextAt(row, field));
    }
    // The sorted names are given once.
    QVERIFY(table.takeSortedNames());
    // The first call handed the list over, so the second has nothing left to give.
    QVERIFY(!table.takeSortedNames());
    table.close();
    table.open(path()); // taken already: read again, nothing sorted ahead
    QVERIFY(!table.takeSortedNames());

    // emplace() destroys the former read ahead before it starts the new one.
    ahead.emplace(path());
    table.open(path());
    const QStringList sorted = NameOrder::sort(sampleNames());
    // Makes sure the next comparison proves something: if the samples were in order already, an
    // unsorted list would pass it too.
    QVERIFY(sorted != sampleNames());
    QCOMPARE(table.takeSortedNames(), std::optional(sorted));
    QVERIFY(!table.takeSortedNames());
    // This time the sorted names are left untaken, and the table goes on to be edited with them
    // still waiting.
    ahead.emplace(path());
    table.open(path());

    // The store read on the other thread writes on this one.
    table.moveTo(1);
    table.edit();
    table.setFieldText(FoodField::Kcal100, "261");
    table.save();
    // The value in the file was 260.5, so 261 can only come from this save.
    QCOMPARE(readFoods(path())[1].values.numbers[numberIndex(FoodField::Kcal100)], 261.0);
    table.insert();
    table.setFieldText(FoodField::Alimento, "Kiwi");
    table.save();
    QCOMPARE(readFoods(path()).size(), std::size_t(6));
    // The current record after the save is the new one, so this takes Kiwi out again: 5 foods, 6,
    // then 5.
    table.remove();
    QCOMPARE(readFoods(path()).size(), std::size_t(5));

    // Rows changed since they were read, even when changed back: the names sorted ahead no
    // longer hold.
    const std::function<void(FoodTable &)> changes[] = {
        [](FoodTable &t) {
            // A new record put in and dropped again leaves the rows just as they were, and still
            // counts as a change.
            t.append();
            t.cancel();
        },
        [](FoodTable &t) {
            // Only a number changes here, no name; the names are given up all the same.
            t.edit();
            t.setFieldText(FoodField::Kcal100, "262");
            t.save();
        },
        [](FoodTable &t) { t.remove(); },
    };
    // Each change starts from a new read ahead, as the names of the former one are already spent.
    for (const auto &change : changes) {
        ahead.emplace(path());
        table.open(path());
        change(table);
        QVERIFY(!table.takeSortedNames());
    }

    // One that nobody takes is waited for when it goes.
    ahead.emplace(path());
    ahead.reset();
}

void TestFoodTable::disabledControlsHearOfTheEndOnly()
{
    auto table = open();
    QSignalSpy moves(table.get(), &FoodTable::currentRowChanged);
    // The calls are counted: two of these need two enableControls() before a move is heard of.
    table->disableControls();
    table->disableControls();
    table->next();
    table->next();
    table->enableControls();
    QCOMPARE(moves.count(), 0); // still disabled once
    table->next();
    table->enableControls();
    // Three moves, 0 to 3, come out as one signal that carries the last row.
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.at(0).at(0).toInt(), 3);
    // Back where it was: nothing to tell.
    table->disableControls();
    table->next();
    // The row at the end is compared with the row when the controls were disabled: 3, 4, and 3
    // again give no signal.
    table->prior();
    table->enableControls();
    QCOMPARE(moves.count(), 1);
    // The count must not fall below zero, or the next disableControls() would merely bring it back
    // to zero and hide nothing. The move after this one is heard as usual.
    table->enableControls(); // more than were disabled: no effect
    table->next();
    QCOMPARE(moves.count(), 2);
}

void TestFoodTable::walkToTheEndAndBack()
{
    auto table = open();
    // The filling of the food lists.
    QStringList names;
    // On the last record next() keeps the row and sets atEnd(), so the loop runs five times for
    // five records, reads each once and stops with the cursor on row 4.
    while (!table->atEnd()) {
        names << table->fieldText(FoodField::Alimento);
        table->next();
    }
    QCOMPARE(names, sampleNames());
    QCOMPARE(table->currentRow(), 4);
    QCOMPARE(table->fieldText(FoodField::Kcal100), "11");

    QSignalSpy moves(table.get(), &FoodTable::currentRowChanged);
    // Already at the end: a further next() neither moves nor signals.
    table->next();
    QVERIFY(table->atEnd());
    QCOMPARE(table->currentRow(), 4);
    QCOMPARE(moves.count(), 0);

    // From the end this does more than clear the flag: it goes from Zucchine on row 4 to Latte on
    // row 3.
    table->prior();
    QVERIFY(!table->atEnd());
    QCOMPARE(table->fieldText(FoodField::Alimento), "Latte");
    QCOMPARE(moves.count(), 1);

    // The first goes from row 3 to row 4, the second sets atEnd() again, so that first() has a
    // flag to clear.
    table->next();
    table->next();
    table->first();
    QVERIFY(!table->atEnd());
    QCOMPARE(table->currentRow(), 0);
    // Before the first record there is no state like atEnd(): the cursor just stays on row 0.
    table->prior();
    QCOMPARE(table->currentRow(), 0);
}

void TestFoodTable::emptyTable()
{
    auto table = open({});
    QVERIFY(table->atEnd());
    // Without records there is no current row, and atEnd() is true from the start, so a filling
    // loop does not run at all.
    QCOMPARE(table->currentRow(), -1);
    QCOMPARE(table->fieldText(FoodField::Alimento), "");
    // Moving in an empty table does nothing and throws nothing; remove() does throw.
    table->first();
    table->next();
    table->prior();
    QVERIFY(table->atEnd());
    QCOMPARE(errorOf([&] { table->remove(); }),
             "alimenti: Cannot perform this operation on an empty dataset");
    QVERIFY(!table->locate("Alimento", "Mela"));

    // Typing into a bound control starts a new record, without after-edit.
    QSignalSpy afterEdit(table.get(), &FoodTable::afterEdit);
    // With no record to edit, edit() makes a new one. The state is Inserting, and callers must not
    // count on Editing after edit().
    table->edit();
    QCOMPARE(table->state(), State::Inserting);
    QCOMPARE(afterEdit.count(), 0);
    QCOMPARE(table->recordCount(), 1);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(!table->atEnd());
    // Takes the new row away again, which brings back row -1 and atEnd().
    table->cancel();
    QCOMPARE(table->recordCount(), 0);
    QVERIFY(table->atEnd());
    QCOMPARE(table->currentRow(), -1);

    table->edit();
    table->setFieldText(FoodField::Alimento, "Kiwi");
    table->save();
    QCOMPARE(storedNames(path()), QStringList{"Kiwi"});
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(!table->atEnd());
}

void TestFoodTable::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row"); // -1: not found

    QTest::newRow("first") << "Alimento"
                           << "Mela" << 0;
    QTest::newRow("apostrophe") << "Alimento"
                                << "Pane d'orzo" << 1;
    QTest::newRow("apostrophe and number sign") << "Alimento"
                                                << "Caffè #1 d'Italia" << 2;
    QTest::newRow("field name in lower case") << "alimento"
                                              << "Latte" << 3;
    QTest::newRow("letter case counts") << "alimento"
                                        << "mela" << -1;
    // The whole text has to match; a name that merely begins with it is not found.
    QTest::newRow("no leading part") << "alimento"
                                     << "Mel" << -1;
    QTest::newRow("trailing space") << "alimento"
                                    << "Mela " << -1;
    QTest::newRow("no such food") << "alimento"
                                  << "Anguria" << -1;
    QTest::newRow("empty text") << "alimento"
                                << "" << -1;
    // The text is compared as a value and never becomes part of a condition, so the quotes in it
    // match nothing.
    QTest::newRow("SQL quoting is no matter") << "alimento"
                                              << "' OR ''='" << -1;
    // Number fields are compared by value: the text is read with the current separator, so "260,5"
    // finds 260.5.
    QTest::newRow("number field") << "kcal100"
                                  << "260,5" << 1;
    // 6,4e1 is 6.4 times 10, which is the 64 of Latte. The letter case of the field name does not
    // count either.
    QTest::newRow("number as written differently") << "KCAL100"
                                                   << "6,4e1" << 3;
    QTest::newRow("number not found") << "Proteine"
                                      << "3,4" << -1;
    // A text that cannot be read as a number is just not found here, while setFieldText() throws
    // on it.
    QTest::newRow("text that is no number") << "Acqua"
                                            << "abc" << -1;
    // Latte has no Acqua and shows an empty text for it, yet searching for an empty text does not
    // find it.
    QTest::newRow("null is not found") << "Acqua"
                                       << "" << -1;
}

void TestFoodTable::locate()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, row);
    auto table = open();
    table->next();
    table->next();
    table->next();
    table->next();
    table->next(); // at end on the last record
    QVERIFY(table->atEnd());

    QSignalSpy moves(table.get(), &FoodTable::currentRowChanged);
    // The search starts from the end on purpose: a hit must go back to an earlier row and clear
    // atEnd(), and a miss must leave both as they were.
    QCOMPARE(table->locate(field, text), row >= 0);
    QCOMPARE(table->currentRow(), row >= 0 ? row : 4);
    QCOMPARE(table->atEnd(), row < 0);
    // One signal for a hit on another row; a miss, or a hit on the row already current, moves
    // nothing and tells nothing.
    QCOMPARE(moves.count(), row >= 0 && row != 4 ? 1 : 0);
}

void TestFoodTable::locateUnknownField()
{
    auto table = open();
    // Away from row 0, so that a cursor reset by the failed search would be noticed.
    table->moveTo(2);
    // An unknown field is an error of the caller and throws; it is not answered with false like a
    // value that is not there.
    try {
        table->locate("Peso", "Mela");
        QFAIL("searched a field that does not exist");
    } catch (const DatabaseError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), "alimenti: Field 'Peso' not found");
    }
    QCOMPARE(table->currentRow(), 2);
}

void TestFoodTable::editSaveReadBack()
{
    auto table = open();
    table->moveTo(3);
    QSignalSpy states(table.get(), &FoodTable::stateChanged);
    QSignalSpy fields(table.get(), &FoodTable::fieldChanged);
    QSignalSpy records(table.get(), &FoodTable::recordChanged);

    table->edit();
    QCOMPARE(table->state(), State::Editing);
    // Starting an edit is no change in itself; this is what lets a move drop an untouched edit
    // instead of saving it.
    QVERIFY(!table->isModified());
    table->setFieldText(FoodField::Acqua, "87,5");
    table->setFieldText(FoodField::Alimento, "Latte intero");
    table->setFieldText(FoodField::Lipidi, "");
    QVERIFY(table->isModified());
    // One signal for each field written, with the row as its argument.
    QCOMPARE(fields.count(), 3);
    QCOMPARE(fields.at(0).at(0).toInt(), 3);
    // The buffer is what the record shows while it is edited; the store has not seen it.
    QCOMPARE(table->fieldText(FoodField::Acqua), "87,5");
    QCOMPARE(table->fieldTextAt(3, FoodField::Alimento), "Latte intero");
    // Read from the file: nothing is stored before save().
    QCOMPARE(readFoods(path())[3].values, sampleFoods()[3]);

    table->save();
    QCOMPARE(table->state(), State::Browsing);
    QVERIFY(!table->isModified());
    QCOMPARE(table->currentRow(), 3);
    // One signal for the whole record, however many fields changed.
    QCOMPARE(records.count(), 1);
    // Browsing to Editing and back to Browsing.
    QCOMPARE(states.count(), 2);
    FoodValues expected = sampleFoods()[3];
    expected.name = "Latte intero";
    // The numbers have no water at a name but at a position: 1 is Acqua and 3 is Lipidi, in the
    // order of the fields.
    expected.numbers[1] = 87.5;
    // An empty text typed into a number field is stored as null, not as 0.
    expected.numbers[3] = std::nullopt;
    QCOMPARE(readFoods(path())[3].values, expected);
    QCOMPARE(table->fieldText(FoodField::Lipidi), "");
    QCOMPARE(table->fieldText(FoodField::Acqua), "87,5");

    // Cancel drops what was typed since the edit began.
    table->edit();
    table->setFieldText(FoodField::Acqua, "1");
    // Goes back to the last saved value, 87,5, and not to the one the record had when the table
    // was opened.
    table->cancel();
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->fieldText(FoodField::Acqua), "87,5");
    QCOMPARE(readFoods(path())[3].values, expected);
}

void TestFoodTable::afterEditOnlyFromEdit()
{
    auto table = open();
    QSignalSpy afterEdit(table.get(), &FoodTable::afterEdit);
    table->edit();
    QCOMPARE(table->state(), State::Editing);
    table->edit(); // already editing: nothing
    table->setFieldText(FoodField::Acqua, "1");
    // Sent when an edit starts from Browsing; the second edit() and the typing add nothing.
    QCOMPARE(afterEdit.count(), 1);
    table->cancel();
    table->insert();
    table->edit(); // inserting: nothing
    QCOMPARE(table->state(), State::Inserting);
    table->cancel();
    table->append();
    // Still the one from before: neither insert() nor append() sends it.
    QCOMPARE(afterEdit.count(), 1);
    table->cancel();
    table->edit();
    QCOMPARE(afterEdit.count(), 2);
}

void TestFoodTable::newRecord_data()
{
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("atEnd"); // the cursor ran past the last record first
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("row"); // where the new record stands

    // insert() puts the new record at the current row and pushes the current one down: from row 2
    // to row 2.
    QTest::newRow("insert") << false << false << 2 << 2;
    QTest::newRow("insert at the top") << false << false << 0 << 0;
    // Although the cursor ran past the last record, its row is still 4, so the new record goes
    // before the last one and not after it.
    QTest::newRow("insert at end") << false << true << 4 << 4;
    // append() ignores the cursor: with five records the new one stands on row 5.
    QTest::newRow("append") << true << false << 2 << 5;
}

void TestFoodTable::newRecord()
{
    QFETCH(bool, append);
    QFETCH(bool, atEnd);
    QFETCH(int, from);
    QFETCH(int, row);
    auto table = open();
    table->moveTo(from);
    if (atEnd)
        table->next();
    // The name of the record that was current, to find it again after cancel() and below the
    // inserted row.
    const QString before = table->fieldText(FoodField::Alimento);
    QSignalSpy inserted(table.get(), &FoodTable::rowInserted);
    QSignalSpy removed(table.get(), &FoodTable::rowRemoved);

    // Used twice, first cancelled and then saved. The second run reaches the same row because
    // cancel() puts the cursor back on the record it came from.
    auto begin = [&] { append ? table->append() : table->insert(); };
    begin();
    QCOMPARE(table->state(), State::Inserting);
    QCOMPARE(table->recordCount(), 6);
    QCOMPARE(table->currentRow(), row);
    QVERIFY(!table->atEnd());
    for (FoodField field : allFoodFields)
        QCOMPARE(table->fieldText(field), "");
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).toInt(), row);

    table->cancel();
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->recordCount(), 5);
    QCOMPARE(table->fieldText(FoodField::Alimento), before);
    QCOMPARE(removed.count(), 1);
    // The row that goes is the one that came, so views can undo exactly what rowInserted() made
    // them do.
    QCOMPARE(removed.at(0).at(0).toInt(), row);
    QCOMPARE(storedNames(path()), sampleNames());

    // Saved, the new record keeps its place and is added to the store.
    begin();
    table->setFieldText(FoodField::Alimento, "Kiwi");
    table->setFieldText(FoodField::Kcal100, "61");
    table->save();
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->currentRow(), row);
    QCOMPARE(table->fieldTextAt(row, FoodField::Alimento), "Kiwi");
    // The neighbour shows that nothing else moved. Inserted on row 2, Kiwi has the former record
    // on row 3; appended on row 5, it has none below, so the one above on row 4 is checked,
    // Zucchine.
    QCOMPARE(table->fieldTextAt(row + 1 < 6 ? row + 1 : row - 1, FoodField::Alimento),
             row + 1 < 6 ? before : "Zucchine");
    const std::vector<StoredFood> stored = readFoods(path());
    QCOMPARE(stored.size(), 6u);
    // In the file the new food comes last wherever it stands in the table, and the fields not
    // typed are null.
    QCOMPARE(stored.back().values, food("Kiwi", {std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, std::nullopt, 61}));
}

void TestFoodTable::notEditing()
{
    auto table = open();
    QSignalSpy anything(table.get(), &FoodTable::stateChanged);
    // Both save() and setFieldText() need edit() or insert() first and throw without it.
    QCOMPARE(errorOf([&] { table->save(); }), "alimenti: Dataset not in edit or insert mode");
    QCOMPARE(errorOf([&] { table->setFieldText(FoodField::Acqua, "1"); }),
             "alimenti: Dataset not in edit or insert mode");
    // cancel() is allowed at any time here: with nothing to cancel it does nothing and sends no
    // signal.
    table->cancel();
    QCOMPARE(anything.count(), 0);
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->fieldText(FoodField::Acqua), "85,6");
    QCOMPARE(storedNames(path()), sampleNames());
}

void TestFoodTable::remove_data()
{
    QTest::addColumn<int>("foods"); // the first n sample foods
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current"); // afterwards, -1: none
    QTest::addColumn<QString>("name");

    // The rows below move up by one, so the number stays 1 while the record changes to Caffè #1
    // d'Italia.
    QTest::newRow("the following record becomes current") << 5 << 1 << 1 << "Caffè #1 d'Italia";
    QTest::newRow("first") << 5 << 0 << 0 << "Pane d'orzo";
    // Nothing follows row 4, so the cursor steps back to row 3.
    QTest::newRow("last: the new last is current") << 5 << 4 << 3 << "Latte";
    QTest::newRow("the only record") << 1 << 0 << -1 << "";
}

void TestFoodTable::remove()
{
    QFETCH(int, foods);
    QFETCH(int, row);
    QFETCH(int, current);
    QFETCH(QString, name);
    std::vector<FoodValues> all = sampleFoods();
    // Cuts the samples down to the first few; growing them would add foods without a name.
    all.resize(static_cast<std::size_t>(foods));
    auto table = open(all);
    table->moveTo(row);
    table->remove();
    QCOMPARE(table->currentRow(), current);
    QCOMPARE(table->fieldText(FoodField::Alimento), name);
    // Removing the last record does not count as running past the end; atEnd() is true only once
    // no record is left.
    QCOMPARE(table->atEnd(), current < 0);
    QCOMPARE(table->recordCount(), foods - 1);
    QStringList expected = sampleNames().mid(0, foods);
    expected.removeAt(row);
    QCOMPARE(storedNames(path()), expected);
}

void TestFoodTable::removeWhileInsertingDropsNewRecord()
{
    auto table = open();
    table->moveTo(3);
    table->insert();
    table->setFieldText(FoodField::Alimento, "Kiwi");
    // The new record is not in the store yet, so nothing is deleted there. It just goes, and
    // Latte, pushed down to row 4, is current on row 3 again.
    table->remove();
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->recordCount(), 5);
    QCOMPARE(table->fieldText(FoodField::Alimento), "Latte");
    QCOMPARE(storedNames(path()), sampleNames());
}

void TestFoodTable::removeWhileEditingDropsChanges()
{
    auto table = open();
    table->moveTo(1);
    table->edit();
    table->setFieldText(FoodField::Alimento, "Pane nero");
    // The typed name is not saved first, and the record goes under its stored name, Pane d'orzo.
    table->remove();
    QCOMPARE(table->state(), State::Browsing);
    QCOMPARE(table->fieldText(FoodField::Alimento), "Caffè #1 d'Italia");
    QStringList expected = sampleNames();
    expected.removeAt(1);
    QCOMPARE(storedNames(path()), expected);
}

void TestFoodTable::endsEditing_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("insertFirst"); // a new record rather than an edit of row 1
    QTest::addColumn<QString>("typed");    // a name written into the record; null: nothing
    QTest::addColumn<QString>("current");  // the current name afterwards
    QTest::addColumn<QStringList>("stored");

    const QStringList untouched = sampleNames();
    QStringList renamed = untouched;
    renamed[1] = "Pane nero";
    // At the end although the record is inserted on row 1: the file keeps foods in the order they
    // were added.
    const QStringList added = untouched + QStringList{"Kiwi"};
    // A null text, which the test tells from an empty one with isNull(): nothing is typed at all.
    const QString none;

    QTest::newRow("next saves a change") << "next" << false << "Pane nero"
                                         << "Caffè #1 d'Italia" << renamed;
    // An edit without changes is ended like a cancel, with nothing written.
    QTest::newRow("next drops an unchanged edit")
        << "next" << false << none << "Caffè #1 d'Italia" << untouched;
    QTest::newRow("prior saves") << "prior" << false << "Pane nero"
                                 << "Mela" << renamed;
    QTest::newRow("first saves") << "first" << false << "Pane nero"
                                 << "Mela" << renamed;
    QTest::newRow("locate saves") << "locate" << false << "Pane nero"
                                  << "Latte" << renamed;
    QTest::newRow("locate drops unchanged") << "locate" << false << none << "Latte" << untouched;
    // Ending the first edit and starting the new record are two steps; the empty name is that of
    // the new record.
    QTest::newRow("insert saves, then inserts") << "insert" << false << "Pane nero"
                                                << "" << renamed;
    QTest::newRow("append drops, then appends") << "append" << false << none << "" << untouched;
    QTest::newRow("endEditing saves") << "endEditing" << false << "Pane nero"
                                      << "Pane nero" << renamed;
    // The drop comes before the move: without the new record Pane d'orzo is on row 1 again, and
    // next() counts from there to row 2.
    QTest::newRow("next drops an unfilled new record")
        << "next" << true << none << "Caffè #1 d'Italia" << untouched;
    QTest::newRow("prior after an unfilled new record")
        << "prior" << true << none << "Mela" << untouched;
    // A filled record is saved and stays on row 1, so next() reaches Pane d'orzo, which it pushed
    // down to row 2.
    QTest::newRow("next saves a filled new record") << "next" << true << "Kiwi"
                                                    << "Pane d'orzo" << added;
    QTest::newRow("locate saves a filled new record") << "locate" << true << "Kiwi"
                                                      << "Latte" << added;
    QTest::newRow("endEditing drops an unfilled new record")
        << "endEditing" << true << none << "Pane d'orzo" << untouched;
}

void TestFoodTable::endsEditing()
{
    QFETCH(QString, op);
    QFETCH(bool, insertFirst);
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QFETCH(QStringList, stored);
    auto table = open();
    table->moveTo(1);
    if (insertFirst)
        table->insert();
    else
        table->edit();
    if (!typed.isNull())
        table->setFieldText(FoodField::Alimento, typed);

    if (op == "next")
        table->next();
    else if (op == "prior")
        table->prior();
    else if (op == "first")
        table->first();
    else if (op == "locate")
        QVERIFY(table->locate("alimento", "Latte"));
    else if (op == "insert")
        table->insert();
    else if (op == "append")
        table->append();
    else
        table->endEditing();

    QCOMPARE(table->fieldText(FoodField::Alimento), current);
    QCOMPARE(storedNames(path()), stored);
    // insert() and append() end one edit and begin another, so they alone finish in Inserting.
    QCOMPARE(table->state(), op == "insert" || op == "append" ? State::Inserting : State::Browsing);
}

void TestFoodTable::invalidNumberStopsTheOperation_data()
{
    QTest::addColumn<QString>("op");
    // Each operation that ends an edit has a row here, so that none of them goes on after a failed
    // write.
    for (const char *op :
         {"locate", "next", "prior", "first", "insert", "append", "moveTo", "save", "endEditing"})
        QTest::newRow(op) << op;
}

void TestFoodTable::invalidNumberStopsTheOperation()
{
    QFETCH(QString, op);
    auto table = open();
    table->moveTo(1);
    // The order matters: the links are written in the order they were added, so the name is in the
    // record before Acqua fails.
    FakeLink name(*table, FoodField::Alimento);
    FakeLink acqua(*table, FoodField::Acqua);
    table->edit();
    name.type("Pane nero");
    acqua.type("52.5"); // a period under a comma separator

    // The bad text comes to light only now, when the operation asks the links to write before it
    // does its own work.
    const QString error = errorOf([&] {
        if (op == "locate")
            table->locate("alimento", "Latte");
        else if (op == "next")
            table->next();
        else if (op == "prior")
            table->prior();
        else if (op == "first")
            table->first();
        else if (op == "insert")
            table->insert();
        else if (op == "append")
            table->append();
        else if (op == "moveTo")
            table->moveTo(3);
        else if (op == "save")
            table->save();
        else
            table->endEditing();
    });
    QCOMPARE(error, "'52.5' is not a valid floating point value for field 'Acqua'");
    QCOMPARE(table->currentRow(), 1);
    // For insert and append this means that no new row was made either.
    QCOMPARE(table->recordCount(), 5);
    QCOMPARE(table->state(), State::Editing);
    // The values written before the failure stay in the record; the field keeps its value.
    QCOMPARE(table->fieldText(FoodField::Alimento), "Pane nero");
    QCOMPARE(table->fieldText(FoodField::Acqua), "30");
    QCOMPARE(storedNames(path()), sampleNames());

    // Corrected, the same operation goes through.
    acqua.type("52,5");
    // The name link was written before and is no longer modified; the Acqua link still is and now
    // gets through, 52,5 being stored as 52.5.
    table->endEditing();
    QCOMPARE(readFoods(path())[1].values.numbers[1], 52.5);
}

void TestFoodTable::invalidTextKeepsOldValue()
{
    auto table = open();
    table->edit();
    table->setFieldText(FoodField::Kcal100, "12,5");
    // The text is read before the field is touched, so a failure keeps the last good value, 12,5,
    // and not the one from before the edit.
    QVERIFY_THROWS_EXCEPTION(ConversionError, table->setFieldText(FoodField::Kcal100, "12,5,"));
    QCOMPARE(table->fieldText(FoodField::Kcal100), "12,5");
    // 1,5e2 is 1.5 times 100, shown as plain 150.
    table->setFieldText(FoodField::Kcal100, "1,5e2");
    QCOMPARE(table->fieldText(FoodField::Kcal100), "150");
}

void TestFoodTable::longNameIsCut()
{
    auto table = open();
    table->edit();
    table->setFieldText(FoodField::Alimento, QString(300, u'x'));
    // Cut to 255 characters as it is written into the field, so the user sees the short name
    // before it is saved.
    QCOMPARE(table->fieldText(FoodField::Alimento), QString(255, u'x'));
    table->save();
    QCOMPARE(readFoods(path())[0].values.name, QString(255, u'x'));
}

void TestFoodTable::nameLosesInvisibleEdges_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");    // shown and stored
    QTest::addColumn<QString>("message"); // the save's refusal; empty: saved

    QTest::newRow("byte order mark before") << false << QStringLiteral("\uFEFFPera") << "Pera"
                                            << "";
    QTest::newRow("zero-width and no-break around")
        << false << QStringLiteral("\u200B\u00A0Pera\u3000\u2060") << "Pera"
        << "";
    QTest::newRow("tab and a Unicode space") << false << QStringLiteral("\tPera\u2003") << "Pera"
                                             << "";
    // Plain spaces are not taken off: " Pera " and "Pera" are different names.
    QTest::newRow("plain spaces kept") << false << " Pera "
                                       << " Pera "
                                       << "";
    // The mark goes first and the check for a taken name comes after it, so the hidden character
    // does not make the name a new one.
    QTest::newRow("new food, a stored name behind a mark")
        << true << QStringLiteral("\uFEFFMela") << "Mela"
        << "Esiste già un alimento chiamato \"Mela\".";
    // Nothing is left of the name, so it is refused like an empty one.
    QTest::newRow("new food, nothing but invisible") << true << QStringLiteral("\uFEFF\u200B") << ""
                                                     << "Il nome dell'alimento è obbligatorio.";
}

// A name typed with characters that show nothing at its ends is the name without them: it
// neither makes a food that looks like another nor slips past the one stored.
void TestFoodTable::nameLosesInvisibleEdges()
{
    QFETCH(bool, insert);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, message);
    auto table = open();
    table->moveTo(2);
    const QString old = table->fieldText(FoodField::Alimento);
    insert ? table->insert() : table->edit();
    table->setFieldText(FoodField::Alimento, typed);
    // Checked before save(): the characters go when the text is written into the field.
    QCOMPARE(table->fieldText(FoodField::Alimento), name);

    QCOMPARE(errorOf([&] { table->save(); }), message);
    if (message.isEmpty()) {
        QStringList names = sampleNames();
        // The renamed food keeps its position in the file; indexOf() is sure to find it, as the
        // name comes from the same samples.
        names.replace(names.indexOf(old), name);
        QCOMPARE(storedNames(path()), names);
    } else {
        QCOMPARE(storedNames(path()), sampleNames());
    }
}

void TestFoodTable::refusedSaveKeepsTypedValues_data()
{
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("name"); // null: no name typed
    QTest::addColumn<QString>("message");

    QTest::newRow("new record, name taken") << true << "Mela"
                                            << "Esiste già un alimento chiamato \"Mela\".";
    // Row 2 is edited and Pane d'orzo belongs to row 1; the apostrophe must reach the message and
    // the store unchanged.
    QTest::newRow("renamed onto another, with an apostrophe")
        << false << "Pane d'orzo"
        << "Esiste già un alimento chiamato \"Pane d'orzo\".";
    // A name never typed and a name typed empty are refused with the same message.
    QTest::newRow("new record never named")
        << true << QString() << "Il nome dell'alimento è obbligatorio.";
    QTest::newRow("empty name") << false << ""
                                << "Il nome dell'alimento è obbligatorio.";
    QTest::newRow("new record, empty name") << true << ""
                                            << "Il nome dell'alimento è obbligatorio.";
}

void TestFoodTable::refusedSaveKeepsTypedValues()
{
    QFETCH(bool, insert);
    QFETCH(QString, name);
    QFETCH(QString, message);
    auto table = open();
    table->moveTo(2);
    insert ? table->insert() : table->edit();
    if (!name.isNull())
        table->setFieldText(FoodField::Alimento, name);
    // A second value that is fine in itself, to show that a refused save drops nothing of the
    // record.
    table->setFieldText(FoodField::Kcal100, "77,7");
    const State state = table->state();

    QCOMPARE(errorOf([&] { table->save(); }), message);
    QCOMPARE(table->state(), state);
    QCOMPARE(table->currentRow(), 2);
    // The refused new record still stands in the table, hence 6 rows against 5 in the file.
    QCOMPARE(table->recordCount(), insert ? 6 : 5);
    // For the record never named the expected text is null; QString compares a null text as equal
    // to an empty one.
    QCOMPARE(table->fieldText(FoodField::Alimento), name);
    QCOMPARE(table->fieldText(FoodField::Kcal100), "77,7");
    // Moving away saves first: refused again, the cursor stays.
    QCOMPARE(errorOf([&] { table->next(); }), message);
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(storedNames(path()), sampleNames());

    // Only the name has to be corrected; the number typed before the refusal is saved along with
    // it.
    table->setFieldText(FoodField::Alimento, "Kiwi");
    table->save();
    QCOMPARE(table->fieldText(FoodField::Kcal100), "77,7");
    QVERIFY(storedNames(path()).contains("Kiwi"));
}

void TestFoodTable::refusedRemoveKeepsRecord()
{
    writeFoods(path(), sampleFoods());
    // Makes SQLite refuse each delete on the table. It is added after the foods are written and
    // before the table opens the file.
    execute(path(), "CREATE TRIGGER fixed BEFORE DELETE ON alimenti "
                    "BEGIN SELECT RAISE(ABORT, 'foods cannot be removed'); END");
    FoodTable table;
    table.open(path());
    table.moveTo(2);
    // The store's own message reaches the caller without the "alimenti: " in front that the
    // table's own errors have.
    QCOMPARE(errorOf([&] { table.remove(); }), "foods cannot be removed");
    QCOMPARE(table.recordCount(), 5);
    QCOMPARE(table.currentRow(), 2);
    // The record is not just shown but still found, so the failed delete did not take it out of
    // the search either.
    QVERIFY(table.locate("Alimento", "Caffè #1 d'Italia"));
}

// Every name of the grid is found at its own row; the given absent names are not found.
static void checkIndex(FoodTable &table, const QStringList &absent)
{
    // Needs names that differ even without letter case, or a search could stop at another row.
    // Each record also needs a Kcal100, as an empty one is not found; the tests therefore fill
    // both fields in their new records.
    for (int row = 0; row < table.recordCount(); ++row) {
        const QString name = table.fieldTextAt(row, FoodField::Alimento);
        QVERIFY2(table.locate("Alimento", name), qPrintable(name));
        QCOMPARE(table.currentRow(), row);
        // Takes the cursor away again, so that the search without letter case has to find the row
        // by itself.
        table.first();
        QVERIFY2(table.locateNameIgnoringCase(name.toUpper()), qPrintable(name));
        QCOMPARE(table.currentRow(), row);
        const QString kcal = table.fieldTextAt(row, FoodField::Kcal100);
        QVERIFY2(table.locate("kcal100", kcal), qPrintable(kcal));
        // Compares the value and not the row, since two foods may have the same number.
        QCOMPARE(table.fieldText(FoodField::Kcal100), kcal);
    }
    for (const QString &name : absent) {
        QVERIFY2(!table.locate("Alimento", name), qPrintable(name));
        QVERIFY2(!table.locateNameIgnoringCase(name.toLower()), qPrintable(name));
    }
}

void TestFoodTable::sortedIndexFollowsChanges()
{
    auto table = open();
    QVERIFY(table->locate("alimento", "Latte")); // the indexes are made here
    QVERIFY(table->locate("kcal100", "38"));
    QVERIFY(table->locateNameIgnoringCase("LATTE"));

    table->moveTo(0);
    table->edit();
    table->setFieldText(FoodField::Alimento, "Mela renetta");
    table->setFieldText(FoodField::Kcal100, "45");
    table->save();
    checkIndex(*table, {"Mela"});
    // 38 was the value of the food just changed to 45; the old number must have left its index as
    // well.
    QVERIFY(!table->locate("kcal100", "38"));

    table->moveTo(2);
    table->insert();
    table->setFieldText(FoodField::Alimento, "Kiwi");
    table->setFieldText(FoodField::Kcal100, "61");
    QVERIFY(table->locate("Alimento", "Kiwi")); // saved by ending the edit, then found
    QCOMPARE(table->currentRow(), 2);
    table->insert(); // an unsaved new record is never found
    table->setFieldText(FoodField::Alimento, "Fico");
    table->cancel();
    checkIndex(*table, {"Mela", "Fico"});

    QVERIFY(table->locate("Alimento", "Latte"));
    // Latte goes from a table of six and Arancia joins at the end, so the count is 6 again and the
    // check covers a removed and an appended record in one go.
    table->remove();
    table->append();
    table->setFieldText(FoodField::Alimento, "Arancia");
    table->setFieldText(FoodField::Kcal100, "34");
    table->save();
    checkIndex(*table, {"Mela", "Fico", "Latte"});
    QCOMPARE(table->recordCount(), 6);
}

void TestFoodTable::manyInsertsAtOnePlace()
{
    // Enough new records at one place to use up the room between two neighbours.
    auto table = open();
    // Searching first makes the index exist before the inserts, so they have to be worked into it
    // one by one.
    QVERIFY(table->locate("Alimento", "Mela"));
    table->moveTo(1);
    for (int i = 0; i < 70; ++i) {
        // After each save the new record is current on row 1, so the next one goes above it and
        // pushes it down.
        table->insert();
        table->setFieldText(FoodField::Alimento, QString("Cibo %1").arg(i));
        table->setFieldText(FoodField::Kcal100, QString::number(1000 + i));
        table->save();
    }
    QCOMPARE(table->recordCount(), 75);
    // Cibo i ends on row 70 - i: the last, 69, on row 1 and the first, 0, on row 70.
    QCOMPARE(table->fieldTextAt(1, FoodField::Alimento), "Cibo 69");
    QCOMPARE(table->fieldTextAt(70, FoodField::Alimento), "Cibo 0");
    QCOMPARE(table->fieldTextAt(71, FoodField::Alimento), "Pane d'orzo");
    checkIndex(*table, {});
    QCOMPARE(readFoods(path()).size(), 75u);
}

void TestFoodTable::moveToPastDroppedNewRecord()
{
    auto table = open();
    table->moveTo(1);
    table->insert(); // rows: Mela, (new), Pane d'orzo, Caffè, Latte, Zucchine
    QCOMPARE(table->fieldTextAt(3, FoodField::Alimento), "Caffè #1 d'Italia");
    // The row is meant as the caller sees it, with the new record in the table. That record is
    // dropped on the way, so the food from row 3 is reached on row 2; going to row 3 afterwards
    // would give Latte.
    table->moveTo(3);
    QCOMPARE(table->recordCount(), 5);
    QCOMPARE(table->fieldText(FoodField::Alimento), "Caffè #1 d'Italia");
    QCOMPARE(table->currentRow(), 2);

    // The current row: nothing ends.
    table->edit();
    table->moveTo(2);
    QCOMPARE(table->state(), State::Editing);
}

void TestFoodTable::linksWriteOnlyWhenModified()
{
    auto table = open();
    FakeLink name(*table, FoodField::Alimento);
    FakeLink kcal(*table, FoodField::Kcal100);
    table->edit();
    kcal.type("40");
    table->save();
    // An unmodified link is not asked to write. Its text is empty here, and writing it would wipe
    // out the name.
    QCOMPARE(name.writes, 0);
    QCOMPARE(kcal.writes, 1);
    QCOMPARE(readFoods(path())[0].values.numbers[5], 40.0);

    // A link's text counts as a change when the record ends editing.
    table->edit();
    name.type("Mela verde");
    // Nothing was set on the table itself, so the modified link alone tells that there is
    // something to save; without asking the links the edit would be dropped as unchanged.
    table->next();
    QCOMPARE(storedNames(path())[0], "Mela verde");
    // From here the link's text no longer reaches the record: the next save leaves Pane d'orzo on
    // row 1 as it was.
    table->removeLink(&name);
    table->edit();
    name.type("Pane bianco");
    table->save();
    QCOMPARE(storedNames(path())[1], "Pane d'orzo");
    table->addLink(&name); // the destructor takes it out again
}

void TestFoodTable::closeDropsPendingChanges()
{
    auto table = open();
    table->edit();
    table->setFieldText(FoodField::Alimento, "Mela verde");
    // Closing does not end the edit the way a move does: nothing is saved and nothing is asked.
    table->close();
    QCOMPARE(table->state(), State::Closed);
    QCOMPARE(table->recordCount(), 0);
    QCOMPARE(storedNames(path()), sampleNames());
    QCOMPARE(errorOf([&] { table->next(); }),
             "alimenti: Cannot perform this operation on a closed dataset");
    // The same object can be opened again and starts afresh on the first record.
    table->open(path());
    QCOMPARE(table->fieldText(FoodField::Alimento), "Mela");
}

void TestFoodTable::fieldTextForms()
{
    auto table = open(
        {food("A", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 52.5}),
         food("B",
              {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.00001})});
    QCOMPARE(table->fieldText(FoodField::Kcal100), "52,5");
    QCOMPARE(table->fieldText(FoodField::Acqua), "");
    // The texts are made from the number at each call, so a new separator shows at once, without
    // opening the table again.
    setDecimalSeparator('.');
    QCOMPARE(table->fieldText(FoodField::Kcal100), "52.5");
    table->next();
    // Very small numbers come out with an exponent, 0.00001 as 1E-5.
    QCOMPARE(table->fieldText(FoodField::Kcal100), "1E-5");
    table->edit();
    // Only the current separator is read: with the period set, the comma that was right before is
    // refused.
    QVERIFY_THROWS_EXCEPTION(ConversionError, table->setFieldText(FoodField::Acqua, "1,5"));
    table->setFieldText(FoodField::Acqua, "1.5");
    QCOMPARE(table->fieldText(FoodField::Acqua), "1.5");
}

void TestFoodTable::dataSourceEdits_data()
{
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<int>("foods");
    QTest::addColumn<bool>("editingFirst");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("afterEdits");

    QTest::newRow("browsing: edit") << true << 5 << false << true << State::Editing << 1;
    // The one signal comes from the edit() of the test itself; the request adds none and still
    // answers true.
    QTest::newRow("already editing") << true << 5 << true << true << State::Editing << 1;
    // The request starts a new record, which counts as editing but sends no after-edit.
    QTest::newRow("empty table: insert") << true << 0 << false << true << State::Inserting << 0;
    QTest::newRow("automatic editing off") << false << 5 << false << false << State::Browsing << 0;
}

void TestFoodTable::dataSourceEdits()
{
    QFETCH(bool, autoEdit);
    QFETCH(int, foods);
    QFETCH(bool, editingFirst);
    QFETCH(bool, answer);
    QFETCH(State, state);
    QFETCH(int, afterEdits);
    std::vector<FoodValues> all = sampleFoods();
    all.resize(static_cast<std::size_t>(foods));
    auto table = open(all);
    DataSource source(table.get());
    QCOMPARE(source.objectName(), "DataSource1");
    QVERIFY(source.autoEdit());
    source.setAutoEdit(autoEdit);
    // Listens from before the first edit(), so that an edit started by the test is in the count.
    QSignalSpy afterEdit(table.get(), &FoodTable::afterEdit);
    if (editingFirst)
        table->edit();

    // The answer tells whether the record may now be changed, not whether this call began the
    // edit.
    QCOMPARE(source.requestEdit(), answer);
    QCOMPARE(table->state(), state);
    QCOMPARE(afterEdit.count(), afterEdits);
}

// Runs with a QCoreApplication and no windows, so the tests need no display. The include below is
// needed because a class with Q_OBJECT in a .cpp file has its moc code in a file of its own.
QTEST_GUILESS_MAIN(TestFoodTable)
#include "test_foodtable.moc"
