// The food editor window on its own: its layout, the bound edits, and the keys of its grid.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/BoundEdit.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/FoodGrid.h"
#include "gui/foods/Navigator.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace pastimo;
using namespace pastimo::fixture;
using State = FoodTable::State;

// Drives the real food editor window with simulated keys and clicks, then compares the places
// where a change can be: the text in the widgets, the state and fields of table_, the file read
// back with readFoods(), and the recorded message boxes. Typing goes from a widget into the field,
// and from there into the file when the record is saved, so many tests check that a change has
// reached one place and not yet the next. init() prepares what needs no window; a test calls
// open() itself, so it can choose the foods.
class TestAlimpers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test runs layout() once per row that layout_data() adds, with init() and cleanup() around
    // each run; the other pairs ending in _data work the same way.
    void layout_data();
    void layout();
    void exitButtonFollowsTheRightEdge();
    void startsOnTheFirstRecord();
    void editsFollowTheCursor();
    void typedCharacters_data();
    void typedCharacters();
    void changingKeysAskForAnEdit_data();
    void changingKeysAskForAnEdit();
    void escapePutsTheValueBack();
    void nameTakes255Characters();
    void leavingWritesTheField();
    void invalidNumberKeepsTheFocus_data();
    void invalidNumberKeepsTheFocus();
    void escapeDoesNotCloseTheWindow();
    void emptyTable();

    void gridTypingEditsTheRecord();
    void gridRefusesCharacters();
    void gridEscapeTwice();
    void gridEnterWithInvalidNumber();
    void gridInsertThenUpDropsIt();
    void gridDownOnLastRowAppends();
    void gridAppendedAndFilledIsSaved();
    void gridCtrlDelete_data();
    void gridCtrlDelete();
    void gridLeftWithUntouchedNewRecord();
    void gridTypingWrittenWhenButtonClicked();

private:
    // The window on the sample foods, shown and active.
    void open(const std::vector<FoodValues> &foods = sampleFoods());
    // Usable once init() has made dir_. The file does not exist until open() writes it.
    QString path() const { return dir_->filePath(QStringLiteral("alimenti.db")); }
    // Finds the edit by object name. The tests use 1 to 7, in the order of allFoodFields: 1 is the
    // name, 3 is Acqua, 7 is Kcal100. Another number gives null.
    BoundEdit *edit(int n) const
    {
        return window_->findChild<BoundEdit *>(QStringLiteral("DBEdit%1").arg(n));
    }
    // Focus may arrive only after events have been processed, so this polls instead of looking
    // once. A failure is recorded but returns from this helper alone.
    void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w->hasFocus());
    }
    // Clicks the grid's cell in a field's column, which gives the grid the focus; whether the
    // grid has it and stands on that cell.
    bool focusGridCell(int row, FoodField field);
    // Types into whatever has the focus.
    static void type(const QString &text)
    {
        // With a null widget Qt Test looks for the receiver again at each character. That matters
        // in the grid, where the first character opens a cell editor and the rest must go there.
        // The cast picks the widget overload, since a bare nullptr would fit the window one as
        // well.
        QTest::keyClicks(static_cast<QWidget *>(nullptr), text);
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        QTest::keyClick(static_cast<QWidget *>(nullptr), k, m);
    }
    // Reads the file, not table_, so a change that is still being edited does not show here. A
    // null name becomes "<null>" to keep it apart from an empty one.
    QStringList storedNames() const
    {
        QStringList names;
        for (const StoredFood &row : readFoods(path()))
            names << row.values.name.value_or(QStringLiteral("<null>"));
        return names;
    }

    // Declared so that what is used comes before its user. Members are destroyed in reverse, which
    // gives the same order as cleanup(): the window before its source, the source before its
    // table.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingDialogs> boxes_;
    std::unique_ptr<FoodTable> table_;
    std::unique_ptr<DataSource> source_;
    std::unique_ptr<TAlimpers> window_;
    // Counts the table's afterEdit signals since open(). The tests expect one when a stored record
    // goes into editing, and none for a new record.
    std::unique_ptr<QSignalSpy> afterEdit_;
    int beeps_ = 0;
};

// Runs before each test and each data row. If the check on the folder fails, Qt Test skips the
// test itself.
void TestAlimpers::init()
{
    // The expected texts, such as "85,6", and the refusal of the period both depend on this
    // separator.
    setDecimalSeparator(',');
    // Comes back as the caption of the error box in invalidNumberKeepsTheFocus().
    setApplicationTitle(QStringLiteral("Orvi Pastimo 1.1"));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Has to exist before anything can ask a question: a real message box would wait for a user
    // and hang the test.
    boxes_ = std::make_unique<RecordingDialogs>();
    beeps_ = 0;
    setBeepHandler([this] { ++beeps_; });
}

// Runs after failed tests too, perhaps before open() has made anything; resetting an empty pointer
// does nothing.
void TestAlimpers::cleanup()
{
    // The spy and the window go first, because the window was built on source_ and source_ on
    // table_, both through plain pointers.
    afterEdit_.reset();
    window_.reset();
    // The global points at the window just destroyed and must not outlive it.
    Alimpers = nullptr;
    source_.reset();
    table_.reset();
    boxes_.reset();
    // The handler captured this object, so it is taken out with the rest.
    setBeepHandler({});
}

// The steps depend on each other: the file must be written before the table opens it, and the
// cursor must be past the end before the window is built, since startsOnTheFirstRecord() checks
// that the window brings it back. As with focus(), a failed check returns from here and not from
// the calling test.
void TestAlimpers::open(const std::vector<FoodValues> &foods)
{
    writeFoods(path(), foods);
    table_ = std::make_unique<FoodTable>();
    table_->open(path());
    // The main window's filling of its lists leaves the cursor past the last record.
    while (!table_->atEnd())
        table_->next();
    source_ = std::make_unique<DataSource>(table_.get());
    window_ = std::make_unique<TAlimpers>(source_.get());
    Alimpers = window_.get();
    // Connected before the window is shown, so an edit begun by showing it would be counted too.
    afterEdit_ = std::make_unique<QSignalSpy>(table_.get(), &FoodTable::afterEdit);
    window_->show();
    window_->activateWindow();
    // Key events sent without a receiver go by the focus, and hasFocus() is false in a window that
    // is not active, so nothing may be typed before this.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// Gives back a result instead of checking it here, so that the caller's QVERIFY ends the test
// itself. Fields start at column 1: Alimento is 1, Acqua 3, Kcal100 7.
bool TestAlimpers::focusGridCell(int row, FoodField field)
{
    FoodGrid *grid = window_->DBGrid1;
    const QModelIndex cell = grid->gridModel()->index(row, FoodGridModel::columnOf(field));
    // A cell out of view has no point inside the viewport to click.
    grid->scrollTo(cell);
    // A column may reach past the viewport's edge, where its own centre could not be clicked.
    // Cutting the cell to the viewport first gives the centre of the visible part.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      (grid->visualRect(cell) & grid->viewport()->rect()).center());
    // All three are needed: a refused click can leave the focus in an edit, and the table's cursor
    // and the grid's current cell are kept separately.
    return grid->hasFocus() && table_->currentRow() == row && grid->currentIndex() == cell;
}

// The enabled column is the state just after opening: nothing is being edited, so save and cancel
// are off.
void TestAlimpers::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hand");

    // The names run against the direction: "down" goes back and "up" goes forward, so a click on
    // up takes the cursor from row 0 to row 1.
    QTest::newRow("down") << "down" << QRect(3, 2, 33, 33) << "Indietro" << true << true;
    QTest::newRow("up") << "up" << QRect(39, 2, 33, 33) << "Avanti" << true << true;
    QTest::newRow("btnnuovo") << "btnnuovo" << QRect(76, 2, 32, 32) << "Nuovo Alimento" << true
                              << true;
    QTest::newRow("btndelete") << "btndelete" << QRect(112, 2, 32, 32) << "Cancella alimento"
                               << true << false;
    QTest::newRow("btnsalva") << "btnsalva" << QRect(151, 3, 32, 32) << "Memorizza nuovo alimento"
                              << false << true;
    QTest::newRow("btnannulla") << "btnannulla" << QRect(187, 3, 32, 32) << "Annulla" << false
                                << false;
    QTest::newRow("LMDButton8") << "LMDButton8" << QRect(556, 2, 32, 32) << "Esci" << true << true;
}

void TestAlimpers::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    QFETCH(bool, hand);
    open();
    auto *button = window_->components().find<QPushButton>(name);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), window_->Panel2);
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(button->toolTip(), hint);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QVERIFY(button->text().isEmpty());

    // The rest of the window, once.
    if (name != "down")
        return;
    // These checks do not depend on the data row, so the first row alone makes them.
    QCOMPARE(window_->windowTitle(), "Personalizzazione database alimenti");
    QCOMPARE(window_->size(), QSize(592, 403));
    QCOMPARE(window_->Panel2->geometry(), QRect(0, 0, 592, 41));
    const char *captions[] = {"Alimento", "%edibile",    "Acqua",  "Proteine",
                              "Lipidi",   "Carboidrati", "Kcal100"};
    // Label and edit pairs stand 48 pixels apart. For n = 3 the label is at y = 56 + 96 = 152 and
    // its edit at 72 + 96 = 168.
    for (int n = 1; n <= 7; ++n) {
        auto *label = window_->components().find<QLabel>(QStringLiteral("Label%1").arg(n));
        QVERIFY(label);
        QCOMPARE(label->text(), QString::fromUtf8(captions[n - 1]));
        QCOMPARE(label->pos(), QPoint(16, 56 + 48 * (n - 1)));
        QCOMPARE(edit(n)->geometry(), QRect(16, 72 + 48 * (n - 1), 209, 21));
        QCOMPARE(edit(n)->field(), allFoodFields[std::size_t(n - 1)]);
        QCOMPARE(edit(n)->dataSource(), source_.get());
    }
    QCOMPARE(window_->DBGrid1->geometry(), QRect(256, 72, 305, 313));
    QCOMPARE(window_->DBGrid1->dataSource(), source_.get());
    QCOMPARE(window_->DBGrid1->horizontalHeader()->font(), window_->font());
    QCOMPARE(window_->DBNavigator1->geometry(), QRect(160, 40, 240, 25));
    // The navigator is hidden, yet it must still be bound to the same source.
    QVERIFY(!window_->DBNavigator1->isVisible());
    QCOMPARE(window_->DBNavigator1->dataSource(), source_.get());

    // Tab order: the edits, the grid, then the tool bar in its own order.
    QStringList order;
    QWidget *w = edit(1);
    // Fifteen stops: seven edits, the grid and seven buttons. The step at the end of the loop may
    // land on a widget that is no stop, which the inner loop then passes over.
    for (int i = 0; i < 15; ++i, w = w->nextInFocusChain()) {
        // Skips what cannot take the focus or is not visible, and the grid's own children.
        // Disabled widgets are not skipped, so btnsalva and btnannulla appear in the order
        // although they are off at this point.
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisible() ||
               w->parentWidget() == window_->DBGrid1)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBEdit6",
                                 "DBEdit7", "DBGrid1", "btnnuovo", "btnsalva", "LMDButton8", "down",
                                 "up", "btndelete", "btnannulla"}));
}

// The exit button keeps its distance of 36 from the right edge: 592 - 36 = 556 in layout_data(),
// 800 - 36 = 764 here. The other controls keep their place, and the grid its size.
void TestAlimpers::exitButtonFollowsTheRightEdge()
{
    open();
    window_->resize(800, 500);
    QCOMPARE(window_->LMDButton8->geometry(), QRect(800 - 36, 2, 32, 32));
    QCOMPARE(window_->Panel2->width(), 800);
    QCOMPARE(window_->btnannulla->geometry(), QRect(187, 3, 32, 32));
    QCOMPARE(edit(7)->geometry(), QRect(16, 360, 209, 21));
    QCOMPARE(window_->DBGrid1->geometry(), QRect(256, 72, 305, 313));
}

// open() left the cursor past the last record, so row 0 can only come from the window.
void TestAlimpers::startsOnTheFirstRecord()
{
    open();
    QCOMPARE(table_->currentRow(), 0);
    QVERIFY(!table_->atEnd());
    QCOMPARE(window_->DBGrid1->currentIndex().row(), 0);
    QCOMPARE(edit(1)->text(), "Mela");
    QCOMPARE(edit(2)->text(), "90");
    QCOMPARE(edit(3)->text(), "85,6");
    QCOMPARE(edit(7)->text(), "38");
    QVERIFY(boxes_->boxes.empty());
}

// Here the table is changed directly, with no typing, to show that the edits follow it and not
// just the user's keys.
void TestAlimpers::editsFollowTheCursor()
{
    open();
    // Searches, moves, a changed field, a dropped change.
    QVERIFY(table_->locate("Alimento", "Latte"));
    QCOMPARE(edit(1)->text(), "Latte");
    QCOMPARE(edit(3)->text(), ""); // null
    QCOMPARE(edit(4)->text(), "3,3");
    table_->prior();
    QCOMPARE(edit(1)->text(), "Caffè #1 d'Italia");
    table_->edit();
    // Given as "1,50" and shown as "1,5": the edit shows the field's own form of the number, not
    // the text that was passed in.
    table_->setFieldText(FoodField::Proteine, "1,50");
    QCOMPARE(edit(4)->text(), "1,5");
    table_->cancel();
    QCOMPARE(edit(4)->text(), "0,1");
    // A new record has all fields empty. Cancelling it returns to the record the cursor was on
    // before.
    table_->insert();
    for (int n = 1; n <= 7; ++n)
        QCOMPARE(edit(n)->text(), "");
    table_->cancel();
    QCOMPARE(edit(1)->text(), "Caffè #1 d'Italia");

    // Numbers stand at the right while their edit does not have the focus.
    auto horizontal = [](QLineEdit *e) { return e->alignment() & Qt::AlignHorizontal_Mask; };
    QCOMPARE(horizontal(edit(1)), Qt::AlignLeft);
    QCOMPARE(horizontal(edit(7)), Qt::AlignRight);
    // Gaining the focus moves the text to the left for typing; losing it moves the text back.
    focus(edit(7));
    QCOMPARE(horizontal(edit(7)), Qt::AlignLeft);
    focus(edit(1));
    QCOMPARE(horizontal(edit(7)), Qt::AlignRight);
}

// The beeps column counts the refused characters. In "1a.b2 " these are a, the period, b and the
// space, which makes 4 and leaves "12".
void TestAlimpers::typedCharacters_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");

    QTest::newRow("name takes anything") << 1 << "x.!# 2"
                                         << "x.!# 2" << 0;
    // Characters are judged one at a time, so this passes although it is no number. The whole text
    // is checked when the edit is left, as invalidNumberKeepsTheFocus() shows.
    QTest::newRow("number: digits, signs, exponent, comma") << 2 << "+1,5e-3E"
                                                            << "+1,5e-3E" << 0;
    QTest::newRow("number refuses letters and the period") << 7 << "1a.b2 "
                                                           << "12" << 4;
    // The text is selected before typing, so a refused character must also leave the selected
    // "85,6" in place.
    QTest::newRow("refused only: no edit") << 3 << "x"
                                           << "85,6" << 1;
}

void TestAlimpers::typedCharacters()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    open();
    // The fetched column named edit hides the member function, hence this->.
    focus(this->edit(edit));
    this->edit(edit)->selectAll();
    type(typed);
    QCOMPARE(this->edit(edit)->text(), text);
    QCOMPARE(beeps_, beeps);
    // Only an accepted character begins the edit.
    const bool accepted = typed.size() > beeps;
    QCOMPARE(table_->state(), accepted ? State::Editing : State::Browsing);
    // One signal however many characters were accepted: the first puts the record into editing and
    // the later ones find it there.
    QCOMPARE(afterEdit_->count(), accepted ? 1 : 0);
}

// The text column starts from "38" with the caret after the 3, except for cut and paste, which
// changingKeysAskForAnEdit() sets up differently.
void TestAlimpers::changingKeysAskForAnEdit_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("edits");
    QTest::addColumn<QString>("text");

    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << true << "8";
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << true << "3";
    QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier) << true << "38-1";
    QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier) << true << "3";
    // There is nothing to undo, so the text stays "38", but the key still puts the record into
    // editing.
    QTest::newRow("undo") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true << "38";
    QTest::newRow("copy") << int(Qt::Key_C) << int(Qt::ControlModifier) << false << "38";
    QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << false << "38";
    QTest::newRow("home") << int(Qt::Key_Home) << 0 << false << "38";
}

void TestAlimpers::changingKeysAskForAnEdit()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, edits);
    QFETCH(QString, text);
    open();
    QApplication::clipboard()->setText(QStringLiteral("-1"));
    BoundEdit *kcal = edit(7);
    focus(kcal);
    // "38" with the caret between the digits; "8" selected for cut.
    kcal->setCursorPosition(1);
    // Cut needs a selection. Taking the "8" leaves "3".
    if (key == Qt::Key_X)
        kcal->setSelection(1, 1);
    // Paste goes in at the end, so "38" and "-1" give "38-1".
    if (key == Qt::Key_V)
        kcal->end(false);
    QTest::keyClick(kcal, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(kcal->text(), text);
    QCOMPARE(table_->state(), edits ? State::Editing : State::Browsing);
    QCOMPARE(afterEdit_->count(), edits ? 1 : 0);
    // The edit counts as modified only when its text changed: undo begins an edit of the record
    // and leaves this flag false.
    QCOMPARE(kcal->isModified(), edits && text != "38");
}

void TestAlimpers::escapePutsTheValueBack()
{
    open();
    BoundEdit *kcal = edit(7);
    focus(kcal);
    kcal->selectAll();
    type("99");
    QCOMPARE(kcal->text(), "99");
    key(Qt::Key_Escape);
    QCOMPARE(kcal->text(), "38");
    // The restored text is selected whole, so typing again replaces it.
    QCOMPARE(kcal->selectedText(), "38");
    QVERIFY(!kcal->isModified());
    // The record stays in editing; nothing was written.
    QCOMPARE(table_->state(), State::Editing);
    // The typed "99" was still in the widget alone, so the record is in editing with no field
    // changed.
    QVERIFY(!table_->isModified());
    QVERIFY(window_->isVisible());
}

// The limit holds for both ways in: the 300 pasted characters are cut to 255, and one more typed
// character is not taken. Leaving with Tab then writes all 255 into the field.
void TestAlimpers::nameTakes255Characters()
{
    open();
    BoundEdit *name = edit(1);
    focus(name);
    name->selectAll();
    QApplication::clipboard()->setText(QString(300, u'a'));
    key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name->text().size(), 255);
    type("b");
    QCOMPARE(name->text().size(), 255);
    key(Qt::Key_Tab);
    QCOMPARE(table_->fieldText(FoodField::Alimento), QString(255, u'a'));
}

void TestAlimpers::leavingWritesTheField()
{
    open();
    focus(edit(3));
    edit(3)->selectAll();
    type("5,50");
    // While the edit has the focus, the typed text has not reached the field.
    QCOMPARE(table_->fieldText(FoodField::Acqua), "85,6");
    key(Qt::Key_Tab);
    QVERIFY(edit(4)->hasFocus());
    // Written into the field, shown in its own form, not saved.
    QCOMPARE(table_->fieldText(FoodField::Acqua), "5,5");
    QCOMPARE(edit(3)->text(), "5,5");
    QVERIFY(table_->isModified());
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(window_->DBGrid1->gridModel()->index(0, 3).data().toString(), "5,5");
    // Writing the field is not saving: the file keeps 85.6 until the record is posted. The -1
    // stands for a null, so a missing value cannot pass as a match.
    QCOMPARE(readFoods(path())[0].values.numbers[numberIndex(FoodField::Acqua)].value_or(-1), 85.6);

    // Leaving for another window writes nothing yet: the text stays the user's.
    edit(4)->selectAll();
    type("7");
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Losing the focus to another window differs from moving inside this one: "7" stays in the
    // edit, still marked as modified, and the field keeps "0,2".
    QCOMPARE(table_->fieldText(FoodField::Proteine), "0,2");
    QVERIFY(edit(4)->isModified());
    QVERIFY(boxes_->boxes.empty());
}

// Each target is another way to leave the edit. Those that would also move the cursor must not do
// so.
void TestAlimpers::invalidNumberKeepsTheFocus_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("tab") << "tab";
    QTest::newRow("click on another edit") << "DBEdit1";
    QTest::newRow("click on the grid") << "grid";
    QTest::newRow("click on the forward arrow") << "up";
}

void TestAlimpers::invalidNumberKeepsTheFocus()
{
    QFETCH(QString, target);
    open();
    BoundEdit *acqua = edit(3);
    focus(acqua);
    acqua->selectAll();
    // Each character passes the edit's filter, but the exponent has no digits, so the check on
    // leaving refuses the text.
    type("1e");
    if (target == "tab") {
        key(Qt::Key_Tab);
    } else if (target == "grid") {
        FoodGrid *grid = window_->DBGrid1;
        // Row 3 is not the current one, so a click that got through would show as a moved cursor.
        const QModelIndex cell = grid->gridModel()->index(3, 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          (grid->visualRect(cell) & grid->viewport()->rect()).center());
    } else {
        QTest::mouseClick(window_->components().find<QWidget>(target), Qt::LeftButton);
    }

    // Exactly one box: giving the focus back must not set off the check again.
    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(boxes_->boxes[0].text, "'1e' is not a valid floating point value for field 'Acqua'");
    QCOMPARE(boxes_->boxes[0].caption, "Orvi Pastimo 1.1");
    QCOMPARE(boxes_->boxes[0].icon, BoxSpec::Icon::Stop);
    QVERIFY(acqua->hasFocus());
    QCOMPARE(acqua->text(), "1e");
    QCOMPARE(acqua->selectedText(), "1e");
    // The click counted for nothing: the cursor stays, the record keeps its state.
    QCOMPARE(table_->currentRow(), 0);
    QCOMPARE(window_->DBGrid1->currentIndex().row(), 0);
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(table_->fieldText(FoodField::Acqua), "85,6");

    // Corrected, the same move goes through.
    acqua->selectAll();
    type("2");
    key(Qt::Key_Tab);
    // Still the one box from before: the corrected text is accepted without a further message.
    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(table_->fieldText(FoodField::Acqua), "2");
}

// The focus is on a button because the edits and the grid have their own use for Escape, as
// escapePutsTheValueBack() and gridEscapeTwice() show.
void TestAlimpers::escapeDoesNotCloseTheWindow()
{
    open();
    focus(window_->down);
    key(Qt::Key_Escape);
    QVERIFY(window_->isVisible());
}

void TestAlimpers::emptyTable()
{
    open({});
    for (int n = 1; n <= 7; ++n)
        QCOMPARE(edit(n)->text(), "");
    // The question comes first, then the table's error.
    QTest::mouseClick(window_->btndelete, Qt::LeftButton);
    // No answer was queued, and the deletion is still attempted: the second box is the table
    // refusing it.
    QCOMPARE(boxes_->boxes.size(), 2u);
    QCOMPARE(boxes_->boxes[0].text, "Delete record?");
    QCOMPARE(boxes_->boxes[1].text, "alimenti: Cannot perform this operation on an empty dataset.");

    // A change that comes without a key (the context menu's paste) begins a new record too,
    // and what was pasted stays.
    QApplication::clipboard()->setText(QStringLiteral("Kiwi"));
    edit(1)->paste();
    // With no record to edit, the change starts an insertion where a filled table would go into
    // editing. The paste must survive the switch, which would otherwise refill the edits from an
    // empty record.
    QCOMPARE(table_->state(), State::Inserting);
    QCOMPARE(table_->recordCount(), 1);
    QCOMPARE(edit(1)->text(), "Kiwi");
    QVERIFY(edit(1)->isModified());
    QCOMPARE(afterEdit_->count(), 0);
    focus(edit(7));
    type("52");
    // No after-edit event: save stays disabled, and a move settles the new record.
    QVERIFY(!window_->btnsalva->isEnabled());
    // Leaving the edit writes "52" into its field, then the move saves the new record, though the
    // save button was off all the time.
    QTest::mouseClick(window_->up, Qt::LeftButton);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(storedNames(), QStringList{"Kiwi"});
    QCOMPARE(readFoods(path())[0].values.numbers[numberIndex(FoodField::Kcal100)].value_or(-1),
             52.0);
    QCOMPARE(boxes_->boxes.size(), 2u);
}

// Follows one value through the grid: cell editor, field, then file. "7" and "5,0" make "75,0" in
// the cell, which the field shows as "75".
void TestAlimpers::gridTypingEditsTheRecord()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(1, FoodField::Kcal100));
    type("7");
    QVERIFY(grid->cellEditor());
    // Without the focus here, the next characters would not join the first one.
    QVERIFY(grid->cellEditor()->hasFocus());
    QCOMPARE(grid->cellEditor()->text(), "7");
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(afterEdit_->count(), 1);
    type("5,0");
    key(Qt::Key_Return);
    // Written into the field; the record is still being edited.
    QVERIFY(!grid->cellEditor());
    QVERIFY(grid->hasFocus());
    QCOMPARE(table_->fieldText(FoodField::Kcal100), "75");
    QCOMPARE(grid->gridModel()->index(1, 7).data().toString(), "75");
    QCOMPARE(edit(7)->text(), "75");
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(afterEdit_->count(), 1);

    // Moving to another row saves it.
    key(Qt::Key_Down);
    QCOMPARE(table_->currentRow(), 2);
    QCOMPARE(table_->state(), State::Browsing);
    // Read from the file, since the table would show 75 whether or not the move had saved it.
    QCOMPARE(readFoods(path())[1].values.numbers[numberIndex(FoodField::Kcal100)].value_or(-1),
             75.0);
    QVERIFY(boxes_->boxes.empty());
}

void TestAlimpers::gridRefusesCharacters()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(0, FoodField::Acqua));
    // A refused character must not open a cell or begin an edit.
    type("x.");
    QCOMPARE(beeps_, 2);
    QVERIFY(!grid->cellEditor());
    QCOMPARE(table_->state(), State::Browsing);
    // "1" opens the cell and "x" is refused inside it, so the count goes from 2 to 3 and the cell
    // keeps "1".
    type("1x");
    QCOMPARE(beeps_, 3);
    QCOMPARE(grid->cellEditor()->text(), "1");

    // The name takes them all.
    key(Qt::Key_Escape);
    QVERIFY(focusGridCell(0, FoodField::Alimento));
    type("x.");
    QCOMPARE(grid->cellEditor()->text(), "x.");
    QCOMPARE(beeps_, 3);
}

// Escape works in two steps: the first closes the cell and leaves the record in editing, the
// second cancels the record. Once Return has closed the cell, a single Escape is enough.
void TestAlimpers::gridEscapeTwice()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(1, FoodField::Alimento));
    type("Orzo");
    QCOMPARE(grid->cellEditor()->text(), "Orzo");
    // First the typing goes, then the record's changes.
    key(Qt::Key_Escape);
    QVERIFY(!grid->cellEditor());
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(grid->gridModel()->index(1, 1).data().toString(), "Pane d'orzo");
    QVERIFY(window_->isVisible());
    key(Qt::Key_Escape);
    QCOMPARE(table_->state(), State::Browsing);
    QVERIFY(window_->isVisible());

    // The same with a change already written into the record.
    type("Orzo");
    key(Qt::Key_Return);
    QCOMPARE(table_->fieldText(FoodField::Alimento), "Orzo");
    key(Qt::Key_Escape);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(table_->fieldText(FoodField::Alimento), "Pane d'orzo");
    QCOMPARE(edit(1)->text(), "Pane d'orzo");
    // Two edits were begun, one before each cancel, and each raised its signal once.
    QCOMPARE(afterEdit_->count(), 2);
    // The file was not touched at any point, so it still holds the old name.
    QCOMPARE(storedNames()[1], "Pane d'orzo");
}

// The grid's counterpart of invalidNumberKeepsTheFocus(): the refused text stays in the open cell
// with the focus, and the field keeps its old value, here empty.
void TestAlimpers::gridEnterWithInvalidNumber()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(2, FoodField::Lipidi));
    type("1e");
    key(Qt::Key_Return);
    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(boxes_->boxes[0].text, "'1e' is not a valid floating point value for field 'Lipidi'");
    QVERIFY(grid->cellEditor());
    QVERIFY(grid->cellEditor()->hasFocus());
    QCOMPARE(grid->cellEditor()->text(), "1e");
    QCOMPARE(table_->state(), State::Editing);
    QCOMPARE(table_->fieldText(FoodField::Lipidi), "");

    // A move is refused the same way and the cell stays open.
    key(Qt::Key_Up);
    QCOMPARE(boxes_->boxes.size(), 2u);
    QCOMPARE(table_->currentRow(), 2);
    QVERIFY(grid->cellEditor());
}

void TestAlimpers::gridInsertThenUpDropsIt()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(2, FoodField::Alimento));
    key(Qt::Key_Insert);
    QCOMPARE(table_->state(), State::Inserting);
    // Insert puts the new record at the current row and pushes the old one down: row 2 is new, and
    // five rows become six.
    QCOMPARE(table_->currentRow(), 2);
    QCOMPARE(grid->gridModel()->rowCount(), 6);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(edit(1)->text(), "");
    QCOMPARE(afterEdit_->count(), 0);
    // Nothing was typed into the new record, so moving away drops it, and the cursor goes to row
    // 1, the one above.
    key(Qt::Key_Up);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(grid->gridModel()->rowCount(), 5);
    QCOMPARE(table_->currentRow(), 1);

    // At the top there is no row above: the up arrow drops the new record all the same.
    key(Qt::Key_Up);
    QCOMPARE(table_->currentRow(), 0);
    key(Qt::Key_Insert);
    QCOMPARE(table_->state(), State::Inserting);
    key(Qt::Key_Up);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(table_->currentRow(), 0);
    QCOMPARE(grid->gridModel()->rowCount(), 5);
    // Neither insertion reached the file.
    QCOMPARE(storedNames().size(), 5);
}

// Down on the last row, index 4 of five, starts a new record at index 5. Going up again drops it
// while it is untouched and returns to row 4.
void TestAlimpers::gridDownOnLastRowAppends()
{
    open();
    FoodGrid *grid = window_->DBGrid1;
    QVERIFY(focusGridCell(4, FoodField::Alimento));
    key(Qt::Key_Down);
    QCOMPARE(table_->state(), State::Inserting);
    QCOMPARE(table_->currentRow(), 5);
    QCOMPARE(grid->currentIndex().row(), 5);
    QCOMPARE(afterEdit_->count(), 0);
    // Below an untouched new record no other begins.
    key(Qt::Key_Down);
    QCOMPARE(grid->gridModel()->rowCount(), 6);
    QCOMPARE(table_->currentRow(), 5);
    key(Qt::Key_Up);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(grid->gridModel()->rowCount(), 5);
    QCOMPARE(table_->currentRow(), 4);
    QCOMPARE(storedNames().size(), 5);
}

void TestAlimpers::gridAppendedAndFilledIsSaved()
{
    open();
    QVERIFY(focusGridCell(4, FoodField::Alimento));
    key(Qt::Key_Down);
    type("Kiwi");
    QCOMPARE(afterEdit_->count(), 0); // a new record raises none
    // Tab closes the cell and writes "Kiwi" into the field, so the record is no longer untouched.
    key(Qt::Key_Tab);
    QCOMPARE(table_->fieldText(FoodField::Alimento), "Kiwi");
    // The same key that drops an empty new record saves this one, because it has a value.
    key(Qt::Key_Up);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(table_->currentRow(), 4);
    QCOMPARE(storedNames(), (QStringList{"Mela", "Pane d'orzo", "Caffè #1 d'Italia", "Latte",
                                         "Zucchine", "Kiwi"}));
}

void TestAlimpers::gridCtrlDelete_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("inserting");
    QTest::newRow("ok") << true << false;
    QTest::newRow("cancel") << false << false;
    QTest::newRow("ok while inserting") << true << true;
}

// Ctrl+Delete asks first, whatever the state. On a stored record Ok removes it from the file; on a
// new one Ok just drops the insertion, and the five stored names stay.
void TestAlimpers::gridCtrlDelete()
{
    QFETCH(bool, ok);
    QFETCH(bool, inserting);
    open();
    QVERIFY(focusGridCell(1, FoodField::Alimento));
    if (inserting)
        key(Qt::Key_Insert);
    // Queued before the key is pressed, because the box is answered while the key is being
    // handled.
    boxes_->answers.push_back(ok ? Dialogs::Answer::Ok : Dialogs::Answer::Cancel);
    key(Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(boxes_->boxes[0].caption, "Confirm");
    QCOMPARE(boxes_->boxes[0].text, "Delete record?");
    QCOMPARE(boxes_->boxes[0].icon, BoxSpec::Icon::Question);
    QCOMPARE(boxes_->boxes[0].buttons, BoxSpec::Buttons::OkCancel);
    QStringList names{"Mela", "Pane d'orzo", "Caffè #1 d'Italia", "Latte", "Zucchine"};
    if (ok && !inserting)
        names.removeAt(1);
    QCOMPARE(storedNames(), names);
    // For "ok while inserting" the new record is gone, so the count is 5 again. The extra 1 would
    // apply to a refused question during insertion, which no data row uses.
    QCOMPARE(table_->recordCount(), int(names.size()) + (inserting && !ok ? 1 : 0));
    QCOMPARE(table_->currentRow(), 1);
    // After a deletion the next record moves up, so row 1 is then "Caffè #1 d'Italia"; in the
    // other cases it is still "Pane d'orzo".
    QCOMPARE(edit(1)->text(), names[1]);
    QCOMPARE(table_->state(), State::Browsing);
}

// Leaving the grid settles a new record by whether it was typed into: an untouched one is dropped
// and the record that was at that row returns, while one with a value stays in insertion, unsaved.
void TestAlimpers::gridLeftWithUntouchedNewRecord()
{
    open();
    QVERIFY(focusGridCell(3, FoodField::Alimento));
    key(Qt::Key_Insert);
    QCOMPARE(table_->recordCount(), 6);
    QTest::mouseClick(edit(1), Qt::LeftButton);
    QVERIFY(edit(1)->hasFocus());
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(table_->recordCount(), 5);
    QCOMPARE(table_->currentRow(), 3);
    QCOMPARE(edit(1)->text(), "Latte");

    // A new record that was typed into stays.
    QVERIFY(focusGridCell(3, FoodField::Alimento));
    key(Qt::Key_Insert);
    type("Kiwi");
    QTest::mouseClick(edit(2), Qt::LeftButton);
    QCOMPARE(table_->state(), State::Inserting);
    QCOMPARE(table_->fieldText(FoodField::Alimento), "Kiwi");
    QCOMPARE(edit(1)->text(), "Kiwi");
    // The cell is closed by now, and its text has gone into the field, which is why edit(1) can
    // show it.
    QVERIFY(!window_->DBGrid1->cellEditor());
}

// The button takes the focus before its click acts, so the open cell is written first and the move
// then saves a record that already holds the 3.
void TestAlimpers::gridTypingWrittenWhenButtonClicked()
{
    open();
    QVERIFY(focusGridCell(0, FoodField::Kcal100));
    type("3");
    QTest::mouseClick(window_->up, Qt::LeftButton);
    // The cell went into the field as the button took the focus; the move saved it.
    QCOMPARE(table_->currentRow(), 1);
    QCOMPARE(table_->state(), State::Browsing);
    QCOMPARE(readFoods(path())[0].values.numbers[numberIndex(FoodField::Kcal100)].value_or(-1),
             3.0);
    QVERIFY(boxes_->boxes.empty());

    // A refused cell keeps the focus and the button does nothing.
    QVERIFY(focusGridCell(1, FoodField::Kcal100));
    type("1e");
    QTest::mouseClick(window_->up, Qt::LeftButton);
    // The refusal comes as the focus leaves the cell, so the click must not move the cursor: it
    // stays on row 1 with the cell open.
    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(table_->currentRow(), 1);
    QVERIFY(window_->DBGrid1->cellEditor());
    QVERIFY(window_->DBGrid1->cellEditor()->hasFocus());
}

// Supplies main() with a QApplication and runs the test slots. The .moc file is included after it
// because a class with Q_OBJECT declared in a .cpp needs its generated code in the same unit.
QTEST_MAIN(TestAlimpers)
#include "test_alimpers.moc"
