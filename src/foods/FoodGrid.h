// The grid over the food table: one row per record, its current row the table's cursor.
#pragma once

#include "FoodFields.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <optional>

namespace pastimo {

class DataSource;
class FoodTable;

// The food table as rows and columns: an indicator column, then the seven fields.
class FoodGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int indicatorColumn = 0;

    explicit FoodGridModel(FoodTable *table, QObject *parent = nullptr);

    FoodTable *table() const { return table_; }
    static int columnOf(FoodField field) { return fieldIndex(field) + 1; }
    static std::optional<FoodField> fieldOf(int column);

    // The indicator column's marks for the current row.
    static QString browsingMark();
    static QString editingMark();
    static QString insertingMark();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void indicatorChanged();

    FoodTable *table_;
};

// A grid bound to the data source. Its current row follows every move of the cursor; a click
// on another row, or a key that moves to one, moves the cursor there, ending any edit first.
class FoodGrid : public QTableView
{
    Q_OBJECT
public:
    explicit FoodGrid(DataSource *source, QWidget *parent = nullptr);

    DataSource *dataSource() const { return source_; }
    FoodTable *table() const;
    FoodGridModel *gridModel() const { return model_; }

    // The field's display width in digits of the grid's font, at least its title's width.
    int fieldColumnWidth(FoodField field) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cursorMoved();
    // Makes the table's current row the grid's and scrolls it into view, vertically only.
    void followCursor(int column = -1);
    // Moves the table's cursor as a user event: an error shows the error box. Whether it moved.
    bool moveCursorTo(int row);
    // Runs a base class handler whose changes of the current cell are the user's moves.
    void asUserInput(const std::function<void()> &baseHandler);
    void updateSizes();

    DataSource *source_;
    FoodGridModel *model_;
    bool following_ = false;
    bool followPending_ = false;
    bool userInput_ = false;
    bool resync_ = false;
};

} // namespace pastimo
