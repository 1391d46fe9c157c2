// The drop-down view of a list whose items are all one line of text: each row's place is its
// number times the row's height, so opening it costs the same for ten items or a million.
#pragma once

#include <QListView>
#include <QPointer>

class QComboBox;

namespace pastimo {

// A list view for a drop-down list's items, one row each, all of one height. Only the rows in
// sight are ever measured or painted; the rest of the view is arithmetic. It keeps the look of
// the list's own drop-down (its font, its items' delegate, the menu's background where the style
// draws drop-downs as menus). Scrolling goes by whole rows, as in the list's own drop-down.
class UniformRowsView : public QListView
{
    Q_OBJECT
public:
    explicit UniformRowsView(QComboBox *list);

    // The height of every row, measured on the first item.
    int rowHeight() const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void setModel(QAbstractItemModel *model) override;
    void setRootIndex(const QModelIndex &index) override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QModelIndexList selectedIndexes() const override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void changeEvent(QEvent *event) override;

private:
    int rows() const;
    // The rows in sight, first and last (last < first when none).
    std::pair<int, int> rowsInSight(const QRect &area) const;
    void forgetHeight() { height_ = 0; }

    QPointer<QComboBox> list_;
    mutable int height_ = 0;
    int hoverRow_ = -1;
};

} // namespace pastimo
