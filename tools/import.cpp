// pastimo-import FOODS.csv DATABASE.db: adds the foods of a CSV file to an existing food
// database, or updates the ones it already has by name, in one transaction. Rows that cannot be
// taken are reported and left out; a file that does not read or a database that cannot be
// written changes nothing. The --help text below is the user's description of it.

#include "arith/Errors.h"
#include "foods/Csv.h"
#include "foods/FoodFields.h"
#include "foods/Store.h"
#include "foods/TextForms.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringConverter>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

using namespace pastimo;

namespace {

const char *const helpText = R"(Uso: pastimo-import ALIMENTI.csv DATABASE.db

Porta gli alimenti di un file CSV nel database degli alimenti di Orvi Pastimo
(alimenti.db). Un alimento del file che ha lo stesso nome di uno del database,
identico lettera per lettera (maiuscole comprese), ne sostituisce i sei valori;
gli altri alimenti vengono aggiunti. Il database deve esistere e contenere la
tabella "alimenti": pastimo-import non ne crea mai uno.

Il file, in UTF-8, comincia con l'intestazione
    Alimento,%edibile,Acqua,Proteine,Lipidi,Carboidrati,kcal100
e continua con una riga di sette celle per alimento. Due formati, riconosciuti
dall'intestazione:
    celle separate da virgole, decimali con il punto:
        Mela,90,85.6,0.2,0.1,10,38
    celle separate da punti e virgola, decimali con la virgola (come li salvano
    i fogli di calcolo in italiano):
        Mela;90;85,6;0,2;0,1;10;38
Una cella tra virgolette può contenere separatori e a capo; "" dentro le
virgolette vale una virgoletta. Una cella numerica vuota lascia il valore vuoto,
anche per un alimento che era già nel database.

Una riga viene scartata, e le altre sono importate comunque, quando non ha
sette celle, non ha il nome, ha un nome di più di 255 caratteri, ha un numero
che non si legge, ha un nome che compare anche su un'altra riga del file (sono
scartate tutte le righe con quel nome), ha il nome di più alimenti del database,
oppure quando la tabella la rifiuta. Alla fine sono elencate le righe scartate,
con il numero di riga e il motivo, e quanti alimenti sono stati aggiunti,
aggiornati o lasciati invariati.

Tutto avviene in un'unica transazione. Se il file non si legge (non esiste,
non è in UTF-8, ha virgolette non chiuse o un'altra intestazione) o il database
non si può usare (non esiste, ha un'altra forma, è di sola lettura o è in uso),
il database resta com'era.

Codice di uscita: 0 tutto importato; 2 importato, ma con righe scartate;
1 niente importato.
)";

// How long the import waits for another program that is writing to the database.
constexpr int busyTimeoutMs = 2000;

// Stops the import; nothing has been changed.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

struct Row
{
    int line;
    FoodValues values;
};

struct Rejected
{
    int line;
    QString reason;
};

struct Input
{
    std::vector<Row> rows;
    std::vector<Rejected> rejected;
};

void print(std::FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
}

QString quotedText(const QString &text)
{
    return u'"' + text + u'"';
}

QString decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError())
        return text;
    const QByteArrayList lines = bytes.split('\n');
    qsizetype bad = 0;
    for (; bad < lines.size(); ++bad) {
        QStringDecoder line(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = line(lines[bad]);
        if (line.hasError())
            break;
    }
    throw Failure(QStringLiteral("riga %1: il testo non è in UTF-8 (salvare il file come "
                                 "\"CSV UTF-8\")")
                      .arg(bad + 1));
}

QString csvProblem(const CsvError &e)
{
    switch (e.kind()) {
    case CsvError::Kind::UnclosedQuote:
        return QStringLiteral("le virgolette aperte su questa riga non si chiudono");
    case CsvError::Kind::TextAfterQuote:
        return QStringLiteral("c'è altro testo dopo le virgolette che chiudono una cella");
    case CsvError::Kind::QuoteInField:
        return QStringLiteral("una cella contiene virgolette ma non è tra virgolette");
    case CsvError::Kind::LoneCarriageReturn:
        return QStringLiteral("un a capo incompleto (CR senza LF)");
    case CsvError::Kind::Other:
        break;
    }
    return QString::fromUtf8(messageOf(e));
}

// Checks the header and every row; the rows left are ready to write.
Input readFoods(const QString &text)
{
    // The header tells the dialect: ';' between cells, and then ',' as decimal mark.
    const QString firstLine = text.left(text.indexOf(u'\n'));
    const bool semicolons = firstLine.contains(u';');
    const QChar separator = semicolons ? u';' : u',';
    const char decimal = semicolons ? ',' : '.';
    const char otherDecimal = semicolons ? '.' : ',';

    std::vector<CsvRecord> records;
    try {
        records = parseCsv(text, separator);
    } catch (const CsvError &e) {
        throw Failure(QStringLiteral("riga %1: il file non si legge come CSV: %2")
                          .arg(e.line())
                          .arg(csvProblem(e)));
    }

    QStringList header;
    for (FoodField field : allFoodFields)
        header << fieldName(field);
    if (records.empty() || records.front().fields != header) {
        throw Failure(QStringLiteral("riga %1: l'intestazione deve essere %2 (oppure le stesse "
                                     "colonne separate da \";\")")
                          .arg(records.empty() ? 1 : records.front().line)
                          .arg(header.join(u',')));
    }

    Input input;
    QHash<QString, QList<int>> linesOfName;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        auto reject = [&](const QString &reason) {
            input.rejected.push_back({record.line, reason});
        };
        if (record.fields.size() != foodFieldCount) {
            reject(QStringLiteral("ha %1 celle invece di %2")
                       .arg(record.fields.size())
                       .arg(foodFieldCount));
            continue;
        }
        const QString &name = record.fields[0];
        if (name.trimmed().isEmpty()) {
            reject(QStringLiteral("manca il nome dell'alimento"));
            continue;
        }
        linesOfName[name] << record.line;
        if (name.size() > foodNameMaxLength) {
            reject(QStringLiteral("il nome ha %1 caratteri, più dei %2 ammessi")
                       .arg(name.size())
                       .arg(foodNameMaxLength));
            continue;
        }
        Row row{record.line, {name, {}}};
        QString problem;
        for (int i = 0; i < foodNumberCount && problem.isEmpty(); ++i) {
            const QString &cell = record.fields[i + 1];
            if (cell.isEmpty())
                continue;
            if (const auto value = readNumber(cell, decimal)) {
                row.values.numbers[static_cast<std::size_t>(i)] = *value;
                continue;
            }
            problem = QStringLiteral("%1 non è un numero valido per %2")
                          .arg(quotedText(cell), header[i + 1]);
            if (readNumber(cell, otherDecimal)) {
                problem += semicolons ? QStringLiteral(" (con le celle separate da \";\" i "
                                                       "decimali si scrivono con la virgola)")
                                      : QStringLiteral(" (con le celle separate da \",\" i "
                                                       "decimali si scrivono con il punto)");
            }
        }
        if (!problem.isEmpty()) {
            reject(problem);
            continue;
        }
        input.rows.push_back(std::move(row));
    }

    // A name on several lines: which of them holds the right values is the user's to say.
    auto others = [&](const QString &name, int line) {
        QStringList list;
        for (int other : linesOfName.value(name)) {
            if (other != line)
                list << QString::number(other);
        }
        return list;
    };
    std::erase_if(input.rows, [&](const Row &row) {
        const QStringList lines = others(*row.values.name, row.line);
        if (lines.isEmpty())
            return false;
        input.rejected.push_back(
            {row.line, QStringLiteral("il nome %1 compare anche %2 %3")
                           .arg(quotedText(*row.values.name),
                                lines.size() == 1 ? QStringLiteral("alla riga")
                                                  : QStringLiteral("alle righe"),
                                lines.join(u", "))});
        return true;
    });
    return input;
}

// The import's own connection: it holds the write lock from the start of the transaction to
// its end, and rolls back whatever was not committed.
class Database
{
public:
    explicit Database(const QString &path)
        : path_(path)
    {
        const QByteArray file = QFile::encodeName(path);
        try {
            if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK)
                fail();
            // SQLite falls back to reading only when the file may not be written.
            if (sqlite3_db_readonly(db_, "main") == 1)
                throw Failure(
                    QStringLiteral("il database %1 è di sola lettura").arg(quotedText(path)));
        } catch (...) {
            sqlite3_close_v2(db_);
            throw;
        }
        sqlite3_busy_timeout(db_, busyTimeoutMs);
    }
    ~Database()
    {
        sqlite3_finalize(insert_);
        sqlite3_finalize(update_);
        if (db_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void begin() { exec("BEGIN IMMEDIATE"); }
    void commit() { exec("COMMIT"); }

    void prepareWrites()
    {
        QStringList names;
        QStringList params;
        QStringList assignments;
        for (int i = 0; i < foodFieldCount; ++i) {
            QString name = fieldName(allFoodFields[static_cast<std::size_t>(i)]);
            name = u'"' + name + u'"';
            names << name;
            params << QStringLiteral("?%1").arg(i + 1);
            assignments << QStringLiteral("%1 = ?%2").arg(name).arg(i + 1);
        }
        prepare(&insert_, QStringLiteral("INSERT INTO alimenti (%1) VALUES (%2)")
                              .arg(names.join(u", "), params.join(u", ")));
        prepare(&update_, QStringLiteral("UPDATE alimenti SET %1 WHERE rowid = ?%2")
                              .arg(assignments.join(u", "))
                              .arg(foodFieldCount + 1));
    }

    // Writes one row: a new food when rowid is 0. The table's refusal of the row comes back
    // as its message; an error that ends the transaction throws.
    QString write(const Row &row, std::int64_t rowid)
    {
        sqlite3_stmt *stmt = rowid == 0 ? insert_ : update_;
        const QByteArray name = row.values.name->toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        for (int i = 0; i < foodNumberCount; ++i) {
            if (const auto &n = row.values.numbers[static_cast<std::size_t>(i)])
                sqlite3_bind_double(stmt, i + 2, *n);
            else
                sqlite3_bind_null(stmt, i + 2);
        }
        if (rowid != 0)
            sqlite3_bind_int64(stmt, foodFieldCount + 1, rowid);
        const int rc = sqlite3_step(stmt);
        const int code = sqlite3_extended_errcode(db_);
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_reset(stmt);
        if (rc == SQLITE_DONE)
            return {};
        const QString refusal = Store::refusalMessage(code, message, row.values);
        if ((code & 0xff) != SQLITE_CONSTRAINT)
            throw Failure(problem(message));
        // A rule of the table refuses this row only, unless the rule ends the whole
        // transaction (a trigger's RAISE(ROLLBACK), ON CONFLICT ROLLBACK).
        if (!sqlite3_get_autocommit(db_))
            return refusal;
        throw Failure(QStringLiteral("riga %1: la tabella annulla l'importazione: %2")
                          .arg(row.line)
                          .arg(refusal));
    }

private:
    void exec(const char *sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    void prepare(sqlite3_stmt **stmt, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, utf8.constData(), -1, stmt, nullptr) != SQLITE_OK)
            fail();
    }
    // The store's words, with what they mean for the user in front when that helps.
    QString problem(const QString &message) const
    {
        const QString file = quotedText(path_);
        switch (db_ ? sqlite3_extended_errcode(db_) & 0xff : SQLITE_CANTOPEN) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("il database %1 è in uso da un altro programma, riprovare "
                                  "più tardi (%2)")
                .arg(file, message);
        case SQLITE_READONLY:
            return QStringLiteral("il database %1 è di sola lettura (%2)").arg(file, message);
        case SQLITE_NOTADB:
            return QStringLiteral("il file %1 non è un database (%2)").arg(file, message);
        default:
            return QStringLiteral("il database %1 non si può usare: %2").arg(file, message);
        }
    }
    [[noreturn]] void fail() const
    {
        throw Failure(problem(QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory")));
    }

    QString path_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *update_ = nullptr;
};

struct Counts
{
    int added = 0;
    int updated = 0;
    int unchanged = 0;
};

Counts importFoods(const QString &path, Input &input)
{
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("il database %1 non esiste (pastimo-import non ne crea uno)")
                          .arg(quotedText(path)));
    Database db(path);
    db.begin();

    // Read while the write lock is held, so nobody changes the foods between reading and
    // writing; the store's own checks refuse a table of another shape.
    std::vector<StoredFood> stored;
    try {
        Store store;
        stored = store.open(path);
    } catch (const DatabaseError &e) {
        throw Failure(QStringLiteral("il database %1 non si può usare: %2")
                          .arg(quotedText(path), QString::fromUtf8(messageOf(e))));
    }
    QHash<QString, QList<std::size_t>> byName;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].values.name)
            byName[*stored[i].values.name] << i;
    }

    db.prepareWrites();
    Counts counts;
    for (const Row &row : input.rows) {
        const QList<std::size_t> matches = byName.value(*row.values.name);
        if (matches.size() > 1) {
            input.rejected.push_back(
                {row.line, QStringLiteral("nel database ci sono %1 alimenti con questo nome, quale "
                                          "aggiornare non si sa")
                               .arg(matches.size())});
            continue;
        }
        const StoredFood *old = matches.isEmpty() ? nullptr : &stored[matches.front()];
        if (old && old->values == row.values) {
            ++counts.unchanged;
            continue;
        }
        const QString refusal = db.write(row, old ? old->rowid : 0);
        if (!refusal.isEmpty())
            input.rejected.push_back({row.line, refusal});
        else
            ++(old ? counts.updated : counts.added);
    }
    db.commit();
    return counts;
}

int run(const QString &csvPath, const QString &dbPath)
{
    QFile file(csvPath);
    if (!file.exists())
        throw Failure(QStringLiteral("il file %1 non esiste").arg(quotedText(csvPath)));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("il file %1 non si può leggere (%2)")
                          .arg(quotedText(csvPath), file.errorString()));
    Input input = readFoods(decodeUtf8(file.readAll()));
    const Counts counts = importFoods(dbPath, input);

    std::stable_sort(input.rejected.begin(), input.rejected.end(),
                     [](const Rejected &a, const Rejected &b) { return a.line < b.line; });
    for (const Rejected &r : input.rejected) {
        QString reason = r.reason;
        if (reason.endsWith(u'.'))
            reason.chop(1);
        print(stdout, QStringLiteral("Riga %1 scartata: %2.\n").arg(r.line).arg(reason));
    }
    print(stdout, QStringLiteral("Alimenti aggiunti: %1, aggiornati: %2, invariati: %3. Righe "
                                 "scartate: %4.\n")
                      .arg(counts.added)
                      .arg(counts.updated)
                      .arg(counts.unchanged)
                      .arg(input.rejected.size()));
    return input.rejected.empty() ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("Uso: pastimo-import ALIMENTI.csv DATABASE.db (pastimo-import --help per i "
                   "dettagli)\n",
                   stderr);
        return 1;
    }
    try {
        return run(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]));
    } catch (const std::exception &e) {
        print(stderr, QStringLiteral("pastimo-import: %1\nIl database non è stato modificato.\n")
                          .arg(QString::fromUtf8(messageOf(e))));
        return 1;
    }
}
