// What the food file holds about foods beyond the seven fields of "alimenti": packaged products
// (barcode, sugars, fibre, saturated fat, salt, the label's serving), household portions, and
// recipes with their ingredients. Each lives in a table of its own keyed by the food's name,
// made when first needed; triggers on "alimenti" keep the tables in step when a food is renamed
// or deleted, in the statement that renames or deletes it, whoever runs it.
//
// Amounts are stored as whole counts of ten-thousandths (Currency::raw), so they come back
// exactly as written.
#pragma once

#include "arith/Currency.h"
#include "core/db/Sqlite.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace pastimo::extras {

// The tables, in the file:
//   prodotti(alimento TEXT PRIMARY KEY, codice TEXT UNIQUE, zuccheri INTEGER, fibre INTEGER,
//            grassi_saturi INTEGER, sale INTEGER, porzione INTEGER, importato TEXT)
//       "importato" is what the importer wrote into the food's seven fields, in the importer's
//       own form; NULL for a product the user made. A food whose fields no
//       longer match it was changed by hand.
//   porzioni(alimento TEXT, nome TEXT, grammi INTEGER, fonte TEXT, PRIMARY KEY(alimento, nome))
//   ricette(alimento TEXT PRIMARY KEY, peso_cotto INTEGER, porzioni INTEGER)
//   ingredienti(ricetta TEXT, posizione INTEGER, alimento TEXT, grammi INTEGER,
//               PRIMARY KEY(ricetta, posizione))
// Renaming a food renames it in every table (as a product, a portion's food, a recipe, a
// recipe's ingredient). Deleting a food deletes its product row, its portions and, when it is a
// recipe, the recipe and its ingredients; an ingredient row naming a deleted food is kept, so
// that the recipe can say which of its ingredients is gone.

// Whether the file has the tables (all of them, with their triggers).
bool present(const Connection &db);
// Makes the tables and triggers that are missing, in one transaction of its own unless one is
// open. The triggers name the food table's name column as the file has it.
void ensure(const Connection &db);

struct Product
{
    QString food; // the food's name in "alimenti"
    QString barcode;
    std::optional<Currency> sugars, fibre, saturatedFat, salt; // grams per 100 g
    std::optional<Currency> servingGrams;                      // the label's serving
    std::optional<QString> imported; // what the importer wrote; nothing for the user's own
};
std::optional<Product> productOf(const Connection &db, const QString &food);
std::optional<Product> productByBarcode(const Connection &db, const QString &barcode);
// Inserts or replaces the product row of product.food.
void putProduct(const Connection &db, const Product &product);

struct Portion
{
    QString name; // "1 cucchiaio"
    Currency grams;
    QString source; // where the figure comes from; empty for the user's own
};
// In the order of their grams, then names.
std::vector<Portion> portionsOf(const Connection &db, const QString &food);
// Inserts or replaces the portion of that name.
void putPortion(const Connection &db, const QString &food, const Portion &portion);
void removePortion(const Connection &db, const QString &food, const QString &name);

// A whole-number count of ten-thousandths, or nothing for NULL.
std::optional<Currency> amountColumn(const Statement &stmt, int column);
void bindAmount(const Statement &stmt, int index, const std::optional<Currency> &amount);

// ---- Many products in one transaction (the import of packaged products) ----
// Puts products as putProduct does, with its statement prepared once: putProduct makes sure of
// the tables and prepares its statement at every call, which a million rows cannot afford.
// Made after ensure(db); db must outlive it.
class ProductWriter
{
public:
    explicit ProductWriter(const Connection &db);
    void put(const Product &product) const;

private:
    const Connection &db_;
    Statement stmt_;
};

} // namespace pastimo::extras
