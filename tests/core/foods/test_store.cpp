// The SQLite store: what opens and what does not, and each write read back independently.
#include "FixtureDb.h"
#include "arith/Errors.h"
#include "core/foods/Store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace pastimo;
using namespace pastimo::fixture;

namespace {

// SHA-256 of the whole content, so equal hashes mean that not a byte changed. A file that cannot
// be opened gives an empty array, which no digest of 32 bytes equals.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Returns the text of the refusal, or an empty string if the file opened. Exceptions of other
// types pass through and fail the test.
QString openError(Store &store, const QString &path)
{
    try {
        store.open(path);
    } catch (const DatabaseError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void readsEveryRowInRowidOrder();
    void opensWithoutWriting();
    void acceptedColumnKinds_data();
    void acceptedColumnKinds();
    void refusedLayouts_data();
    void refusedLayouts();
    void missingFileIsNotCreated();
    void unreadableFiles_data();
    void unreadableFiles();
    void writesReadBack();
    void refusedWrites_data();
    void refusedWrites();
    void lockedDatabase();
    void failureTexts_data();
    void failureTexts();
    void updateOfVanishedRow();

private:
    QString path() const { return dir_->filePath("alimenti.db"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestStore::init()
{
    // A new folder for each row, so no file of one case is there for the next. path() reads dir_
    // and works from here on.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestStore::readsEveryRowInRowidOrder()
{
    std::vector<FoodValues> foods = sampleFoods();
    foods.push_back(food(QString::fromUtf8("Tè verde \xF0\x9F\x8D\xB5"))); // all numbers null
    writeFoods(path(), foods);
    // A row moved to the front by a lower rowid comes first.
    execute(path(), "UPDATE alimenti SET rowid = 0 WHERE Alimento = 'Latte'");

    Store store;
    const std::vector<StoredFood> rows = store.open(path());
    QCOMPARE(rows.size(), foods.size());
    // Rowid 0 lies below those SQLite gave out, which start at 1. Latte, foods[3], moves to the
    // front and the rest shift by one: rows[1] is foods[0] and rows[3] is foods[2].
    QCOMPARE(rows[0].values, foods[3]);
    QCOMPARE(rows[0].rowid, 0);
    QCOMPARE(rows[1].values, foods[0]);
    QCOMPARE(rows[3].values.name, "Caffè #1 d'Italia");
    QCOMPARE(rows[3].values.numbers[3], std::nullopt);
    QCOMPARE(rows.back().values, foods.back());
}

void TestStore::opensWithoutWriting()
{
    writeFoods(path(), sampleFoods());
    const QByteArray before = fileHash(path());
    const QDateTime modified = QFileInfo(path()).lastModified();
    {
        // The inner scope ends the store before the file is looked at, so that closing counts as
        // part of the test.
        Store store;
        store.open(path());
    }
    QCOMPARE(fileHash(path()), before);
    QCOMPARE(QFileInfo(path()).lastModified(), modified);
    // SQLite keeps its rollback journal and its write-ahead log beside the database under these
    // names; neither may be left.
    QVERIFY(!QFile::exists(path() + "-journal"));
    QVERIFY(!QFile::exists(path() + "-wal"));
}

void TestStore::acceptedColumnKinds_data()
{
    // SQLite takes nearly any word as a column type, so it is the declared word that decides here,
    // not the values stored.
    QTest::addColumn<QString>("schema");

    QTest::newRow("shipped layout") << standardSchema();
    QTest::newRow("name TEXT") << schemaWithColumnType(FoodField::Alimento, "TEXT");
    QTest::newRow("name CHAR(10)") << schemaWithColumnType(FoodField::Alimento, "CHAR(10)");
    QTest::newRow("name NVARCHAR") << schemaWithColumnType(FoodField::Alimento, "NVARCHAR(50)");
    QTest::newRow("name CLOB") << schemaWithColumnType(FoodField::Alimento, "clob");
    QTest::newRow("REAL") << schemaWithColumnType(FoodField::Acqua, "REAL");
    QTest::newRow("FLOAT") << schemaWithColumnType(FoodField::Proteine, "FLOAT");
    QTest::newRow("NUMERIC") << schemaWithColumnType(FoodField::Lipidi, "NUMERIC");
    QTest::newRow("DECIMAL(10,2)") << schemaWithColumnType(FoodField::Carboidrati, "DECIMAL(10,2)");
    QTest::newRow("CURRENCY") << schemaWithColumnType(FoodField::Kcal100, "CURRENCY");
    // Columns have to be found by name, whatever their case, and not by position: id comes first
    // and note stands between lipidi and carboidrati.
    QTest::newRow("names in other case, extra columns")
        << "CREATE TABLE ALIMENTI (id INTEGER PRIMARY KEY, ALIMENTO TEXT, \"%EDIBILE\" REAL, "
           "acqua REAL, proteine REAL, lipidi REAL, note BLOB, carboidrati REAL, KCAL100 REAL)";
}

void TestStore::acceptedColumnKinds()
{
    QFETCH(QString, schema);
    writeDatabase(path(), schema, sampleFoods());
    Store store;
    const std::vector<StoredFood> rows = store.open(path());
    QCOMPARE(rows.size(), sampleFoods().size());
    QCOMPARE(rows[1].values, sampleFoods()[1]);
}

void TestStore::refusedLayouts_data()
{
    QTest::addColumn<QString>("schema");
    // %1 stands for the path, filled in by refusedLayouts: the folder is new for each row, so a
    // table built beforehand cannot name it.
    QTest::addColumn<QString>("message");

    QTest::newRow("no table") << QString() << "no such table: alimenti (%1)";
    QTest::newRow("name missing") << schemaWithout(FoodField::Alimento)
                                  << "Field 'Alimento' not found";
    QTest::newRow("Acqua missing") << schemaWithout(FoodField::Acqua) << "Field 'Acqua' not found";
    QTest::newRow("kcal100 missing")
        << schemaWithout(FoodField::Kcal100) << "Field 'kcal100' not found";
    // Integer columns are refused for numbers, though they would hold whole values; BIGINT below
    // is reported with the same word, Integer.
    QTest::newRow("INTEGER number")
        << schemaWithColumnType(FoodField::Acqua, "INTEGER")
        << "Type mismatch for field 'Acqua', expecting: Float actual: Integer";
    QTest::newRow("BIGINT number")
        << schemaWithColumnType(FoodField::Edibile, "BIGINT")
        << "Type mismatch for field '%edibile', expecting: Float actual: Integer";
    QTest::newRow("text number")
        << schemaWithColumnType(FoodField::Kcal100, "VARCHAR(20)")
        << "Type mismatch for field 'kcal100', expecting: Float actual: WideString";
    QTest::newRow("number name")
        << schemaWithColumnType(FoodField::Alimento, "DOUBLE")
        << "Type mismatch for field 'Alimento', expecting: WideString actual: Float";
    QTest::newRow("integer name")
        << schemaWithColumnType(FoodField::Alimento, "INT")
        << "Type mismatch for field 'Alimento', expecting: WideString actual: Integer";
    // A column declared without a type has BLOB affinity in SQLite, and the message calls it Blob.
    QTest::newRow("untyped number")
        << "CREATE TABLE alimenti (Alimento TEXT, \"%edibile\" REAL, Acqua, Proteine REAL, "
           "Lipidi REAL, Carboidrati REAL, kcal100 REAL)"
        << "Type mismatch for field 'Acqua', expecting: Float actual: Blob";
    // Several fields are at fault here: %edibile and others are missing and Proteine has the wrong
    // type. The message has to name %edibile.
    QTest::newRow("first wrong field is named")
        << "CREATE TABLE alimenti (Alimento TEXT, Proteine INTEGER)"
        << "Field '%edibile' not found";
}

void TestStore::refusedLayouts()
{
    QFETCH(QString, schema);
    QFETCH(QString, message);
    writeDatabase(path(), schema, sampleFoods());
    Store store;
    // arg() warns when a text has no place marker, so it is called just for the messages that
    // carry the path. The % of %edibile is not followed by a digit and is no marker.
    QCOMPARE(openError(store, path()), message.contains("%1") ? message.arg(path()) : message);
    QVERIFY(!store.isOpen());
}

void TestStore::missingFileIsNotCreated()
{
    Store store;
    // SQLite's plain open creates a file that is not there; here a wrong path has to end in an
    // error and leave no file behind.
    QCOMPARE(openError(store, path()), QString("database file not found (%1)").arg(path()));
    QVERIFY(!QFile::exists(path()));
    QVERIFY(!store.isOpen());
}

void TestStore::unreadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // empty: any message will do

    QTest::newRow("random bytes") << "random"
                                  << "file is not a database (%1)";
    QTest::newRow("a few bytes") << "short"
                                 << "file is not a database (%1)";
    // SQLite takes a file of zero bytes for an empty database, so the refusal comes later, at the
    // table that is not there.
    QTest::newRow("empty file") << "empty"
                                << "no such table: alimenti (%1)";
    QTest::newRow("schema page garbled") << "garbled"
                                         << "";
    QTest::newRow("cut in half") << "truncated"
                                 << "";
    QTest::newRow("a folder") << "folder"
                              << "";
}

void TestStore::unreadableFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    if (kind == "random" || kind == "short") {
        writeRandomBytes(path(), kind == "random" ? 8192 : 10);
    } else if (kind == "empty") {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir_->path()).mkdir("alimenti.db"));
    } else {
        // 2000 foods spread the table over many pages, so cutting the file in half takes away
        // pages that the table needs. The header at the start stays whole in both cases, so the
        // file still looks like a database at first.
        std::vector<FoodValues> many;
        for (int i = 0; i < 2000; ++i)
            many.push_back(food(QString("Cibo %1").arg(i), {1, 2, 3, 4, 5, double(i)}));
        writeFoods(path(), many);
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (kind == "garbled") {
            // Past the 100-byte header, where the table definitions are.
            QVERIFY(file.seek(100));
            file.write(QByteArray(3000, '\xA5'));
        } else {
            QVERIFY(file.resize(file.size() / 2));
        }
    }

    Store store;
    const QString error = openError(store, path());
    QVERIFY2(!error.isEmpty(), "opened");
    if (!message.isEmpty())
        QCOMPARE(error, message.arg(path()));
    QVERIFY(!store.isOpen());
}

void TestStore::writesReadBack()
{
    writeFoods(path(), sampleFoods());
    Store store;
    std::vector<StoredFood> rows = store.open(path());

    // Values chosen to show loss: a null between numbers, a zero, a tiny negative, and 1/3, which
    // has no finite decimal and comes back equal only if the full double is stored.
    const FoodValues added = food(QString::fromUtf8("Tè \xF0\x9F\x8D\xB5 \"verde\""),
                                  {100, 99.5, std::nullopt, 0, -1e-5, 1.0 / 3});
    const std::int64_t rowid = store.insert(added);
    // A copy, since update is given the values as read along with the new ones and rows[1] has to
    // keep the old.
    FoodValues changed = rows[1].values;
    changed.name = QStringLiteral("Pane d'orzo integrale");
    changed.numbers[5] = 248.25;
    changed.numbers[0] = std::nullopt;
    QCOMPARE(store.update(rows[1].rowid, rows[1].values, changed, Store::allFields, false),
             Store::Found::Written);
    QCOMPARE(store.remove(rows[0].rowid, rows[0].values), Store::Found::Written);

    // One row added and one removed leave the size as it was. With rows[0] gone the changed row is
    // first and rows[2] second; the new one has the highest rowid and comes last.
    const std::vector<StoredFood> back = readFoods(path());
    QCOMPARE(back.size(), rows.size());
    QCOMPARE(back[0].values, changed);
    QCOMPARE(back.back().rowid, rowid);
    QCOMPARE(back.back().values, added);
    QCOMPARE(back[1].values, rows[2].values);
    // Removing a row that is already gone is no error.
    QCOMPARE(store.remove(rows[0].rowid, rows[0].values), Store::Found::Missing);
}

void TestStore::refusedWrites_data()
{
    QTest::addColumn<QString>("setup"); // SQL run before the write
    QTest::addColumn<QString>("write"); // insert, update or remove
    // Empty for the removal, which does not use it; <null> makes refusedWrites clear the name, to
    // tell a missing name from an empty one.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    // The rules of the shipped table read in Italian, naming the food.
    QTest::newRow("name taken") << ""
                                << "insert"
                                << "Mela"
                                << "Esiste già un alimento chiamato \"Mela\".";
    QTest::newRow("renamed onto another") << ""
                                          << "update"
                                          << "Latte"
                                          << "Esiste già un alimento chiamato \"Latte\".";
    QTest::newRow("no name") << ""
                             << "insert"
                             << "<null>"
                             << "Il nome dell'alimento è obbligatorio.";
    QTest::newRow("empty name") << ""
                                << "update"
                                << ""
                                << "Il nome dell'alimento è obbligatorio.";
    // Rules of a table made by hand: the store's words after the food's name; a trigger's own.
    QTest::newRow("unique number")
        << "CREATE UNIQUE INDEX once ON alimenti (kcal100);"
           "INSERT INTO alimenti (Alimento, kcal100) VALUES ('Fico', 6)"
        << "insert"
        << "Pera d'inverno"
        << "La tabella non accetta l'alimento \"Pera d'inverno\" (UNIQUE constraint failed: "
           "alimenti.kcal100).";
    // A BEFORE trigger runs ahead of the table's own constraints, so its words are shown and not
    // the Italian text for a missing name.
    QTest::newRow("trigger before the rule on the name")
        << "CREATE TRIGGER named BEFORE INSERT ON alimenti WHEN NEW.Alimento = '' "
           "BEGIN SELECT RAISE(ABORT, 'nome vuoto'); END"
        << "insert"
        << ""
        << "nome vuoto";
    QTest::newRow("rule of the table")
        << "CREATE TRIGGER fixed BEFORE DELETE ON alimenti "
           "BEGIN SELECT RAISE(ABORT, 'foods cannot be removed'); END"
        << "remove"
        << ""
        << "foods cannot be removed";
}

void TestStore::refusedWrites()
{
    QFETCH(QString, setup);
    QFETCH(QString, write);
    QFETCH(QString, name);
    QFETCH(QString, message);
    writeFoods(path(), sampleFoods());
    if (!setup.isEmpty())
        execute(path(), setup);
    Store store;
    const std::vector<StoredFood> rows = store.open(path());
    // Taken after the setup and the open, so it stands for the file as the refused write finds it.
    const QByteArray before = fileHash(path());

    // The last number, 6, is kcal100 and equals the one given to Fico in the row with the unique
    // index. Pera d'inverno is a new name there, so it is the number that gets the insert refused.
    FoodValues values = food(name, {1, 2, 3, 4, 5, 6});
    if (name == "<null>")
        values.name = std::nullopt;
    try {
        if (write == "insert")
            store.insert(values);
        else if (write == "update")
            store.update(rows[0].rowid, rows[0].values, values, Store::allFields, false);
        else
            store.remove(rows[0].rowid, rows[0].values);
        QFAIL("the write was taken");
    } catch (const DatabaseError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QCOMPARE(fileHash(path()), before);
    // The statement is usable again after a refusal.
    store.insert(food("Kiwi"));
    // Kiwi has no numbers, and a SQLite unique index lets nulls repeat, so this insert passes
    // under the index on kcal100 as well. Its new rowid is the highest, hence back().
    QCOMPARE(readFoods(path()).back().values, food("Kiwi"));
}

void TestStore::lockedDatabase()
{
    writeFoods(path(), sampleFoods());
    Store store;
    const std::vector<StoredFood> rows = store.open(path());
    // Short, to keep the test quick; the expected message quotes the same 50 milliseconds.
    store.setBusyTimeout(50);

    // A bare SQLite connection plays the other program. Locks hold between two connections of one
    // process as they do between processes.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other, SQLITE_OPEN_READWRITE,
                             nullptr),
             SQLITE_OK);
    // Takes the lock at once, without waiting for a first statement that writes. The store opened
    // and read earlier, so it is its update that meets the lock.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        store.update(rows[0].rowid, rows[0].values, food("Mela verde"), Store::allFields, false);
        QFAIL("written through another connection's lock");
    } catch (const DatabaseError &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "Il file degli alimenti è bloccato da un altro programma che lo sta usando: dopo "
                 "50 millisecondi di attesa le modifiche non sono state salvate. Attendi che "
                 "l'altro programma finisca, o chiudilo, poi salva di nuovo. (database is locked)");
    }
    // Ends the transaction and with it the lock, so the same update, on the same open store, has
    // to pass below.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(
        store.update(rows[0].rowid, rows[0].values, food("Mela verde"), Store::allFields, false),
        Store::Found::Written);
    QCOMPARE(readFoods(path())[0].values, food("Mela verde"));
}

// What the user reads for each fault of the file: what happened, what to do, the store's words.
void TestStore::failureTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("wait");
    QTest::addColumn<QString>("shown");
    // Brackets around the store's own words, put after the Italian text for the faults it knows.
    const QString tail = QStringLiteral(" (store's words)");
    QTest::newRow("disk full") << SQLITE_FULL << 5000
                               << "Il disco è pieno: le modifiche non sono state salvate. Libera "
                                  "spazio sul disco, poi salva di nuovo." +
                                      tail;
    // An extended result code, which keeps the primary code in its low byte: 778 & 255 = 10,
    // SQLITE_IOERR. The disk text has to be found for it too.
    QTest::newRow("I/O error on write")
        << SQLITE_IOERR_WRITE << 5000
        << "Il file degli alimenti non si è potuto leggere o scrivere (errore del disco): le "
           "modifiche non sono state salvate. Controlla il disco o la chiavetta che lo contiene, "
           "poi salva di nuovo." +
               tail;
    QTest::newRow("locked, five seconds")
        << SQLITE_BUSY << 5000
        << "Il file degli alimenti è bloccato da un altro programma che lo sta usando: dopo 5 "
           "secondi di attesa le modifiche non sono state salvate. Attendi che l'altro programma "
           "finisca, o chiudilo, poi salva di nuovo." +
               tail;
    // Another extended code, 517, with SQLITE_BUSY (5) in its low byte. One second has wording of
    // its own, un secondo in place of a figure.
    QTest::newRow("locked, one second")
        << SQLITE_BUSY_SNAPSHOT << 1000
        << "Il file degli alimenti è bloccato da un altro programma che lo sta usando: dopo un "
           "secondo di attesa le modifiche non sono state salvate. Attendi che l'altro programma "
           "finisca, o chiudilo, poi salva di nuovo." +
               tail;
    QTest::newRow("read-only") << SQLITE_READONLY << 5000
                               << "Il file degli alimenti è di sola lettura: le modifiche non si "
                                  "possono salvare. Rendi il file scrivibile, poi salva di nuovo." +
                                      tail;
    // Shares its low byte, 8, with SQLITE_READONLY but has a text of its own, so the extended code
    // has to be looked at before the primary one. Saving again is no help here, hence the advice
    // to restart.
    QTest::newRow("moved or removed")
        << SQLITE_READONLY_DBMOVED << 5000
        << "Il file degli alimenti è stato spostato, sostituito o cancellato mentre il programma "
           "era aperto: le modifiche non si possono salvare. Chiudi il programma e riaprilo." +
               tail;
    QTest::newRow("damaged") << SQLITE_CORRUPT << 5000
                             << "Il file degli alimenti è danneggiato: le modifiche non sono "
                                "state salvate. Ripristinalo da una copia o ricrealo dalla "
                                "tabella fornita con il programma." +
                                    tail;
    // A code with no Italian text gives the store's words alone, without the brackets.
    QTest::newRow("anything else") << SQLITE_MISMATCH << 5000 << QStringLiteral("store's words");
}

void TestStore::failureTexts()
{
    QFETCH(int, code);
    QFETCH(int, wait);
    QFETCH(QString, shown);
    QCOMPARE(Store::failureMessage(code, QStringLiteral("store's words"), wait), shown);
}

void TestStore::updateOfVanishedRow()
{
    writeFoods(path(), sampleFoods());
    Store store;
    const std::vector<StoredFood> rows = store.open(path());
    // Done outside the store, which still has the file open and is then handed the row as it was
    // read.
    execute(path(), QString("DELETE FROM alimenti WHERE rowid = %1").arg(rows[2].rowid));
    // Found gone, and not written again.
    QCOMPARE(store.update(rows[2].rowid, rows[2].values, rows[2].values, Store::allFields, false),
             Store::Found::Missing);
    QCOMPARE(readFoods(path()).size(), rows.size() - 1);
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
