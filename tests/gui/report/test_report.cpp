// The report of a day and of a span: its pages read back from the PDF with poppler's tools, its
// CSV read back with our reader, the failures of writing, and the window's export actions.
#include "ReportFixture.h"
#include "core/foods/Csv.h"
#include "core/report/SafeFile.h"
#include "gui/platform/Dialogs.h"
#include "gui/report/ReportActions.h"

#include <QDir>
#include <QDirIterator>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace pastimo;
using namespace report_fixture;

namespace {

// Compared with the output of cells(), so a heading such as "Proteine (g)" has to stay one cell:
// its inner gap is a single blank. dayLines() expects this row once, and longTableRepeatsHeading()
// looks for it on each page that holds foods.
const QStringList tableHeading = {QStringLiteral("Alimento"),   QStringLiteral("Grammi"),
                                  QStringLiteral("Kcal"),       QStringLiteral("Proteine (g)"),
                                  QStringLiteral("Lipidi (g)"), QStringLiteral("Carboidrati (g)")};

// A poppler tool's output; empty, with a warning, when it fails.
QString run(const QString &program, const QStringList &arguments)
{
    // The wait has no time limit. A program that cannot be started makes waitForFinished() return
    // false, and the exit code is read last because it means something only after a normal exit.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        // The empty text does not stop the test here. It reaches the caller as no pages or no
        // matches, and the page count or word count checked there fails; the warning above then
        // tells why.
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page as laid out.
QStringList pageTexts(const QString &pdf)
{
    // The last argument "-" sends the text to standard output, where run() collects it. pdftotext
    // ends a page with a form feed, so splitting at it gives one piece per page.
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .split(u'\f');
    // The form feed after the last page leaves an empty piece at the end: "text\f" splits into
    // "text" and "". Dropping it makes the list's size the number of pages. A failed run, which
    // gives a single empty piece, ends as an empty list.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A laid-out line's cells: the runs of text between gaps of two blanks or more.
QStringList cells(const QString &line)
{
    // One blank belongs to the cell, two or more separate cells: "Pasta di semola    80" gives
    // "Pasta di semola" and "80". Two columns drawn so close that pdftotext leaves one blank
    // between them would come out as one cell and match no expected row.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    return line.trimmed().split(gap, Qt::SkipEmptyParts);
}

// The first expected line not found after the ones before it; empty when all are there.
QString missingInOrder(const QString &text, const std::vector<QStringList> &expected)
{
    const QStringList lines = text.split(u'\n');
    // The position moves forward only, across all the expected lines. Lines of the text that
    // nobody expects are passed over, while an expected line that stands too early is reported as
    // missing, which is how the order is checked.
    qsizetype at = 0;
    for (const QStringList &want : expected) {
        // A line matches when its whole list of cells is equal, so an added or a lost column is a
        // mismatch even if the other figures are right.
        while (at < lines.size() && cells(lines[at]) != want)
            ++at;
        if (at == lines.size())
            return want.join(QStringLiteral(" | "));
        // Steps past the line just matched, so that two equal expected lines need two lines in the
        // text, not one counted twice.
        ++at;
    }
    return {};
}

// The sample day worked by hand, values per 100 g x grams / 100:
//   Colazione  Latte 200 g: 92 kcal, P 7, L 3, C 10; Fette 30 g: 123, 3,39, 1,8, 24,69;
//              total 215, 10,39, 4,8, 34,69
//   Pranzo     Pasta 80 g: 282,4, 8,72, 1,12, 63,28; Pomodori 150 g: 25,5, 1,5, 0,3, 5,25;
//              Olio 12,5 g: 112,375, 0, 12,4875, 0; total 420,275, 10,22, 13,9075, 68,53
//   Cena       Merluzzo 200 g: 142, 34, 0,6, 0; Zucchine 250 g: 27,5, 3,25, 0,25, 3,5;
//              total 169,5, 37,25, 0,85, 3,5
//   Spuntini   Tisana 250 g, not in the table: 0; Mela 150 g: 67,5, 0,3, 0,15, 15
//   Day        872,275 kcal, P 58,16, L 19,7075, C 121,72
//   Energy of the macronutrients: 4 x 58,16 + 9 x 19,7075 + 3,75 x 121,72
//              = 232,64 + 177,3675 + 456,45 = 866,4575
//   Shares 26,85 %, 20,47 % (20-35), 52,68 % (45-60); proteins 0,9-1,8 g x 85 kg = 76,5-153 g
//   Requirement 2520: 872,275 - 2520 = -1647,725 kcal, -65,39 %
// Shown with one decimal, halves away from zero: 5,25 is 5,3, 3,25 is 3,3, 0,85 is 0,9.
struct SampleRow
{
    // Repeated on each row of the meal. dayLines() writes a heading when this changes, so the rows
    // of a meal must stay together.
    const char *meal;
    const char *food; // "" for the meal's total
    // As the report shows them, with a decimal comma, and "" on a meal's total, where the CSV has
    // an empty cell and the page has no cell at all.
    const char *grams;
    // Kcal, proteins, fats and carbohydrates, in the order of the columns. A whole number of kcal
    // has no decimal, "92", while the grams keep theirs, "7,0".
    QStringList figures;
};
// Shared by dayLines() and csv(), in the order the report lists the foods. The figures are rounded
// from the exact values worked out above, so a meal's total need not be the sum of the rounded
// rows: for the fats of the evening meal 0,6 + 0,3 agree with 0,9, but only because 0,85 rounds
// up.
const std::vector<SampleRow> sampleRows = {
    {"Colazione", "Latte parzialmente scremato", "200", {"92", "7,0", "3,0", "10,0"}},
    {"Colazione", "Fette biscottate", "30", {"123", "3,4", "1,8", "24,7"}},
    {"Colazione", "", "", {"215", "10,4", "4,8", "34,7"}},
    {"Pranzo", "Pasta di semola", "80", {"282,4", "8,7", "1,1", "63,3"}},
    {"Pranzo", "Pomodori", "150", {"25,5", "1,5", "0,3", "5,3"}},
    {"Pranzo", "Olio extravergine d'oliva", "12,5", {"112,4", "0,0", "12,5", "0,0"}},
    {"Pranzo", "", "", {"420,3", "10,2", "13,9", "68,5"}},
    {"Cena", "Merluzzo", "200", {"142", "34,0", "0,6", "0,0"}},
    {"Cena", "Zucchine", "250", {"27,5", "3,3", "0,3", "3,5"}},
    {"Cena", "", "", {"169,5", "37,3", "0,9", "3,5"}},
    {"Spuntini e condimenti", "Tisana della nonna", "250", {"0", "0,0", "0,0", "0,0"}},
    {"Spuntini e condimenti", "Mela", "150", {"67,5", "0,3", "0,2", "15,0"}},
    {"Spuntini e condimenti", "", "", {"67,5", "0,3", "0,2", "15,0"}},
};
// Rounded from the exact day totals: 872,275 to 872,3, 58,16 to 58,2, 19,7075 to 19,7 and 121,72
// to 121,7.
const QStringList sampleDayTotal = {"872,3", "58,2", "19,7", "121,7"};

// Figures written with a comma, under the separator in use.
QString local(QString text)
{
    // Only a comma with a digit on both sides is a decimal one. In "Fabbisogno 2520 kcal, mangiate
    // 872,3 kcal" the first comma is followed by a blank and stays, and the second becomes a
    // point.
    static const QRegularExpression comma(QStringLiteral("(\\d),(\\d)"));
    // The separator is read at the moment of the call, so a test has to set it before it builds
    // its expected lines.
    return decimalSeparator() == ',' ? text : text.replace(comma, QStringLiteral("\\1.\\2"));
}

// Converts each cell on its own, so a comma is never looked for across two cells. The parameter
// hides the function cells() inside this body.
QStringList local(const QStringList &cells)
{
    QStringList out;
    for (const QString &c : cells)
        out.append(local(c));
    return out;
}

// What the sample day's page shows, line by line.
std::vector<QStringList> dayLines(const QString &title)
{
    // Labels and values are cells of their own because the page sets them apart by wide gaps. The
    // BMI is 85 / (1,74 x 1,74) = 28,07, shown as 28,1; it goes through local() like the other
    // figures with a decimal.
    std::vector<QStringList> lines = {
        {QStringLiteral("Orvi Pastimo")},
        {title},
        {"Sesso", "M", "Altezza", "174 cm", "Peso", "85 kg"},
        {"Età", "30", "Corporatura", "Media", "Attività", "Moderata"},
        {"Fabbisogno", "2520 kcal", "Peso ideale", "70 kg", "BMI", local("28,1 Sovrappeso")},
        tableHeading,
    };
    // Starts empty, so the first row already counts as a change of meal and gets its heading.
    QString meal;
    for (const SampleRow &row : sampleRows) {
        if (meal != QString::fromUtf8(row.meal)) {
            meal = QString::fromUtf8(row.meal);
            lines.push_back({meal});
        }
        QString food = QString::fromUtf8(row.food);
        // A total is labelled with the meal's name in lower case, "Totale colazione", and has no
        // cell for the grams. For a food the remark "(non nella tabella)" follows after a single
        // blank, so it belongs to the name's cell.
        if (food.isEmpty())
            lines.push_back(QStringList{QStringLiteral("Totale ") + meal.toLower()} +
                            local(row.figures));
        else
            lines.push_back(QStringList{food == u"Tisana della nonna"
                                            ? food + QStringLiteral(" (non nella tabella)")
                                            : food,
                                        local(QString::fromUtf8(row.grams))} +
                            local(row.figures));
    }
    lines.push_back(QStringList{QStringLiteral("Totale giornata")} + local(sampleDayTotal));
    // Each of these is a line of one cell, as it has no gap wider than a blank. The share of the
    // proteins is 232,64 / 866,4575 = 26,8496 %, so it shows as 26,8; rounding the 26,85 written
    // above a second time would wrongly give 26,9. Proteins are "sotto" since 58,16 g lie under
    // 76,5 g, while 20,47 % and 52,68 % are inside their ranges.
    for (const char *line :
         {"Energia dai macronutrienti: 866,5 kcal",
          "Proteine 58,2 g, 26,8 % (76,5–153,0 g al giorno): sotto",
          "Lipidi 20,5 % (20–35 %): entro", "Carboidrati 52,7 % (45–60 %): entro",
          "Fabbisogno 2520 kcal, mangiate 872,3 kcal: differenza -1647,7 kcal (-65,4 %)"})
        lines.push_back({local(QString::fromUtf8(line))});
    return lines;
}

// Set on the printer in dayPage(), so that the page does not depend on the default paper of the
// machine. The margins are the 15 mm that longNamesStayInsideMargins() measures in a PDF from
// writePdf().
QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

// Every file under the folder with its contents, to show that a failure left nothing behind.
QMap<QString, QByteArray> contents(const QString &folder)
{
    // A map keeps its keys sorted, so two snapshots compare equal whatever order the folder is
    // read in, and keys() can be set against a sorted list of names.
    QMap<QString, QByteArray> found;
    // Hidden entries are asked for because a temporary file may have a name that starts with a
    // dot, and system entries because a broken link counts as one. Without these flags such a
    // leftover would not appear in the snapshot.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The test for a folder comes first, so a folder is not opened. A file that cannot be read
        // is entered like a folder, so for it a comparison covers the name and not the contents.
        found.insert(QDir(folder).relativeFilePath(path),
                     it.fileInfo().isDir() || !file.open(QIODevice::ReadOnly) ? QByteArray("<dir>")
                                                                              : file.readAll());
    }
    return found;
}

// Gives an empty array when the file cannot be opened. The callers compare with contents that are
// not empty, or ask for a first few bytes, so a missing file fails their check.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An old file under the name, of several lines: what a failed write must leave as it was.
QByteArray oldFile(const QString &path)
{
    // Forty lines, ten of 11 bytes and thirty of 12, make 470 bytes. The numbers differ from line
    // to line, so a file cut short or written over in part does not compare equal.
    QByteArray old;
    for (int i = 0; i < 40; ++i)
        old += "vecchio " + QByteArray::number(i) + "\r\n";
    // The file is a local, so it is flushed and closed when the function returns and its bytes are
    // on the filesystem before the test reads them. A failure only warns here; the caller's
    // comparison with the returned bytes then fails.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
        qWarning("the old file could not be written");
    return old;
}

// A fixed day, so that the expected titles and the "2026-12-15" of the CSV do not depend on when
// the tests run.
const QDate tuesday(2026, 12, 15);

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot ending in "_data"
// supplies the rows for the one it is named after. Two settings outlive a test, the decimal
// separator and writeStepFailure: init() resets the first, and failedStep() clears the second
// itself.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the tests. The title set here is the "Orvi Pastimo" expected at the head
    // and foot of the pages. A failure here makes Qt Test skip the test functions, so a missing
    // tool gives this one message and not many failures over empty output.
    void initTestCase()
    {
        setApplicationTitle(QStringLiteral("Orvi Pastimo"));
        for (const char *tool : {"pdftotext", "pdffonts"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils is missing: scripts/setup test installs it");
    }
    // Runs before each test function and before each of its data rows. dayPage() and csv() change
    // the separator, which is global, so without this the result of a test would depend on the row
    // that ran before it.
    void init() { setDecimalSeparator(','); }

    void longItalianDate_data()
    {
        // Qt Test turns the plain strings of a row into QString from UTF-8, so the columns are
        // declared as QString and accented names can be written as they are. An invalid date is
        // expected to give an empty text, not an error.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tuesday") << tuesday << "martedì 15 dicembre 2026";
        QTest::newRow("first of the year") << QDate(2024, 1, 1) << "lunedì 1 gennaio 2024";
        QTest::newRow("leap day, sunday") << QDate(2032, 2, 29) << "domenica 29 febbraio 2032";
        QTest::newRow("invalid") << QDate() << "";
    }
    void longItalianDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        // The namespace is needed: inside the class the plain name finds this slot, which takes no
        // arguments and hides the function.
        QCOMPARE(pastimo::longItalianDate(date), expected);
    }

    // The day's page holds its date, profile, every food with its figures, the totals, the
    // shares and the requirement, in that order, with the current separator: whether written
    // as a PDF, printed, or printed from the preview.
    void dayPage_data()
    {
        // The route chooses how the page is made and the checks that follow are shared, so the
        // three ways have to give the same text. An invalid date stands for the composition in the
        // window, whose title carries today's date.
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QDate>("date");
        QTest::newRow("pdf, comma") << ',' << "pdf" << tuesday;
        QTest::newRow("pdf, point") << '.' << "pdf" << tuesday;
        QTest::newRow("printer") << ',' << "printer" << tuesday;
        QTest::newRow("preview") << ',' << "preview" << tuesday;
        QTest::newRow("the composition in the window") << ',' << "pdf" << QDate();
    }
    void dayPage()
    {
        QFETCH(char, separator);
        QFETCH(QString, route);
        QFETCH(QDate, date);
        // Comes before both the report and dayLines(), which reads the separator when it is
        // called. Set later, the page and the expected lines would be written with different
        // separators.
        setDecimalSeparator(separator);
        const std::vector<ReportDay> days = {day(date, sampleDay())};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("giorno.pdf"));
        // Declared for all the routes, so that an error box raised while writing or printing is
        // recorded too and fails the check for no boxes.
        RecordingDialogs boxes;
        if (route == u"pdf") {
            writePdf(pdf, days);
        } else if (route == u"printer") {
            // With the PDF format and a file name the printer writes a file and needs no real
            // device. Format, name and layout are set before printReport(), because printing
            // starts with the settings the printer has at that moment.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageLayout(a4());
            printReport(printer, days);
        } else {
            // The preview paints on the printer it was given; the system print dialog then
            // prints on the same printer, here a PDF.
            boxes.onDialog = [&pdf](QDialog &dialog) {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
                // Any other dialog is turned away. No PDF is made then, and the check on the
                // titles tells which dialog had been opened.
                if (!preview)
                    return int(QDialog::Rejected);
                // The output is redirected before the signal is emitted, since the slot connected
                // to it paints at once on the printer it receives. Emitting it by hand stands in
                // for the system's print dialog, which would wait for a user.
                preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                preview->printer()->setOutputFileName(pdf);
                emit preview->paintRequested(preview->printer());
                return int(QDialog::Accepted);
            };
            previewPrint(nullptr, days);
            // Compares the whole list, so a second dialog fails the test as much as a wrong title
            // does.
            QCOMPARE(boxes.dialogTitles,
                     std::vector<QString>{QStringLiteral("Anteprima di stampa")});
        }
        QVERIFY(boxes.boxes.empty());

        // The slot named longItalianDate() hides the function here as well, hence the namespace.
        const QString title = date.isValid()
                                  ? QStringLiteral("martedì 15 dicembre 2026")
                                  : QStringLiteral("Giornata corrente (%1)")
                                        .arg(pastimo::longItalianDate(QDate::currentDate()));
        std::vector<QStringList> expected = dayLines(title);
        // The foot comes last, with the title at one edge and the page number at the other, far
        // enough apart to be two cells.
        expected.push_back({QStringLiteral("Orvi Pastimo"), QStringLiteral("Pagina 1 di 1")});
        const QStringList pages = pageTexts(pdf);
        // The sample day has to fit on one page, and pages.front() below needs at least one.
        QCOMPARE(pages.size(), 1);
        const QString missing = missingInOrder(pages.front(), expected);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(missing + QStringLiteral("\nin:\n") + pages.front()));
        // Rows left empty are left out.
        QCOMPARE(pages.front().count(QStringLiteral("Latte parzialmente scremato")), 1);
    }

    // The preview opens over most of the screen's free area with the page as wide as the view;
    // printing is the first action of the tool bar and the default button, and Enter, Ctrl+P
    // and the button reach it.
    void previewOpensReadable()
    {
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        RecordingDialogs boxes;
        // QVERIFY returns from the function it stands in without a value, so it cannot be used in
        // a handler that returns an int. The handler collects its failures here instead, and they
        // are checked after previewPrint() has returned.
        QStringList failures;
        auto check = [&failures](bool ok, const char *what) {
            if (!ok)
                failures.append(QString::fromUtf8(what));
        };
        boxes.onDialog = [&](QDialog &dialog) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
            if (!preview)
                return int(QDialog::Rejected);
            // The free area is the screen less panels and docks, so a window inside it is not
            // covered by them.
            const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
            check(free.contains(dialog.geometry()), "the preview lies outside the free area");
            // Four fifths of each side, in whole numbers: on a free area of 1920 x 1080 the dialog
            // must be at least 1536 x 864. The product comes before the division, so nothing is
            // lost before the last step.
            check(dialog.width() >= free.width() * 8 / 10 &&
                      dialog.height() >= free.height() * 8 / 10,
                  "the preview is small");
            // The action is found by its text, and that text is translated by Qt. Asking for the
            // same translation finds it whatever language is loaded.
            const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            QAction *printAction = nullptr;
            for (QAction *a : dialog.findChildren<QAction *>()) {
                if (a->text() == print)
                    printAction = a;
            }
            check(printAction != nullptr, "no print action");
            // The steps below use the action without testing it again, so the handler ends here
            // when there is none.
            if (!printAction)
                return int(QDialog::Rejected);
            // The system print dialog is not opened here: the action's own handler goes.
            QObject::disconnect(printAction, nullptr, &dialog, nullptr);
            // Counts how often the action is triggered. The disconnection above concerns only the
            // dialog as receiver, so the spy still hears the signal although nothing is printed.
            QSignalSpy printed(printAction, &QAction::triggered);

            // The handler shows the dialog itself, because visibility, focus and key presses can
            // be tested only on a window that is on the screen.
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog)) {
                failures.append(QStringLiteral("not shown"));
                return int(QDialog::Rejected);
            }
            auto *widget = dialog.findChild<QPrintPreviewWidget *>();
            check(widget && widget->zoomMode() == QPrintPreviewWidget::FitToWidth,
                  "the page is not fitted to the width");
            // value(0) gives a null pointer for an empty tool bar, where an index would be out of
            // range; the comparison with the action then fails in the ordinary way.
            auto *bar = dialog.findChild<QToolBar *>();
            check(bar && bar->actions().value(0) == printAction, "print is not first");
            // Being in the list is not enough: a tool bar that is too narrow moves actions behind
            // its extension button and hides their widgets.
            check(bar && bar->widgetForAction(printAction) &&
                      bar->widgetForAction(printAction)->isVisible(),
                  "print is hidden on the tool bar");
            // Found by its object name, not by its text, so a change of wording does not lose it.
            // The accessible name is what a screen reader speaks.
            auto *button = dialog.findChild<QPushButton *>(QStringLiteral("stampa"));
            check(button && button->isVisible() && button->isDefault() &&
                      !button->accessibleName().isEmpty(),
                  "no default print button");
            // A help for looking at the result: with the variable set, a picture of the dialog is
            // saved under the path it holds. The outcome does not enter the checks.
            if (!qEnvironmentVariableIsEmpty("PASTIMO_PREVIEW_SHOT"))
                dialog.grab().save(qEnvironmentVariable("PASTIMO_PREVIEW_SHOT"));

            // A shortcut acts only in the active window, so the key presses wait until the dialog
            // has become it.
            dialog.activateWindow();
            if (!QTest::qWaitForWindowActive(&dialog))
                failures.append(QStringLiteral("not active"));
            // The spy is not cleared between the three ways, so the count must go 1, 2, 3. A key
            // that triggered the action twice would fail as well as one that did nothing.
            QTest::keyClick(&dialog, Qt::Key_P, Qt::ControlModifier);
            check(printed.count() == 1, "Ctrl+P does not print");
            QTest::keyClick(&dialog, Qt::Key_Return);
            check(printed.count() == 2, "Enter does not print");
            if (button)
                button->click();
            check(printed.count() == 3, "the button does not print");
            dialog.hide();
            return int(QDialog::Rejected);
        };
        previewPrint(nullptr, days);
        // Checked before the list of failures: had no dialog been opened, the handler would not
        // have run and the empty list would pass for success.
        QCOMPARE(boxes.dialogTitles, std::vector<QString>{QStringLiteral("Anteprima di stampa")});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // Nineteen names of 255 characters, in words or in one piece, wrap inside the margins and
    // lose no character.
    void longNamesStayInsideMargins()
    {
        const Composition c = fullDay();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("lungo.pdf"));
        writePdf(pdf, {day(tuesday, c)});

        // With "-bbox" pdftotext writes each page's size and, for each word, the corners of its
        // box, in points measured from the top left corner of the page.
        const QString boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        static const QRegularExpression pageRx(
            QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
        static const QRegularExpression wordRx(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">([^<]*)</word>"));
        // The size is taken from the first page and used for the words of all the pages.
        const QRegularExpressionMatch page = pageRx.match(boxes);
        QVERIFY(page.hasMatch());
        const double width = page.captured(1).toDouble();
        const double height = page.captured(2).toDouble();
        // 15 / 25,4 x 72 is 42,52 points, so with the point taken off a box may begin at 41,52 and
        // must end as far from the opposite edge.
        const double margin = 15 / 25.4 * 72 - 1; // 15 mm, less a point for the glyphs' boxes
        int words = 0;
        for (const QRegularExpressionMatch &w : wordRx.globalMatch(boxes)) {
            ++words;
            const double x0 = w.captured(1).toDouble(), y0 = w.captured(2).toDouble();
            const double x1 = w.captured(3).toDouble(), y1 = w.captured(4).toDouble();
            QVERIFY2(x0 >= margin && y0 >= margin && x1 <= width - margin && y1 <= height - margin,
                     qPrintable(QStringLiteral("\"%1\" at %2,%3-%4,%5")
                                    .arg(w.captured(5))
                                    .arg(x0)
                                    .arg(y0)
                                    .arg(x1)
                                    .arg(y1)));
        }
        // Guards the loop above, which would pass if the expression matched no word at all. More
        // than 190 words are required, ten for each of the nineteen names.
        QVERIFY(words > 19 * 10);

        // In the order drawn, each name's lines follow one another, but for a row that goes on
        // over the next page: its figures, the page's foot and the repeated heading come between.
        static const QRegularExpression between(QStringLiteral(
            "^([0-9,]+( [0-9,]+)*|Orvi Pastimo Pagina [0-9]+ di [0-9]+|Alimento Grammi .*)$"));
        // The names are rebuilt here from the lines they were broken into, to be searched for
        // whole.
        QString drawn;
        // "-raw" keeps the order in which the text was drawn. The order of the layout would put a
        // row's figures, which stand beside the first line of its name, between that line and the
        // next.
        const QStringList drawnLines =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
                .split(u'\n');
        for (const QString &line : drawnLines) {
            // trimmed() also takes off the form feed in front of a page's first line, which would
            // otherwise keep the expression from matching from the start of the line.
            if (!between.match(line.trimmed()).hasMatch())
                drawn += line;
        }
        // A line may break at a blank or inside a word, and the blank at the break is not drawn.
        // With the blanks removed here and from the name below, both kinds of break compare alike.
        drawn.remove(u' ');
        for (const MealRow &row : c.rows) {
            // Checks the fixture first: with shorter names the test would pass without trying the
            // longest ones.
            QCOMPARE(row.food.size(), 255);
            QString name = row.food;
            name.remove(u' ');
            QVERIFY2(drawn.contains(name), qPrintable(row.food));
        }
    }

    // A table longer than a page goes on over the next, its heading row repeated on each.
    void longTableRepeatsHeading()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("lungo.pdf"));
        writePdf(pdf, {day(tuesday, fullDay())});
        const QStringList pages = pageTexts(pdf);
        // The checks on the repeated heading mean nothing on a single page, so the table must
        // really have run over.
        QVERIFY(pages.size() >= 2);
        // The names of the full day start with "R" and the row's number in two digits, which tells
        // a food's first line from the lines its name wraps onto.
        static const QRegularExpression foodRow(QStringLiteral("^\\s*R\\d\\d "));
        int lastRowSeen = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList lines = pages[p].split(u'\n');
            const auto firstFood = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
                return foodRow.match(l).hasMatch();
            });
            // A page may hold no start of a row, for instance when only the totals and the shares
            // are left for it. No heading is asked of it.
            if (firstFood == lines.end())
                continue;
            // The search stops at the first food, so a heading drawn below it does not count.
            // Reaching firstFood means that none was found.
            const auto heading = std::find_if(lines.begin(), firstFood, [](const QString &l) {
                return cells(l) == tableHeading;
            });
            QVERIFY2(heading != firstFood, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            // "R07 ..." gives 7. The value is overwritten page by page and ends as the first food
            // of the last page that has any, so a number above 1 proves that the rows continued on
            // a later page.
            lastRowSeen = firstFood->trimmed().mid(1, 2).toInt();
            // The foot must be the last line of the page and count the pages as pdftotext does, so
            // a total that was fixed before the last page was laid out would show here.
            QCOMPARE(cells(pages[p].trimmed().split(u'\n').back()),
                     (QStringList{QStringLiteral("Orvi Pastimo"),
                                  QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(pages.size())}));
        }
        QVERIFY2(lastRowSeen > 1, "the rows did not go on over a second page");
        // The table ends with the day's total, after the last food.
        // Nothing is drawn twice, out of sight beyond a page's edge.
        const QString all = pages.join(u'\n');
        // The number is padded to two digits, so row 1 is looked for as "R01 ". A row drawn again
        // beyond the edge of a page would still be in the PDF's text and would make the count 2.
        for (int row = 1; row <= mealRowCount; ++row)
            QCOMPARE(all.count(QStringLiteral("R%1 ").arg(row, 2, 10, QLatin1Char('0'))), 1);
        for (const char *once : {"Totale giornata", "Energia dai macronutrienti", "Fabbisogno e"})
            QCOMPARE(all.count(QString::fromUtf8(once)), 1);
        const qsizetype lastFood = all.indexOf(QStringLiteral("R19 "));
        // The text after the last food is cut out below at this position, so a food that was not
        // found must stop the test first.
        QVERIFY(lastFood > 0);
        // Row r: 100 + 7r grams and r tenths, of 100 + 13,1r kcal, 5 + 0,9r, 3 + 0,7r and
        // 20 + 2,3r g per 100 g; the nineteen rows sum to 8006,352 kcal, 489,478, 351,914 and
        // 1484,816 g.
        QVERIFY(missingInOrder(all.mid(lastFood),
                               {{"Totale giornata", "8006,4", "489,5", "351,9", "1484,8"}})
                    .isEmpty());
    }

    void fontsEmbedded()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("giorno.pdf"));
        writePdf(pdf, {day(tuesday, sampleDay())});
        // pdffonts prints a table: titles, a rule of dashes, then one line for each font.
        const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(u'\n');
        const auto rule = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("----"));
        });
        // The loop below starts one line after the rule and would run past the end of the list if
        // there were none.
        QVERIFY(rule != lines.end());
        QStringList names;
        for (auto it = rule + 1; it != lines.end(); ++it) {
            // The type can be of more than one word, such as "CID TrueType", so columns are
            // counted from the end, where "emb" is the fifth. In "Name CID TrueType Identity-H yes
            // yes yes 12 0" that is index 9 - 5 = 4, the first "yes".
            const QStringList columns = it->split(u' ', Qt::SkipEmptyParts);
            if (columns.isEmpty())
                continue;
            // name type... encoding emb sub uni object-number generation
            QVERIFY(columns.size() >= 7);
            QVERIFY2(columns[columns.size() - 5] == u"yes", qPrintable(*it));
            names.append(columns.front());
        }
        // Also fails when the table lists no font at all, in which case the loop above has checked
        // nothing.
        QVERIFY2(!names.filter(QStringLiteral("LiberationSans")).isEmpty(),
                 qPrintable(names.join(u' ')));
    }

    // A span: the first page holds each day's totals and the averages, then each day begins a
    // page of its own.
    void span()
    {
        const std::vector<QDate> dates = {QDate(2026, 12, 1), QDate(2026, 12, 2),
                                          QDate(2026, 12, 3)};
        // The first figure is the day's grams and the text is the requirement. An empty one makes
        // a day without requirement, which shows "—" in the table and stays out of that column's
        // average.
        const std::vector<ReportDay> days = {day(dates[0], plainDay(100, QStringLiteral("2000"))),
                                             day(dates[1], plainDay(200, QStringLiteral("2500"))),
                                             day(dates[2], plainDay(600, QString()))};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("mese.pdf"));
        writePdf(pdf, days);
        const QStringList pages = pageTexts(pdf);
        // One page of totals and one for each of the three days.
        QCOMPARE(pages.size(), 4);

        std::vector<QStringList> overview = {
            {QStringLiteral("Orvi Pastimo")},
            {QStringLiteral("Data"), QStringLiteral("Kcal"), QStringLiteral("Proteine (g)"),
             QStringLiteral("Lipidi (g)"), QStringLiteral("Carboidrati (g)"),
             QStringLiteral("Fabbisogno (kcal)")}};
        // 100 g, 200 g and 600 g of 100 kcal and 10 g of each macronutrient per 100 g.
        overview.push_back({"martedì 1 dicembre 2026", "100", "10,0", "10,0", "10,0", "2000"});
        // 200 g of a food with 10 g per 100 g give 200 x 10 / 100 = 20,0 in each of the three
        // columns of grams.
        overview.push_back({"mercoledì 2 dicembre 2026", "200", "20,0", "20,0", "20,0", "2500"});
        overview.push_back({"giovedì 3 dicembre 2026", "600", "60,0", "60,0", "60,0", "—"});
        // The requirement's average is over the days that have one.
        overview.push_back({"Media di 3 giornate", "300", "30,0", "30,0", "30,0", "2250"});
        // The averages are (100 + 200 + 600) / 3 = 300 kcal and (10 + 20 + 60) / 3 = 30,0 g over
        // three days, but (2000 + 2500) / 2 = 2250 for the requirement.
        QString missing = missingInOrder(pages[0], overview);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral("\nin:\n") + pages[0]));

        // Page 0 is the summary, so day i is on page i + 1. The date must be the second line,
        // right under the title, which shows that nothing of the day before ran onto this page.
        for (int i = 0; i < 3; ++i) {
            QStringList lines = pages[i + 1].trimmed().split(u'\n');
            QCOMPARE(cells(lines.value(0)), QStringList{QStringLiteral("Orvi Pastimo")});
            QCOMPARE(lines.value(1).trimmed(), pastimo::longItalianDate(dates[i]));
        }
    }

    // Read back with our reader, each cell is the figure the summary shows with a decimal
    // comma, whatever the separator in use; a name holding ';', '"' and a line break survives.
    void csv_data()
    {
        // The rows with a point are there because the file has to keep the comma even then: its
        // figures do not follow the separator the window uses.
        QTest::addColumn<char>("separator");
        QTest::addColumn<bool>("isSpan");
        QTest::newRow("day, comma") << ',' << false;
        QTest::newRow("day, point") << '.' << false;
        QTest::newRow("span, point") << '.' << true;
    }
    void csv()
    {
        QFETCH(char, separator);
        QFETCH(bool, isSpan);
        setDecimalSeparator(separator);
        // Holds at once the character that separates cells, the one that quotes them and a line
        // break equal to the one that ends a record, so each of the three would split the record
        // if it were not quoted.
        const QString awkward = QStringLiteral("Pane \"di casa\"; a fette\r\nda 30 g");
        std::vector<ReportDay> days;
        if (isSpan) {
            days = {day(QDate(2026, 12, 1), plainDay(100, QStringLiteral("2000"))),
                    day(QDate(2026, 12, 2), plainDay(200, QStringLiteral("2500"))),
                    day(QDate(2026, 12, 3), plainDay(600, QString()))};
        } else {
            Composition c = sampleDay();
            // per100() takes tenths, so 2700, 90, 20 and 530 are 270 kcal and 9, 2 and 53 g. Row
            // 17 belongs to the last meal and comes after the foods already in it, as the expected
            // records below have it.
            setRow(c, 17, awkward, grams(40), per100(2700, 90, 20, 530));
            days = {day(tuesday, c)};
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("giorno.csv"));
        writeCsv(path, days);
        const QByteArray bytes = readAll(path);
        // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
        // encoding. The first cell is compared below with "Data", so the mark must not be left in
        // it after reading.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));

        setDecimalSeparator(',');
        std::vector<QStringList> expected = {
            {"Data", "Pasto", "Alimento", "Grammi", "Kcal", "Proteine", "Lipidi", "Carboidrati"}};
        if (isSpan) {
            // 100 g, 200 g and 600 g of 100 kcal and 10 g of each macronutrient per 100 g.
            for (const char *date : {"2026-12-01", "2026-12-02", "2026-12-03"}) {
                // The tenth character of the date is the last digit of the day: '1' stands for 100
                // g, '2' for 200 g and '3' for 600 g.
                const int g = date[9] == '1' ? 100 : date[9] == '2' ? 200 : 600;
                const QString kcal = QString::number(g);
                // A tenth of the grams, since the food has 10 g per 100 g: 600 gives "60,0". The
                // division is exact for the three amounts, so the decimal can be written as a
                // fixed zero.
                const QString tenth = QString::number(g / 10) + QStringLiteral(",0");
                // A day with a single food takes three records: the food, its meal's total and the
                // day's total. With the heading and the average the span has 1 + 3 x 3 + 1 = 11.
                expected.push_back({date, "Pranzo", "Minestrone", kcal, kcal, tenth, tenth, tenth});
                expected.push_back({date, "Pranzo", "Totale pasto", "", kcal, tenth, tenth, tenth});
                expected.push_back({date, "Totale giornata", "", "", kcal, tenth, tenth, tenth});
            }
            expected.push_back(
                {"Media", "Giornata media di 3 giornate", "", "", "300", "30,0", "30,0", "30,0"});
        } else {
            for (const SampleRow &row : sampleRows) {
                const QString food = QString::fromUtf8(row.food);
                // This picks the total of the last meal, the one row of the sample that the added
                // food changes. The food's own record goes in just before it.
                if (food.isEmpty() && QString::fromUtf8(row.meal).startsWith(u"Spuntini")) {
                    // The awkward row, 40 g of 270 kcal, 9, 2 and 53 g per 100 g: 108 kcal,
                    // 3,6, 0,8, 21,2; the meal's total 175,5, 3,9, 0,95, 36,2.
                    expected.push_back(
                        {"2026-12-15", row.meal, awkward, "40", "108", "3,6", "0,8", "21,2"});
                    // Fats are 0,15 + 0,8 = 0,95, and the half goes away from zero to 1,0. Adding
                    // the rounded 0,2 and 0,8 would give the same text here, but the energy, 67,5
                    // + 108 = 175,5, and the other sums are taken from exact values too.
                    expected.push_back({"2026-12-15", row.meal, "Totale pasto", "", "175,5", "3,9",
                                        "1,0", "36,2"});
                    // Skips the ordinary record for this row, which would add the sample's old
                    // total a second time.
                    continue;
                }
                // The figures are used as they are, without local(), because the file keeps the
                // comma. A food that is not in the table has its plain name here, without the
                // remark the page adds.
                expected.push_back(
                    QStringList{"2026-12-15", row.meal,
                                food.isEmpty() ? QStringLiteral("Totale pasto") : food,
                                QString::fromUtf8(row.grams)} +
                    row.figures);
            }
            // 872,275 + 108 kcal, 58,16 + 3,6, 19,7075 + 0,8, 121,72 + 21,2 g.
            expected.push_back(
                {"2026-12-15", "Totale giornata", "", "", "980,3", "61,8", "20,5", "142,9"});
        }

        const std::vector<CsvRecord> records = parseCsv(QString::fromUtf8(bytes), u';');
        // Comes before the loop, which uses one index for both lists. A break inside a name that
        // was taken for the end of a record would already show here as one record too many.
        QCOMPARE(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            QCOMPARE(records[i].fields, expected[i]);
        if (!isSpan) {
            // Looks the name up by itself, to show that it came back whole in one cell with its
            // grams in the next. value() gives an empty text for a record with too few fields.
            const auto withAwkward =
                std::find_if(records.begin(), records.end(),
                             [&](const CsvRecord &r) { return r.fields.value(2) == awkward; });
            QVERIFY(withAwkward != records.end());
            QCOMPARE(withAwkward->fields.value(3), QStringLiteral("40"));
        }
    }

    // Sugars, fibre, saturated fat and salt where some foods of the day give them: the pages
    // have a table of them and the CSV four columns, with "—" where a food has no value and
    // "≥" before a sum that lacks some; a day whose foods give none shows neither.
    void extras_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("some foods give them") << true;
        QTest::newRow("no food gives them") << false;
    }
    void extras()
    {
        QFETCH(bool, given);
        // Takes the values by copy and returns them filled in, so it can wrap per100() inside a
        // call. A food that is not passed through it, the apple here, has none of the four.
        auto withExtras = [given](Per100 values, std::optional<int> zuccheri,
                                  std::optional<int> fibre, std::optional<int> grassiSaturi,
                                  std::optional<int> sale) {
            // Grams per 100 g in hundredths.
            auto amount = [given](std::optional<int> hundredths) -> std::optional<Currency> {
                // One flag switches off the four values for both foods, so the second data row has
                // the same meals and differs only in what the foods give.
                if (!given || !hundredths)
                    return std::nullopt;
                // Currency counts ten-thousandths, so hundredths are multiplied by 100: 2200 is 22
                // g per 100 g and becomes 220000. The widening comes first, so that the product is
                // worked out in 64 bits.
                return Currency{std::int64_t(*hundredths) * 100};
            };
            values.zuccheri = amount(zuccheri);
            values.fibre = amount(fibre);
            values.grassiSaturi = amount(grassiSaturi);
            values.sale = amount(sale);
            return values;
        };
        Composition c;
        // 40 g of biscuits: 8,8 g sugars, 1,24 fibre, 0,84 saturated fat, 0,24 salt.
        setRow(c, 1, QStringLiteral("Biscotti"), grams(40),
               withExtras(per100(4500, 70, 180, 710), 2200, 310, 210, 60));
        // Gives none of the four values, which puts the "≥" before the sums of breakfast and of
        // the day.
        setRow(c, 2, QStringLiteral("Mela"), grams(150), per100(520, 2, 1, 138));
        // 80 g of pasta: 2,8 g sugars, 2,4 fibre, no saturated fat given, 0,008 salt.
        setRow(c, 5, QStringLiteral("Pasta"), grams(80),
               withExtras(per100(3530, 109, 14, 791), 350, 300, std::nullopt, 1));
        c.profile = profile(QStringLiteral("2520"));
        const std::vector<ReportDay> days = {day(tuesday, c)};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("giorno.pdf"));
        const QString csv = dir.filePath(QStringLiteral("giorno.csv"));
        writePdf(pdf, days);
        writeCsv(csv, days);

        const QStringList pages = pageTexts(pdf);
        QCOMPARE(pages.size(), 1);
        const QString none = QStringLiteral("—");
        const QStringList noValues = {none, none, none, none};
        // Sums of the biscuits alone, as the apple has no values: 1,24, 0,84 and 0,24 become 1,2,
        // 0,8 and 0,2.
        const QStringList breakfast = {"≥ 8,8", "≥ 1,2", "≥ 0,8", "≥ 0,2"};
        // Salt is 0,008 g and shows as "0,0", which is a known amount, while the fat that is not
        // given is "—". Pasta is the only food of its meal, so the meal's total is the same row
        // and has no "≥".
        const QStringList pasta = {"2,8", "2,4", none, "0,0"};
        // From the exact amounts: 8,8 + 2,8 = 11,6, 1,24 + 2,4 = 3,64 and 0,24 + 0,008 = 0,248.
        // The saturated fat is that of the biscuits alone, 0,84.
        const QStringList total = {"≥ 11,6", "≥ 3,6", "≥ 0,8", "≥ 0,2"};
        const QString title = QStringLiteral("Zuccheri, fibre, grassi saturi e sale");
        if (!given) {
            QVERIFY2(!pages.front().contains(title), qPrintable(pages.front()));
            QVERIFY(!pages.front().contains(QStringLiteral("≥")));
        } else {
            // The last entry is the title of the part that follows, which fixes the place of this
            // table: before the shares of energy.
            const std::vector<QStringList> expected = {
                {title},
                {"Alimento", "Grammi", "Zuccheri (g)", "Fibre (g)", "Grassi saturi (g)",
                 "Sale (g)"},
                {"Colazione"},
                QStringList{"Biscotti", "40", "8,8", "1,2", "0,8", "0,2"},
                QStringList{"Mela", "150"} + noValues,
                QStringList{"Totale colazione"} + breakfast,
                {"Pranzo"},
                QStringList{"Pasta", "80"} + pasta,
                QStringList{"Totale pranzo"} + pasta,
                QStringList{"Totale giornata"} + total,
                {"Ripartizione dell'energia"},
            };
            const QString missing = missingInOrder(pages.front(), expected);
            QVERIFY2(missing.isEmpty(),
                     qPrintable(missing + QStringLiteral("\nin:\n") + pages.front()));
            // The note that explains the signs may be broken over two lines. simplified() turns
            // line breaks and runs of blanks into single blanks, so the sentence is found wherever
            // it breaks.
            QVERIFY2(pages.front().simplified().contains(
                         QStringLiteral("Zuccheri, fibre, grassi saturi e sale: «—» dove")),
                     qPrintable(pages.front()));
        }

        const std::vector<CsvRecord> records = parseCsv(QString::fromUtf8(readAll(csv)), u';');
        // The heading, two foods and the total of breakfast, one food and the total of lunch, and
        // the day's total. The number is the same with and without the four values, which add
        // columns and no records.
        QCOMPARE(records.size(), std::size_t(7));
        QStringList heading = {"Data", "Pasto",    "Alimento", "Grammi",
                               "Kcal", "Proteine", "Lipidi",   "Carboidrati"};
        if (!given) {
            QCOMPARE(records[0].fields, heading);
            // Counts the fields of each record and not just of the heading, so empty cells left
            // over at the end of a row would be noticed.
            for (const CsvRecord &r : records)
                QCOMPARE(r.fields.size(), 8);
            // The comparisons below need the four further columns.
            return;
        }
        QCOMPARE(records[0].fields,
                 (heading + QStringList{"Zuccheri", "Fibre", "Grassi saturi", "Sale"}));
        const std::vector<QStringList> rows = {
            QStringList{"Biscotti", "8,8", "1,2", "0,8", "0,2"},
            QStringList{"Mela"} + noValues,
            QStringList{"Totale pasto"} + breakfast,
            QStringList{"Pasta"} + pasta,
            QStringList{"Totale pasto"} + pasta,
            QStringList{""} + total,
        };
        // Sets the food's cell and what follows the eight ordinary columns against the expected
        // row; i + 1 passes over the heading. The ordinary figures are the matter of csv() and are
        // not compared here.
        for (std::size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(QStringList{records[i + 1].fields.value(2)} + records[i + 1].fields.mid(8),
                     rows[i]);
        // The day's total has its label in the column of the meal and leaves the food empty, hence
        // the "" that begins the last expected row.
        QCOMPARE(records[6].fields.value(1), QStringLiteral("Totale giornata"));
    }

    // A food's row as the file holds it: a cell with ';', '"' or a line break is quoted, and a
    // text a spreadsheet would take for a formula starts with an apostrophe; figures and grams
    // that are amounts stay numbers.
    void csvCells_data()
    {
        QTest::addColumn<QString>("food");
        QTest::addColumn<QString>("grams");
        QTest::addColumn<QString>("line"); // 100 kcal and 10 g of each per 100 g
        // The grams, then kcal and the three macronutrients. For 100 g they are equal to the
        // values per 100 g, so the rows can share this ending and differ in the name alone.
        const QString figures = QStringLiteral(";100;100;10,0;10,0;10,0");
        QTest::newRow("plain") << "Pane"
                               << "100"
                               << "Pane" + figures;
        QTest::newRow("';' alone") << ";"
                                   << "100"
                                   << "\";\"" + figures;
        QTest::newRow("quotes") << "Pane \"di casa\""
                                << "100"
                                << "\"Pane \"\"di casa\"\"\"" + figures;
        // A line feed alone is enough for quotes, and it is kept as it is, not turned into the
        // pair that ends a record.
        QTest::newRow("line break") << "Pane\nnero"
                                    << "100"
                                    << "\"Pane\nnero\"" + figures;
        QTest::newRow("formula") << "=1+1"
                                 << "100"
                                 << "'=1+1" + figures;
        // Both rules at once: the apostrophe is put before the text and goes inside the quotes,
        // and each quote of the text is doubled.
        QTest::newRow("formula with ';' and quotes")
            << "=HYPERLINK(\"http://esempio.it\";\"clic\")"
            << "100"
            << "\"'=HYPERLINK(\"\"http://esempio.it\"\";\"\"clic\"\")\"" + figures;
        QTest::newRow("plus") << "+39 pane"
                              << "100"
                              << "'+39 pane" + figures;
        // A food's name is text even when it looks like a number, so it gets the apostrophe; the
        // last row of this table shows that "-5" in the grams does not.
        QTest::newRow("minus") << "-1"
                               << "100"
                               << "'-1" + figures;
        QTest::newRow("at") << "@SUM(A1)"
                            << "100"
                            << "'@SUM(A1)" + figures;
        QTest::newRow("tab") << "\t=1+1"
                             << "100"
                             << "'\t=1+1" + figures;
        // The carriage return asks for both: quotes because it is a line break, the apostrophe
        // because it starts the text.
        QTest::newRow("carriage return") << "\r=1+1"
                                         << "100"
                                         << "\"'\r=1+1\"" + figures;
        // Only the first character decides, so signs further on in a name leave it unchanged.
        QTest::newRow("sign inside") << "Pane =1+1 -2"
                                     << "100"
                                     << "Pane =1+1 -2" + figures;
        // Grams that cannot be read as an amount are treated as text, and the food then counts as
        // zero in the figures.
        QTest::newRow("grams not an amount") << "Pane"
                                             << "=2+2"
                                             << "Pane;'=2+2;0;0,0;0,0;0,0";
        // The minus is accepted because the cell is an amount: -5 g x 100 / 100 = -5 kcal and -5 x
        // 10 / 100 = -0,5 g.
        QTest::newRow("negative grams stay a number") << "Pane"
                                                      << "-5"
                                                      << "Pane;-5;-5;-0,5;-0,5;-0,5";
    }
    void csvCells()
    {
        QFETCH(QString, food);
        QFETCH(QString, grams);
        QFETCH(QString, line);
        Composition c;
        setRow(c, 1, food, grams, per100(1000, 100, 100, 100));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("giorno.csv"));
        writeCsv(path, {day(tuesday, c)});
        // The raw text is examined, not the fields from parseCsv(), which would take the quotes
        // off again. Splitting at the full pair is possible because the names tried here hold a
        // lone line feed or a lone carriage return, never both together.
        const QStringList lines = QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(1), QStringLiteral("2026-12-15;Colazione;") + line);
    }

    // A file that cannot be written: an Italian message that says why, and nothing left
    // behind, neither under the name nor beside it; a file the name held stays as it was.
    void writeFailures_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message"); // how it starts; %1 the target's path
        // The two writers get the same four cases, so their messages have to agree.
        for (const char *format : {"pdf", "csv"}) {
            const QString f = QString::fromLatin1(format);
            QTest::addRow("%s, folder not writable", format)
                << f << "not writable"
                << "Il file \"giorno." + f + "\" non è stato scritto: nella cartella";
            QTest::addRow("%s, folder missing", format)
                << f << "missing"
                << "Il file \"giorno." + f + "\" non è stato scritto: la cartella";
            QTest::addRow("%s, name of a folder", format)
                << f << "folder"
                << "\"%1\" è una cartella: il file non è stato scritto.";
            QTest::addRow("%s, read-only file", format)
                << f << "read-only file"
                << "Il file \"giorno." + f + "\" è di sola lettura: non è stato sostituito";
        }
    }
    void writeFailures()
    {
        QFETCH(QString, format);
        QFETCH(QString, problem);
        QFETCH(QString, message);
        // The superuser writes in spite of the permissions, so these two cases would not fail for
        // it.
        if ((problem == u"not writable" || problem == u"read-only file") && geteuid() == 0)
            QSKIP("file permissions do not stop the superuser");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cartella"));
        const QString path = folder + QStringLiteral("/giorno.") + format;
        if (problem != u"missing")
            QVERIFY(QDir().mkpath(folder));
        if (problem == u"folder") {
            // The name of the file is taken by a folder, so there is no file to replace.
            QVERIFY(QDir().mkpath(path));
        } else if (problem == u"not writable") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("vecchio") == 7);
            old.close();
            // Done after the old file has been written, since nothing can be created in the folder
            // from here on. Reading and entering stay allowed, so contents() can still list it.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else if (problem == u"read-only file") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("vecchio") == 7);
            old.close();
            // Only the file is protected. A rename needs permission on the folder, not on the file
            // it replaces, so the system alone would not refuse this one.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        }
        // Taken when the obstacle is in place, so that the comparison at the end sees only what
        // the attempt changed.
        const QMap<QString, QByteArray> before = contents(dir.path());

        QString error;
        try {
            if (format == u"pdf")
                writePdf(path, {day(tuesday, sampleDay())});
            else
                writeCsv(path, {day(tuesday, sampleDay())});
        } catch (const ReportError &e) {
            // The text is UTF-8. An attempt that throws nothing leaves it empty, and the check on
            // the beginning of the message fails.
            error = QString::fromUtf8(e.what());
        }
        // Gives back the right to write, without which the temporary folder could not be removed.
        // It comes before the checks because a failed one leaves the function at once. Where the
        // folder is missing the call has no effect.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        // One of the four messages has a place for the path. arg() on a text without a place would
        // print a warning.
        if (message.contains(QStringLiteral("%1")))
            message = message.arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // The system's own words close the message.
        QVERIFY2(error.endsWith(u')'), qPrintable(error));
        QCOMPARE(contents(dir.path()), before);
    }

    // A write that fails at any step, exported over an existing file: the error box says the
    // file was not written, the old file stays byte for byte, and nothing is left beside it.
    void failedStep_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message"); // how the box's text starts; %1 the target's path
        // The cases that fail before the file is complete begin alike. The underscore keeps the
        // name apart from the keyword.
        const QString short_ = QStringLiteral("Il file \"%1\" non è stato scritto per intero, ");
        for (const char *format : {"pdf", "csv"}) {
            QTest::addRow("%s, disk error at a write", format)
                << QString::fromLatin1(format) << int(WriteStep::Write) << EIO
                << short_ + "per un errore del disco";
            QTest::addRow("%s, full disk at a write", format)
                << QString::fromLatin1(format) << int(WriteStep::Write) << ENOSPC
                << short_ + "perché il disco è pieno";
            QTest::addRow("%s, disk error at the sync", format)
                << QString::fromLatin1(format) << int(WriteStep::Sync) << EIO
                << short_ + "per un errore del disco";
            QTest::addRow("%s, full disk at the close", format)
                << QString::fromLatin1(format) << int(WriteStep::Close) << ENOSPC
                << short_ + "perché il disco è pieno";
            // By this step the new contents have been written in full, so the message speaks of a
            // file not replaced and not of one written in part.
            QTest::addRow("%s, rename refused", format)
                << QString::fromLatin1(format) << int(WriteStep::Rename) << EBUSY
                << "Il file \"%1\" non è stato sostituito: un file che aveva già questo nome è "
                   "rimasto com'era.";
        }
    }
    void failedStep()
    {
        QFETCH(QString, format);
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("giorno.") + format);
        const QByteArray old = oldFile(path);
        const QMap<QString, QByteArray> before = contents(dir.path());

        // The hook is asked at each step of the writing: an error number makes that step fail as
        // if the system had returned it, and 0 lets it go on. It holds copies of the two values,
        // so it does not depend on this function's variables.
        writeStepFailure = [step, error](WriteStep s) { return int(s) == step ? error : 0; };
        RecordingDialogs recorder;
        // The dialogs are answered from these lists: the file is chosen first, then the question
        // about the existing one gets its "Yes".
        recorder.files.push_back(path);
        recorder.answers.push_back(Dialogs::Answer::Yes); // replace it
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        const bool written = format == u"pdf" ? exportPdf(nullptr, days, QStringLiteral("giorno"))
                                              : exportCsv(nullptr, days, QStringLiteral("giorno"));
        // Cleared before the first check. A failed check returns from the function, and the hook
        // left in place would make the exports of later tests fail.
        writeStepFailure = nullptr;

        QVERIFY(!written);
        // The question about replacing is box 0 and the error is box 1.
        QCOMPARE(recorder.boxes.size(), std::size_t(2));
        const BoxSpec &box = recorder.boxes[1];
        QCOMPARE(box.icon, BoxSpec::Icon::Stop);
        QVERIFY2(box.text.startsWith(message.arg(QDir::toNativeSeparators(path))),
                 qPrintable(box.text));
        // The system's own description of the error has to be in the text too, so two errors that
        // share an Italian sentence can be told apart.
        QVERIFY2(box.text.contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(box.text));
        QCOMPARE(readAll(path), old);
        QCOMPARE(contents(dir.path()), before);

        // The same export, nothing failing: the file is replaced.
        recorder.files.push_back(path);
        recorder.answers.push_back(Dialogs::Answer::Yes);
        QVERIFY(format == u"pdf" ? exportPdf(nullptr, days, QStringLiteral("giorno"))
                                 : exportCsv(nullptr, days, QStringLiteral("giorno")));
        // A PDF starts with "%PDF" and the CSV with the byte order mark; the old file starts with
        // neither.
        QVERIFY(readAll(path).startsWith(format == u"pdf" ? QByteArray("%PDF")
                                                          : QByteArray("\xEF\xBB\xBF")));
        // Only the names are compared, as the contents have now changed on purpose. A temporary
        // file left beside the report would be one name more.
        QCOMPARE(contents(dir.path()).keys(), before.keys());
    }

    // Exported onto a link to a file: the file is replaced, the link stays a link.
    void exportThroughLink()
    {
        QTemporaryDir dir;
        // The real file lies in a folder of its own, so a temporary file left beside it cannot be
        // confused with anything near the link.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("altrove")));
        const QString target = dir.filePath(QStringLiteral("altrove/vero.csv"));
        const QString link = dir.filePath(QStringLiteral("giorno.csv"));
        oldFile(target);
        QVERIFY(QFile::link(target, link));
        writeCsv(link, {day(tuesday, sampleDay())});
        // A rename onto the link's own name would replace the link with a plain file and leave the
        // old contents in the target. This check and the next one tell the two apart.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(readAll(target).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("altrove"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("vero.csv")});
    }

    // Under a file-size limit the writes stop short: the export fails with the limit named,
    // and the old file stays as it was.
    void fileSizeLimit_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("csv") << "csv";
    }
    void fileSizeLimit()
    {
        QFETCH(QString, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("giorno.") + format);
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        // Written once without a limit: the fonts are found, and the file is larger than it.
        format == u"pdf" ? writePdf(path, days) : writeCsv(path, days);
        const qint64 size = QFileInfo(path).size();
        constexpr rlim_t limit = 512;
        // The report must be larger than the limit, or the second attempt would succeed.
        QVERIFY(size > qint64(limit));
        // Written after the measuring run, whose report it replaces, and before the limit is set,
        // so it is complete.
        const QByteArray old = oldFile(path);
        const QMap<QString, QByteArray> before = contents(dir.path());

        rlimit saved = {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The limit in force cannot be set above the hard one, and a hard limit under 512 bytes
        // would make the call below fail.
        if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit)
            QSKIP("the file-size limit is lower than the test's already");
        // The signal ignored as a shell's "ulimit -f" with a trapped signal leaves it.
        struct sigaction ignore = {}, previous = {};
        ignore.sa_handler = SIG_IGN;
        // By default this signal ends the process. When it is ignored, a write beyond the limit
        // returns an error, which the writer can report.
        QCOMPARE(sigaction(SIGXFSZ, &ignore, &previous), 0);
        rlimit low = saved;
        // Only the soft limit is lowered. A process without privileges may raise it again up to
        // the hard limit, which is what makes the restoring below possible.
        low.rlim_cur = limit;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
        QString error;
        try {
            format == u"pdf" ? writePdf(path, days) : writeCsv(path, days);
        } catch (const ReportError &e) {
            error = QString::fromUtf8(e.what());
        }
        // Both settings are put back before any check. The limit holds for the whole process, so a
        // test log written to a file would be cut short too, and a failed check would leave the
        // function with it still set.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &previous, nullptr);

        QVERIFY2(error.startsWith(QStringLiteral("Il file \"%1\" non è stato scritto per intero, "
                                                 "perché supera la dimensione massima")
                                      .arg(QDir::toNativeSeparators(path))),
                 qPrintable(error));
        QCOMPARE(readAll(path), old);
        QCOMPARE(contents(dir.path()), before);
    }

    // A full disk: a tmpfs of a few pages, mounted in a namespace of its own by a second run of
    // this test. The old file stays, nothing is left beside it.
    void fullDisk()
    {
        // The variable tells the two runs apart. Without it the test starts itself again inside
        // the namespace; with it, it holds the folder where the small disk is mounted.
        const QByteArray mounted = qgetenv("PASTIMO_SMALL_DISK");
        if (mounted.isEmpty()) {
            QTemporaryDir dir;
            QProcess inside;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PASTIMO_SMALL_DISK"), dir.path());
            inside.setProcessEnvironment(env);
            inside.setProcessChannelMode(QProcess::MergedChannels);
            // "-r" makes the user root inside a new user namespace and "-m" gives it mounts of its
            // own, so no privileges are needed and the mount goes away with the process. The
            // arguments after the script are its $0, $1 and $2: "sh", the folder and this program,
            // which is told to run this one test.
            inside.start(QStringLiteral("unshare"),
                         {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs -o size=64k none \"$1\" || exit 77; "
                                         "exec \"$2\" fullDisk"),
                          QStringLiteral("sh"), dir.path(),
                          QCoreApplication::applicationFilePath()});
            if (!inside.waitForFinished(-1) || inside.exitStatus() != QProcess::NormalExit)
                QSKIP("unshare could not be run");
            const QString output = QString::fromLocal8Bit(inside.readAll());
            // 77 is the script's own code for a mount that failed, and "unshare: " begins the
            // message of a namespace that was refused. Both belong to the machine and not to the
            // report, so the test is skipped.
            if (inside.exitCode() == 77 || output.contains(QStringLiteral("unshare: ")))
                QSKIP(qPrintable(QStringLiteral("no small filesystem can be mounted here: ") +
                                 output.trimmed()));
            QVERIFY2(inside.exitCode() == 0, qPrintable(output));
            // A skipped test also ends with code 0, so the line that says it passed is asked for
            // as well.
            QVERIFY2(output.contains(QStringLiteral("PASS   : TestReport::fullDisk()")),
                     qPrintable(output));
            return;
        }
        const QString root = QString::fromLocal8Bit(mounted);
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        for (const QString &format : {QStringLiteral("pdf"), QStringLiteral("csv")}) {
            const QString path = root + QStringLiteral("/giorno.") + format;
            // Created while there is still room. Its 470 bytes take one page of the disk, so the
            // filler gets what remains of the 64 KiB.
            const QByteArray old = oldFile(path);
            // The rest of the disk filled.
            QFile filler(root + QStringLiteral("/pieno"));
            // Without a buffer each write goes straight to the filesystem, and its result tells at
            // once whether there was room.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            // Goes on until a block is written in part or not at all, which is the sign that the
            // disk is full.
            while (filler.write(block) == block.size()) {
            }
            filler.close();
            // Taken with the filler in it, after it has been closed, so its size is final when the
            // report is attempted.
            const QMap<QString, QByteArray> before = contents(root);
            QString error;
            try {
                format == u"pdf" ? writePdf(path, days) : writeCsv(path, days);
            } catch (const ReportError &e) {
                error = QString::fromUtf8(e.what());
            }
            QVERIFY2(error.startsWith(QStringLiteral("Il file \"%1\" non è stato scritto per "
                                                     "intero, perché il disco è pieno")
                                          .arg(QDir::toNativeSeparators(path))),
                     qPrintable(format + u' ' + error));
            QCOMPARE(readAll(path), old);
            QCOMPARE(contents(root), before);
            // Both files are removed to free the disk for the second format, which starts again
            // from an empty folder.
            QVERIFY(QFile::remove(filler.fileName()) && QFile::remove(path));
        }
    }

    // The actions: the file dialog's answer gets its extension, an existing file is replaced
    // only after a "Sì", and a failure is shown in the error box.
    void exportActions_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("chosen");   // in the temporary folder; empty: cancelled
        QTest::addColumn<QString>("existing"); // a file already there: "vecchio"
        QTest::addColumn<QString>("folder");   // a folder already there
        QTest::addColumn<int>("answer");       // to the question, if asked
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("target"); // the name the report is (or would be) under
        QTest::addColumn<QString>("boxes");  // q: the question, e: the error box

        // Kept as int because the column is declared so; exportActions() turns it back into the
        // answer. It is filled in also where no question is expected.
        const int yes = int(Dialogs::Answer::Yes), no = int(Dialogs::Answer::No);
        QTest::newRow("pdf: extension added") << "pdf"
                                              << "giorno"
                                              << ""
                                              << "" << yes << true << "giorno.pdf"
                                              << "";
        QTest::newRow("csv: extension added") << "csv"
                                              << "giorno"
                                              << ""
                                              << "" << yes << true << "giorno.csv"
                                              << "";
        // The comparison of the extension ignores case, so the result is not "giorno.PDF.pdf".
        QTest::newRow("pdf: extension there, in capitals") << "pdf"
                                                           << "giorno.PDF"
                                                           << ""
                                                           << "" << yes << true << "giorno.PDF"
                                                           << "";
        // "giorno" does not exist but "giorno.pdf" does: the question has to be asked about the
        // name with its extension added, or the file would be replaced without asking.
        QTest::newRow("pdf: replace, no") << "pdf"
                                          << "giorno"
                                          << "giorno.pdf"
                                          << "" << no << false << "giorno.pdf"
                                          << "q";
        QTest::newRow("csv: replace, no") << "csv"
                                          << "giorno.csv"
                                          << "giorno.csv"
                                          << "" << no << false << "giorno.csv"
                                          << "q";
        QTest::newRow("pdf: replace, yes") << "pdf"
                                           << "giorno.pdf"
                                           << "giorno.pdf"
                                           << "" << yes << true << "giorno.pdf"
                                           << "q";
        QTest::newRow("csv: cancelled") << "csv"
                                        << ""
                                        << ""
                                        << "" << yes << false << ""
                                        << "";
        // A folder cannot be replaced, so no question is asked and the error is the only box.
        QTest::newRow("pdf: a folder under the name")
            << "pdf"
            << "giorno"
            << ""
            << "giorno.pdf" << yes << false << "giorno.pdf"
            << "e";
    }
    void exportActions()
    {
        QFETCH(QString, format);
        QFETCH(QString, chosen);
        QFETCH(QString, existing);
        QFETCH(QString, folder);
        QFETCH(int, answer);
        QFETCH(bool, written);
        QFETCH(QString, target);
        QFETCH(QString, boxes);
        QTemporaryDir dir;
        if (!existing.isEmpty()) {
            QFile old(dir.filePath(existing));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("vecchio") == 7);
        }
        if (!folder.isEmpty())
            QVERIFY(QDir(dir.path()).mkdir(folder));

        RecordingDialogs recorder;
        // With no file in the list the file dialog is answered as cancelled.
        if (!chosen.isEmpty())
            recorder.files.push_back(dir.filePath(chosen));
        recorder.answers.push_back(Dialogs::Answer(answer));
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        const bool result = format == u"pdf"
                                ? exportPdf(nullptr, days, QStringLiteral("Pastimo 2026-12-15"))
                                : exportCsv(nullptr, days, QStringLiteral("Pastimo 2026-12-15"));
        QCOMPARE(result, written);

        // The file dialog is opened once in each case, also when it is cancelled and when the
        // export fails later.
        QCOMPARE(recorder.fileQuestions.size(), std::size_t(1));
        QCOMPARE(recorder.fileQuestions[0].caption, QStringLiteral("Esporta ") + format.toUpper());
        QCOMPARE(recorder.fileQuestions[0].suggested,
                 QStringLiteral("Pastimo 2026-12-15.") + format);
        QVERIFY(recorder.fileQuestions[0].filter.contains(QStringLiteral("*.") + format));

        // The number comes first, since the loop takes the two lists by the same index and needs a
        // box for each letter.
        QCOMPARE(int(recorder.boxes.size()), int(boxes.size()));
        for (int i = 0; i < boxes.size(); ++i) {
            const BoxSpec &box = recorder.boxes[i];
            // The question names the file alone, without its folder, and with the extension that
            // was added.
            if (boxes[i] == u'q') {
                QCOMPARE(box.buttons, BoxSpec::Buttons::YesNo);
                QCOMPARE(box.text,
                         QStringLiteral("Il file \"%1\" esiste già. Sostituirlo?").arg(target));
            } else {
                QCOMPARE(box.icon, BoxSpec::Icon::Stop);
                QVERIFY2(box.text.contains(QStringLiteral("è una cartella")), qPrintable(box.text));
            }
        }

        const QMap<QString, QByteArray> files = contents(dir.path());
        QStringList expectedNames;
        if (!existing.isEmpty())
            expectedNames << existing;
        if (!folder.isEmpty())
            expectedNames << folder;
        // A replaced file is already in the list. Adding it again would expect two entries where
        // the folder has one.
        if (written && !expectedNames.contains(target))
            expectedNames << target;
        // The keys of the map are sorted, so the list has to be too before they are compared.
        expectedNames.sort();
        QCOMPARE(files.keys(), expectedNames);
        if (written) {
            QVERIFY(files[target].startsWith(format == u"pdf" ? QByteArray("%PDF")
                                                              : QByteArray("\xEF\xBB\xBF")));
        } else if (!existing.isEmpty()) {
            // After a "No" the old contents must still be there, not just a file of that name.
            QCOMPARE(files[existing], QByteArray("vecchio"));
        }
    }
};

// Gives main() with the application object that the dialogs need, and reads the command line,
// which is how fullDisk() can run itself alone in its second process. The include after it holds
// the meta-object code, needed here because the class is declared in a source file.
QTEST_MAIN(TestReport)
#include "test_report.moc"
