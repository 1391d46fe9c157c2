#include "FoodGrid.h"

#include "DataSource.h"
#include "FoodTable.h"
#include "platform/Handlers.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace pastimo {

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
    return QStringLiteral("\u25B6"); // ▶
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

FoodGrid::FoodGrid(DataSource *source, QWidget *parent)
    : QTableView(parent)
    , source_(source)
    , model_(new FoodGridModel(source->table(), this))
{
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The indicator column takes the row headers' place; one fixed row height keeps 100 000
    // rows as cheap as ten.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(FoodGridModel::indicatorColumn, QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    updateSizes();

    FoodTable *t = source->table();
    connect(t, &FoodTable::currentRowChanged, this, &FoodGrid::cursorMoved);
    connect(t, &FoodTable::reset, this, &FoodGrid::cursorMoved);
    followCursor();
}

void FoodGrid::cursorMoved()
{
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

void FoodGrid::updateSizes()
{
    const QFontMetrics fm = fontMetrics();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    int marks = 0;
    for (const QString &mark : {FoodGridModel::browsingMark(), FoodGridModel::editingMark(),
                                FoodGridModel::insertingMark()})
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
    asUserInput([&] { QTableView::keyPressEvent(event); });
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
