// The import of packaged products from an Open Food Facts export (tab-separated, plain or
// gzip-compressed) into an existing food database: products of one country (or all) become foods,
// their barcode and extra nutrients go in the products' table, all in one transaction.
#pragma once

#include "core/import/Importer.h"

#include <QLocale>
#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>

namespace pastimo::off {

// The import was stopped by the user; nothing has been changed.
class ImportCancelled : public ImportError
{
public:
    ImportCancelled();
};

// Why a product of the export did not become a food.
enum class Reason : int {
    OtherCountry,     // not sold in the chosen country
    NoNutritionFacts, // marked as having no nutrition facts
    NoValues,         // no energy and no macronutrient
    NoName,
    NoBarcode,
    BadNumber,       // a value that does not read as a number
    OutOfBounds,     // negative, over 100 g per 100 g, over 900 kcal
    RepeatedBarcode, // a barcode already seen earlier in the file
    ChangedByHand,   // the food is the user's own or was changed after the last import
    NameTaken,       // even with the barcode appended, the name is another food's
    BadRow,          // not as many cells as the header
};
inline constexpr int reasonCount = 11;
// The reason as the summary lists it: "venduti in altri paesi".
QString reasonText(Reason reason);

struct Counts
{
    qint64 read = 0; // products (rows after the header) read
    qint64 added = 0;
    qint64 updated = 0;
    qint64 unchanged = 0;
    std::array<qint64, reasonCount> leftOut{};

    qint64 left(Reason reason) const { return leftOut[static_cast<std::size_t>(reason)]; }
    qint64 leftTotal() const;
};
// The summary of an import in Italian, one fact a line, its numbers as the locale writes them
// (the C locale: digits only, as a script reads them).
QString summaryText(const Counts &counts, const QLocale &locale = QLocale::c());

struct Options
{
    // The tag that countries_tags must hold; empty takes every country.
    QString country = QStringLiteral("en:italy");
    // Told the products read so far and how far into the file that is, in thousandths (0 when
    // its size is not known), now and then and at the end, on the importing thread.
    std::function<void(qint64 read, int permille)> progress;
    // Checked between rows: once set, the import stops with ImportCancelled.
    const std::atomic_bool *cancel = nullptr;
};

// The country option as the user writes it: "tutti" (or "all") for every country, "france" or
// "en:france" for a tag; the empty text when it means every country.
QString countryTag(const QString &option);

// Whether the file (plain or gzip-compressed) begins with an export's header, or is compressed
// with gzip at all: such a file is the import's below, never a CSV file of foods. Only a regular
// file is looked at (a pipe cannot be read twice): anything else gives false.
bool looksLikeExport(const QString &path);

// Imports the products of the export at exportPath into the food database at dbPath. Throws
// ImportError (ImportCancelled when cancelled) or std::bad_alloc, with the database unchanged.
Counts importProducts(const QString &exportPath, const QString &dbPath,
                      const Options &options = {});

} // namespace pastimo::off
