// The report of a day and of a span: its pages read back from the PDF with poppler's tools, its
// CSV read back with our reader, the failures of writing, and the window's export actions.
#include "ReportFixture.h"
#include "foods/Csv.h"
#include "platform/Dialogs.h"
#include "report/Report.h"

#include <QDir>
#include <QDirIterator>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace pastimo;
using namespace report_fixture;

namespace {

// Used for the expected day page and to find the repeated heading. "Proteine (g)" stays one cell,
// because cells() splits at two blanks or more.
const QStringList tableHeading = {QStringLiteral("Alimento"),   QStringLiteral("Grammi"),
                                  QStringLiteral("Kcal"),       QStringLiteral("Proteine (g)"),
                                  QStringLiteral("Lipidi (g)"), QStringLiteral("Carboidrati (g)")};

// A poppler tool's output; empty, with a warning, when it fails.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // With -1 there is no time limit. A program that cannot be started also lands here, because
    // waitForFinished then returns false.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page as laid out.
QStringList pageTexts(const QString &pdf)
{
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty; that part is dropped. When the tool fails, the empty output becomes an empty list,
    // and the callers' page counts fail.
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A laid-out line's cells: the runs of text between gaps of two blanks or more.
QStringList cells(const QString &line)
{
    // Single blanks stay inside a cell: "Peso ideale   70 kg" gives "Peso ideale" and "70 kg". A
    // blank line gives no cells, so it matches no expected line.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    return line.trimmed().split(gap, Qt::SkipEmptyParts);
}

// The first expected line not found after the ones before it; empty when all are there.
QString missingInOrder(const QString &text, const std::vector<QStringList> &expected)
{
    const QStringList lines = text.split(u'\n');
    // The position only moves forward, and lines between two matches are passed over. With the
    // lines A, B, C, asking for A then C finds both, while C then A reports A as missing.
    qsizetype at = 0;
    for (const QStringList &want : expected) {
        while (at < lines.size() && cells(lines[at]) != want)
            ++at;
        if (at == lines.size())
            return want.join(QStringLiteral(" | "));
        // A matched line is used up, so an expected line listed twice must also stand twice in the
        // text.
        ++at;
    }
    return {};
}

QStringList figures(const Nutrients &n)
{
    // The order is that of the columns after Grammi, and the texts use the decimal separator set
    // at the time of the call. Callers must therefore set the separator first.
    return {kcalText(n.kcal), gramsText(n.proteine), gramsText(n.lipidi), gramsText(n.carboidrati)};
}

// What a day's page shows, line by line: the figures as the summary writes them.
std::vector<QStringList> dayLines(const ReportDay &day, const QString &title)
{
    const DaySummary &s = day.summary;
    // The lines stand in page order because missingInOrder() searches forward. Sex, height,
    // weight, age, build, activity and ideal weight are fixed texts, so the day passed in must
    // have this very profile; requirement and BMI are taken from the day.
    std::vector<QStringList> lines = {
        {QStringLiteral("Orvi Pastimo")},
        {title},
        {QStringLiteral("Sesso"), QStringLiteral("M"), QStringLiteral("Altezza"),
         QStringLiteral("174 cm"), QStringLiteral("Peso"), QStringLiteral("85 kg")},
        {QStringLiteral("Età"), QStringLiteral("30"), QStringLiteral("Corporatura"),
         QStringLiteral("Media"), QStringLiteral("Attività"), QStringLiteral("Moderata")},
        {QStringLiteral("Fabbisogno"),
         day.composition.profile.requirement + QStringLiteral(" kcal"),
         QStringLiteral("Peso ideale"), QStringLiteral("70 kg"), QStringLiteral("BMI"),
         day.composition.profile.bmi},
        tableHeading,
    };
    for (const MealSummary &meal : s.meals) {
        // A meal without rows has neither a heading nor a total on the page.
        if (meal.rows.empty())
            continue;
        lines.push_back({meal.name});
        for (const SummaryRow &row : meal.rows) {
            // The note on an unknown food follows after a single blank, so it stays in the food's
            // cell and does not shift the figures.
            const QString food =
                row.unknownFood ? row.food + QStringLiteral(" (non nella tabella)") : row.food;
            lines.push_back(QStringList{food, row.grams} + figures(row.amounts));
        }
        // The meal's name is lower-cased inside the total's label, while its heading above keeps
        // the name as it is.
        lines.push_back(QStringList{QStringLiteral("Totale ") + meal.name.toLower()} +
                        figures(meal.total));
    }
    lines.push_back(QStringList{QStringLiteral("Totale giornata")} + figures(s.total));
    lines.push_back(
        {QStringLiteral("Energia dai macronutrienti: %1 kcal").arg(kcalText(s.macroKcal))});
    // An unknown mark adds nothing, not even the colon. Otherwise the text follows the closing
    // bracket directly and the whole sentence remains one cell.
    auto mark = [](RangeMark m) {
        return m == RangeMark::Unknown ? QString() : QStringLiteral(": ") + markText(m);
    };
    // The protein bounds in grams are read from the summary and vary with the day, while the
    // bounds for lipids and carbohydrates below are fixed percentages.
    lines.push_back(
        {QStringLiteral("Proteine %1 g, %2 % (%3–%4 g al giorno)%5")
             .arg(gramsText(s.total.proteine), percentText(s.proteine.percent),
                  gramsText(s.proteine.low), gramsText(s.proteine.high), mark(s.proteine.mark))});
    lines.push_back({QStringLiteral("Lipidi %1 % (20–35 %)%2")
                         .arg(percentText(s.lipidi.percent), mark(s.lipidi.mark))});
    lines.push_back({QStringLiteral("Carboidrati %1 % (45–60 %)%2")
                         .arg(percentText(s.carboidrati.percent), mark(s.carboidrati.mark))});
    // The optional values are read without a test, so this helper needs a day that has a
    // requirement. A plus sign is added only above zero, and the same sign serves the kcal and the
    // percentage; for zero or less nothing is added here.
    const QString sign = s.difference->raw > 0 ? QStringLiteral("+") : QString();
    lines.push_back(
        {QStringLiteral("Fabbisogno %1 kcal, assunte %2 kcal: differenza %3%4 kcal (%5%6 %)")
             .arg(kcalText(*s.requirement), kcalText(s.total.kcal), sign, kcalText(*s.difference),
                  sign, percentText(*s.differencePercent))});
    return lines;
}

QPageLayout a4()
{
    // The 15 mm margins equal those that longNamesStayInsideMargins() measures in the files of
    // writePdf().
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

// Every file under the folder with its contents, to show that a failure left nothing behind.
QMap<QString, QByteArray> contents(const QString &folder)
{
    // The map is sorted by relative path, so two snapshots compare directly and keys() comes out
    // in order, which exportActions() relies on.
    QMap<QString, QByteArray> found;
    // Hidden entries are listed as well, so a temporary file whose name starts with a dot is
    // noticed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder gets the mark "<dir>" in place of contents, and so does a file that cannot be
        // opened. The open is not tried on folders, because the folder test comes first.
        QFile file(path);
        found.insert(QDir(folder).relativeFilePath(path),
                     it.fileInfo().isDir() || !file.open(QIODevice::ReadOnly) ? QByteArray("<dir>")
                                                                              : file.readAll());
    }
    return found;
}

QByteArray readAll(const QString &path)
{
    // An unreadable file gives empty bytes, which then fail the caller's check of the first bytes.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fixed date makes the title predictable: it must read "martedì 15 dicembre 2026".
const QDate tuesday(2026, 12, 15);

} // namespace

// The expected figures come mostly from the same summary the report is given. The tests therefore
// catch lost, misplaced or badly formatted figures, not wrong sums; the averages of a span are the
// exception, written out as numbers.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setApplicationTitle(QStringLiteral("Orvi Pastimo"));
        // A failure here stops the whole run, so a missing tool is reported once by name and not
        // as a string of empty pages.
        for (const char *tool : {"pdftotext", "pdffonts"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils is missing: scripts/setup test installs it");
    }
    // Runs before each test function and each of its data rows. The separator is shared by the
    // whole process, and dayPage() and csv() change it, so without this reset a row with a point
    // would affect the tests after it.
    void init() { setDecimalSeparator(','); }

    void longItalianDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tuesday") << tuesday << "martedì 15 dicembre 2026";
        QTest::newRow("first of the year") << QDate(2024, 1, 1) << "lunedì 1 gennaio 2024";
        QTest::newRow("leap day, sunday") << QDate(2032, 2, 29) << "domenica 29 febbraio 2032";
        // An invalid date gives an empty text, not an error. The day of the month has no leading
        // zero, as in "lunedì 1 gennaio 2024".
        QTest::newRow("invalid") << QDate() << "";
    }
    void longItalianDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        // The namespace is needed: inside the class the plain name means this test slot, which
        // hides the function under test.
        QCOMPARE(pastimo::longItalianDate(date), expected);
    }

    // The day's page holds its date, profile, every food with its figures, the totals, the
    // shares and the requirement, in that order, with the current separator: whether written
    // as a PDF, printed, or printed from the preview.
    void dayPage_data()
    {
        // The route picks the branch in dayPage(): "pdf" calls writePdf(), "printer" calls
        // printReport(), and any other text goes through the preview.
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QDate>("date");
        QTest::newRow("pdf, comma") << ',' << "pdf" << tuesday;
        QTest::newRow("pdf, point") << '.' << "pdf" << tuesday;
        QTest::newRow("printer") << ',' << "printer" << tuesday;
        QTest::newRow("preview") << ',' << "preview" << tuesday;
        // The invalid date stands for a composition not tied to a day; its title becomes "Giornata
        // corrente" with today's date in brackets.
        QTest::newRow("the composition in the window") << ',' << "pdf" << QDate();
    }
    void dayPage()
    {
        QFETCH(char, separator);
        QFETCH(QString, route);
        QFETCH(QDate, date);
        // Set before the day is built and written, so that the report and the expected lines use
        // the same separator.
        setDecimalSeparator(separator);
        const std::vector<ReportDay> days = {day(date, sampleDay())};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("giorno.pdf"));
        // Made for all three routes, although only the preview opens a dialog, so that an
        // unexpected message box on any route is recorded and fails the check below.
        RecordingDialogs boxes;
        if (route == u"pdf") {
            writePdf(pdf, days);
        } else if (route == u"printer") {
            // With the PDF format and a file name the printer writes a file, so the printing path
            // can be read back like the other one and needs no real device.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageLayout(a4());
            printReport(printer, days);
        } else {
            // The preview paints on the printer it was given; the system print dialog then
            // prints on the same printer, here a PDF.
            boxes.onDialog = [&pdf](QDialog &dialog) {
                // A dialog of another kind is rejected without printing. No PDF is then written,
                // and the page count below fails.
                auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
                if (!preview)
                    return int(QDialog::Rejected);
                // Format and file name must be set before the signal is sent, because a QPrinter
                // does not accept such changes while it is being painted on.
                preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                preview->printer()->setOutputFileName(pdf);
                emit preview->paintRequested(preview->printer());
                return int(QDialog::Accepted);
            };
            previewPrint(nullptr, days);
            // Exactly one dialog may have been opened, and it must be the preview.
            QCOMPARE(boxes.dialogTitles,
                     std::vector<QString>{QStringLiteral("Anteprima di stampa")});
        }
        QVERIFY(boxes.boxes.empty());

        const QString title = date.isValid()
                                  ? QStringLiteral("martedì 15 dicembre 2026")
                                  : QStringLiteral("Giornata corrente (%1)")
                                        .arg(pastimo::longItalianDate(QDate::currentDate()));
        std::vector<QStringList> expected = dayLines(days.front(), title);
        // The foot is added last, because on the page it comes after the day's lines and the
        // search runs in order.
        expected.push_back({QStringLiteral("Orvi Pastimo"), QStringLiteral("Pagina 1 di 1")});
        const QStringList pages = pageTexts(pdf);
        // This check also guards the calls of front() below: with no pages the test ends here.
        QCOMPARE(pages.size(), 1);
        const QString missing = missingInOrder(pages.front(), expected);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(missing + QStringLiteral("\nin:\n") + pages.front()));
        // Rows left empty are left out.
        QCOMPARE(pages.front().count(QStringLiteral("Latte parzialmente scremato")), 1);
    }

    // Nineteen names of 255 characters, in words or in one piece, wrap inside the margins and
    // lose no character.
    void longNamesStayInsideMargins()
    {
        // The figures are of no interest here. The names must be long enough to force wrapping,
        // both at blanks and in the middle of an unbroken word.
        const Composition c = fullDay();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("lungo.pdf"));
        writePdf(pdf, {day(tuesday, c)});

        // With -bbox the tool lists the page sizes and a box for each word, in points of 1/72
        // inch.
        const QString boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        static const QRegularExpression pageRx(
            QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
        static const QRegularExpression wordRx(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">([^<]*)</word>"));
        // match() stops at the first page element, so the first page's size is the measure for the
        // words of the later pages too.
        const QRegularExpressionMatch page = pageRx.match(boxes);
        QVERIFY(page.hasMatch());
        const double width = page.captured(1).toDouble();
        const double height = page.captured(2).toDouble();
        // 15 / 25.4 * 72 is about 42.5 points, less one gives 41.5. On an A4 page about 595 points
        // wide, a word must lie between 41.5 and about 553.8 across.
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
        // Guards against an empty pass: if the pattern matched nothing, the loop above would check
        // no word and still succeed. Nineteen rows with more than ten words each on average give
        // over 190.
        QVERIFY(words > 19 * 10);

        // In the order drawn, each name's lines follow one another, but for a row that goes on
        // over the next page: its figures, the page's foot and the repeated heading come between.
        static const QRegularExpression between(QStringLiteral(
            "^([0-9,]+( [0-9,]+)*|Orvi Pastimo Pagina [0-9]+ di [0-9]+|Alimento Grammi .*)$"));
        QString drawn;
        // With -raw the text comes in the order it was drawn, so the wrapped lines of a name stay
        // together and are not mixed with the figures beside them.
        const QStringList drawnLines =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                              QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
                .split(u'\n');
        // Lines made of figures alone, the page's foot and the repeated heading are dropped, and
        // the rest is joined without a break.
        for (const QString &line : drawnLines) {
            if (!between.match(line.trimmed()).hasMatch())
                drawn += line;
        }
        // A name may be broken at a blank or inside a word, and the joined text does not show
        // which. Both sides are therefore compared without blanks: "abc de" broken after "abc"
        // becomes "abcde", as the name itself does.
        drawn.remove(u' ');
        for (const MealRow &row : c.rows) {
            // Checks the fixture first: with shorter names the test would no longer cover the
            // intended length.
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
        QVERIFY(pages.size() >= 2);
        // The names in fullDay() start with R and two digits, so this finds the first line of a
        // food's row and not the lines a long name wraps onto.
        static const QRegularExpression foodRow(QStringLiteral("^\\s*R\\d\\d "));
        int lastRowSeen = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList lines = pages[p].split(u'\n');
            const auto firstFood = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
                return foodRow.match(l).hasMatch();
            });
            // A page that holds no start of a food row, such as one with totals alone, needs no
            // table heading and is passed over.
            if (firstFood == lines.end())
                continue;
            // The search ends at the first food row, so a heading further down the page does not
            // count. Getting firstFood back means that none was found.
            const auto heading = std::find_if(lines.begin(), firstFood, [](const QString &l) {
                return cells(l) == tableHeading;
            });
            QVERIFY2(heading != firstFood, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            // "R07 ..." gives "07" and so 7. After the loop this is the first food row of the last
            // page on which a row starts.
            lastRowSeen = firstFood->trimmed().mid(1, 2).toInt();
            QCOMPARE(cells(pages[p].trimmed().split(u'\n').back()),
                     (QStringList{QStringLiteral("Orvi Pastimo"),
                                  QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(pages.size())}));
        }
        // If the table fitted on one page, the value would still be 1. A larger one proves that a
        // food row starts on a later page, so the heading check was really put to use.
        QVERIFY2(lastRowSeen > 1, "the rows did not go on over a second page");
        // The table ends with the day's total, after the last food.
        // Nothing is drawn twice, out of sight beyond a page's edge.
        const QString all = pages.join(u'\n');
        // The number is padded to two digits, so row 1 is looked up as "R01 ". The heading may
        // repeat from page to page, a food row may not.
        for (int row = 1; row <= mealRowCount; ++row)
            QCOMPARE(all.count(QStringLiteral("R%1 ").arg(row, 2, 10, QLatin1Char('0'))), 1);
        // "Fabbisogno" alone also stands in the profile at the top, so the longer beginning of the
        // phrase is counted.
        for (const char *once : {"Totale giornata", "Energia dai macronutrienti", "Fabbisogno e"})
            QCOMPARE(all.count(QString::fromUtf8(once)), 1);
        // The text is cut at the last food before the search, so a day's total printed earlier
        // would not satisfy the check.
        const qsizetype lastFood = all.indexOf(QStringLiteral("R19 "));
        QVERIFY(lastFood > 0);
        QVERIFY(missingInOrder(all.mid(lastFood), {QStringList{QStringLiteral("Totale giornata")} +
                                                   figures(summarize(fullDay()).total)})
                    .isEmpty());
    }

    void fontsEmbedded()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("giorno.pdf"));
        writePdf(pdf, {day(tuesday, sampleDay())});
        const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(u'\n');
        // pdffonts prints a heading, then a rule of dashes, then one line per font. If the tool
        // fails there is no rule, and the check below ends the test.
        const auto rule = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("----"));
        });
        QVERIFY(rule != lines.end());
        QStringList names;
        for (auto it = rule + 1; it != lines.end(); ++it) {
            const QStringList columns = it->split(u' ', Qt::SkipEmptyParts);
            if (columns.isEmpty())
                continue;
            // name type... encoding emb sub uni object-number generation
            QVERIFY(columns.size() >= 7);
            // The columns are counted from the end, because a font type such as "CID TrueType"
            // contains a blank. The last five are emb, sub, uni and the two object numbers, so
            // size - 5 is emb wherever the type ends.
            QVERIFY2(columns[columns.size() - 5] == u"yes", qPrintable(*it));
            names.append(columns.front());
        }
        // An embedded subset has a prefix before the font's name, so the name is searched for
        // inside the column and not compared as a whole.
        QVERIFY2(!names.filter(QStringLiteral("LiberationSans")).isEmpty(),
                 qPrintable(names.join(u' ')));
    }

    // A span: the first page holds each day's totals and the averages, then each day begins a
    // page of its own.
    void span()
    {
        const std::vector<QDate> dates = {QDate(2026, 12, 1), QDate(2026, 12, 2),
                                          QDate(2026, 12, 3)};
        // The kcal 100, 200 and 600 average (100 + 200 + 600) / 3 = 300. The third day has no
        // requirement, so that average is (2000 + 2500) / 2 = 2250; dividing by all three days
        // would give 1500.
        const std::vector<ReportDay> days = {day(dates[0], plainDay(100, QStringLiteral("2000"))),
                                             day(dates[1], plainDay(200, QStringLiteral("2500"))),
                                             day(dates[2], plainDay(600, QString()))};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("mese.pdf"));
        writePdf(pdf, days);
        const QStringList pages = pageTexts(pdf);
        // One page of totals and one for each of the three days.
        QCOMPARE(pages.size(), 4);

        // The averages added below are raw Currency values in ten-thousandths: 3000000 is 300
        // kcal, 300000 is 30 g and 22500000 is 2250 kcal.
        std::vector<QStringList> overview = {
            {QStringLiteral("Orvi Pastimo")},
            {QStringLiteral("Data"), QStringLiteral("Kcal"), QStringLiteral("Proteine (g)"),
             QStringLiteral("Lipidi (g)"), QStringLiteral("Carboidrati (g)"),
             QStringLiteral("Fabbisogno (kcal)")}};
        // A day without a requirement shows a dash in the last column, so its line keeps the same
        // number of cells as the others.
        for (const ReportDay &d : days)
            overview.push_back(QStringList{pastimo::longItalianDate(d.date)} +
                               figures(d.summary.total) +
                               QStringList{d.summary.requirement ? kcalText(*d.summary.requirement)
                                                                 : QStringLiteral("—")});
        // The requirement's average is over the days that have one.
        overview.push_back({QStringLiteral("Media di 3 giornate"), kcalText(Currency{3000000}),
                            gramsText(Currency{300000}), gramsText(Currency{300000}),
                            gramsText(Currency{300000}), kcalText(Currency{22500000})});
        QString missing = missingInOrder(pages[0], overview);
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral("\nin:\n") + pages[0]));

        // Page 0 is the overview, so day i is on page i + 1. Finding the date on the second line
        // shows that the day opens the page and does not follow on from another one.
        for (int i = 0; i < 3; ++i) {
            QStringList lines = pages[i + 1].trimmed().split(u'\n');
            // value() gives an empty text when the line is missing, so a blank page fails the
            // comparison instead of reading past the list.
            QCOMPARE(cells(lines.value(0)), QStringList{QStringLiteral("Orvi Pastimo")});
            QCOMPARE(lines.value(1).trimmed(), pastimo::longItalianDate(dates[i]));
        }
    }

    // Read back with our reader, each cell is the figure the summary shows with a decimal
    // comma, whatever the separator in use; a name holding ';', '"' and a line break survives.
    void csv_data()
    {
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
        // Each special part could break the format: the semicolon separates cells, the quotation
        // marks enclose them, and the line break ends a record.
        const QString awkward = QStringLiteral("Pane \"di casa\"; a fette\r\nda 30 g");
        std::vector<ReportDay> days;
        if (isSpan) {
            days = {day(QDate(2026, 12, 1), plainDay(100, QStringLiteral("2000"))),
                    day(QDate(2026, 12, 2), plainDay(200, QStringLiteral("2500"))),
                    day(QDate(2026, 12, 3), plainDay(600, QString()))};
        } else {
            Composition c = sampleDay();
            setRow(c, 17, awkward, grams(40), per100(2700, 90, 20, 530));
            days = {day(tuesday, c)};
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("giorno.csv"));
        writeCsv(path, days);
        const QByteArray bytes = readAll(path);
        // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding; without it "è" may be misread.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));

        // Changed only after the file is written. figures() below then gives commas, so a file
        // written with the point in use must have made the change to commas by itself.
        setDecimalSeparator(',');
        std::vector<QStringList> expected = {
            {QStringLiteral("Data"), QStringLiteral("Pasto"), QStringLiteral("Alimento"),
             QStringLiteral("Grammi"), QStringLiteral("Kcal"), QStringLiteral("Proteine"),
             QStringLiteral("Lipidi"), QStringLiteral("Carboidrati")}};
        // The order per day is the rows of a meal, that meal's total, the next meal, and the day's
        // total last. Each record has eight cells, with empty ones where a total has no food or
        // grams.
        for (const ReportDay &d : days) {
            const QString date = d.date.toString(u"dd/MM/yyyy");
            for (const MealSummary &meal : d.summary.meals) {
                if (meal.rows.empty())
                    continue;
                // The grams are a ready text that the switch of separator above does not reach, so
                // they are converted by hand: "12.5" becomes "12,5". With the comma in use the
                // replacement changes nothing.
                for (const SummaryRow &row : meal.rows)
                    expected.push_back(
                        QStringList{date, meal.name, row.food,
                                    QString(row.grams).replace(QLatin1Char(separator), u',')} +
                        figures(row.amounts));
                expected.push_back(
                    QStringList{date, meal.name, QStringLiteral("Totale pasto"), QString()} +
                    figures(meal.total));
            }
            expected.push_back(
                QStringList{date, QStringLiteral("Totale giornata"), QString(), QString()} +
                figures(d.summary.total));
        }
        // The average record exists for a span only; its 300 kcal is again (100 + 200 + 600) / 3.
        if (isSpan)
            expected.push_back({QStringLiteral("Media"),
                                QStringLiteral("Giornata media di 3 giornate"), QString(),
                                QString(), QStringLiteral("300"), QStringLiteral("30,0"),
                                QStringLiteral("30,0"), QStringLiteral("30,0")});

        // The first expected cell is exactly "Data", so the byte order mark must not end up in it.
        const std::vector<CsvRecord> records = parseCsv(QString::fromUtf8(bytes), u';');
        // The sizes are compared first, so the loop cannot read past the expected records.
        QCOMPARE(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            QCOMPARE(records[i].fields, expected[i]);
        // The loop has already compared this record. The search states on its own that the name
        // came back whole and that the cell after it still holds the grams, so nothing was
        // shifted.
        if (!isSpan) {
            const auto withAwkward =
                std::find_if(records.begin(), records.end(),
                             [&](const CsvRecord &r) { return r.fields.value(2) == awkward; });
            QVERIFY(withAwkward != records.end());
            QCOMPARE(withAwkward->fields.value(3), QStringLiteral("40"));
        }
    }

    // A file that cannot be written: an Italian message that says why, and nothing left
    // behind, neither under the name nor beside it; a file the name held stays as it was.
    void writeFailures_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message"); // how it starts; %1 the target's path
        // Three problems for two formats give six rows. "%1" stands only in the message for a
        // folder under the file's name; the other two name the file without its path.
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
        }
    }
    void writeFailures()
    {
        QFETCH(QString, format);
        QFETCH(QString, problem);
        QFETCH(QString, message);
        // The superuser may write into a folder whatever its permissions, so the write would
        // succeed and the row would fail for no fault of the report.
        if (problem == u"not writable" && geteuid() == 0)
            QSKIP("file permissions do not stop the superuser");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cartella"));
        const QString path = folder + QStringLiteral("/giorno.") + format;
        // For the missing folder nothing is created, so the path leads nowhere.
        if (problem != u"missing")
            QVERIFY(QDir().mkpath(folder));
        // A folder is created under the very name the report is to have.
        if (problem == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (problem == u"not writable") {
            // An older file is put there first, to show that a failed write leaves its contents
            // untouched. It must be made before the folder loses its write permission.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("vecchio") == 7);
            old.close();
            // Read and execute remain, so contents() can still list the folder and read the old
            // file, but no entry can be added, renamed or removed in it.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QMap<QString, QByteArray> before = contents(dir.path());

        // Stays empty if nothing is thrown, and then the check of the message's beginning fails.
        // An exception of another type is not caught and fails the test as well.
        QString error;
        try {
            if (format == u"pdf")
                writePdf(path, {day(tuesday, sampleDay())});
            else
                writeCsv(path, {day(tuesday, sampleDay())});
        } catch (const ReportError &e) {
            error = QString::fromUtf8(e.what());
        }
        // Done before the checks, since a failed check returns at once and the temporary folder
        // could then not be removed. For the missing folder the call has no effect, and its result
        // is ignored.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        if (message.contains(QStringLiteral("%1")))
            message = message.arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // The system's own words close the message.
        QVERIFY2(error.endsWith(u')'), qPrintable(error));
        // The whole tree is compared, so a leftover temporary file shows up as an extra entry and
        // a damaged old file as changed contents.
        QCOMPARE(contents(dir.path()), before);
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

        // The answers are stored as int in the table and turned back into Dialogs::Answer in the
        // test.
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
        // The extension is recognised whatever its letter case, so the name must not grow to
        // "giorno.PDF.pdf".
        QTest::newRow("pdf: extension there, in capitals") << "pdf"
                                                           << "giorno.PDF"
                                                           << ""
                                                           << "" << yes << true << "giorno.PDF"
                                                           << "";
        // "giorno" is chosen but "giorno.pdf" exists. The question can only come up if the
        // extension is added before the check for an existing file.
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
        // Cancelling writes nothing, returns false and shows no box.
        QTest::newRow("csv: cancelled") << "csv"
                                        << ""
                                        << ""
                                        << "" << yes << false << ""
                                        << "";
        // A folder cannot be replaced, so the error box comes straight away, without the question,
        // and the folder stays.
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
        // With no file queued, the file dialog is answered as if the user had cancelled it.
        if (!chosen.isEmpty())
            recorder.files.push_back(dir.filePath(chosen));
        // An answer is queued for every row. Where no box is expected, the count of recorded boxes
        // below shows that no question was asked.
        recorder.answers.push_back(Dialogs::Answer(answer));
        const std::vector<ReportDay> days = {day(tuesday, sampleDay())};
        const bool result = format == u"pdf"
                                ? exportPdf(nullptr, days, QStringLiteral("Pastimo 2026-12-15"))
                                : exportCsv(nullptr, days, QStringLiteral("Pastimo 2026-12-15"));
        QCOMPARE(result, written);

        QCOMPARE(recorder.fileQuestions.size(), std::size_t(1));
        QCOMPARE(recorder.fileQuestions[0].caption, QStringLiteral("Esporta ") + format.toUpper());
        // The caller passes the suggested name without an extension; the action adds the one for
        // its format before the dialog opens.
        QCOMPARE(recorder.fileQuestions[0].suggested,
                 QStringLiteral("Pastimo 2026-12-15.") + format);
        QVERIFY(recorder.fileQuestions[0].filter.contains(QStringLiteral("*.") + format));

        // Each letter of the column stands for one box, in the order shown. Comparing the counts
        // first keeps the index in the loop within the recorded boxes.
        QCOMPARE(int(recorder.boxes.size()), int(boxes.size()));
        for (int i = 0; i < boxes.size(); ++i) {
            const BoxSpec &box = recorder.boxes[i];
            // The question must name the final target, extension included: for "giorno" it asks
            // about "giorno.pdf".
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
        // Built from what was there before plus a new target. When a file is replaced, target and
        // existing are the same name and it is listed once. Sorting matches the key order of the
        // map, and any stray file makes the lists differ.
        QStringList expectedNames;
        if (!existing.isEmpty())
            expectedNames << existing;
        if (!folder.isEmpty())
            expectedNames << folder;
        if (written && !expectedNames.contains(target))
            expectedNames << target;
        expectedNames.sort();
        QCOMPARE(files.keys(), expectedNames);
        // The first bytes tell the formats apart: "%PDF" or the byte order mark. After a
        // replacement they also prove that "vecchio" is gone.
        if (written) {
            QVERIFY(files[target].startsWith(format == u"pdf" ? QByteArray("%PDF")
                                                              : QByteArray("\xEF\xBB\xBF")));
        } else if (!existing.isEmpty()) {
            // After a "No" the old file must still hold its own text.
            QCOMPARE(files[existing], QByteArray("vecchio"));
        }
    }
};

// Supplies main(). With Qt Widgets linked it creates a QApplication, which the print preview
// needs.
QTEST_MAIN(TestReport)
#include "test_report.moc"
