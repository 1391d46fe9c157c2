// The current food's household portions in the food editor: a small list with the portion's
// grams, to add, change and delete them. It follows the table's current record.
#pragma once

#include "core/foods/FoodExtras.h"

#include <QFrame>
#include <vector>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace pastimo {
class FoodTable;

class PortionsPanel : public QFrame
{
    Q_OBJECT
public:
    PortionsPanel(FoodTable *table, QWidget *parent = nullptr);

    // Places a panel in the food editor's free band above the grid, last in the Tab chain.
    static PortionsPanel *attach(QWidget *editor, FoodTable *table);

    // The food whose portions are shown: the current record's stored name; empty while a new
    // food is being inserted or there is no record.
    const QString &food() const { return food_; }
    const std::vector<extras::Portion> &portions() const { return portions_; }

    // Adds the portion named in the list with the grams typed, or changes its grams. An empty
    // name, grams that are no amount, zero, negative or over 5000 g throw an Italian message and
    // save nothing.
    void savePortion();
    // Deletes the portion named in the list.
    void removePortion();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the current food's portions again when shown; otherwise when next shown.
    void follow();
    void refresh();
    void showGramsOf(int index);

    FoodTable *table_;
    QComboBox *names_;
    QLineEdit *grams_;
    QToolButton *save_;
    QToolButton *remove_;
    QString food_;
    std::vector<extras::Portion> portions_;
    bool stale_ = true;
};

} // namespace pastimo
