// The diary on the real windows: days saved and put back, the summary, the last composition.
#include "MainWindowFixture.h"
#include "diary/DiaryFile.h"
#include "diarywin/DiarySession.h"
#include "diarywin/DiaryWindow.h"
#include "foods/FoodTable.h"
#include "platform/ChoiceComboBox.h"
#include "platform/Controls.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>

using namespace mainwin_test;
using pastimo::DiaryWindow;
using Answer = pastimo::Dialogs::Answer;

namespace {

// Per 100 g: Edibile, Acqua, Proteine, Lipidi, Carboidrati, kcal.
std::vector<pastimo::FoodValues> diaryFoods()
{
    return {
        food(QStringLiteral("Pane"), {100, 30, 8, 1, 50, 250}),
        food(QStringLiteral("Pollo"), {100, 70, 20, 5, 0, 125}),
        food(QStringLiteral("Olio"), {100, 0, 0, 100, 0, 900}),
        food(QStringLiteral("Mela"), {90, 85, 0.2, 0.1, 10, 52.5}),
        food(QStringLiteral("Caffè \"ristretto\" #1"), {100, 98, 0.1, 0, 0, 2}),
    };
}

const QDate kDay(2026, 12, 15);

struct DiaryFixture : Window
{
    DiaryFixture()
        : Window(diaryFoods())
    {
    }
    DiaryWindow *diary()
    {
        DiaryWindow *window = form->diary().showWindow();
        return window;
    }
    QString diaryPath() const { return dir.filePath(QStringLiteral("diario.db")); }
    // A row composed by typing, then the window's composition saved under the date.
    DiaryWindow *composeAndSave(int row, const QString &typed, const QString &grams,
                                QDate date = kDay)
    {
        chooseByTyping(row, typed);
        typeGrams(row, grams);
        DiaryWindow *window = diary();
        window->setSaveDate(date);
        window->saveDay();
        return window;
    }
    QRadioButton *radio(const char *text) const
    {
        for (auto *r : form->findChildren<QRadioButton *>())
            if (r->text() == QLatin1String(text))
                return r;
        return nullptr;
    }
    void type(const char *name, const QString &text)
    {
        auto *edit = get<QLineEdit>(QString::fromLatin1(name));
        edit->setText(text);
    }
    // The summary's cells of the row whose first cell reads `first`.
    static QStringList summaryRow(DiaryWindow *window, const QString &first,
                                  const char *table = "riepilogo")
    {
        auto *t = window->findChild<QTableWidget *>(QString::fromLatin1(table));
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, 0) && t->item(r, 0)->text() == first) {
                QStringList cells;
                for (int c = 1; c < t->columnCount(); ++c)
                    cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
                return cells;
            }
        }
        return {QStringLiteral("no row %1").arg(first)};
    }
};

// The text of a PDF, as pdftotext reads it.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Planned
{
    int row;
    QString typed;
    QString food;
    QString grams;
};

} // namespace

class TestDiary : public QObject
{
    Q_OBJECT
private slots:
    void init() { QDir().mkpath(QDir::tempPath()); }

    // Every row and every profile input comes back as it was saved, and the rows compute.
    void saveThenOpenRoundTrips()
    {
        DiaryFixture w;
        const std::vector<Planned> plan = {
            {1, QStringLiteral("Pan"), QStringLiteral("Pane"), QStringLiteral("80")},
            {4, QStringLiteral("Caf"), QStringLiteral("Caffè \"ristretto\" #1"),
             QStringLiteral("30")},
            {9, QStringLiteral("Me"), QStringLiteral("Mela"), QStringLiteral("200")},
            {14, QStringLiteral("Pol"), QStringLiteral("Pollo"), QStringLiteral("150")},
            {19, QStringLiteral("Ol"), QStringLiteral("Olio"), QStringLiteral("10")},
        };
        for (const Planned &p : plan) {
            w.chooseByTyping(p.row, p.typed);
            w.typeGrams(p.row, p.grams);
            QCOMPARE(w.list(p.row)->currentText(), p.food);
        }
        // A name the table does not hold stays as typed.
        w.chooseByTyping(7, QStringLiteral("Polenta di nonna"));
        w.typeGrams(7, QStringLiteral("120"));
        w.radio("F")->setChecked(true);
        w.type("alt", QStringLiteral("160"));
        w.type("peso", QStringLiteral("55"));
        w.type("eta", QStringLiteral("42"));
        w.get<pastimo::ChoiceComboBox>(QStringLiteral("corporatura"))->chooseByUser(0);
        w.get<pastimo::ChoiceComboBox>(QStringLiteral("attivita"))->chooseByUser(2);
        w.click("LMDButton4");
        w.click("LMDButton1");
        const pastimo::Composition saved = w.form->composition();
        QStringList shownKcal;
        for (int n = 1; n <= 19; ++n)
            shownKcal << w.kcal(n)->text();
        QCOMPARE(w.kcal(9)->text(), QStringLiteral("105"));
        QCOMPARE(w.kcal(7)->text(), QStringLiteral("0"));
        const QStringList results{w.label("fabbisogno"), w.label("pesoideale"), w.label("BMI"),
                                  w.label("calorietot")};

        DiaryWindow *diary = w.diary();
        diary->setSaveDate(kDay);
        diary->saveDay();
        QVERIFY(QFile::exists(w.diaryPath()));
        QVERIFY(w.boxes.boxes.empty());

        // Another composition in the window, then the day back over it (after a question).
        w.click("LMDButton3");
        w.radio("M")->setChecked(true);
        w.type("alt", QStringLiteral("190"));
        w.get<pastimo::ChoiceComboBox>(QStringLiteral("corporatura"))->chooseByUser(3);
        w.chooseByTyping(2, QStringLiteral("Ol"));
        w.typeGrams(2, QStringLiteral("5"));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        w.boxes.answers = {Answer::Yes};
        diary->openChosen();
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QVERIFY(w.boxes.boxes[0].text.contains(QStringLiteral("non è salvata")));

        QVERIFY(w.form->composition().sameInputs(saved));
        for (int n = 1; n <= 19; ++n) {
            QCOMPARE(w.list(n)->currentText(), saved.rows[std::size_t(n - 1)].food);
            QCOMPARE(w.grams(n)->text(), saved.rows[std::size_t(n - 1)].grams);
            // An empty row shows "0" once its grams have been set, as typing them would.
            if (shownKcal[n - 1].isEmpty())
                QVERIFY(w.kcal(n)->text().isEmpty() || w.kcal(n)->text() == u"0");
            else
                QCOMPARE(w.kcal(n)->text(), shownKcal[n - 1]);
        }
        QVERIFY(w.radio("F")->isChecked());
        QVERIFY(!w.radio("M")->isChecked());
        QCOMPARE(w.get<QLineEdit>(QStringLiteral("alt"))->text(), QStringLiteral("160"));
        QCOMPARE(w.get<pastimo::ChoiceComboBox>(QStringLiteral("corporatura"))->chosenIndex(), 0);
        QCOMPARE(w.get<pastimo::ChoiceComboBox>(QStringLiteral("attivita"))->chosenIndex(), 2);
        QCOMPARE((QStringList{w.label("fabbisogno"), w.label("pesoideale"), w.label("BMI"),
                              w.label("calorietot")}),
                 results);

        // Opened just now: opening again asks nothing.
        w.boxes.boxes.clear();
        diary->openChosen();
        QVERIFY(w.boxes.boxes.empty());
    }

    // A food changed or deleted after saving: the day keeps its figures; put back into the
    // window, the row computes from the table as it is now.
    void deletedFoodKeepsTheDaysFigures()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(5, QStringLiteral("Me"), QStringLiteral("200"));

        pastimo::FoodTable *table = w.form->table();
        QVERIFY(table->locate(QStringLiteral("alimento"), QStringLiteral("Mela")));
        table->remove();
        QVERIFY(!table->locate(QStringLiteral("alimento"), QStringLiteral("Mela")));

        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Mela")),
                 (QStringList{"200", "105", "0,4", "0,2", "20,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale giornata")),
                 (QStringList{"", "105", "0,4", "0,2", "20,0"}));

        w.click("LMDButton3");
        w.boxes.answers = {Answer::Yes};
        diary->openChosen();
        QCOMPARE(w.list(5)->currentText(), QStringLiteral("Mela"));
        QCOMPARE(w.kcal(5)->text(), QStringLiteral("0"));
        // Still the day's own figures in the diary.
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Mela"))[1], QStringLiteral("105"));
    }

    // Saving over a date that holds a day asks; "No" keeps the day as it was.
    void replacingADayAsks()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("100"));
        QVERIFY(w.boxes.boxes.empty());

        w.typeGrams(1, QStringLiteral("300"));
        w.boxes.answers = {Answer::No};
        diary->saveDay();
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        QVERIFY(w.boxes.boxes[0].text.contains(QStringLiteral("martedì 15 dicembre 2026")));
        QCOMPARE(w.form->diary().file().day(kDay)->rows[0].grams, QStringLiteral("100"));

        w.boxes.answers = {Answer::Yes};
        diary->saveDay();
        QCOMPARE(w.boxes.boxes.size(), std::size_t(2));
        QCOMPARE(w.form->diary().file().day(kDay)->rows[0].grams, QStringLiteral("300"));
        QCOMPARE(w.form->diary().file().days().size(), std::size_t(1));

        // Deleting asks too.
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        w.boxes.answers = {Answer::No};
        diary->removeChosen();
        QVERIFY(w.form->diary().file().hasDay(kDay));
        w.boxes.answers = {Answer::Yes};
        diary->removeChosen();
        QVERIFY(!w.form->diary().file().hasDay(kDay));
        QCOMPARE(diary->chosenEntry(), DiaryWindow::Entry::Current);
    }

    // A small day worked by hand.
    //   Pane 80 g:  250 kcal, P 8, L 1, C 50 per 100 g -> 200 kcal, P 6,4, L 0,8, C 40
    //   Pollo 150 g: 125 kcal, P 20, L 5, C 0          -> 187,5 kcal, P 30, L 7,5, C 0
    //   Olio 10 g: 900 kcal, L 100                     -> 90 kcal, L 10
    //   Day: 477,5 kcal, P 36,4, L 18,3, C 40.
    //   Energy of the macronutrients: 4 x 36,4 + 9 x 18,3 + 3,75 x 40 = 145,6 + 164,7 + 150 = 460,3
    //   Shares: P 145,6 / 460,3 = 31,63 %, L 164,7 / 460,3 = 35,78 % (above 35),
    //           C 150 / 460,3 = 32,59 % (below 45).
    //   Proteins against 0,9-1,8 g per kg of 55 kg: 49,5-99 g; 36,4 g is below.
    //   Requirement 2000 kcal: 477,5 - 2000 = -1522,5 kcal, -76,125 % -> "-76,1".
    void workedDay()
    {
        DiaryFixture w;
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("80"));
        w.chooseByTyping(5, QStringLiteral("Pol"));
        w.typeGrams(5, QStringLiteral("150"));
        w.chooseByTyping(15, QStringLiteral("Ol"));
        w.typeGrams(15, QStringLiteral("10"));
        w.type("peso", QStringLiteral("55"));
        pastimo::setCaption(w.get<QLabel>(QStringLiteral("fabbisogno")), QStringLiteral("2000"));

        DiaryWindow *diary = w.diary();
        diary->chooseEntry(DiaryWindow::Entry::Current);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane")),
                 (QStringList{"80", "200", "6,4", "0,8", "40,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale pranzo")),
                 (QStringList{"", "187,5", "30,0", "7,5", "0,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale cena")),
                 (QStringList{"", "0", "0,0", "0,0", "0,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale giornata")),
                 (QStringList{"", "477,5", "36,4", "18,3", "40,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Proteine"), "quote"),
                 (QStringList{"36,4", "31,6 %", "49,5–99,0 g", "sotto"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Lipidi"), "quote"),
                 (QStringList{"18,3", "35,8 %", "20–35 %", "sopra"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Carboidrati"), "quote"),
                 (QStringList{"40,0", "32,6 %", "45–60 %", "sotto"}));
        QCOMPARE(diary->findChild<QLabel *>(QStringLiteral("fabbisognoConfronto"))->text(),
                 QStringLiteral("Fabbisogno 2000 kcal, mangiate 477,5 kcal: differenza "
                                "-1522,5 kcal (-76,1 %)"));
    }

    // Ending with a composition not saved keeps it without a question; the next run starts
    // with empty rows and the diary puts it back.
    void lastCompositionKeptAtTheEnd()
    {
        QTemporaryDir dir;
        const QString foods = dir.filePath(QStringLiteral("alimenti.db"));
        const QString diaryPath = dir.filePath(QStringLiteral("diario.db"));
        pastimo::fixture::writeFoods(foods, diaryFoods());
        pastimo::RecordingDialogs boxes;
        pastimo::setDecimalSeparator(',');
        {
            TForm1 form(foods);
            // Nothing composed: nothing kept, and no diary file made.
            form.diary().keepLastAtEnd();
            QVERIFY(!QFile::exists(diaryPath));
            auto *list =
                form.components().find<pastimo::ChoiceComboBox>(QStringLiteral("ComboBox3"));
            list->chooseByUser(list->findText(QStringLiteral("Pollo")));
            form.components()
                .find<QLineEdit>(QStringLiteral("gr3"))
                ->setText(QStringLiteral("250"));
            form.components()
                .find<QLineEdit>(QStringLiteral("peso"))
                ->setText(QStringLiteral("70"));
            form.diary().keepLastAtEnd();
            QVERIFY(QFile::exists(diaryPath));
        }
        TForm1 form(foods);
        auto *list = form.components().find<QComboBox>(QStringLiteral("ComboBox3"));
        QCOMPARE(list->currentText(), QString());
        DiaryWindow *diary = form.diary().showWindow();
        diary->chooseEntry(DiaryWindow::Entry::Last);
        QCOMPARE(diary->chosenEntry(), DiaryWindow::Entry::Last);
        diary->openChosen();
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(list->currentText(), QStringLiteral("Pollo"));
        QCOMPARE(form.components().find<QLineEdit>(QStringLiteral("cal3"))->text(),
                 QStringLiteral("312,5"));
        QCOMPARE(form.components().find<QLineEdit>(QStringLiteral("peso"))->text(),
                 QStringLiteral("70"));
        // Put back and not changed since: nothing new to keep.
        const QDateTime before = QFileInfo(diaryPath).lastModified();
        form.diary().keepLastAtEnd();
        QCOMPARE(QFileInfo(diaryPath).lastModified(), before);
        delete diary;
    }

    // Keeping fails (a folder in the file's place): the end goes on, the folder stays.
    void lastCompositionThatCannotBeKept()
    {
        DiaryFixture w;
        QVERIFY(QDir().mkpath(w.diaryPath()));
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.form->diary().keepLastAtEnd();
        QVERIFY(QFileInfo(w.diaryPath()).isDir());
    }

    // A file that is no diary: the window says so and offers nothing that writes; the file
    // stays as it was, and the rest of the program works.
    void notADiary()
    {
        DiaryFixture w;
        const QByteArray garbage("this is no diary, just some bytes\n");
        {
            QFile f(w.diaryPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        DiaryWindow *diary = w.diary();
        auto *notice = diary->findChild<QLabel *>(QStringLiteral("avviso"));
        QVERIFY(notice->isVisibleTo(diary));
        QVERIFY(notice->text().contains(QStringLiteral("diario")));
        QVERIFY(!diary->findChild<QPushButton *>(QStringLiteral("salvaGiornata"))->isEnabled());
        QVERIFY(!diary->findChild<QPushButton *>(QStringLiteral("eliminaGiornata"))->isEnabled());
        diary->saveDay();
        w.form->diary().keepLastAtEnd();
        QFile f(w.diaryPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("100"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("250"));
    }

    // The button and Ctrl+D open the diary.
    void openedByButtonAndKey()
    {
        DiaryFixture w;
        auto *button = w.form->findChild<QPushButton *>(QStringLiteral("diario"));
        QVERIFY(button);
        QVERIFY(!button->toolTip().isEmpty());
        QVERIFY(!button->accessibleName().isEmpty());
        w.focus(w.grams(3));
        QTest::keyClick(w.grams(3), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(w.form->diary().window());
        QTRY_VERIFY(w.form->diary().window()->isVisible());
        QCOMPARE(w.grams(3)->text(), QStringLiteral("0"));
        QCOMPARE(w.beeps, 0);
        // The whole window on the screen's free area, whatever the screen.
        DiaryWindow *diary = w.form->diary().window();
        const QRect free = diary->screen()->availableGeometry();
        QVERIFY2(free.contains(diary->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                  .arg(diary->x())
                                                                  .arg(diary->y())
                                                                  .arg(diary->width())
                                                                  .arg(diary->height())
                                                                  .arg(free.width())
                                                                  .arg(free.height())));
        diary->close();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(diary->isVisible());
    }

    // Ctrl+P in the main window: the print preview of the composition shown, printed here to a
    // PDF file through Qt's printer.
    void printFromTheMainWindow()
    {
        DiaryFixture w;
        w.chooseByTyping(5, QStringLiteral("Pol"));
        w.typeGrams(5, QStringLiteral("150"));
        const QString pdf = w.dir.filePath(QStringLiteral("stampa.pdf"));
        w.boxes.onDialog = [&](QDialog &dialog) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
            if (!preview)
                return int(QDialog::Rejected);
            preview->printer()->setOutputFormat(QPrinter::PdfFormat);
            preview->printer()->setOutputFileName(pdf);
            preview->findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        };
        w.focus(w.grams(5));
        QTest::keyClick(w.grams(5), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(w.boxes.dialogTitles, std::vector<QString>{QStringLiteral("Anteprima di stampa")});
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Giornata corrente")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Pollo")));
        QVERIFY(text.contains(QStringLiteral("187,5")));
        QCOMPARE(w.beeps, 0);
    }

    // From the diary: the day chosen, or the saved days of the charts' span, to PDF and CSV.
    void exportFromTheDiary()
    {
        DiaryFixture w;
        const QDate second = kDay.addDays(2);
        w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        DiaryWindow *diary =
            w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("120"), second);

        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        w.boxes.files = {w.dir.filePath(QStringLiteral("giorno"))};
        diary->exportPdfChosen();
        QCOMPARE(w.boxes.fileQuestions.back().suggested, QStringLiteral("giornata-2026-12-15.pdf"));
        QString text = pdfText(w.dir.filePath(QStringLiteral("giorno.pdf")));
        QVERIFY2(text.contains(QStringLiteral("martedì 15 dicembre 2026")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("giovedì 17 dicembre 2026")));

        diary->findChild<QDateEdit *>(QStringLiteral("dal"))->setDate(kDay.addDays(-3));
        diary->findChild<QDateEdit *>(QStringLiteral("al"))->setDate(second);
        diary->setReportSpan(true);
        w.boxes.files = {w.dir.filePath(QStringLiteral("periodo.pdf")),
                         w.dir.filePath(QStringLiteral("periodo.csv"))};
        diary->exportPdfChosen();
        diary->exportCsvChosen();
        text = pdfText(w.dir.filePath(QStringLiteral("periodo.pdf")));
        const qsizetype first = text.indexOf(QStringLiteral("martedì 15 dicembre 2026"));
        QVERIFY2(first >= 0, qPrintable(text));
        QVERIFY(text.indexOf(QStringLiteral("giovedì 17 dicembre 2026"), first) > first);
        QFile csv(w.dir.filePath(QStringLiteral("periodo.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString cells = QString::fromUtf8(csv.readAll());
        // 80 g and 120 g of bread: 200 and 300 kcal.
        QVERIFY2(cells.contains(QStringLiteral("Pane;80;200;")), qPrintable(cells));
        QVERIFY(cells.contains(QStringLiteral("Pane;120;300;")));

        // A span without saved days says so and writes nothing.
        diary->findChild<QDateEdit *>(QStringLiteral("al"))->setDate(kDay.addDays(-1));
        const std::size_t asked = w.boxes.fileQuestions.size();
        diary->exportCsvChosen();
        QCOMPARE(w.boxes.fileQuestions.size(), asked);
        QVERIFY(w.boxes.boxes.back().text.contains(QStringLiteral("Nessuna giornata salvata")));
    }
};

QTEST_MAIN(TestDiary)
#include "test_diary.moc"
