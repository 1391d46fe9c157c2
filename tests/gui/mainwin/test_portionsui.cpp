// Household portions in the windows: the food editor's portions panel (add, change, delete, a
// food renamed or deleted), and a meal row's portions by Ctrl+G and its context menu, which set
// the row's grams and kilocalories.
#include "MainWindowFixture.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/AlipersU.h"
#include "gui/foods/DataSource.h"
#include "gui/foods/Navigator.h"
#include "gui/foods/PortionsPanel.h"
#include "gui/mainwin/PortionsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace mainwin_test;
using pastimo::BoxSpec;
using pastimo::Currency;
using pastimo::Dialogs;
using pastimo::extras::Portion;

namespace {

// Runs the real windows and checks both what they show and what reaches the database. Each test
// makes an Editor, which adds the food editor and a second database connection to the main window
// of the fixture, Window. Portions are put in the file first, then the widgets are driven by
// simulated clicks and keys, and the outcome is read back from the widgets or over the second
// connection. Message boxes and dialogs arrive in the fixture's boxes member, so an answer or an
// onDialog handler has to be set before the action that opens one.
Currency amount(const char *text)
{
    return pastimo::ParseCurrency(text);
}

// Types any text as key presses carrying it, letters beyond ASCII and emoji too.
void typeText(QWidget *widget, const QString &text)
{
    // Goes by code point, not by QChar: 🥛 takes two UTF-16 units and has to arrive in one key
    // event, not as two halves.
    for (const char32_t c : text.toUcs4()) {
        // Below 0x80 a char holds the whole code point. Anything above, such as è or ☕, would be
        // cut short by the cast, so it travels as the event's text with no key of its own.
        if (c < 0x80)
            QTest::keyClick(widget, char(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                Qt::NoModifier);
    }
}

// The main window with the editor made after it, as at start-up, and a connection of the
// test's own on the same file.
struct Editor : Window
{
    std::unique_ptr<TAlimpers> editor;
    pastimo::Connection db;

    Editor()
    {
        // The editor takes the main window's data source, so both windows work on the same current
        // record.
        editor = std::make_unique<TAlimpers>(form->dataSource());
        Alimpers = editor.get();
        // Read and write without the create flag: the database file has to exist by now.
        db.open(path(), SQLITE_OPEN_READWRITE);
    }
    ~Editor()
    {
        // The editor goes first, while Alimpers still points to it, and then the global is cleared
        // so that no later test finds a dead window there. The Window base, whose data source the
        // editor uses, is destroyed only after this body.
        editor.reset();
        Alimpers = nullptr;
    }
    void put(const QString &food, const QString &name, const char *g, const QString &source = {})
    {
        // Writes past the user interface. The tests call it before showing the editor or choosing
        // a row's food, so the portions are in place when the windows read them.
        pastimo::extras::putPortion(db, food, {name, amount(g), source});
    }
    std::vector<Portion> stored(const QString &food) const
    {
        // Reads over the test's own connection. SQLite shows it only what another connection has
        // committed, so a portion merely displayed in the panel doesn't count as saved.
        return pastimo::extras::portionsOf(db, food);
    }
    pastimo::FoodTable *table() const { return form->table(); }
    pastimo::PortionsPanel *panel() const
    {
        // The panel and its fields are found by object name, so renaming those objects in the
        // windows means changing these lookups too.
        return editor->findChild<pastimo::PortionsPanel *>(QStringLiteral("PortionsPanel"));
    }
    QComboBox *names() const { return panel()->findChild<QComboBox *>("portionNames"); }
    QLineEdit *portionGrams() const { return panel()->findChild<QLineEdit *>("portionGrams"); }
    void showEditor()
    {
        editor->show();
        editor->activateWindow();
        // Keyboard focus settles only in an active window, and the tests that type rely on it.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    }
    void press(QWidget *button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Types a portion's name and grams into the panel and presses "Salva".
    void typePortion(const QString &name, const QString &g)
    {
        // Both fields are emptied before typing, because keys add to what is there: 180 typed
        // after a loaded 200 would otherwise give 200180.
        names()->lineEdit()->clear();
        typeText(names()->lineEdit(), name);
        portionGrams()->clear();
        QTest::keyClicks(portionGrams(), g);
        press(panel()->findChild<QToolButton *>("portionSave"));
    }
    QLineEdit *edit(int n) const
    {
        return editor->findChild<QLineEdit *>(QStringLiteral("DBEdit%1").arg(n));
    }
};

} // namespace

class TestPortionsUi : public QObject
{
    Q_OBJECT

private slots:
    void panelFollowsTheRecord()
    {
        Editor e;
        e.put("Zucchine", "1 porzione", "200", "LARN");
        e.put("Zucchine", "1 zucchina media", "150");
        e.put("Mela", "1 frutto medio", "182");
        e.showEditor();
        QCOMPARE(e.panel()->food(), "Zucchine");
        QCOMPARE(e.names()->count(), 2);
        // The 150 g portion is current although it was put second and its name sorts after "1
        // porzione".
        QCOMPARE(e.names()->currentText(), "1 zucchina media");
        QCOMPARE(e.portionGrams()->text(), "150");
        // After the specified controls in the Tab chain: reached from the last of them before
        // the chain comes back to the first.
        QWidget *next = e.editor->btnannulla->nextInFocusChain();
        // The focus chain is a ring. Stopping at the first edit field or at the editor itself ends
        // the walk even when the panel isn't reached, and the comparison below then fails.
        while (next != e.names() && next != e.edit(1) && next != e.editor.get())
            next = next->nextInFocusChain();
        QCOMPARE(next, e.names());
        QVERIFY(!e.panel()->accessibleName().isEmpty());
        QVERIFY(!e.names()->toolTip().isEmpty());
        // It stands clear of the editor's controls.
        for (QWidget *w : e.editor->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only direct children are compared, since their geometries share the editor's
            // coordinates. Hidden ones are passed over, which works only once the editor is shown.
            if (w != e.panel() && w->isVisible())
                QVERIFY2(!w->geometry().intersects(e.panel()->geometry()),
                         qPrintable(w->objectName()));
        }

        e.press(e.editor->up);
        QCOMPARE(e.panel()->food(), "Mela");
        QCOMPARE(e.names()->count(), 1);
        QCOMPARE(e.portionGrams()->text(), "182");
        e.press(e.editor->btnnuovo);
        // Portions are filed under a stored food's name, which a new record doesn't have yet.
        // Cancelling goes back to Mela and enables the panel again.
        QVERIFY(!e.panel()->isEnabled());
        e.press(e.editor->btnannulla);
        QVERIFY(e.panel()->isEnabled());
        QCOMPARE(e.panel()->food(), "Mela");
    }

    void addChangeDelete_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // part of the message; empty when saved

        QTest::newRow("plain") << "1 cucchiaio"
                               << "10"
                               << "";
        QTest::newRow("decimals") << "1 cucchiaino"
                                  << "4,5"
                                  << "";
        QTest::newRow("quotes") << "1 fetta \"alta\" d'autore"
                                << "30"
                                << "";
        QTest::newRow("hash") << "#1 porzione #"
                              << "50"
                              << "";
        QTest::newRow("accents") << "1 porzione più grande è già"
                                 << "120"
                                 << "";
        // One emoji of a single UTF-16 unit and one of two, so both lengths must survive typing,
        // saving and reading back.
        QTest::newRow("emoji") << "1 tazza ☕ 🥛"
                               << "244"
                               << "";
        QTest::newRow("zero") << "1 fetta"
                              << "0"
                              << "più di zero";
        QTest::newRow("negative") << "1 fetta"
                                  << "-3"
                                  << "più di zero";
        // One gram above the limit of 5000 that the message names.
        QTest::newRow("absurd") << "1 fetta"
                                << "5001"
                                << "5000 grammi";
        QTest::newRow("no amount") << "1 fetta"
                                   << "tanti"
                                   << "non è un peso";
        // The name is only blanks while the grams are valid, so the refusal can come from the name
        // alone.
        QTest::newRow("no name") << "   "
                                 << "30"
                                 << "nome della porzione";
    }

    void addChangeDelete()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Editor e;
        e.showEditor();
        e.typePortion(name, typed);
        // A refused entry gives exactly one Stop box and writes nothing. The steps for changing
        // and deleting need a saved portion, so the test ends here.
        if (!refusal.isEmpty()) {
            QCOMPARE(e.boxes.boxes.size(), 1u);
            QCOMPARE(e.boxes.boxes[0].icon, BoxSpec::Icon::Stop);
            QVERIFY2(e.boxes.boxes[0].text.contains(refusal), qPrintable(e.boxes.boxes[0].text));
            QVERIFY(e.stored("Zucchine").empty());
            return;
        }
        QVERIFY(e.boxes.boxes.empty());
        std::vector<Portion> stored = e.stored("Zucchine");
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].name, name);
        QCOMPARE(stored[0].grams, amount(typed.toUtf8().constData()));
        // The saved portion stays the current one. The next step depends on this, as it retypes
        // the grams but not the name.
        QCOMPARE(e.names()->currentText(), name);

        // Changed: the same name with other grams.
        e.portionGrams()->clear();
        QTest::keyClicks(e.portionGrams(), "77");
        // Return in the grams field saves just as the button does.
        QTest::keyClick(e.portionGrams(), Qt::Key_Return);
        stored = e.stored("Zucchine");
        // Still one portion: saving under an existing name replaces its grams and doesn't add a
        // second entry.
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].grams, amount("77"));

        // Deleted.
        e.press(e.panel()->findChild<QToolButton *>("portionRemove"));
        QVERIFY(e.stored("Zucchine").empty());
        QCOMPARE(e.names()->count(), 0);
        // Removing a portion asks for no confirmation, unlike deleting a food.
        QVERIFY(e.boxes.boxes.empty());
    }

    void changedGramsLoseTheSource()
    {
        Editor e;
        e.put("Zucchine", "1 porzione", "200", "LARN 2014");
        e.showEditor();
        // Saving the same 200 g again must keep the source. This tells a real change of grams, as
        // to 180 below, from a save that would clear the source every time.
        e.typePortion("1 porzione", "200");
        QCOMPARE(e.stored("Zucchine")[0].source, "LARN 2014");
        e.typePortion("1 porzione", "180");
        QCOMPARE(e.stored("Zucchine")[0].source, "");
    }

    // The file keeps a food's portions under its name through the editor's rename and delete.
    void renameAndDeleteKeepThemInStep()
    {
        Editor e;
        e.put("Zucchine", "1 porzione", "200");
        e.put("Zucchine", "1 zucchina media", "150");
        e.put("Mela", "1 frutto medio", "182");
        e.showEditor();
        const QString renamed = QStringLiteral("Zucchine \"lunghe\" #2 più 🥒");
        e.edit(1)->setFocus();
        QTRY_VERIFY(e.edit(1)->hasFocus());
        // Selecting the old name makes the first key replace it; otherwise the new name would be
        // joined to it.
        e.edit(1)->selectAll();
        typeText(e.edit(1), renamed);
        // While the name is being changed the portions stay those of the stored name.
        QCOMPARE(e.panel()->food(), "Zucchine");
        e.press(e.editor->btnsalva);
        QVERIFY(e.boxes.boxes.empty());
        // Both portions have moved: none is left under the old name and two are found under the
        // new one.
        QVERIFY(e.stored("Zucchine").empty());
        QCOMPARE(e.stored(renamed).size(), 2u);
        QCOMPARE(e.panel()->food(), renamed);
        QCOMPARE(e.names()->count(), 2);

        // Deleting a food asks first, and the answer must be queued before the click that opens
        // the question.
        e.boxes.answers.push_back(Dialogs::Answer::Ok);
        e.press(e.editor->btndelete);
        QVERIFY(e.stored(renamed).empty());
        QCOMPARE(e.stored("Mela").size(), 1u);
        // Compared with the table's current record and not with a fixed name, so the test doesn't
        // depend on which food follows the deleted one.
        QCOMPARE(e.panel()->food(), e.table()->storedFieldText(pastimo::FoodField::Alimento));
    }

    void ctrlGSetsTheRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("portion"); // in the list, ordered by grams
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expectedGrams"); // empty: left as it was
        QTest::addColumn<QString>("expectedKcal");

        // Olio d'oliva: 884 kcal per 100 g; 1 cucchiaino 4,5 g, 1 cucchiaio 10 g.
        QTest::newRow("one spoon") << 1 << 1 << "1"
                                   << "10"
                                   << "88,4";
        QTest::newRow("half a spoon") << 1 << 1 << "½"
                                      << "5"
                                      << "44,2";
        QTest::newRow("one and a half") << 7 << 1 << "1½"
                                        << "15"
                                        << "132,6";
        // 3 × 4,5 g = 13,5 g, and 884 × 13,5 / 100 = 119,34 kcal.
        QTest::newRow("three teaspoons") << 15 << 0 << "3"
                                         << "13,5"
                                         << "119,34";
        QTest::newRow("typed comma") << 19 << 1 << "2,5"
                                     << "25"
                                     << "221";
        // A decimal point is accepted as well as a comma, but results are shown with a comma: 0,5
        // × 4,5 g = 2,25 g.
        QTest::newRow("typed point") << 2 << 0 << "0.5"
                                     << "2,25"
                                     << "19,89";
        QTest::newRow("not a count") << 1 << 1 << "due"
                                     << ""
                                     << "";
        QTest::newRow("zero") << 1 << 1 << "0"
                              << ""
                              << "";
    }

    void ctrlGSetsTheRow()
    {
        QFETCH(int, row);
        QFETCH(int, portion);
        QFETCH(QString, count);
        QFETCH(QString, expectedGrams);
        QFETCH(QString, expectedKcal);
        Editor e;
        // The heavier portion is put first on purpose: in the list, index 0 must still be the 4,5
        // g cucchiaino and index 1 the 10 g cucchiaio.
        e.put("Olio d'oliva", "1 cucchiaio", "10", "LARN");
        e.put("Olio d'oliva", "1 cucchiaino", "4,5");
        e.chooseByTyping(row, QStringLiteral("Olio"));
        QCOMPARE(e.list(row)->currentText(), "Olio d'oliva");
        // Kept for the refused counts, which must leave the row exactly as it was.
        const QString before = e.grams(row)->text();
        const QString kcalBefore = e.kcal(row)->text();
        QString shown;
        bool accepted = false;
        // Plays the user: picks a portion, enters the count and presses OK. The cast is unchecked,
        // so it holds only while Ctrl+G opens a PortionsDialog here.
        e.boxes.onDialog = [&](QDialog &d) {
            auto &dialog = static_cast<pastimo::PortionsDialog &>(d);
            dialog.list()->setCurrentRow(portion);
            dialog.count()->setEditText(count);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
            // The label and the result are copied out while the dialog still exists; the checks
            // run after it has closed.
            shown = dialog.findChild<QLabel *>("portionResult")->text();
            accepted = dialog.result() == QDialog::Accepted;
            return dialog.result();
        };
        // From the grams field of the row.
        e.focus(e.grams(row));
        QTest::keyClick(e.grams(row), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(e.boxes.dialogTitles.size(), 1u);
        QCOMPARE(e.boxes.dialogTitles[0], "Porzioni di Olio d'oliva");
        // Holds for refused counts too: the dialog explains them in its own result label, without
        // a message box.
        QVERIFY(e.boxes.boxes.empty());
        if (expectedGrams.isEmpty()) {
            QVERIFY(!accepted);
            QVERIFY2(shown.contains(u"porzioni"), qPrintable(shown));
            QCOMPARE(e.grams(row)->text(), before);
            QCOMPARE(e.kcal(row)->text(), kcalBefore);
            return;
        }
        QVERIFY(accepted);
        QCOMPARE(shown, expectedGrams + " g");
        QCOMPARE(e.grams(row)->text(), expectedGrams);
        QCOMPARE(e.kcal(row)->text(), expectedKcal);
    }

    // A row's food without portions, or no food at all, is told in Italian; nothing changes.
    void rowWithoutPortions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("no portions") << "Zucc"
                                     << "«Zucchine» non ha porzioni";
        QTest::newRow("empty row") << ""
                                   << "Scegli prima un alimento";
        QTest::newRow("unknown food") << "Zzz"
                                      << "«Zzz» non è un alimento";
    }

    void rowWithoutPortions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Editor e;
        e.put("Mela", "1 frutto medio", "182");
        if (!typed.isEmpty())
            e.chooseByTyping(3, typed);
        else
            e.focus(e.list(3)->lineEdit());
        // Sent to whichever widget has the focus, so the same line serves a row with a typed food
        // and an empty one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(e.boxes.boxes.size(), 1u);
        QVERIFY2(e.boxes.boxes[0].text.contains(message), qPrintable(e.boxes.boxes[0].text));
        QVERIFY(e.boxes.dialogTitles.empty());
        QCOMPARE(e.grams(3)->text(), "0");
    }

    // "Porzioni…" in the context menu of the row's food list and grams field.
    void contextMenuEntry_data()
    {
        QTest::addColumn<bool>("onGrams");
        QTest::newRow("food list") << false;
        QTest::newRow("grams field") << true;
    }

    void contextMenuEntry()
    {
        QFETCH(bool, onGrams);
        Editor e;
        e.put("Mela", "1 frutto medio", "182");
        e.chooseByTyping(5, QStringLiteral("Mel"));
        // Accepts the dialog untouched, so the row gets the defaults: one time the only portion,
        // 182 g.
        e.boxes.onDialog = [&](QDialog &d) {
            d.accept();
            return d.result();
        };
        QLineEdit *target = onGrams ? e.grams(5) : e.list(5)->lineEdit();
        // Emits the signal directly in place of a right click. The menu has to open without
        // blocking, or the emit wouldn't return to the lines that look for it.
        emit target->customContextMenuRequested(QPoint(5, 5));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QAction *entry = menu->findChild<QAction *>("portionsAction");
        QVERIFY(entry);
        QVERIFY(entry->text().startsWith(u"Porzioni…"));
        // The entry is triggered after its menu is closed, so closing must not destroy the action
        // at once.
        menu->close();
        entry->trigger();
        QCOMPARE(e.grams(5)->text(), "182");
        // Mela has 52,5 kcal per 100 g.
        QCOMPARE(e.kcal(5)->text(), "95,55");
    }
};

// Supplies main() with a QApplication and runs the private slots, each once per row where a slot
// of the same name ending in _data gives rows.
QTEST_MAIN(TestPortionsUi)
#include "test_portionsui.moc"
