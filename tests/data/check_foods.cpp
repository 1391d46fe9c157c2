// Consistency checks over the shipped food table (data/alimenti.csv) and its allow-list of rows
// whose energy legitimately differs from what proteins, fats and carbohydrates give.

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// One record of an RFC 4180 file and the line on which it starts.
struct CsvRecord
{
    // At least one cell per record: a blank line gives one empty cell, so taking cell 0 finds
    // something in each parsed record.
    QStringList cells;
    // Counted from 1. A record whose quoted cell holds a line break keeps the line where it began,
    // not the one where it ended.
    int line = 0;
};

struct CsvFile
{
    // In file order, header included as record 0. After an error it still holds the records
    // completed before it, so check error first.
    QList<CsvRecord> records;
    QString error; // empty when the whole text was read
};

// Reads RFC 4180 text: cells separated by commas, records ended by LF or CRLF, a cell in double
// quotes may hold commas, line breaks and doubled quotes. A blank line in the middle is a record
// with one empty cell, so that the checks report it; the final line break ends the last record.
CsvFile parseCsv(QStringView text)
{
    // One pass over the text, with inQuotes choosing between two sets of rules. The first error
    // ends the reading, since nothing after a misplaced quote can be split into cells reliably.
    CsvFile file;
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    // Remembers that the current cell had quotes, even once they are closed. That tells "" from a
    // cell with nothing in it at the end of the text, and lets text after a closing quote be
    // refused.
    bool cellWasQuoted = false;
    int line = 1;
    int recordLine = 1;
    int quoteLine = 0;
    // Closes the cell in progress and the record with it. Clearing cellWasQuoted matters: left
    // set, the first letter of the next record would be taken for text after a closing quote.
    const auto endRecord = [&] {
        cells << cell;
        file.records.append({cells, recordLine});
        cells.clear();
        cell.clear();
        cellWasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // Inside quotes, two quotes in a row stand for one and the cell goes on; the extra
                // ++i steps over the second. A single quote closes the cell.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                cell += c;
            }
            continue;
        }
        if (c == u',') {
            cells << cell;
            cell.clear();
            // Only a carriage return directly before a line feed is dropped. One standing alone
            // falls through to the last branch and is treated as text.
            cellWasQuoted = false;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // the line feed that follows ends the record
        } else if (c == u'\n') {
            endRecord();
            ++line;
            recordLine = line;
        } else if (c == u'"') {
            // A quote may only open a cell, so one that comes after other characters, as in Mela
            // "rossa", is an error.
            if (!cell.isEmpty() || cellWasQuoted) {
                file.error = QStringLiteral("line %1: quote inside an unquoted cell").arg(line);
                return file;
            }
            inQuotes = true;
            cellWasQuoted = true;
            // An unclosed quote swallows the rest of the text, so the error names the line where
            // it opened instead of the last line.
            quoteLine = line;
        } else {
            if (cellWasQuoted) {
                file.error = QStringLiteral("line %1: text after a closing quote").arg(line);
                return file;
            }
            cell += c;
        }
    }
    if (inQuotes) {
        file.error = QStringLiteral("line %1: quote never closed").arg(quoteLine);
        return file;
    }
    // Ends a last record that has no line break. After a final line break all three conditions are
    // false and no extra record appears; a text ending in "x," still gives two cells, the second
    // empty.
    if (!cells.isEmpty() || !cell.isEmpty() || cellWasQuoted)
        endRecord();
    return file;
}

struct TextFile
{
    QString text;
    QString problem; // what is wrong with the encoding, empty when nothing
};

// Returns nothing only when the file cannot be opened, with the reason in *error. A bad encoding
// still returns the decoded text and is described in problem, so that layout() can report it.
std::optional<TextFile> readUtf8(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    // The bytes are kept beside the decoded text because the byte order mark is looked for in
    // them; the decoder does not pass it on to the text.
    const QByteArray bytes = f.readAll();
    // hasError() tells of what has already been decoded, so it has to be asked after the text has
    // been made.
    QStringDecoder decode(QStringDecoder::Utf8);
    TextFile file{decode(bytes), QString()};
    if (decode.hasError())
        file.problem = QStringLiteral("not valid UTF-8");
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        file.problem = QStringLiteral("starts with a byte order mark");
    return file;
}

// Same order as the Column enum: readValues() uses one index for both the cell and the header name
// in its complaint. layout() holds the shipped file to this header.
const QStringList foodHeader = {"Alimento", "%edibile",    "Acqua",  "Proteine",
                                "Lipidi",   "Carboidrati", "kcal100"};
const QStringList allowHeader = {"Alimento", "motivo"};

// Positions of the cells in a row, used as plain indexes. ColumnCount must stay last: it is the
// expected number of cells, 7, and the size of the array in Values.
enum Column { Name, Edible, Water, Proteins, Fats, Carbs, Kcal, ColumnCount };

// Compared with QString::size(), which counts UTF-16 units: a character beyond the basic plane
// counts as two.
constexpr qsizetype maxNameLength = 255;
// Water, proteins, fats and carbohydrates of 100 g cannot weigh more than 100 g, give or take
// rounding. The tables give available carbohydrates as monosaccharide equivalents: starch
// hydrolysed to glucose weighs about 1.1 times the starch, so a dry starchy food (flour, pasta,
// rusks) lists more grams than it holds. The mass check counts carbohydrates at their own weight.
constexpr double maxMass = 101.0;
// Pasta with 10.8 water, 10.9 proteins, 1.4 fats and 79.1 carbohydrates adds up to 102.2 g as
// listed, over the limit; with 79.1 / 1.1 = 71.9 it comes to 95.0 g and passes.
constexpr double monosaccharideFactor = 1.1;
// Energy below this is too small for the rounding of the tables to give a meaningful ratio.
constexpr double energyFloor = 40.0;
// A share of the energy listed in the row, not of the computed one. A gap of exactly this size
// passes.
constexpr double energyTolerance = 0.10;

// The numbers of one row, indexed by Column. An empty optional is an unknown value, which is not
// the same as zero. The Name slot is never filled.
struct Values
{
    std::array<std::optional<double>, ColumnCount> v;
    std::optional<double> operator[](Column c) const { return v[c]; }
};

// Numbers are written with digits and at most one decimal point, nothing else.
bool parseNumber(const QString &text, std::optional<double> *value)
{
    // Signs, exponents and commas do not match, nor does a point without digits on both sides:
    // "-8", "1e3", "30,5", ".5" and "5." are all refused.
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    // An empty cell is a valid way to say the value is unknown, so it succeeds with no number. On
    // failure, below, *value is left as it was.
    if (text.isEmpty()) {
        value->reset();
        return true;
    }
    if (!form.match(text).hasMatch())
        return false;
    *value = text.toDouble(); // QString::toDouble always reads a point, whatever the locale
    return true;
}

// One decimal and a point in any locale. The expected complaints in rules_data() rely on it, such
// as "edible share: 110.0".
QString fmt(double v)
{
    return QString::number(v, 'f', 1);
}

// The energy rule for one row whose cells parsed: the complaint, or nothing when it passes.
std::optional<QString> energyProblem(const Values &vals)
{
    const auto kcal = vals[Kcal];
    // Unknown energy and energy of exactly 40 pass too. Leaving here also keeps the division below
    // away from zero.
    if (!kcal || *kcal <= energyFloor)
        return std::nullopt;
    // Above the floor a missing value is a complaint of its own. Counting it as zero would give a
    // false gap.
    if (!vals[Proteins] || !vals[Fats] || !vals[Carbs])
        return QStringLiteral("energy: kcal100 %1 cannot be checked, proteins, fats or "
                              "carbohydrates missing")
            .arg(fmt(*kcal));
    // Carbohydrates enter as listed, not divided by monosaccharideFactor as in the mass check. For
    // 8, 1 and 60 g: 32 + 9 + 225 = 266 kcal.
    const double computed = 4.0 * *vals[Proteins] + 9.0 * *vals[Fats] + 3.75 * *vals[Carbs];
    // Positive when the row lists more energy than its contents give. Against 266 computed, 270
    // gives 1.5% and passes, 300 gives 11.3% and 237 gives -12.2%, both refused.
    const double gap = (*kcal - computed) / *kcal;
    if (std::abs(gap) <= energyTolerance)
        return std::nullopt;
    // The plus sign is added by hand because a negative number already brings its minus. The last
    // % has no digit after it, so arg() leaves it in the text.
    return QStringLiteral("energy: kcal100 %1 but 4*%2 + 9*%3 + 3.75*%4 = %5 (%6%7%)")
        .arg(fmt(*kcal), fmt(*vals[Proteins]), fmt(*vals[Fats]), fmt(*vals[Carbs]), fmt(computed))
        .arg(gap > 0 ? QStringLiteral("+") : QString())
        .arg(QString::number(gap * 100.0, 'f', 1));
}

// Reads the numbers of a row; complaints about cells that do not read go to problems.
std::optional<Values> readValues(const QStringList &cells, QStringList *problems)
{
    // Indexes cells up to ColumnCount, so the caller must have checked the number of cells.
    Values vals;
    bool ok = true;
    // Starts after the name and does not stop at the first bad cell, so one run shows every
    // unreadable number of the row.
    for (int c = Edible; c < ColumnCount; ++c) {
        if (!parseNumber(cells[c], &vals.v[c])) {
            *problems << QStringLiteral("number: %1 is '%2', expected digits with an optional "
                                        "decimal point, or empty")
                             .arg(foodHeader[c], cells[c]);
            ok = false;
        }
    }
    if (!ok)
        return std::nullopt;
    return vals;
}

// Every rule that concerns one row alone. energyExempt: the row is in the allow-list.
QStringList foodProblems(const QStringList &cells, bool energyExempt)
{
    QStringList problems;
    // Nothing else can be checked with the wrong number of cells: the rules below index them by
    // column, and a missing one would shift the others.
    if (cells.size() != ColumnCount) {
        problems
            << QStringLiteral("cells: %1 cells, expected %2").arg(cells.size()).arg(ColumnCount);
        return problems;
    }
    const QString &name = cells[Name];
    if (name.trimmed().isEmpty())
        problems << QStringLiteral("name: empty");
    else if (name != name.trimmed())
        problems << QStringLiteral("name: spaces before or after");
    // Independent of the two checks above, so a name can be both too long and badly spaced.
    if (name.size() > maxNameLength)
        problems << QStringLiteral("name: %1 characters, at most %2")
                        .arg(name.size())
                        .arg(maxNameLength);

    const auto vals = readValues(cells, &problems);
    // The remaining rules need numbers. The complaints already gathered, those about the name
    // included, are still returned.
    if (!vals)
        return problems;
    // Zero is refused and 100 accepted; an empty share passes as unknown.
    if (const auto edible = (*vals)[Edible]; edible && (*edible <= 0.0 || *edible > 100.0))
        problems << QStringLiteral("edible share: %1 outside 0-100").arg(fmt(*edible));

    // Unknown values weigh nothing here, so the sum is the least the row can weigh: a row over the
    // limit is wrong whatever the missing values are.
    const auto g = [&](Column c) { return (*vals)[c].value_or(0.0); };
    const double mass = g(Water) + g(Proteins) + g(Fats) + g(Carbs) / monosaccharideFactor;
    if (mass > maxMass)
        problems << QStringLiteral("mass: water %1 + proteins %2 + fats %3 + carbohydrates %4/%5 "
                                   "= %6 g, more than %7 g")
                        .arg(fmt(g(Water)), fmt(g(Proteins)), fmt(g(Fats)), fmt(g(Carbs)),
                             fmt(monosaccharideFactor), fmt(mass), fmt(maxMass));

    // The allow-list lifts the energy rule alone; the name, number, edible share and mass rules
    // still hold for a listed row.
    if (!energyExempt) {
        if (const auto p = energyProblem(*vals))
            problems << *p;
    }
    return problems;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() first, and each _data()
// function supplies the rows of the test it is named after. parser() and rules() try the helpers
// above on short texts; layout(), foods() and allowList() apply them to the shipped files. A new
// private slot becomes a test, so helpers belong elsewhere.
class CheckFoods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parser_data();
    void parser();
    void rules_data();
    void rules();

    void layout();
    void foods_data();
    void foods();
    void allowList_data();
    void allowList();

private:
    // Filled once by initTestCase() and only read afterwards. Record 0 is the header, which is why
    // the loops over the rows start from 1.
    CsvFile m_foods;
    CsvFile m_allow;
    QString m_foodsEncoding;
    QString m_allowEncoding;
    QString m_readError;
    // Names exactly as the allow-list writes them. A food spelled with other letter case or
    // spacing is not exempt.
    QSet<QString> m_exempt;
};

// Loads what the later tests share. Only a file that cannot be opened fails here, which stops the
// whole run; encoding and parsing errors are kept for layout() to report.
void CheckFoods::initTestCase()
{
    const QString dir = QStringLiteral(PASTIMO_DATA_DIR);
    const auto foods = readUtf8(dir + QStringLiteral("/alimenti.csv"), &m_readError);
    QVERIFY2(foods, qPrintable(m_readError));
    const auto allow = readUtf8(dir + QStringLiteral("/alimenti-eccezioni.csv"), &m_readError);
    QVERIFY2(allow, qPrintable(m_readError));
    m_foods = parseCsv(foods->text);
    m_allow = parseCsv(allow->text);
    m_foodsEncoding = foods->problem;
    m_allowEncoding = allow->problem;
    for (qsizetype i = 1; i < m_allow.records.size(); ++i)
        m_exempt.insert(m_allow.records[i].cells.value(0));
}

void CheckFoods::parser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("cells");
    // The line on which each expected record starts.
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("error");

    using Rows = QList<QStringList>;
    QTest::newRow("plain, last line without break")
        << "a,b\n1,2" << Rows{{"a", "b"}, {"1", "2"}} << QList<int>{1, 2} << QString();
    // The comma stays inside the first cell, and each doubled quote in the second becomes one.
    QTest::newRow("comma and doubled quote inside quotes")
        << "\"Pasta, cruda\",\"il \"\"vero\"\" ragù\"\n"
        << Rows{{"Pasta, cruda", "il \"vero\" ragù"}} << QList<int>{1} << QString();
    // The final comma closes the cell "1" and the line break then closes the empty one after it,
    // which makes four cells.
    QTest::newRow("empty cells, also the last")
        << "x,,1,\n"
        << Rows{{"x", "", "1", ""}} << QList<int>{1} << QString();
    QTest::newRow("CRLF ends records")
        << "a,b\r\nc,d\r\n"
        << Rows{{"a", "b"}, {"c", "d"}} << QList<int>{1, 2} << QString();
    QTest::newRow("line break in quotes keeps line numbers")
        << "\"a\nb\",c\nd,e\n"
        << Rows{{"a\nb", "c"}, {"d", "e"}} << QList<int>{1, 3} << QString();
    QTest::newRow("blank line in the middle is a record")
        << "a\n\nb\n"
        << Rows{{"a"}, {""}, {"b"}} << QList<int>{1, 2, 3} << QString();
    QTest::newRow("apostrophe needs no quotes")
        << "Olio extravergine d'oliva,100\n"
        << Rows{{"Olio extravergine d'oliva", "100"}} << QList<int>{1} << QString();
    QTest::newRow("quote never closed") << "a,b\n\"Mela, con buccia,1\n2,3\n"
                                        << Rows{} << QList<int>{} << "line 2: quote never closed";
    QTest::newRow("quote inside unquoted cell")
        << "a,b\nMela \"rossa\",1\n"
        << Rows{} << QList<int>{} << "line 2: quote inside an unquoted cell";
    QTest::newRow("text after closing quote")
        << "\"Mela\" rossa,1\n"
        << Rows{} << QList<int>{} << "line 1: text after a closing quote";
}

void CheckFoods::parser()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, cells);
    QFETCH(QList<int>, lines);
    QFETCH(QString, error);

    const CsvFile file = parseCsv(text);
    QCOMPARE(file.error, error);
    // When an error was expected, the records read before it do not matter and are not compared.
    if (!error.isEmpty())
        return;
    QList<QStringList> gotCells;
    QList<int> gotLines;
    for (const CsvRecord &r : file.records) {
        gotCells << r.cells;
        gotLines << r.line;
    }
    QCOMPARE(gotCells, cells);
    QCOMPARE(gotLines, lines);
}

void CheckFoods::rules_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("exempt");
    // The start is enough because the rest holds figures and wording that may change. rules() also
    // wants exactly one complaint, so each row must break a single rule.
    QTest::addColumn<QString>("problem"); // start of the one expected complaint, empty for none

    // 4*8 + 9*1 + 3.75*60 = 266 kcal
    QTest::newRow("valid") << "Pane,100,30,8,1,60,270" << false << QString();
    // Six commas make seven cells, five of them unknown: no energy to compare and no weight to
    // add.
    QTest::newRow("unknown values are empty") << "Tè,100,,,,," << false << QString();
    QTest::newRow("six cells") << "Pane,100,30,8,1,270" << false << "cells: 6 cells";
    QTest::newRow("blank name") << " ,100,30,8,1,60,270" << false << "name: empty";
    QTest::newRow("trailing space")
        << "Pane ,100,30,8,1,60,270" << false << "name: spaces before or after";
    QTest::newRow("name too long")
        << QString(256, u'a') + ",100,30,8,1,60,270" << false << "name: 256 characters";
    // The quotes keep 30,5 in one cell. Without them the row would have eight cells and fail on
    // the count instead.
    QTest::newRow("decimal comma")
        << "Pane,100,\"30,5\",8,1,60,270" << false << "number: Acqua is '30,5'";
    QTest::newRow("negative") << "Pane,100,30,-8,1,60,270" << false << "number: Proteine is '-8'";
    QTest::newRow("edible share over 100")
        << "Pane,110,30,8,1,60,270" << false << "edible share: 110.0";
    // 50 + 8 + 1 + 60 / 1.1 = 113.5 g.
    QTest::newRow("more than 101 g") << "Pane,100,50,8,1,60,270" << false << "mass:";
    QTest::newRow("starch as monosaccharides fits")
        << "Pasta,100,10.8,10.9,1.4,79.1,353" << false << QString();
    QTest::newRow("energy 11% over")
        << "Pane,100,30,8,1,60,300" << false << "energy: kcal100 300.0 but";
    QTest::newRow("energy 12% under")
        << "Pane,100,30,8,1,60,237" << false << "energy: kcal100 237.0 but";
    // The contents give 0.4 + 1.875 = 2.3 kcal against 70, about 97% apart, so the row passes only
    // because it is exempt.
    QTest::newRow("allow-listed energy") << "Vino,100,87,0.1,0,0.5,70" << true << QString();
    QTest::newRow("low energy not compared") << "Tè,100,99,0.1,0,0.3,12" << false << QString();
    QTest::newRow("missing carbohydrates")
        << "Pane,100,30,8,1,,270" << false << "energy: kcal100 270.0 cannot be checked";
}

void CheckFoods::rules()
{
    QFETCH(QString, row);
    QFETCH(bool, exempt);
    QFETCH(QString, problem);

    const CsvFile file = parseCsv(row);
    QVERIFY(file.error.isEmpty());
    // Guards records[0] below and makes sure the row in the table is a single record.
    QCOMPARE(file.records.size(), 1);
    const QStringList problems = foodProblems(file.records[0].cells, exempt);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].startsWith(problem), qPrintable(problems[0]));
    }
}

void CheckFoods::layout()
{
    // Goes from the cause to its effects: encoding, then parsing, then header. A wrongly decoded
    // or half-read file would otherwise show up as a puzzling header mismatch.
    QVERIFY2(m_foodsEncoding.isEmpty(), qPrintable("alimenti.csv " + m_foodsEncoding));
    QVERIFY2(m_allowEncoding.isEmpty(), qPrintable("alimenti-eccezioni.csv " + m_allowEncoding));
    QVERIFY2(m_foods.error.isEmpty(), qPrintable("alimenti.csv " + m_foods.error));
    QVERIFY2(m_allow.error.isEmpty(), qPrintable("alimenti-eccezioni.csv " + m_allow.error));
    QVERIFY(!m_foods.records.isEmpty());
    QCOMPARE(m_foods.records[0].cells, foodHeader);
    // A table with only its header fails, while the allow-list may be empty apart from its own.
    QVERIFY2(m_foods.records.size() > 1, "alimenti.csv has no food");
    QVERIFY(!m_allow.records.isEmpty());
    QCOMPARE(m_allow.records[0].cells, allowHeader);
}

void CheckFoods::foods_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("sameNameLine"); // line of an earlier row with the same name, or 0

    QHash<QString, int> firstLine;
    for (qsizetype i = 1; i < m_foods.records.size(); ++i) {
        const CsvRecord &r = m_foods.records[i];
        const QString name = r.cells.value(0);
        // Names that differ only in letter case or outer spaces count as the same food, so "Pane"
        // and "pane " clash.
        const QString key = name.trimmed().toCaseFolded();
        // Zero can mean "not seen yet" because lines are counted from 1.
        const int earlier = firstLine.value(key, 0);
        // Keeps the first line only, so a third row with the same name also points back to the
        // first.
        if (earlier == 0)
            firstLine.insert(key, r.line);
        QTest::addRow("line %d: %s", r.line, qPrintable(name)) << r.cells << earlier;
    }
}

void CheckFoods::foods()
{
    // With no data rows Qt Test still calls the function once, without a tag. QFETCH needs a row,
    // so this has to come first.
    if (!QTest::currentDataTag())
        QSKIP("no food rows to check");
    QFETCH(QStringList, cells);
    QFETCH(int, sameNameLine);

    QStringList problems = foodProblems(cells, m_exempt.contains(cells.value(0)));
    if (sameNameLine != 0)
        problems << QStringLiteral("name: same as line %1, ignoring case").arg(sameNameLine);
    // All complaints of the row are joined into one message, since a failed check ends the test
    // for that row.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

void CheckFoods::allowList_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("sameNameLine");

    QHash<QString, int> firstLine;
    for (qsizetype i = 1; i < m_allow.records.size(); ++i) {
        const CsvRecord &r = m_allow.records[i];
        const QString name = r.cells.value(0);
        // Compared as written, unlike foods_data(), because exemptions are also looked up by the
        // exact name.
        const int earlier = firstLine.value(name, 0);
        if (earlier == 0)
            firstLine.insert(name, r.line);
        QTest::addRow("line %d: %s", r.line, qPrintable(name)) << r.cells << earlier;
    }
}

void CheckFoods::allowList()
{
    if (!QTest::currentDataTag())
        QSKIP("the allow-list is empty");
    QFETCH(QStringList, cells);
    QFETCH(int, sameNameLine);

    // Comes first because the checks below index cells[0] and cells[1].
    QVERIFY2(cells.size() == 2,
             qPrintable(QStringLiteral("%1 cells, expected 2").arg(cells.size())));
    QVERIFY2(sameNameLine == 0,
             qPrintable(QStringLiteral("listed already on line %1").arg(sameNameLine)));
    QVERIFY2(!cells[1].trimmed().isEmpty(), "no reason given");

    // Without at least the header, the search below would start past the end of the list.
    QVERIFY(!m_foods.records.isEmpty());
    const auto food =
        std::find_if(m_foods.records.cbegin() + 1, m_foods.records.cend(),
                     [&](const CsvRecord &r) { return r.cells.value(0) == cells[0]; });
    QVERIFY2(food != m_foods.records.cend(), "names no food of alimenti.csv");
    // Complaints about the food's numbers are dropped here, as foods() reports them under the
    // food's own row.
    QStringList ignored;
    // readValues() indexes cells without checking, so a row of another length counts as
    // unreadable.
    const auto vals =
        food->cells.size() == ColumnCount ? readValues(food->cells, &ignored) : std::nullopt;
    QVERIFY2(vals, qPrintable(QStringLiteral("the food on line %1 does not read").arg(food->line)));
    // An entry must still be needed. A food whose energy now agrees, or is 40 kcal or less, makes
    // its entry stale; one whose energy cannot be checked for missing values still justifies it.
    QVERIFY2(
        energyProblem(*vals),
        qPrintable(
            QStringLiteral("stale: the food on line %1 passes the energy rule").arg(food->line)));
}

QTEST_GUILESS_MAIN(CheckFoods)
#include "check_foods.moc"
