// The food names and their sorted order kept in the food file (table "ordine"), so that a large
// table opens without reading and sorting every name.
#pragma once

#include "core/startup/NameList.h"

#include <memory>

namespace pastimo {

class Connection;

namespace storedorder {

// Tables of this many foods or more (20 000 unless set) keep their order in the file; smaller
// ones are read and sorted at each start, which costs less than the file's blobs.
int minimumFoods();
void setMinimumFoods(int count);

// The names and order kept in the file, when they still hold: made for the collation of the
// user's locale now, and not dropped since by a change of the table "alimenti" (triggers drop
// them on any insert, removal, rename or change of row number, whoever makes it). Null when
// there are none that hold.
std::shared_ptr<FoodNames> read(const Connection &db);
// The file's version as this connection sees it: another connection's commit changes it.
std::int64_t dataVersion(const Connection &db);
// Keeps sorted names in the file, with the triggers that drop them when the table changes, in
// one transaction; false, and nothing written, when another program changed the file since
// the names were read (readAt, its dataVersion() then). Throws on failure (a locked or
// read-only file, say).
bool write(const Connection &db, const FoodNames &names, std::int64_t readAt);
// The key that tells whose collation made the order kept.
QByteArray collationKey();

} // namespace storedorder
} // namespace pastimo
