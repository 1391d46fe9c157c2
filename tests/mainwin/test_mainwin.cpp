// The main window as it is made: controls, component order, start values, the food lists.
#include "MainWindowFixture.h"
#include "arith/Errors.h"
#include "foods/FoodTable.h"

#include <QCollator>
#include <QScrollArea>
#include <QScrollBar>

using namespace mainwin_test;

// Each test builds its own window or form over its own data, so the slots share no state and may
// run in any order.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void componentOrder()
    {
        Window w;
        QStringList expected{"Panel1", "Image1",        "Label2", "Label17", "info",
                             "esci",   "LMDScrollBox1", "Label4", "Label6",  "Label7",
                             "Label8", "Label5",        "Label1"};
        // Names go in by kind, not by row: rows(1, 14) adds ComboBox1 to ComboBox14, then gr1 to
        // gr14, then cal1 to cal14, 42 names in all. Rows 15 to 19 come after DBGrid1, hence the
        // range.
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
        rows(15, 19);
        expected << QStringList{
            "alimenti",         "alimentiAlimento", "alimentiedibile",     "alimentiAcqua",
            "alimentiProteine", "alimentiLipidi",   "alimentiCarboidrati", "alimentikcal100",
            "DataSource1"};
        // The comparison covers order as well as names, so a component made earlier or later than
        // expected fails here.
        QStringList actual;
        for (QObject *o : w.form->components().items())
            actual << o->objectName();
        QCOMPARE(actual, expected);
    }

    void rowControls()
    {
        Window w;
        for (int n = 1; n <= 19; ++n) {
            // The tag 100 + n ties the three controls of a row together: row 7 has 107 on its
            // list, grams and kcal boxes. The plain 100 of info and esci belongs to no row.
            QCOMPARE(pastimo::tagOf(w.list(n)), 100 + n);
            QCOMPARE(pastimo::tagOf(w.grams(n)), 100 + n);
            QCOMPARE(pastimo::tagOf(w.kcal(n)), 100 + n);
            QVERIFY(w.list(n)->isEditable());
            QVERIFY(!w.kcal(n)->isEnabled());
            QVERIFY(w.kcal(n)->isReadOnly());
            QCOMPARE(w.list(n)->width(), 313);
        }
        // The rows do not follow one even grid, so samples are pinned as numbers: in row 13 the
        // kcal box is one pixel below the grams box, in row 9 the list is two pixels below it.
        QCOMPARE(w.list(1)->geometry(), QRect(32, 41, 313, 21));
        QCOMPARE(w.grams(1)->geometry(), QRect(355, 41, 49, 21));
        QCOMPARE(w.grams(13)->geometry(), QRect(357, 409, 50, 21));
        QCOMPARE(w.kcal(13)->geometry(), QRect(419, 410, 50, 21));
        QCOMPARE(w.list(9)->geometry().top(), 271);
        QCOMPARE(w.grams(9)->geometry().top(), 269);
        QCOMPARE(pastimo::tagOf(w.get("info")), 100);
        QCOMPARE(pastimo::tagOf(w.get("esci")), 100);
    }

    void startValues()
    {
        Window w;
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Orvi Pastimo 1.0"));
        for (int n = 1; n <= 19; ++n) {
            // A combo box normally makes its first item current when it is filled; index -1 with
            // empty text shows that no food is chosen although the lists are full.
            QCOMPARE(w.list(n)->currentText(), QString());
            QCOMPARE(w.list(n)->currentIndex(), -1);
            QCOMPARE(w.grams(n)->text(), QStringLiteral("0"));
            QCOMPARE(w.kcal(n)->text(), QString());
        }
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

    void foodListsSortedAndIdentical()
    {
        Window w;
        // "banana" between "Acqua" and "Caffè" shows that letter case is ignored: by character
        // code it would come after "Zucchine".
        const QStringList sorted{"Acqua", "banana",       "Caffè",   "Cento",
                                 "Mela",  "Olio d'oliva", "Zucchine"};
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
        // Even rows end in their own number and are unique; odd rows can tie. Row 13 is "Mela 13"
        // and row 5995 is "MELA 13" (5995 % 13 = 2, 5995 % 997 = 13): they differ in case alone,
        // lie 5982 rows apart, and must keep that order.
        for (int i = 0; i < 12000; ++i) {
            // Every stem recurs across the table, many with repeated suffixes, so that ties meet
            // across the batches.
            const QString name = stems[i % stems.size()] + QStringLiteral(" %1").arg(i % 997) +
                                 (i % 2 ? QStringLiteral("") : QStringLiteral(" (%1)").arg(i));
            names << name;
            foods.push_back(kcalFood(name, i));
        }
        Window w(foods);

        QCollator collator(QLocale::system());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList expected = names;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return collator.compare(a, b) < 0;
        });
        // Counts neighbours that compare equal. Without enough of them an unstable merge could
        // still give the expected list, and the test would prove nothing about ties.
        int ties = 0;
        for (qsizetype i = 1; i < expected.size(); ++i)
            ties += collator.compare(expected[i - 1], expected[i]) == 0;
        QVERIFY(ties > 100);
        QCOMPARE(w.form->foodNames()->stringList(), expected);
    }

    void duplicateAndEmptyNames()
    {
        // Names are neither merged nor dropped: the two "Pera" rows both stay, and the empty name
        // is kept and sorts first. The column "%edibile" is quoted in the SQL because a bare name
        // cannot start with a percent sign.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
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

    void emptyTable()
    {
        // The explicit empty vector gives a table without rows, where a plain Window has seven
        // foods. The window must still open, with empty lists and the table at its end.
        Window w(std::vector<pastimo::FoodValues>{});
        QCOMPARE(w.list(1)->count(), 0);
        QVERIFY(w.form->table()->atEnd());
    }

    void missingDatabaseFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alimenti.db"));
        // The flag makes the test fail when the constructor throws nothing, since the checks
        // inside the handler would then never run.
        bool failed = false;
        try {
            TForm1 form(path);
        } catch (const pastimo::DatabaseError &e) {
            failed = true;
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("alimenti: ")),
                     e.what());
        }
        QVERIFY(failed);
        // Trying to open the database must not leave a new file behind under the missing name.
        QVERIFY(!QFile::exists(path));
    }

    void contentScrolls()
    {
        Window w;
        auto *area = w.get<QScrollArea>("LMDScrollBox1");
        // The sizes of the viewport and scroll bar are settled once the window is laid out and
        // shown, so they are read after it is exposed.
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        // At the design size the last rows are below the visible part.
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(w.list(19)->geometry().bottom() > area->viewport()->height());
    }

    void tabOrder()
    {
        Window w;
        // An editable combo box may have the focus itself or through its inner line edit, so a
        // child that holds the focus counts too.
        auto focused = [](QWidget *control) {
            QWidget *f = QApplication::focusWidget();
            return f == control || control->isAncestorOf(f);
        };
        w.focus(w.list(1));
        QVERIFY(focused(w.list(1)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(focused(w.list(2)));
        // Tab runs down the lists of rows 1 to 14 before it enters the grams column, so row 14's
        // list leads to row 1's grams box and not to its own.
        w.focus(w.list(14));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.grams(1));
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget is made. main is written out because
    // QTEST_MAIN would create Qt's own application class instead of this one.
    pastimo::Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwin.moc"
