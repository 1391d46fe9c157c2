// The food store: the table "alimenti" of an SQLite file, read whole at open, written row by row.
#pragma once

#include "core/db/Sqlite.h"
#include "core/foods/FoodFields.h"

#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
    // Opens the file and checks the table as open() does, reading no row.
    void openFile(const QString &path);
    // Every row's rowid and name, in rowid order.
    void readNames(const std::function<void(std::int64_t, std::optional<QString> &&)> &sink);
    // How many rows readNames() would give, and the bytes of their names in UTF-8: room to make
    // before reading them.
    std::pair<std::size_t, std::size_t> nameTotals();
    void close();
    bool isOpen() const { return db_.isOpen(); }
    // The open file's connection, for the tables kept beside "alimenti" (core/foods/FoodExtras.h):
    // what is written through it shares the store's transactions and lock waits.
    const Connection &connection() const { return db_; }

    // One statement with bound parameters, committed at once.
    std::int64_t insert(const FoodValues &values);

    // What an update or removal found in the file.
    enum class Found { Written, Changed, Missing };
    // Fields, one bit each in the order of the record (bit 0 the name).
    using FieldSet = unsigned;
    static constexpr FieldSet allFields = (1u << foodFieldCount) - 1;
    // In one transaction: writes only the given fields of values into the row, when the row
    // still holds what was read (expected, as open() and read() read rows); the other fields
    // keep their stored bytes. Changed when it holds something else and force is not given;
    // Missing when the row is gone or names another food (a row number used again after a
    // removal). Nothing is written unless it answers Written; then stored, when given, receives
    // the row as the file now holds it.
    Found update(std::int64_t rowid, const FoodValues &expected, const FoodValues &values,
                 FieldSet fields, bool force, FoodValues *stored = nullptr);
    // Removes the row when it still names the food read (expected's name); Missing, and nothing
    // removed, when it is gone or names another food.
    Found remove(std::int64_t rowid, const FoodValues &expected);
    // The row as the file holds it now; nothing when it is gone.
    std::optional<FoodValues> read(std::int64_t rowid);

    // How long a write waits for another connection's lock before it gives up.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return busyTimeout_; }
    // Told true when a write starts waiting for another program's lock, false when it stops.
    void setWaitNotifier(std::function<void(bool)> notifier)
    {
        waitNotifier_ = std::move(notifier);
    }

    // The table of the shipped database.
    static const char *createTableSql();

    // What a refused insert or update of these values reads: a broken rule of the table in
    // Italian, naming the food ("Esiste già un alimento chiamato "Mela"."); anything else, such
    // as a locked or read-only file, in the store's own words. code is SQLite's extended result
    // code of the refused statement, storeMessage its message.
    static QString refusalMessage(int code, const QString &storeMessage, const FoodValues &values);
    // What a failure of the file itself reads, in Italian with what to do, the store's own words
    // in parentheses: a full disk, an I/O error, a lock held past the wait (named), a read-only
    // file, a file moved, replaced or removed while open, a damaged file. Any other code gives
    // the store's message as it is.
    static QString failureMessage(int code, const QString &storeMessage, int waitedMilliseconds);
    // The columns of the table "alimenti" of db that hold the fields, in the order of the
    // record; problem is the first field without a column of a suitable kind, in the store's
    // words.
    static ColumnMatch foodColumns(const Connection &db);

private:
    class WaitScope;
    static int onBusy(void *self, int count);
    // Fails with failureMessage.
    [[noreturn]] void failWrite(int code, const QString &message) const;
    // Before a write: the store must be open; a file that was read-only when it was opened and
    // can be written now is opened again.
    void readyToWrite();
    void prepareWrites();
    static FoodValues readValues(const Statement &stmt, int firstColumn);
    std::optional<FoodValues> readRow(std::int64_t rowid);
    static void bindValues(const Statement &stmt, const FoodValues &values);
    // A refusal of an insert or update reads as refusalMessage for the values written.
    void runWrite(const Statement &stmt, const FoodValues *values = nullptr);

    Connection db_;
    Statement insert_;
    Statement remove_;
    Statement select_; // one row by rowid
    QString path_;
    std::array<QString, foodFieldCount> columns_; // quoted, in the order of the record
    int busyTimeout_ = 5000;
    std::function<void(bool)> waitNotifier_;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point waitStart_;
};

} // namespace pastimo
