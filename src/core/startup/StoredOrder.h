// The food names and their sorted order kept in the food file (table "ordine"), so that a large
// table opens without reading and sorting every name.
#pragma once

#include "core/startup/NameList.h"

#include <cstdint>
#include <memory>

namespace pastimo {

class Connection;

namespace storedorder {

// Tables of this many foods or more (20 000 unless set) keep their order in the file; smaller
// ones are read and sorted at each start, which costs less than the file's blobs.
int minimumFoods();
void setMinimumFoods(int count);
// The rows changed since the order was kept (by this program) from which an open keeps the
// order anew (1000 unless set); fewer are put in their places at each open.
int rewriteAfterChanges();
void setRewriteAfterChanges(int count);

// The names and order kept in the file, when they still hold: made for the collation of the
// user's locale now, and not dropped since by a change of the table "alimenti" (triggers drop
// them on another program's insert, removal, rename or change of row number), with the rows
// this program changed since (OwnChange) put in their places. Null when there are none that
// hold. changes, when given, receives the number of rows put in their places.
std::shared_ptr<FoodNames> read(const Connection &db, int *changes = nullptr);
// The file's version as this connection sees it: another connection's commit changes it.
std::int64_t dataVersion(const Connection &db);
// Keeps sorted names in the file, with the triggers that drop them when the table changes, in
// one transaction; false, and nothing written, when another program changed the file since
// the names were read (readAt, its dataVersion() then). Throws on failure (a locked or
// read-only file, say).
bool write(const Connection &db, const FoodNames &names, std::int64_t readAt);
// The key that tells whose collation made the order kept.
QByteArray collationKey();
// Makes the names' order and keeps it in the file, as an open of a table of minimumFoods() or
// more would, for a program that has just changed many foods (an import): the next start then
// finds it ready. Holds few names at a time: the lists' order is made as the names are read,
// each name dropped once its key is made, and the names are read again for the completion's
// order and the file. True when kept; false when the table is smaller, or another program
// changed it meanwhile. Throws on failure (a locked or read-only file, say).
bool rebuild(const Connection &db);

// A change of the foods' rows or names that this program makes, in a transaction open on db:
// while it lasts the triggers note each row changed beside the order kept, to be put in its
// place by the next read(), instead of dropping the order. Nothing when the file keeps none.
class OwnChange
{
public:
    explicit OwnChange(const Connection &db);
    // Ends the change: before the transaction's commit. A change not ended (an error meanwhile)
    // ends here, and the transaction's rollback drops it anyway.
    void end();
    ~OwnChange();
    OwnChange(const OwnChange &) = delete;
    OwnChange &operator=(const OwnChange &) = delete;

private:
    const Connection &db_;
    bool marked_ = false;
    std::int64_t mark_ = 0;
};

} // namespace storedorder
} // namespace pastimo
