#include "core/startup/NameOrder.h"

#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unicode/ucol.h>

namespace pastimo {

namespace {
// Names put in order together; a table larger than one batch gets a helper thread.
constexpr qsizetype kBatch = 4096;
} // namespace

// Sort keys of one thread, as the collation of the user's locale makes them with letter case
// ignored: the collator at secondary strength, with normalisation and punctuation that counts;
// in the C locale the UTF-16 code units of the case-folded name. Each thread that makes keys
// has a collator of its own.
class NameOrder::Keys
{
public:
    Keys()
    {
        if (QLocale::system().language() == QLocale::C)
            return;
        const QByteArray name = QLocale::system().bcp47Name().replace('-', '_').toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        collator_ = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            ucol_close(collator_);
            collator_ = nullptr;
            usable_ = false;
            return;
        }
        ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    // Another thread's keys, the same as these.
    Keys(const Keys &other)
        : usable_(other.usable_)
    {
        if (other.collator_) {
            UErrorCode status = U_ZERO_ERROR;
            collator_ = ucol_clone(other.collator_, &status);
            if (U_FAILURE(status)) {
                ucol_close(collator_);
                collator_ = nullptr;
                usable_ = false;
            }
        }
    }
    Keys &operator=(const Keys &) = delete;
    ~Keys() { ucol_close(collator_); }

    // Appends the key of a name to the bytes.
    void append(const QString &name, std::vector<char> &bytes) const
    {
        if (!collator_) {
            // The C locale compares UTF-16 code units, here as big-endian byte pairs; a locale
            // without a collator finds every name equal.
            if (usable_) {
                for (const QChar unit : name.toCaseFolded()) {
                    bytes.push_back(char(unit.unicode() >> 8));
                    bytes.push_back(char(unit.unicode() & 0xff));
                }
            }
            return;
        }
        const auto *text = reinterpret_cast<const UChar *>(name.utf16());
        const auto length = static_cast<int32_t>(name.size());
        const std::size_t at = bytes.size();
        std::size_t room = 16 + std::size_t(length) * 3;
        for (;;) {
            bytes.resize(at + room);
            const int32_t size = ucol_getSortKey(collator_, text, length,
                                                 reinterpret_cast<uint8_t *>(bytes.data() + at),
                                                 static_cast<int32_t>(room));
            if (std::size_t(size) <= room) {
                bytes.resize(at + std::size_t(size));
                return;
            }
            room = std::size_t(size);
        }
    }

private:
    UCollator *collator_ = nullptr;
    bool usable_ = true;
};

namespace {
int compareKeys(std::string_view a, std::string_view b)
{
    return a.compare(b);
}
} // namespace

struct NameOrder::Batch
{
    QStringList names;
    // Made once per name and kept together: comparing keys is far cheaper than comparing
    // names. Key i is bytes [ends[i - 1], ends[i]).
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;
    std::vector<int> order; // positions in names, in order
    std::exception_ptr failure;

    std::string_view key(int position) const
    {
        const std::size_t from = position ? ends[std::size_t(position) - 1] : 0;
        return {bytes.data() + from, ends[std::size_t(position)] - from};
    }

    void putInOrder(const Keys &maker)
    {
        try {
            bytes.reserve(std::size_t(names.size()) * 32);
            ends.reserve(std::size_t(names.size()));
            for (const QString &name : std::as_const(names)) {
                maker.append(name, bytes);
                ends.push_back(static_cast<std::uint32_t>(bytes.size()));
            }
            order.resize(ends.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [this](int a, int b) { return compareKeys(key(a), key(b)) < 0; });
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

NameOrder::NameOrder()
    : keys_(std::make_unique<Keys>())
{
}

NameOrder::~NameOrder()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    if (helper_.joinable())
        helper_.join();
}

void NameOrder::add(const QString &name)
{
    if (!filling_) {
        filling_ = std::make_unique<Batch>();
        filling_->names.reserve(kBatch);
    }
    filling_->names.append(name);
    if (filling_->names.size() == kBatch)
        submit();
}

void NameOrder::submit()
{
    Batch *batch = filling_.get();
    batches_.push_back(std::move(filling_));
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(batch);
    }
    wake_.notify_one();
    if (!helper_.joinable())
        helper_ = std::thread(&NameOrder::helperLoop, this);
}

void NameOrder::helperLoop()
{
    const Keys own(*keys_);
    while (Batch *batch = takeWaiting(true))
        batch->putInOrder(own);
}

NameOrder::Batch *NameOrder::takeWaiting(bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait)
        wake_.wait(lock, [this] { return !waiting_.empty() || finished_; });
    if (waiting_.empty())
        return nullptr;
    Batch *batch = waiting_.front();
    waiting_.pop_front();
    return batch;
}

std::string NameOrder::key(const QString &name) const
{
    std::vector<char> bytes;
    keys_->append(name, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<int> NameOrder::sortedPositions()
{
    // The last batch is put in order here, and so are batches the helper has not reached.
    if (filling_) {
        Batch *last = filling_.get();
        batches_.push_back(std::move(filling_));
        last->putInOrder(*keys_);
    }
    while (Batch *batch = takeWaiting(false))
        batch->putInOrder(*keys_);
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    if (helper_.joinable())
        helper_.join();
    for (const auto &batch : batches_) {
        if (batch->failure)
            std::rethrow_exception(batch->failure);
    }

    // Positions across batches: batch number times the batch size, plus the position in it.
    std::size_t count = 0;
    for (const auto &batch : batches_)
        count += batch->order.size();
    std::vector<int> all;
    all.reserve(count);
    for (std::size_t b = 0; b < batches_.size(); ++b) {
        for (int position : batches_[b]->order)
            all.push_back(static_cast<int>(b) * int(kBatch) + position);
    }
    auto keyAt = [this](int at) {
        return batches_[std::size_t(at / kBatch)]->key(int(at % kBatch));
    };
    // Neighbouring runs merged pairwise, the earlier run winning ties, until one is left.
    std::vector<int> merged(count);
    for (std::size_t width = kBatch; width < count; width *= 2) {
        for (std::size_t from = 0; from < count; from += 2 * width) {
            const std::size_t middle = std::min(from + width, count);
            const std::size_t to = std::min(from + 2 * width, count);
            std::merge(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(middle),
                       all.begin() + std::ptrdiff_t(middle), all.begin() + std::ptrdiff_t(to),
                       merged.begin() + std::ptrdiff_t(from),
                       [&](int a, int b) { return compareKeys(keyAt(a), keyAt(b)) < 0; });
        }
        all.swap(merged);
    }
    return all;
}

QStringList NameOrder::sorted()
{
    const std::vector<int> all = sortedPositions();
    // The names move into their places: no name's text is touched on the way.
    QStringList result;
    result.reserve(qsizetype(all.size()));
    for (int at : all)
        result.append(std::move(batches_[std::size_t(at / kBatch)]->names[at % kBatch]));
    batches_.clear();
    return result;
}

QStringList NameOrder::sort(const QStringList &names)
{
    NameOrder order;
    for (const QString &name : names)
        order.add(name);
    return order.sorted();
}

} // namespace pastimo
