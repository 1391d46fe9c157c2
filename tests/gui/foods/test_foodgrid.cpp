// The grid over the food table: its columns, the indicator, following the cursor and moving it.
#include "FixtureDb.h"
#include "arith/DecimalSeparator.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/FoodGrid.h"
#include "gui/platform/Dialogs.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {

// A bound control whose typed text is written into its field before every save.
class TypedLink : public FieldLink
{
public:
    // Registers itself with the table at once and unregisters in the destructor. The table is held
    // by reference, so a link has to go out of scope before the table it was made for is
    // destroyed.
    TypedLink(FoodTable &table, FoodField field, const QString &text)
        : table_(table)
        , field_(field)
        , text_(text)
    {
        table.addLink(this);
    }
    ~TypedLink() override { table_.removeLink(this); }
    bool isModified() const override { return modified_; }
    void writeToField() override
    {
        // The flag is cleared only once setFieldText has returned, so if the text is refused with
        // an exception the link still counts as modified.
        table_.setFieldText(field_, text_);
        modified_ = false;
    }

private:
    FoodTable &table_;
    FoodField field_;
    QString text_;
    // Starts out true, so the link has something to write at the first save without any simulated
    // typing.
    bool modified_ = true;
};

// Builds foods whose number can stand for their row. The number is padded to six digits, so name
// order and creation order agree: i = 250 gives "Cibo 000250". The energy value is 100.5 + i,
// which differs for every food and has a decimal part that shows the separator in use.
std::vector<FoodValues> numberedFoods(int count)
{
    std::vector<FoodValues> foods;
    foods.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        foods.push_back(
            food(QString("Cibo %1").arg(i, 6, 10, QChar(u'0')), {100, 50, 1, 2, 3, 100.5 + i}));
    return foods;
}

} // namespace

class TestFoodGrid : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and again for each row of its
    // _data function, so no row sees the table or grid of the one before.
    void init();
    void cleanup();

    void columns();
    void indicator_data();
    void indicator();
    void marksFitTheIndicatorColumn();
    void followsTheCursor();
    void keepsHorizontalScroll();
    void clickMovesTheCursor_data();
    void clickMovesTheCursor();
    void dragMovesTheCursor();
    void typingIsNoSearch();
    void refusedMoveShowsErrorAndStays_data();
    void refusedMoveShowsErrorAndStays();
    void rowsComeAndGoWithoutReset();
    void columnWidths();
    void hundredThousandRows();
    void ctrlTabLeavesTheGrid_data();
    void ctrlTabLeavesTheGrid();

private:
    void openGrid(const std::vector<FoodValues> &foods = sampleFoods());
    // Gives the point in viewport coordinates, so the mouse events that use it are sent to
    // grid_->viewport() and not to the grid itself.
    QPoint cellCentre(int row, int column) const
    {
        return grid_->visualRect(grid_->gridModel()->index(row, column)).center();
    }
    // Only the vertical position counts: the whole height of the row must lie inside the viewport,
    // while the cell may be scrolled off sideways. QRect::bottom() is the last pixel inside the
    // rectangle, hence the strict comparison with the height.
    bool rowVisible(int row) const
    {
        const QRect cell = grid_->visualRect(grid_->gridModel()->index(row, 1));
        return cell.top() >= 0 && cell.bottom() < grid_->viewport()->height();
    }

    // Declared in order of dependence. Members are destroyed in reverse, so the grid goes before
    // its data source, the source before the table, and the table before the directory holding its
    // file.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FoodTable> table_;
    std::unique_ptr<DataSource> source_;
    std::unique_ptr<FoodGrid> grid_;
    std::unique_ptr<RecordingDialogs> boxes_;
};

void TestFoodGrid::init()
{
    // The comma is what makes 260.5 appear as "260,5" and what makes "52.5" an invalid number in
    // the refused move test.
    setDecimalSeparator(',');
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    boxes_ = std::make_unique<RecordingDialogs>();
}

void TestFoodGrid::cleanup()
{
    // The grid was built on a raw pointer to the source, and the source on a raw pointer to the
    // table, so they are released from the user down to what it uses.
    grid_.reset();
    source_.reset();
    table_.reset();
    boxes_.reset();
}

// Writes the foods to a fresh file, opens it and shows a grid over it. Tests that count signals
// create their spies after this call, so that loading is not counted.
void TestFoodGrid::openGrid(const std::vector<FoodValues> &foods)
{
    const QString path = dir_->filePath("alimenti.db");
    writeFoods(path, foods);
    table_ = std::make_unique<FoodTable>();
    table_->open(path);
    source_ = std::make_unique<DataSource>(table_.get());
    grid_ = std::make_unique<FoodGrid>(source_.get());
    // A small fixed size, so that a few hundred rows and the wide name column both need scrolling.
    grid_->resize(297, 129);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
}

void TestFoodGrid::columns()
{
    openGrid();
    const FoodGridModel *model = grid_->gridModel();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 8);
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    // The first title is empty because column 0 is the indicator. The seven food fields follow
    // from column 1, which is why field columns are counted from 1 throughout these tests.
    QCOMPARE(titles, (QStringList{"", "Alimento", "%edibile", "Acqua", "Proteine", "Lipidi",
                                  "Carboidrati", "kcal100"}));

    QCOMPARE(model->index(1, 1).data().toString(), "Pane d'orzo");
    QCOMPARE(model->index(1, 7).data().toString(), "260,5");
    QCOMPARE(model->index(3, 3).data().toString(), ""); // null
    // The role also carries vertical flags; the mask drops them so that only left or right is
    // compared.
    const auto alignment = [&](int column) {
        return model->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(1), Qt::AlignLeft);
    for (int c = 2; c <= 7; ++c)
        QCOMPARE(alignment(c), Qt::AlignRight);
}

void TestFoodGrid::indicator_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("mark");

    QTest::newRow("browsing") << "" << 2 << FoodGridModel::browsingMark();
    QTest::newRow("editing") << "edit" << 2 << FoodGridModel::editingMark();
    QTest::newRow("inserting") << "insert" << 2 << FoodGridModel::insertingMark();
    // The five sample foods occupy rows 0 to 4, so an appended record is row 5. An inserted one
    // takes the cursor's own row, 2, and pushes the old record down.
    QTest::newRow("appending") << "append" << 5 << FoodGridModel::insertingMark();
}

void TestFoodGrid::indicator()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(QString, mark);
    openGrid();
    table_->moveTo(2);
    // Created after moveTo(2), so the signals caused by that move are not mistaken for those of
    // the action.
    QSignalSpy changes(grid_->gridModel(), &QAbstractItemModel::dataChanged);
    if (action == "edit")
        table_->edit();
    else if (action == "insert")
        table_->insert();
    else if (action == "append")
        table_->append();

    const FoodGridModel *model = grid_->gridModel();
    QStringList marks;
    for (int r = 0; r < model->rowCount(); ++r)
        marks << model->index(r, FoodGridModel::indicatorColumn).data().toString();
    // Sized from the row count after the action, which is 6 for insert and append and 5 otherwise.
    // Comparing whole lists also proves that no other row carries a mark.
    QStringList expected(model->rowCount(), QString());
    expected[row] = mark;
    QCOMPARE(marks, expected);
    QCOMPARE(grid_->currentIndex().row(), row);
    if (!action.isEmpty()) {
        // The views learn that the mark changed.
        QVERIFY(!changes.isEmpty());
        // Argument 0 of dataChanged is the top left index of the changed range.
        QCOMPARE(changes.last().at(0).toModelIndex().column(), FoodGridModel::indicatorColumn);
    }
}

// Every mark fits the indicator column, the editing one too, which is not measured to size it.
void TestFoodGrid::marksFitTheIndicatorColumn()
{
    openGrid();
    const QFontMetrics metrics = grid_->fontMetrics();
    // The 4 pixels are spare room beyond the text itself, so a mark that only just fits fails.
    for (const QString &mark : {FoodGridModel::browsingMark(), FoodGridModel::editingMark(),
                                FoodGridModel::insertingMark()})
        QVERIFY2(metrics.horizontalAdvance(mark) + 4 <=
                     grid_->columnWidth(FoodGridModel::indicatorColumn),
                 qPrintable(mark));
}

void TestFoodGrid::followsTheCursor()
{
    openGrid(numberedFoods(300));
    QCOMPARE(grid_->currentIndex().row(), 0);
    // The cursor is moved through the table and not through the grid, so the grid can only learn
    // of it from the table. Row 0 must have scrolled out of view by then.
    QVERIFY(table_->locate("Alimento", "Cibo 000250"));
    QCOMPARE(grid_->currentIndex().row(), 250);
    QVERIFY(rowVisible(250));
    QVERIFY(!rowVisible(0));
    table_->next();
    QCOMPARE(grid_->currentIndex().row(), 251);
    table_->first();
    QCOMPARE(grid_->currentIndex().row(), 0);
    QVERIFY(rowVisible(0));

    // Typing into the record shows in its cell at once.
    table_->edit();
    table_->setFieldText(FoodField::Alimento, "Cibo nuovo");
    QCOMPARE(grid_->gridModel()->index(0, 1).data().toString(), "Cibo nuovo");
    // Cancelling has to reach the cell as well, bringing back the stored name in place of the
    // typed one.
    table_->cancel();
    QCOMPARE(grid_->gridModel()->index(0, 1).data().toString(), "Cibo 000000");
}

void TestFoodGrid::keepsHorizontalScroll()
{
    openGrid(numberedFoods(300));
    // The user scrolled sideways to the numbers; a search moves the rows only.
    QScrollBar *sideways = grid_->horizontalScrollBar();
    // Makes sure there is a real distance to lose. The name column alone is at least 255 digits
    // wide: with a digit of 6 pixels that is 1530, against a grid 297 wide.
    QVERIFY(sideways->maximum() > 1000);
    sideways->setValue(sideways->maximum());
    QVERIFY(table_->locate("Alimento", "Cibo 000200"));
    QCOMPARE(sideways->value(), sideways->maximum());
    QVERIFY(rowVisible(200));
}

void TestFoodGrid::clickMovesTheCursor_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column"); // -1: the down arrow instead of a click

    QTest::newRow("name cell") << 2 << 1;
    QTest::newRow("indicator") << 3 << 0;
    // The cursor starts on row 0, so one press of the arrow leads to row 1.
    QTest::newRow("down arrow") << 1 << -1;
}

void TestFoodGrid::clickMovesTheCursor()
{
    QFETCH(int, row);
    QFETCH(int, column);
    openGrid();
    if (column < 0)
        QTest::keyClick(grid_.get(), Qt::Key_Down);
    else
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    QCOMPARE(table_->currentRow(), row);
    QCOMPARE(grid_->currentIndex().row(), row);
    // A click on the indicator moves the row, but the current cell must still be in a field
    // column, never in column 0.
    QVERIFY(grid_->currentIndex().column() >= 1);
    QVERIFY(boxes_->boxes.empty());

    // A click that ends an edit saves it first.
    table_->edit();
    table_->setFieldText(FoodField::Kcal100, "99");
    // None of the data rows uses row 0, so this click is a real move in each of them and forces
    // the save.
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    QCOMPARE(table_->currentRow(), 0);
    QCOMPARE(table_->state(), FoodTable::State::Browsing);
    QCOMPARE(table_->fieldTextAt(row, FoodField::Kcal100), "99");
}

void TestFoodGrid::dragMovesTheCursor()
{
    openGrid();
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
    // The cursor moves on the press, and again while the button is held, so the release has
    // nothing left to move.
    QCOMPARE(table_->currentRow(), 1);
    QTest::mouseMove(grid_->viewport(), cellCentre(3, 1));
    QCOMPARE(table_->currentRow(), 3);
    QCOMPARE(grid_->currentIndex().row(), 3);
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
    QCOMPARE(table_->currentRow(), 3);
}

void TestFoodGrid::typingIsNoSearch()
{
    openGrid();
    // Item views by default jump to the entry that starts with the typed letters. The sample has
    // "Zucchine", so such a search would carry the cursor away from row 0.
    QTest::keyClicks(grid_.get(), "Zu");
    QCOMPARE(table_->currentRow(), 0);
    QCOMPARE(grid_->currentIndex().row(), 0);
}

void TestFoodGrid::refusedMoveShowsErrorAndStays_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("down arrow") << true;
}

void TestFoodGrid::refusedMoveShowsErrorAndStays()
{
    QFETCH(bool, byKey);
    openGrid();
    table_->moveTo(1);
    table_->edit();
    // The text reaches the table only when the move tries to save the record. With a comma as
    // separator, "52.5" is refused there. The link is local, so it unregisters before cleanup()
    // destroys the table.
    TypedLink acqua(*table_, FoodField::Acqua, "52.5");

    if (byKey)
        QTest::keyClick(grid_.get(), Qt::Key_Down);
    else
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(3, 1));

    QCOMPARE(boxes_->boxes.size(), 1u);
    QCOMPARE(boxes_->boxes[0].text, "'52.5' is not a valid floating point value for field 'Acqua'");
    QCOMPARE(table_->currentRow(), 1);
    QCOMPARE(table_->state(), FoodTable::State::Editing);
    QCOMPARE(grid_->currentIndex().row(), 1);
    // The view may have selected the target cell already, so the selection must be back on row 1
    // too, and on a single cell.
    const QModelIndexList selected = grid_->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 1);
}

void TestFoodGrid::rowsComeAndGoWithoutReset()
{
    openGrid();
    QSignalSpy resets(grid_->gridModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(grid_->gridModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(grid_->gridModel(), &QAbstractItemModel::rowsRemoved);

    table_->moveTo(1);
    table_->insert();
    QCOMPARE(grid_->gridModel()->rowCount(), 6);
    QCOMPARE(grid_->currentIndex().row(), 1);
    QCOMPARE(grid_->gridModel()->index(2, 1).data().toString(), "Pane d'orzo");
    table_->cancel();
    QCOMPARE(grid_->gridModel()->rowCount(), 5);
    QCOMPARE(grid_->currentIndex().row(), 1);

    QVERIFY(table_->locate("Alimento", "Latte"));
    table_->remove();
    QCOMPARE(grid_->gridModel()->rowCount(), 4);
    QCOMPARE(grid_->gridModel()->index(3, 1).data().toString(), "Zucchine");
    QCOMPARE(grid_->currentIndex().row(), 3);

    QCOMPARE(resets.count(), 0);
    // The insert gives the one insertion. Cancelling it and removing "Latte" give the two
    // removals, so the rows go 5, 6, 5, 4.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 2);
}

void TestFoodGrid::columnWidths()
{
    openGrid();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    grid_->setFont(font);
    // Measures the digit and the title anew at each call, so the same limits apply at both font
    // sizes. With a digit of 6 pixels the name column needs at least 1530, and every other column
    // must stay under 120.
    auto widths = [&] {
        const int digit = grid_->fontMetrics().horizontalAdvance(u'0');
        const QFontMetrics title(grid_->horizontalHeader()->font());
        QVERIFY(grid_->columnWidth(1) >= 255 * digit);
        for (FoodField field : allFoodFields) {
            const int column = FoodGridModel::columnOf(field);
            QVERIFY(grid_->columnWidth(column) >= fieldInfo(field).displayWidth * digit);
            QVERIFY(grid_->columnWidth(column) > title.horizontalAdvance(fieldName(field)));
            if (field != FoodField::Alimento)
                QVERIFY(grid_->columnWidth(column) < 20 * digit);
        }
    };
    widths();
    // Taken before the font changes, to show that the column grew and was not just wide enough
    // already.
    const int small = grid_->columnWidth(1);
    font.setPixelSize(22);
    grid_->setFont(font);
    widths();
    QVERIFY(grid_->columnWidth(1) > small);
}

void TestFoodGrid::hundredThousandRows()
{
    openGrid(numberedFoods(100000));
    QCOMPARE(grid_->gridModel()->rowCount(), 100000);
    QVERIFY(table_->locate("Alimento", "Cibo 099999"));
    QCOMPARE(grid_->currentIndex().row(), 99999);
    QVERIFY(rowVisible(99999));
    // 100.5 + 99999 is 100099.5, shown without a thousands separator.
    QCOMPARE(grid_->gridModel()->index(99999, 7).data().toString(), "100099,5");
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(99990, 1));
    // Read from the table's current record, so it proves that the click moved the cursor and not
    // only the grid's highlight.
    QCOMPARE(table_->fieldText(FoodField::Alimento), "Cibo 099990");
}

void TestFoodGrid::ctrlTabLeavesTheGrid_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("cellOpen");
    QTest::addColumn<QString>("focus"); // "before", "grid" or "after"
    QTest::addColumn<int>("column");    // the current cell's column afterwards
    // Held as int because Qt Test requires each value to have exactly the type its column was
    // declared with. The test turns them back into key and modifiers.
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Tab: next cell") << int(Qt::Key_Tab) << 0 << false << "grid" << 3;
    QTest::newRow("Shift+Tab: previous cell")
        << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << "grid" << 1;
    QTest::newRow("Ctrl+Tab: next control") << int(Qt::Key_Tab) << ctrl << false << "after" << 2;
    QTest::newRow("Ctrl+Shift+Tab: previous control")
        << int(Qt::Key_Tab) << ctrlShift << false << "before" << 2;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both forms are covered.
    QTest::newRow("Ctrl+Shift+Backtab: previous control")
        << int(Qt::Key_Backtab) << ctrlShift << false << "before" << 2;
    QTest::newRow("Ctrl+Tab from an open cell") << int(Qt::Key_Tab) << ctrl << true << "after" << 2;
    QTest::newRow("Ctrl+Shift+Tab from an open cell")
        << int(Qt::Key_Backtab) << ctrlShift << true << "before" << 2;
}

// Tab moves between the cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid, from the cell
// editor too, writing what was typed.
void TestFoodGrid::ctrlTabLeavesTheGrid()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, cellOpen);
    QFETCH(QString, focus);
    QFETCH(int, column);
    openGrid();
    // The test needs a grid with neighbours to move to, so it builds another over the same source
    // and hides this one.
    grid_->hide();
    QWidget window;
    // The Tab chain follows the order in which the children are created: before, grid, after. The
    // window owns them and is local, so they are gone before cleanup() releases the source.
    auto *before = new QLineEdit(&window);
    auto *grid = new FoodGrid(source_.get(), &window);
    auto *after = new QLineEdit(&window);
    grid->setGeometry(0, 30, 297, 129);
    after->move(0, 170);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    // Column 2 is Edibile, with field columns on both sides, so Tab and Shift+Tab each have a cell
    // to go to.
    grid->setCurrentIndex(grid->gridModel()->index(table_->currentRow(), 2));
    QWidget *target = grid;
    if (cellOpen) {
        QTest::keyClick(grid, Qt::Key_5);
        QVERIFY(grid->cellEditor());
        // With a cell open the keyboard focus is in its editor, so the key has to be sent there
        // and not to the grid.
        target = grid->cellEditor();
    }
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QWidget *const expected = focus == "before"  ? static_cast<QWidget *>(before)
                              : focus == "after" ? static_cast<QWidget *>(after)
                                                 : grid;
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(grid->currentIndex().column(), column);
    if (cellOpen) {
        QVERIFY(!grid->cellEditor());
        // The "5" that opened the editor must have been written to the record when the focus left.
        QCOMPARE(table_->fieldText(FoodField::Edibile), "5");
    }
}

QTEST_MAIN(TestFoodGrid)
#include "test_foodgrid.moc"
