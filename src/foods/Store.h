// The food store: the table "alimenti" of an SQLite file, read whole at open, written row by row.
#pragma once

#include "FoodFields.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pastimo {

struct StoredFood
{
    std::int64_t rowid = 0;
    FoodValues values;
};

// Errors are DatabaseError with the store's own message and no table name in front.
class Store
{
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;
    // An open store may change hands, and threads: one thread at a time uses it.
    Store(Store &&other) noexcept;
    Store &operator=(Store &&other) noexcept;

    // Opens an existing file read-write (never creates one and writes nothing), checks that the
    // table "alimenti" has a column of a suitable kind for each field and reads every row, in
    // rowid order.
    std::vector<StoredFood> open(const QString &path);
    // The same, handing each row to the sink as it is read instead of collecting them; expect,
    // when given, first learns how many rows are coming.
    void open(const QString &path, const std::function<void(StoredFood &&)> &sink,
              const std::function<void(std::size_t)> &expect = {});
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Each is one statement with bound parameters, committed at once.
    std::int64_t insert(const FoodValues &values);
    void update(std::int64_t rowid, const FoodValues &values);
    // A row that is no longer in the file counts as removed.
    void remove(std::int64_t rowid);

    // How long a write waits for another connection's lock before it gives up.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return busyTimeout_; }

    // The table of the shipped database.
    static const char *createTableSql();

    // What a refused insert or update of these values reads: a broken rule of the table in
    // Italian, naming the food ("Esiste già un alimento chiamato "Mela"."); anything else, such
    // as a locked or read-only file, in the store's own words. code is SQLite's extended result
    // code of the refused statement, storeMessage its message.
    static QString refusalMessage(int code, const QString &storeMessage, const FoodValues &values);

private:
    struct Statement;
    [[noreturn]] void fail() const;
    [[noreturn]] void fail(int code) const;
    std::array<QString, foodFieldCount> matchColumns();
    sqlite3_stmt *prepare(const QString &sql);
    void bindValues(sqlite3_stmt *stmt, const FoodValues &values);
    // A refusal of an insert or update reads as refusalMessage for the values written.
    void runWrite(sqlite3_stmt *stmt, const FoodValues *values = nullptr);

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *update_ = nullptr;
    sqlite3_stmt *remove_ = nullptr;
    int busyTimeout_ = 5000;
};

} // namespace pastimo
