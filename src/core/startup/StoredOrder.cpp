#include "core/startup/StoredOrder.h"

#include "core/db/Sqlite.h"

#include <QLocale>
#include <atomic>
#include <cstring>

namespace pastimo::storedorder {

namespace {
std::atomic<int> minimum{20000};

// The layout of what is kept; another layout is made anew.
constexpr char kFormat[] = "1";

template<class T>
QByteArrayView bytesOf(const std::vector<T> &v)
{
    return QByteArrayView(reinterpret_cast<const char *>(v.data()),
                          qsizetype(v.size() * sizeof(T)));
}

template<class T>
bool assign(std::vector<T> &v, const Statement &stmt, int column)
{
    const auto size = std::size_t(sqlite3_column_bytes(stmt.get(), column));
    if (size % sizeof(T) != 0)
        return false;
    v.resize(size / sizeof(T));
    if (size)
        std::memcpy(v.data(), sqlite3_column_blob(stmt.get(), column), size);
    return true;
}

std::int64_t maxRowid(const Connection &db)
{
    const Statement max = db.prepare("SELECT max(rowid) FROM alimenti");
    return max.step() == SQLITE_ROW ? max.columnInt64(0) : 0;
}

QByteArray versionOf(const FoodNames &names, std::int64_t maxRowid)
{
    return QByteArray(kFormat) + '|' + collationKey() + '|' + QByteArray::number(names.size()) +
           '|' + QByteArray::number(maxRowid);
}
} // namespace

int minimumFoods()
{
    return minimum;
}

void setMinimumFoods(int count)
{
    minimum = count;
}

QByteArray collationKey()
{
    // The order of the lists follows the user's locale; the completion's follows Qt's folding.
    return QLocale::system().bcp47Name().toLatin1() + ';' + QByteArray(qVersion());
}

std::shared_ptr<FoodNames> read(const Connection &db)
{
    if (!db.hasTable("ordine"))
        return nullptr;
    auto names = std::make_shared<FoodNames>();
    QByteArray version;
    const Statement parts = db.prepare("SELECT parte, dati FROM ordine");
    int found = 0;
    int step;
    while ((step = parts.step()) == SQLITE_ROW) {
        const QByteArray part = parts.columnUtf8(0);
        bool ok = true;
        if (part == "versione") {
            version = QByteArray(static_cast<const char *>(sqlite3_column_blob(parts.get(), 1)),
                                 sqlite3_column_bytes(parts.get(), 1));
        } else if (part == "righe") {
            ok = assign(names->rowids, parts, 1);
        } else if (part == "nomi") {
            const auto size = std::size_t(sqlite3_column_bytes(parts.get(), 1));
            names->bytes.assign(static_cast<const char *>(sqlite3_column_blob(parts.get(), 1)),
                                size);
        } else if (part == "fini") {
            ok = assign(names->ends, parts, 1);
        } else if (part == "ordinati") {
            ok = assign(names->sorted, parts, 1);
        } else if (part == "completamento") {
            ok = assign(names->completion, parts, 1);
        } else {
            continue;
        }
        if (!ok)
            return nullptr;
        ++found;
    }
    if (step != SQLITE_DONE || found != 6)
        return nullptr;
    const std::size_t n = names->rowids.size();
    if (names->ends.size() != n || names->sorted.size() != n || names->completion.size() != n ||
        (n && names->ends.back() != names->bytes.size()))
        return nullptr;
    if (version != versionOf(*names, n ? maxRowid(db) : 0))
        return nullptr;
    // Each order names every position once: one out of range would read outside the names.
    for (const auto *order : {&names->sorted, &names->completion}) {
        std::vector<bool> seen(n);
        for (const std::int32_t p : *order) {
            if (p < 0 || std::size_t(p) >= n || seen[std::size_t(p)])
                return nullptr;
            seen[std::size_t(p)] = true;
        }
    }
    for (std::size_t i = 1; i < n; ++i)
        if (names->ends[i] < names->ends[i - 1])
            return nullptr;
    return names;
}

std::int64_t dataVersion(const Connection &db)
{
    const Statement version = db.prepare("PRAGMA data_version");
    return version.step() == SQLITE_ROW ? version.columnInt64(0) : -1;
}

bool write(const Connection &db, const FoodNames &names, std::int64_t readAt)
{
    Transaction transaction(db);
    // Another program's change since the names were read: they no longer hold.
    if (dataVersion(db) != readAt)
        return false;
    db.exec("CREATE TABLE IF NOT EXISTS ordine (parte TEXT PRIMARY KEY, dati BLOB)");
    // Whoever changes the foods' rows or names drops what is kept: it is made anew when the
    // table is next opened.
    db.exec("CREATE TRIGGER IF NOT EXISTS ordine_nuovo AFTER INSERT ON alimenti "
            "BEGIN DELETE FROM ordine; END");
    db.exec("CREATE TRIGGER IF NOT EXISTS ordine_tolto AFTER DELETE ON alimenti "
            "BEGIN DELETE FROM ordine; END");
    db.exec("CREATE TRIGGER IF NOT EXISTS ordine_cambiato AFTER UPDATE ON alimenti "
            "WHEN old.rowid IS NOT new.rowid OR old.Alimento IS NOT new.Alimento "
            "BEGIN DELETE FROM ordine; END");
    db.exec("DELETE FROM ordine");
    const Statement insert = db.prepare("INSERT INTO ordine (parte, dati) VALUES (?1, ?2)");
    auto put = [&](const char *part, QByteArrayView data) {
        sqlite3_bind_text(insert.get(), 1, part, -1, SQLITE_STATIC);
        sqlite3_bind_blob64(insert.get(), 2, data.data() ? data.data() : "",
                            sqlite3_uint64(data.size()), SQLITE_STATIC);
        if (insert.step() != SQLITE_DONE)
            db.fail();
        insert.reset();
    };
    put("versione", versionOf(names, names.rowids.empty() ? 0 : names.rowids.back()));
    put("righe", bytesOf(names.rowids));
    put("nomi", QByteArrayView(names.bytes.data(), qsizetype(names.bytes.size())));
    put("fini", bytesOf(names.ends));
    put("ordinati", bytesOf(names.sorted));
    put("completamento", bytesOf(names.completion));
    transaction.commit();
    return true;
}

} // namespace pastimo::storedorder
