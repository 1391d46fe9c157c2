/*
 * Places, finds, scrolls and paints rows by arithmetic on one cached height instead of a stored
 * layout. The scroll bar counts rows, verticalOffset() turns its value into pixels, and
 * visualRect(), indexAt() and rowsInSight() all work from that offset, so they must stay in step.
 * The height is measured when first asked for and forgotten when the model, root, rows, font or
 * style change. Several overrides call QAbstractItemView directly, passing over QListView's own
 * layout work.
 */
#include "gui/platform/UniformRowsView.h"

#include <QComboBox>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace pastimo {

UniformRowsView::UniformRowsView(QComboBox *list)
    : list_(list)
{
    setUniformItemSizes(true);
    // One step of the bar is one row; verticalOffset() and scrollTo() rely on its value being a
    // row number.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int UniformRowsView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformRowsView::rowHeight() const
{
    // 0 means not measured yet. With no rows the height of a text line is cached instead, which is
    // why rowsInserted() forgets it.
    if (height_ > 0)
        return height_;
    int height = 0;
    if (model() && rows() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = model()->index(0, modelColumn(), rootIndex());
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(first))
            height = delegate->sizeHint(option, first).height();
    }
    // A row is never less than a line of the view's text.
    height_ = std::max({height, fontMetrics().height(), 1});
    return height_;
}

QRect UniformRowsView::visualRect(const QModelIndex &index) const
{
    // An index of another parent or column has no place in this view and gets an empty rectangle.
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    // With rows of 20 pixels and row 10 at the top, row 12 lies at 12 * 20 - 200 = 40.
    const int h = rowHeight();
    return {0, index.row() * h - verticalOffset(), viewport()->width(), h};
}

QModelIndex UniformRowsView::indexAt(const QPoint &point) const
{
    if (!model() || point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return {};
    // The reverse of visualRect(): at y 45 with an offset of 200 and rows of 20, 245 / 20 gives
    // row 12. Points below the last row give no index.
    const qint64 row = (qint64(point.y()) + verticalOffset()) / rowHeight();
    if (row >= rows())
        return {};
    return model()->index(int(row), modelColumn(), rootIndex());
}

std::pair<int, int> UniformRowsView::rowsInSight(const QRect &area) const
{
    // With rows of 20 and an offset of 200, an area from y 30 to 69 covers rows 230 / 20 = 11 to
    // 269 / 20 = 13. Rows cut by the area's edge count as in sight. An empty model gives 0 and -1,
    // so loops over the pair do nothing.
    const int h = rowHeight();
    const int first = std::max(0, (area.top() + verticalOffset()) / h);
    const int last = std::min(rows() - 1, (area.bottom() + verticalOffset()) / h);
    return {first, last};
}

void UniformRowsView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    const int row = index.row();
    // Whole rows only, and at least one, so that a very low viewport still scrolls sensibly.
    const int inSight = std::max(1, viewport()->height() / rowHeight());
    const int top = verticalScrollBar()->value();
    int wanted = top;
    switch (hint) {
    // Moves by the least that shows the row: with rows 10 to 14 in sight, row 17 gives 17 - 5 + 1
    // = 13, and row 12 moves nothing.
    case EnsureVisible:
        if (row < top)
            wanted = row;
        else if (row >= top + inSight)
            wanted = row - inSight + 1;
        break;
    case PositionAtTop:
        wanted = row;
        break;
    case PositionAtBottom:
        wanted = row - inSight + 1;
        break;
    case PositionAtCenter:
        // With five rows in sight, row 20 gives 18, so 18 to 22 show.
        wanted = row - (inSight - 1) / 2;
        break;
    }
    // The bar holds the value within its range, so a negative or too large row number needs no
    // check here.
    verticalScrollBar()->setValue(wanted);
}

void UniformRowsView::doItemsLayout()
{
    // Nothing is laid out: the places follow from the rows' numbers.
    QAbstractItemView::doItemsLayout();
}

void UniformRowsView::setModel(QAbstractItemModel *model)
{
    // Forgotten before the base class runs, since it may ask for geometry while it changes over.
    forgetHeight();
    QListView::setModel(model);
}

void UniformRowsView::setRootIndex(const QModelIndex &index)
{
    forgetHeight();
    QListView::setRootIndex(index);
}

void UniformRowsView::reset()
{
    forgetHeight();
    // After a reset the old row number may stand for another item.
    hoverRow_ = -1;
    QListView::reset();
}

void UniformRowsView::updateGeometries()
{
    const int h = rowHeight();
    const int inSight = std::max(1, viewport()->height() / h);
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(inSight);
    // The largest value puts the last row at the bottom: 100 rows with 8 in sight give 0 to 92.
    // When all rows fit, the range is empty.
    bar->setRange(0, std::max(0, rows() - inSight));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

QSize UniformRowsView::viewportSizeHint() const
{
    // Counted in 64 bits and capped before the cast: a million rows of 20 pixels would be
    // 20000000, above the cap of 16777216.
    const qint64 height = qint64(rows()) * rowHeight();
    return {QAbstractItemView::viewportSizeHint().width(), int(std::min<qint64>(height, 1 << 24))};
}

QModelIndex UniformRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int inSight = std::max(1, viewport()->height() / rowHeight());
    // With no current row, -1 makes a step down land on row 0, while a step up starts from the
    // last row.
    int row = current.isValid() ? current.row() : -1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? count - 1 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = row + 1;
        break;
    case MovePageUp:
        row = row < 0 ? 0 : row - inSight;
        break;
    case MovePageDown:
        row = row < 0 ? 0 : row + inSight;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    // There is one column, so sideways keys leave the choice where it is.
    case MoveLeft:
    case MoveRight:
        return current;
    }
    // The ends stop the movement rather than wrap: page up from row 3 with 8 in sight gives -5,
    // hence row 0.
    row = std::clamp(row, 0, count - 1);
    return model()->index(row, modelColumn(), rootIndex());
}

int UniformRowsView::horizontalOffset() const
{
    return 0;
}

int UniformRowsView::verticalOffset() const
{
    return verticalScrollBar()->value() * rowHeight();
}

// Rows cannot be hidden: a gap would break the rule that a row's place is its number times the
// height.
bool UniformRowsView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void UniformRowsView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model())
        return;
    const auto [first, last] = rowsInSight(rect.normalized());
    if (last < first) {
        // The empty selection is still passed on, so that a command that clears the old selection
        // takes effect.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QModelIndex top = model()->index(first, modelColumn(), rootIndex());
    const QModelIndex bottom = model()->index(last, modelColumn(), rootIndex());
    selectionModel()->select(QItemSelection(top, bottom), command);
}

QRegion UniformRowsView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    // Ranges are cut to the rows in sight and each becomes one rectangle, so a huge selection
    // costs no more than a small one. Rows 11 to 13 of 20 pixels give one 60 pixels high.
    const auto [first, last] = rowsInSight(viewport()->rect());
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int from = std::max(range.top(), first);
        const int to = std::min(range.bottom(), last);
        if (from <= to) {
            const QRect top = visualRect(model()->index(from, modelColumn(), rootIndex()));
            region += QRect(top.left(), top.top(), top.width(), (to - from + 1) * top.height());
        }
    }
    return region;
}

QModelIndexList UniformRowsView::selectedIndexes() const
{
    return selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
}

void UniformRowsView::scrollContentsBy(int, int)
{
    // Nothing is shifted on screen; the rows are painted again at the places the new offset gives.
    viewport()->update();
}

void UniformRowsView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QListView::initViewItemOption(option);
    // As the list's own drop-down: the whole row shows the choice, in the list's font.
    option->showDecorationSelected = true;
    if (list_)
        option->font = font();
}

void UniformRowsView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (list_) {
        QStyleOptionComboBox listOption;
        listOption.initFrom(list_);
        listOption.editable = list_->isEditable();
        if (list_->style()->styleHint(QStyle::SH_ComboBox_Popup, &listOption, list_)) {
            // Drop-downs drawn as menus have the menu's background behind the rows.
            QStyleOptionMenuItem menu;
            menu.initFrom(this);
            menu.palette = palette();
            menu.state = QStyle::State_None;
            menu.checkType = QStyleOptionMenuItem::NotCheckable;
            menu.menuRect = event->rect();
            menu.maxIconWidth = 0;
            menu.reservedShortcutWidth = 0;
            menu.menuItemType = QStyleOptionMenuItem::EmptyArea;
            list_->style()->drawControl(QStyle::CE_MenuEmptyArea, &menu, &painter, this);
        }
    }
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The option is reused for each row, so the starting state is kept and put back; otherwise one
    // row's selected or focus flag would carry over to the next.
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *selections = selectionModel();
    const auto [first, last] = rowsInSight(event->rect());
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        // A single item may be disabled in an enabled view. The palette group is set both ways,
        // because the previous row may have changed it.
        if (enabled) {
            const bool itemEnabled = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal
                                                            : QPalette::Disabled);
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, row == hoverRow_);
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}

void UniformRowsView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
}

// Keeps the row under the pointer for paintEvent(), -1 when there is none. Moves within one row
// cause no repaint.
bool UniformRowsView::viewportEvent(QEvent *event)
{
    int row = hoverRow_;
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QModelIndex index = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        row = index.isValid() ? index.row() : -1;
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        row = -1;
        break;
    default:
        break;
    }
    if (row != hoverRow_) {
        hoverRow_ = row;
        viewport()->update();
    }
    return QAbstractItemView::viewportEvent(event);
}

void UniformRowsView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    forgetHeight();
    QAbstractItemView::rowsInserted(parent, start, end);
    // The bar's range depends on the number of rows, so it is worked out again.
    updateGeometries();
}

void UniformRowsView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    forgetHeight();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void UniformRowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    // The measured height is kept: new data in an item is taken to need no other row height.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void UniformRowsView::changeEvent(QEvent *event)
{
    // Both may change what the delegate or the font metrics answer.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetHeight();
    QListView::changeEvent(event);
}

} // namespace pastimo
