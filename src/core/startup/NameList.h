// The food names as the file held them when it was opened, with their sorted order, and the list
// model that shows them in the food lists without holding a string per name.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pastimo {

// The names of a food file's rows in rowid order, in UTF-8 one after the other; a row without a
// name (null) is told apart from one with an empty name.
class FoodNames
{
public:
    int size() const { return static_cast<int>(rowids.size()); }
    std::int64_t rowid(int i) const { return rowids[std::size_t(i)]; }
    bool isNull(int i) const { return utf8(i) == nullMark(); }
    // The name as UTF-8; a null name reads as the null mark.
    std::string_view utf8(int i) const
    {
        const std::size_t from = i ? ends[std::size_t(i) - 1] : 0;
        return std::string_view(bytes).substr(from, ends[std::size_t(i)] - from);
    }
    // The name's text form: empty for a null name.
    QString text(int i) const;
    std::optional<QString> name(int i) const;

    void append(std::int64_t rowid, const std::optional<QString> &name);
    // A name already in the form append() keeps (its UTF-8 as QString::toUtf8() makes it).
    void appendUtf8(std::int64_t rowid, std::string_view utf8);
    // Room for count names of bytes UTF-8 bytes in all (24 a name unless told).
    void reserve(std::size_t count, std::size_t bytes = 0);
    // Puts the names in the order of the food lists (NameOrder) and in the order a completion
    // of typed text searches (letter case aside, by UTF-16 code units).
    void sort();
    // Only the completion's order (sort() makes both), from the names (bytes and ends) alone.
    void sortForCompletion();
    bool isSorted() const { return sorted.size() == rowids.size(); }

    // What no name's UTF-8 can be.
    static std::string_view nullMark() { return "\xff"; }
    // The hash of a name's UTF-8 as the indexes keep it.
    static std::uint64_t hash(std::string_view utf8);
    // The hash of a name with letter case aside.
    static std::uint64_t foldedHash(std::string_view utf8);
    // Appends the key that puts the name (UTF-8) in the completion's order: keys compare as
    // bytes as the names compare with letter case aside (QString::compare, Qt::CaseInsensitive).
    static void appendCompletionKey(std::string_view utf8, std::string &key);
    // Whether that key is the name itself with its capitals as small letters (plain ASCII: its
    // capitals fold to small letters, and nothing else changes).
    static bool completionKeyIsLowerAscii(std::string_view utf8);

    std::vector<std::int64_t> rowids;
    std::string bytes;
    std::vector<std::uint32_t> ends;      // name i is bytes [ends[i - 1], ends[i])
    std::vector<std::int32_t> sorted;     // positions, in the order of the food lists
    std::vector<std::int32_t> completion; // positions, case-insensitively by code units
};

// Names found by their hash: a sorted run of (hash, key) pairs, looked up in O(log n) and kept
// current one name at a time. The caller tells whether a key found really holds the name.
class NameHashIndex
{
public:
    using Entry = std::pair<std::uint64_t, std::uint64_t>;
    void assign(std::vector<Entry> entries);
    void add(std::uint64_t hash, std::uint64_t key);
    void remove(std::uint64_t hash, std::uint64_t key);
    // The keys stored under the hash, smallest first.
    std::vector<std::uint64_t> keys(std::uint64_t hash) const;

private:
    std::vector<Entry> entries_;
};

// The items of the food lists: the names as read, in their sorted order. One model serves all
// the lists; each name is made into a string only when shown.
class NameList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit NameList(QObject *parent = nullptr);
    ~NameList() override;

    // Shows these names (already sorted); the lists then hold them until the next call.
    void setNames(std::shared_ptr<const FoodNames> names);
    // Sorts the names given and shows them.
    void setStringList(const QStringList &names);
    // Every item, in order (for a small list, or a test).
    QStringList stringList() const;
    const std::shared_ptr<const FoodNames> &names() const { return names_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A whole name asked for from the first item on (with or without letter case) is found
    // through find() and findIgnoringCase(); any other search goes through every item.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override;

    // The first item equal to the text, -1 for none.
    int find(const QString &text) const;
    // The first item equal to the text with letter case aside, -1 for none.
    int findIgnoringCase(const QString &text) const;

    // The same names in the order a completion searches them, letter case aside.
    QAbstractItemModel *completionModel() const { return completion_; }

private:
    int first(const NameHashIndex &index, std::uint64_t hash, const QString &text,
              bool ignoreCase) const;
    std::string_view itemUtf8(int item) const;

    std::shared_ptr<const FoodNames> names_;
    mutable std::optional<NameHashIndex> exact_;
    mutable std::optional<NameHashIndex> folded_;
    QAbstractListModel *completion_;
};

} // namespace pastimo
