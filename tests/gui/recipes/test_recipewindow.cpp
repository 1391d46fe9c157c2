// The "Ricette" window on the real main window and food editor: a recipe made there is a food of
// the table at once (rows compute it), a save that fails leaves the table as it was, and the
// editor names the recipes a changed or deleted food belongs to.
#include "MainWindowFixture.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "core/recipes/Recipe.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/BoundEdit.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/FoodGrid.h"
#include "gui/recipes/RecipeWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

using namespace mainwin_test;
using pastimo::FoodField;
using pastimo::RecipeWindow;
using pastimo::RecordingDialogs;

namespace {

struct Editor : Window
{
    std::unique_ptr<TAlimpers> editor;
    Editor()
    {
        editor = std::make_unique<TAlimpers>(form->dataSource());
        Alimpers = editor.get();
    }
    ~Editor() { Alimpers = nullptr; }
    pastimo::FoodTable *table() const { return form->dataSource()->table(); }
    QString field(const QString &food, FoodField f) const
    {
        const std::optional<int> row = table()->rowNamed(food);
        return row ? table()->fieldTextAt(*row, f) : QStringLiteral("<none>");
    }
    // Runs the window as Ctrl+R opens it, doing `work` in it.
    void withWindow(const std::function<void(RecipeWindow &)> &work)
    {
        boxes.onDialog = [&](QDialog &dialog) {
            auto *window = qobject_cast<RecipeWindow *>(&dialog);
            if (!window)
                qFatal("not the recipe window");
            work(*window);
            return int(QDialog::Accepted);
        };
        focus(list(1));
        QTest::keyClick(form.get(), Qt::Key_R, Qt::ControlModifier);
        boxes.onDialog = {};
    }
};

template<class T>
T *in(QWidget &window, const char *name)
{
    T *w = window.findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

void add(RecipeWindow &w, const QString &food, const QString &grams)
{
    in<QComboBox>(w, "ingredientFood")->setCurrentText(food);
    in<QLineEdit>(w, "ingredientGrams")->setText(grams);
    QTest::mouseClick(in<QPushButton>(w, "addIngredient"), Qt::LeftButton);
}

// Zuppa: 200 g of Zucchine (37 kcal) and 10 g of Olio d'oliva (884): 74 + 88.4 = 162.4 kcal in
// 150 g cooked, 108.2667 per 100 g (108.26666..); one of three servings is 50 g.
void makeZuppa(RecipeWindow &w)
{
    in<QLineEdit>(w, "recipeName")->setText(QStringLiteral("Zuppa \"verde\" #1"));
    add(w, QStringLiteral("Zucchine"), QStringLiteral("200"));
    add(w, QStringLiteral("Olio d'oliva"), QStringLiteral("10"));
    in<QLineEdit>(w, "cookedWeight")->setText(QStringLiteral("150"));
    in<QLineEdit>(w, "servings")->setText(QStringLiteral("3"));
}

QString firstBox(const RecordingDialogs &boxes)
{
    return boxes.boxes.empty() ? QString() : boxes.boxes.front().text;
}

const QString kZuppa = QStringLiteral("Zuppa \"verde\" #1");

} // namespace

class TestRecipeWindow : public QObject
{
    Q_OBJECT

private slots:
    // Made in the window opened by Ctrl+R, then used in a meal row as any food.
    void madeAndUsedInARow()
    {
        Editor e;
        const int before = e.table()->recordCount();
        e.withWindow([&](RecipeWindow &w) {
            makeZuppa(w);
            QCOMPARE(in<QTableWidget>(w, "ingredients")->rowCount(), 2);
            QVERIFY2(w.valuesText().startsWith(QStringLiteral("108,2667 kcal")),
                     qPrintable(w.valuesText()));
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
            QVERIFY2(e.boxes.boxes.empty(), qPrintable(firstBox(e.boxes)));
        });
        QCOMPARE(e.boxes.dialogTitles, std::vector<QString>{QStringLiteral("Ricette")});
        QCOMPARE(e.table()->recordCount(), before + 1);
        QCOMPARE(e.field(kZuppa, FoodField::Kcal100), QStringLiteral("108,2667"));
        QCOMPARE(e.field(kZuppa, FoodField::Edibile), QStringLiteral("100"));
        QCOMPARE(e.editor->DBGrid1->model()->rowCount(), before + 1);
        const auto portions = pastimo::extras::portionsOf(e.table()->store().connection(), kZuppa);
        QCOMPARE(portions.size(), std::size_t(1));
        QCOMPARE(portions.front().name, QStringLiteral("1 porzione (50 g)"));

        // 300 g of it in a row, from its 108.2667 kcal per 100 g: 324.8001 kcal.
        e.chooseByTyping(2, kZuppa);
        e.typeGrams(2, QStringLiteral("300"));
        QCOMPARE(e.kcal(2)->text(), QStringLiteral("324,8001"));
    }

    // The editor's button opens the same window; a recipe saved again shows its new values in
    // the table, and the recipes are listed.
    void savedAgainFromTheEditor()
    {
        Editor e;
        e.withWindow([&](RecipeWindow &w) {
            makeZuppa(w);
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
        });
        e.boxes.onDialog = [&](QDialog &dialog) {
            auto &w = static_cast<RecipeWindow &>(dialog);
            auto *list = in<QListWidget>(w, "recipeList");
            if (list->count() != 1)
                qFatal("recipes not listed");
            list->setCurrentRow(0);
            if (in<QLineEdit>(w, "recipeName")->text() != kZuppa)
                qFatal("recipe not shown");
            in<QLineEdit>(w, "cookedWeight")->setText(QStringLiteral("200"));
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(in<QPushButton>(*e.editor, "ricette"), Qt::LeftButton);
        QCOMPARE(e.boxes.dialogTitles.size(), std::size_t(2));
        // 162.4 kcal in 200 g.
        QCOMPARE(e.field(kZuppa, FoodField::Kcal100), QStringLiteral("81,2"));
        QCOMPARE(e.table()->state(), pastimo::FoodTable::State::Browsing);
        QVERIFY(!e.editor->btnsalva->isEnabled());
    }

    // A failure after the food's row is written: neither the file nor the table keeps it.
    void failedSaveLeavesNothing()
    {
        Editor e;
        pastimo::fixture::execute(
            e.path(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS ricette (alimento TEXT PRIMARY KEY "
                           "NOT NULL, peso_cotto INTEGER NOT NULL, porzioni INTEGER); "
                           "CREATE TRIGGER no_recipes BEFORE INSERT ON ricette BEGIN "
                           "SELECT RAISE(ABORT, 'disco pieno'); END;"));
        const int before = e.table()->recordCount();
        e.withWindow([&](RecipeWindow &w) {
            makeZuppa(w);
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
        });
        QCOMPARE(e.boxes.boxes.size(), std::size_t(1));
        QVERIFY2(e.boxes.boxes.front().text.contains(QStringLiteral("disco pieno")),
                 qPrintable(e.boxes.boxes.front().text));
        QCOMPARE(e.table()->recordCount(), before);
        QVERIFY(!e.table()->rowNamed(kZuppa));
        QCOMPARE(pastimo::fixture::readFoods(e.path()).size(), std::size_t(before));
    }

    // An ingredient's values changed in the editor: the recipes are named and computed again
    // only when the user says so.
    void ingredientChangedInTheEditor_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("kcal");
        QTest::newRow("recomputed") << true << QStringLiteral("121,6");
        QTest::newRow("kept") << false << QStringLiteral("108,2667");
    }

    void ingredientChangedInTheEditor()
    {
        QFETCH(bool, yes);
        QFETCH(QString, kcal);
        Editor e;
        e.withWindow([&](RecipeWindow &w) {
            makeZuppa(w);
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
        });
        // Zucchine from 37 to 47 kcal: 94 + 88.4 = 182.4 in 150 g, 121.6 per 100 g.
        pastimo::FoodTable *t = e.table();
        QVERIFY(t->locate(QStringLiteral("Alimento"), QStringLiteral("Zucchine")));
        e.editor->show();
        e.editor->DBEdit7->setFocus();
        e.editor->DBEdit7->selectAll();
        QTest::keyClicks(e.editor->DBEdit7, QStringLiteral("47"));
        e.boxes.answers = {yes ? pastimo::Dialogs::Answer::Yes : pastimo::Dialogs::Answer::No};
        QTest::mouseClick(e.editor->btnsalva, Qt::LeftButton);
        QTRY_VERIFY(!e.boxes.boxes.empty());
        const pastimo::BoxSpec question = e.boxes.boxes.front();
        QCOMPARE(question.buttons, pastimo::BoxSpec::Buttons::YesNo);
        QVERIFY2(question.text.contains(QStringLiteral("«Zucchine»")) &&
                     question.text.contains(QStringLiteral("«%1»").arg(kZuppa)),
                 qPrintable(question.text));
        if (yes)
            QTRY_COMPARE(e.field(kZuppa, FoodField::Kcal100), kcal);
        QCOMPARE(e.field(kZuppa, FoodField::Kcal100), kcal);
        QCOMPARE(e.field(QStringLiteral("Zucchine"), FoodField::Kcal100), QStringLiteral("47"));
        QVERIFY(!e.editor->btnsalva->isEnabled());
    }

    // Deleting a food that a recipe uses asks first, naming the recipe.
    void ingredientDeletedAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("byKey"); // Ctrl+Delete in the grid, else the delete button
        QTest::newRow("button, no") << false << false;
        QTest::newRow("button, yes") << true << false;
        QTest::newRow("grid key, no") << false << true;
        QTest::newRow("grid key, yes") << true << true;
    }

    void ingredientDeletedAsksFirst()
    {
        QFETCH(bool, yes);
        QFETCH(bool, byKey);
        Editor e;
        e.withWindow([&](RecipeWindow &w) {
            makeZuppa(w);
            QTest::mouseClick(in<QPushButton>(w, "saveRecipe"), Qt::LeftButton);
        });
        QVERIFY(e.table()->locate(QStringLiteral("Alimento"), QStringLiteral("Olio d'oliva")));
        e.boxes.answers = {yes ? pastimo::Dialogs::Answer::Yes : pastimo::Dialogs::Answer::No,
                           pastimo::Dialogs::Answer::Ok};
        if (byKey) {
            e.editor->show();
            e.editor->DBGrid1->setFocus();
            QTest::keyClick(e.editor->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        } else {
            QTest::mouseClick(e.editor->btndelete, Qt::LeftButton);
        }
        QVERIFY(!e.boxes.boxes.empty());
        QVERIFY2(e.boxes.boxes.front().text.contains(QStringLiteral("«%1»").arg(kZuppa)),
                 qPrintable(e.boxes.boxes.front().text));
        QCOMPARE(e.boxes.boxes.size(), std::size_t(yes ? 2 : 1)); // then "Delete record?"
        QCOMPARE(e.table()->rowNamed(QStringLiteral("Olio d'oliva")).has_value(), !yes);
        if (yes) {
            // The recipe says which ingredient is gone.
            e.withWindow([&](RecipeWindow &w) {
                in<QListWidget>(w, "recipeList")->setCurrentRow(0);
                const QString notice = in<QLabel>(w, "notice")->text();
                if (!notice.contains(QStringLiteral("«Olio d'oliva»")))
                    qFatal("no notice: %s", qPrintable(notice));
            });
        }
    }

    // A food used by no recipe goes as before: only "Delete record?".
    void otherFoodDeletedAsBefore()
    {
        Editor e;
        QVERIFY(e.table()->locate(QStringLiteral("Alimento"), QStringLiteral("Mela")));
        QTest::mouseClick(e.editor->btndelete, Qt::LeftButton);
        QCOMPARE(e.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(e.boxes.boxes.front().text, QStringLiteral("Delete record?"));
    }
};

QTEST_MAIN(TestRecipeWindow)
#include "test_recipewindow.moc"
