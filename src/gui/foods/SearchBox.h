// The search box: a text field under a food list or a grid, and under it the foods whose name
// holds every word typed, best first.
#pragma once

#include "core/foods/FoodSearch.h"

#include <QFrame>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;

namespace pastimo {

class ChoiceComboBox;
class FoodTable;

class SearchBox : public QFrame
{
    Q_OBJECT
public:
    // Shows at most this many foods.
    static constexpr int kShown = 50;

    // Searches the names (the search made over them); nameAt gives the name at a position of
    // the search; choosing one calls chosen with its position.
    SearchBox(std::shared_ptr<const FoodSearch> search, std::function<QString(int)> nameAt,
              std::function<void(int)> chosen, QWidget *parent);
    // The same over a list of names, the search made over them in the same order.
    SearchBox(std::shared_ptr<const FoodSearch> search, QStringList names,
              std::function<void(int)> chosen, QWidget *parent);

    // Shows the box under the widget, as wide as it at least, with the focus in its field.
    void popUnder(QWidget *anchor);
    // Where a box of that size goes for an anchor (both in screen coordinates): under it, or
    // above it where the screen's free area has no room below, as drop-downs do; never off the
    // free area's sides.
    static QPoint placeFor(const QRect &anchor, const QSize &box, const QRect &free);

    QLineEdit *field() const { return field_; }
    QListView *results() const { return results_; }
    QLabel *count() const { return count_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResults();
    void choose(int row);

    std::shared_ptr<const FoodSearch> search_;
    std::function<QString(int)> nameAt_;
    std::function<void(int)> chosen_;
    std::vector<int> shown_; // positions of the names shown, row by row
    QLineEdit *field_;
    QListView *results_;
    QStringListModel *model_;
    QLabel *count_;
};

// Gives a food list of the meal rows its search box, over the foods of the table as it is now
// (those added, renamed or deleted since the list was filled too): Ctrl+F or F3 with the focus
// on the list opens it under the list. Choosing a food the list holds makes the list choose it
// as the user would; choosing one it does not hold puts its name into the list's text as typing
// it would.
void enableFoodSearch(ChoiceComboBox *list, FoodTable *table);

// Gives a window over the food table its search box: Ctrl+F in the window opens it under the
// anchor (the grid, say), over the table's foods as they are now; choosing one moves the table's
// cursor to it, settling a pending change as any move does (an error there is shown as any
// handler's).
void enableTableSearch(QWidget *window, FoodTable *table, QWidget *anchor);

} // namespace pastimo
