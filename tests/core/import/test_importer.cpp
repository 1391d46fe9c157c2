// The import called as a library, as the program and other tools call it: what it did comes back
// as counts, and a failure as one of the program's own errors with the user's message; and the
// one CSV grammar it shares with the whole-text reader, fed in blocks.
#include "FixtureDb.h"
#include "core/foods/Csv.h"
#include "core/import/Importer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pastimo;
using namespace pastimo::fixture;

class TestImporter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void counts();
    void failure_data();
    void failure();
    void blocks_data();
    void blocks();

private:
    void writeCsv(const QByteArray &bytes);
    QString csvPath() const { return dir_->filePath("alimenti.csv"); }
    QString dbPath() const { return dir_->filePath("alimenti.db"); }

    std::optional<QTemporaryDir> dir_;
};

void TestImporter::init()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    writeFoods(dbPath(), {food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}), food("Pane")});
}

void TestImporter::writeCsv(const QByteArray &bytes)
{
    QFile file(csvPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestImporter::counts()
{
    writeCsv("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n"
             "Mela,90,85.6,0.2,0.1,10,38\nPane,,,,,,260\nKiwi,,,,,,61\nKiwi,,,,,,62\n,,,,,,1\n");
    const ImportCounts counts = importFoods(csvPath(), dbPath());
    QCOMPARE(counts.added, 0);
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.unchanged, 1);
    QCOMPARE(counts.rejected, 3);
}

void TestImporter::failure_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("message");
    QTest::newRow("no header") << QByteArray("Mela,90,85.6,0.2,0.1,10,38\n") << true
                               << QStringLiteral("riga 1: ");
    QTest::newRow("unclosed quote")
        << QByteArray("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n\"Mela,1\n")
        << true
        << QStringLiteral("riga 2: il file non si legge come CSV: le virgolette aperte su questa "
                          "riga non si chiudono");
    QTest::newRow("no database")
        << QByteArray("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n") << false
        << QStringLiteral("il database \"%1\" non esiste");
}

void TestImporter::failure()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, database);
    QFETCH(QString, message);
    writeCsv(csv);
    if (!database)
        QVERIFY(QFile::remove(dbPath()));
    const QString expected = message.contains(u"%1") ? message.arg(dbPath()) : message;
    try {
        importFoods(csvPath(), dbPath());
        QFAIL("the import did not fail");
    } catch (const Error &error) {
        // One of ours, of the import's own kind, with the user's words.
        QVERIFY(dynamic_cast<const ImportError *>(&error) != nullptr);
        QVERIFY2(QString::fromStdString(error.message()).startsWith(expected), error.what());
    }
}

namespace {

// Hands out a text one byte at a time, so that every token is cut at every place.
class ByteByByte : public CsvSource
{
public:
    explicit ByteByByte(QByteArray bytes)
        : bytes_(std::move(bytes))
    {
    }
    std::size_t read(char *to, std::size_t size) override
    {
        if (size == 0 || at_ == bytes_.size())
            return 0;
        *to = bytes_[at_++];
        return 1;
    }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

class Cells : public CsvSink
{
public:
    void startCell() override { cells << QByteArray(); }
    void append(const char *bytes, std::size_t size) override
    {
        cells.back().append(bytes, static_cast<qsizetype>(size));
    }
    QList<QByteArray> cells;
};

// Records as "line:cell|cell", or the fault as "fault at line N, kind K".
QStringList wholeText(const QByteArray &csv, char separator)
{
    QStringList out;
    try {
        for (const CsvRecord &r : parseCsv(QString::fromUtf8(csv), QChar::fromLatin1(separator)))
            out << QStringLiteral("%1:%2").arg(r.line).arg(r.fields.join(u'|'));
    } catch (const CsvError &e) {
        out << QStringLiteral("fault at line %1, kind %2").arg(e.line()).arg(int(e.kind()));
    }
    return out;
}

QStringList inBlocks(const QByteArray &csv, char separator)
{
    QStringList out;
    ByteByByte source(csv);
    try {
        CsvTokenizer tokens(source, {}, separator, 1, 1);
        Cells sink;
        qint64 line = 0;
        while (tokens.next(sink, line)) {
            QStringList cells;
            for (const QByteArray &cell : sink.cells)
                cells << QString::fromUtf8(cell);
            out << QStringLiteral("%1:%2").arg(line).arg(cells.join(u'|'));
            sink.cells.clear();
        }
    } catch (const CsvFault &fault) {
        out << QStringLiteral("fault at line %1, kind %2").arg(fault.line).arg(int(fault.kind));
    }
    return out;
}

} // namespace

// The import reads its file in blocks and the food list is read whole, by one grammar: cut
// anywhere, a text reads the same.
void TestImporter::blocks_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("quotes, CRLF, empty lines")
        << QByteArray("\xEF\xBB\xBF"
                      "a,\"b,\"\"c\"\"\r\nd\",\r\n\r\n\n\"\",e\nf")
        << ',' << QStringList{"1:a|b,\"c\"\r\nd|", "5:|e", "6:f"};
    QTest::newRow("semicolons") << QByteArray("Mela;85,6;\"x;y\"\n") << ';'
                                << QStringList{"1:Mela|85,6|x;y"};
    QTest::newRow("quote not closed")
        << QByteArray("\n\"b,c\nd\n") << ',' << QStringList{"fault at line 2, kind 1"};
    QTest::newRow("text after quote")
        << QByteArray("\"c\"d\n") << ',' << QStringList{"fault at line 1, kind 2"};
    QTest::newRow("quote inside a field")
        << QByteArray("a\"b\n") << ',' << QStringList{"fault at line 1, kind 3"};
    QTest::newRow("lone carriage return")
        << QByteArray("a\rb\n") << ',' << QStringList{"fault at line 1, kind 4"};
}

void TestImporter::blocks()
{
    QFETCH(QByteArray, csv);
    QFETCH(char, separator);
    QFETCH(QStringList, records);
    QCOMPARE(wholeText(csv, separator), records);
    QCOMPARE(inBlocks(csv, separator), records);
}

QTEST_GUILESS_MAIN(TestImporter)
#include "test_importer.moc"
