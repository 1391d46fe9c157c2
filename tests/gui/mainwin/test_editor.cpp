// The food editor with the real main window: its buttons, its modal showing, the after-edit
// event, and a change still pending when the program ends.
#include "MainWindowFixture.h"
#include "app/Startup.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/BoundEdit.h"
#include "gui/foods/FoodGrid.h"
#include "gui/foods/SearchBox.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>

using namespace mainwin_test;
using pastimo::BoxSpec;
using pastimo::Dialogs;
using State = pastimo::FoodTable::State;

namespace {

// The main window with the editor made after it, as at start-up.
struct Editor : Window
{
    // Owned here; the global Alimpers only points at it. Tests may reset it early to play a second
    // start of the program.
    std::unique_ptr<TAlimpers> editor;

    Editor()
    {
        // The editor is built on the main window's own data source, so both windows share one
        // table: one current record, one state and one pending change.
        editor = std::make_unique<TAlimpers>(form->dataSource());
        Alimpers = editor.get();
    }
    ~Editor()
    {
        // The editor goes while the form whose data source it uses still exists, since the base
        // part, which holds the form, is destroyed after this body. The global is cleared so that
        // it does not outlive its object.
        editor.reset();
        Alimpers = nullptr;
    }
    pastimo::FoodTable *table() const { return form->table(); }
    QLineEdit *edit(int n) const
    {
        // n counts from 1: 1 is the name and 7 the kcal per 100 g. An unknown number gives a null
        // pointer, which the callers here do not test for.
        return editor->findChild<QLineEdit *>(QStringLiteral("DBEdit%1").arg(n));
    }
    // Shown without a loop of its own, so that the test drives it.
    void showEditor()
    {
        editor->show();
        editor->activateWindow();
        // A failure here leaves only this helper: the calling test is marked as failed but goes on
        // with its next line.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    }
    // Replaces an edit's text by typing.
    void retype(int n, const QString &text)
    {
        // Taking the focus makes the field left behind run its own leaving check, so a refused
        // value there keeps the focus and the wait below fails. The typed keys replace the
        // selection; an empty text would therefore leave the old one standing.
        edit(n)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(edit(n)->hasFocus());
        edit(n)->selectAll();
        QTest::keyClicks(edit(n), text);
    }
    void press(QWidget *button) const { QTest::mouseClick(button, Qt::LeftButton); }
    bool saveCancelEnabled() const
    {
        return editor->btnsalva->isEnabled() && editor->btnannulla->isEnabled();
    }
    // Not the negation of saveCancelEnabled(): with one button on and the other off both return
    // false, so a test that uses either one also checks that the two buttons change together.
    bool saveCancelDisabled() const
    {
        return !editor->btnsalva->isEnabled() && !editor->btnannulla->isEnabled();
    }
    QStringList storedNames() const
    {
        QStringList names;
        // Read from the file and not from the shared table, so a change still pending does not
        // show here. This is how the tests tell a value typed from a value saved.
        for (const pastimo::StoredFood &row : pastimo::fixture::readFoods(path()))
            names << row.values.name.value_or(QStringLiteral("<null>"));
        return names;
    }
    std::optional<double> storedKcal(const QString &name) const
    {
        // The first row of that name decides, and a name not found gives no value. Callers turn
        // that into -1, which no test expects, so a missing food fails the comparison instead of
        // passing unnoticed.
        for (const pastimo::StoredFood &row : pastimo::fixture::readFoods(path())) {
            if (row.values.name == name)
                return row.values.numbers[pastimo::numberIndex(pastimo::FoodField::Kcal100)];
        }
        return std::nullopt;
    }
};

// In the order of the table, which is not alphabetical. Tests use an index in this list as a row
// number: Zucchine is row 0, Mela row 1, Olio d'oliva row 3.
const QStringList kMenuNames{"Zucchine", "Mela",  "banana", "Olio d'oliva",
                             "Caffè",    "Acqua", "Cento"};

} // namespace

// Qt Test runs the slots in the order they are declared, which is what keeps
// pendingChangeAtTheEnd() last. The tests before it each build an Editor of their own, so no
// change made by one reaches the next.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void firstShowing()
    {
        Editor e;
        // The main window's filling went past the end; the editor's creation came back.
        QCOMPARE(e.table()->currentRow(), 0);
        QVERIFY(!e.table()->atEnd());
        QVERIFY(!e.editor->isVisible());
        e.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.form.get()));
        // The main window's grid has to follow the shared cursor back to the first row as well,
        // not only the table.
        QCOMPARE(e.get<pastimo::FoodGrid>("DBGrid1")->currentIndex().row(), 0);
        e.showEditor();
        QCOMPARE(e.edit(1)->text(), "Zucchine");
        QCOMPARE(e.edit(7)->text(), "37");
        QCOMPARE(e.editor->DBGrid1->currentIndex().row(), 0);
        QVERIFY(e.saveCancelDisabled());
        QCOMPARE(e.editor->pos(), QPoint(173, 230));

        // Every tool bar button shows its picture; save and cancel a greyed one while disabled.
        for (QPushButton *b :
             {e.editor->down, e.editor->up, e.editor->btnnuovo, e.editor->btndelete,
              e.editor->btnsalva, e.editor->btnannulla, e.editor->LMDButton8})
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        QCOMPARE(e.editor->up->iconSize(), QSize(23, 23));
        QCOMPARE(e.editor->btnnuovo->iconSize(), QSize(30, 26));
        for (QPushButton *b : {e.editor->btnsalva, e.editor->btnannulla}) {
            QCOMPARE(b->iconSize(), QSize(24, 24));
            // Both pictures are asked for at the same size, so the inequality below can only come
            // from what is drawn and not from a difference in scale.
            const QImage normal = b->icon().pixmap(QSize(24, 24), QIcon::Normal).toImage();
            const QImage greyed = b->icon().pixmap(QSize(24, 24), QIcon::Disabled).toImage();
            QCOMPARE(normal.size(), QSize(24, 24));
            QVERIFY(normal != greyed);
        }
        QVERIFY(e.boxes.boxes.empty());
    }

    // Ctrl+F in the editor: choosing a food makes it the current record in both grids and the
    // edits, settling a pending change as any move does.
    void searchMovesTheCursor()
    {
        Editor e;
        e.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.form.get()));
        e.showEditor();
        // Unlike retype(), nothing is selected here, so the 5 is added after the stored 37 instead
        // of replacing it.
        e.edit(7)->setFocus();
        QTest::keyClicks(e.edit(7), "5"); // "375": a change pending
        QTest::keyClick(e.editor.get(), Qt::Key_F, Qt::ControlModifier);
        auto *box = e.editor->findChild<pastimo::SearchBox *>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // Capitals on purpose: the search has to find the word inside "Olio d'oliva" whatever its
        // case, and in that food only.
        QTest::keyClicks(box->field(), "OLIVA");
        QCOMPARE(box->count()->text(), "1 alimento trovato.");
        QTest::keyClick(box->field(), Qt::Key_Return);
        const int row = int(kMenuNames.indexOf("Olio d'oliva"));
        QCOMPARE(e.table()->currentRow(), row);
        QCOMPARE(e.editor->DBGrid1->currentIndex().row(), row);
        QCOMPARE(e.get<pastimo::FoodGrid>("DBGrid1")->currentIndex().row(), row);
        QCOMPARE(e.edit(1)->text(), "Olio d'oliva");
        // Read from the file: moving to the food found has already written the 375, with no press
        // of the save button.
        QCOMPARE(e.storedKcal("Zucchine").value_or(-1), 375.0);
        QVERIFY(e.boxes.boxes.empty());
    }

    void showsModallyOnTheFoodOfTheLastRow()
    {
        Editor e;
        // The 3 is a row of the meal, not of the table. Choosing the food moves the shared cursor
        // to it, and that record is what the editor must open on; its table row is also 3, by its
        // place in kMenuNames.
        e.chooseByTyping(3, QStringLiteral("Oli"));
        QCOMPARE(e.table()->fieldText(pastimo::FoodField::Alimento), "Olio d'oliva");

        // Filled in while the editor is open and checked after it has closed. A failed check
        // inside the lambda would leave it before the exit button is pressed, and the modal loop
        // would never end.
        struct Seen
        {
            bool visible = false, modal = false;
            QString name;
            int gridRow = -1;
            std::size_t boxesInside = 0;
        } seen;
        // Has to be set before the click below: that click does not return until the editor is
        // closed, so this code runs inside the loop the click starts.
        QTimer::singleShot(0, e.editor.get(), [&] {
            seen.visible = e.editor->isVisible();
            seen.modal = QApplication::activeModalWidget() == e.editor.get();
            seen.name = e.edit(1)->text();
            seen.gridRow = e.editor->DBGrid1->currentIndex().row();
            // Errors inside the editor are shown at once, not kept for the main window's handler.
            e.editor->activateWindow();
            // An exponent without digits is no number, so leaving the field with Tab is refused
            // and a box is shown.
            e.retype(3, QStringLiteral("1e"));
            QTest::keyClick(e.edit(3), Qt::Key_Tab);
            // Counted while the editor is still open. Together with the same total after it has
            // closed, this shows that the box came at once and did not come a second time.
            seen.boxesInside = e.boxes.boxes.size();
            e.edit(3)->selectAll();
            // Escape puts the stored value back, so that the exit button then closes the editor
            // without a second refusal.
            QTest::keyClick(e.edit(3), Qt::Key_Escape);
            e.press(e.editor->LMDButton8);
        });
        e.click("LMDButton2");

        QVERIFY(seen.visible);
        QVERIFY(seen.modal);
        QCOMPARE(seen.name, "Olio d'oliva");
        QCOMPARE(seen.gridRow, 3);
        QCOMPARE(seen.boxesInside, 1u);
        QCOMPARE(e.boxes.boxes.size(), 1u);
        // Hidden, not destroyed; the record is still being edited (nothing was written).
        QVERIFY(!e.editor->isVisible());
        QCOMPARE(Alimpers, e.editor.get());
        QCOMPARE(e.table()->state(), State::Editing);
        QVERIFY(e.saveCancelEnabled());

        // Shown again where it was left.
        e.editor->move(200, 250);
        // The second showing needs a timer of its own, and this one has to close the editor, or
        // the click below would not return.
        QTimer::singleShot(0, e.editor.get(), [&] {
            seen.visible = e.editor->isVisible();
            seen.name = e.edit(1)->text();
            e.editor->close();
        });
        e.click("LMDButton2");
        QVERIFY(seen.visible);
        QCOMPARE(seen.name, "Olio d'oliva");
        QCOMPARE(e.editor->pos(), QPoint(200, 250));
    }

    void typingTheNameEnablesSaveAndSaving()
    {
        Editor e;
        e.showEditor();
        e.edit(1)->setFocus();
        QTRY_VERIFY(e.edit(1)->hasFocus());
        // Puts the cursor after the last letter without selecting, so the keys are added to the
        // name. The first key alone is checked before the rest are typed, because it is what must
        // start the editing and enable the buttons.
        e.edit(1)->end(false);
        QTest::keyClick(e.edit(1), 'x');
        QVERIFY(e.saveCancelEnabled());
        QCOMPARE(e.table()->state(), State::Editing);
        QTest::keyClicks(e.edit(1), "yz");
        e.press(e.editor->btnsalva);

        QCOMPARE(e.storedNames()[0], "Zucchinexyz");
        QVERIFY(e.saveCancelDisabled());
        QCOMPARE(e.table()->state(), State::Browsing);
        // Both grids show the new name at once; the food lists only at the next start.
        QCOMPARE(e.editor->DBGrid1->gridModel()->index(0, 1).data().toString(), "Zucchinexyz");
        QCOMPARE(e.get<pastimo::FoodGrid>("DBGrid1")->gridModel()->index(0, 1).data().toString(),
                 "Zucchinexyz");
        // The completion names were read when the main window was made, so the old name is still
        // among them after the save.
        QVERIFY(e.form->foodNames()->stringList().contains("Zucchine"));
        QVERIFY(e.boxes.boxes.empty());
    }

    void newFood()
    {
        Editor e;
        e.showEditor();
        // A pending change is saved first; the new record comes before the current one.
        e.retype(7, QStringLiteral("40"));
        e.press(e.editor->btnnuovo);
        // Starting a new record has written the 40 to the food that was current, without the save
        // button.
        QCOMPARE(e.storedKcal("Zucchine").value_or(-1), 40.0);
        QCOMPARE(e.table()->state(), State::Inserting);
        // Seven stored foods and the new one, which counts in the table although nothing of it is
        // in the file yet.
        QCOMPARE(e.table()->recordCount(), 8);
        QCOMPARE(e.table()->currentRow(), 0);
        QCOMPARE(e.editor->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(e.editor->DBGrid1->gridModel()->index(1, 1).data().toString(), "Zucchine");
        for (int n = 1; n <= 7; ++n)
            QCOMPARE(e.edit(n)->text(), "");
        QVERIFY(e.saveCancelEnabled());

        e.press(e.editor->btnannulla);
        QCOMPARE(e.table()->state(), State::Browsing);
        QCOMPARE(e.table()->recordCount(), 7);
        QCOMPARE(e.edit(1)->text(), "Zucchine");
        QVERIFY(e.saveCancelDisabled());

        e.press(e.editor->btnnuovo);
        e.retype(1, QStringLiteral("Kiwi"));
        e.retype(7, QStringLiteral("61"));
        e.press(e.editor->btnsalva);
        // The new record stood first in the grid, but the file gives it last: its place on the
        // screen is not its place among the stored rows.
        QCOMPARE(e.storedNames(), kMenuNames + QStringList{"Kiwi"});
        QCOMPARE(e.storedKcal("Kiwi").value_or(-1), 61.0);
        QCOMPARE(e.table()->state(), State::Browsing);
        QCOMPARE(e.edit(1)->text(), "Kiwi");
        QVERIFY(e.saveCancelDisabled());
        QVERIFY(e.boxes.boxes.empty());
    }

    void deleteAsks_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("inserting");
        QTest::newRow("ok") << true << false;
        QTest::newRow("cancel") << false << false;
        QTest::newRow("ok while inserting") << true << true;
    }

    void deleteAsks()
    {
        QFETCH(bool, ok);
        QFETCH(bool, inserting);
        Editor e;
        e.showEditor();
        // The button called "up" goes forward: from row 0, Zucchine, to row 1, Mela. "down" goes
        // back.
        e.press(e.editor->up);
        QCOMPARE(e.edit(1)->text(), "Mela");
        if (inserting)
            e.press(e.editor->btnnuovo);
        // The answer has to be queued before the press, since the box is answered during it.
        e.boxes.answers.push_back(ok ? Dialogs::Answer::Ok : Dialogs::Answer::Cancel);
        e.press(e.editor->btndelete);

        QCOMPARE(e.boxes.boxes.size(), 1u);
        QCOMPARE(e.boxes.boxes[0].caption, "Confirm");
        QCOMPARE(e.boxes.boxes[0].text, "Delete record?");
        // The names expected in the file. Only a confirmed delete of a stored food takes one away;
        // a new record was never written, so dropping it leaves all seven.
        QStringList names = kMenuNames;
        if (ok && !inserting)
            names.removeAt(1);
        // With "ok" Mela is gone and index 1 is now banana, the food after it. With "cancel", and
        // with "ok while inserting", index 1 is still Mela. One expression below thus covers all
        // three rows.
        QCOMPARE(e.storedNames(), names);
        // The next food is current after a delete; a dropped new record gives its place back.
        QCOMPARE(e.edit(1)->text(), names[1]);
        QCOMPARE(e.table()->state(), State::Browsing);
        // Deleting does not touch save and cancel.
        QCOMPARE(e.saveCancelEnabled(), inserting);
        QCOMPARE(e.saveCancelDisabled(), !inserting);
    }

    void arrowsAfterAChange_data()
    {
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("forward") << "up" << 0 << 1;
        QTest::newRow("back") << "down" << 2 << 1;
    }

    void arrowsAfterAChange()
    {
        QFETCH(QString, arrow);
        QFETCH(int, from);
        QFETCH(int, to);
        Editor e;
        // The cursor is moved before the editor is shown, so the arrow is pressed from the row the
        // data names: from 0 forward to 1, or from 2 back to 1.
        e.table()->moveTo(from);
        e.showEditor();
        e.retype(7, QStringLiteral("5"));
        QVERIFY(e.saveCancelEnabled());
        e.press(e.editor->components().find<QWidget>(arrow));

        QCOMPARE(e.table()->currentRow(), to);
        QCOMPARE(e.storedKcal(kMenuNames[from]).value_or(-1), 5.0);
        // The move has written the change, yet save and cancel stay enabled: they follow the start
        // of an edit and their own presses, not the state of the table.
        QVERIFY(e.saveCancelEnabled());
        // The change was settled by the move: saving now has nothing to save.
        e.press(e.editor->btnsalva);
        // The error is shown as a box and the buttons are left as they were, so the user can still
        // press cancel.
        QCOMPARE(e.boxes.boxes.size(), 1u);
        QCOMPARE(e.boxes.boxes[0].text, "alimenti: Dataset not in edit or insert mode.");
        QCOMPARE(e.boxes.boxes[0].icon, BoxSpec::Icon::Stop);
        QVERIFY(e.saveCancelEnabled());
        // With nothing being edited, cancel raises no box of its own: it only disables the two
        // buttons and leaves the cursor where the arrow put it.
        e.press(e.editor->btnannulla);
        QVERIFY(e.saveCancelDisabled());
        QCOMPARE(e.boxes.boxes.size(), 1u);
        QCOMPARE(e.table()->currentRow(), to);
    }

    void closedWithAChangePending_data()
    {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("exit button") << true;
        QTest::newRow("close box") << false;
    }

    void closedWithAChangePending()
    {
        QFETCH(bool, exitButton);
        Editor e;
        e.showEditor();
        e.retype(1, QStringLiteral("Zucca"));
        if (exitButton)
            e.press(e.editor->LMDButton8);
        else
            e.editor->close();
        QVERIFY(!e.editor->isVisible());
        QCOMPARE(e.table()->state(), State::Editing);
        // Closing only hides the window. The table still holds the change, so both buttons have to
        // be enabled when the editor comes back.
        QVERIFY(e.saveCancelEnabled());

        e.showEditor();
        QCOMPARE(e.edit(1)->text(), "Zucca");
        QVERIFY(e.saveCancelEnabled());
        QCOMPARE(e.table()->state(), State::Editing);
        e.editor->close();
        // Neither closing wrote anything: the file still has the old name.
        QCOMPARE(e.storedNames()[0], "Zucchine");

        // The next search of a meal row saves it without a question.
        e.chooseByTyping(1, QStringLiteral("Mel"));
        QCOMPARE(e.storedNames()[0], "Zucca");
        QCOMPARE(e.table()->state(), State::Browsing);
        QCOMPARE(e.table()->fieldText(pastimo::FoodField::Alimento), "Mela");
        QVERIFY(e.boxes.boxes.empty());
        // As with the arrows, a change written by a move leaves the editor's buttons enabled.
        QVERIFY(e.saveCancelEnabled());
    }

    void refusedSaveKeepsTheTypedValues()
    {
        Editor e;
        e.showEditor();
        // The name is unique in the stored table.
        e.retype(1, QStringLiteral("Mela"));
        // A second value that is valid in itself, to see that it is neither lost nor written when
        // the name is refused.
        e.retype(7, QStringLiteral("12"));
        e.press(e.editor->btnsalva);

        QCOMPARE(e.boxes.boxes.size(), 1u);
        QVERIFY(!e.boxes.boxes[0].text.isEmpty());
        QCOMPARE(e.boxes.boxes[0].icon, BoxSpec::Icon::Stop);
        QCOMPARE(e.table()->state(), State::Editing);
        QCOMPARE(e.edit(1)->text(), "Mela");
        QCOMPARE(e.edit(7)->text(), "12");
        QVERIFY(e.saveCancelEnabled());
        QCOMPARE(e.storedNames(), kMenuNames);

        // Only the name is typed again. The 12 stored below is the one typed before the refusal,
        // so the refused save must have kept the whole record as it stood.
        e.retype(1, QStringLiteral("Zucca"));
        e.press(e.editor->btnsalva);
        QCOMPARE(e.boxes.boxes.size(), 1u);
        QCOMPARE(e.storedNames()[0], "Zucca");
        QCOMPARE(e.storedKcal("Zucca").value_or(-1), 12.0);
        QVERIFY(e.saveCancelDisabled());
    }

    void mainGridEnablesSaveWhileHidden()
    {
        // The editor exists but is not shown until near the end: the main window's grid works on
        // the shared table and reaches the editor's buttons all the same.
        Editor e;
        auto *grid = e.get<pastimo::FoodGrid>("DBGrid1");
        e.focus(grid);
        QTRY_VERIFY(grid->hasFocus());
        // A new record begun in the grid raises no after-edit event.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(e.table()->state(), State::Inserting);
        QVERIFY(e.saveCancelDisabled());
        // Moving off a new record in which nothing was typed drops it, and the table is back to
        // browsing.
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(e.table()->state(), State::Browsing);

        // Typing over a stored food is an edit, unlike Insert above, so this time the hidden
        // editor's buttons are enabled.
        QTest::keyClick(grid, 'Z');
        QCOMPARE(e.table()->state(), State::Editing);
        QVERIFY(e.saveCancelEnabled());
        e.showEditor();
        QVERIFY(e.saveCancelEnabled());
        // The letter typed in the grid has not reached the record, so the editor still shows the
        // stored name.
        QCOMPARE(e.edit(1)->text(), "Zucchine");
    }

    // Names that SQL, a format or an encoding could bend reach the file as they were typed or
    // pasted, and come back whole at the next start: in the lists, found by a meal row.
    void unusualNamesRoundTrip_data()
    {
        QTest::addColumn<QString>("entered");
        // QTest::keyClicks sends each character as Latin-1, so names with characters outside it
        // have to be pasted to arrive whole.
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("stored");
        // For names that must be stored exactly as entered. Only the overlong one below expects
        // something else.
        auto same = [](const char *name, QString text, bool pasted) {
            QTest::newRow(name) << text << pasted << text;
        };
        same("apostrophes", QStringLiteral("Caffe' d'orzo all''italiana"), false);
        same("double quotes", QStringLiteral("Torta \"della nonna\""), false);
        same("percent and underscore", QStringLiteral("Succo 100% _frutta_ %s %n"), false);
        same("SQL", QStringLiteral("Pane'); DROP TABLE alimenti; --"), false);
        same("backslashes", QStringLiteral("C:\\dieta\\pane\\0"), false);
        same("Cyrillic", QStringLiteral("Борщ со сметаной"), true);
        same("CJK", QStringLiteral("寿司 (sushi) 味噌汁"), true);
        same("Greek accents", QStringLiteral("Ψάρι, σχάρας"), true);
        // The e and the combining accent are two characters, and QString compares them as they
        // are: a name turned into the single letter é on its way would fail.
        same("decomposed accent", QStringLiteral("Cafe\u0301 decaffeinato"), true);
        same("emoji", QStringLiteral("🍕 Pizza margherita 🇮🇹"), true);
        // Each of these characters is one UTF-16 unit, so this name is exactly at the limit and
        // nothing may be cut.
        same("255 CJK characters", QString(255, QChar(0x5473)), true);
        // 300 pizzas are 600 UTF-16 units: cut to 255 units, never half a character.
        QString pizzas;
        for (int i = 0; i < 300; ++i)
            pizzas += QStringLiteral("🍕");
        // Each pizza takes two units, so 127 of them fill 254 and unit 255 would be the first half
        // of the 128th. That half is dropped too, which leaves 254.
        QTest::newRow("overlong emoji") << pizzas << true << pizzas.left(254);
    }

    void unusualNamesRoundTrip()
    {
        QFETCH(QString, entered);
        QFETCH(bool, pasted);
        QFETCH(QString, stored);
        Editor e;
        e.showEditor();
        e.press(e.editor->btnnuovo);
        e.edit(1)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(e.edit(1)->hasFocus());
        if (pasted) {
            QApplication::clipboard()->setText(entered);
            QTest::keyClick(e.edit(1), Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(e.edit(1), entered);
        }
        // The comma is the decimal separator here, so the file must hold 123.5.
        e.retype(7, QStringLiteral("123,5"));
        e.press(e.editor->btnsalva);
        QVERIFY(e.boxes.boxes.empty());
        // Compared with the whole list: the SQL-like name must not have harmed the other foods,
        // and the new one is stored once, at the end.
        QCOMPARE(e.storedNames(), kMenuNames + QStringList{stored});
        QCOMPARE(e.storedKcal(stored).value_or(-1), 123.5);
        QCOMPARE(e.edit(1)->text(), stored);

        // The next start: the name is in every list and a meal row finds it.
        e.editor.reset();
        Alimpers = nullptr;
        // The new form reads the file as a fresh start would. The assignment destroys the old one,
        // so Form1 has to be set to the new one, and the editor, which used the old form's data
        // source, had to go first.
        e.form = std::make_unique<TForm1>(e.path());
        Form1 = e.form.get();
        QVERIFY(e.form->foodNames()->stringList().contains(stored));
        QComboBox *list = e.list(1);
        e.focus(list->lineEdit());
        QTRY_VERIFY(list->lineEdit()->hasFocus());
        QApplication::clipboard()->setText(stored);
        QTest::keyClick(list->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(list->currentText(), stored);
        e.typeGrams(1, QStringLiteral("200"));
        // 200 g at 123.5 kcal per 100 g is 247, so the number came back from the file as whole as
        // the name did.
        QCOMPARE(e.kcal(1)->text(), QStringLiteral("247"));
        QCOMPARE(e.table()->fieldText(pastimo::FoodField::Alimento), stored);
        QVERIFY(e.boxes.boxes.empty());
    }

    // A text pasted into a number field is checked when the field is left like a typed one;
    // Escape then puts the stored value back and nothing reaches the file.
    void pastedTextIntoANumber()
    {
        Editor e;
        e.showEditor();
        e.edit(7)->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(e.edit(7)->hasFocus());
        // Everything is selected so that the paste replaces the 37 instead of being added to it.
        e.edit(7)->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("37 kcal"));
        QTest::keyClick(e.edit(7), Qt::Key_V, Qt::ControlModifier);
        // The field takes the letters without complaint; it is only leaving it, below, that checks
        // them.
        QCOMPARE(e.edit(7)->text(), "37 kcal");
        QTest::keyClick(e.edit(7), Qt::Key_Tab);
        QCOMPARE(e.boxes.boxes.size(), 1u);
        QCOMPARE(e.boxes.boxes[0].text,
                 "'37 kcal' is not a valid floating point value for field 'kcal100'");
        // The refusal keeps the focus in the field, which is why the Escape that follows reaches
        // it.
        QVERIFY(e.edit(7)->hasFocus());
        QTest::keyClick(e.edit(7), Qt::Key_Escape);
        QCOMPARE(e.edit(7)->text(), "37");
        e.press(e.editor->btnannulla);
        QCOMPARE(e.table()->state(), State::Browsing);
        QCOMPARE(e.storedKcal("Zucchine").value_or(-1), 37.0);
        QCOMPARE(e.boxes.boxes.size(), 1u);
    }

    // Last: it makes the program's own windows, which live as long as the application.
    void pendingChangeAtTheEnd()
    {
        QTemporaryDir dir;
        pastimo::fixture::writeFoods(dir.filePath(QStringLiteral("alimenti.db")), menuFoods());
        const QString before = QDir::currentPath();
        // The start-up code finds the foods in the current directory, so that is changed for the
        // call and put back before any check can leave the test.
        QDir::setCurrent(dir.path());
        pastimo::RecordingDialogs boxes;
        pastimo::setDecimalSeparator(',');
        auto *app = qobject_cast<pastimo::Application *>(QCoreApplication::instance());
        QVERIFY(app);
        const std::exception_ptr failure = pastimo::startUp(*app);
        QDir::setCurrent(before);
        QVERIFY(!failure);
        QVERIFY(Form1);
        QVERIFY(Alimpers);
        QVERIFY(!Alimpers->isVisible());
        QCOMPARE(Form1->table()->currentRow(), 0);
        QVERIFY(!Form1->table()->atEnd());
        // Reads the file afresh at each call, so every comparison below sees what has really been
        // written up to that point.
        auto stored = [&] {
            QStringList names;
            for (const pastimo::StoredFood &row :
                 pastimo::fixture::readFoods(dir.filePath(QStringLiteral("alimenti.db"))))
                names << row.values.name.value_or(QString());
            return names;
        };

        // Nothing changed: nothing to settle.
        app->terminate();
        QCOMPARE(stored(), kMenuNames);

        // A refused save is shown, then the question; "No" keeps the program open, the record
        // still being edited with the values typed.
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Alimpers->show();
        Alimpers->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Alimpers));
        // Found once and used again after the editor is closed and shown, because closing hides
        // the window and keeps its fields.
        auto *name = Alimpers->findChild<QLineEdit *>(QStringLiteral("DBEdit1"));
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, "Mela");
        Alimpers->close();
        // Queued before the main window is closed, since closing it is what tries the save and
        // asks the question.
        boxes.answers = {pastimo::Dialogs::Answer::No};
        Form1->close();
        QCOMPARE(boxes.boxes.size(), 2u);
        QCOMPARE(boxes.boxes[0].caption, "Orvi Pastimo 1.1");
        QCOMPARE(boxes.boxes[0].text, "Esiste già un alimento chiamato \"Mela\".");
        QCOMPARE(boxes.boxes[1].buttons, pastimo::BoxSpec::Buttons::YesNo);
        QVERIFY2(boxes.boxes[1].text.startsWith(
                     "La modifica dell'alimento \"Zucchine\" non si può salvare: Esiste già un "
                     "alimento chiamato \"Mela\"."),
                 qPrintable(boxes.boxes[1].text));
        // The answer kept the window open with the refused name still in the record, ready to be
        // corrected, and the file is as it was.
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->table()->fieldText(pastimo::FoodField::Alimento), "Mela");
        QCOMPARE(Form1->table()->state(), State::Editing);
        QCOMPARE(stored(), kMenuNames);

        // Corrected, the exit button saves it.
        Alimpers->show();
        Alimpers->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Alimpers));
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());
        name->selectAll();
        QTest::keyClicks(name, "Zucca");
        Alimpers->close();
        QTest::mouseClick(Form1->components().find<QWidget>(u"esci"), Qt::LeftButton);
        // Still the two boxes of the refused attempt: the exit button saved the corrected name
        // without a word.
        QCOMPARE(boxes.boxes.size(), 2u);
        QCOMPARE(Form1->table()->state(), State::Browsing);
        QCOMPARE(stored(), (QStringList{"Zucca"} + kMenuNames.mid(1)));

        // A new record that nobody filled in is dropped at the end.
        Alimpers->btnnuovo->click();
        // The new button was pressed by click(), which works although the editor is hidden, so the
        // program is about to end with an empty record pending.
        QCOMPARE(Form1->table()->state(), State::Inserting);
        Form1->close();
        QVERIFY(!Form1->isVisible());
        // No refusal and no question this time: an empty new record is not treated as a change
        // worth saving.
        QCOMPARE(boxes.boxes.size(), 2u);
        QCOMPARE(Form1->table()->state(), State::Browsing);
        QCOMPARE(stored().size(), kMenuNames.size());
    }
};

int main(int argc, char **argv)
{
    // Made before the tests because widgets need an application, and of the program's own class
    // because pendingChangeAtTheEnd() casts the instance to it.
    pastimo::Application app(argc, argv);
    TestEditor test;
    // The result is the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_editor.moc"
