// The "Ricette" window, where home recipes are made, changed and removed, and the hooks by which
// the food editor names the recipes that a changed or deleted food belongs to.
#pragma once

#include "core/recipes/Recipe.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace pastimo {

class FoodTable;

class RecipeWindow : public QDialog
{
    Q_OBJECT
public:
    explicit RecipeWindow(FoodTable *table, QWidget *parent = nullptr);

    // Shows a saved recipe; says which of its ingredients are no longer in the table.
    void showRecipe(const QString &name);
    // Empties the form for a new recipe.
    void newRecipe();
    // The recipe as the form holds it; throws RecipeError for a text that is not an amount.
    recipes::Recipe formRecipe() const;

    // The buttons' actions, run as handlers (an error is shown in the error box).
    void addIngredient();
    void removeIngredient();
    void saveRecipe();
    void deleteRecipe();

    // The per-100 g line as it is now.
    QString valuesText() const;

private:
    void fillList(const QString &current = {});
    void fillPortions();
    void appendIngredient(const QString &food, Currency grams);
    void updateValues();

    FoodTable *table_;
    QListWidget *list_;
    QLineEdit *name_;
    QTableWidget *ingredients_;
    QComboBox *food_;
    QComboBox *portion_;
    QLineEdit *grams_;
    QPushButton *add_;
    QPushButton *remove_;
    QLineEdit *cooked_;
    QLineEdit *servings_;
    QLabel *values_;
    QLabel *notice_;
    QPushButton *save_;
    QPushButton *delete_;
    QPushButton *close_;
    bool filling_ = false;
};

// Opens the window over the table, modally (through the box seam, so tests can drive it).
void openRecipes(QWidget *parent, FoodTable *table);

// Before a food is deleted: when recipes use it, asks whether to delete it all the same, naming
// them; true when nothing uses it or the user says yes.
bool confirmIngredientRemoval(FoodTable *table);

// Watches the editor's table: when a food's values are saved changed and recipes contain it
// (directly or through others), names them and offers to compute them again; never silently.
// Ctrl+Delete in the grid asks first as the delete button does.
void watchIngredients(QWidget *editor, FoodTable *table, QWidget *grid);

// Writes recipes computed again through the table, so that every window shows their values.
void recomputeThroughTable(FoodTable *table, const QStringList &recipes);

} // namespace pastimo
