/*
 * Keeps a table of names as one block of UTF-8 bytes with an end offset per name, and serves it to
 * Qt as two list models, one in name order and one in completion order. Both orders are lists of
 * positions in the block, so a model row is first turned into a position and only then into a
 * string. Giving the list new names sorts a copy if needed, drops the hash indexes and hands the
 * same shared names to the completion model. Searches for a whole name go through those indexes,
 * which are built at the first search and hold rows of the name order.
 */
#include "core/startup/NameList.h"

#include "core/startup/NameOrder.h"

#include <algorithm>
#include <functional>

namespace pastimo {

QString FoodNames::text(int i) const
{
    const std::string_view u = utf8(i);
    if (u == nullMark())
        return {};
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

// Tells a null name from an empty one, which text() cannot do clearly: its null QString compares
// equal to an empty string.
std::optional<QString> FoodNames::name(int i) const
{
    if (isNull(i))
        return std::nullopt;
    return text(i);
}

void FoodNames::reserve(std::size_t count, std::size_t bytes)
{
    rowids.reserve(count);
    ends.reserve(count);
    // Without a byte count, 24 bytes a name are set aside; this is only an estimate, and the block
    // still grows past it.
    this->bytes.reserve(bytes ? bytes : count * 24);
}

void FoodNames::append(std::int64_t rowid, const std::optional<QString> &name)
{
    rowids.push_back(rowid);
    if (name) {
        const QByteArray u = name->toUtf8();
        bytes.append(u.constData(), std::size_t(u.size()));
    } else {
        bytes.append(nullMark());
    }
    // The end is taken after the bytes are added, so a name runs from the end before it to its
    // own: "Pane" then "Olio" give ends 4 and 8, and an empty name repeats the previous end. Ends
    // are 32 bits wide, so the whole block has to stay under 4 GiB.
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
}

namespace {
// Appends one value of a completion key: UTF-8's bit layout, which keeps the values' order under
// a byte-wise compare, also for the surrogates' values that real UTF-8 leaves out.
void appendValue(std::string &key, char32_t value)
{
    // Longer sequences start with higher lead bytes, so a greater value also gives greater bytes.
    // For example 0xe8 takes the second branch and becomes 0xc3 0xa8, after every one-byte value.
    if (value < 0x80) {
        key.push_back(char(value));
    } else if (value < 0x800) {
        key.push_back(char(0xc0 | (value >> 6)));
        key.push_back(char(0x80 | (value & 0x3f)));
    } else if (value < 0x10000) {
        key.push_back(char(0xe0 | (value >> 12)));
        key.push_back(char(0x80 | ((value >> 6) & 0x3f)));
        key.push_back(char(0x80 | (value & 0x3f)));
    } else {
        key.push_back(char(0xf0 | (value >> 18)));
        key.push_back(char(0x80 | ((value >> 12) & 0x3f)));
        key.push_back(char(0x80 | ((value >> 6) & 0x3f)));
        key.push_back(char(0x80 | (value & 0x3f)));
    }
}
} // namespace

// Capitals pass as well, despite the name: such a name needs no key of its own, because the
// compare reads its capitals as small letters. An empty name passes too.
bool FoodNames::completionKeyIsLowerAscii(std::string_view utf8)
{
    return std::all_of(utf8.begin(), utf8.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void FoodNames::appendCompletionKey(std::string_view utf8, std::string &key)
{
    // Code unit by code unit, as QString::compare(Qt::CaseInsensitive) compares: each unit's
    // case-folded value, where a low surrogate after a high one stands for the folded code point
    // of the pair (and the high one for itself).
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    char32_t last = 0;
    for (const QChar unit : text) {
        char32_t value = unit.unicode();
        // The high surrogate has already been appended as its own value, so a pair adds two
        // values: 0xd801 0xdc00 gives 0xd801, then 0x10400 folded to 0x10428.
        if (QChar::isLowSurrogate(value) && QChar::isHighSurrogate(last))
            value = QChar::surrogateToUcs4(char16_t(last), char16_t(value));
        last = unit.unicode();
        appendValue(key, QChar::toCaseFolded(value));
    }
}

// The bytes go in as given, with no conversion, so a null name has to be passed as nullMark().
void FoodNames::appendUtf8(std::int64_t rowid, std::string_view utf8)
{
    rowids.push_back(rowid);
    bytes.append(utf8);
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
}

void FoodNames::sort()
{
    // The result maps a row of the name order to a position in the block; the names themselves do
    // not move, so rowids and ends stay aligned with them.
    const std::vector<int> positions =
        NameOrder::sortedPositions(size(), [this](int i) { return text(i); });
    sorted.assign(positions.begin(), positions.end());
    sortForCompletion();
}

void FoodNames::sortForCompletion()
{
    // The names alone are needed: their rows may be given later.
    const int n = static_cast<int>(ends.size());
    // The completion's keys, made once per name into one block: comparing two keys as bytes
    // gives what comparing the two names letter case aside gives. A name in plain ASCII is its
    // own key, read with its capitals as small letters; only the others' keys are made, and
    // found by their position among them.
    std::string keys;
    // Filled in rising position, which the binary search below relies on.
    std::vector<std::pair<std::int32_t, std::uint32_t>> made; // position, end of its key
    // One bit per name, rounded up to whole words: 130 names take 3 words, and name 70 is bit 6 of
    // word 1.
    std::vector<std::uint64_t> isMade((std::size_t(n) + 63) / 64);
    for (int i = 0; i < n; ++i) {
        const std::string_view u = utf8(i);
        if (u != nullMark() && !completionKeyIsLowerAscii(u)) {
            appendCompletionKey(u, keys);
            made.emplace_back(i, static_cast<std::uint32_t>(keys.size()));
            isMade[std::size_t(i) / 64] |= std::uint64_t(1) << (i % 64);
        }
    }
    // The keys are views into the block of made keys or into the names, so they are handed out
    // only once the loop above has stopped growing that block.
    completion = orderByKeys(std::size_t(n), [&](std::int32_t i) {
        if (isMade[std::size_t(i) / 64] & (std::uint64_t(1) << (i % 64))) {
            // An end of 0 sorts no later than the name's real entry, so the search lands on it;
            // the set bit guarantees that it exists. With entries (2, 5) and (7, 12), name 7 has
            // its key from byte 5, 7 bytes long, while name 2, the first, starts at 0.
            const auto it = std::lower_bound(made.begin(), made.end(),
                                             std::pair<std::int32_t, std::uint32_t>(i, 0));
            const std::size_t from = it == made.begin() ? 0 : std::prev(it)->second;
            return keyorder::Key{std::string_view(keys).substr(from, it->second - from)};
        }
        // A null name gets an empty key and so compares as an empty name, instead of by the bytes
        // of its mark.
        const std::string_view u = utf8(i);
        return keyorder::Key{u == nullMark() ? std::string_view() : u, true};
    });
}

std::uint64_t FoodNames::hash(std::string_view utf8)
{
    // std::hash promises the same value for the same bytes only within one run of the program.
    return std::hash<std::string_view>{}(utf8);
}

std::uint64_t FoodNames::foldedHash(std::string_view utf8)
{
    // Plain ASCII folds byte by byte; anything else as Qt folds letter case.
    std::string folded(utf8);
    for (char &c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Folding starts again from the untouched input, since the letters before this byte
            // may already be lowered in the copy. Both ways agree on ASCII letters, so a name that
            // Qt folds to plain ASCII gets the same hash as its ASCII spelling.
            const QByteArray q =
                QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toCaseFolded().toUtf8();
            return hash(std::string_view(q.constData(), std::size_t(q.size())));
        }
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return hash(folded);
}

// Sorts by hash, then by key; the other methods search by halves and need this order kept.
void NameHashIndex::assign(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
    std::sort(entries_.begin(), entries_.end());
}

// Inserting at the lower bound keeps the order but shifts the entries behind it, so a large set is
// better given to assign(). An entry already there is added a second time.
void NameHashIndex::add(std::uint64_t hash, std::uint64_t key)
{
    const Entry entry{hash, key};
    entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), entry), entry);
}

// Takes out one matching entry, and does nothing when there is none.
void NameHashIndex::remove(std::uint64_t hash, std::uint64_t key)
{
    const Entry entry{hash, key};
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), entry);
    if (it != entries_.end() && *it == entry)
        entries_.erase(it);
}

std::vector<std::uint64_t> NameHashIndex::keys(std::uint64_t hash) const
{
    std::vector<std::uint64_t> result;
    // Key 0 is the lowest possible, so the walk starts at the first entry of this hash and yields
    // its keys in rising order: entries (5, 1), (5, 4), (9, 0) give 1 and 4 for hash 5.
    for (auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{hash, 0});
         it != entries_.end() && it->first == hash; ++it)
        result.push_back(it->second);
    return result;
}

namespace {
// The names in the order of the completion; rows made into strings only when asked for.
class CompletionNames : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    void setNames(std::shared_ptr<const FoodNames> names)
    {
        beginResetModel();
        names_ = std::move(names);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() || !names_ ? 0 : names_->size();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || !names_ || index.row() < 0 ||
            index.row() >= names_->size())
            return {};
        // A row here is a place in the completion order, so the same row number in NameList can be
        // another name.
        return names_->text(names_->completion[std::size_t(index.row())]);
    }

private:
    std::shared_ptr<const FoodNames> names_;
};
} // namespace

// The completion model is made as a child of this list, so Qt deletes it together with the list.
NameList::NameList(QObject *parent)
    : QAbstractListModel(parent)
    , completion_(new CompletionNames(this))
{
}

NameList::~NameList() = default;

void NameList::setNames(std::shared_ptr<const FoodNames> names)
{
    beginResetModel();
    names_ = std::move(names);
    // Both indexes hold rows of the previous names and would lead to wrong ones; the next search
    // builds them anew.
    exact_.reset();
    folded_.reset();
    if (names_ && !names_->isSorted()) {
        // The names are shared and const, so the sort works on a copy and the caller's object
        // keeps its order.
        auto sorted = std::make_shared<FoodNames>(*names_);
        sorted->sort();
        names_ = std::move(sorted);
    }
    endResetModel();
    // The cast holds because the constructor makes this object a CompletionNames. Null names are
    // passed on too and leave both models empty.
    static_cast<CompletionNames *>(completion_)->setNames(names_);
}

void NameList::setStringList(const QStringList &list)
{
    auto names = std::make_shared<FoodNames>();
    names->reserve(std::size_t(list.size()));
    // Row ids are the places in the given list counted from 1, fixed before sorting. A null
    // QString is stored as an empty name, because only a missing optional writes the null mark.
    for (qsizetype i = 0; i < list.size(); ++i)
        names->append(i + 1, list[i]);
    names->sort();
    setNames(std::move(names));
}

// Gives the names in sorted order, not in the order setStringList() received them. Without names
// the row count is 0, so the loop never reaches the null pointer.
QStringList NameList::stringList() const
{
    QStringList result;
    const int n = rowCount();
    result.reserve(n);
    for (int item = 0; item < n; ++item)
        result.append(names_->text(names_->sorted[std::size_t(item)]));
    return result;
}

int NameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !names_ ? 0 : names_->size();
}

QVariant NameList::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !names_ || index.row() < 0 ||
        index.row() >= names_->size())
        return {};
    return names_->text(names_->sorted[std::size_t(index.row())]);
}

QModelIndexList NameList::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                Qt::MatchFlags flags) const
{
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    const bool whole = kind == Qt::MatchExactly || kind == Qt::MatchFixedString;
    // The index answers only for the first whole match in the full list, hence one hit and a start
    // at row 0; prefix searches, several hits or a later start go to Qt's row-by-row search.
    if (!whole || hits != 1 || start.row() != 0 || start.parent().isValid() ||
        (role != Qt::DisplayRole && role != Qt::EditRole) || (flags & Qt::MatchRecursive) ||
        value.typeId() != QMetaType::QString)
        return QAbstractListModel::match(start, role, value, hits, flags);
    const QString text = value.toString();
    // In Qt a fixed-string match ignores case unless MatchCaseSensitive is set, while an exact
    // match always respects it.
    const bool ignoreCase = kind == Qt::MatchFixedString && !(flags & Qt::MatchCaseSensitive);
    const int item = ignoreCase ? findIgnoringCase(text) : find(text);
    if (item < 0)
        return {};
    return {index(item)};
}

// Needs names to be set and the row to be in range; neither is checked here.
std::string_view NameList::itemUtf8(int item) const
{
    return names_->utf8(names_->sorted[std::size_t(item)]);
}

int NameList::first(const NameHashIndex &index, std::uint64_t hash, const QString &text,
                    bool ignoreCase) const
{
    // Different names can share a hash, so each candidate is compared as text before it counts.
    // Keys come in rising order, so with "Pane" at rows 3 and 4 the answer is 3.
    for (const std::uint64_t item : index.keys(hash)) {
        const int row = int(item);
        const QString name = names_->text(names_->sorted[std::size_t(row)]);
        if (ignoreCase ? QString::compare(name, text, Qt::CaseInsensitive) == 0 : name == text)
            return row;
    }
    return -1;
}

int NameList::find(const QString &text) const
{
    if (!names_)
        return -1;
    if (!exact_) {
        std::vector<NameHashIndex::Entry> entries(std::size_t(names_->size()));
        for (int item = 0; item < names_->size(); ++item) {
            const std::string_view u = itemUtf8(item);
            // A null name is hashed as an empty one, so a search for empty text can reach it; the
            // comparison in first() treats the two as equal as well.
            entries[std::size_t(item)] = {FoodNames::hash(u == FoodNames::nullMark() ? "" : u),
                                          std::uint64_t(item)};
        }
        // Kept until setNames() drops it, so only the first search pays for hashing every name.
        // That first call writes the index although the method is const.
        exact_.emplace();
        exact_->assign(std::move(entries));
    }
    const QByteArray u = text.toUtf8();
    return first(*exact_, FoodNames::hash(std::string_view(u.constData(), std::size_t(u.size()))),
                 text, false);
}

int NameList::findIgnoringCase(const QString &text) const
{
    if (!names_)
        return -1;
    if (!folded_) {
        std::vector<NameHashIndex::Entry> entries(std::size_t(names_->size()));
        for (int item = 0; item < names_->size(); ++item) {
            const std::string_view u = itemUtf8(item);
            entries[std::size_t(item)] = {
                FoodNames::foldedHash(u == FoodNames::nullMark() ? "" : u), std::uint64_t(item)};
        }
        folded_.emplace();
        folded_->assign(std::move(entries));
    }
    const QByteArray u = text.toUtf8();
    // The text is folded by the same function as the indexed names, or equal names would miss each
    // other: "PANE" and "Pane" both hash as "pane", and the comparison ignoring case then confirms
    // the match.
    return first(*folded_,
                 FoodNames::foldedHash(std::string_view(u.constData(), std::size_t(u.size()))),
                 text, true);
}

} // namespace pastimo
