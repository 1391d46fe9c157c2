// The diary on the real windows: days saved and put back, the summary, the last composition.
#include "MainWindowFixture.h"
#include "core/diary/DiaryFile.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodTable.h"
#include "gui/diary/DiaryCharts.h"
#include "gui/diary/DiarySession.h"
#include "gui/diary/DiaryWindow.h"
#include "gui/platform/ChoiceComboBox.h"
#include "gui/platform/Controls.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLayout>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>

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
        // Said after the question, naming the food and its kcal then and now.
        QCOMPARE(w.boxes.boxes.size(), std::size_t(2));
        QVERIFY2(
            w.boxes.boxes[1].text.contains(QStringLiteral("Mela (salvate 105 kcal, ora 0 kcal)")),
            qPrintable(w.boxes.boxes[1].text));
        // Still the day's own figures in the diary.
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Mela"))[1], QStringLiteral("105"));
    }

    // A date typed into the date field, with or without separators, takes the calendar there;
    // anything else is refused with a message and the calendar stays where it was.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date"); // invalid: refused
        QTest::newRow("digits") << QStringLiteral("15031990") << QDate(1990, 3, 15);
        QTest::newRow("slashes") << QStringLiteral("15/03/1990") << QDate(1990, 3, 15);
        QTest::newRow("points, one digit") << QStringLiteral("1.3.2026") << QDate(2026, 3, 1);
        QTest::newRow("dashes, blanks") << QStringLiteral(" 29-02-2024 ") << QDate(2024, 2, 29);
        QTest::newRow("first year") << QStringLiteral("01/01/0001") << QDate(1, 1, 1);
        QTest::newRow("last year") << QStringLiteral("31129999") << QDate(9999, 12, 31);
        QTest::newRow("no such day") << QStringLiteral("31/02/2026") << QDate();
        QTest::newRow("not a leap year") << QStringLiteral("29/02/2025") << QDate();
        QTest::newRow("month 13") << QStringLiteral("15/13/1990") << QDate();
        QTest::newRow("negative month") << QStringLiteral("15/-3/1990") << QDate();
        QTest::newRow("year of two digits") << QStringLiteral("15/03/90") << QDate();
        QTest::newRow("year zero") << QStringLiteral("00000000") << QDate();
        QTest::newRow("nines") << QStringLiteral("99999999") << QDate();
        QTest::newRow("year of five digits") << QStringLiteral("15/03/19901") << QDate();
        QTest::newRow("words") << QStringLiteral("domani") << QDate();
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        DiaryFixture w;
        DiaryWindow *diary = w.diary();
        diary->setSaveDate(kDay);
        auto *field = diary->findChild<QLineEdit *>(QStringLiteral("dataDigitata"));
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        auto *calendar = diary->findChild<QCalendarWidget *>(QStringLiteral("calendario"));
        if (date.isValid()) {
            QVERIFY(w.boxes.boxes.empty());
            QCOMPARE(diary->saveDate(), date);
            QCOMPARE(calendar->yearShown(), date.year());
            QCOMPARE(calendar->monthShown(), date.month());
        } else {
            QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
            QVERIFY2(w.boxes.boxes[0].text.contains(QStringLiteral("non è una data")),
                     qPrintable(w.boxes.boxes[0].text));
            QVERIFY(w.boxes.boxes[0].text.contains(QStringLiteral("15/03/1990")));
            QCOMPARE(diary->saveDate(), kDay);
        }
    }

    // Digits typed on the calendar's days go to the date field; Enter takes the calendar to the
    // date. The calendar never leaves the years 1-9999.
    void typingOnTheCalendar()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.diary();
        diary->setSaveDate(kDay);
        auto *calendar = diary->findChild<QCalendarWidget *>(QStringLiteral("calendario"));
        auto *days = calendar->findChild<QTableView *>();
        auto *field = diary->findChild<QLineEdit *>(QStringLiteral("dataDigitata"));
        QVERIFY(days && field);
        QTRY_VERIFY(diary->isActiveWindow());
        days->setFocus();
        QTRY_VERIFY(days->hasFocus());
        // The first digit goes to the field, which takes the focus and the digits after it.
        QTest::keyClick(days, Qt::Key_1);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("5031990"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(diary->saveDate(), QDate(1990, 3, 15));
        QVERIFY(w.boxes.boxes.empty());
        // A stray key on the calendar, then Enter: refused, the date stays.
        days->setFocus();
        QTRY_VERIFY(days->hasFocus());
        QTest::keyClick(days, Qt::Key_7);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(diary->saveDate(), QDate(1990, 3, 15));
        QCOMPARE(w.boxes.boxes.size(), std::size_t(1));
        // Neither end of the calendar lies outside the years 1-9999.
        calendar->setSelectedDate(QDate(-4714, 11, 24));
        QVERIFY(diary->saveDate().year() >= 1);
        calendar->setSelectedDate(QDate(20000, 1, 1));
        QVERIFY(diary->saveDate().year() <= 9999);
        QCOMPARE(calendar->minimumDate(), QDate(1, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(9999, 12, 31));
    }

    // The calendar, the summary and the buttons are on one day: a date without a saved day
    // shows that nothing is saved there, and Open and Delete do nothing on it.
    void calendarAndSummaryAgree()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        auto *calendar = diary->findChild<QCalendarWidget *>(QStringLiteral("calendario"));
        auto *title = diary->findChild<QLabel *>(QStringLiteral("titoloRiepilogo"));
        auto *open = diary->findChild<QPushButton *>(QStringLiteral("apriGiornata"));
        auto *remove = diary->findChild<QPushButton *>(QStringLiteral("eliminaGiornata"));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QVERIFY(remove->isEnabled());

        const QDate other = kDay.addDays(2);
        calendar->setSelectedDate(other);
        QCOMPARE(diary->saveDate(), other);
        QCOMPARE(diary->chosenDay(), other);
        QVERIFY2(title->text().contains(QStringLiteral("giovedì 17 dicembre 2026")),
                 qPrintable(title->text()));
        QVERIFY(title->text().contains(QStringLiteral("nessuna giornata salvata")));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane")),
                 QStringList{QStringLiteral("no row Pane")});
        QVERIFY(!open->isEnabled());
        QVERIFY(!remove->isEnabled());
        diary->removeChosen();
        diary->openChosen();
        QVERIFY(w.boxes.boxes.empty());
        QVERIFY(w.form->diary().file().hasDay(kDay));

        // Back on the saved day: its summary; saving on the other date shows that one.
        calendar->setSelectedDate(kDay);
        QCOMPARE(diary->chosenDay(), kDay);
        QCOMPARE(title->text(), QStringLiteral("martedì 15 dicembre 2026"));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane"))[1], QStringLiteral("200"));
        calendar->setSelectedDate(other);
        diary->saveDay();
        QCOMPARE(diary->chosenDay(), other);
        QCOMPARE(title->text(), QStringLiteral("giovedì 17 dicembre 2026"));
        QVERIFY(remove->isEnabled());
        w.boxes.answers = {Answer::Yes};
        diary->removeChosen();
        QVERIFY(w.boxes.boxes.back().text.contains(QStringLiteral("17 dicembre")));
        QVERIFY(!w.form->diary().file().hasDay(other));
        QVERIFY(w.form->diary().file().hasDay(kDay));
    }

    // Opening a day brings the main window forward; nothing is said when its foods are as
    // they were.
    void openingBringsTheMainWindowForward()
    {
        DiaryFixture w;
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        QTRY_VERIFY(diary->isActiveWindow());
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        diary->openChosen();
        QTRY_VERIFY(w.form->isActiveWindow());
        QVERIFY(w.boxes.boxes.empty());
    }

    // Dal after Al: the span is taken in date order, for the charts and for the reports, and
    // the fields are swapped once edited.
    void reversedSpan()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        auto *from = diary->findChild<QDateEdit *>(QStringLiteral("dal"));
        auto *to = diary->findChild<QDateEdit *>(QStringLiteral("al"));
        auto *charts = diary->findChild<pastimo::DiaryCharts *>(QStringLiteral("grafici"));
        from->setDate(kDay.addDays(3));
        to->setDate(kDay.addDays(-3));
        QCOMPARE(charts->from(), kDay.addDays(-3));
        QCOMPARE(charts->to(), kDay.addDays(3));
        const QImage image = charts->grab().toImage();
        const QRect plot = charts->kcalPlot();
        const int x = qRound(charts->dayX(kDay));
        int bar = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            bar += image.pixel(x, y) == pastimo::DiaryCharts::barColor ? 1 : 0;
        QVERIFY(bar > 0);

        diary->setReportSpan(true);
        w.boxes.files = {w.dir.filePath(QStringLiteral("periodo.csv"))};
        diary->exportCsvChosen();
        QVERIFY(w.boxes.boxes.empty());
        QCOMPARE(w.boxes.fileQuestions.back().suggested,
                 QStringLiteral("diario-2026-12-12-2026-12-18.csv"));

        emit to->editingFinished();
        QCOMPARE(from->date(), kDay.addDays(-3));
        QCOMPARE(to->date(), kDay.addDays(3));
    }

    // A long day at the window's own size: its totals in sight below the rows; the next day
    // starts at its top.
    void totalsInSightAndEachDayFromTheTop()
    {
        DiaryFixture w;
        for (int row = 1; row <= 19; ++row) {
            w.chooseByTyping(row, QStringLiteral("Pan"));
            w.typeGrams(row, QStringLiteral("10"));
        }
        DiaryWindow *diary = w.diary();
        diary->resize(1040, 720);
        diary->setSaveDate(kDay);
        diary->saveDay();
        w.click("LMDButton3");
        w.chooseByTyping(1, QStringLiteral("Pol"));
        w.typeGrams(1, QStringLiteral("100"));
        diary->setSaveDate(kDay.addDays(1));
        diary->saveDay();
        QVERIFY(w.boxes.boxes.empty());

        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QApplication::processEvents();
        auto *rows = diary->findChild<QTableWidget *>(QStringLiteral("riepilogo"));
        auto *total = diary->findChild<QLabel *>(QStringLiteral("totaleGiornata"));
        QVERIFY(total);
        // 19 x 25 kcal.
        QCOMPARE(total->text(), QStringLiteral("Totale giornata: 475 kcal, proteine 15,2 g, "
                                               "lipidi 1,9 g, carboidrati 95,0 g"));
        QVERIFY(total->isVisible());
        const QRect shown(total->mapTo(diary, QPoint(0, 0)), total->size());
        QVERIFY(diary->rect().contains(shown));
        QVERIFY(total->height() >= total->heightForWidth(total->width()));
        // The rows need scrolling here; scrolled down, the next day shows from its top.
        QVERIFY(rows->verticalScrollBar()->maximum() > 0);
        rows->scrollToBottom();
        QVERIFY(rows->verticalScrollBar()->value() > 0);
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay.addDays(1));
        QApplication::processEvents();
        QCOMPARE(rows->verticalScrollBar()->value(), 0);
        QCOMPARE(total->text().left(25), QStringLiteral("Totale giornata: 125 kcal"));
    }

    // At its minimum size the window fits a 1024 x 768 screen and nothing in it is cut: the
    // tables' headings, the buttons, the labels and the charts have the room they ask for.
    void nothingCutAtTheMinimumSize()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        diary->layout()->activate();
        const QSize least = diary->minimumSize();
        QVERIFY(least.width() > 0 && least.height() > 0);
        QVERIFY2(least.width() <= 1024 - 16 && least.height() <= 768 - 60,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        diary->resize(200, 200);
        QCOMPARE(diary->size(), least);
        QApplication::processEvents();
        QStringList cut;
        for (auto *header : diary->findChildren<QHeaderView *>()) {
            if (!header->isVisible() || header->orientation() != Qt::Horizontal)
                continue;
            for (int i = 0; i < header->count(); ++i) {
                const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
                if (header->sectionSize(i) < header->sectionSizeHint(i))
                    cut << QStringLiteral("%1 %2 < %3")
                               .arg(text)
                               .arg(header->sectionSize(i))
                               .arg(header->sectionSizeHint(i));
            }
        }
        for (QWidget *widget : diary->findChildren<QWidget *>()) {
            if (!widget->isVisible() ||
                !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget) ||
                  qobject_cast<pastimo::DiaryCharts *>(widget) ||
                  qobject_cast<QDateEdit *>(widget)))
                continue;
            const QSize need = widget->minimumSizeHint();
            if (widget->width() < need.width() || widget->height() < need.height())
                cut << QStringLiteral("%1 %2x%3 < %4x%5")
                           .arg(widget->objectName().isEmpty()
                                    ? QString::fromLatin1(widget->metaObject()->className())
                                    : widget->objectName())
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(need.width())
                           .arg(need.height());
        }
        for (auto *label : diary->findChildren<QLabel *>())
            if (label->isVisible() && label->wordWrap() &&
                label->height() < label->heightForWidth(label->width()))
                cut << label->objectName() + QStringLiteral(" needs more lines");
        // The calendar shows its six weeks whole.
        auto *calendar = diary->findChild<QCalendarWidget *>(QStringLiteral("calendario"));
        if (calendar->height() < calendar->sizeHint().height())
            cut << QStringLiteral("calendario %1 < %2")
                       .arg(calendar->height())
                       .arg(calendar->sizeHint().height());
        // The shares show their three rows whole.
        auto *shares = diary->findChild<QTableWidget *>(QStringLiteral("quote"));
        const QRect last = shares->visualItemRect(shares->item(2, 0));
        if (last.bottom() >= shares->viewport()->height())
            cut << QStringLiteral("quote: last row cut");
        // Nothing lies over the shares.
        const QRect sharesArea(shares->mapTo(diary, QPoint(0, 0)), shares->size());
        for (auto *label : diary->findChildren<QLabel *>())
            if (label->isVisible() &&
                QRect(label->mapTo(diary, QPoint(0, 0)), label->size()).intersects(sharesArea))
                cut << label->objectName() + QStringLiteral(" over the shares");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // The keyboard in the diary: the summary is one Tab stop; the calendar has a label with an
    // Alt key, a name, a drawn focus, and its saved days say so.
    void keyboardAndScreenReaders()
    {
        DiaryFixture w;
        DiaryWindow *diary = w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        for (const char *name : {"riepilogo", "quote"}) {
            auto *table = diary->findChild<QTableWidget *>(QString::fromLatin1(name));
            table->setFocus();
            QTRY_VERIFY(table->hasFocus());
            QTest::keyClick(table, Qt::Key_Tab);
            QVERIFY2(!table->hasFocus(), name);
            table->setFocus();
            QTest::keyClick(table, Qt::Key_Backtab);
            QVERIFY2(!table->hasFocus(), name);
        }
        // The arrows still move inside the rows.
        auto *rows = diary->findChild<QTableWidget *>(QStringLiteral("riepilogo"));
        rows->setFocus();
        rows->setCurrentCell(1, 1);
        QTest::keyClick(rows, Qt::Key_Down);
        QCOMPARE(rows->currentRow(), 2);

        // Enter on a button with the focus presses it.
        auto *save = diary->findChild<QPushButton *>(QStringLiteral("salvaGiornata"));
        diary->setSaveDate(kDay.addDays(5));
        save->setFocus();
        QTRY_VERIFY(save->hasFocus());
        QTest::keyClick(save, Qt::Key_Return);
        QVERIFY(w.form->diary().file().hasDay(kDay.addDays(5)));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);

        auto *calendar = diary->findChild<QCalendarWidget *>(QStringLiteral("calendario"));
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(!days->accessibleName().isEmpty());
        QLabel *title = nullptr;
        for (auto *label : diary->findChildren<QLabel *>())
            if (label->buddy() == calendar)
                title = label;
        QVERIFY(title);
        QVERIFY(title->text().contains(u'&'));
        const QChar key = title->text().at(title->text().indexOf(u'&') + 1);
        QTest::keyClick(diary, key.toLatin1(), Qt::AltModifier);
        QTRY_VERIFY(days->hasFocus());
        QVERIFY(days->styleSheet().contains(QStringLiteral(":focus")));
        QVERIFY(
            calendar->dateTextFormat(kDay).toolTip().contains(QStringLiteral("giornata salvata")));
        QVERIFY(calendar->dateTextFormat(kDay.addDays(1)).toolTip().isEmpty());
        // A screen reader hears each cell's whole date, and which days are saved.
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(days);
        QVERIFY(grid && grid->tableInterface());
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Calendario"));
        QStringList names;
        for (int r = 0; r < grid->tableInterface()->rowCount(); ++r)
            for (int c = 0; c < grid->tableInterface()->columnCount(); ++c)
                names << grid->tableInterface()->cellAt(r, c)->text(QAccessible::Name);
        QVERIFY2(names.contains(QStringLiteral("martedì 15 dicembre 2026, giornata salvata")),
                 qPrintable(names.join(u'|')));
        QVERIFY(names.contains(QStringLiteral("mercoledì 16 dicembre 2026")));
        QVERIFY(names.contains(QStringLiteral("lunedì 30 novembre 2026")));
        QCOMPARE(names.filter(QStringLiteral("giornata salvata")).size(), 2);
        QAccessibleInterface *focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name),
                 QStringLiteral("martedì 15 dicembre 2026, giornata salvata"));
        QVERIFY(focused->state().focused);
    }

    // A day saved takes its place in the list, newest first, beside the entries already there.
    void savedDayTakesItsPlace()
    {
        DiaryFixture w;
        w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("80"));
        DiaryWindow *diary =
            w.composeAndSave(1, QStringLiteral("Pan"), QStringLiteral("40"), kDay.addDays(2));
        auto *list = diary->findChild<QListWidget *>(QStringLiteral("giornate"));
        std::vector<QListWidgetItem *> before;
        for (int i = 0; i < list->count(); ++i)
            before.push_back(list->item(i));
        for (const QDate date : {kDay.addDays(1), kDay.addDays(3), kDay.addDays(-1)}) {
            w.typeGrams(1, QStringLiteral("120"));
            diary->setSaveDate(date);
            diary->saveDay();
        }
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, (QStringList{QStringLiteral("Giornata corrente (finestra principale)"),
                                     QStringLiteral("18/12/2026   300 kcal"),
                                     QStringLiteral("17/12/2026   100 kcal"),
                                     QStringLiteral("16/12/2026   300 kcal"),
                                     QStringLiteral("15/12/2026   200 kcal"),
                                     QStringLiteral("14/12/2026   300 kcal")}));
        // The entries that were there are the same items: the list was not filled anew.
        QCOMPARE(list->item(0), before[0]);
        QCOMPARE(list->item(2), before[1]);
        QCOMPARE(list->item(4), before[2]);
        QCOMPARE(diary->chosenDay(), kDay.addDays(-1));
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
                 (QStringList{"36,4", "31,6 %", "49,5–99,0 g al giorno", "sotto"}));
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
        QCOMPARE(w.form->diary().window()->chosenEntry(), DiaryWindow::Entry::Current);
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

    // Sugars, fibre, saturated fat and salt of the foods that give them: columns of their own in
    // the summary, "—" for a food without them and "≥" before a total that lacks some. The day
    // keeps the values it was saved with when the food's product changes afterwards.
    void extrasInTheSummary()
    {
        DiaryFixture w;
        const pastimo::Connection &foods = w.form->table()->store().connection();
        auto product = [&](qint64 sugars, qint64 salt) {
            pastimo::extras::putProduct(foods,
                                        {QStringLiteral("Pane"), QStringLiteral("8001234567895"),
                                         pastimo::Currency{sugars}, pastimo::Currency{35000},
                                         pastimo::Currency{4000}, pastimo::Currency{salt},
                                         std::nullopt, std::nullopt});
        };
        product(30000, 15000); // 3 g sugars, 3,5 fibre, 0,4 saturated fat, 1,5 salt per 100 g
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("80"));
        DiaryWindow *diary = w.composeAndSave(2, QStringLiteral("Me"), QStringLiteral("200"));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        auto *rows = diary->findChild<QTableWidget *>(QStringLiteral("riepilogo"));
        QCOMPARE(rows->columnCount(), 10);
        QCOMPARE(rows->horizontalHeaderItem(6)->text(), QStringLiteral("Zuccheri (g)"));
        QCOMPARE(rows->horizontalHeaderItem(9)->text(), QStringLiteral("Sale (g)"));
        const QStringList pane = {"80", "200", "6,4", "0,8", "40,0", "2,4", "2,8", "0,3", "1,2"};
        const QStringList partial = {"≥ 2,4", "≥ 2,8", "≥ 0,3", "≥ 1,2"};
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane")), pane);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Mela")),
                 (QStringList{"200", "105", "0,4", "0,2", "20,0", "—", "—", "—", "—"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale colazione")),
                 (QStringList{"", "305", "6,8", "1,0", "60,0"} + partial));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale pranzo")),
                 (QStringList{"", "0", "0,0", "0,0", "0,0", "0,0", "0,0", "0,0", "0,0"}));
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Totale giornata")),
                 (QStringList{"", "305", "6,8", "1,0", "60,0"} + partial));
        const QString total = diary->findChild<QLabel *>(QStringLiteral("totaleGiornata"))->text();
        QVERIFY2(total.contains(QStringLiteral("zuccheri ≥ 2,4 g, fibre ≥ 2,8 g, grassi saturi "
                                               "≥ 0,3 g, sale ≥ 1,2 g")),
                 qPrintable(total));
        QVERIFY(total.contains(QStringLiteral("«≥» davanti a un totale incompleto")));

        // The product changes: the window's rows take the new values, the saved day keeps its.
        product(100000, 0);
        diary->chooseEntry(DiaryWindow::Entry::Current);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane")).mid(5, 1),
                 QStringList{"8,0"});
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        QCOMPARE(DiaryFixture::summaryRow(diary, QStringLiteral("Pane")), pane);

        // A day whose foods give none of them looks as it always did.
        w.click("LMDButton3");
        w.composeAndSave(5, QStringLiteral("Me"), QStringLiteral("100"), kDay.addDays(1));
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay.addDays(1));
        QCOMPARE(rows->columnCount(), 6);
        QVERIFY(!diary->findChild<QLabel *>(QStringLiteral("totaleGiornata"))
                     ->text()
                     .contains(QStringLiteral("zuccheri")));
    }

    // "Copia pasto…" puts one meal of a saved day into the same rows of the main window; the
    // other rows stay as they are. Rows that are not empty are replaced only after a question.
    void copyMeal_data()
    {
        QTest::addColumn<int>("meal");        // chosen in the dialog; -1: the dialog is cancelled
        QTest::addColumn<bool>("lunchTaken"); // the window's lunch holds a food before
        QTest::addColumn<int>("answer");      // to the question, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("copied");
        QTest::newRow("into empty rows") << 1 << false << int(Answer::No) << false << true;
        QTest::newRow("over a meal, yes") << 1 << true << int(Answer::Yes) << true << true;
        QTest::newRow("over a meal, no") << 1 << true << int(Answer::No) << true << false;
        QTest::newRow("cancelled") << -1 << false << int(Answer::Yes) << false << false;
        QTest::newRow("an empty meal") << 2 << false << int(Answer::Yes) << false << false;
    }
    void copyMeal()
    {
        QFETCH(int, meal);
        QFETCH(bool, lunchTaken);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, copied);
        DiaryFixture w;
        // The day: bread at breakfast, chicken and oil at lunch.
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("80"));
        w.chooseByTyping(5, QStringLiteral("Pol"));
        w.typeGrams(5, QStringLiteral("150"));
        DiaryWindow *diary = w.composeAndSave(6, QStringLiteral("Ol"), QStringLiteral("10"));

        // The window now: other bread at breakfast, an apple at lunch when taken.
        w.click("LMDButton3");
        w.chooseByTyping(1, QStringLiteral("Pan"));
        w.typeGrams(1, QStringLiteral("40"));
        if (lunchTaken) {
            w.chooseByTyping(7, QStringLiteral("Me"));
            w.typeGrams(7, QStringLiteral("100"));
        }
        diary->chooseEntry(DiaryWindow::Entry::Day, kDay);
        auto *button = diary->findChild<QPushButton *>(QStringLiteral("copiaPasto"));
        QVERIFY(button && button->isEnabled());
        QVERIFY(!button->toolTip().isEmpty());
        int offered = -2;
        w.boxes.onDialog = [&](QDialog &dialog) {
            auto *meals = dialog.findChild<QListWidget *>(QStringLiteral("pasti"));
            if (!meals)
                return int(QDialog::Rejected);
            offered = meals->currentRow();
            if (meal < 0)
                return int(QDialog::Rejected);
            meals->setCurrentRow(meal);
            return int(QDialog::Accepted);
        };
        w.boxes.answers = {Answer(answer)};
        button->click();

        QCOMPARE(w.boxes.dialogTitles, std::vector<QString>{QStringLiteral("Copia pasto")});
        QCOMPARE(offered, 0); // the first meal that holds a food
        const bool question =
            !w.boxes.boxes.empty() && w.boxes.boxes[0].buttons == pastimo::BoxSpec::Buttons::YesNo;
        QCOMPARE(question, asked);
        if (asked)
            QVERIFY2(w.boxes.boxes[0].text.contains(QStringLiteral("righe 5–9 (pranzo)")),
                     qPrintable(w.boxes.boxes[0].text));
        if (meal == 2)
            QVERIFY(w.boxes.boxes.back().text.contains(QStringLiteral("è vuoto")));
        // Breakfast is never touched.
        QCOMPARE(w.grams(1)->text(), QStringLiteral("40"));
        QCOMPARE(w.kcal(1)->text(), QStringLiteral("100"));
        if (copied) {
            QCOMPARE(w.list(5)->currentText(), QStringLiteral("Pollo"));
            QCOMPARE(w.grams(5)->text(), QStringLiteral("150"));
            QCOMPARE(w.kcal(5)->text(), QStringLiteral("187,5"));
            QCOMPARE(w.list(6)->currentText(), QStringLiteral("Olio"));
            QCOMPARE(w.kcal(6)->text(), QStringLiteral("90"));
            QCOMPARE(w.list(7)->currentText(), QString());
        } else {
            QCOMPARE(w.list(5)->currentText(), QString());
            QCOMPARE(w.list(7)->currentText(), lunchTaken ? QStringLiteral("Mela") : QString());
        }
        // The saved day is as it was.
        QCOMPARE(w.form->diary().file().day(kDay)->rows[0].grams, QStringLiteral("80"));
    }
};

QTEST_MAIN(TestDiary)
#include "test_diary.moc"
