// The search box: a text field under a food list or a grid, and under it the foods whose name
// holds every word typed, best first, with their portions; a barcode finds its product, and the
// foods eaten lately come first.
#pragma once

#include "arith/Currency.h"
#include "core/foods/FoodSearch.h"

#include <QFrame>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStringListModel;

namespace pastimo {

class ChoiceComboBox;
class FoodTable;

// A portion of a food as the box lists it under the food: "1 cucchiaio (10 g)".
struct ShownPortion
{
    QString name;
    Currency grams;
};

// What a box knows beyond the names, each part optional; positions are those of the search.
struct SearchExtras
{
    // The food a barcode names (the digits typed, 8 to 14 of them); nothing when none does.
    std::function<std::optional<int>(const QString &barcode)> byBarcode;
    // The portions of a food, in the order shown.
    std::function<std::vector<ShownPortion>(int position)> portions;
    // Choosing a portion: the food and the portion's grams.
    std::function<void(int position, Currency grams)> portionChosen;
    // The foods eaten lately, the most frequent first: listed while nothing is typed, and first
    // within each group of the foods found.
    std::vector<int> recent;
};

class SearchBox : public QFrame
{
    Q_OBJECT
public:
    // Shows at most this many foods.
    static constexpr int kShown = 50;
    // A barcode's digits, as a scanner types them.
    static constexpr int kBarcodeMin = 8;
    static constexpr int kBarcodeMax = 14;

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

    // Gives the box what it knows beyond the names, and shows the results again.
    void setExtras(SearchExtras extras);

    // Whether a text (blanks around aside) is a barcode: 8 to 14 digits.
    static bool isBarcode(const QString &text);
    // The text of a portion under its food: "1 porzione (30 g)".
    static QString portionText(const ShownPortion &portion);

    QLineEdit *field() const { return field_; }
    QListView *results() const { return results_; }
    QLabel *count() const { return count_; }
    // "Usati di recente", over the list while it shows the foods eaten lately.
    QLabel *heading() const { return heading_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row
    {
        int position;                  // the food's
        std::optional<Currency> grams; // a portion's, under its food
    };
    void showResults();
    void findNames(const QString &query);
    void addFood(int position, QStringList &texts);
    std::vector<int> recentFirst(const FoodSearch::Result &found) const;
    void choose(int row);

    std::shared_ptr<const FoodSearch> search_;
    std::function<QString(int)> nameAt_;
    std::function<void(int)> chosen_;
    SearchExtras extras_;
    std::vector<Row> shown_; // what each row of the list shows
    QLineEdit *field_;
    QLabel *heading_;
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
