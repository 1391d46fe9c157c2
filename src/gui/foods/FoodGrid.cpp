#include "gui/foods/FoodGrid.h"

#include "core/foods/FoodTable.h"
#include "gui/foods/BoundEdit.h"
#include "gui/foods/DataSource.h"
#include "gui/platform/Application.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace pastimo {

// The editor of one cell: filters typed characters as the bound edits do; the keys that act on
// the grid (moves, Insert, Ctrl+Delete) go to the grid, Enter and Escape end the typing.
class CellEdit : public QLineEdit
{
public:
    CellEdit(FoodGrid *grid, FoodField field, QWidget *parent)
        : QLineEdit(parent)
        , grid_(grid)
        , field_(field)
    {
        if (!isNumberField(field))
            setMaxLength(foodNameMaxLength);
        connect(this, &QLineEdit::textEdited, this, [this] { grid_->cellTyped_ = true; });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        switch (event->key()) {
        case Qt::Key_Escape:
            grid_->closeCell();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            grid_->commitCell();
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            grid_->keyPressEvent(event);
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (modifiers & Qt::ControlModifier) {
                grid_->keyPressEvent(event);
                return;
            }
            break;
        case Qt::Key_Insert:
            if (modifiers == Qt::NoModifier) {
                grid_->keyPressEvent(event);
                return;
            }
            break;
        case Qt::Key_Delete:
            if (modifiers == Qt::ControlModifier) {
                grid_->keyPressEvent(event);
                return;
            }
            break;
        default:
            break;
        }
        const bool typing = keyTypesCharacter(event);
        if (typing && !fieldAcceptsTyped(field_, event->text())) {
            beep();
            event->accept();
            return;
        }
        // The record may have been saved meanwhile (a search of the main window): typing edits
        // it again.
        if ((typing || keyChangesText(event)) && !grid_->requestEdit()) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        grid_->focusInside_ = true;
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        grid_->focusMoved();
    }

private:
    FoodGrid *grid_;
    FoodField field_;
};

// Makes the cell editors. The grid decides itself when the typing is written and when the
// editor closes, so the delegate's own handling of keys and focus is off.
class CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(FoodGrid *grid)
        : QStyledItemDelegate(grid)
        , grid_(grid)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        const auto field = FoodGridModel::fieldOf(index.column());
        if (!field)
            return nullptr;
        auto *editor = new CellEdit(grid_, *field, parent);
        editor->setFrame(false);
        if (isNumberField(*field))
            editor->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
        grid_->cell_ = editor;
        grid_->cellIndex_ = index;
        grid_->cellTyped_ = false;
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // What the user typed stays until it is written or dropped.
        if (editor == grid_->cell_ && grid_->cellTyped_)
            return;
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (editor == grid_->cell_ && grid_->cellTyped_ &&
            model->setData(index, static_cast<QLineEdit *>(editor)->text()))
            grid_->cellTyped_ = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override { return false; }

private:
    FoodGrid *grid_;
};

FoodGridModel::FoodGridModel(FoodTable *table, QObject *parent)
    : QAbstractTableModel(parent)
    , table_(table)
{
    connect(table, &FoodTable::aboutToBeReset, this, &FoodGridModel::beginResetModel);
    connect(table, &FoodTable::reset, this, &FoodGridModel::endResetModel);
    connect(table, &FoodTable::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(table, &FoodTable::rowInserted, this, &FoodGridModel::endInsertRows);
    connect(table, &FoodTable::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(table, &FoodTable::rowRemoved, this, &FoodGridModel::endRemoveRows);
    connect(table, &FoodTable::currentRowChanged, this, &FoodGridModel::indicatorChanged);
    connect(table, &FoodTable::stateChanged, this, &FoodGridModel::indicatorChanged);
    connect(table, &FoodTable::recordChanged, this,
            [this](int row) { emit dataChanged(index(row, 1), index(row, foodFieldCount)); });
    connect(table, &FoodTable::fieldChanged, this, [this](int row, FoodField field) {
        const QModelIndex cell = index(row, columnOf(field));
        emit dataChanged(cell, cell);
    });
}

std::optional<FoodField> FoodGridModel::fieldOf(int column)
{
    if (column < 1 || column > foodFieldCount)
        return std::nullopt;
    return static_cast<FoodField>(column - 1);
}

QString FoodGridModel::browsingMark()
{
    // A pointer the grid's own fonts have: showing it needs no other font.
    return QStringLiteral("\u25BA"); // ►
}

QString FoodGridModel::editingMark()
{
    return QStringLiteral("\u270E"); // ✎
}

QString FoodGridModel::insertingMark()
{
    return QStringLiteral("*");
}

void FoodGridModel::indicatorChanged()
{
    // The old mark may be on any row by now (rows come and go): the column is repainted
    // whole, which costs the visible rows only.
    if (rowCount() > 0)
        emit dataChanged(index(0, indicatorColumn), index(rowCount() - 1, indicatorColumn));
}

int FoodGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : table_->recordCount();
}

int FoodGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : foodFieldCount + 1;
}

QVariant FoodGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == indicatorColumn) {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        if (role != Qt::DisplayRole || index.row() != table_->currentRow())
            return {};
        switch (table_->state()) {
        case FoodTable::State::Editing:
            return editingMark();
        case FoodTable::State::Inserting:
            return insertingMark();
        default:
            return browsingMark();
        }
    }
    const auto field = fieldOf(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return table_->fieldTextAt(index.row(), *field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (isNumberField(*field) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant FoodGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    const auto field = fieldOf(section);
    if (role == Qt::DisplayRole)
        return field ? fieldName(*field) : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
    return {};
}

Qt::ItemFlags FoodGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == indicatorColumn)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool FoodGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto field = fieldOf(index.column());
    if (!index.isValid() || !field || role != Qt::EditRole || index.row() != table_->currentRow() ||
        !table_->isEditing())
        return false;
    bool written = false;
    invokeHandler([&] {
        table_->setFieldText(*field, value.toString());
        written = true;
    });
    return written;
}

FoodGrid::FoodGrid(DataSource *source, QWidget *parent)
    : QTableView(parent)
    , source_(source)
    , model_(new FoodGridModel(source->table(), this))
{
    // The indicator column takes the row headers' place; one fixed row height keeps 100 000
    // rows as cheap as ten. Set before the model comes, so that its rows are laid out once.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    updateRowHeight();
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(FoodGridModel::indicatorColumn, QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    updateSizes();

    FoodTable *t = source->table();
    connect(t, &FoodTable::currentRowChanged, this, &FoodGrid::cursorMoved);
    connect(t, &FoodTable::reset, this, &FoodGrid::cursorMoved);
    source->addLink(this);
    followCursor();
}

FoodGrid::~FoodGrid()
{
    if (source_)
        source_->removeLink(this);
}

void FoodGrid::cursorMoved()
{
    // Another record: what was typed into the cell was written or dropped by the move.
    closeCell();
    // A hidden grid catches up when it is shown: walking a large table costs no scrolling.
    if (isVisible())
        followCursor();
    else
        followPending_ = true;
}

void FoodGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    if (followPending_) {
        followPending_ = false;
        followCursor();
    }
}

FoodTable *FoodGrid::table() const
{
    return source_->table();
}

int FoodGrid::fieldColumnWidth(FoodField field) const
{
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics title(horizontalHeader()->font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return std::max(fieldInfo(field).displayWidth * digit + 4,
                    title.horizontalAdvance(fieldName(field)) + margin);
}

void FoodGrid::updateRowHeight()
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void FoodGrid::updateSizes()
{
    updateRowHeight();
    const QFontMetrics fm = fontMetrics();
    // The editing mark, from another font, is narrower than the browsing one: measuring it would
    // load that font before anything is edited.
    int marks = 0;
    for (const QString &mark : {FoodGridModel::browsingMark(), FoodGridModel::insertingMark()})
        marks = std::max(marks, fm.horizontalAdvance(mark));
    setColumnWidth(FoodGridModel::indicatorColumn, std::max(marks + 6, 12));
    for (FoodField field : allFoodFields)
        setColumnWidth(FoodGridModel::columnOf(field), fieldColumnWidth(field));
}

void FoodGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateSizes();
}

void FoodGrid::followCursor(int column)
{
    const int row = table()->currentRow();
    following_ = true;
    if (row < 0) {
        selectionModel()->clear();
    } else {
        if (column < 1)
            column = std::max(currentIndex().column(), 1);
        // Only the row is brought into view: the name column is wider than the grid, and
        // jumping back to its start at every move would lose the numbers the user scrolled to.
        const int x = horizontalScrollBar()->value();
        const QModelIndex cell = model_->index(row, column);
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        scrollTo(cell, QAbstractItemView::EnsureVisible);
        horizontalScrollBar()->setValue(x);
    }
    following_ = false;
}

void FoodGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A cell wider than the grid (a name) is not brought into view sideways: that would hide
    // the indicator, or the numbers the user scrolled to, at every move.
    const int x = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (index.isValid() && columnWidth(index.column()) > viewport()->width())
        horizontalScrollBar()->setValue(x);
}

bool FoodGrid::moveCursorTo(int row)
{
    bool moved = false;
    FoodTable *t = table();
    invokeHandler([&] {
        t->moveTo(row);
        moved = true;
    });
    return moved;
}

void FoodGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex cell = indexAt(event->position().toPoint());
    // A control that refused to give up the focus keeps it, and the click counts for nothing;
    // a click beside the open cell ends its typing first.
    if (focusRefused(this) || (cellOpen() && cell != QModelIndex(cellIndex_) && !settleCell())) {
        event->accept();
        return;
    }
    if (cell.isValid() &&
        (cell.row() != table()->currentRow() || cell.column() == FoodGridModel::indicatorColumn)) {
        // Moved here rather than through the base class: when ending the edit fails, the
        // click must leave the grid as it was, and when it drops a new record the rows under
        // the mouse shift.
        if (cell.row() == table()->currentRow() || moveCursorTo(cell.row()))
            followCursor(cell.column());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void FoodGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging with a button down moves through the rows, and the cursor with them.
    asUserInput([&] { QTableView::mouseMoveEvent(event); });
}

void FoodGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys reach the grid with the cell open only from its editor: they leave the cell.
    if (cellOpen() && !settleCell()) {
        event->accept();
        return;
    }
    FoodTable *t = table();
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const int key = event->key();
    auto run = [](const std::function<void()> &operation) {
        invokeHandler([&] { fromCode(operation); });
    };
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        // Tab and Shift+Tab move between the cells; Ctrl+Tab and Ctrl+Shift+Tab leave the grid
        // for the next or the previous control.
        const bool forward = key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
    } else if (key == Qt::Key_Escape && plain) {
        run([t] { t->cancel(); });
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
        // No cell open: nothing typed to write.
    } else if (key == Qt::Key_Insert && plain) {
        run([t] { t->insert(); });
    } else if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
        invokeHandler([t] {
            if (confirmDelete())
                fromCode([t] { t->remove(); });
        });
    } else if (key == Qt::Key_Down && plain && t->currentRow() == t->recordCount() - 1) {
        // Below the last record a new one begins, unless the last one is such a new record.
        if (!untouchedNewRecord())
            run([t] { t->append(); });
    } else if (key == Qt::Key_Up && plain && t->currentRow() == 0 && untouchedNewRecord()) {
        run([t] { t->cancel(); });
    } else if (key == Qt::Key_F2 && plain) {
        openCell(currentIndex().column(), QString());
    } else if (keyTypesCharacter(event)) {
        const int column = std::max(currentIndex().column(), 1);
        const auto field = FoodGridModel::fieldOf(column);
        if (!field || !fieldAcceptsTyped(*field, event->text()))
            beep();
        else if (requestEdit())
            openCell(column, event->text());
    } else {
        asUserInput([&] { QTableView::keyPressEvent(event); });
        return;
    }
    event->accept();
}

QLineEdit *FoodGrid::cellEditor() const
{
    return cellOpen() ? cell_.data() : nullptr;
}

bool FoodGrid::cellOpen() const
{
    // The view may have let the editor go by itself (its row removed, the rows reset).
    return cell_ && cellIndex_.isValid() && indexWidget(cellIndex_) == cell_;
}

bool FoodGrid::isModified() const
{
    return cellOpen() && cellTyped_;
}

void FoodGrid::writeToField()
{
    if (!isModified())
        return;
    const auto field = FoodGridModel::fieldOf(cellIndex_.column());
    if (!field)
        return;
    table()->setFieldText(*field, cell_->text());
    cellTyped_ = false;
}

bool FoodGrid::requestEdit()
{
    return source_ && source_->requestEditForUser();
}

bool FoodGrid::untouchedNewRecord() const
{
    const FoodTable *t = source_ ? source_->table() : nullptr;
    return t && t->state() == FoodTable::State::Inserting && !t->isModified() && !isModified();
}

void FoodGrid::openCell(int column, const QString &text)
{
    const int row = table()->currentRow();
    if (row < 0 || !FoodGridModel::fieldOf(column))
        return;
    // An empty table's first typing began a new record: the grid stands on it now.
    followCursor(column);
    if (!edit(model_->index(row, column), QAbstractItemView::AllEditTriggers, nullptr) ||
        !cellOpen())
        return;
    cell_->setFocus(Qt::OtherFocusReason);
    if (text.isEmpty()) {
        cell_->end(false);
    } else {
        cell_->selectAll();
        cell_->insert(text);
        cellTyped_ = true;
    }
}

void FoodGrid::closeCell()
{
    if (!cellOpen()) {
        cell_ = nullptr;
        return;
    }
    QWidget *editor = cell_;
    cell_ = nullptr;
    cellTyped_ = false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void FoodGrid::commitCell()
{
    bool written = false;
    invokeHandler([&] {
        writeToField();
        written = true;
    });
    if (written)
        closeCell();
    else
        returnFocusToCell();
}

bool FoodGrid::settleCell()
{
    if (!cellOpen())
        return true;
    bool written = false;
    invokeHandler([&] {
        writeToField();
        written = true;
    });
    if (!written) {
        returnFocusToCell();
        return false;
    }
    closeCell();
    return true;
}

void FoodGrid::returnFocusToCell()
{
    if (!cellOpen() || !isVisible())
        return;
    FocusReturn returning;
    cell_->setFocus(Qt::OtherFocusReason);
    cell_->selectAll();
}

void FoodGrid::focusInEvent(QFocusEvent *event)
{
    focusInside_ = true;
    QTableView::focusInEvent(event);
}

void FoodGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    focusMoved();
}

void FoodGrid::focusMoved()
{
    QWidget *next = QApplication::focusWidget();
    if (next && (next == this || isAncestorOf(next)))
        return; // between the grid and its cell
    // A focus-out without a focus-in before it comes from another control taking its focus back.
    if (!focusInside_)
        return;
    focusInside_ = false;
    // Only a move to another control of this window counts: not a box or another window coming
    // to the front, nor the window being hidden.
    if (FocusReturn::active() || !next || next->window() != window())
        return;
    leaveGrid();
}

void FoodGrid::leaveGrid()
{
    FocusReturn returning;
    bool settled = false;
    FoodTable *t = table();
    invokeHandler([&] {
        if (untouchedNewRecord()) {
            // A new record that nobody typed into is dropped when the grid is left.
            closeCell();
            fromCode([t] { t->cancel(); });
        } else {
            writeToField();
            closeCell();
        }
        settled = true;
    });
    if (!settled) {
        if (cellOpen())
            returnFocusToCell();
        else if (isVisible())
            setFocus(Qt::OtherFocusReason);
    }
}

void FoodGrid::keyboardSearch(const QString &)
{
    // Typed characters are no search: they are meant for the cells.
}

void FoodGrid::asUserInput(const std::function<void()> &baseHandler)
{
    userInput_ = true;
    baseHandler();
    userInput_ = false;
    // The base class selects the cell it moved to after announcing the move; when the cursor
    // did not follow, the grid goes back to the cursor's row only now.
    if (resync_) {
        resync_ = false;
        followCursor(currentIndex().column());
    }
}

void FoodGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Rows inserted or removed move the view's current index too; only the user's moves
    // move the cursor.
    if (following_ || !userInput_ || !current.isValid())
        return;
    if (current.row() != table()->currentRow()) {
        moveCursorTo(current.row());
        resync_ = true;
    }
}

} // namespace pastimo
