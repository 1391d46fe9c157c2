// The foods that a newer shipped table brings, added to the user's own copy of the table.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pastimo {

// What the user's data folder remembers of the shipped table: the checksum of the one last
// brought in, and every shipped name already offered to the user's table (added then, or found
// there already). The file's first line is "sha256 HEX", as the launcher compares it; then one
// name a line, with backslashes, line feeds and carriage returns written \\, \n and \r.
struct ShippedRecord
{
    QByteArray checksum; // SHA-256 of the shipped file, lower-case hex
    QStringList offered;

    // Nothing for a file that is missing or not of this form. Throws pastimo::Error for a
    // file that is there and cannot be read.
    static std::optional<ShippedRecord> read(const QString &path);
    // Replaces the file as a whole. Throws pastimo::Error.
    void write(const QString &path) const;
};

// SHA-256 of a file's bytes, lower-case hex. Throws pastimo::Error.
QByteArray fileChecksum(const QString &path);

struct MergeOutcome
{
    int added = 0;
    // No record yet: the shipped names were recorded as offered and nothing was added, as the
    // user's table came from a shipped table whose foods are not known (a deleted one would
    // come back).
    bool firstRecord = false;
    // The record already names this shipped table: nothing was read.
    bool upToDate = false;
};

// Adds to the user's table each food of the shipped one whose name was never offered before
// and that the user's table does not have: a food the user changed, added or deleted stays as
// the user left it. Then records the shipped table. Throws pastimo::Error (with an Italian
// message) when a table cannot be read or written; the record is left as it was then, so the
// next run tries again, and foods added before the failure are not added twice.
MergeOutcome mergeShippedFoods(const QString &shippedTable, const QString &userTable,
                               const QString &recordPath);

} // namespace pastimo
