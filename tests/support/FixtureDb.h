// Small food databases for tests: the shipped table's layout, or a broken variant of it.
#pragma once

#include "core/foods/FoodFields.h"
#include "core/foods/Store.h"

#include <QString>
#include <vector>

namespace pastimo::fixture {

using Numbers = std::array<std::optional<double>, foodNumberCount>;

// One record: food("Mela", {85, 85.6, 0.2, 0.1, 10, 38}); a missing number is null.
FoodValues food(const QString &name, const Numbers &numbers = {});

// A handful of foods in a fixed order, among them "Pane d'orzo" and "Caffè #1 d'Italia".
std::vector<FoodValues> sampleFoods();

// The shipped table's CREATE statement, and variants with one column missing or of another
// declared type ("INTEGER", "TEXT", ...).
QString standardSchema();
QString schemaWithout(FoodField field);
QString schemaWithColumnType(FoodField field, const QString &type);

// Writes a new database file (an existing one is replaced) holding the table made by
// createSql, or no table when createSql is empty, and the records, in their order. Only the
// fields that the table has a column for are written. Throws std::runtime_error.
void writeDatabase(const QString &path, const QString &createSql,
                   const std::vector<FoodValues> &records = {});
// The same with the shipped table's layout.
void writeFoods(const QString &path, const std::vector<FoodValues> &records);
// A file of pseudo-random bytes: no database.
void writeRandomBytes(const QString &path, int size, unsigned seed = 1);

// "ok", or what PRAGMA integrity_check finds. Opened read-write, as the program opens it: a
// journal left by a killed writer is rolled back first.
QString integrityCheck(const QString &path);
// The first column of the first row a query gives, as text ("" for none); read only.
QString scalar(const QString &path, const QString &sql);
// Runs SQL on the file through a connection of its own.
void execute(const QString &path, const QString &sql);
// Every row of "alimenti", read through a fresh connection, in rowid order.
std::vector<StoredFood> readFoods(const QString &path);

} // namespace pastimo::fixture
