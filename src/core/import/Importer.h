// The import of foods from a CSV file into an existing food database: adds the foods it does not
// have and updates the ones it has by name, in one transaction. Rows that cannot be taken are
// listed on standard output and left out; a file that does not read or a database that cannot be
// written changes nothing. pastimo-import is its command line.
#pragma once

#include "arith/Errors.h"

#include <QString>

namespace pastimo {

// Stops the import; nothing has been changed. The message is the user's, in Italian.
class ImportError : public Error
{
public:
    explicit ImportError(const QString &message)
        : Error(message.toStdString())
    {
    }
};

// What an import did.
struct ImportCounts
{
    qint64 added = 0;
    qint64 updated = 0;
    qint64 unchanged = 0;
    qint64 rejected = 0; // rows left out, listed on standard output with their reasons
};

// Imports the foods of csvPath into the food database at dbPath. Lists the rows left out on
// standard output in line order and, for a large file read on a terminal, shows the progress
// on standard error. Throws ImportError (or std::bad_alloc) when nothing was imported.
ImportCounts importFoods(const QString &csvPath, const QString &dbPath);

} // namespace pastimo
