// The shipped household portions (data/porzioni.csv): every portion names a shipped food, weighs
// what a portion can weigh and says where its figure comes from; the shipped database holds them
// as the list has them.

#include "arith/DecimalSeparator.h"
#include "core/db/Sqlite.h"
#include "core/foods/Csv.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/Portions.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

using namespace pastimo;

namespace {

// One row of porzioni.csv, with its line kept so that a failed check can point to it.
struct ListedPortion
{
    int line;
    QString food;
    extras::Portion portion;
};

// The records of a CSV file whose lines starting with '#' are notes.
std::vector<CsvRecord> readList(const QString &path)
{
    // A file that cannot be opened gives an empty list, not an error; initTestCase() catches that
    // with its checks on size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A note is replaced by a bare line break instead of being removed, so that the lines
        // after it keep the numbers they have in the file.
        bytes += line.startsWith('#') ? QByteArray("\n") : line;
    }
    return parseCsv(QString::fromUtf8(bytes));
}

} // namespace

class CheckPortions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPortionNamesAShippedFoodWithSaneGrams();
    void shippedDatabaseHoldsThem();

private:
    // Names as the food table writes them; a portion must match one exactly, letter case included.
    QSet<QString> foods_;
    std::vector<ListedPortion> listed_;
};

void CheckPortions::initTestCase()
{
    // Set before parseGrams() is called, so that the run does not depend on whichever separator
    // was in force.
    setDecimalSeparator('.');
    const std::vector<CsvRecord> foods = readList(QStringLiteral(PASTIMO_DATA_DIR "/alimenti.csv"));
    // The header alone is not enough. This also fails when the file could not be read.
    QVERIFY(foods.size() > 1);
    for (std::size_t i = 1; i < foods.size(); ++i)
        foods_.insert(foods[i].fields.value(0));

    const std::vector<CsvRecord> records =
        readList(QStringLiteral(PASTIMO_DATA_DIR "/porzioni.csv"));
    QVERIFY(!records.empty());
    QCOMPARE(records.front().fields, (QStringList{"Alimento", "Porzione", "Grammi", "Fonte"}));
    for (std::size_t i = 1; i < records.size(); ++i) {
        const CsvRecord &record = records[i];
        // Guards the four fields indexed below; the message is the line number.
        QVERIFY2(record.fields.size() == 4, qPrintable(QString::number(record.line)));
        ListedPortion listed{record.line, record.fields[0], {}};
        // checkName() and parseGrams() refuse a value by throwing. Catching here turns that into a
        // failure naming the line, and ends the loading.
        try {
            listed.portion.name = portions::checkName(record.fields[1]);
            listed.portion.grams = portions::parseGrams(record.fields[2]);
        } catch (const Error &e) {
            QFAIL(qPrintable(QStringLiteral("line %1: %2")
                                 .arg(record.line)
                                 .arg(QString::fromStdString(e.message()))));
        }
        listed.portion.source = record.fields[3];
        listed_.push_back(listed);
    }
}

void CheckPortions::everyPortionNamesAShippedFoodWithSaneGrams()
{
    // A set of foods, so that one with several portions counts once towards the minimum at the
    // end.
    QSet<QString> withPortions;
    // Food and portion name together: two foods may share a portion name, one food may not list it
    // twice.
    QSet<QPair<QString, QString>> seen;
    for (const ListedPortion &listed : listed_) {
        const QByteArray where = QByteArray::number(listed.line);
        QVERIFY2(foods_.contains(listed.food), where + " names no shipped food");
        QVERIFY2(listed.portion.name == listed.portion.name.trimmed(), where);
        // Zero grams are refused, kMaxGrams itself is accepted.
        QVERIFY2(listed.portion.grams.raw > 0 && listed.portion.grams <= portions::kMaxGrams,
                 where);
        QVERIFY2(!listed.portion.source.trimmed().isEmpty(), where + " has no source");
        QVERIFY2(!seen.contains({listed.food, listed.portion.name}), where + " repeats a portion");
        seen.insert({listed.food, listed.portion.name});
        withPortions.insert(listed.food);
    }
    // The foods people use most have their portions.
    QVERIFY2(withPortions.size() >= 150, qPrintable(QString::number(withPortions.size())));
}

void CheckPortions::shippedDatabaseHoldsThem()
{
    Connection db;
    // Read-only, so the check can neither change the shipped database nor create a missing one.
    db.open(QStringLiteral(PASTIMO_SHIPPED_DB), SQLITE_OPEN_READONLY);
    // Grouped by food because portionsOf() answers for one food at a time.
    QHash<QString, std::vector<extras::Portion>> byFood;
    for (const ListedPortion &listed : listed_)
        byFood[listed.food].push_back(listed.portion);
    for (auto it = byFood.cbegin(); it != byFood.cend(); ++it) {
        const std::vector<extras::Portion> stored = extras::portionsOf(db, it.key());
        // Equal sizes, together with each listed portion being found by name, leave no room for
        // extra ones under this food. The order in which they are stored is not compared.
        QCOMPARE(stored.size(), it.value().size());
        for (const extras::Portion &portion : it.value()) {
            const auto found = std::find_if(stored.cbegin(), stored.cend(),
                                            [&](const auto &p) { return p.name == portion.name; });
            // Must come before found is used below.
            QVERIFY2(found != stored.cend(), qPrintable(it.key() + " / " + portion.name));
            QCOMPARE(found->grams, portion.grams);
            QCOMPARE(found->source, portion.source);
        }
    }
    // The loop asks only about foods in the list. The total over the table catches portions stored
    // under any other food.
    const Statement count = db.prepare("SELECT count(*) FROM porzioni");
    QCOMPARE(count.step(), SQLITE_ROW);
    QCOMPARE(count.columnInt64(0), static_cast<qint64>(listed_.size()));
}

QTEST_GUILESS_MAIN(CheckPortions)
#include "check_portions.moc"
