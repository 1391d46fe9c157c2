// The import of packaged products from an export: a small hand-checked sample with every value
// known, the rows left out and why, re-importing, files refused or cancelled with the food file
// left byte for byte as it was, and memory on a large generated export.
#include "FixtureDb.h"
#include "OffGenerator.h"
#include "core/db/Sqlite.h"
#include "core/foods/FoodExtras.h"
#include "core/import/OpenFoodFacts.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pastimo;
using namespace pastimo::fixture;
using off::Reason;

namespace {

// A file that cannot be opened gives an empty array, as an empty file does, so comparing two
// results means something only where the file is known to exist. The callers read the food file
// after init() has written it.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing empties the file first, so a second call on the same path replaces the
// earlier export, which the re-import tests rely on. The file is flushed and closed on return,
// before an import reads it.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The header of the small exports written inline: a part of the export's, in its order.
const QByteArray shortHeader = "code\tproduct_name\tbrands\tcountries_tags\tenergy-kcal_100g\t"
                               "energy_100g\tfat_100g\tcarbohydrates_100g\tproteins_100g\t"
                               "salt_100g\tserving_quantity\n";

// One row of that header.
QByteArray shortRow(const QByteArray &code, const QByteArray &name, const QByteArray &kcal,
                    const QByteArray &fat = "1", const QByteArray &salt = "",
                    const QByteArray &kj = "")
{
    // The eleven cells follow shortHeader, with brands and serving left empty and carbohydrates
    // and proteins set to 10 and 5. The kJ parameter comes last but its cell stands before fat:
    // shortRow("1", "A", "", "1", "", "3767") has an empty kcal cell, then 3767, then 1. A column
    // added to the header needs a cell here at the same place.
    return code + '\t' + name + "\t\ten:italy\t" + kcal + '\t' + kj + '\t' + fat + "\t10\t5\t" +
           salt + "\t\n";
}

using Reasons = QList<QPair<int, qint64>>;

// The bytes compressed by the gzip program.
QByteArray gzipped(const QByteArray &bytes)
{
    // The bytes go through the program's standard input and come back on its standard output, so
    // no file is needed. If gzip cannot be started the result is empty.
    QProcess gzip;
    gzip.start("gzip", {"-c"});
    if (!gzip.waitForStarted())
        return {};
    gzip.write(bytes);
    // Closing the input is what tells gzip the data has ended. Without it the program would go on
    // waiting for more, and so would the next line until its timeout.
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

bool sameFoods(const std::vector<StoredFood> &a, const std::vector<StoredFood> &b)
{
    // With both ends given, std::equal also requires the same length, and it pairs the foods by
    // position, so the order counts too. Only the values are compared, not the rest of what a
    // StoredFood holds.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const StoredFood &x, const StoredFood &y) { return x.values == y.values; });
}

} // namespace

// Lets the data columns and QFETCH carry Numbers in a QVariant. The macro has to stand at global
// scope, which is why the type is named in full.
Q_DECLARE_METATYPE(pastimo::fixture::Numbers)

class TestOpenFoodFacts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sampleFoods_data();
    void sampleFoods();
    void sampleReasons_data();
    void sampleReasons();
    void bounds_data();
    void bounds();
    void namesCleaned_data();
    void namesCleaned();
    void reimport_data();
    void reimport();
    void namesInFileOrder_data();
    void namesInFileOrder();
    void repeatedBarcodes_data();
    void repeatedBarcodes();
    void compressedAsPlain();
    void refused_data();
    void refused();
    void cancel();
    void memoryBounded();
    void summaryNumbers_data();
    void summaryNumbers();

private:
    QString dbPath() const { return dir_->filePath("alimenti.db"); }
    QString exportPath() const { return dir_->filePath("export.tsv"); }
    // Held in an optional so that init() can replace it: emplace() destroys the old directory
    // together with its files, then makes a new one. Each data row therefore starts without
    // databases or exports from the row before.
    std::optional<QTemporaryDir> dir_;
};

// Qt Test runs this before each test function and each of its data rows. The two foods stand for
// the user's own: "Mela" has a name that a product of the sample also wants, and its full set of
// numbers lets sampleFoods() check that it was not touched.
void TestOpenFoodFacts::init()
{
    dir_.emplace();
    QVERIFY(dir_->isValid());
    writeFoods(dbPath(), {food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}), food("Pane")});
}

// Every food the sample gives, worked out by hand from the file's cells.
void TestOpenFoodFacts::sampleFoods_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<Numbers>("numbers");
    // sugars, fibre, saturated fat, salt, serving; -1 for none
    QTest::addColumn<QList<double>>("extras");

    // The numbers run edible share, water, proteins, fats, carbohydrates, kcal. A cell the export
    // leaves empty must come out as none and not as 0, and water is none in each row here.
    const std::optional<double> none;
    QTest::newRow("Italian name, first brand, all extras")
        << "Fette biscottate integrali (Mulino Verde)"
        << "8001111111111" << Numbers{100, none, 12, 6.5, 70.2, 410}
        << QList<double>{8, 11.5, 0.9, 1.1, 10};
    // 150 kJ / 4.184 = 35.85 kcal; blanks collapsed, no-break space and zero-width space gone.
    QTest::newRow("kJ only, name cleaned") << "Passata di pomodoro (Rossi)"
                                           << "8002222222222" << Numbers{100, none, 1.3, 0.2, 5, 36}
                                           << QList<double>{-1, -1, -1, -1, -1};
    // The first row of the file already took this name and brand, so the second product gets the
    // same text with a space and its barcode added.
    QTest::newRow("name taken by the first row")
        << "Fette biscottate integrali (Mulino Verde) 8009999999999"
        << "8009999999999" << Numbers{100, none, 11, 5, 72, 380}
        << QList<double>{-1, -1, -1, -1, -1};
    // Without a brand the name stands alone, with no empty parentheses after it.
    QTest::newRow("Greek, no brand") << "Γιαούρτι στραγγιστό 2%"
                                     << "8010000000001" << Numbers{100, none, 10, 2, 3.6, 73}
                                     << QList<double>{-1, -1, -1, -1, -1};
    // 45.5 kcal rounds to 46.
    QTest::newRow("Japanese, half kcal")
        << "抹茶ラテ (伊藤園)"
        << "8010000000002" << Numbers{100, none, 1.2, none, none, 46}
        << QList<double>{-1, -1, -1, -1, -1};
    QTest::newRow("control character as a blank")
        << "Tè freddo"
        << "8010000000003" << Numbers{100, none, none, none, 7.5, 30}
        << QList<double>{-1, -1, -1, -1, -1};
    // A name held by the user's food counts as taken just as one held by a product does: the
    // import steps aside and adds the barcode.
    QTest::newRow("the user's food has the name")
        << "Mela 8010000000006"
        << "8010000000006" << Numbers{100, none, 0.3, 0.2, 14, 52}
        << QList<double>{-1, -1, -1, -1, -1};
    // A serving that cannot be read costs only the serving. The product still comes in with its
    // other values, unlike a bad number elsewhere in the sample, which leaves the row out.
    QTest::newRow("unreadable serving not kept")
        << "Grissini (Torino)"
        << "8010000000007" << Numbers{100, none, 12, 9, 68, 410}
        << QList<double>{-1, -1, -1, -1, -1};
    // kcal given wins over energy_100g; 250.4 rounds to 250.
    QTest::newRow("kcal before kJ") << "Cracker (Sfoglia)"
                                    << "8010000000008" << Numbers{100, none, none, 3.25, none, 250}
                                    << QList<double>{-1, -1, -1, -1, -1};
}

// Each data row imports the whole sample into a fresh food file and looks at one product. The nine
// data rows and the count of nine added together account for every product the sample gives.
void TestOpenFoodFacts::sampleFoods()
{
    QFETCH(QString, name);
    QFETCH(QString, barcode);
    QFETCH(Numbers, numbers);
    QFETCH(QList<double>, extras);

    const off::Counts counts = off::importProducts(PASTIMO_OFF_SAMPLE, dbPath());
    QCOMPARE(counts.read, 19);
    QCOMPARE(counts.added, 9);

    // The loop goes on after a match, so that a second food with the same name fails the test
    // instead of passing unseen.
    bool found = false;
    for (const StoredFood &stored : readFoods(dbPath())) {
        if (stored.values.name == name) {
            QVERIFY2(!found, "the name is on two foods");
            found = true;
            QCOMPARE(stored.values.numbers, numbers);
        }
    }
    QVERIFY2(found, qPrintable(name));
    // The user's foods are as they were.
    QCOMPARE(readFoods(dbPath()).front().values, food("Mela", {90, 85.6, 0.2, 0.1, 10, 38}));

    // The second look goes by barcode and not by name. It ties the barcode to the food found above
    // and shows that the product is marked as brought by the import.
    Connection db;
    db.open(dbPath(), SQLITE_OPEN_READONLY);
    const auto product = extras::productByBarcode(db, barcode);
    QVERIFY(product);
    QCOMPARE(product->food, name);
    QVERIFY(product->imported);
    // The order must be that of the "extras" column: sugars, fibre, saturated fat, salt, serving.
    const std::optional<Currency> *amounts[] = {&product->sugars, &product->fibre,
                                                &product->saturatedFat, &product->salt,
                                                &product->servingGrams};
    // Amounts are whole ten-thousandths, so 11.5 becomes 115000. Rounding, not truncating, keeps a
    // double such as 1.1 from ending one unit short, and a negative entry in the data means that
    // the amount must be absent.
    for (int i = 0; i < 5; ++i) {
        const std::optional<Currency> expected =
            extras[i] < 0 ? std::nullopt
                          : std::optional<Currency>(Currency{std::llround(extras[i] * 10000)});
        QCOMPARE(*amounts[i], expected);
    }
}

// The rows left out of the sample, by reason, for each country option.
void TestOpenFoodFacts::sampleReasons_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<Reasons>("reasons");

    // A row has one reason only. These add up to 9, so for Italy 9 added + 1 of another country +
    // 9 make the 19 rows read, and with every country taken 10 + 9 do. For France the country is
    // judged before the other reasons, except for the malformed row, which keeps its own: 2 + 16 +
    // 1 = 19.
    const Reasons common{{int(Reason::NoNutritionFacts), 1}, {int(Reason::NoValues), 1},
                         {int(Reason::OutOfBounds), 2},      {int(Reason::RepeatedBarcode), 1},
                         {int(Reason::NoBarcode), 1},        {int(Reason::NoName), 1},
                         {int(Reason::BadNumber), 1},        {int(Reason::BadRow), 1}};
    QTest::newRow("Italy") << "en:italy" << qint64(9)
                           << (Reasons{{int(Reason::OtherCountry), 1}} + common);
    // The French chocolate comes in too.
    QTest::newRow("all") << "" << qint64(10) << common;
    // Only the passata is sold in France: the chocolate and the passata.
    QTest::newRow("France") << "en:france" << qint64(2)
                            << Reasons{{int(Reason::OtherCountry), 16}, {int(Reason::BadRow), 1}};
}

void TestOpenFoodFacts::sampleReasons()
{
    QFETCH(QString, country);
    QFETCH(qint64, added);
    QFETCH(Reasons, reasons);

    off::Options options;
    // An empty country takes the products of every country.
    options.country = country;
    const off::Counts counts = off::importProducts(PASTIMO_OFF_SAMPLE, dbPath(), options);
    QCOMPARE(counts.read, 19);
    QCOMPARE(counts.added, added);
    QCOMPARE(counts.updated, 0);
    // All reasons start at zero, so one that the data does not list must not have been counted at
    // all.
    std::array<qint64, off::reasonCount> expected{};
    for (const auto &[reason, count] : reasons)
        expected[static_cast<std::size_t>(reason)] = count;
    QCOMPARE(counts.leftOut, expected);
    // No row may be lost or counted twice: in a first import each row read is either added or left
    // out for one reason.
    QCOMPARE(counts.added + counts.leftTotal(), counts.read);
    // The 2 are the foods init() wrote. A row left out must not leave a food behind.
    QCOMPARE(qint64(readFoods(dbPath()).size()), 2 + added);
}

// Physical bounds, at their edges.
void TestOpenFoodFacts::bounds_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("taken");

    // The row also carries 10 g of carbohydrates and 5 g of proteins, 115 g in all, and is still
    // taken: each nutrient is held to 100 g on its own, not their sum.
    QTest::newRow("100 g of fat") << shortRow("1", "A", "880", "100") << true;
    QTest::newRow("over 100 g of fat") << shortRow("1", "A", "880", "100.1") << false;
    QTest::newRow("900 kcal") << shortRow("1", "A", "900") << true;
    // The limit of 900 is applied to the rounded kcal, the figure that is stored, and not to the
    // cell as written.
    QTest::newRow("900.4 kcal, rounds to 900") << shortRow("1", "A", "900.4") << true;
    QTest::newRow("901 kcal") << shortRow("1", "A", "901") << false;
    // 3767 kJ are 900.33 kcal, 3768 kJ 900.57.
    QTest::newRow("3767 kJ") << shortRow("1", "A", "", "1", "", "3767") << true;
    QTest::newRow("3768 kJ") << shortRow("1", "A", "", "1", "", "3768") << false;
    // The kcal cell is empty here, so the energy has to come from the kJ and its sign is checked
    // there as well.
    QTest::newRow("negative kJ") << shortRow("1", "A", "", "1", "", "-5") << false;
    // Salt is only an extra, yet an impossible value leaves out the whole row. This differs from
    // an unreadable serving, which is merely dropped.
    QTest::newRow("negative salt") << shortRow("1", "A", "100", "1", "-0.01") << false;
    // Zero kcal and zero fat are values, not gaps, so the row has nutrition facts and is taken
    // with salt exactly at its limit.
    QTest::newRow("all salt") << shortRow("1", "A", "0", "0", "100") << true;
    QTest::newRow("negative kcal") << shortRow("1", "A", "-1") << false;
}

void TestOpenFoodFacts::bounds()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, taken);
    QVERIFY(writeBytes(exportPath(), shortHeader + row));
    const off::Counts counts = off::importProducts(exportPath(), dbPath());
    // The food file is new for each data row, so barcode 1 and the name "A" can come back without
    // clashing. A refused row must also be counted under this very reason, not just be missing.
    QCOMPARE(counts.added, taken ? 1 : 0);
    QCOMPARE(counts.left(Reason::OutOfBounds), taken ? 0 : 1);
}

// Names and brands as the food's name shows them: blanks and control characters as one space,
// nothing at the ends, in plain ASCII as in any other text.
void TestOpenFoodFacts::namesCleaned_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("brands");
    QTest::addColumn<QString>("food");

    QTest::newRow("plain") << QByteArray("Riso fino") << QByteArray("Oro") << "Riso fino (Oro)";
    QTest::newRow("blanks collapsed") << QByteArray("Riso   fino") << QByteArray() << "Riso fino";
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the "f" of "fino" is one. The two control characters in the middle become one space, and the
    // one at the end goes away.
    QTest::newRow("control characters") << QByteArray("Riso\x07\x01"
                                                      "fino\x7f")
                                        << QByteArray() << "Riso fino";
    // Only the first brand is shown, trimmed after the cut at the comma, so "Oro " gives "(Oro)".
    QTest::newRow("blank before the brands' comma")
        << QByteArray("Riso") << QByteArray("Oro ,Altro") << "Riso (Oro)";
    // The text before the first comma is empty, so there is no brand. The import does not go on to
    // the next one.
    QTest::newRow("blank at the brand's start")
        << QByteArray("Riso") << QByteArray(",Oro") << "Riso";
    // The bytes c3 a8 are "è" and c2 a0 the no-break space in UTF-8. The literal is split again,
    // since the "d" after the escape is a hex digit too.
    QTest::newRow("accented, with a no-break space")
        << QByteArray("Caff\xc3\xa8\xc2\xa0"
                      "d'orzo")
        << QByteArray("Sol\xc3\xa8") << "Caffè d'orzo (Solè)";
    // A carriage return within a cell is a blank like the others and does not end the row.
    QTest::newRow("carriage return inside")
        << QByteArray("Riso\rfino") << QByteArray() << "Riso fino";
}

void TestOpenFoodFacts::namesCleaned()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, brands);
    QFETCH(QString, food);
    // The row is spelled out because shortRow() leaves the brands empty. Its cells must still
    // match shortHeader one for one.
    QVERIFY(writeBytes(exportPath(), shortHeader + "21\t" + name + '\t' + brands +
                                         "\ten:italy\t100\t\t1\t10\t5\t\t\n"));
    QCOMPARE(off::importProducts(exportPath(), dbPath()).added, 1);
    // The new food comes after the two that init() wrote, so it is the last.
    QCOMPARE(readFoods(dbPath()).back().values.name, food);
}

// A newer export updates what the import brought, found by barcode, and nothing the user made
// or changed by hand.
void TestOpenFoodFacts::reimport_data()
{
    QTest::addColumn<QString>("edit");     // SQL run between the two imports
    QTest::addColumn<QByteArray>("newer"); // the second export's row for barcode 11
    QTest::addColumn<QString>("reason");   // "updated", "unchanged" or "hand"
    QTest::addColumn<QString>("name");     // the food of barcode 11 afterwards
    QTest::addColumn<double>("kcal");      // and its kcal
    QTest::addColumn<qint64>("salt");      // and its salt, raw; -1 for none

    // The row the first export holds for barcode 11, repeated exactly. Its 0.5 g of salt are 5000
    // in ten-thousandths, the raw unit of the salt column.
    const QByteArray same = shortRow("11", "Biscotti", "400", "1", "0.5");
    QTest::newRow("same export") << "" << same << "unchanged"
                                 << "Biscotti" << 400.0 << qint64(5000);
    QTest::newRow("new values") << "" << shortRow("11", "Biscotti", "420", "1", "0.7") << "updated"
                                << "Biscotti" << 420.0 << qint64(7000);
    // The barcode finds the product, so a new name in the export renames the food in place and
    // does not add another.
    QTest::newRow("renamed in the export")
        << "" << shortRow("11", "Biscotti secchi", "400", "1", "0.5") << "updated"
        << "Biscotti secchi" << 400.0 << qint64(5000);
    // One value changed by hand keeps the whole product as it is: the salt stays at 5000 too,
    // although only the kcal was edited.
    QTest::newRow("kcal changed by hand")
        << "UPDATE alimenti SET kcal100 = 390 WHERE Alimento = 'Biscotti'"
        << shortRow("11", "Biscotti", "420", "1", "0.7") << "hand"
        << "Biscotti" << 390.0 << qint64(5000);
    // The barcode still leads to the renamed food, and the new name alone counts as a change by
    // hand.
    QTest::newRow("renamed by hand")
        << "UPDATE alimenti SET Alimento = 'Biscotti miei' WHERE Alimento = 'Biscotti'"
        << shortRow("11", "Biscotti", "420", "1", "0.7") << "hand"
        << "Biscotti miei" << 400.0 << qint64(5000);
    // Clearing this mark makes the product the user's own, although its values are still those of
    // the export. It is then left alone under the same reason as an edit.
    QTest::newRow("the user's own product")
        << "UPDATE prodotti SET importato = NULL WHERE codice = '11'"
        << shortRow("11", "Biscotti", "420", "1", "0.7") << "hand"
        << "Biscotti" << 400.0 << qint64(5000);
}

void TestOpenFoodFacts::reimport()
{
    QFETCH(QString, edit);
    QFETCH(QByteArray, newer);
    QFETCH(QString, reason);
    QFETCH(QString, name);
    QFETCH(double, kcal);
    QFETCH(qint64, salt);

    // After "Mela" and "Pane" the two products are foods 2 and 3, the positions checked at the
    // end.
    QVERIFY(writeBytes(exportPath(), shortHeader + shortRow("11", "Biscotti", "400", "1", "0.5") +
                                         shortRow("12", "Cracker", "300")));
    QCOMPARE(off::importProducts(exportPath(), dbPath()).added, 2);
    if (!edit.isEmpty())
        execute(dbPath(), edit);
    const auto crackerBefore = readFoods(dbPath()).back();

    // The second export holds barcode 11 as the data row gives it, barcode 12 as before and
    // barcode 13 as new. Exactly one product is therefore added in every case.
    QVERIFY(writeBytes(exportPath(), shortHeader + newer + shortRow("12", "Cracker", "300") +
                                         shortRow("13", "Grissini", "410")));
    const off::Counts counts = off::importProducts(exportPath(), dbPath());
    QCOMPARE(counts.added, 1);
    QCOMPARE(counts.updated, reason == "updated" ? 1 : 0);
    // Barcode 12 is unchanged in every case, so the count is 2 when barcode 11 is unchanged as
    // well and 1 otherwise.
    QCOMPARE(counts.unchanged, reason == "unchanged" ? 2 : 1);
    QCOMPARE(counts.left(Reason::ChangedByHand), reason == "hand" ? 1 : 0);

    const auto foods = readFoods(dbPath());
    // Two foods of the user, two from the first export and one from the second. A sixth would mean
    // that an update had inserted a new row.
    QCOMPARE(qint64(foods.size()), 5);
    QCOMPARE(foods[3].values, crackerBefore.values);
    QCOMPARE(foods[2].values.name, name);
    QCOMPARE(foods[2].values.numbers[numberIndex(FoodField::Kcal100)], kcal);
    Connection db;
    db.open(dbPath(), SQLITE_OPEN_READONLY);
    const auto product = extras::productByBarcode(db, "11");
    QVERIFY(product);
    QCOMPARE(product->food, name);
    QCOMPARE(product->salt ? product->salt->raw : -1, salt);
}

// Which product gets a name is decided row by row in the file's order (a product renamed by
// an import frees its old name for the rows after it), whatever index the food table has of
// its names, or none.
void TestOpenFoodFacts::namesInFileOrder_data()
{
    QTest::addColumn<QString>("schema");

    // Here the column of the names is plain text with no index, the base for the cases below that
    // create their own.
    const QString plain = schemaWithColumnType(FoodField::Alimento, "TEXT");
    QTest::newRow("unique index of the names") << standardSchema();
    QTest::newRow("no index") << plain;
    QTest::newRow("case-blind unique index")
        << plain + "; CREATE UNIQUE INDEX nomi ON alimenti (Alimento COLLATE NOCASE)";
    // This index accepts the same name twice when the kcal differ, so the database would not stop
    // a duplicate. The import has to find the clash by itself.
    QTest::newRow("unique index of name and kcal")
        << plain + "; CREATE UNIQUE INDEX nomi ON alimenti (Alimento, kcal100)";
}

void TestOpenFoodFacts::namesInFileOrder()
{
    QFETCH(QString, schema);
    // "Pane 8" is there so that barcode 8 finds both its name and its fallback with the barcode
    // taken.
    writeDatabase(dbPath(), schema, {food("Mela"), food("Pane"), food("Pane 8")});

    // Barcode 1 takes "Biscotti", barcode 2 becomes "Biscotti 2", barcode 3 becomes "Mela 3"
    // because of the user's food, and barcode 8 has no name left and is left out.
    QVERIFY(writeBytes(exportPath(), shortHeader + shortRow("1", "Biscotti", "400") +
                                         shortRow("2", "Biscotti", "410") +
                                         shortRow("3", "Mela", "52") +
                                         shortRow("8", "Pane", "250")));
    off::Counts counts = off::importProducts(exportPath(), dbPath());
    QCOMPARE(counts.added, 3);
    QCOMPARE(counts.left(Reason::NameTaken), 1);

    // Barcode 1 gives up "Biscotti" for "Frollini". Barcode 4, after it, can take the freed name,
    // while barcode 5 now finds "Frollini" taken and becomes "Frollini 5". In another order the
    // names would fall differently.
    QVERIFY(writeBytes(exportPath(), shortHeader + shortRow("1", "Frollini", "400") +
                                         shortRow("4", "Biscotti", "300") +
                                         shortRow("5", "Frollini", "200")));
    counts = off::importProducts(exportPath(), dbPath());
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.added, 2);

    QStringList names;
    for (const StoredFood &stored : readFoods(dbPath()))
        names << stored.values.name.value_or(QString());
    // "Frollini" stands where "Biscotti" was, since a rename keeps the food's row. "Biscotti 2"
    // and "Mela 3" are not in the second export and stay as they were, even though "Biscotti" was
    // free for a moment.
    QCOMPARE(names, QStringList({"Mela", "Pane", "Pane 8", "Frollini", "Biscotti 2", "Mela 3",
                                 "Biscotti", "Frollini 5"}));
    Connection db;
    db.open(dbPath(), SQLITE_OPEN_READONLY);
    const QPair<QString, QString> products[] = {{"1", "Frollini"},
                                                {"2", "Biscotti 2"},
                                                {"3", "Mela 3"},
                                                {"4", "Biscotti"},
                                                {"5", "Frollini 5"}};
    for (const auto &[barcode, name] : products) {
        const auto product = extras::productByBarcode(db, barcode);
        QVERIFY2(product, qPrintable(barcode));
        QCOMPARE(product->food, name);
    }
    // A product left out for its name leaves no record of its barcode either.
    QVERIFY(!extras::productByBarcode(db, "8"));
}

// A barcode met again later in the file is left out, whether its first product was written
// or left out, in a file that held products before and in one that held none.
void TestOpenFoodFacts::repeatedBarcodes_data()
{
    QTest::addColumn<bool>("productsBefore");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<qint64>("nameTaken");

    // "Biscotti" and "Cracker" are added. "Frollini" has a free name but a barcode already met, so
    // its row is left out and does not update the first.
    const QByteArray afterWritten = shortRow("1", "Biscotti", "400") +
                                    shortRow("1", "Frollini", "410") +
                                    shortRow("2", "Cracker", "300");
    // "Pane" and "Pane 8" are taken: the first row of barcode 8 is left out.
    const QByteArray afterLeftOut = shortRow("8", "Pane", "250") +
                                    shortRow("8", "Grissini", "410") +
                                    shortRow("2", "Cracker", "300");
    // Each order of rows is tried with and without products from an earlier import, as a repeat
    // has to be noticed in both.
    for (const bool before : {false, true}) {
        const char *file = before ? "file with products" : "file without products";
        QTest::addRow("after a product written, %s", file)
            << before << afterWritten << qint64(2) << qint64(0);
        QTest::addRow("after a product left out, %s", file)
            << before << afterLeftOut << qint64(1) << qint64(1);
    }
}

void TestOpenFoodFacts::repeatedBarcodes()
{
    QFETCH(bool, productsBefore);
    QFETCH(QByteArray, rows);
    QFETCH(qint64, added);
    QFETCH(qint64, nameTaken);

    writeFoods(dbPath(), {food("Mela"), food("Pane"), food("Pane 8")});
    if (productsBefore) {
        QVERIFY(writeBytes(exportPath(), shortHeader + shortRow("99", "Fette", "380")));
        QCOMPARE(off::importProducts(exportPath(), dbPath()).added, 1);
    }
    // Counted after the earlier import, so that the difference at the end is the work of this
    // import alone.
    const qint64 foodsBefore = qint64(readFoods(dbPath()).size());
    QVERIFY(writeBytes(exportPath(), shortHeader + rows));
    const off::Counts counts = off::importProducts(exportPath(), dbPath());
    QCOMPARE(counts.added, added);
    QCOMPARE(counts.left(Reason::NameTaken), nameTaken);
    QCOMPARE(counts.left(Reason::RepeatedBarcode), 1);
    const auto foods = readFoods(dbPath());
    QCOMPARE(qint64(foods.size()), foodsBefore + added);
    // These names belong only to the second row of a barcode. Finding one would mean that the
    // repeat had been added or had renamed the first product.
    for (const StoredFood &stored : foods) {
        QVERIFY(stored.values.name != "Frollini");
        QVERIFY(stored.values.name != "Grissini");
    }
}

// A compressed export imports as the same export uncompressed.
void TestOpenFoodFacts::compressedAsPlain()
{
    const QString plain = dir_->filePath("plain.tsv");
    const QString packed = dir_->filePath("packed.tsv.gz");
    // The two calls differ only in the last argument, which asks for compression, so both exports
    // hold the same 3000 rows.
    QVERIFY(offgen::write(QFile::encodeName(plain).toStdString(), {3000, 5, false}));
    QVERIFY(offgen::write(QFile::encodeName(packed).toStdString(), {3000, 5, true}));
    const QString other = dir_->filePath("altro.db");
    // The copy is made before either import, so that both start from the same foods.
    QVERIFY(QFile::copy(dbPath(), other));

    const off::Counts a = off::importProducts(plain, dbPath());
    const off::Counts b = off::importProducts(packed, other);
    QCOMPARE(a.read, 3000);
    // Without this the comparison would also pass for two imports that brought in nothing.
    QVERIFY(a.added > 1000);
    QCOMPARE(b.read, a.read);
    QCOMPARE(b.added, a.added);
    QCOMPARE(b.leftOut, a.leftOut);
    QVERIFY(sameFoods(readFoods(dbPath()), readFoods(other)));
}

// Files the import refuses: a message saying why, and the food file as it was, byte for byte.
void TestOpenFoodFacts::refused_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "gzip:N": a generated export of N, compressed
    QTest::addColumn<int>("cut");          // bytes taken off its end
    QTest::addColumn<QString>("message");

    QTest::newRow("a CSV file of foods")
        << QByteArray("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\nKiwi,,,,,,61\n")
        << 0 << "il file \"%1\" non è un'esportazione di Open Food Facts";
    QTest::newRow("empty") << QByteArray() << 0
                           << "il file \"%1\" non è un'esportazione di Open Food Facts";
    // Five MiB without a line feed are more than the 4 MiB a line may have. On the first line the
    // answer is still that the file is no export, not that a line is too long.
    QTest::newRow("binary, no line feed")
        << QByteArray(5 << 20, '\x01') << 0
        << "il file \"%1\" non è un'esportazione di Open Food Facts";
    // The message names every missing field, not just the first one found.
    QTest::newRow("no proteins, fat, carbohydrates")
        << QByteArray("code\tproduct_name\tcountries_tags\tenergy-kcal_100g\n1\tA\ten:italy\t5\n")
        << 0
        << "l'intestazione del file \"%1\" non ha i campi proteins_100g, fat_100g, "
           "carbohydrates_100g";
    // A header with no rows is enough to be refused, and with one field missing the message turns
    // to the singular.
    QTest::newRow("no energy")
        << QByteArray("code\tproduct_name\tcountries_tags\tproteins_100g\tfat_100g\t"
                      "carbohydrates_100g\n")
        << 0 << "l'intestazione del file \"%1\" non ha il campo energy-kcal_100g";
    QTest::newRow("truncated gzip")
        << QByteArray("gzip:4000") << 20000 << "il file compresso \"%1\" è troncato";
    // A gzip file ends with eight bytes of checksum and length. Cutting three of them leaves the
    // compressed data whole, and the file must be refused all the same.
    QTest::newRow("gzip without its last bytes")
        << QByteArray("gzip:4000") << 3 << "il file compresso \"%1\" è troncato";
    // The header is judged after inflating, so a compressed file of another kind gets the same
    // message as a plain one.
    QTest::newRow("gzip, not an export")
        << gzipped("Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100\n") << 0
        << "il file \"%1\" non è un'esportazione di Open Food Facts";
    // The length is given because the zero byte would end the literal early: 4 bytes of gzip
    // header and 20 of text make 24.
    QTest::newRow("gzip of other bytes") << QByteArray("\x1f\x8b\x08\x00junkjunkjunkjunkjunk", 24)
                                         << 0 << "il file compresso \"%1\" è danneggiato";
    // The header and one good row come first, so the refusal arrives after the reading of products
    // has begun, and the food file must still come out unchanged. The message gives the line and
    // not the path.
    QTest::newRow("a long line later")
        << shortHeader + shortRow("1", "A", "10") + QByteArray(5 << 20, 'x') << 0
        << "riga 3: la riga è più lunga di 4 MiB";
}

void TestOpenFoodFacts::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, cut);
    QFETCH(QString, message);

    // The text after "gzip:" is the number of rows to generate. The size is checked before the
    // cut, so that the bytes left are a real beginning of a gzip file and not nothing.
    if (bytes.startsWith("gzip:")) {
        const QString packed = dir_->filePath("packed.gz");
        QVERIFY(offgen::write(QFile::encodeName(packed).toStdString(),
                              {bytes.mid(5).toInt(), 2, true}));
        bytes = fileBytes(packed);
        QVERIFY(bytes.size() > cut);
        bytes.chop(cut);
    }
    // Compressed bytes are written under the name export.tsv too, so a gzip file has to be known
    // by its content and not by its extension.
    QVERIFY(writeBytes(exportPath(), bytes));
    // Products imported before stay, as the rest of the file does.
    QVERIFY(writeBytes(dir_->filePath("first.tsv"), shortHeader + shortRow("1", "Primo", "10")));
    QCOMPARE(off::importProducts(dir_->filePath("first.tsv"), dbPath()).added, 1);
    // Taken after a successful import, so the food file already holds products and any change
    // would come from the refused file alone.
    const QByteArray before = fileBytes(dbPath());

    try {
        off::importProducts(exportPath(), dbPath());
        QFAIL("the import did not refuse the file");
    } catch (const ImportError &error) {
        const QString text = QString::fromStdString(error.message());
        // The long-line message has no place for the path, and calling arg() on it would only give
        // a warning.
        const QString expected = message.contains(u"%1") ? message.arg(exportPath()) : message;
        // Only the start is compared, which leaves room for details after it.
        QVERIFY2(text.startsWith(expected), qPrintable(text));
    }
    QCOMPARE(fileBytes(dbPath()), before);
}

// A cancel between rows, late in a file whose products were being written, leaves the food
// file as it was.
void TestOpenFoodFacts::cancel()
{
    QVERIFY(offgen::write(QFile::encodeName(exportPath()).toStdString(), {20000, 3, false}));
    const QByteArray before = fileBytes(dbPath());

    // The import is given only a pointer to this flag, so the flag has to outlive the call, and
    // setting it from the progress callback is how the import is stopped from within.
    std::atomic_bool cancel = false;
    QList<qint64> told;
    off::Options options;
    options.cancel = &cancel;
    int lastPermille = 0;
    // A QVERIFY that fails in here returns from the lambda only. The import goes on, but the test
    // is still recorded as failed.
    options.progress = [&](qint64 read, int permille) {
        told << read;
        QVERIFY(permille >= lastPermille && permille < 1000);
        lastPermille = permille;
        if (read >= 10000)
            cancel = true;
    };
    QVERIFY_THROWS_EXCEPTION(off::ImportCancelled,
                             off::importProducts(exportPath(), dbPath(), options));
    QVERIFY(!told.isEmpty());
    // 10240 is the first count reported at or past 10000. That it is also the last shows that the
    // import stopped before its next report.
    QCOMPARE(told.back(), 10240);
    // About half of the file read.
    QVERIFY2(lastPermille > 400 && lastPermille < 600, qPrintable(QString::number(lastPermille)));
    for (qsizetype i = 1; i < told.size(); ++i)
        QVERIFY(told[i] > told[i - 1]);
    QCOMPARE(fileBytes(dbPath()), before);

    // The same file, not cancelled, is written.
    cancel = false;
    // The old callback would set the flag again at 10240 rows.
    options.progress = {};
    QVERIFY(off::importProducts(exportPath(), dbPath(), options).added > 5000);
    // Shows that a finished import does change the bytes, so the equality checked after the cancel
    // means something.
    QVERIFY(fileBytes(dbPath()) != before);
}

// A large export (about 330 MB once inflated, every country taken) is imported in a child
// process whose peak resident memory the kernel tells: it stays far below the file's size.
void TestOpenFoodFacts::memoryBounded()
{
    const QString packed = dir_->filePath("large.tsv.gz");
    QVERIFY(offgen::write(QFile::encodeName(packed).toStdString(), {400000, 4, true}));
    // A process keeps its peak for life, so an import run in this one would be measured together
    // with what earlier tests used. No database connection is open at this point, as SQLite
    // forbids carrying one across a fork.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves only through _exit. Otherwise it would return into the test runner, go
        // on with the remaining tests and remove the temporary directory that the parent still
        // uses. Status 2 means wrong counts, 3 an exception.
        try {
            off::Options options;
            options.country.clear();
            const off::Counts counts = off::importProducts(packed, dbPath(), options);
            _exit(counts.read == 400000 && counts.added > 300000 ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
    }
    QVERIFY(pid > 0);
    int status = 0;
    rusage usage = {};
    // wait4 returns the usage of this one child along with its status.
    QCOMPARE(wait4(pid, &status, 0, &usage), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    qInfo("peak resident memory of the import: %ld KiB", usage.ru_maxrss);
    // Linux gives the peak in KiB, so the limit is 100 MiB, less than a third of the inflated
    // export. An import that held the whole text in memory would exceed it.
    QVERIFY2(usage.ru_maxrss < 100 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
    // The foods are read in the parent, after the measurement, so loading them all does not count
    // against the import.
    QVERIFY(readFoods(dbPath()).size() > 300000);
}

// The summary writes its numbers as the locale does: the window's as the bar above it, a
// script's as digits only.
void TestOpenFoodFacts::summaryNumbers_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("reason");
    // The C locale writes the digits without group separators, the Italian one with a dot every
    // three.
    QTest::newRow("C") << QLocale::c() << "Prodotti letti: 1234567."
                       << "  12345 con";
    QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy)
                             << "Prodotti letti: 1.234.567."
                             << "  12.345 con";
}

void TestOpenFoodFacts::summaryNumbers()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, first);
    QFETCH(QString, reason);
    // The counts are filled in by hand and agree with each other: 1222222 added and 12345 left out
    // make 1234567 read.
    off::Counts counts;
    counts.read = 1234567;
    counts.added = 1222222;
    counts.leftOut[static_cast<std::size_t>(off::Reason::OutOfBounds)] = 12345;
    const QStringList lines = off::summaryText(counts, locale).split(u'\n');
    QCOMPARE(lines.value(0), first);
    // The first line gives the rows read, and the fourth is the first of the reasons, here the
    // only one with a count. value() gives an empty text for a line that is not there, so a
    // shorter summary fails the test without a crash.
    QVERIFY2(lines.value(3).startsWith(reason), qPrintable(lines.value(3)));
}

// Runs the tests with a QCoreApplication and no display. The moc file is included below because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestOpenFoodFacts)
#include "test_openfoodfacts.moc"
