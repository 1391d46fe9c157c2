// The grid over the food table: one row per record, its current row the table's cursor.
#pragma once

#include "core/foods/FoodFields.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/DataSource.h"

#include <QAbstractTableModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <optional>

class QLineEdit;

namespace pastimo {

class CellEdit;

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
    // Writes a text into a field of the record being edited or inserted, as its handler: an
    // error is shown, or passed on to the code that raised this, and the answer is false.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void indicatorChanged();

    FoodTable *table_;
};

// A grid bound to the data source. Its current row follows every move of the cursor; a click
// on another row, or a key that moves to one, moves the cursor there, ending any edit first.
// Typing into a cell opens the cell's editor and edits the record; Enter writes the cell, Escape
// drops the typing and then the record's changes; Insert, the down arrow on the last row and
// Ctrl+Delete insert, append and delete records.
class FoodGrid : public QTableView, public FieldLink
{
    Q_OBJECT
public:
    explicit FoodGrid(DataSource *source, QWidget *parent = nullptr);
    ~FoodGrid() override;

    DataSource *dataSource() const { return source_; }
    FoodTable *table() const;
    FoodGridModel *gridModel() const { return model_; }

    // The field's display width in digits of the grid's font, at least its title's width.
    int fieldColumnWidth(FoodField field) const;

    // The editor of the cell being typed into; nullptr when none is open.
    QLineEdit *cellEditor() const;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The typing in the open cell, not yet written into its field.
    bool isModified() const override;
    void writeToField() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    friend class CellEdit;
    friend class CellDelegate;

    bool cellOpen() const;
    // Opens the editor on the current row's cell of that column; with text, the text replaces
    // the cell's content.
    void openCell(int column, const QString &text);
    void closeCell();
    // Enter in the cell: writes its typing into the field; the editor stays open on an error.
    void commitCell();
    // Writes the typing and closes the editor before another action; false when the text was
    // refused (the error was shown and the editor keeps the focus).
    bool settleCell();
    void returnFocusToCell();
    // Asks the data source for an edit before a change; whether the record takes values.
    bool requestEdit();
    // A new record that nobody typed into.
    bool untouchedNewRecord() const;
    // The focus went from the grid or its cell to somewhere else.
    void focusMoved();
    void leaveGrid();

    void cursorMoved();
    // Makes the table's current row the grid's and scrolls it into view, vertically only.
    void followCursor(int column = -1);
    // Moves the table's cursor as a user event: an error shows the error box. Whether it moved.
    bool moveCursorTo(int row);
    // Runs a base class handler whose changes of the current cell are the user's moves.
    void asUserInput(const std::function<void()> &baseHandler);
    // Row height and column widths from the font; the row height alone before rows come.
    void updateRowHeight();
    void updateSizes();

    QPointer<DataSource> source_;
    FoodGridModel *model_;
    QPointer<CellEdit> cell_;
    QPersistentModelIndex cellIndex_;
    bool cellTyped_ = false;
    bool focusInside_ = false;
    bool following_ = false;
    bool followPending_ = false;
    bool userInput_ = false;
    bool resync_ = false;
};

} // namespace pastimo
