/*
 * Keeps further data about foods in four tables beside alimenti, tied to it by the food's name
 * rather than by a key SQLite enforces. Two triggers on alimenti carry renames and deletions over
 * to them. The put functions call ensure() first, which makes whatever tables and triggers are
 * lacking; the read functions take a missing table as no data and create nothing. ProductWriter
 * does not call ensure() itself, so its users must have the tables in place before constructing
 * it.
 */
#include "core/foods/FoodExtras.h"

#include "core/foods/Store.h"

namespace pastimo::extras {

namespace {

// A table added to createTables must be named here too, or ensure() takes a database without it
// for complete and never makes it.
const char *const tables[] = {"prodotti", "porzioni", "ricette", "ingredienti"};

// Amounts are stored as the raw integers of Currency. The index finds a food's rows by alimento,
// which the primary key, led by ricetta, cannot do; the rename trigger searches that way.
const char *const createTables =
    "CREATE TABLE IF NOT EXISTS prodotti (alimento TEXT PRIMARY KEY NOT NULL, codice TEXT UNIQUE, "
    "zuccheri INTEGER, fibre INTEGER, grassi_saturi INTEGER, sale INTEGER, porzione INTEGER, "
    "importato TEXT);"
    "CREATE TABLE IF NOT EXISTS porzioni (alimento TEXT NOT NULL, nome TEXT NOT NULL, "
    "grammi INTEGER NOT NULL, fonte TEXT NOT NULL DEFAULT '', PRIMARY KEY (alimento, nome));"
    "CREATE TABLE IF NOT EXISTS ricette (alimento TEXT PRIMARY KEY NOT NULL, "
    "peso_cotto INTEGER NOT NULL, porzioni INTEGER);"
    "CREATE TABLE IF NOT EXISTS ingredienti (ricetta TEXT NOT NULL, posizione INTEGER NOT NULL, "
    "alimento TEXT NOT NULL, grammi INTEGER NOT NULL, PRIMARY KEY (ricetta, posizione));"
    "CREATE INDEX IF NOT EXISTS ingredienti_alimento ON ingredienti (alimento);";

QString quotedName(const QString &name)
{
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

bool hasTrigger(const Connection &db, const char *name)
{
    const Statement stmt =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1");
    stmt.bindUtf8(1, name);
    return stmt.step() == SQLITE_ROW;
}

Product readProduct(const Statement &stmt)
{
    Product product;
    product.food = stmt.columnText(0);
    product.barcode = stmt.columnText(1);
    product.sugars = amountColumn(stmt, 2);
    product.fibre = amountColumn(stmt, 3);
    product.saturatedFat = amountColumn(stmt, 4);
    product.salt = amountColumn(stmt, 5);
    product.servingGrams = amountColumn(stmt, 6);
    if (stmt.columnType(7) != SQLITE_NULL)
        product.imported = stmt.columnText(7);
    return product;
}

// readProduct() reads these columns by position and ProductWriter binds ?1 to ?8 in the same
// order, so all three change together.
const char *const productColumns =
    "alimento, codice, zuccheri, fibre, grassi_saturi, sale, porzione, importato";

} // namespace

// NULL is an amount not given, which stays distinct from a stored 0.
std::optional<Currency> amountColumn(const Statement &stmt, int column)
{
    if (stmt.columnType(column) == SQLITE_NULL)
        return std::nullopt;
    return Currency{stmt.columnInt64(column)};
}

void bindAmount(const Statement &stmt, int index, const std::optional<Currency> &amount)
{
    if (amount)
        stmt.bindInt64(index, amount->raw);
    else
        stmt.bindNull(index);
}

// The triggers count as well: with the tables alone, a rename in alimenti would leave the extras
// under the old name.
bool present(const Connection &db)
{
    for (const char *table : tables)
        if (!db.hasTable(table))
            return false;
    return hasTrigger(db, "extras_rename") && hasTrigger(db, "extras_delete");
}

void ensure(const Connection &db)
{
    if (present(db))
        return;
    const ColumnMatch columns = Store::foodColumns(db);
    if (!columns.problem.isEmpty())
        throw DatabaseError(columns.problem.toStdString());
    // The first matched column holds the food's name. It may be called differently from one
    // database to another, so the triggers are built around it.
    const QString name = quotedName(columns.names.front());
    // IS NOT also compares NULLs and skips updates that leave the name as it was. A recipe's name
    // stands in ingredienti as ricetta and a food's as alimento, hence the two updates of that
    // table.
    const QString rename =
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS extras_rename AFTER UPDATE OF %1 ON alimenti "
                       "WHEN OLD.%1 IS NOT NEW.%1 BEGIN "
                       "UPDATE prodotti SET alimento = NEW.%1 WHERE alimento = OLD.%1; "
                       "UPDATE porzioni SET alimento = NEW.%1 WHERE alimento = OLD.%1; "
                       "UPDATE ricette SET alimento = NEW.%1 WHERE alimento = OLD.%1; "
                       "UPDATE ingredienti SET ricetta = NEW.%1 WHERE ricetta = OLD.%1; "
                       "UPDATE ingredienti SET alimento = NEW.%1 WHERE alimento = OLD.%1; END;")
            .arg(name);
    // Only the deleted food's own recipe goes. Rows that use it as an ingredient of another recipe
    // stay, with their name and grams.
    const QString remove =
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS extras_delete AFTER DELETE ON alimenti BEGIN "
                       "DELETE FROM prodotti WHERE alimento = OLD.%1; "
                       "DELETE FROM porzioni WHERE alimento = OLD.%1; "
                       "DELETE FROM ingredienti WHERE ricetta = OLD.%1; "
                       "DELETE FROM ricette WHERE alimento = OLD.%1; END;")
            .arg(name);
    std::optional<Transaction> own;
    // SQLite cannot begin a transaction inside another, so within a caller's transaction this work
    // joins it and is kept by the caller's commit.
    if (!db.inTransaction())
        own.emplace(db);
    db.exec(createTables);
    db.exec(rename);
    db.exec(remove);
    if (own)
        own->commit();
}

std::optional<Product> productOf(const Connection &db, const QString &food)
{
    if (!db.hasTable("prodotti"))
        return std::nullopt;
    const Statement stmt = db.prepare(
        QStringLiteral("SELECT %1 FROM prodotti WHERE alimento = ?1").arg(productColumns));
    stmt.bindText(1, food);
    if (stmt.step() != SQLITE_ROW)
        return std::nullopt;
    return readProduct(stmt);
}

// codice is UNIQUE, so one row at most matches. Products without a barcode hold NULL, which no
// comparison with = finds.
std::optional<Product> productByBarcode(const Connection &db, const QString &barcode)
{
    if (!db.hasTable("prodotti"))
        return std::nullopt;
    const Statement stmt =
        db.prepare(QStringLiteral("SELECT %1 FROM prodotti WHERE codice = ?1").arg(productColumns));
    stmt.bindText(1, barcode);
    if (stmt.step() != SQLITE_ROW)
        return std::nullopt;
    return readProduct(stmt);
}

void putProduct(const Connection &db, const Product &product)
{
    // Must come first: the ProductWriter prepares its INSERT when constructed, and SQLite cannot
    // prepare one for a table that does not exist.
    ensure(db);
    ProductWriter(db).put(product);
}

std::vector<Portion> portionsOf(const Connection &db, const QString &food)
{
    std::vector<Portion> portions;
    if (!db.hasTable("porzioni"))
        return portions;
    const Statement stmt = db.prepare("SELECT nome, grammi, fonte FROM porzioni WHERE alimento = "
                                      "?1 ORDER BY grammi, nome");
    stmt.bindText(1, food);
    int step;
    while ((step = stmt.step()) == SQLITE_ROW)
        portions.push_back({stmt.columnText(0), Currency{stmt.columnInt64(1)}, stmt.columnText(2)});
    // The loop also ends on an error; without this check a read broken off halfway would pass for
    // a shorter list.
    if (step != SQLITE_DONE)
        db.fail();
    return portions;
}

// The key is food and name together: saving a portion of 30 g and then one of 25 g under the same
// name leaves only the second.
void putPortion(const Connection &db, const QString &food, const Portion &portion)
{
    ensure(db);
    const Statement stmt = db.prepare(
        "INSERT OR REPLACE INTO porzioni (alimento, nome, grammi, fonte) VALUES (?1, ?2, ?3, ?4)");
    stmt.bindText(1, food);
    stmt.bindText(2, portion.name);
    stmt.bindInt64(3, portion.grams.raw);
    stmt.bindText(4, portion.source);
    if (stmt.step() != SQLITE_DONE)
        db.fail();
}

void removePortion(const Connection &db, const QString &food, const QString &name)
{
    if (!db.hasTable("porzioni"))
        return;
    const Statement stmt = db.prepare("DELETE FROM porzioni WHERE alimento = ?1 AND nome = ?2");
    stmt.bindText(1, food);
    stmt.bindText(2, name);
    // Deleting a portion that is not there also ends in SQLITE_DONE, so it is no error.
    if (stmt.step() != SQLITE_DONE)
        db.fail();
}

// ---- Many products in one transaction (the import of packaged products) ----

ProductWriter::ProductWriter(const Connection &db)
    : db_(db)
    , stmt_(db.prepare(
          QStringLiteral(
              "INSERT OR REPLACE INTO prodotti (%1) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
              .arg(productColumns),
          true))
{
}

// REPLACE removes any row with the same food or the same barcode: if one food holds a barcode and
// another is put with it, only the second row remains.
void ProductWriter::put(const Product &product) const
{
    const Statement::Use use(stmt_);
    stmt_.bindText(1, product.food);
    // UNIQUE allows many NULLs but a single empty text, so with empty texts each product without a
    // barcode would replace the one before.
    if (product.barcode.isEmpty())
        stmt_.bindNull(2);
    else
        stmt_.bindText(2, product.barcode);
    bindAmount(stmt_, 3, product.sugars);
    bindAmount(stmt_, 4, product.fibre);
    bindAmount(stmt_, 5, product.saturatedFat);
    bindAmount(stmt_, 6, product.salt);
    bindAmount(stmt_, 7, product.servingGrams);
    if (product.imported)
        stmt_.bindText(8, *product.imported);
    else
        stmt_.bindNull(8);
    if (stmt_.step() != SQLITE_DONE)
        db_.fail();
}

} // namespace pastimo::extras
