// Everything the user keeps, carried to another computer in one file: the diary's days and the
// foods the user added or changed, with their portions, recipes and products. The file is a
// single SQLite database of its own kind (application_id, and user_version for the version of
// its format).
//
// An import first looks (planImport): which days and foods the file brings, which of them are
// new here, which are the same on both sides and which differ. Then it writes (applyImport)
// what is new and, for what differs, what the caller decided; nothing that differs is replaced
// without a decision. The food file and the diary are written one transaction each, the foods
// first: a program ended between the two leaves each file whole, and running the same import
// again adds what is missing (what is the same on both sides is no longer asked about).
#pragma once

#include "arith/Currency.h"
#include "arith/Errors.h"
#include "core/foods/FoodFields.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace pastimo {

class Connection;

namespace everything {

// A file that cannot be written or read, or that is not ours, newer or damaged; the message is
// the user's, in Italian, and says that nothing was changed.
class EverythingError : public Error
{
public:
    explicit EverythingError(const QString &message)
        : Error(message.toStdString())
    {
    }
};

// "PstM": what the file's header says it is.
inline constexpr std::int32_t applicationId = 0x5073744D;
// The version of the file's form this program writes and reads; older ones are read too.
inline constexpr int formatVersion = 1;
// The name a file is offered under.
inline constexpr char suffix[] = "pastimo";

struct ExportCounts
{
    int days = 0;
    int foods = 0;
    int portions = 0;
    int recipes = 0;
    int products = 0;
};

// Writes the file whole (a file the name held stays as it was on failure). The days of the
// diary at diaryPath (none when it is missing), the last composition left out; the foods of the
// food file at foodPath that the shipped table at shippedPath lacks or holds with other values
// in any of the seven fields, and the foods that have portions, a recipe or a product; with the
// portions, recipes and their ingredients, and products of those foods. An empty shippedPath
// (the shipped table cannot be found) takes every food. Throws EverythingError.
ExportCounts exportEverything(const QString &target, const QString &diaryPath,
                              const QString &foodPath, const QString &shippedPath);

// Which side wins where both hold something different.
enum class Side { Mine, File };

struct DayConflict
{
    QDate date;
    Currency mineKcal, fileKcal;
    int mineRows = 0, fileRows = 0; // the rows of the day that name a food
};

struct FoodConflict
{
    QString name;
    FoodValues mine, file;
};

struct ImportPlan
{
    int newDays = 0;
    int sameDays = 0;
    std::vector<DayConflict> dayConflicts; // in date order
    int newFoods = 0;
    int sameFoods = 0;
    std::vector<FoodConflict> foodConflicts; // in the file's order
};

// Checks the file and compares it with the diary and the food file open on foods (the store's
// connection: nothing is written through it here). Throws EverythingError for a file that is
// missing, not ours, of a newer version or damaged, and for a diary or food file that cannot be
// read.
ImportPlan planImport(const QString &file, const QString &diaryPath, const Connection &foods);

// What wins for each day and food that differs; what has no decision stays as it is here.
struct Decisions
{
    std::map<QDate, Side> days;
    std::map<QString, Side> foods;
};

struct ImportCounts
{
    int daysAdded = 0, daysReplaced = 0, daysKept = 0, daysSame = 0;
    int foodsAdded = 0, foodsReplaced = 0, foodsKept = 0, foodsSame = 0;
    int portions = 0, recipes = 0, products = 0; // rows written
    // Barcodes of the file's products that a food here already has: left out.
    int barcodesLeftOut = 0;
};

// Checks the file again and writes it: the foods in one transaction of the food file (through
// foods), then the days in one transaction of the diary, made when there is none. What differs
// is compared again at the time of writing. Throws EverythingError; a failure of the diary
// after the foods were written says so.
ImportCounts applyImport(const QString &file, const Decisions &decisions, const QString &diaryPath,
                         const Connection &foods);

// For the tests of a program ended at any moment: told each step of an import as it begins.
extern std::function<void(const char *step)> importStep;

} // namespace everything
} // namespace pastimo
