// The main window as it is made: controls, component order, start values, the food lists.
#include "MainWindowFixture.h"
#include "arith/Errors.h"
#include "core/foods/FoodTable.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace mainwin_test;

// Builds the main window anew from test to test and reads back what construction left: component
// order, tags, geometry, start texts, food lists, focus order and the look of frames and
// drop-downs. The Window fixture holds the TForm1 in form, collects message boxes in boxes, and
// reaches controls by name or row number. A slot with a _data twin runs once for each row of that
// twin and fetches the row's columns by name. A failed QCOMPARE or QVERIFY returns from the slot
// at once, so a setting that outlives the window has to be put back before the checks.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // The order is compared as one list of 114 names, so a component that is added, dropped,
    // renamed or created earlier or later fails here even if the window looks the same.
    void componentOrder()
    {
        Window w;
        QStringList expected{"Panel1", "Image1",        "Label2", "Label17", "info",
                             "esci",   "LMDScrollBox1", "Label4", "Label6",  "Label7",
                             "Label8", "Label5",        "Label1"};
        // Appends names column by column, not row by row: rows(1, 14) gives ComboBox1 to
        // ComboBox14, then gr1 to gr14, then cal1 to cal14, 42 names in that order.
        auto rows = [&](int from, int to) {
            for (const char *prefix : {"ComboBox", "gr", "cal"})
                for (int n = from; n <= to; ++n)
                    expected << QString::fromLatin1(prefix) + QString::number(n);
        };
        rows(1, 14);
        expected << QStringList{
            "GroupBox2",   "cena",       "Label48",    "Label35",    "Label37", "Label38",
            "Label39",     "Label44",    "Label36",    "colazione",  "pranzo",  "condspunt",
            "calorietot",  "Label9",     "fabbisogno", "Label10",    "Label11", "Label12",
            "Label13",     "Label14",    "Label15",    "pesoideale", "Label16", "BMI",
            "LMDButton1",  "LMDButton2", "LMDButton3", "peso",       "alt",     "eta",
            "corporatura", "attivita",   "sesso",      "LMDButton4", "DBGrid1"};
        // The five snack rows come after the grid, apart from the fourteen meal rows, so their 15
        // names need a second call at this point of the list.
        rows(15, 19);
        expected << QStringList{
            "alimenti",         "alimentiAlimento", "alimentiedibile",     "alimentiAcqua",
            "alimentiProteine", "alimentiLipidi",   "alimentiCarboidrati", "alimentikcal100",
            "DataSource1"};
        QStringList actual;
        for (QObject *o : w.form->components().items())
            actual << o->objectName();
        QCOMPARE(actual, expected);
    }

    // The three controls of a row share one tag, 100 plus the row number: 101 for row 1, 119 for
    // row 19. The buttons "info" and "esci" carry plain 100, which belongs to no row.
    void rowControls()
    {
        Window w;
        for (int n = 1; n <= 19; ++n) {
            QCOMPARE(pastimo::tagOf(w.list(n)), 100 + n);
            QCOMPARE(pastimo::tagOf(w.grams(n)), 100 + n);
            QCOMPARE(pastimo::tagOf(w.kcal(n)), 100 + n);
            QVERIFY(w.list(n)->isEditable());
            // The kilocalories are output: the field is disabled as well as read-only, which also
            // keeps it out of the Tab chain that tabChain() walks.
            QVERIFY(!w.kcal(n)->isEnabled());
            QVERIFY(w.kcal(n)->isReadOnly());
            QCOMPARE(w.list(n)->width(), 313);
        }
        // Positions are pinned one by one because the rows do not follow an even grid: the grams
        // of row 13 start at x 357 and not 355, its kilocalories sit one pixel lower than its
        // grams, and the list of row 9 sits two pixels lower than its grams.
        QCOMPARE(w.list(1)->geometry(), QRect(32, 41, 313, 21));
        QCOMPARE(w.grams(1)->geometry(), QRect(355, 41, 49, 21));
        QCOMPARE(w.grams(13)->geometry(), QRect(357, 409, 50, 21));
        QCOMPARE(w.kcal(13)->geometry(), QRect(419, 410, 50, 21));
        QCOMPARE(w.list(9)->geometry().top(), 271);
        QCOMPARE(w.grams(9)->geometry().top(), 269);
        QCOMPARE(pastimo::tagOf(w.get("info")), 100);
        QCOMPARE(pastimo::tagOf(w.get("esci")), 100);
    }

    // Start values differ from cleared ones. Here the grams read "0" and the kilocalories are
    // empty, while "Pulisci" leaves the grams empty and the kilocalories at "0".
    void startValues()
    {
        Window w;
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Orvi Pastimo 1.0"));
        for (int n = 1; n <= 19; ++n) {
            QCOMPARE(w.list(n)->currentText(), QString());
            // An empty text alone would not prove that nothing is chosen, as an editable list can
            // show a text unlike its current item; index -1 does.
            QCOMPARE(w.list(n)->currentIndex(), -1);
            QCOMPARE(w.grams(n)->text(), QStringLiteral("0"));
            QCOMPARE(w.kcal(n)->text(), QString());
        }
        // The totals start as "0,00" but an empty meal reads "0" once "Totale" has run, so the two
        // texts tell an untouched label from a computed one.
        for (const char *total : {"colazione", "pranzo", "cena", "condspunt", "calorietot"})
            QCOMPARE(w.label(total), QStringLiteral("0,00"));
        for (const char *result : {"fabbisogno", "pesoideale", "BMI"})
            QCOMPARE(w.label(result), QStringLiteral("0"));
        QCOMPARE(w.get<QLineEdit>("alt")->text(), QStringLiteral("174"));
        QCOMPARE(w.get<QLineEdit>("peso")->text(), QStringLiteral("85"));
        QCOMPARE(w.get<QLineEdit>("eta")->text(), QStringLiteral("30"));
        QCOMPARE(w.get<QComboBox>("corporatura")->currentText(), QStringLiteral("Media"));
        QCOMPARE(w.get<QComboBox>("attivita")->currentText(), QStringLiteral("Moderata"));
        QVERIFY(w.boxes.boxes.empty());
    }

    // The order is the alphabet's, not that of character codes: "banana" stands between "Acqua"
    // and "Caffè", where a plain code comparison would put it after "Zucchine" for its small b.
    void foodListsSortedAndIdentical()
    {
        Window w;
        const QStringList sorted{"Acqua", "banana",       "Caffè",   "Cento",
                                 "Mela",  "Olio d'oliva", "Zucchine"};
        // Each of the 19 lists is read item by item, so one list filled differently from the rest
        // is caught.
        for (int n = 1; n <= 19; ++n) {
            QStringList items;
            for (int i = 0; i < w.list(n)->count(); ++i)
                items << w.list(n)->itemText(i);
            QCOMPARE(items, sorted);
        }
        // The profile lists keep their own items.
        QCOMPARE(w.get<QComboBox>("corporatura")->count(), 4);
        QCOMPARE(w.get<QComboBox>("attivita")->count(), 3);
        QCOMPARE(w.get<QComboBox>("attivita")->itemText(2), QStringLiteral("Pesante"));
        // Filling walked the table to its end.
        QVERIFY(w.form->table()->atEnd());
    }

    // A large table is sorted in batches, some on a helper thread, and the batches merged: the
    // result must be the order of one sort of the whole, names equal but for letter case keeping
    // their order in the table even when they fall in different batches.
    void largeTableSortedAsOneList()
    {
        QStringList names;
        std::vector<pastimo::FoodValues> foods;
        const QStringList stems{"Mela",  "mela",  "MELA",      "Mèla",  "Pane",
                                "pane'", "Caffè", "caffe",     "Zuppa", "zuppa di farro",
                                "Ñoqui", "Öl",    "10 Cereali"};
        // For i = 13 the name is "Mela 13" and for i = 5995 it is "MELA 13": 5995 % 13 is 2, the
        // third stem, and 5995 % 997 is 13. The two tie when case is ignored and lie nearly 6000
        // records apart, so the earlier one must come out first. Even numbers add "(i)", which
        // makes their names unique.
        for (int i = 0; i < 12000; ++i) {
            // Every stem recurs across the table, many with repeated suffixes, so that ties meet
            // across the batches.
            const QString name = stems[i % stems.size()] + QStringLiteral(" %1").arg(i % 997) +
                                 (i % 2 ? QStringLiteral("") : QStringLiteral(" (%1)").arg(i));
            names << name;
            foods.push_back(kcalFood(name, i));
        }
        Window w(foods);

        // The collator has to use the same locale and case rule as the order under test, or the
        // two lists would differ for reasons unrelated to batching.
        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = names;
        // The sort must be stable: std::sort may leave tied names in either order, and the
        // expected list would then say nothing about the table order of ties.
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return collator.compare(a, b) < 0;
        });
        // Counts neighbours that compare equal, starting at index 1 because each name is held
        // against the one before it. Without enough ties the comparison below would pass even if
        // merging lost their order.
        int ties = 0;
        for (qsizetype i = 1; i < expected.size(); ++i)
            ties += collator.compare(expected[i - 1], expected[i]) == 0;
        QVERIFY(ties > 100);
        QCOMPARE(w.form->foodNames()->stringList(), expected);
    }

    // Names are neither merged nor dropped: the two records called "Pera" give two items, and the
    // record with an empty name gives an empty item, which sorts first.
    void duplicateAndEmptyNames()
    {
        // Declaration order matters here: locals are destroyed in reverse, so the form goes first,
        // then the dialogs, and the directory holding its database file last.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        // The column name "%edibile" is quoted inside the SQL because a percent sign cannot stand
        // in a bare identifier.
        pastimo::fixture::writeDatabase(
            path,
            QStringLiteral("CREATE TABLE alimenti (Alimento VARCHAR(255), \"%edibile\" DOUBLE, "
                           "Acqua DOUBLE, Proteine DOUBLE, Lipidi DOUBLE, Carboidrati DOUBLE, "
                           "kcal100 DOUBLE)"),
            {kcalFood("Pera", 1), kcalFood("Mela", 2), kcalFood("", 3), kcalFood("Pera", 4)});
        pastimo::RecordingDialogs boxes;
        TForm1 form(path);
        auto *list = form.components().find<QComboBox>(u"ComboBox19");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        QCOMPARE(items, (QStringList{"", "Mela", "Pera", "Pera"}));
    }

    // The vector is spelled out to ask for a table without records; a Window made without
    // arguments has the foods of menuFoods(). With nothing to walk, the table must still report
    // its end.
    void emptyTable()
    {
        Window w(std::vector<pastimo::FoodValues>{});
        QCOMPARE(w.list(1)->count(), 0);
        QVERIFY(w.form->table()->atEnd());
    }

    // The path lies in a fresh directory where no file was written, so opening the table has to
    // fail inside the TForm1 constructor.
    void missingDatabaseFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        // Only a DatabaseError sets the flag. A constructor that returns normally leaves it false
        // and fails below, and an exception of another type leaves the slot uncaught.
        bool failed = false;
        try {
            TForm1 form(path);
        } catch (const pastimo::DatabaseError &e) {
            failed = true;
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("alimenti: ")),
                     e.what());
        }
        QVERIFY(failed);
        // The failed opening must leave no empty database behind, which a later start could take
        // for a real one.
        QVERIFY(!QFile::exists(path));
    }

    // The window has to be shown and exposed first, since the scroll bar's range and the
    // viewport's height are settled by the layout of a visible window.
    void contentScrolls()
    {
        Window w;
        auto *area = w.get<QScrollArea>("LMDScrollBox1");
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        // At the design size the last rows are below the visible part.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(w.list(19)->geometry().bottom() > area->viewport()->height());
    }

    // The whole Tab chain, whichever sex is checked: the sex group is one stop, on its checked
    // button, between "Pulisci" and the height.
    void tabChain_data()
    {
        QTest::addColumn<bool>("female");
        QTest::newRow("M checked") << false;
        QTest::newRow("F checked") << true;
    }
    void tabChain()
    {
        QFETCH(bool, female);
        Window w;
        QRadioButton *sex = radio(w, female ? "F" : "M");
        sex->setChecked(true);
        // The chain runs down a column before it moves to the next: the lists of rows 1 to 14,
        // then their grams, then buttons and profile, and the same pattern again for rows 15 to
        // 19. It holds 53 names, so 52 moves are checked.
        QStringList chain{"info", "esci"};
        for (int n = 1; n <= 14; ++n)
            chain << QStringLiteral("ComboBox%1").arg(n);
        for (int n = 1; n <= 14; ++n)
            chain << QStringLiteral("gr%1").arg(n);
        chain << "LMDButton1"
              << "LMDButton2"
              << "LMDButton3"
              << "sesso"
              << "alt"
              << "peso"
              << "eta"
              << "corporatura"
              << "attivita"
              << "LMDButton4"
              << "diario" // the diary's button, beside "Calcola"
              << "DBGrid1";
        for (int n = 15; n <= 19; ++n)
            chain << QStringLiteral("ComboBox%1").arg(n);
        for (int n = 15; n <= 19; ++n)
            chain << QStringLiteral("gr%1").arg(n);
        chain << "info"; // round again

        // Two names need their own way. "diario" is looked up as a child widget, as it is not
        // among the components listed in componentOrder(), and "sesso" stands for the checked
        // button, so focus on the other button would be reported as "other".
        auto control = [&](const QString &name) -> QWidget * {
            if (name == u"diario")
                return w.form->findChild<QWidget *>(name);
            return name == u"sesso" ? sex : w.get<QWidget>(name);
        };
        // Focus may rest on a widget inside a control, such as a part of the grid, so an ancestor
        // counts as a match. The fallback texts name the class of an unexpected widget for the
        // failure message.
        auto focusedName = [&] {
            QWidget *f = QApplication::focusWidget();
            for (const QString &name : chain)
                if (f == control(name) || control(name)->isAncestorOf(f))
                    return name;
            return f ? QStringLiteral("other (%1)").arg(f->metaObject()->className())
                     : QStringLiteral("nothing");
        };
        w.focus(control(chain.front()));
        QCOMPARE(focusedName(), chain.front());
        for (qsizetype i = 1; i < chain.size(); ++i) {
            if (chain[i - 1] == u"DBGrid1") {
                // Tab moves between the grid's cells: the chain goes on with the first Tab stop
                // after the grid.
                QWidget *grid = control(chain[i - 1]);
                QWidget *next = grid;
                // Walks Qt's focus chain past the grid's own children and past widgets that Tab
                // would skip: those without Tab focus, the disabled and the hidden. With the chain
                // above it must stop at ComboBox15.
                do
                    next = next->nextInFocusChain();
                while (grid->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) ||
                       !next->isEnabled() || !next->isVisible());
                next->setFocus(Qt::TabFocusReason);
            } else {
                // The key goes to whatever has the focus now, so each step starts where the last
                // one ended and a wrong stop shows at once, with both names in the message.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QVERIFY2(focusedName() == chain[i],
                     qPrintable(QStringLiteral("after %1: %2, expected %3")
                                    .arg(chain[i - 1], focusedName(), chain[i])));
        }
        // Passing through the group with Tab must not change which button is checked.
        QVERIFY(sex->isChecked());
    }

    // The scrolling area only scrolls: a click on its empty space leaves the focus where it was.
    void scrollAreaTakesNoFocus()
    {
        Window w;
        auto *area = w.get<QScrollArea>("LMDScrollBox1");
        QCOMPARE(area->focusPolicy(), Qt::NoFocus);
        auto *grid = w.get<QWidget>("DBGrid1");
        w.focus(grid);
        QTRY_VERIFY(grid->hasFocus() || grid->isAncestorOf(QApplication::focusWidget()));
        // The exact widget is remembered, which may be a child of the grid, so that even a move
        // within the grid would be noticed.
        QWidget *before = QApplication::focusWidget();
        // Left of the rows, below the first meal's caption: nothing there.
        QTest::mouseClick(area->widget(), Qt::LeftButton, {}, QPoint(10, 300));
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // The frames' top lines run through their titles: nothing inside a frame is crossed by its
    // line, and the sex buttons stand inside their frame.
    void groupFramesHoldTheirControls_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QStringList>("inside");
        QTest::newRow("totals") << QStringLiteral("GroupBox2")
                                << QStringList{"Label48", "Label38", "colazione", "DBGrid1"};
        QTest::newRow("sex") << QStringLiteral("sesso") << QStringList{"M", "F"};
    }
    void groupFramesHoldTheirControls()
    {
        QFETCH(QString, frame);
        QFETCH(QStringList, inside);
        Window w;
        auto *box = w.get<QWidget>(frame);
        // The frame alone, without the controls on it.
        QImage image(box->size(), QImage::Format_RGB32);
        image.fill(box->palette().color(QPalette::Window));
        box->render(&image, {}, {}, QWidget::DrawWindowBackground);
        const QRgb background = box->palette().color(QPalette::Window).rgb();
        // Rows where the frame draws a line across the right half, clear of the title.
        QList<int> lines;
        for (int y = 0; y < image.height(); ++y) {
            int marked = 0;
            // For a box 200 pixels wide, x runs from 100 to 195 and the limit is (100 - 4) * 3 / 4
            // = 72, so a row needs at least 73 marked pixels. The side borders mark far fewer and
            // are not taken for lines.
            for (int x = image.width() / 2; x < image.width() - 4; ++x)
                marked += image.pixel(x, y) != background;
            if (marked > (image.width() / 2 - 4) * 3 / 4)
                lines << y;
        }
        // Fewer than two lines would mean that top and bottom are the same or missing, and front()
        // on an empty list is not allowed.
        QVERIFY2(lines.size() >= 2, qPrintable(QStringLiteral("lines at %1").arg(lines.size())));
        const int top = lines.front();
        const int bottom = lines.back();
        // A top line that runs through the title lies within the first text height of the box.
        QVERIFY2(top < box->fontMetrics().height(), qPrintable(QString::number(top)));
        for (const QString &name : inside) {
            QWidget *control =
                name.size() == 1 ? radio(w, name.toLatin1().constData()) : w.get<QWidget>(name);
            const QRect r = control->geometry();
            // The geometry is relative to the control's parent, so it can be held against image
            // rows when that parent is the frame. The extra pixel at the top leaves room for a
            // line two pixels thick.
            QVERIFY2(r.top() > top + 1 && r.bottom() < bottom,
                     qPrintable(QStringLiteral("%1 at %2..%3, frame lines at %4 and %5")
                                    .arg(name)
                                    .arg(r.top())
                                    .arg(r.bottom())
                                    .arg(top)
                                    .arg(bottom)));
        }
    }

    // The open drop-down shows the foods as the list shows its text: blue and bold.
    void dropDownInTheRowsLook()
    {
        Window w;
        QComboBox *list = w.list(3);
        w.focus(list);
        list->showPopup();
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->font().bold(), true);
        QCOMPARE(view->font().pixelSize(), list->lineEdit()->font().pixelSize());
        const QImage items = view->viewport()->grab().toImage();
        int blue = 0, dark = 0;
        // The first item is not the highlighted one unless chosen; look at the rows below it.
        const int from = view->visualRect(view->model()->index(1, 0)).top();
        for (int y = from; y < items.height(); ++y) {
            for (int x = 0; x < items.width(); ++x) {
                const QColor c = items.pixelColor(x, y);
                // Full blue (0, 0, 255) counts as blue and black as dark. White and the pale edge
                // pixels of smoothed letters, such as (128, 128, 255), count as neither.
                if (c.blue() > 160 && c.red() < 120 && c.green() < 120)
                    ++blue;
                else if (c.blue() < 90 && c.red() < 90 && c.green() < 90)
                    ++dark;
            }
        }
        list->hidePopup();
        // The list's own text keeps its blue.
        QCOMPARE(list->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 255));
        // Dark pixels must stay under a tenth of the blue ones: with 200 blue, at most 19 dark.
        QVERIFY2(blue > 50 && dark < blue / 10,
                 qPrintable(QStringLiteral("blue %1, dark %2").arg(blue).arg(dark)));
    }

    // An error of the creation handler is shown as any handler's, and the window is made.
    void creationHandlerErrorIsNotFatal()
    {
        // The step is set on the class, as it must be in place before a window exists. It
        // therefore also outlives this window.
        TForm1::setCreationStep(
            [] { throw pastimo::DatabaseError("alimenti: Lettura non riuscita"); });
        // Declared outside the try block so the window can be examined afterwards; a constructor
        // that throws leaves the pointer empty, which the check below reports.
        std::unique_ptr<Window> w;
        try {
            w = std::make_unique<Window>();
        } catch (...) {
        }
        // Clearing the step comes before the first check, because a failing check returns from the
        // slot and later windows would throw as well.
        TForm1::setCreationStep({});
        QVERIFY2(w, "the window was not made");
        QCOMPARE(w->boxes.boxes.size(), std::size_t(1));
        QCOMPARE(w->boxes.boxes[0].caption, QStringLiteral("Orvi Pastimo 1.1"));
        // The box adds the closing full stop to the text that was thrown.
        QCOMPARE(w->boxes.boxes[0].text, QStringLiteral("alimenti: Lettura non riuscita."));
        QCOMPARE(w->boxes.boxes[0].icon, pastimo::BoxSpec::Icon::Stop);
        // The lists were filled before the error, and the rows work.
        QCOMPARE(w->list(1)->count(), int(menuFoods().size()));
        w->chooseByTyping(1, QStringLiteral("Cen"));
        w->typeGrams(1, QStringLiteral("50"));
        // "Cento" has 100 kcal per 100 g, so 50 g give 50.
        QCOMPARE(w->kcal(1)->text(), QStringLiteral("50"));
    }

private:
    // Finds a button by its visible text inside the group "sesso". A text without a button ends
    // the program through qFatal, so callers need no null check.
    static QRadioButton *radio(const Window &w, const char *text)
    {
        for (auto *button : w.get<QWidget>(QStringLiteral("sesso"))->findChildren<QRadioButton *>())
            if (button->text() == QLatin1String(text))
                return button;
        qFatal("no radio button %s", text);
    }
};

// The application object must exist before the first widget is made. qExec then runs the private
// slots in the order they are declared, and its result, 0 when nothing failed, becomes the exit
// code.
int main(int argc, char **argv)
{
    pastimo::Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwin.moc"
