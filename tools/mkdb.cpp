// pastimo-mkdb INPUT.csv OUTPUT.db [PORTIONS.csv]: writes a new food database from the food list
// as CSV text, with the household portions of its foods when a portions list is given.
// The file is made under a temporary name and renamed into place, so OUTPUT is either the old
// file or the whole new one. Exit code 1, with the line at fault, for a CSV that does not read.

#include "arith/DecimalSeparator.h"
#include "arith/Errors.h"
#include "core/foods/Csv.h"
#include "core/foods/FoodExtras.h"
#include "core/foods/FoodFields.h"
#include "core/foods/Portions.h"
#include "core/foods/Store.h"
#include "core/foods/TextForms.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileDevice>
#include <QHash>
#include <QSet>
#include <QStringConverter>
#include <QTemporaryFile>
#include <cstdio>
#include <exception>
#include <sqlite3.h>

using namespace pastimo;

namespace {

// The food database cannot be made: the input does not read, or the output cannot be written.
[[noreturn]] void fail(const QString &message)
{
    // The text is passed on as UTF-8, which main prints through what().
    throw DatabaseError(message.toStdString());
}

// For faults that belong to a line of an input list: the exception carries the line number beside
// the message.
[[noreturn]] void failAt(int line, const QString &message)
{
    throw CsvError(line, message);
}

// Decodes the whole input at once and looks for the faulty line only after an error, so good input
// is decoded a single time.
QString decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error, instead of a state
    // kept for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    // Splitting raw bytes at the newline cannot cut a character, because that byte never occurs
    // inside a longer UTF-8 sequence.
    const QByteArrayList lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringDecoder line(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = line(lines[i]);
        if (line.hasError())
            failAt(static_cast<int>(i + 1), QStringLiteral("not valid UTF-8"));
    }
    // Reached when no line fails by itself; the whole text was still refused, so no text may be
    // returned.
    fail(QStringLiteral("not valid UTF-8"));
}

struct Row
{
    // Kept after reading so that a row refused by the table can still be reported with its line.
    int line;
    FoodValues values;
};

// Turns the food list into rows, in the list's order. The first fault throws, so a caller gets
// either every food or none.
std::vector<Row> readFoods(const QString &text)
{
    const std::vector<CsvRecord> records = parseCsv(text);
    QStringList header;
    for (FoodField field : allFoodFields)
        header << fieldName(field);
    // The emptiness test must come first, since front() needs a record. The names must match
    // exactly and in the same order, because the cells below are taken by position.
    if (records.empty() || records.front().fields != header)
        failAt(records.empty() ? 1 : records.front().line,
               QStringLiteral("the header must be %1").arg(header.join(u',')));

    std::vector<Row> rows;
    // Remembers where each name was first seen, for the duplicate message. Names are compared
    // exactly, so "Mela" and "mela" are two foods.
    QHash<QString, int> lineOfName;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        // Checked before any cell is used: the fixed indexes below rely on this count.
        if (record.fields.size() != foodFieldCount)
            failAt(record.line, QStringLiteral("%1 fields, expected %2")
                                    .arg(record.fields.size())
                                    .arg(foodFieldCount));
        Row row{record.line, {}};
        const QString &name = record.fields[0];
        if (name.isEmpty())
            failAt(record.line, QStringLiteral("empty food name"));
        if (name.size() > foodNameMaxLength)
            failAt(record.line,
                   QStringLiteral("food name longer than %1 characters").arg(foodNameMaxLength));
        if (const auto seen = lineOfName.constFind(name); seen != lineOfName.cend())
            failAt(record.line,
                   QStringLiteral("food name '%1' already on line %2").arg(name).arg(*seen));
        lineOfName.insert(name, record.line);
        row.values.name = name;
        for (int i = 0; i < foodNumberCount; ++i) {
            const QString &text = record.fields[i + 1];
            // An empty cell leaves the number unset, which insert later stores as NULL and not as
            // zero.
            if (text.isEmpty())
                continue;
            // The point is given explicitly, so this reading does not depend on the separator that
            // writePortions changes.
            const auto value = readNumber(text, '.');
            if (!value)
                failAt(record.line, QStringLiteral("'%1' is not a valid number for field '%2'")
                                        .arg(text, header[i + 1]));
            row.values.numbers[static_cast<std::size_t>(i)] = *value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Owns an SQLite connection for the writing.
class Database
{
public:
    explicit Database(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            check(SQLITE_ERROR);
    }
    // The statement is finalized before its connection is closed; finalizing a null one, when
    // prepareInsert was never reached, does nothing. Closing with a transaction still open rolls
    // it back.
    ~Database()
    {
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
    }
    void exec(const char *sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    // Call it after the table exists, since SQLite checks table and columns while preparing, and
    // before the first insert.
    void prepareInsert()
    {
        check(
            sqlite3_prepare_v2(db_,
                               "INSERT INTO alimenti (Alimento, \"%edibile\", Acqua, Proteine, "
                               "Lipidi, Carboidrati, kcal100) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               -1, &insert_, nullptr));
    }
    // Runs the one prepared statement again for each row. The row's name must be set, as readFoods
    // ensures.
    void insert(const Row &row)
    {
        const QByteArray name = row.values.name->toUtf8();
        sqlite3_bind_text(insert_, 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        // Parameter 1 is the name, so number i goes to parameter i + 2. Missing values are bound
        // to NULL explicitly because a reset keeps the old bindings: without this, a food would
        // take the previous food's number.
        for (int i = 0; i < foodNumberCount; ++i) {
            if (const auto &n = row.values.numbers[static_cast<std::size_t>(i)])
                sqlite3_bind_double(insert_, i + 2, *n);
            else
                sqlite3_bind_null(insert_, i + 2);
        }
        const int rc = sqlite3_step(insert_);
        // The message is copied before the reset, which may change the connection's error. The
        // reset is needed in either case, as a statement still in progress accepts no new
        // bindings.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_reset(insert_);
        if (rc != SQLITE_DONE)
            failAt(row.line, message);
    }

private:
    void check(int rc)
    {
        // After a failed open SQLite normally still gives a handle that holds the message; the
        // general text for the code serves when there is no handle.
        if (rc != SQLITE_OK)
            fail(QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
};

// Fills the file in one transaction, so SQLite does not have to commit each row separately. The
// connection closes on return, before anything else opens the file.
void writeDatabase(const QString &path, const std::vector<Row> &rows)
{
    Database db(path);
    db.exec("BEGIN");
    db.exec(Store::createTableSql());
    db.prepareInsert();
    for (const Row &row : rows)
        db.insert(row);
    db.exec("COMMIT");
}

// The portions list: lines starting with '#' are its notes; then the header
// "Alimento,Porzione,Grammi,Fonte", the grams with a point as decimal mark. Every food must be one
// of the list's foods.
void writePortions(const QString &path, const QString &database, const std::vector<Row> &rows)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
    QByteArray bytes;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        // Notes keep their line, so that the CSV's line numbers are the file's.
        bytes += line.startsWith('#') ? QByteArray("\n") : line;
    }
    const std::vector<CsvRecord> records = parseCsv(decodeUtf8(bytes));
    const QStringList header{QStringLiteral("Alimento"), QStringLiteral("Porzione"),
                             QStringLiteral("Grammi"), QStringLiteral("Fonte")};
    if (records.empty() || records.front().fields != header)
        failAt(records.empty() ? 1 : records.front().line,
               QStringLiteral("the portions' header must be %1").arg(header.join(u',')));
    // Uses the rows just written, so a portion's food must match a name of the list letter for
    // letter.
    QSet<QString> foods;
    for (const Row &row : rows)
        foods.insert(*row.values.name);

    Connection db;
    // Opened without the create flag: the database must already have been made by writeDatabase.
    db.open(database, SQLITE_OPEN_READWRITE);
    Transaction transaction(db);
    extras::ensure(db);
    // The separator is saved and then set to a point for reading the grams. Each way out from here
    // has to put it back: both handlers and the normal end do so.
    const char separator = decimalSeparator();
    setDecimalSeparator('.');
    // Declared outside the try so that the handler can name the record being read when a
    // conversion fails.
    int line = 0;
    try {
        for (std::size_t r = 1; r < records.size(); ++r) {
            const CsvRecord &record = records[r];
            line = record.line;
            if (record.fields.size() != header.size())
                failAt(record.line, QStringLiteral("%1 fields, expected %2")
                                        .arg(record.fields.size())
                                        .arg(header.size()));
            if (!foods.contains(record.fields[0]))
                failAt(record.line,
                       QStringLiteral("'%1' is not a food of the list").arg(record.fields[0]));
            extras::Portion portion;
            portion.name = portions::checkName(record.fields[1]);
            portion.grams = portions::parseGrams(record.fields[2]);
            portion.source = record.fields[3];
            extras::putPortion(db, record.fields[0], portion);
        }
    } catch (const ConversionError &e) {
        setDecimalSeparator(separator);
        failAt(line, QString::fromStdString(e.message()));
    } catch (...) {
        setDecimalSeparator(separator);
        throw;
    }
    setDecimalSeparator(separator);
    // Reached only after every record was accepted; a fault in any of them leaves by an exception
    // before the commit.
    transaction.commit();
}

// Reads and checks the foods before any file is made, then builds, checks and renames the
// temporary one. Until the rename, a failure leaves the existing output untouched.
void make(const QString &input, const QString &output, const QString &portionsList)
{
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the file: %1").arg(in.errorString()));
    const std::vector<Row> rows = readFoods(decodeUtf8(in.readAll()));

    // Placed beside the output so that the rename stays within one file system, where it can
    // replace the old file in a single step. The object deletes its file when destroyed, which
    // cleans up after every throw below.
    QTemporaryFile temp(output + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        fail(QStringLiteral("cannot make %1: %2").arg(temp.fileTemplate(), temp.errorString()));
    // The name is taken after open, which replaces the XXXXXX. Closing keeps the file, and SQLite
    // then treats the empty file as a new database.
    const QString tempName = temp.fileName();
    temp.close();
    writeDatabase(tempName, rows);
    if (!portionsList.isEmpty())
        writePortions(portionsList, tempName, rows);

    // The program reads it with the same code: a file it could not open is never put in place.
    Store check;
    if (check.open(tempName).size() != rows.size())
        fail(QStringLiteral("the database written does not hold every food"));
    // Closed before the rename, so that no connection is left on the temporary name.
    check.close();

    // A temporary file starts out readable by its owner alone; the finished database must be
    // readable by others too.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    const QByteArray from = QFile::encodeName(tempName);
    const QByteArray to = QFile::encodeName(output);
    if (std::rename(from.constData(), to.constData()) != 0)
        fail(QStringLiteral("cannot rename %1 to %2").arg(tempName, output));
    // Only after the rename has succeeded: until then the temporary file must still be deleted on
    // failure.
    temp.setAutoRemove(false);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pastimo-mkdb INPUT.csv OUTPUT.db [PORTIONS.csv]\n");
        return 1;
    }
    const QString input = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    try {
        // An empty third name means that there is no portions list, and make then skips that step.
        make(input, output, argc == 4 ? QFile::decodeName(argv[3]) : QString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pastimo-mkdb: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
