// What the diary window shows and does meal by meal beyond the four nutrients: the columns of
// sugars, fibre, saturated fat and salt in its summary, and the choice of a meal to copy.
#pragma once

#include "core/diary/DaySummary.h"

#include <optional>

class QString;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace pastimo {

// A cell of the diary window's tables: read only; a number to the right; a heading or total in
// bold.
QTableWidgetItem *tableCell(const QString &text, bool number = false, bool bold = false);

// The summary's table with the four columns after the six of the foods and nutrients when the
// day has values of them, without them otherwise.
void setExtraColumns(QTableWidget *table, bool shown);
// Fills the four columns of a table filled from the summary: for each meal its heading row, its
// foods and its total, then the day's total. Does nothing without the columns.
void fillExtraColumns(QTableWidget *table, const DaySummary &summary);

// Asks which meal of the day to copy (0 breakfast .. 3 snacks), the first that holds a food
// chosen at first; nothing when cancelled. Runs through the program's boxes, so that tests
// answer it.
std::optional<int> chooseMeal(QWidget *parent, const Composition &day, const QString &dayName);

} // namespace pastimo
