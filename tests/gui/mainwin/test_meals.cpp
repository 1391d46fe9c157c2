// The meal rows and their totals, driven with keyboard and mouse on the real main window.
#include "MainWindowFixture.h"
#include "core/foods/Csv.h"
#include "core/foods/FoodTable.h"
#include "gui/foods/SearchBox.h"

#include <QAbstractItemView>

using namespace mainwin_test;

namespace {
// Name in the record under the table's cursor. The tests use it to see which record a row's lookup
// reached, apart from the text the row shows.
QString currentFood(const Window &w)
{
    return w.form->table()->fieldText(pastimo::FoodField::Alimento);
}

// The foods of the shipped table, with their kilocalories; the other values do not matter here.
std::vector<pastimo::FoodValues> shippedFoods()
{
    QFile file(QStringLiteral(PASTIMO_FOOD_CSV));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", PASTIMO_FOOD_CSV);
    const std::vector<pastimo::CsvRecord> records =
        pastimo::parseCsv(QString::fromUtf8(file.readAll()));
    std::vector<pastimo::FoodValues> foods;
    // Starts at 1 because record 0 holds the column headings.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const QStringList &cells = records[i].fields;
        bool ok = false;
        const double kcal = cells.at(6).toDouble(&ok);
        foods.push_back(kcalFood(cells.at(0), ok ? std::optional<double>(kcal) : std::nullopt));
    }
    return foods;
}

// Stored out of order on purpose for the arrow tests: the lists show banana, Cento, Dieci, Mela.
// The four kilocalorie values differ, so a figure at 100 g tells which food was computed.
std::vector<pastimo::FoodValues> arrowFoods()
{
    return {kcalFood(QStringLiteral("Mela"), 52), kcalFood(QStringLiteral("Dieci"), 10),
            kcalFood(QStringLiteral("banana"), 89), kcalFood(QStringLiteral("Cento"), 100)};
}
} // namespace

// Drives the rows as a user would and checks the chain from input to total: a chosen or typed food
// is looked up in the table, the grams scale its kilocalories per 100 g, and "Totale" (LMDButton1)
// adds the row figures into the meal labels. The lookup moves the one table cursor that the rows
// share, so many tests check currentFood() beside the row's text. Message boxes and beeps are
// counted by the Window fixture, which each test makes for itself.
class TestMeals : public QObject
{
    Q_OBJECT

private slots:
    // Follows one small day through the window: "Mela" has 52,5 kcal per 100 g, so 150 g give
    // 78,75, and "Zucchine" at 37 give 92,5 for 250 g.
    void workedExample()
    {
        Window w;
        w.chooseByTyping(1, QStringLiteral("Mel"));
        QCOMPARE(w.list(1)->currentText(), QStringLiteral("Mela"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("0")); // grams still "0"
        w.typeGrams(1, QStringLiteral("100"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("52,5"));
        w.typeGrams(1, QStringLiteral("150"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("78,75"));
        w.chooseByTyping(5, QStringLiteral("Zu"));
        w.typeGrams(5, QStringLiteral("250"));
        QCOMPARE(w.kcal(5)->text(), QStringLiteral("92,5"));

        // Row 1 belongs to breakfast and row 5 to lunch, so the day's total is 78,75 + 92,5 =
        // 171,25. Meals without a figure read "0", no longer "0,00".
        w.click("LMDButton1");
        QCOMPARE(w.label("colazione"), QStringLiteral("78,75"));
        QCOMPARE(w.label("pranzo"), QStringLiteral("92,5"));
        QCOMPARE(w.label("cena"), QStringLiteral("0"));
        QCOMPARE(w.label("condspunt"), QStringLiteral("0"));
        QCOMPARE(w.label("calorietot"), QStringLiteral("171,25"));
        QVERIFY(w.boxes.boxes.empty());

        // The totals do not follow the rows until the next "Totale".
        w.typeGrams(1, QStringLiteral("1"));
        QCOMPARE(w.label("colazione"), QStringLiteral("78,75"));
        // Deleting the last digit leaves the grams empty and the row at "0".
        QTest::keyClick(w.grams(1), Qt::Key_Backspace);
        QCOMPARE(w.grams(1)->text(), QString());
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("0"));
    }

    // Both ways of choosing must recompute the row at once, with the grams already there: 200 g of
    // "banana" at 89 kcal give 178.
    void choosingWithArrowKeysAndMouse()
    {
        Window w;
        w.grams(2)->setText(QStringLiteral("200"));
        w.focus(w.list(2));
        QTest::keyClick(w.list(2)->lineEdit(), Qt::Key_Down); // first item, "Acqua": no kcal
        QCOMPARE(w.list(2)->currentText(), QStringLiteral("Acqua"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("0"));
        QTest::keyClick(w.list(2)->lineEdit(), Qt::Key_Down); // "banana"
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("178"));
        QCOMPARE(currentFood(w), QStringLiteral("banana"));
        // A choice made in the popup by the mouse.
        w.list(2)->showPopup();
        QAbstractItemView *view = w.list(2)->view();
        // Index 3 in list order: Acqua 0, banana 1, Caffè 2, Cento 3.
        const QModelIndex cento = view->model()->index(3, 0);
        // The click goes to the viewport, as an item view receives its mouse events there, and
        // visualRect() is given in the same coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cento).center());
        QCOMPARE(w.list(2)->currentText(), QStringLiteral("Cento"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("200"));
    }

    // Up and Down after a choice made by typing move on from the food typed, as after a choice
    // with the mouse, and the row computes the food moved to. Keys reach the list as the
    // keyboard sends them (the list has the focus) or its text directly.
    void arrowsAfterTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("food");
        QTest::addColumn<QString>("kcal");
        const int up = Qt::Key_Up, down = Qt::Key_Down;
        QTest::newRow("ba, Down") << "ba" << QList<int>{down} << "Cento"
                                  << "100";
        QTest::newRow("ba, Down, Down") << "ba" << QList<int>{down, down} << "Dieci"
                                        << "10";
        QTest::newRow("BA, Page Down") << "BA" << QList<int>{Qt::Key_PageDown} << "Cento"
                                       << "100";
        QTest::newRow("me, Up") << "me" << QList<int>{up} << "Dieci"
                                << "10";
        QTest::newRow("ce, Up") << "ce" << QList<int>{up} << "banana"
                                << "89";
        QTest::newRow("ce, Down, Up") << "ce" << QList<int>{down, up} << "Cento"
                                      << "100";
        // At the ends there is nothing to move to: the food typed stays.
        QTest::newRow("ba, Up") << "ba" << QList<int>{up} << "banana"
                                << "89";
        QTest::newRow("Me, Down") << "Me" << QList<int>{down} << "Mela"
                                  << "52";
    }
    void arrowsAfterTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, food);
        QFETCH(QString, kcal);
        // Each route gets a window of its own, so that the second starts without the choice and
        // cursor left by the first.
        for (const bool toText : {false, true}) {
            Window w(arrowFoods());
            w.grams(3)->setText(QStringLiteral("100"));
            w.chooseByTyping(3, typed);
            // What was typed must still open the text, with only the rest filled in by completion:
            // for "BA" the comparison joins "BA" and "nana". Case is folded on both sides.
            QCOMPARE(w.list(3)->currentText().toCaseFolded(),
                     (typed + w.list(3)->currentText().mid(typed.size())).toCaseFolded());
            // The typed text must not have been added to the list as a fifth item.
            QCOMPARE(w.list(3)->count(), 4);
            for (int key : keys) {
                // The target is looked up again for each key, because a key may have moved the
                // focus.
                QWidget *target = toText ? w.list(3)->lineEdit() : QApplication::focusWidget();
                QTest::keyClick(target, Qt::Key(key));
            }
            const QString how = toText ? QStringLiteral(" (keys to the text)") : QString();
            QVERIFY2(w.list(3)->currentText().compare(food, Qt::CaseInsensitive) == 0,
                     qPrintable(w.list(3)->currentText() + how));
            QCOMPARE(w.kcal(3)->text(), kcal);
            // The shown text could be right while the lookup went elsewhere; the cursor proves
            // that the figure comes from this food's record.
            QCOMPARE(currentFood(w), food);
            QVERIFY(w.boxes.boxes.empty());
        }
    }

    // The same on the shipped table, in the order its list shows.
    void arrowsAfterTypingOnTheShippedTable()
    {
        Window w(shippedFoods());
        const QStringList names = w.form->foodNames()->stringList();
        const qsizetype banana = names.indexOf(QStringLiteral("Banana"));
        // indexOf() gives -1 for a missing name, and both neighbours must exist: Up needs an index
        // above 0, Down one below the last.
        QVERIFY(banana > 0 && banana + 1 < names.size());
        w.grams(1)->setText(QStringLiteral("100"));
        w.chooseByTyping(1, QStringLiteral("Banan"));
        QCOMPARE(w.list(1)->currentText(), QStringLiteral("Banana"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("65"));
        // With 100 g in the row, its figure equals the stored kilocalories per 100 g, so the two
        // texts can be compared directly. A failed check leaves only the lambda, but the test is
        // still marked as failed.
        auto expectRow = [&](qsizetype index) {
            QCOMPARE(w.list(1)->currentText(), names[index]);
            QCOMPARE(currentFood(w), names[index]);
            QCOMPARE(w.kcal(1)->text(), w.form->table()->fieldText(pastimo::FoodField::Kcal100));
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        expectRow(banana + 1);
        QVERIFY(names[banana + 1] != QStringLiteral("Banana"));
        // Typing the name again brings the row back to "Banana", so that Up starts from there and
        // not from the food Down had reached.
        w.chooseByTyping(1, QStringLiteral("banan"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        expectRow(banana - 1);
    }

    // A row finds its food whatever the letter case of its text, for every food of the table:
    // also one added or renamed after the lists were filled.
    void letterCaseForEveryFood_data()
    {
        QTest::addColumn<QString>("stored"); // added, or "Cento" renamed to it
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kcal"); // for 100 g
        QTest::newRow("added, as stored") << "Kiwi" << true << "Kiwi"
                                          << "61";
        QTest::newRow("added, lower case") << "Kiwi" << true << "kiwi"
                                           << "61";
        QTest::newRow("added, upper case") << "Kiwi" << true << "KIWI"
                                           << "61";
        QTest::newRow("added, accents") << "Ananas maturo" << true << "ANANAS MATURO"
                                        << "61";
        QTest::newRow("renamed in case only") << "CENTO" << false << "cento"
                                              << "100";
        QTest::newRow("renamed in case, as stored") << "CENTO" << false << "CENTO"
                                                    << "100";
        QTest::newRow("renamed to another name") << "Centodue" << false << "cento"
                                                 << "0";
        QTest::newRow("no such food") << "Kiwi" << true << "kiwis"
                                      << "0";
    }
    void letterCaseForEveryFood()
    {
        QFETCH(QString, stored);
        QFETCH(bool, added);
        QFETCH(QString, typed);
        QFETCH(QString, kcal);
        Window w;
        pastimo::FoodTable *t = w.form->table();
        // A new record is appended and filled; a rename first puts the cursor on "Cento" with
        // locate(), because edit() works on the current record.
        if (added) {
            t->append();
            t->setFieldText(pastimo::FoodField::Alimento, stored);
            t->setFieldText(pastimo::FoodField::Kcal100, QStringLiteral("61"));
        } else {
            QVERIFY(t->locate(QStringLiteral("Alimento"), QStringLiteral("Cento")));
            t->edit();
            t->setFieldText(pastimo::FoodField::Alimento, stored);
        }
        t->save();
        // Moves the cursor off the record just saved. Otherwise a row that merely read the current
        // record would seem to have found the food.
        t->first();
        w.chooseByTyping(4, typed);
        // Completion must have added nothing to the typed text, or another name would be looked up
        // than the one meant.
        QCOMPARE(w.list(4)->currentText().toCaseFolded(), typed.toCaseFolded());
        w.typeGrams(4, QStringLiteral("100"));
        QCOMPARE(w.kcal(4)->text(), kcal);
        // With "0" expected no food was found, so there is no record whose name could be compared.
        if (kcal != u"0")
            QCOMPARE(currentFood(w), stored);
    }

    // A pasted text holding a NUL character is named whole in the error box.
    void errorTextKeepsControlCharacters()
    {
        Window w;
        w.chooseByTyping(2, QStringLiteral("Cen"));
        // Three characters: 5, NUL, 0. Handled as a C string, the text would end after the 5 and
        // the message would lose its rest.
        const QString pasted = QStringLiteral("5") + QChar(0) + QStringLiteral("0");
        w.grams(2)->setText(pasted);
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].text, "'" + pasted + "' is not a valid floating point value.");
        QCOMPARE(pastimo::visibleText(w.boxes.boxes[0].text),
                 QStringLiteral("'5\u24000' is not a valid floating point value."));
    }

    // Ctrl+F (or F3) on a row's list: the search box under it; Down and Enter choose, and the row
    // computes as after a choice in the list; Escape changes nothing.
    void searchInARow()
    {
        Window w;
        w.typeGrams(7, QStringLiteral("200"));
        w.focus(w.list(7));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        // The search box is made as a child of the list, which is how it is found here and how its
        // absence is noticed later.
        auto *box = w.list(7)->findChild<pastimo::SearchBox *>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // "e" is inside Caffè (accent aside), Cento, Mela and Zucchine: in the lists' order.
        QTest::keyClicks(box->field(), QStringLiteral("e"));
        QCOMPARE(box->count()->text(), QStringLiteral("4 alimenti trovati."));
        // The first match, Caffè, is already current, so one Down leads to the second, Cento.
        QTest::keyClick(box->field(), Qt::Key_Down);
        QTest::keyClick(box->field(), Qt::Key_Return);
        QCOMPARE(w.list(7)->currentText(), QStringLiteral("Cento"));
        QCOMPARE(w.kcal(7)->text(), QStringLiteral("200"));
        QCOMPARE(currentFood(w), QStringLiteral("Cento"));
        // Waits for the box to be destroyed, not just hidden; otherwise the next findChild() could
        // return this old one.
        QTRY_VERIFY(!w.list(7)->findChild<pastimo::SearchBox *>()); // closed and gone

        w.focus(w.list(7));
        QTest::keyClick(w.list(7), Qt::Key_F3);
        box = w.list(7)->findChild<pastimo::SearchBox *>();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // "mela" would match a food, so the unchanged row below shows that Escape drops the match
        // and does not take it.
        QTest::keyClicks(box->field(), QStringLiteral("mela"));
        QTest::keyClick(box->field(), Qt::Key_Escape);
        QTRY_VERIFY(!w.list(7)->findChild<pastimo::SearchBox *>());
        QCOMPARE(w.list(7)->currentText(), QStringLiteral("Cento"));
        QCOMPARE(w.kcal(7)->text(), QStringLiteral("200"));
        QVERIFY(w.boxes.boxes.empty());
    }

    void keyFilter_data()
    {
        // Two grams fields, the first and the last row, stand for the rest, beside the three
        // number fields of the profile.
        QTest::addColumn<QString>("edit");
        for (const char *name : {"gr1", "gr19", "peso", "alt", "eta"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void keyFilter()
    {
        QFETCH(QString, edit);
        Window w;
        auto *e = w.get<QLineEdit>(edit);
        w.focus(e);
        // Puts the cursor at the end with nothing selected. With a selection, the accepted digit
        // would replace the text and Backspace would not restore it.
        e->end(false);
        const QString before = e->text();
        const int beepsBefore = w.beeps;
        for (const char *refused : {"a", ",", ".", "-", " ", "E"})
            QTest::keyClicks(e, QString::fromLatin1(refused));
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), before);
        // One beep for each refused key: six characters, Return and Ctrl+V make 8. The count is
        // taken as a difference from the value before the keys.
        QCOMPARE(w.beeps - beepsBefore, 8);
        QTest::keyClicks(e, QStringLiteral("7"));
        QCOMPARE(e->text(), before + QStringLiteral("7"));
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), before);
        // Still 8: neither the digit nor Backspace may beep, or correcting an entry would sound
        // like an error.
        QCOMPARE(w.beeps - beepsBefore, 8);
    }

    // Every digit goes in, silently, in each field that takes digits only.
    void digitsAccepted_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QChar>("digit");
        // Five fields and ten digits give 50 runs, named like "gr1 0", so a failure names both
        // field and digit.
        for (const char *name : {"gr1", "gr19", "peso", "alt", "eta"}) {
            for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
                QTest::addRow("%s %c", name, static_cast<char>(digit))
                    << QString::fromLatin1(name) << QChar(digit);
            }
        }
    }
    void digitsAccepted()
    {
        QFETCH(QString, edit);
        QFETCH(QChar, digit);
        Window w;
        auto *e = w.get<QLineEdit>(edit);
        w.focus(e);
        e->end(false);
        const QString before = e->text();
        QTest::keyClicks(e, QString(digit));
        QCOMPARE(e->text(), before + digit);
        // Counted from the making of the window, so taking the focus must be silent too.
        QCOMPARE(w.beeps, 0);
    }

    // Guards against matching rows by the beginning of their number: "gr1" also begins "gr10" to
    // "gr19". Those ten rows are filled first, then row 1 gets another food.
    void rowOneNeverTouchesRowsTenToNineteen()
    {
        Window w;
        for (int n = 10; n <= 19; ++n) {
            w.chooseByTyping(n, QStringLiteral("Cen"));
            w.typeGrams(n, QStringLiteral("10"));
            QCOMPARE(w.kcal(n)->text(), QStringLiteral("10"));
        }
        w.chooseByTyping(1, QStringLiteral("Olio"));
        w.typeGrams(1, QStringLiteral("10"));
        // "Olio d'oliva" has 884 kcal per 100 g, so 10 g give 88,4, a figure that could not be
        // mistaken for the 10 of the other rows.
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("88,4"));
        for (int n = 10; n <= 19; ++n) {
            QCOMPARE(w.grams(n)->text(), QStringLiteral("10"));
            QCOMPARE(w.kcal(n)->text(), QStringLiteral("10"));
        }
    }

    // Row 7 leaves the cursor on the oil. Typing grams in row 3 must look up that row's own food
    // again: coffee at 2 kcal gives 1 for 50 g, where the oil would give 442.
    void cursorFollowsTheRowBeingEdited()
    {
        Window w;
        w.chooseByTyping(3, QStringLiteral("Caf"));
        w.chooseByTyping(7, QStringLiteral("Olio"));
        QCOMPARE(currentFood(w), QStringLiteral("Olio d'oliva"));
        w.typeGrams(3, QStringLiteral("50"));
        QCOMPARE(w.kcal(3)->text(), QStringLiteral("1"));
        QCOMPARE(currentFood(w), QStringLiteral("Caffè"));
    }

    // A text that names no food shows "0", not the calories of the record under the cursor.
    void textNamingNoFood()
    {
        Window w;
        w.chooseByTyping(4, QStringLiteral("Olio"));
        QCOMPARE(currentFood(w), QStringLiteral("Olio d'oliva"));
        w.chooseByTyping(6, QStringLiteral("Pizza"));
        w.typeGrams(6, QStringLiteral("100"));
        QCOMPARE(w.kcal(6)->text(), QStringLiteral("0"));
        // A failed lookup leaves the cursor where it was, on the oil, which is why the row must
        // not simply read the current record.
        QCOMPARE(currentFood(w), QStringLiteral("Olio d'oliva"));
        // A food renamed after the lists were filled is no longer found either.
        w.chooseByTyping(8, QStringLiteral("Cen"));
        pastimo::FoodTable *t = w.form->table();
        // Edits the record under the cursor, which is "Cento" because row 8 has just chosen it.
        // Putting another lookup in between would rename a different food.
        t->edit();
        t->setFieldText(pastimo::FoodField::Alimento, QStringLiteral("Cento grammi"));
        t->save();
        w.typeGrams(8, QStringLiteral("100"));
        // The row still says "Cento". The stored "Cento grammi" begins with it, but only a whole
        // name counts as found.
        QCOMPARE(w.kcal(8)->text(), QStringLiteral("0"));
    }

    // Completion keeps the letters as typed and adds the rest, so the row shows "mela" while the
    // record found is "Mela".
    void completionInOtherLetterCase()
    {
        Window w;
        w.chooseByTyping(2, QStringLiteral("mel"));
        QCOMPARE(w.list(2)->currentText(), QStringLiteral("mela"));
        w.typeGrams(2, QStringLiteral("100"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("52,5"));
        QCOMPARE(currentFood(w), QStringLiteral("Mela"));
    }

    void mealMembership_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("meal");
        for (int n = 1; n <= 19; ++n) {
            // Rows 1 to 4, 5 to 9, 10 to 14 and 15 to 19; each row is tried alone, so the limits
            // 4, 5, 9, 10, 14 and 15 are covered.
            const char *meal = n <= 4    ? "colazione"
                               : n <= 9  ? "pranzo"
                               : n <= 14 ? "cena"
                                         : "condspunt";
            QTest::addRow("row %d", n) << n << QString::fromLatin1(meal);
        }
    }
    void mealMembership()
    {
        QFETCH(int, row);
        QFETCH(QString, meal);
        Window w;
        w.chooseByTyping(row, QStringLiteral("Cen"));
        w.typeGrams(row, QStringLiteral("100"));
        w.click("LMDButton1");
        // Exactly one label may show the 100. A row counted in two meals would show here, and one
        // counted twice in the day's total is caught by the check after the loop.
        for (const char *label : {"colazione", "pranzo", "cena", "condspunt"})
            QCOMPARE(w.label(label), QString::fromLatin1(label) == meal ? QStringLiteral("100")
                                                                        : QStringLiteral("0"));
        QCOMPARE(w.label("calorietot"), QStringLiteral("100"));
    }

    void pulisci()
    {
        Window w;
        w.chooseByTyping(1, QStringLiteral("Mel"));
        w.typeGrams(1, QStringLiteral("150"));
        w.chooseByTyping(12, QStringLiteral("Zu"));
        w.typeGrams(12, QStringLiteral("100"));
        w.grams(3)->setText(QString()); // already empty when "Pulisci" comes
        w.click("LMDButton1");
        // Clearing changes the text of 19 lists and 19 grams fields, and each change could start a
        // lookup; the cursor is noted to prove that none moved it.
        const QString cursorBefore = currentFood(w);

        w.click("LMDButton3");
        for (int n = 1; n <= 19; ++n) {
            // A cleared row is not a new one: its grams are empty instead of "0" and its
            // kilocalories read "0" instead of being empty.
            QCOMPARE(w.list(n)->currentText(), QString());
            QCOMPARE(w.grams(n)->text(), QString());
            QCOMPARE(w.kcal(n)->text(), QStringLiteral("0"));
        }
        for (const char *total : {"colazione", "pranzo", "cena", "condspunt", "calorietot"})
            QCOMPARE(w.label(total), QStringLiteral("0"));
        QCOMPARE(currentFood(w), cursorBefore);
        // The profile lists look empty but keep their chosen items; the profile stays.
        QCOMPARE(w.get<QComboBox>("corporatura")->currentText(), QString());
        QCOMPARE(w.get<QLineEdit>("alt")->text(), QStringLiteral("174"));
        // "Totale" on cleared rows must add up to "0" without an error box.
        w.click("LMDButton1");
        QCOMPARE(w.label("calorietot"), QStringLiteral("0"));
        QVERIFY(w.boxes.boxes.empty());
    }

    void pastedGramsThatAreNoNumber()
    {
        Window w;
        w.chooseByTyping(2, QStringLiteral("Mel"));
        w.typeGrams(2, QStringLiteral("10"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("5,25"));
        // insert() writes at the cursor, which stands after the typed "10", so the field becomes
        // "10a". The row keeps the figure of the last valid grams and reports the text.
        w.grams(2)->insert(QStringLiteral("a")); // pasting passes no key filter
        QCOMPARE(w.grams(2)->text(), QStringLiteral("10a"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("5,25"));
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].caption, QStringLiteral("Orvi Pastimo 1.1"));
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("'10a' is not a valid floating point value."));
        // A portion beyond the largest amount.
        w.chooseByTyping(3, QStringLiteral("Olio"));
        // At 884 kcal per 100 g this portion would come to 7,956,000,000,000,000 kcal. The grams
        // are a valid number, so the error is another one than for "10a", and the row falls to "0"
        // instead of keeping its figure.
        w.grams(3)->setText(QStringLiteral("900000000000000"));
        QCOMPARE(w.boxes.boxes.back().text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(w.kcal(3)->text(), QStringLiteral("0"));
        // Five thousand digits: no number, named whole; the row keeps its figure.
        const std::size_t before = w.boxes.boxes.size();
        w.grams(2)->setText(QString(5000, u'9'));
        QCOMPARE(w.boxes.boxes.size(), before + 1);
        QCOMPARE(w.boxes.boxes.back().text,
                 "'" + QString(5000, u'9') + "' is not a valid floating point value.");
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("5,25"));
        // A long text in a list names no food: the row counts nothing.
        w.list(2)->setEditText(QString(5000, u'M'));
        w.focus(w.grams(2));
        // Selecting the 5000 digits first lets the typed "1" replace them as a whole; the field
        // then holds "1" and "10", both valid, and no box is added.
        w.grams(2)->selectAll();
        QTest::keyClicks(w.grams(2), QStringLiteral("10"));
        QCOMPARE(w.kcal(2)->text(), QStringLiteral("0"));
        QCOMPARE(w.boxes.boxes.size(), before + 1);
    }

    // An error in one step of "Totale" leaves the earlier labels updated, the later unchanged.
    void totaleStopsAtTheFirstError()
    {
        Window w;
        w.chooseByTyping(1, QStringLiteral("Cen"));
        w.typeGrams(1, QStringLiteral("37"));
        w.chooseByTyping(5, QStringLiteral("Mel"));
        w.typeGrams(5, QStringLiteral("1"));
        QCOMPARE(w.kcal(5)->text(), QStringLiteral("0,525"));
        // With a point as separator the comma in "0,525" makes it unreadable, though the text was
        // valid when the row wrote it.
        pastimo::setDecimalSeparator('.');
        w.click("LMDButton1");
        // Restored right after the click and before the checks: the separator is not part of the
        // window, and a failing check would return and leave the point in force for later tests.
        pastimo::setDecimalSeparator(',');
        QCOMPARE(w.label("colazione"), QStringLiteral("37"));
        // Still the start text "0,00" and not a computed "0", so this label was not written at
        // all.
        QCOMPARE(w.label("pranzo"), QStringLiteral("0,00"));
        QCOMPARE(w.label("calorietot"), QStringLiteral("0,00"));
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w.boxes.boxes[0].text,
                 QStringLiteral("'0,525' is not a valid floating point value."));
    }
};

// As widgets need an application object, it is made before the tests and outlives them; the exit
// code is 0 only when qExec reports no failure.
int main(int argc, char **argv)
{
    pastimo::Application app(argc, argv);
    TestMeals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_meals.moc"
