// The pastimo-import tool, run as the user runs it: both CSV dialects, the rows it leaves out and
// why, the rules of the table, and every failure that must leave the database as it was.
#include "FixtureDb.h"
#include "core/foods/Store.h"
#include "core/foods/TextForms.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {

// Each header ends with its newline, so rows are simply appended. Tests that need another line
// end, or one column more, take the newline off with chopped(1).
const QByteArray commaHeader = "Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n";
const QByteArray semicolonHeader = "Alimento;%edibile;Acqua;Proteine;Lipidi;Carboidrati;kcal100\n";
// Closes the tool's message on standard error when an import fails as a whole with exit code 1.
// Rows that are merely left out give exit code 2 and a summary instead.
const QString unchangedNote = QStringLiteral("Il database non è stato modificato.");

// The last line of standard output after an import that went through, its newline included. Tests
// compare the output exactly, so the messages on rejected rows are put before this text in the
// expected string.
QString summary(int added, int updated, int unchanged, int rejected)
{
    return QStringLiteral("Alimenti aggiunti: %1, aggiornati: %2, invariati: %3. Righe "
                          "scartate: %4.\n")
        .arg(added)
        .arg(updated)
        .arg(unchanged)
        .arg(rejected);
}

// A stored row as "name|n1|...|n6", numbers with a point, null as nothing.
QString rowText(const FoodValues &values)
{
    // A null name shows as "<null>" and so differs from an empty one. A null number leaves its
    // cell empty but keeps its bar: a food "Kiwi" with only kcal100 at 44 becomes "Kiwi||||||44",
    // always seven cells.
    QStringList cells{values.name.value_or("<null>")};
    for (const auto &n : values.numbers)
        cells << (n ? numberToText(*n, '.') : QString());
    return cells.join(u'|');
}

QStringList rowTexts(const std::vector<FoodValues> &foods)
{
    QStringList rows;
    for (const FoodValues &f : foods)
        rows << rowText(f);
    return rows;
}

// Read back with the same rowText() that writes the expected rows, in rowid order. Comparing the
// two lists therefore checks the order of the foods as well as their values.
QStringList storedRows(const QString &path)
{
    QStringList rows;
    for (const StoredFood &row : readFoods(path))
        rows << rowText(row.values);
    return rows;
}

QStringList storedNames(const QString &path)
{
    QStringList names;
    for (const StoredFood &row : readFoods(path))
        names << row.values.name.value_or("<null>");
    return names;
}

// The sample foods after an import by name: a row of the same name is replaced, any other added.
QStringList sampleWith(const QStringList &changes)
{
    // A changed row keeps its place and a new one goes to the end, as rowids do when a food is
    // updated or inserted. An import that deleted and inserted again instead of updating would
    // move the food and fail the comparison.
    QStringList rows = rowTexts(sampleFoods());
    for (const QString &change : changes) {
        const QString name = change.section(u'|', 0, 0);
        // The name is the text before the first bar, compared exactly: "mela||||||1" does not
        // match "Mela" and is appended. Names used here must not contain a bar themselves.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const QString &row) {
            return row.section(u'|', 0, 0) == name;
        });
        if (same != rows.end())
            *same = change;
        else
            rows << change;
    }
    return rows;
}

// Rows of distinct made-up foods, from "Cibo <first>" on, each "Cibo <n>,,,,,,1".
QByteArray fillerRows(int first, int count)
{
    QByteArray rows;
    for (int i = first; i < first + count; ++i)
        rows += "Cibo " + QByteArray::number(i) + ",,,,,,1\n";
    return rows;
}

// A file that can't be opened gives an empty hash. Where no database exists, before and after are
// thus equal, and the test must also check that the file was not created.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

struct Result
{
    // Stays -1 when the tool does not start, runs out of time or is ended by a signal. No test
    // expects -1, so each of these shows up as a failed comparison.
    int exitCode = -1;
    QString out;
    QString err;
    long peakKiB = -1; // the tool's largest resident memory, where measured
};

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Where the measured tool's input comes from: its standard input is a pipe fed with head and
// then fillBytes bytes of fill, for as long as the tool reads it.
struct PipeInput
{
    QByteArray head;
    char fill = 0;
    qint64 fillBytes = 0;
};

// Runs the tool in a child of its own, whose peak memory wait4() tells, with at most
// addressLimit bytes of address space when that is not 0. Output goes to files in dir.
Result runMeasured(const QStringList &arguments, const PipeInput &input, const QString &dir,
                   rlim_t addressLimit = 0)
{
    // The program path, the argument strings, the pointers and the output names are all built
    // before fork(). The child then has nothing left to allocate and goes through system calls
    // alone until execv().
    const QByteArray program = PASTIMO_IMPORT;
    std::vector<QByteArray> args{program};
    for (const QString &argument : arguments)
        args.push_back(QFile::encodeName(argument));
    // The pointers lead into the buffers held by args, which is complete by now and outlives the
    // execv() call. The list must end with a null pointer, and its first entry is also the path
    // that execv() runs.
    std::vector<char *> argv;
    for (QByteArray &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray outPath = QFile::encodeName(dir + "/measured.out");
    const QByteArray errPath = QFile::encodeName(dir + "/measured.err");

    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    // The child sends its standard streams to the pipe and the two files, then becomes the tool.
    // It leaves by _exit() on failure, so that the test program's exit handlers and buffered
    // output, copied by fork(), don't run a second time. The codes 126 and 127 match no expected
    // result.
    if (pid == 0) {
        const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(fds[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        close(fds[0]);
        // The tool must not keep a writing end of its own pipe: while one is open, its standard
        // input never comes to an end, even after the parent has closed the other.
        close(fds[1]);
        // Set after fork() and before execv(), the limit binds the tool but not the test program,
        // and it survives the exec. With the hard limit equal to the soft one, the tool can't
        // raise it again without privileges.
        if (addressLimit != 0) {
            const rlimit limit{addressLimit, addressLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's reading end closed, the tool holds the only one. When the tool exits
    // early, write() fails instead of waiting forever on a full pipe.
    close(fds[0]);
    // The tool may stop reading long before the end: the write then fails, with no signal.
    struct sigaction ignore = {};
    struct sigaction old = {};
    ignore.sa_handler = SIG_IGN;
    // Done after fork() on purpose: an ignored signal stays ignored across execv(), and the tool
    // would otherwise start with a different SIGPIPE setting from the one a user's shell gives it.
    // The old action is put back once the child has ended.
    sigaction(SIGPIPE, &ignore, &old);
    // write() may take only part of the data, so the pointer and the size move on by what was
    // taken. An interrupted call is tried again; any other failure, such as the tool having closed
    // its input, returns false and ends the feeding.
    auto feed = [&](const char *data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = write(fds[1], data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    if (feed(input.head.constData(), static_cast<std::size_t>(input.head.size()))) {
        // One block of 1 MiB is sent again and again, so 256 MiB of input costs this process a
        // single MiB. The last piece is cut to what is left, and with fillBytes at 0 the loop does
        // not run and only head is sent.
        const QByteArray block(1 << 20, input.fill);
        for (qint64 left = input.fillBytes; left > 0; left -= block.size()) {
            if (!feed(block.constData(),
                      static_cast<std::size_t>(std::min<qint64>(left, block.size()))))
                break;
        }
    }
    // The end of the tool's input. It has to come before wait4(): a tool still reading would wait
    // for more bytes while the parent waits for the tool.
    close(fds[1]);
    int status = 0;
    rusage usage = {};
    // wait4() gives the resources of this one child, where getrusage() for children would give the
    // largest peak of all those run so far. On Linux ru_maxrss is in KiB.
    const pid_t waited = wait4(pid, &status, 0, &usage);
    sigaction(SIGPIPE, &old, nullptr);

    Result result;
    // A tool ended by a signal has no exit code and keeps the -1, but its output and peak are
    // still filled in for the failure message.
    if (waited == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = fileText(QFile::decodeName(outPath));
    result.err = fileText(QFile::decodeName(errPath));
    result.peakKiB = usage.ru_maxrss;
    return result;
}

} // namespace

// Qt Test calls the private slots as tests, pairing each with the "_data" slot that fills its
// table, and calls init() before every row. The functions in the plain private section are helpers
// and are not run by themselves.
class TestImport : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void imports_data();
    void imports();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void acrossReadBlocks_data();
    void acrossReadBlocks();
    void duplicates_data();
    void duplicates();
    void tableRules_data();
    void tableRules();
    void nothingChanged_data();
    void nothingChanged();
    void lockedDatabase_data();
    void lockedDatabase();
    void usage_data();
    void usage();
    void progress();
    void lineLimit_data();
    void lineLimit();
    void memoryShort();

private:
    Result run(const QStringList &arguments);
    Result import(const QByteArray &csv);
    QString dbPath() const { return dir_->filePath("alimenti.db"); }
    QString csvPath() const { return dir_->filePath("foods.csv"); }
    // Replaced by init(), which deletes the previous folder with its database and CSV file. Rows
    // can therefore use the same file names without seeing what an earlier one left.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestImport::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

Result TestImport::run(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(PASTIMO_IMPORT), arguments);
    Result result;
    // False when the tool could not start as well as after 60 seconds. The empty result returned
    // then has exit code -1, and the QProcess going out of scope kills a tool that still runs.
    if (!tool.waitForFinished(60000))
        return result;
    result.out = QString::fromUtf8(tool.readAllStandardOutput());
    result.err = QString::fromUtf8(tool.readAllStandardError());
    // After a crash exitCode() means nothing, so -1 stays, while the output read above is kept for
    // comparison.
    if (tool.exitStatus() == QProcess::NormalExit)
        result.exitCode = tool.exitCode();
    return result;
}

Result TestImport::import(const QByteArray &csv)
{
    QFile file(csvPath());
    // A file that can't be written whole gives the empty result, whose -1 fails the caller's check
    // of the exit code, rather than an import of half the rows.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(csv) != csv.size())
        return {};
    // Closing writes out what QFile still buffers, and must happen before the tool opens the same
    // path.
    file.close();
    return run({csvPath(), dbPath()});
}

void TestImport::imports_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("changes"); // stored rows replaced by name or added
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");

    const QByteArray longName(255, 'x');
    QTest::newRow("commas, decimal point")
        << commaHeader + "Mela,90,86,0.2,0.1,10,39.5\nKiwi,100,84.1,1,0.6,9,44\n"
        << QStringList{"Mela|90|86|0.2|0.1|10|39.5", "Kiwi|100|84.1|1|0.6|9|44"}
        << summary(1, 1, 0, 0) << 0;
    QTest::newRow("semicolons, decimal comma")
        << semicolonHeader + "Mela;90;86;0,2;0,1;10;39,5\nKiwi;100;84,1;1;0,6;9;44\n"
        << QStringList{"Mela|90|86|0.2|0.1|10|39.5", "Kiwi|100|84.1|1|0.6|9|44"}
        << summary(1, 1, 0, 0) << 0;
    // chopped(1) takes off the newline so that CRLF can follow the header. The first food has the
    // separator inside a quoted cell, the second has doubled quotes that stand for one, and the
    // last line ends with the file instead of a line break.
    QTest::newRow("byte order mark, CRLF, quoted cells")
        << "\xEF\xBB\xBF" + semicolonHeader.chopped(1) +
               "\r\n\"Kiwi; giallo\";\"100\";\"84,1\";;;;\"44\"\r\n\"Tè \"\"verde\"\", 2\";;;;;;1,5"
        << QStringList{"Kiwi; giallo|100|84.1||||44", "Tè \"verde\", 2||||||1.5"}
        << summary(2, 0, 0, 0) << 0;
    // Each cell has another way of writing a number, down to a point with no digit before or after
    // it: " 1e2 " is stored as 100, ".5" as 0.5, "3." as 3 and "2.605E2" as 260.5.
    QTest::newRow("signs, spaces, exponents, bare separator")
        << commaHeader + "Kiwi, 1e2 ,+5,-1,.5,3.,2.605E2\n"
        << QStringList{"Kiwi|100|5|-1|0.5|3|260.5"} << summary(1, 0, 0, 0) << 0;
    // The row for "Mela" repeats the sample's values, so it counts as unchanged. "Latte" has only
    // its first number: the other five become null instead of keeping their old values, which
    // makes it an update.
    QTest::newRow("same values unchanged, empty cells empty the value")
        << commaHeader + "Mela,90,85.6,0.2,0.1,10,38\nLatte,100,,,,,\n"
        << QStringList{"Latte|100|||||"} << summary(0, 1, 1, 0) << 0;
    // Neither a different case nor a plain space at the end finds the sample's "Mela", so both
    // rows are added as new foods.
    QTest::newRow("names compare exactly")
        << commaHeader + "mela,,,,,,1\nMela ,,,,,,2\n"
        << QStringList{"mela||||||1", "Mela ||||||2"} << summary(2, 0, 0, 0) << 0;
    QTest::newRow("header only") << commaHeader << QStringList() << summary(0, 0, 0, 0) << 0;

    QTest::newRow("rejected rows, commas")
        << commaHeader +
               "Kiwi,100,84,1,0.6,9,44\n"          // 2
               "Pera,90,\"85,6\",,,,\n"            // 3
               "Fico,1,2\n"                        // 4
               ",1,2,3,4,5,6\n"                    // 5
               "  ,,,,,,\n"                        // 6
               "Uva,,,abc,,,\n"                    // 7
               "Mela,90,85,6,0.2,0.1,10,38\n"      // 8
               + QByteArray(256, 'y') + ",,,,,,\n" // 9
               + longName +
               ",,,,,,1\n"                   // 10
               "Pesca,,,,,,1\n"              // 11
               "Pesca,,,,,,2\n"              // 12
               "Pesca,,,,,,x\n"              // 13
               "Latte,100,,3.3,3.6,4.9,65\n" // 14
        << QStringList{"Kiwi|100|84|1|0.6|9|44", QString(longName) + "||||||1",
                       "Latte|100||3.3|3.6|4.9|65"}
        << "Riga 3 scartata: \"85,6\" non è un numero valido per Acqua (con le celle separate da "
           "\",\" i decimali si scrivono con il punto).\n"
           "Riga 4 scartata: ha 3 celle invece di 7.\n"
           "Riga 5 scartata: manca il nome dell'alimento.\n"
           "Riga 6 scartata: manca il nome dell'alimento.\n"
           "Riga 7 scartata: \"abc\" non è un numero valido per Proteine.\n"
           "Riga 8 scartata: ha 8 celle invece di 7.\n"
           "Riga 9 scartata: il nome ha 256 caratteri, più dei 255 ammessi.\n"
           "Riga 11 scartata: il nome \"Pesca\" compare anche alle righe 12, 13.\n"
           "Riga 12 scartata: il nome \"Pesca\" compare anche alle righe 11, 13.\n"
           "Riga 13 scartata: \"x\" non è un numero valido per kcal100.\n" +
               summary(2, 1, 0, 10)
        << 2;
    QTest::newRow("rejected rows, semicolons")
        << semicolonHeader + "Kiwi;100;84;1;0,6;9;44\n"
                             "Pera;90;85.6;;;;\n"
                             "Fico;1,2;3\n"
                             "Uva;;;;;;1.000,5\n"
                             "\"Pane d'orzo\";;;;;;1\n"
                             "Pane d'orzo;;;;;;2\n"
        << QStringList{"Kiwi|100|84|1|0.6|9|44"}
        << "Riga 3 scartata: \"85.6\" non è un numero valido per Acqua (con le celle separate da "
           "\";\" i decimali si scrivono con la virgola).\n"
           "Riga 4 scartata: ha 3 celle invece di 7.\n"
           "Riga 5 scartata: \"1.000,5\" non è un numero valido per kcal100.\n"
           "Riga 6 scartata: il nome \"Pane d'orzo\" compare anche alla riga 7.\n"
           "Riga 7 scartata: il nome \"Pane d'orzo\" compare anche alla riga 6.\n" +
               summary(1, 0, 0, 5)
        << 2;
    QTest::newRow("control characters in names")
        << commaHeader +
               "Kiwi,,,,,,44\n" // 2
               "Mel" +
               QByteArray(1, '\0') + // 3
               "a,,,,,,1\n"
               "\"T\xC3\xA8\tverde\",,,,,,2\n" // 4
               "Fi\tco,,,,,,3\n"               // 5
               "\"Pane\nnero\",,,,,,4\n"       // 6-7
               "\"Pane\r\nbianco\",,,,,,5\n"   // 8-9
               "Uva\x7F,,,,,,6\n"              // 10
               "Latte,100,,3.3,3.6,4.9,65\n"   // 11
               "\"\t\",,,,,,7\n"               // 12
               "Pera\x1F,,,,,,8\n"             // 13
        << QStringList{"Kiwi||||||44", "Latte|100||3.3|3.6|4.9|65"}
        << "Riga 3 scartata: il nome contiene un carattere di controllo (U+0000).\n"
           "Riga 4 scartata: il nome contiene un carattere di controllo (U+0009).\n"
           "Riga 5 scartata: il nome contiene un carattere di controllo (U+0009).\n"
           "Riga 6 scartata: il nome contiene un carattere di controllo (U+000A).\n"
           "Riga 8 scartata: il nome contiene un carattere di controllo (U+000D).\n"
           "Riga 10 scartata: il nome contiene un carattere di controllo (U+007F).\n"
           "Riga 12 scartata: manca il nome dell'alimento.\n"
           "Riga 13 scartata: il nome contiene un carattere di controllo (U+001F).\n" +
               summary(1, 1, 0, 8)
        << 2;
    // Characters that show nothing come off a name's ends: the row is the food of that name.
    // The plain space stays as typed.
    const char32_t invisible[] = {0xFEFF, 0x200B, 0x200C, 0x200D, 0x2060, 0x00A0, 0x2000, 0x2005,
                                  0x200A, 0x202F, 0x205F, 0x3000, 0x1680, 0x200E, U'\t'};
    // Each character is tried before the name in a plain cell and, doubled, after it in a quoted
    // one, so that stripping a single character is not enough. The sample's "Mela" must be updated
    // in both cases; a mark left on would add a second food instead.
    for (const char32_t c : invisible) {
        // Not fromUcs4(), which drops a byte order mark.
        const QByteArray mark = QString(QChar(static_cast<char16_t>(c))).toUtf8();
        // Padded to four digits for the row's title: the tab, 9, becomes "U+0009".
        const QString code = QString::number(c, 16).toUpper().rightJustified(4, u'0');
        QTest::newRow(qPrintable("U+" + code + " before"))
            << commaHeader + "Kiwi,,,,,,44\n" + mark + "Mela,,,,,,1\n"
            << QStringList{"Kiwi||||||44", "Mela||||||1"} << summary(1, 1, 0, 0) << 0;
        QTest::newRow(qPrintable("U+" + code + " after"))
            << commaHeader + "\"Mela" + mark + mark + "\",,,,,,2\n"
            << QStringList{"Mela||||||2"} << summary(0, 1, 0, 0) << 0;
    }
    // The third line's literal is split before "Fico" because a hexadecimal escape takes in every
    // hex digit that follows, and F is one. "Latte" needs no such split, since L is not a hex
    // digit.
    QTest::newRow("invisible on both ends of every name")
        << commaHeader + "\xEF\xBB\xBF\xC2\xA0Latte\xE2\x80\x8B,100,,,,,\n"
                         "\xE3\x80\x80"
                         "Fico d'India\xE2\x81\xA0,,,,,,1\n"
        << QStringList{"Latte|100|||||", "Fico d'India||||||1"} << summary(1, 1, 0, 0) << 0;
    // Stripping works on the ends only and stops at a plain space: the no-break space goes, and "
    // Mela" keeps the space after it. Neither name equals "Mela", so two foods are added.
    QTest::newRow("inside a name, or beside a plain space, kept")
        << commaHeader + "Me\xE2\x80\x8Bla,,,,,,1\n\xC2\xA0 Mela,,,,,,2\n"
        << QStringList{"Me\u200Bla||||||1", " Mela||||||2"} << summary(2, 0, 0, 0) << 0;
    // Repeated names are looked for after the stripping. Both rows are refused, the first
    // included, because nothing tells which of the two values is meant.
    QTest::newRow("the same name twice once trimmed")
        << commaHeader + "Pera,,,,,,1\n\xEF\xBB\xBFPera,,,,,,2\n"
        << QStringList()
        << "Riga 2 scartata: il nome \"Pera\" compare anche alla riga 3.\n"
           "Riga 3 scartata: il nome \"Pera\" compare anche alla riga 2.\n" +
               summary(0, 0, 0, 2)
        << 2;
    QTest::newRow("nothing but invisible characters")
        << commaHeader + "\xEF\xBB\xBF\xE2\x80\x8B\xC2\xA0,,,,,,1\n"
        << QStringList() << "Riga 2 scartata: manca il nome dell'alimento.\n" + summary(0, 0, 0, 1)
        << 2;
    // Exit code 2 tells that rows were left out, even when no row is left to import. Code 1 is for
    // an import that did not take place.
    QTest::newRow("every row rejected")
        << commaHeader + "Kiwi,1\n"
        << QStringList() << "Riga 2 scartata: ha 2 celle invece di 7.\n" + summary(0, 0, 0, 1) << 2;
}

void TestImport::imports()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, changes);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    writeFoods(dbPath(), sampleFoods());

    const Result result = import(csv);
    // Rejected rows are told on standard output, together with the summary. Standard error stays
    // empty even when the exit code is 2.
    QCOMPARE(result.err, "");
    QCOMPARE(result.out, output);
    QCOMPARE(result.exitCode, exitCode);
    // Also covers the foods that the CSV file does not name: the whole table is compared, so a
    // stray change to another row fails.
    QCOMPARE(storedRows(dbPath()), sampleWith(changes));
    // The program's own store opens what was written.
    Store store;
    QCOMPARE(store.open(dbPath()).size(), sampleWith(changes).size());
}

void TestImport::namesRoundTrip_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::newRow("commas") << QChar(u',');
    QTest::newRow("semicolons") << QChar(u';');
}

void TestImport::namesRoundTrip()
{
    QFETCH(QChar, separator);
    const QStringList names{
        QStringLiteral("Pane d'orzo"),
        QStringLiteral("Caffè \"ristretto\""),
        QStringLiteral("Tè verde, però più buono; sì"),
        QStringLiteral("\"Virgolette\" all'inizio"),
        QStringLiteral("Gnocchi di patate #2 'fatti in casa'"),
        QString::fromUtf8("Mochi \xE3\x82\x82\xE3\x81\xA1 \xF0\x9F\x8D\xA1"),
        QStringLiteral("  spazi intorno  "),
    };
    // The header is built once with commas and turned into the dialect under test. No column name
    // contains a comma, so replace() touches the separators alone.
    QByteArray csv = (QStringLiteral("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100")
                          .replace(u',', separator) +
                      u'\n')
                         .toUtf8();
    // Inside a quoted cell a quote is written twice: Caffè "ristretto" goes into the file as
    // "Caffè ""ristretto""". Six separators after the name give the six empty numbers, seven cells
    // in all.
    for (const QString &name : names) {
        QString quoted = name;
        quoted.replace(u'"', QStringLiteral("\"\""));
        csv += (u'"' + quoted + u'"' + QString(6, separator) + u'\n').toUtf8();
    }
    writeFoods(dbPath(), {});

    Result result = import(csv);
    QCOMPARE(result.err, "");
    QCOMPARE(result.out, summary(static_cast<int>(names.size()), 0, 0, 0));
    QCOMPARE(storedNames(dbPath()), names);
    // Each is found again by its name: a second import changes nothing.
    result = import(csv);
    // Had a name been changed on its way in, by lost quotes or spaces for example, it would not be
    // found now and would count as added. All seven must count as unchanged.
    QCOMPARE(result.out, summary(0, 0, static_cast<int>(names.size()), 0));
    QCOMPARE(result.exitCode, 0);
}

void TestImport::acrossReadBlocks_data()
{
    QTest::addColumn<int>("shift"); // empty lines before the header
    QTest::addColumn<bool>("pipe"); // the file comes through a pipe, in its pieces

    // The file is read in blocks, whose ends fall on every kind of place in long runs of two-byte
    // pieces: one shift puts them between the pieces, the other inside one.
    QTest::newRow("file") << 0 << false;
    QTest::newRow("file, shifted by a byte") << 1 << false;
    QTest::newRow("pipe") << 0 << true;
}

void TestImport::acrossReadBlocks()
{
    QFETCH(int, shift);
    QFETCH(bool, pipe);
    const int pieces = 700000;
    // Three long runs of two-byte pieces: doubled quotes inside one name, empty CRLF lines, and a
    // name made of "è". A quote pair, a line end or a character cut by the end of a block must be
    // put together again. Each long line is about 1.4 MB, below the 4 MiB at which a line is
    // refused.
    const QByteArray csv = QByteArray(shift, '\n') + commaHeader + '"' +
                           QByteArray(pieces, '"').replace("\"", "\"\"") + "\",1,2,3,4,5,6\r\n" +
                           QByteArray("\r\n").repeated(pieces) +
                           QByteArray("\xC3\xA8").repeated(pieces) + ",1,2,3,4,5,6\n" +
                           "Fico,,,,,," + QByteArray(100000, '1') + "\nKiwi,,,,,,44\n";
    writeFoods(dbPath(), {});

    Result result;
    // Written through QProcess rather than to a file, the same bytes reach the tool in pieces of
    // the pipe's choosing. closeWriteChannel() ends the input once all of it has been sent;
    // without it the tool would wait for more.
    if (pipe) {
        QProcess tool;
        tool.start(QStringLiteral(PASTIMO_IMPORT), {"/dev/stdin", dbPath()});
        tool.write(csv);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(60000));
        result.out = QString::fromUtf8(tool.readAllStandardOutput());
        result.err = QString::fromUtf8(tool.readAllStandardError());
    } else {
        result = import(csv);
    }
    QCOMPARE(result.err, "");
    QCOMPARE(result.out,
             QStringLiteral("Riga %1 scartata: il nome ha 700000 caratteri, più dei 255 ammessi.\n"
                            "Riga %2 scartata: il nome ha 700000 caratteri, più dei 255 ammessi.\n"
                            "Riga %3 scartata: \"%4…\" non è un numero valido per kcal100.\n")
                     .arg(shift + 2)
                     .arg(shift + pieces + 3)
                     .arg(shift + pieces + 4)
                     .arg(QString(60, u'1')) +
                 summary(1, 0, 0, 3));
    QCOMPARE(storedNames(dbPath()), QStringList{"Kiwi"});
}

void TestImport::duplicates_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("stored"); // foods in the database afterwards

    const int sample = static_cast<int>(sampleFoods().size());
    QTest::newRow("far apart")
        << commaHeader + "Pesca,,,,,,1\n" + fillerRows(0, 40000) + "Pesca,,,,,,x\n" +
               fillerRows(40000, 40000) + "Pesca,,,,,,2\n"
        << "Riga 2 scartata: il nome \"Pesca\" compare anche alle righe 40003, 80004.\n"
           "Riga 40003 scartata: \"x\" non è un numero valido per kcal100.\n"
           "Riga 80004 scartata: il nome \"Pesca\" compare anche alle righe 2, 40003.\n" +
               summary(80000, 0, 0, 3)
        << sample + 80000;

    // Lines 2 to 26: each row lists the first twenty others.
    QByteArray many = commaHeader;
    QString output;
    for (int line = 2; line <= 26; ++line) {
        many += "Fico,,,,,,1\n";
        QStringList others;
        for (int other = 2; other <= 26 && others.size() < 20; ++other) {
            if (other != line)
                others << QString::number(other);
        }
        output += QStringLiteral("Riga %1 scartata: il nome \"Fico\" compare anche alle righe %2 "
                                 "e su altre 4 righe.\n")
                      .arg(line)
                      .arg(others.join(", "));
    }
    // The ten fillers show that a name repeated this often keeps back only its own rows: 10 foods
    // are added and 25 rows refused.
    QTest::newRow("on many rows") << many + fillerRows(0, 10) << output + summary(10, 0, 0, 25)
                                  << sample + 10;
}

void TestImport::duplicates()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, output);
    QFETCH(int, stored);
    writeFoods(dbPath(), sampleFoods());

    const Result result = import(csv);
    QCOMPARE(result.err, "");
    QCOMPARE(result.out, output);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(storedNames(dbPath()).size(), stored);
}

void TestImport::tableRules_data()
{
    QTest::addColumn<QString>("schema"); // the table's CREATE statement
    QTest::addColumn<QString>("setup");  // SQL run on the sample foods before the import
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("names"); // stored afterwards
    QTest::addColumn<int>("exitCode");

    const QStringList sample{"Mela", "Pane d'orzo", "Caffè #1 d'Italia", "Latte", "Zucchine"};
    // Not const, since replace() changes the string in place. The first row alone uses the changed
    // text; the later ones ask for the schema anew.
    QString schema = standardSchema();
    QTest::newRow("rule on a number")
        << schema.replace("kcal100 DOUBLE", "kcal100 DOUBLE CHECK (kcal100 >= 0)") << ""
        << commaHeader + "Kiwi,,,,,,-1\nFico,,,,,,74\n"
        << "Riga 2 scartata: La tabella non accetta l'alimento \"Kiwi\" (CHECK constraint failed: "
           "kcal100 >= 0).\n" +
               summary(1, 0, 0, 1)
        << sample + QStringList{"Fico"} << 2;
    // "mela" is not the exact name of any food, so it is tried as a new one and meets the unique
    // index that ignores case. The refusal concerns that row only, and "Fico" is still added.
    QTest::newRow("names unique without regard to case")
        << schemaWithColumnType(FoodField::Alimento, "TEXT NOT NULL UNIQUE COLLATE NOCASE") << ""
        << commaHeader + "mela,,,,,,1\nFico,,,,,,74\n"
        << "Riga 2 scartata: Esiste già un alimento chiamato \"mela\".\n" + summary(1, 0, 0, 1)
        << sample + QStringList{"Fico"} << 2;
    // RAISE(ABORT) undoes the one statement and leaves the transaction open, so the import goes on
    // and updates "Mela". Compare RAISE(ROLLBACK) in nothingChanged(), which ends the whole
    // import.
    QTest::newRow("a trigger's refusal")
        << standardSchema()
        << "CREATE TRIGGER nokiwi BEFORE INSERT ON alimenti WHEN NEW.Alimento = 'Kiwi' "
           "BEGIN SELECT RAISE(ABORT, 'niente kiwi'); END"
        << commaHeader + "Kiwi,,,,,,1\nMela,,,,,,2\n"
        << "Riga 2 scartata: niente kiwi.\n" + summary(0, 1, 0, 1) << sample << 2;
    // The column is declared without UNIQUE here, so that the setup can insert a second "Latte".
    // Neither of the two is touched, and "Mela" is still updated.
    QTest::newRow("a name the database has twice")
        << schemaWithColumnType(FoodField::Alimento, "TEXT")
        << "INSERT INTO alimenti (Alimento) VALUES ('Latte')"
        << commaHeader + "Latte,,,,,,1\nMela,,,,,,2\n"
        << "Riga 2 scartata: nel database ci sono 2 alimenti con questo nome, quale aggiornare "
           "non si sa.\n" +
               summary(0, 1, 0, 1)
        << sample + QStringList{"Latte"} << 2;
    // A name found again updates its food, not a second one, whatever index the column has.
    QTest::newRow("no index on the names")
        << schemaWithColumnType(FoodField::Alimento, "TEXT") << ""
        << commaHeader + "Pane d'orzo,,,,,,1\nKiwi,,,,,,44\n"
        << summary(1, 1, 0, 0) << sample + QStringList{"Kiwi"} << 0;
    // "Pane d'orzo" is found by its exact name although the index ignores case. Taken for a new
    // food, it would break the unique rule and be refused.
    QTest::newRow("index without regard to case")
        << schemaWithColumnType(FoodField::Alimento, "TEXT NOT NULL UNIQUE COLLATE NOCASE") << ""
        << commaHeader + "Pane d'orzo,,,,,,1\nKiwi,,,,,,44\n"
        << summary(1, 1, 0, 0) << sample + QStringList{"Kiwi"} << 0;
}

void TestImport::tableRules()
{
    QFETCH(QString, schema);
    QFETCH(QString, setup);
    QFETCH(QByteArray, csv);
    QFETCH(QString, output);
    QFETCH(QStringList, names);
    QFETCH(int, exitCode);
    // The sample foods go in before the setup runs, so a trigger made there acts on the import
    // alone.
    writeDatabase(dbPath(), schema, sampleFoods());
    if (!setup.isEmpty())
        execute(dbPath(), setup);

    const Result result = import(csv);
    QCOMPARE(result.err, "");
    QCOMPARE(result.out, output);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(storedNames(dbPath()), names);
}

void TestImport::nothingChanged_data()
{
    // A keyword that nothingChanged() turns into a file; one it does not know gives the plain
    // sample foods. In the messages %1 stands for the CSV path and %2 for the database path.
    QTest::addColumn<QString>("database"); // what is at the database's path
    QTest::addColumn<QByteArray>("csv");   // "<directory>", "<none>": no file to read
    QTest::addColumn<QString>("message");

    const QByteArray good = commaHeader + "Kiwi,,,,,,44\n";
    const QString headerRule =
        "l'intestazione deve essere Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100 "
        "(oppure le stesse colonne separate da \";\")";
    QTest::newRow("other header") << "sample" << QByteArray("Alimento,Acqua\nKiwi,84\n")
                                  << "riga 1: " + headerRule;
    QTest::newRow("header with a column more")
        << "sample" << commaHeader.chopped(1) + ",Note\nKiwi,,,,,,44,\n"
        << "riga 1: " + headerRule;
    QTest::newRow("header after an empty line")
        << "sample" << QByteArray("\n\nAlimento\n") << "riga 3: " + headerRule;
    QTest::newRow("empty file") << "sample" << QByteArray() << "riga 1: " + headerRule;
    QTest::newRow("not UTF-8") << "sample" << good + "Caff\xE8,,,,,,2\n"
                               << "riga 3: il testo non è in UTF-8 (salvare il file come \"CSV "
                                  "UTF-8\")";
    QTest::newRow("quotes not closed")
        << "sample" << good + "\"Fico,,,,,,74\nPera,,,,,,57\n"
        << "riga 3: il file non si legge come CSV: le virgolette aperte su questa riga non si "
           "chiudono";
    QTest::newRow("quote inside a cell")
        << "sample" << good + "Pane 30\" cm,,,,,,1\n"
        << "riga 3: il file non si legge come CSV: una cella contiene virgolette ma non è tra "
           "virgolette";
    // The whole file is read before the database is touched: a fault at its end counts, and
    // the first kind of fault wins wherever it is, as for a small file.
    const QByteArray many = fillerRows(0, 100000); // some MB
    QTest::newRow("quotes not closed after 100 000 rows")
        << "sample" << commaHeader + many + "\"Fico,,,,,,74\n"
        << "riga 100002: il file non si legge come CSV: le virgolette aperte su questa riga non si "
           "chiudono";
    QTest::newRow("not UTF-8 after 100 000 rows")
        << "sample" << commaHeader + many + "Caff\xE8,,,,,,2\n"
        << "riga 100002: il testo non è in UTF-8 (salvare il file come \"CSV UTF-8\")";
    QTest::newRow("not UTF-8 far after a quote inside a cell")
        << "sample" << commaHeader + "Pane 30\" cm,,,,,,1\n" + many + "Caff\xE8,,,,,,2\n"
        << "riga 100003: il testo non è in UTF-8 (salvare il file come \"CSV UTF-8\")";
    QTest::newRow("other header, quotes not closed far after")
        << "sample"
        << "Alimento,Acqua\n" + many + "\"Fico,,,,,,74\n"
        << "riga 100002: il file non si legge come CSV: le virgolette aperte su questa riga non si "
           "chiudono";
    QTest::newRow("no such file") << "sample" << QByteArray("<none>")
                                  << "il file \"%1\" non esiste";
    QTest::newRow("a directory") << "sample" << QByteArray("<directory>")
                                 << "il file \"%1\" non si può leggere";

    QTest::newRow("no database") << "missing" << good
                                 << "il database \"%2\" non esiste (pastimo-import non ne crea "
                                    "uno)";
    QTest::newRow("not a database")
        << "random bytes" << good << "il file \"%2\" non è un database (file is not a database)";
    QTest::newRow("no food table")
        << "no table" << good << "il database \"%2\" non si può usare: no such table: alimenti";
    QTest::newRow("column missing") << "no Acqua" << good
                                    << "il database \"%2\" non si può usare: Field 'Acqua' not "
                                       "found";
    QTest::newRow("column of another kind")
        << "integer kcal100" << good
        << "il database \"%2\" non si può usare: Type mismatch for field 'kcal100', expecting: "
           "Float actual: Integer";
    QTest::newRow("a rule that ends the transaction, third row")
        << "rollback on Fico" << good + "Mela,,,,,,1\nFico,,,,,,74\nPera,,,,,,57\n"
        << "riga 4: la tabella annulla l'importazione: niente fichi";
    QTest::newRow("a rule that ends the transaction after 100 000 rows")
        << "rollback on Fico" << good + "Mela,,,,,,1\n" + many + "Fico,,,,,,74\n"
        << "riga 100004: la tabella annulla l'importazione: niente fichi";
}

void TestImport::nothingChanged()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);

    if (database == "missing")
        ; // nothing there
    else if (database == "random bytes")
        writeRandomBytes(dbPath(), 4096);
    else if (database == "no table")
        writeDatabase(dbPath(), QString(), {});
    else if (database == "no Acqua")
        writeDatabase(dbPath(), schemaWithout(FoodField::Acqua), sampleFoods());
    else if (database == "integer kcal100")
        writeDatabase(dbPath(), schemaWithColumnType(FoodField::Kcal100, "INTEGER"), sampleFoods());
    else
        writeFoods(dbPath(), sampleFoods());
    // These two rows took the last branch above and have the sample foods; the trigger is added to
    // that file. It must be there before the hash is taken, since creating it changes the file.
    if (database == "rollback on Fico") {
        execute(dbPath(), "CREATE TRIGGER nofig BEFORE INSERT ON alimenti WHEN NEW.Alimento = "
                          "'Fico' BEGIN SELECT RAISE(ROLLBACK, 'niente fichi'); END");
    }
    const QByteArray before = fileHash(dbPath());

    Result result;
    if (csv == "<none>") {
        result = run({csvPath(), dbPath()});
    } else if (csv == "<directory>") {
        // A folder under the CSV file's own name: the path exists but can't be read as a file.
        QVERIFY(QDir(dir_->path()).mkdir("foods.csv"));
        result = run({csvPath(), dbPath()});
    } else {
        result = import(csv);
    }
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, "");
    // replace() leaves a message without placeholders as it is, where arg() would print a warning
    // about the missing one.
    const QString expected =
        "pastimo-import: " + QString(message).replace("%1", csvPath()).replace("%2", dbPath());
    // Only the start and the end are fixed, which leaves room for further detail between the
    // message and the closing note.
    QVERIFY2(result.err.startsWith(expected), qPrintable(result.err));
    QVERIFY2(result.err.endsWith(unchangedNote + "\n"), qPrintable(result.err));
    // Compares the bytes of the file and not just the foods, so an import that wrote and then
    // restored the rows in another layout would fail too. The two checks after it cover a database
    // created by mistake and a journal left behind.
    QCOMPARE(fileHash(dbPath()), before);
    QCOMPARE(QFile::exists(dbPath()), database != "missing");
    QVERIFY(!QFile::exists(dbPath() + "-journal"));
}

void TestImport::lockedDatabase_data()
{
    // The SQL that the second connection runs before the tool starts. Its transaction stays open,
    // and with it the lock, until the test rolls it back.
    QTest::addColumn<QString>("hold"); // what another connection is doing

    // Refused at the start of the transaction.
    QTest::newRow("writing") << "BEGIN IMMEDIATE";
    // Every row written, refused at the commit.
    QTest::newRow("reading") << "BEGIN; SELECT count(*) FROM alimenti";
}

void TestImport::lockedDatabase()
{
    QFETCH(QString, hold);
    writeFoods(dbPath(), sampleFoods());
    // Hashed before the other connection opens. SQLite's locks on Unix belong to the process, and
    // closing any descriptor of the file drops them, so reading the file here while the lock
    // should hold would release it.
    const QByteArray before = fileHash(dbPath());

    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &other, SQLITE_OPEN_READWRITE,
                             nullptr),
             SQLITE_OK);
    // For "reading", sqlite3_exec() runs the SELECT to its end, but the BEGIN before it keeps the
    // shared lock. A writer can still start beside a shared lock; it is the commit that needs the
    // file to itself.
    QCOMPARE(sqlite3_exec(other, hold.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const Result result =
        import(commaHeader + "Mela,,,,,,1\nKiwi,,,,,,44\n" + QByteArray(255, 'z') + ",,,,,,\n");
    // Only after the tool has ended, so the database is held during the whole run, including any
    // waiting the tool does.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QCOMPARE(result.exitCode, 1);
    // No summary either, although in the "reading" case the rows had been written before the
    // commit was refused: nothing may be reported as imported until the commit succeeds.
    QCOMPARE(result.out, "");
    QVERIFY2(result.err.startsWith(QStringLiteral("pastimo-import: il database \"%1\" è in uso da "
                                                  "un altro programma, riprovare più tardi "
                                                  "(database is locked)")
                                       .arg(dbPath())),
             qPrintable(result.err));
    QCOMPARE(fileHash(dbPath()), before);
    QVERIFY(!QFile::exists(dbPath() + "-journal"));
    // The rows are read back through a fresh connection as well, which shows that the database is
    // usable again and not only equal in its bytes.
    QCOMPARE(storedRows(dbPath()), rowTexts(sampleFoods()));
}

void TestImport::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // how standard output starts
    QTest::addColumn<QString>("err"); // how standard error starts

    const QString help = "Uso: pastimo-import ALIMENTI.csv DATABASE.db\n";
    // Cut off inside the parenthesis, because usage() compares only how the output starts.
    const QString usage = "Uso: pastimo-import ALIMENTI.csv DATABASE.db (pastimo-import --help";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("pastimo-import " PASTIMO_VERSION "\n") << "";
    QTest::newRow("unknown option")
        << QStringList{"--quiet", "foods.csv", "alimenti.db"} << 1 << ""
        << "pastimo-import: l'opzione \"--quiet\" non esiste; le opzioni sono --help e "
           "--version (un file il cui nome comincia con \"-\" si indica come ./--quiet)\n";
    // An option is recognized between the file names too, not just before them.
    QTest::newRow("unknown short option")
        << QStringList{"foods.csv", "-x", "alimenti.db"} << 1 << ""
        << "pastimo-import: l'opzione \"-x\" non esiste";
    // After "--" a name starting with a dash is a file. The error about a missing file, instead of
    // an unknown option, proves it was taken as one.
    QTest::newRow("after --, a file") << QStringList{"--", "-x.csv", "alimenti.db"} << 1 << ""
                                      << "pastimo-import: il file \"-x.csv\" non esiste";
    QTest::newRow("one file") << QStringList{"foods.csv"} << 1 << "" << usage;
    QTest::newRow("three files") << QStringList{"a.csv", "b.db", "c"} << 1 << "" << usage;
}

// Every string starts with the empty one, so an empty expectation can't be tested by startsWith()
// and needs the check of its own made here for each stream.
void TestImport::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    // Nothing at all where nothing is expected.
    QVERIFY2(out.isEmpty() ? result.out.isEmpty() : result.out.startsWith(out),
             qPrintable(result.out));
    QVERIFY2(err.isEmpty() ? result.err.isEmpty() : result.err.startsWith(err),
             qPrintable(result.err));
    if (arguments == QStringList{"--help"}) {
        // The policy on rejected rows is stated, control characters too.
        QVERIFY(result.out.contains("le altre sono importate comunque"));
        QVERIFY(result.out.contains("carattere di controllo"));
    }
}

// Large files show how far the reading and writing are, on a terminal only.
void TestImport::progress()
{
    const QByteArray csv = commaHeader + fillerRows(0, 250000); // over 4 MB
    QVERIFY(csv.size() > 4 * 1024 * 1024);
    writeFoods(dbPath(), sampleFoods());
    // The tool's output goes to pipes here, so no progress may appear on standard error, although
    // the file is large enough to show it on a terminal.
    const Result piped = import(csv);
    QCOMPARE(piped.err, "");
    QCOMPARE(piped.out, summary(250000, 0, 0, 0));

    // "script" runs the tool on a terminal of its own and passes on what it shows.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed: no terminal to run the tool on");
    // Put back as it was: after the first import the 250000 foods are in the database, and the
    // second run would count them as unchanged instead of added.
    writeFoods(dbPath(), sampleFoods());
    QProcess shell;
    // Option -q drops the lines that script adds itself, -e makes it return the tool's exit code,
    // which is checked below, and -c gives the command. That command passes through a shell, hence
    // the quotes around the paths. The recording goes to /dev/null.
    shell.start(
        script,
        {"-qec",
         QStringLiteral("'%1' '%2' '%3'").arg(QStringLiteral(PASTIMO_IMPORT), csvPath(), dbPath()),
         "/dev/null"});
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(120000));
    QCOMPARE(shell.exitCode(), 0);
    const QString shown = QString::fromUtf8(shell.readAllStandardOutput());
    QVERIFY2(shown.contains("\rLettura del file: ") && shown.contains("\rScrittura nel database: "),
             qPrintable(shown.left(200)));
    // The line is blanked before the summary is written.
    const QString end = summary(250000, 0, 0, 0).chopped(1) + "\r\n";
    QVERIFY2(shown.endsWith(end), qPrintable(shown.right(200)));
    const QString before = shown.chopped(end.size());
    QVERIFY(before.endsWith(u'\r'));
    // The text before the summary must end in a return, the blanks and a return. Starting the
    // search one place before the last return finds the one ahead of the blanks; for "\rabc\r
    // \r" the part examined is the three spaces. It must not be empty, and trimming must leave
    // nothing of it.
    const qsizetype blankFrom = before.lastIndexOf(u'\r', before.size() - 2) + 1;
    QVERIFY(before.size() - 1 > blankFrom);
    QCOMPARE(before.mid(blankFrom, before.size() - 1 - blankFrom).trimmed(), "");
}

void TestImport::lineLimit_data()
{
    QTest::addColumn<QString>("source");  // "<pipe>": standard input, else a path
    QTest::addColumn<QByteArray>("head"); // the file's start
    QTest::addColumn<char>("fill");       // the byte of the long line that follows
    QTest::addColumn<qint64>("fillBytes");
    QTest::addColumn<int>("line"); // the line refused

    // The pipes offer 256 MiB, four times the memory that lineLimit() allows, so a tool that kept
    // the whole line would be caught. The files have 5 MiB, a little over the limit of 4 MiB.
    const qint64 mib = 1 << 20;
    // A device that never ends, as one long line.
    QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray() << '\0' << qint64(0) << 1;
    // The first line is kept until its end tells the dialect.
    QTest::newRow("pipe, first line") << "<pipe>" << QByteArray() << 'x' << 256 * mib << 1;
    QTest::newRow("pipe, a row's line")
        << "<pipe>" << commaHeader + "Kiwi,,,,,,44\nMela," << '1' << 256 * mib << 3;
    QTest::newRow("pipe, inside quotes") << "<pipe>" << commaHeader + "\"Fico\n\n"
                                         << ';' << 256 * mib << 4;
    // A file takes the same rule as a pipe with the same bytes.
    QTest::newRow("file, a row's line")
        << "<file>" << commaHeader + "Kiwi,,,,,,44\nMela," << '1' << 5 * mib << 3;
    QTest::newRow("file, first line") << "<file>" << QByteArray() << ';' << 5 * mib << 1;
}

// However long a line and wherever the bytes come from, the memory stays that of a regular
// file and a line past the limit stops the import, saying which.
void TestImport::lineLimit()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, head);
    QFETCH(char, fill);
    QFETCH(qint64, fillBytes);
    QFETCH(int, line);
    writeFoods(dbPath(), sampleFoods());
    const QByteArray before = fileHash(dbPath());

    // Left empty for a file or a device. The tool's standard input then ends at once, and the tool
    // reads from the path it is given.
    PipeInput input;
    QString path = source;
    if (source == "<pipe>") {
        input = {head, fill, fillBytes};
        path = "/dev/stdin";
    } else if (source == "<file>") {
        QFile file(csvPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(head + QByteArray(fillBytes, fill)) > 0);
        file.close();
        path = csvPath();
    }
    // A peak of 0 or less fails below as well, so a run that could not be measured does not pass
    // for one that used little memory.
    const Result result = runMeasured({path, dbPath()}, input, dir_->path());
    QCOMPARE(result.err, QStringLiteral("pastimo-import: riga %1: la riga è più lunga di 4 MiB, "
                                        "il massimo che l'importazione accetta\n")
                                 .arg(line) +
                             unchangedNote + "\n");
    QCOMPARE(result.out, "");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(fileHash(dbPath()), before);
    // A file of millions of rows peaks at about 45 MiB.
    QVERIFY2(result.peakKiB > 0 && result.peakKiB < 64 * 1024,
             qPrintable(QString::number(result.peakKiB)));
}

// An allocation that fails is told in Italian and changes nothing. The least address space
// that imports a small file is found first; a pipe needs some MiB more, for the filter that
// tells repeated names in a file of unknown size, and is given a little less than that.
void TestImport::memoryShort()
{
    const QByteArray csv = commaHeader + "Kiwi,,,,,,44\n";
    writeFoods(dbPath(), sampleFoods());
    QFile file(csvPath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
    file.close();

    // The search keeps two bounds: with enough bytes the import succeeds, which is checked first,
    // and tooLittle is taken to fail. They start at 4 GiB and 1 MiB.
    rlim_t enough = rlim_t{4} << 30;
    rlim_t tooLittle = rlim_t{1} << 20;
    auto imports = [&](rlim_t limit) {
        // The empty input gives the tool no bytes on its standard input; the CSV file is read from
        // its path.
        const Result result = runMeasured({csvPath(), dbPath()}, {}, dir_->path(), limit);
        // Put the database back, for the next try.
        writeFoods(dbPath(), sampleFoods());
        return result.exitCode == 0;
    };
    QVERIFY(imports(enough));
    // Each try halves the gap and moves one bound to the middle. From 4095 MiB it takes twelve
    // tries to bring the gap to 1 MiB or less, so enough ends at most that far above the least
    // space that works.
    while (enough - tooLittle > (rlim_t{1} << 20)) {
        const rlim_t middle = tooLittle + (enough - tooLittle) / 2;
        (imports(middle) ? enough : tooLittle) = middle;
    }
    // Taken after the last writeFoods() in the search, so it describes the very file that the next
    // run opens.
    const QByteArray sample = fileHash(dbPath());

    const PipeInput input{csv, 0, 0};
    // The 4 MiB on top let the tool start and read as it does with a file, while the pipe's extra
    // need still doesn't fit. If the tool's needs change, this margin is the number to look at:
    // too large and the import succeeds, too small and the failure may come before the tool can
    // report it.
    const Result result =
        runMeasured({"/dev/stdin", dbPath()}, input, dir_->path(), enough + (rlim_t{4} << 20));
    QCOMPARE(result.err,
             "pastimo-import: la memoria non basta per l'importazione\n" + unchangedNote + "\n");
    QCOMPARE(result.out, "");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(fileHash(dbPath()), sample);
}

// Makes a main() with a QCoreApplication, so the tests run without a display. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
