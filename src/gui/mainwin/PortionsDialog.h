// A meal row's food in household portions: the food's portions with a count (½, 1, 1½, 2, 3 or
// typed), and the grams they make set in the row as if typed. Ctrl+G on a row, or "Porzioni…"
// in the context menu of the row's food list or grams field.
#pragma once

#include "arith/Currency.h"
#include "core/foods/FoodExtras.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class TForm1;

namespace pastimo {
class FoodTable;

class PortionsDialog : public QDialog
{
    Q_OBJECT
public:
    PortionsDialog(const QString &food, std::vector<extras::Portion> portions,
                   QWidget *parent = nullptr);

    // The grams that the chosen portion and count make; nothing while either is missing or the
    // count is no count.
    std::optional<Currency> grams() const;

    QListWidget *list() const { return list_; }
    QComboBox *count() const { return count_; }

public slots:
    // Accepts only a portion with a count that reads; else says why in the dialog.
    void accept() override;

private:
    void showResult();

    std::vector<extras::Portion> portions_;
    QListWidget *list_;
    QComboBox *count_;
    QLabel *result_;
};

// Ctrl+G and the "Porzioni…" entries on every meal row of the main window.
void enableRowPortions(TForm1 *form, FoodTable *table);

// Runs the portions of the row numbered row (1..19): a plain message when its food is unknown
// or has no portions; the grams set in the row when a portion is chosen.
void choosePortionForRow(TForm1 *form, FoodTable *table, int row);

} // namespace pastimo
