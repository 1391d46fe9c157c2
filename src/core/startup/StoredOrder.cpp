#include "core/startup/StoredOrder.h"

#include "core/db/Sqlite.h"
#include "core/startup/NameOrder.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pastimo::storedorder {

namespace {
std::atomic<int> minimum{20000};
std::atomic<int> rewriteAfter{1000};

// The layout of what is kept; another layout is made anew.
constexpr char kFormat[] = "2";

template<class T>
QByteArrayView bytesOf(const std::vector<T> &v)
{
    return QByteArrayView(reinterpret_cast<const char *>(v.data()),
                          qsizetype(v.size() * sizeof(T)));
}

// A part's bytes, read from the file straight into their place: a large blob asked for whole
// would first be put together in a buffer of SQLite's as large as itself.
class PartReader
{
public:
    PartReader(const Connection &db, std::int64_t rowid, std::size_t size)
        : size_(size)
    {
        if (sqlite3_blob_open(db.handle(), "main", "ordine", "dati", rowid, 0, &blob_) !=
            SQLITE_OK) {
            sqlite3_blob_close(blob_);
            blob_ = nullptr;
        }
    }
    ~PartReader() { sqlite3_blob_close(blob_); }
    PartReader(const PartReader &) = delete;
    PartReader &operator=(const PartReader &) = delete;

    std::size_t size() const { return size_; }
    bool readInto(void *to) const
    {
        if (!blob_ || std::size_t(sqlite3_blob_bytes(blob_)) != size_)
            return false;
        constexpr std::size_t piece = 1 << 20;
        for (std::size_t at = 0; at < size_; at += piece) {
            const std::size_t n = std::min(piece, size_ - at);
            if (sqlite3_blob_read(blob_, static_cast<char *>(to) + at, int(n), int(at)) !=
                SQLITE_OK)
                return false;
        }
        return true;
    }

private:
    sqlite3_blob *blob_ = nullptr;
    std::size_t size_;
};

// Room is left for rows to come (added since the blob was kept).
template<class T>
bool assign(std::vector<T> &v, const PartReader &part, std::size_t room)
{
    const std::size_t size = part.size();
    if (size % sizeof(T) != 0)
        return false;
    v.reserve(size / sizeof(T) + room);
    v.resize(size / sizeof(T));
    return size == 0 || part.readInto(v.data());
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

int rewriteAfterChanges()
{
    return rewriteAfter;
}

void setRewriteAfterChanges(int count)
{
    rewriteAfter = count;
}

QByteArray collationKey()
{
    // The order of the lists follows the user's locale; the completion's follows Qt's folding.
    return QLocale::system().bcp47Name().toLatin1() + ';' + QByteArray(qVersion());
}

namespace {
// The rows this program changed since the order was kept: each row's last state, a name
// (maybe null), or none for a row removed.
using Changes = std::map<std::int64_t, std::optional<std::optional<QString>>>;

Changes readChanges(const Connection &db)
{
    Changes changes;
    if (!db.hasTable("ordine_modifiche"))
        return changes;
    const Statement rows = db.prepare("SELECT riga, nome, tolto FROM ordine_modifiche ORDER BY n");
    int step;
    while ((step = rows.step()) == SQLITE_ROW) {
        auto &change = changes[rows.columnInt64(0)];
        if (rows.columnInt64(2) != 0)
            change.reset();
        else if (rows.columnType(1) == SQLITE_NULL)
            change.emplace();
        else
            change.emplace(rows.columnText(1));
    }
    if (step != SQLITE_DONE)
        db.fail();
    return changes;
}

// Puts the changed positions into an order of the other positions, each after the ones that come
// before it by the comparison (itself ordered by position on ties), in the order's own room.
template<class Less>
void place(std::vector<std::int32_t> &order, std::vector<std::int32_t> changed, Less less)
{
    std::stable_sort(changed.begin(), changed.end(), less);
    std::vector<std::size_t> at(changed.size());
    auto from = order.begin();
    for (std::size_t j = 0; j < changed.size(); ++j) {
        from = std::upper_bound(from, order.end(), changed[j], less);
        at[j] = std::size_t(from - order.begin());
    }
    std::size_t end = order.size();
    order.resize(order.size() + changed.size());
    for (std::size_t j = changed.size(); j-- > 0;) {
        std::move_backward(order.begin() + std::ptrdiff_t(at[j]),
                           order.begin() + std::ptrdiff_t(end),
                           order.begin() + std::ptrdiff_t(end + j + 1));
        order[at[j] + j] = changed[j];
        end = at[j];
    }
}

// The names with the rows changed since they were kept in their places, in the names' own room
// (read() leaves room for the rows added): the rows changed are taken out, put back at their
// rowids' places, and placed in each order by a search.
void apply(FoodNames &names, const Changes &changes)
{
    // Out: every row changed, kept positions closing up in place.
    std::vector<std::int32_t> removed; // positions before, ascending
    for (const auto &change : changes) {
        const auto it = std::lower_bound(names.rowids.begin(), names.rowids.end(), change.first);
        if (it != names.rowids.end() && *it == change.first)
            removed.push_back(std::int32_t(it - names.rowids.begin()));
    }
    const auto n = std::int32_t(names.rowids.size());
    if (!removed.empty()) {
        std::int32_t to = removed.front();
        std::size_t toByte = to ? names.ends[std::size_t(to) - 1] : 0;
        for (std::size_t r = 0; r < removed.size(); ++r) {
            const std::int32_t from = removed[r] + 1;
            const std::int32_t end = r + 1 < removed.size() ? removed[r + 1] : n;
            const std::size_t fromByte = names.ends[std::size_t(from) - 1];
            for (std::int32_t i = from; i < end; ++i, ++to) {
                names.rowids[std::size_t(to)] = names.rowids[std::size_t(i)];
                names.ends[std::size_t(to)] =
                    std::uint32_t(names.ends[std::size_t(i)] - fromByte + toByte);
            }
            const std::size_t endByte = end ? names.ends[std::size_t(end) - 1] : 0;
            std::memmove(names.bytes.data() + toByte, names.bytes.data() + fromByte,
                         endByte - fromByte);
            toByte += endByte - fromByte;
        }
        names.rowids.resize(std::size_t(to));
        names.ends.resize(std::size_t(to));
        names.bytes.resize(toByte);
        for (auto *order : {&names.sorted, &names.completion}) {
            std::size_t out = 0;
            for (const std::int32_t p : *order) {
                const auto before = std::lower_bound(removed.begin(), removed.end(), p);
                if (before != removed.end() && *before == p)
                    continue;
                (*order)[out++] = p - std::int32_t(before - removed.begin());
            }
            order->resize(out);
        }
    }

    // In: the rows there now, at their rowids' places, the rows after them moving up.
    struct Added
    {
        std::int64_t rowid;
        std::string utf8;
        std::int32_t before; // kept rows before it
    };
    std::vector<Added> added;
    for (const auto &change : changes) {
        if (!change.second)
            continue;
        const auto it = std::lower_bound(names.rowids.begin(), names.rowids.end(), change.first);
        added.push_back({change.first,
                         *change.second ? change.second->value().toStdString()
                                        : std::string(FoodNames::nullMark()),
                         std::int32_t(it - names.rowids.begin())});
    }
    const auto m = std::int32_t(names.rowids.size());
    std::size_t grow = 0;
    for (const Added &a : added)
        grow += a.utf8.size();
    const std::size_t oldBytes = names.bytes.size();
    names.rowids.resize(std::size_t(m) + added.size());
    names.ends.resize(std::size_t(m) + added.size());
    names.bytes.resize(oldBytes + grow);
    std::size_t shift = grow; // bytes added up to and including row j
    for (std::size_t j = added.size(); j-- > 0;) {
        const Added &a = added[j];
        const std::int32_t end = j + 1 < added.size() ? added[j + 1].before : m;
        const std::size_t startByte = a.before ? names.ends[std::size_t(a.before) - 1] : 0;
        const std::size_t endByte = end ? names.ends[std::size_t(end) - 1] : 0;
        for (std::int32_t i = end; i-- > a.before;) {
            names.rowids[std::size_t(i) + j + 1] = names.rowids[std::size_t(i)];
            names.ends[std::size_t(i) + j + 1] = std::uint32_t(names.ends[std::size_t(i)] + shift);
        }
        std::memmove(names.bytes.data() + startByte + shift, names.bytes.data() + startByte,
                     endByte - startByte);
        shift -= a.utf8.size();
        std::memcpy(names.bytes.data() + startByte + shift, a.utf8.data(), a.utf8.size());
        names.rowids[std::size_t(a.before) + j] = a.rowid;
        names.ends[std::size_t(a.before) + j] = std::uint32_t(startByte + shift + a.utf8.size());
    }
    std::vector<std::int32_t> changed; // positions now, ascending
    for (std::size_t j = 0; j < added.size(); ++j)
        changed.push_back(added[j].before + std::int32_t(j));
    for (auto *order : {&names.sorted, &names.completion}) {
        for (std::int32_t &p : *order) {
            // Kept row p moves up by the rows added before it.
            std::size_t lo = 0, hi = added.size();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (added[mid].before <= p)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            p += std::int32_t(lo);
        }
    }

    std::vector<QString> texts(changed.size());
    std::vector<std::string> keys(changed.size());
    const NameOrder order;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        texts[i] = names.text(changed[i]);
        keys[i] = order.key(texts[i]);
    }
    // The texts and keys of the changed rows are made once; the others' when compared.
    auto changedAt = [&](std::int32_t p) {
        const auto it = std::lower_bound(changed.begin(), changed.end(), p);
        return it != changed.end() && *it == p ? std::size_t(it - changed.begin()) : changed.size();
    };
    auto textOf = [&](std::int32_t p) {
        const std::size_t i = changedAt(p);
        return i < changed.size() ? texts[i] : names.text(p);
    };
    place(names.sorted, changed, [&](std::int32_t a, std::int32_t b) {
        const std::size_t i = changedAt(a), j = changedAt(b);
        const std::string ka = i < changed.size() ? keys[i] : order.key(names.text(a));
        const std::string kb = j < changed.size() ? keys[j] : order.key(names.text(b));
        const int c = ka.compare(kb);
        return c != 0 ? c < 0 : a < b;
    });
    place(names.completion, changed, [&](std::int32_t a, std::int32_t b) {
        const int c = QString::compare(textOf(a), textOf(b), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}
} // namespace

std::shared_ptr<FoodNames> read(const Connection &db, int *changeCount)
{
    if (changeCount)
        *changeCount = 0;
    if (!db.hasTable("ordine"))
        return nullptr;
    // The rows this program changed since, read first: their room is made as the rest is read.
    const Changes changes = readChanges(db);
    std::size_t roomBytes = 0;
    for (const auto &change : changes)
        roomBytes +=
            change.second && *change.second ? std::size_t((*change.second)->size()) * 3 : 1;
    auto names = std::make_shared<FoodNames>();
    QByteArray version;
    const Statement parts = db.prepare("SELECT parte, rowid, length(dati) FROM ordine");
    int found = 0;
    int step;
    while ((step = parts.step()) == SQLITE_ROW) {
        const QByteArray part = parts.columnUtf8(0);
        const PartReader data(db, parts.columnInt64(1), std::size_t(parts.columnInt64(2)));
        bool ok = true;
        if (part == "versione") {
            version.resize(qsizetype(data.size()));
            ok = data.size() == 0 || data.readInto(version.data());
        } else if (part == "righe") {
            ok = assign(names->rowids, data, changes.size());
        } else if (part == "nomi") {
            names->bytes.reserve(data.size() + roomBytes);
            names->bytes.resize(data.size());
            ok = data.size() == 0 || data.readInto(names->bytes.data());
        } else if (part == "fini") {
            ok = assign(names->ends, data, changes.size());
        } else if (part == "ordinati") {
            ok = assign(names->sorted, data, changes.size());
        } else if (part == "completamento") {
            ok = assign(names->completion, data, changes.size());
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
    // The version tells the rows as kept; the changes since then are put in place below.
    if (version != versionOf(*names, n ? names->rowids.back() : 0))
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
        if (names->ends[i] < names->ends[i - 1] || names->rowids[i] <= names->rowids[i - 1])
            return nullptr;
    if (!changes.empty())
        apply(*names, changes);
    if (changeCount)
        *changeCount = int(changes.size());
    const std::int64_t last = names->rowids.empty() ? 0 : names->rowids.back();
    if (last != maxRowid(db))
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
    db.exec("CREATE TABLE IF NOT EXISTS ordine_modifiche (n INTEGER PRIMARY KEY, "
            "riga INTEGER NOT NULL, nome TEXT, tolto INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS ordine_proprio (segno INTEGER)");
    // Another program's change of the foods' rows or names drops what is kept: it is made anew
    // when the table is next opened. This program's own (OwnChange) notes the rows changed, to
    // be put in their places then; nothing is noted while nothing is kept.
    const char *own = "EXISTS (SELECT 1 FROM ordine_proprio) AND EXISTS (SELECT 1 FROM ordine)";
    const char *drop = "DELETE FROM ordine WHERE NOT EXISTS (SELECT 1 FROM ordine_proprio); "
                       "DELETE FROM ordine_modifiche WHERE NOT EXISTS "
                       "(SELECT 1 FROM ordine_proprio);";
    db.exec("DROP TRIGGER IF EXISTS ordine_nuovo; DROP TRIGGER IF EXISTS ordine_tolto; "
            "DROP TRIGGER IF EXISTS ordine_cambiato");
    db.exec(QStringLiteral("CREATE TRIGGER ordine_nuovo AFTER INSERT ON alimenti BEGIN "
                           "INSERT INTO ordine_modifiche (riga, nome, tolto) "
                           "SELECT new.rowid, new.Alimento, 0 WHERE %1; %2 END")
                .arg(QLatin1String(own), QLatin1String(drop)));
    db.exec(QStringLiteral("CREATE TRIGGER ordine_tolto AFTER DELETE ON alimenti BEGIN "
                           "INSERT INTO ordine_modifiche (riga, nome, tolto) "
                           "SELECT old.rowid, NULL, 1 WHERE %1; %2 END")
                .arg(QLatin1String(own), QLatin1String(drop)));
    db.exec(QStringLiteral("CREATE TRIGGER ordine_cambiato AFTER UPDATE ON alimenti "
                           "WHEN old.rowid IS NOT new.rowid OR old.Alimento IS NOT new.Alimento "
                           "BEGIN INSERT INTO ordine_modifiche (riga, nome, tolto) "
                           "SELECT old.rowid, NULL, 1 WHERE old.rowid IS NOT new.rowid AND %1; "
                           "INSERT INTO ordine_modifiche (riga, nome, tolto) "
                           "SELECT new.rowid, new.Alimento, 0 WHERE %1; %2 END")
                .arg(QLatin1String(own), QLatin1String(drop)));
    db.exec("DELETE FROM ordine; DELETE FROM ordine_modifiche");
    const Statement insert = db.prepare("INSERT INTO ordine (parte, dati) VALUES (?1, ?2)");
    auto put = [&](const char *part, QByteArrayView data) {
        sqlite3_bind_text(insert.get(), 1, part, -1, SQLITE_STATIC);
        // The row is made at its size and its blob written in pieces: bound whole, the blob
        // would be copied into the row in memory first, as large as the names.
        sqlite3_bind_zeroblob64(insert.get(), 2, sqlite3_uint64(data.size()));
        if (insert.step() != SQLITE_DONE)
            db.fail();
        insert.reset();
        if (data.isEmpty())
            return;
        sqlite3_blob *blob = nullptr;
        if (sqlite3_blob_open(db.handle(), "main", "ordine", "dati", db.lastInsertRowid(), 1,
                              &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            db.fail();
        }
        constexpr qsizetype piece = 1 << 20;
        for (qsizetype at = 0; at < data.size(); at += piece) {
            const int size = int(std::min(piece, data.size() - at));
            if (sqlite3_blob_write(blob, data.data() + at, size, int(at)) != SQLITE_OK) {
                sqlite3_blob_close(blob);
                db.fail();
            }
        }
        if (sqlite3_blob_close(blob) != SQLITE_OK)
            db.fail();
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

bool rebuild(const Connection &db)
{
    const std::int64_t readAt = dataVersion(db);
    std::int64_t count = 0;
    {
        const Statement rows = db.prepare("SELECT count(*) FROM alimenti");
        if (rows.step() != SQLITE_ROW)
            db.fail();
        count = rows.columnInt64(0);
    }
    if (count < minimumFoods())
        return false;

    // The lists' order, as the names are read; the names themselves are not kept.
    std::vector<int> sorted;
    std::size_t utf8Size = 0;
    {
        NameOrder order(false);
        const Statement rows = db.prepare("SELECT rowid, Alimento FROM alimenti ORDER BY rowid");
        int step;
        while ((step = rows.step()) == SQLITE_ROW) {
            if (rows.columnType(1) == SQLITE_NULL) {
                order.add(QString());
            } else {
                order.add(rows.columnText(1));
                utf8Size += std::size_t(sqlite3_column_bytes(rows.get(), 1));
            }
        }
        if (step != SQLITE_DONE)
            db.fail();
        sorted = order.sortedPositions();
    }

    // The names as an open reads them (FoodNames::append), plain ASCII taken as it is; their
    // rows are read last, once the completion's order is made.
    FoodNames names;
    names.ends.reserve(sorted.size());
    names.bytes.reserve(utf8Size + sorted.size() / 64 + 16);
    {
        const Statement rows = db.prepare("SELECT Alimento FROM alimenti ORDER BY rowid");
        int step;
        while ((step = rows.step()) == SQLITE_ROW) {
            if (rows.columnType(0) == SQLITE_NULL) {
                names.bytes.append(FoodNames::nullMark());
            } else {
                const auto *text =
                    reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), 0));
                const std::string_view utf8(text, std::size_t(sqlite3_column_bytes(rows.get(), 0)));
                if (std::all_of(utf8.begin(), utf8.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                    names.bytes.append(utf8);
                } else {
                    const QByteArray kept =
                        QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
                    names.bytes.append(kept.constData(), std::size_t(kept.size()));
                }
            }
            names.ends.push_back(static_cast<std::uint32_t>(names.bytes.size()));
        }
        if (step != SQLITE_DONE)
            db.fail();
    }
    // Another program's change between the reads: write() below finds it too.
    if (names.ends.size() != sorted.size())
        return false;
    names.sorted.assign(sorted.begin(), sorted.end());
    std::vector<int>().swap(sorted);
    names.sortForCompletion();
    {
        names.rowids.reserve(names.ends.size());
        const Statement rows = db.prepare("SELECT rowid FROM alimenti ORDER BY rowid");
        int step;
        while ((step = rows.step()) == SQLITE_ROW)
            names.rowids.push_back(rows.columnInt64(0));
        if (step != SQLITE_DONE)
            db.fail();
    }
    if (names.rowids.size() != names.ends.size())
        return false;
    return write(db, names, readAt);
}

OwnChange::OwnChange(const Connection &db)
    : db_(db)
{
    if (db.hasTable("ordine_proprio")) {
        db.exec("INSERT INTO ordine_proprio (segno) VALUES (1)");
        mark_ = db.lastInsertRowid();
        marked_ = true;
    }
}

void OwnChange::end()
{
    if (!marked_)
        return;
    marked_ = false;
    const Statement drop = db_.prepare("DELETE FROM ordine_proprio WHERE rowid = ?1");
    drop.bindInt64(1, mark_);
    if (drop.step() != SQLITE_DONE)
        db_.fail();
}

OwnChange::~OwnChange()
{
    // Nothing to report from here: the transaction's rollback drops the mark as well.
    if (marked_) {
        const QByteArray sql =
            "DELETE FROM ordine_proprio WHERE rowid = " + QByteArray::number(mark_);
        sqlite3_exec(db_.handle(), sql.constData(), nullptr, nullptr, nullptr);
    }
}

} // namespace pastimo::storedorder
