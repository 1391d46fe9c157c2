// The order of the sorted lists: the user's language, letter case aside.
#pragma once

#include <QStringList>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pastimo {

// The positions 0 to count - 1 in the order of their keys (keyOf(position), a string_view or a
// keyorder::Key), compared as bytes as std::string_view compares them; positions with equal keys
// in their own order. The keys are compared eight bytes at a time, loaded once per position into an
// array that is sorted in place, and only positions whose first bytes are the same go on to the
// next eight: most comparisons touch no key at all.
template<class KeyOf>
std::vector<std::int32_t> orderByKeys(std::size_t count, KeyOf keyOf);

namespace keyorder {
// A key as keyOf may give it: bytes, or ASCII bytes read with their capitals as small letters.
struct Key
{
    std::string_view bytes;
    bool lowerAscii = false;
};
inline Key asKey(std::string_view bytes)
{
    return {bytes, false};
}
inline Key asKey(Key key)
{
    return key;
}

// 12 bytes: the key's next eight bytes, big-endian, zeros past its end; then the number of them
// that are the key's (at most eight) in the top four bits above the position.
struct Item
{
    std::uint32_t high;
    std::uint32_t low;
    std::uint32_t restAndPosition;
    static constexpr int positionBits = 28;
    std::int32_t position() const
    {
        return std::int32_t(restAndPosition & ((1u << positionBits) - 1));
    }
    std::uint32_t rest() const { return restAndPosition >> positionBits; }
    bool operator<(const Item &other) const
    {
        if (high != other.high)
            return high < other.high;
        if (low != other.low)
            return low < other.low;
        return restAndPosition < other.restAndPosition;
    }
    bool sameBytes(const Item &other) const
    {
        return high == other.high && low == other.low && rest() == other.rest();
    }
};

// Up to eight bytes as a number that compares as they do, zeros past the end.
inline std::uint64_t chunkOf(const char *bytes, std::size_t size, bool lowerAscii)
{
    unsigned char in[8] = {};
    std::memcpy(in, bytes, size);
    std::uint64_t chunk = 0;
    for (const unsigned char c : in)
        chunk = chunk << 8 | c;
    if (lowerAscii) {
        // Every byte is below 0x80: its top bit is set by adding where it is 'A' or more, and
        // not where it is above 'Z'; those bytes gain 0x20.
        constexpr std::uint64_t ones = 0x0101010101010101;
        const std::uint64_t fromA = chunk + ones * (0x80 - 'A');
        const std::uint64_t afterZ = chunk + ones * (0x80 - 'Z' - 1);
        chunk |= (fromA & ~afterZ & ones * 0x80) >> 2;
    }
    return chunk;
}

template<class KeyOf>
void sortRun(Item *first, Item *last, std::size_t offset, KeyOf &keyOf)
{
    for (Item *item = first; item != last; ++item) {
        const std::int32_t position = item->position();
        const Key key = asKey(keyOf(position));
        const std::size_t size = key.bytes.size();
        const std::size_t rest = size > offset ? size - offset : 0;
        const std::size_t take = rest < 8 ? rest : 8;
        const std::uint64_t chunk = chunkOf(key.bytes.data() + offset, take, key.lowerAscii);
        item->high = std::uint32_t(chunk >> 32);
        item->low = std::uint32_t(chunk);
        item->restAndPosition = std::uint32_t(take) << Item::positionBits | std::uint32_t(position);
    }
    std::sort(first, last);
    // Keys alike so far that go on are put in order by their next eight bytes; the others are
    // equal keys, already in their positions' order.
    for (Item *run = first; run != last;) {
        Item *end = run + 1;
        while (end != last && end->sameBytes(*run))
            ++end;
        if (run->rest() == 8 && end - run > 1)
            sortRun(run, end, offset + 8, keyOf);
        run = end;
    }
}
} // namespace keyorder

template<class KeyOf>
std::vector<std::int32_t> orderByKeys(std::size_t count, KeyOf keyOf)
{
    if (count >= std::size_t(1) << keyorder::Item::positionBits)
        throw std::length_error("too many keys");
    std::vector<keyorder::Item> items(count);
    for (std::size_t i = 0; i < count; ++i)
        items[i].restAndPosition = static_cast<std::uint32_t>(i);
    keyorder::sortRun(items.data(), items.data() + count, 0, keyOf);
    std::vector<std::int32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = items[i].position();
    return order;
}

// Puts names in the order of the user's language, letter case aside; names that compare equal
// keep the order they were given in. Names may be given while they are still being read: their
// sort keys are made batch by batch as they come, on a helper thread once there are many, and
// the keys are put in order at the end.
class NameOrder
{
public:
    // keepNames false: each name is dropped once its key is made, and a batch is keyed on the
    // calling thread while others wait, so that few names are held at once; then only
    // sortedPositions() may be asked for.
    explicit NameOrder(bool keepNames = true);
    ~NameOrder();
    NameOrder(const NameOrder &) = delete;
    NameOrder &operator=(const NameOrder &) = delete;

    // Gives the next name; from one thread, the one that asks for sorted().
    void add(const QString &name);
    // Every name given, in order. Once, after the last add().
    QStringList sorted();
    // The same order as the positions of the names, counted from 0 in the order given; the
    // names stay given (for sorted(), not to be called after this).
    std::vector<int> sortedPositions();
    // The key that puts a name in this order: keys compare as bytes (std::string's compare), and
    // equal keys are names that compare equal. For placing a few names among names in order.
    std::string key(const QString &name) const;

    // The names in order.
    static QStringList sort(const QStringList &names);
    // The positions 0 to count - 1 of names given by text(position), in the order of their
    // names, for names already at hand: no name is kept once its key is made. text is called
    // from this thread and a helper at once.
    static std::vector<int> sortedPositions(int count, const std::function<QString(int)> &text);

private:
    struct Batch;
    class Keys;

    void submit();
    void helperLoop();
    // Takes the next batch waiting to be put in order; none when none waits (or, waiting for
    // one, once sorted() asked for the end).
    Batch *takeWaiting(bool wait);

    bool keepNames_ = true;
    std::unique_ptr<Keys> keys_;
    std::vector<std::unique_ptr<Batch>> batches_;
    std::unique_ptr<Batch> filling_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Batch *> waiting_;
    bool finished_ = false;
    std::thread helper_;
    bool helped_ = false; // a helper thread was started
};

} // namespace pastimo
