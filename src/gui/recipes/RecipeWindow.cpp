/*
 * Shows a modal form in which recipes are written, valued per 100 g and saved as foods, and keeps
 * recipes in step with the foods they contain. The form's fields are the working copy:
 * formRecipe() reads them, updateValues() recalculates after each change, and filling_ silences
 * the change signals while code writes to the fields. Saving writes to the file, after which the
 * open FoodTable must be brought up to date, either by inserting through it or by rereadFood().
 * Outside the window, a watcher on the food editor offers to recompute recipes after an
 * ingredient's numbers change.
 */
#include "gui/recipes/RecipeWindow.h"

#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "core/foods/TextForms.h"
#include "core/startup/NameOrder.h"
#include "gui/platform/Dialogs.h"
#include "gui/platform/Handlers.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace pastimo {

namespace {

using recipes::Ingredient;
using recipes::Recipe;

// The order must match the header labels given to the ingredient table.
enum Column { FoodColumn, GramsColumn, KcalColumn };

QString amountText(Currency amount)
{
    return QString::fromStdString(FormatCurrency(amount));
}

QString guillemets(const QString &name)
{
    return QStringLiteral("«%1»").arg(name);
}

QString namedList(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names)
        out << guillemets(name);
    return out.join(QStringLiteral(", "));
}

// A new food's row, written through the table (inside the save's transaction) so that the
// grids, the search boxes and the rows know it as they know a food added in the editor.
void insertThroughTable(FoodTable &table, const FoodValues &values)
{
    // If a step throws before save() has finished, the table may be left inserting; the catch
    // block in saveRecipe() looks for that state and cancels it.
    table.append();
    // The name is held apart from the numbers, which are found through numberIndex(), so it needs
    // its own branch.
    for (FoodField field : allFoodFields) {
        if (field == FoodField::Alimento)
            table.setFieldText(field, values.name.value_or(QString()));
        else
            table.setFieldText(field, numberToText(values.numbers[numberIndex(field)]));
    }
    table.save();
}

// Makes the table read again a food whose row was written beside it: to the table that is
// another writer's change, so saving the record unchanged is refused as such, and dropping the
// edit then reads the file. Its signals tell the windows, as after any such refusal.
void rereadFood(FoodTable &table, const QString &name)
{
    // A food that the table does not list has no row to refresh.
    const std::optional<int> row = table.rowNamed(name);
    if (!row)
        return;
    fromCode([&] { table.moveTo(*row); });
    {
        // Not an edit of the user's: the editor's buttons stay as they are.
        const QSignalBlocker quiet(&table);
        // With signals blocked, afterEdit does not reach IngredientWatch either, so this
        // artificial edit is not taken for a change of the food's numbers. The block ends before
        // save(), whose signals must go out.
        table.edit();
    }
    try {
        // The refusal is the expected course, and cancel() then brings in the file's values.
        // Errors of other types go on to the caller.
        table.save();
    } catch (const DatabaseError &) {
        table.cancel();
    }
}

// The recipes that contain any of the foods, directly or through others, each after those it
// contains.
QStringList dependantsOf(const Connection &db, const QStringList &foods)
{
    QStringList out;
    for (const QString &food : foods) {
        // A recipe reached from two foods is listed once, at the place where it was first found.
        for (const QString &recipe : recipes::dependants(db, food))
            if (!out.contains(recipe))
                out << recipe;
    }
    return out;
}

// Remembers a food's numbers when an edit starts; once the edit is saved with other numbers,
// names the recipes that contain the food and offers to compute them again.
class IngredientWatch : public QObject
{
public:
    // The editor is the parent and so deletes the watcher. The grid may be null; then edits are
    // watched but no key is.
    IngredientWatch(QWidget *editor, FoodTable *table, QWidget *grid)
        : QObject(editor)
        , editor_(editor)
        , table_(table)
        , grid_(grid)
    {
        // The values are taken as the edit starts, because after the save the old ones can no
        // longer be read from the table.
        connect(table, &FoodTable::afterEdit, this, [this] {
            row_ = table_->currentRow();
            name_ = table_->storedFieldText(FoodField::Alimento);
            numbers_ = numbersAt(row_);
        });
        // Compares once the table is browsing again. A cancelled edit leaves the numbers equal and
        // ends here, and so does a row that no longer exists or now carries another name.
        connect(table, &FoodTable::stateChanged, this, [this](FoodTable::State state) {
            if (state != FoodTable::State::Browsing || row_ < 0)
                return;
            const int row = row_;
            // Cleared before the checks, so that one edit leads to one comparison at most, however
            // often the state changes afterwards.
            row_ = -1;
            if (row >= table_->recordCount() ||
                table_->fieldTextAt(row, FoodField::Alimento) != name_ ||
                numbersAt(row) == numbers_)
                return;
            // After the save has finished: the question and the writes go through the table.
            const QString food = name_;
            // The name is copied, since another edit could overwrite name_ before the timer fires.
            // With this object as context the call is dropped if the watcher has gone, and
            // invokeHandler() keeps errors out of Qt's event loop.
            QTimer::singleShot(0, this, [this, food] { invokeHandler([&] { offer(food); }); });
        });
        if (grid)
            grid->installEventFilter(this);
    }

protected:
    // Asks before the grid sees Ctrl+Delete. Returning true swallows the key, so answering No
    // leaves the row alone; other keys pass through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == grid_ && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
                bool go = true;
                invokeHandler([&] { go = confirmIngredientRemoval(table_); });
                return !go;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The texts come in the order of allFoodFields without the name, so two lists taken at
    // different times can be compared place by place.
    QStringList numbersAt(int row) const
    {
        QStringList out;
        for (FoodField field : allFoodFields)
            if (field != FoodField::Alimento)
                out << table_->fieldTextAt(row, field);
        return out;
    }

    void offer(const QString &food)
    {
        const Connection &db = table_->store().connection();
        // The recipes that name the food themselves are told apart from those that contain it
        // through another recipe. If flour is in a dough and the dough in a pizza, direct holds
        // the dough, all holds both, and above is left with the pizza.
        const QStringList direct = recipes::usedBy(db, food);
        if (direct.isEmpty())
            return;
        const QStringList all = dependantsOf(db, {food});
        // The three texts go in with one arg() call, so a percent sign and digit inside a food's
        // name is not taken for a place marker.
        QString text = QStringLiteral("I valori di %1 sono cambiati. %2 %3: ricalcolarne ora i "
                                      "valori per 100 g?")
                           .arg(guillemets(food),
                                direct.size() == 1 ? QStringLiteral("Lo usa la ricetta")
                                                   : QStringLiteral("Lo usano le ricette"),
                                namedList(direct));
        QStringList above;
        for (const QString &recipe : all)
            if (!direct.contains(recipe))
                above << recipe;
        if (!above.isEmpty())
            text += QStringLiteral(" Saranno ricalcolate anche le ricette che le contengono (%1).")
                        .arg(namedList(above));
        text += QStringLiteral(" Se rispondi No, le ricette restano con i valori di prima.");
        // A Yes recomputes the whole chain, since stopping at the direct recipes would leave those
        // above them with old values.
        if (askYesNo(text))
            recomputeThroughTable(table_, all);
    }

    QWidget *editor_;
    FoodTable *table_;
    QWidget *grid_;
    // Row of the edit being watched, or -1 when there is none; name_ and numbers_ mean something
    // only while it is set.
    int row_ = -1;
    QString name_;
    QStringList numbers_;
};

} // namespace

// Builds the controls, fills them from the table and only then connects the signals, so that
// filling the food list sets off no handler.
RecipeWindow::RecipeWindow(FoodTable *table, QWidget *parent)
    : QDialog(parent)
    , table_(table)
{
    setObjectName(QStringLiteral("RecipeWindow"));
    setWindowTitle(QStringLiteral("Ricette"));
    setAccessibleName(windowTitle());

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("recipeList"));
    list_->setAccessibleName(QStringLiteral("Ricette salvate"));
    list_->setToolTip(QStringLiteral("Le ricette salvate: scegline una per vederla o cambiarla."));
    auto *newButton = new QPushButton(QStringLiteral("&Nuova"), this);
    newButton->setObjectName(QStringLiteral("newRecipe"));
    newButton->setToolTip(QStringLiteral("Svuota il modulo per una ricetta nuova."));
    auto *left = new QVBoxLayout;
    auto *listLabel = new QLabel(QStringLiteral("&Ricette salvate"), this);
    listLabel->setBuddy(list_);
    left->addWidget(listLabel);
    left->addWidget(list_, 1);
    left->addWidget(newButton);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("recipeName"));
    name_->setAccessibleName(QStringLiteral("Nome della ricetta"));
    name_->setToolTip(QStringLiteral("Il nome con cui il piatto compare tra gli alimenti."));
    name_->setMaxLength(foodNameMaxLength);

    ingredients_ = new QTableWidget(0, 3, this);
    ingredients_->setObjectName(QStringLiteral("ingredients"));
    ingredients_->setAccessibleName(QStringLiteral("Ingredienti"));
    ingredients_->setHorizontalHeaderLabels(
        {QStringLiteral("Ingrediente"), QStringLiteral("Grammi"), QStringLiteral("kcal")});
    ingredients_->horizontalHeader()->setSectionResizeMode(FoodColumn, QHeaderView::Stretch);
    ingredients_->verticalHeader()->setVisible(false);
    ingredients_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the next control, as in a form.
    ingredients_->setTabKeyNavigation(false);
    ingredients_->setToolTip(QStringLiteral("Gli ingredienti con i loro grammi (crudi, come si "
                                            "pesano); i grammi si cambiano nella tabella."));

    food_ = new QComboBox(this);
    food_->setObjectName(QStringLiteral("ingredientFood"));
    food_->setAccessibleName(QStringLiteral("Alimento da aggiungere"));
    food_->setToolTip(QStringLiteral("Scrivi una parte del nome e scegli l'alimento."));
    food_->setEditable(true);
    // Typed text never becomes an item of the list; addIngredient() checks it against the table.
    food_->setInsertPolicy(QComboBox::NoInsert);
    // The box keeps a width of about 24 characters instead of growing with the longest food name.
    food_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    food_->setMinimumContentsLength(24);
    // Typing completes the name in place, letter case aside, as in the meal rows' lists.
    food_->completer()->setCompletionMode(QCompleter::InlineCompletion);
    food_->completer()->setCaseSensitivity(Qt::CaseInsensitive);

    portion_ = new QComboBox(this);
    portion_->setObjectName(QStringLiteral("ingredientPortion"));
    portion_->setAccessibleName(QStringLiteral("Porzione"));
    portion_->setToolTip(QStringLiteral("Una porzione dell'alimento mette i suoi grammi."));
    grams_ = new QLineEdit(this);
    grams_->setObjectName(QStringLiteral("ingredientGrams"));
    grams_->setAccessibleName(QStringLiteral("Grammi dell'ingrediente"));
    grams_->setToolTip(QStringLiteral("I grammi dell'ingrediente, come si pesano."));
    grams_->setPlaceholderText(QStringLiteral("grammi"));
    grams_->setMinimumWidth(grams_->fontMetrics().horizontalAdvance(QStringLiteral("0000,0000")) +
                            12);
    add_ = new QPushButton(QStringLiteral("&Aggiungi"), this);
    add_->setObjectName(QStringLiteral("addIngredient"));
    add_->setToolTip(QStringLiteral("Aggiunge l'alimento con i suoi grammi alla ricetta."));
    remove_ = new QPushButton(QStringLiteral("&Togli"), this);
    remove_->setObjectName(QStringLiteral("removeIngredient"));
    remove_->setToolTip(QStringLiteral("Toglie dalla ricetta l'ingrediente scelto nella tabella."));
    auto *adding = new QHBoxLayout;
    adding->addWidget(food_, 3);
    adding->addWidget(portion_, 2);
    adding->addWidget(grams_, 1);
    adding->addWidget(add_);
    adding->addWidget(remove_);

    cooked_ = new QLineEdit(this);
    cooked_->setObjectName(QStringLiteral("cookedWeight"));
    cooked_->setAccessibleName(QStringLiteral("Peso cotto in grammi"));
    cooked_->setToolTip(QStringLiteral("Il peso del piatto cotto; vuoto, la somma degli "
                                       "ingredienti (la pasta cuocendo cresce, l'arrosto cala)."));
    servings_ = new QLineEdit(this);
    servings_->setObjectName(QStringLiteral("servings"));
    servings_->setAccessibleName(QStringLiteral("Numero di porzioni"));
    servings_->setToolTip(QStringLiteral("Facoltativo: in quante porzioni si divide il piatto."));
    values_ = new QLabel(this);
    values_->setObjectName(QStringLiteral("per100"));
    values_->setWordWrap(true);
    values_->setAccessibleName(QStringLiteral("Valori per 100 g"));
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #a03000"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("N&ome:"), name_);
    form->addRow(QStringLiteral("&Ingredienti:"), ingredients_);
    form->addRow(QStringLiteral("Aggiun&gi:"), adding);
    form->addRow(QStringLiteral("&Peso cotto (g):"), cooked_);
    form->addRow(QStringLiteral("Por&zioni:"), servings_);
    form->addRow(QStringLiteral("Per 100 g:"), values_);

    save_ = new QPushButton(QStringLiteral("&Salva"), this);
    save_->setObjectName(QStringLiteral("saveRecipe"));
    save_->setToolTip(QStringLiteral("Salva la ricetta come alimento della tabella."));
    delete_ = new QPushButton(QStringLiteral("&Elimina"), this);
    delete_->setObjectName(QStringLiteral("deleteRecipe"));
    delete_->setToolTip(QStringLiteral("Elimina la ricetta e il suo alimento."));
    close_ = new QPushButton(QStringLiteral("&Chiudi"), this);
    close_->setObjectName(QStringLiteral("closeRecipes"));
    close_->setToolTip(QStringLiteral("Chiude la finestra delle ricette."));
    for (QPushButton *b : {newButton, add_, remove_, save_, delete_, close_}) {
        // In a dialog, push buttons are otherwise pressed by Enter. Here Enter in the grams field
        // must add the ingredient and not press some button as well.
        b->setAutoDefault(false);
        // text() returns a copy, so the button keeps its shortcut mark while the accessible name
        // loses it: "&Salva" is announced as "Salva".
        b->setAccessibleName(b->text().remove(u'&'));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(delete_);
    buttons->addWidget(close_);

    auto *right = new QVBoxLayout;
    right->addLayout(form, 1);
    right->addWidget(notice_);
    right->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addLayout(left, 1);
    main->addLayout(right, 3);
    resize(900, 520);

    // The foods of the table as they are now, in the lists' order.
    QStringList foods;
    foods.reserve(table_->recordCount());
    for (int row = 0; row < table_->recordCount(); ++row)
        foods << table_->fieldTextAt(row, FoodField::Alimento);
    food_->addItems(NameOrder::sort(foods));
    // Nothing is chosen at first; without this the box could start on the first food.
    food_->setCurrentIndex(-1);

    // Rebuilding the list also changes its current row; the filling_ test keeps that from loading
    // a recipe over the form.
    connect(list_, &QListWidget::currentTextChanged, this, [this](const QString &name) {
        if (!filling_ && !name.isEmpty())
            invokeHandler([&] { showRecipe(name); });
    });
    connect(newButton, &QPushButton::clicked, this, [this] { newRecipe(); });
    connect(food_, &QComboBox::currentTextChanged, this, [this] { fillPortions(); });
    // activated comes only from the user's choice, so refilling the portions in code leaves the
    // typed grams alone. The first entry carries no data and changes nothing.
    connect(portion_, &QComboBox::activated, this, [this](int index) {
        const QVariant grams = portion_->itemData(index);
        if (grams.isValid())
            grams_->setText(amountText(Currency{grams.toLongLong()}));
    });
    connect(add_, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { addIngredient(); }); });
    connect(grams_, &QLineEdit::returnPressed, this,
            [this] { invokeHandler([this] { addIngredient(); }); });
    connect(remove_, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { removeIngredient(); }); });
    connect(save_, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { saveRecipe(); }); });
    connect(delete_, &QPushButton::clicked, this,
            [this] { invokeHandler([this] { deleteRecipe(); }); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    // Writing the kcal column raises this signal too; without the test updateValues() would set
    // itself off again.
    connect(ingredients_, &QTableWidget::itemChanged, this, [this] {
        if (!filling_)
            updateValues();
    });
    for (QLineEdit *edit : {name_, cooked_, servings_})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateValues(); });

    setTabOrder(list_, newButton);
    setTabOrder(newButton, name_);
    setTabOrder(name_, ingredients_);
    setTabOrder(ingredients_, food_);
    setTabOrder(food_, portion_);
    setTabOrder(portion_, grams_);
    setTabOrder(grams_, add_);
    setTabOrder(add_, remove_);
    setTabOrder(remove_, cooked_);
    setTabOrder(cooked_, servings_);
    setTabOrder(servings_, save_);
    setTabOrder(save_, delete_);
    setTabOrder(delete_, close_);

    // newRecipe() comes last: it leaves no recipe selected and writes the first hint into the
    // values label.
    fillList();
    fillPortions();
    newRecipe();
}

// Rebuilds the list and selects the given name if it is there, without loading it; a caller that
// wants it in the form calls showRecipe(). filling_ ends false whatever it was before, so this
// must not be called in the middle of another fill.
void RecipeWindow::fillList(const QString &current)
{
    filling_ = true;
    list_->clear();
    list_->addItems(recipes::names(table_->store().connection()));
    const auto found = list_->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        list_->setCurrentItem(found.front());
    filling_ = false;
}

// The entries after the first carry their raw grams as item data, which the activated handler
// turns back into a Currency. Without a food only the plain grams entry remains.
void RecipeWindow::fillPortions()
{
    portion_->clear();
    portion_->addItem(QStringLiteral("grammi"));
    const QString food = food_->currentText();
    if (food.isEmpty())
        return;
    for (const extras::Portion &p : extras::portionsOf(table_->store().connection(), food))
        portion_->addItem(QStringLiteral("%1 (%2 g)").arg(p.name, amountText(p.grams)),
                          QVariant::fromValue<qlonglong>(p.grams.raw));
}

// Adds a complete row but computes nothing: the callers run updateValues() when they are done.
void RecipeWindow::appendIngredient(const QString &food, Currency grams)
{
    // The old value is put back at the end, because showRecipe() calls this while already filling
    // and addIngredient() does not. During the insertion some cells have no item yet, and
    // updateValues() would read through a null pointer.
    const bool was = filling_;
    filling_ = true;
    const int row = ingredients_->rowCount();
    ingredients_->insertRow(row);
    auto *name = new QTableWidgetItem(food);
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    ingredients_->setItem(row, FoodColumn, name);
    ingredients_->setItem(row, GramsColumn, new QTableWidgetItem(amountText(grams)));
    auto *kcal = new QTableWidgetItem;
    kcal->setFlags(kcal->flags() & ~Qt::ItemIsEditable);
    kcal->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The cell gets its item even while empty, since updateValues() writes to it without a check.
    ingredients_->setItem(row, KcalColumn, kcal);
    filling_ = was;
}

void RecipeWindow::newRecipe()
{
    // Each clear() would otherwise start a calculation on a half-emptied form; one call at the end
    // does for all.
    filling_ = true;
    list_->clearSelection();
    list_->setCurrentRow(-1);
    name_->clear();
    ingredients_->setRowCount(0);
    cooked_->clear();
    servings_->clear();
    grams_->clear();
    notice_->clear();
    filling_ = false;
    updateValues();
}

void RecipeWindow::showRecipe(const QString &name)
{
    const std::optional<recipes::Loaded> loaded = recipes::load(table_->store().connection(), name);
    // The recipe may have been removed since the list was filled. The form then keeps what it held
    // and only the notice changes.
    if (!loaded) {
        notice_->setText(QStringLiteral("La ricetta %1 non c'è più.").arg(guillemets(name)));
        return;
    }
    filling_ = true;
    name_->setText(loaded->recipe.name);
    ingredients_->setRowCount(0);
    for (const Ingredient &ingredient : loaded->recipe.ingredients)
        appendIngredient(ingredient.food, ingredient.grams);
    // A missing cooked weight becomes an empty field, which formRecipe() reads back as missing, so
    // loading and saving does not turn the sum into a fixed weight.
    cooked_->setText(loaded->recipe.cookedGrams ? amountText(*loaded->recipe.cookedGrams)
                                                : QString());
    servings_->setText(loaded->recipe.servings ? QString::number(*loaded->recipe.servings)
                                               : QString());
    filling_ = false;
    notice_->setText(recipes::missingMessage(*loaded));
    updateValues();
}

// Reads the whole form afresh. An error raised by a field's text passes to the caller:
// updateValues() shows it in the values label, while saveRecipe() lets it reach the error box.
Recipe RecipeWindow::formRecipe() const
{
    Recipe recipe;
    recipe.name = name_->text();
    for (int row = 0; row < ingredients_->rowCount(); ++row) {
        const QString food = ingredients_->item(row, FoodColumn)->text();
        recipe.ingredients.push_back(
            {food,
             recipes::gramsFromText(ingredients_->item(row, GramsColumn)->text(),
                                    QStringLiteral("La quantità di %1").arg(guillemets(food)))});
    }
    // A blank weight stays unset, which means the sum of the ingredients; it is not read as zero.
    if (!cooked_->text().trimmed().isEmpty())
        recipe.cookedGrams =
            recipes::gramsFromText(cooked_->text(), QStringLiteral("Il peso cotto"));
    recipe.servings = recipes::servingsFromText(servings_->text());
    return recipe;
}

void RecipeWindow::addIngredient()
{
    const QString food = food_->currentText();
    if (food.isEmpty())
        throw recipes::RecipeError(QStringLiteral("Scegli un alimento da aggiungere."));
    // The row found must also bear exactly the typed name, so whatever rowNamed() treats as equal,
    // the recipe stores the table's own spelling.
    if (!table_->rowNamed(food) ||
        table_->fieldTextAt(*table_->rowNamed(food), FoodField::Alimento) != food)
        throw recipes::RecipeError(QStringLiteral("%1 non è nella tabella degli alimenti: scegli "
                                                  "un alimento dall'elenco.")
                                       .arg(guillemets(food)));
    // Read before anything is changed, so that refused grams leave the form as the user typed it.
    const Currency grams = recipes::gramsFromText(
        grams_->text(), QStringLiteral("La quantità di %1").arg(guillemets(food)));
    appendIngredient(food, grams);
    // Ready for the next ingredient: clearing the food also resets its portions through
    // currentTextChanged.
    grams_->clear();
    food_->setCurrentIndex(-1);
    food_->setFocus();
    updateValues();
}

void RecipeWindow::removeIngredient()
{
    const int row = ingredients_->currentRow();
    // The error leaves through invokeHandler(), which shows it as a message; the form is not
    // touched.
    if (row < 0)
        throw recipes::RecipeError(
            QStringLiteral("Scegli nella tabella l'ingrediente da togliere."));
    ingredients_->removeRow(row);
    // Removing a row changes no remaining item, so itemChanged does not bring the totals up to
    // date by itself.
    updateValues();
}

// Works in two passes: first the kcal of each row on its own, then the totals of the whole recipe.
// A bad row therefore spoils its own cell and the totals, but not the kcal of the other rows.
void RecipeWindow::updateValues()
{
    if (filling_)
        return;
    const Connection &db = table_->store().connection();
    // Each ingredient's kcal, as its meal row would show them.
    filling_ = true;
    for (int row = 0; row < ingredients_->rowCount(); ++row) {
        // The dash stays when the grams cannot be read; a food that has no amounts in the file
        // gets "manca" instead.
        QString text = QStringLiteral("—");
        try {
            const QString food = ingredients_->item(row, FoodColumn)->text();
            const Currency grams =
                recipes::gramsFromText(ingredients_->item(row, GramsColumn)->text(), QString());
            // The dish is given a cooked weight of 100 g, so the result per 100 g is all the
            // energy of this ingredient: 200 g of a food with 350 kcal per 100 g show 700.
            if (const auto amounts = recipes::foodAmounts(db, food))
                text =
                    amountText(recipes::compute({{grams, *amounts}}, Currency{100 * 10000}).kcal);
            else
                text = QStringLiteral("manca");
        } catch (const Error &) {
        }
        ingredients_->item(row, KcalColumn)->setText(text);
    }
    filling_ = false;

    try {
        const Recipe recipe = formRecipe();
        // The sum is asked for without the typed cooked weight, so the hint shows what an empty
        // field would stand for: 200 g and 50 g give 250.
        cooked_->setPlaceholderText(
            recipe.ingredients.empty()
                ? QStringLiteral("somma degli ingredienti")
                : QStringLiteral("%1 (somma degli ingredienti)")
                      .arg(amountText(recipes::cookedWeight({{}, recipe.ingredients, {}, {}}))));
        // With no ingredients there is nothing to divide, so a hint takes the place of the values.
        if (recipe.ingredients.empty()) {
            values_->setText(QStringLiteral("Aggiungi gli ingredienti: qui compaiono i valori per "
                                            "100 g del piatto cotto."));
            return;
        }
        // Values should appear before the dish has a name. The question mark goes into this copy
        // only; saving reads the form again.
        Recipe named = recipe;
        if (named.name.trimmed().isEmpty())
            named.name = QStringLiteral("?");
        const recipes::Per100g per = recipes::evaluate(db, named);
        values_->setText(
            QStringLiteral("%1 kcal · proteine %2 g · grassi %3 g · carboidrati %4 g · %5")
                .arg(amountText(per.kcal), amountText(per.proteine), amountText(per.lipidi),
                     amountText(per.carboidrati),
                     per.acqua ? QStringLiteral("acqua %1 g").arg(amountText(*per.acqua))
                               : QStringLiteral("acqua non nota (manca in un ingrediente)")));
    } catch (const Error &e) {
        // The message takes the place of the old values, which would no longer match the form.
        values_->setText(QString::fromStdString(e.message()));
    }
}

QString RecipeWindow::valuesText() const
{
    return values_->text();
}

// Settles open edits, asks before taking over an ordinary food, writes the recipe and its food,
// then brings the table and the window up to date. A bad field throws at the first step, before
// anything is written.
void RecipeWindow::saveRecipe()
{
    const Recipe recipe = formRecipe();
    const Connection &db = table_->store().connection();
    // The form as table names are compared; the checks and the clean-up below use it, while the
    // steps after the save use the name that save() returns.
    const QString name = textToName(recipe.name);
    // A pending change in the editor is settled first, as any move of the cursor settles it.
    fromCode([this] { table_->endEditing(); });
    // Only an existing food that is not a recipe needs the question; saving over a recipe of the
    // same name is an ordinary change.
    if (!name.trimmed().isEmpty() && table_->rowNamed(name) &&
        table_->fieldTextAt(*table_->rowNamed(name), FoodField::Alimento) == name &&
        !recipes::isRecipe(db, name) &&
        !askYesNo(QStringLiteral("Esiste già l'alimento %1, che non è una ricetta: sostituirne i "
                                 "valori con quelli della ricetta?")
                      .arg(guillemets(name))))
        return;

    bool inTable = false;
    recipes::SaveHooks hooks;
    // Called when the recipe's food is new. It notes the attempt first, so that the catch block
    // can tell whether the table may hold a row to take out.
    hooks.insertFood = [&](const FoodValues &values) {
        inTable = true;
        insertThroughTable(*table_, values);
    };
    recipes::Saved saved;
    try {
        saved = recipes::save(db, recipe, hooks);
    } catch (...) {
        // The file holds nothing of it: neither does the table.
        if (table_->state() == FoodTable::State::Inserting) {
            table_->cancel();
        } else if (inTable) {
            if (const std::optional<int> row = table_->rowNamed(name)) {
                try {
                    table_->moveTo(*row);
                    // An error while cleaning up is swallowed, so that the user sees the one that
                    // made the save fail.
                    table_->remove();
                } catch (const Error &) {
                }
            }
        }
        throw;
    }
    // A new food went in through the table, which therefore knows it; an existing one was written
    // beside it and must be read again.
    if (!saved.inserted)
        rereadFood(*table_, saved.name);
    // The recipes that contain this one follow only when asked.
    const QStringList above = recipes::dependants(db, saved.name);
    fillList(saved.name);
    // fillList() selects the name silently, so the form is loaded here, showing the recipe as the
    // file now has it.
    showRecipe(saved.name);
    // The question arises only where an existing food's values were replaced. On No, the recipes
    // above keep their stored values.
    if (!saved.inserted && !above.isEmpty() &&
        askYesNo(QStringLiteral("La ricetta %1 è un ingrediente di %2: ricalcolarne ora i "
                                "valori per 100 g? Se rispondi No, restano con i valori di prima.")
                     .arg(guillemets(saved.name), namedList(above))))
        recomputeThroughTable(table_, above);
    // Written last, because showRecipe() sets the same label.
    notice_->setText(QStringLiteral("Salvata: %1 è tra gli alimenti, con i valori per 100 g del "
                                    "piatto cotto.")
                         .arg(guillemets(saved.name)));
}

// Acts on the name in the form, not on the row selected in the list, so a name edited after
// loading decides what is deleted.
void RecipeWindow::deleteRecipe()
{
    const QString name = textToName(name_->text());
    const Connection &db = table_->store().connection();
    if (name.isEmpty() || !recipes::isRecipe(db, name))
        throw recipes::RecipeError(QStringLiteral("Scegli una ricetta salvata da eliminare."));
    // Recipes that use this one do not prevent the deletion; the question names them so that the
    // user knows which will lack an ingredient.
    const QStringList users = recipes::usedBy(db, name);
    QString text =
        QStringLiteral("Eliminare la ricetta %1 e il suo alimento?").arg(guillemets(name));
    if (!users.isEmpty())
        text += QStringLiteral(" È un ingrediente di %1, che la segnaleranno come mancante.")
                    .arg(namedList(users));
    if (!askYesNo(text))
        return;
    // Done before the row is looked up, since finishing an edit may change the rows or their
    // names.
    fromCode([this] { table_->endEditing(); });
    const std::optional<int> row = table_->rowNamed(name);
    if (row && table_->fieldTextAt(*row, FoodField::Alimento) == name) {
        // remove() acts on the current record, so the cursor must stand on the recipe's food
        // first.
        fromCode([&] { table_->moveTo(*row); });
        table_->remove(); // the file's triggers take the recipe along
    }
    fillList();
    // Clears the notice as well, so the message about the deletion has to follow it.
    newRecipe();
    notice_->setText(QStringLiteral("Eliminata la ricetta %1.").arg(guillemets(name)));
}

void openRecipes(QWidget *parent, FoodTable *table)
{
    if (!table || !table->isOpen())
        return;
    RecipeWindow window(table, parent);
    // This is usually reached from a running handler. The scope makes the dialog's handlers
    // outermost, so their errors are shown at once instead of waiting for the dialog to close. The
    // window is built before it, so an error in its constructor still goes to the caller.
    ModalLoopScope modal;
    Dialogs::current().execDialog(window);
}

// True means the removal may go on. It is asked by the watcher's key filter, which has already
// checked the key but not whether there is a record to remove.
bool confirmIngredientRemoval(FoodTable *table)
{
    // A record still being inserted is not in the file yet, so no question is needed; nor is one
    // without a current row.
    if (!table || table->state() == FoodTable::State::Inserting || table->currentRow() < 0)
        return true;
    // The stored name is used, because recipes refer to that one and not to a name being typed
    // over it.
    const QString food = table->storedFieldText(FoodField::Alimento);
    const QStringList users = recipes::usedBy(table->store().connection(), food);
    if (users.isEmpty())
        return true;
    return askYesNo(
        QStringLiteral("%1 è un ingrediente %2 %3: eliminandolo, %4 lo segnaleranno come mancante "
                       "e non si potranno ricalcolare finché non lo togli o lo aggiungi di nuovo. "
                       "Eliminarlo comunque?")
            .arg(guillemets(food),
                 users.size() == 1 ? QStringLiteral("della ricetta")
                                   : QStringLiteral("delle ricette"),
                 namedList(users),
                 users.size() == 1 ? QStringLiteral("la ricetta") : QStringLiteral("le ricette")));
}

void watchIngredients(QWidget *editor, FoodTable *table, QWidget *grid)
{
    // Not a leak: the editor, as parent, deletes the watcher.
    new IngredientWatch(editor, table, grid);
}

// Writes new values into the file and then refreshes the table food by food. Both callers take the
// names from a search for dependants, which puts a recipe after those it contains, so new values
// can pass upwards.
void recomputeThroughTable(FoodTable *table, const QStringList &names)
{
    // An open edit is finished first, because the file is about to be written beside the table and
    // rereadFood() moves the cursor.
    fromCode([table] { table->endEditing(); });
    const std::vector<recipes::Saved> done = recipes::recompute(table->store().connection(), names);
    for (const recipes::Saved &saved : done)
        rereadFood(*table, saved.name);
    // Lists what recompute() reports as done, not what was asked for.
    showMessage(QStringLiteral("Ricalcolate: %1.").arg(namedList([&] {
        QStringList out;
        for (const recipes::Saved &saved : done)
            out << saved.name;
        return out;
    }())));
}

} // namespace pastimo
