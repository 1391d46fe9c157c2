#include "core/startup/NameOrder.h"

#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unicode/ucol.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pastimo {

namespace {
// Names whose keys are made together; a table larger than one batch gets a helper thread.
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
            // The C locale compares UTF-16 code units, here each in UTF-8's bit layout, which
            // keeps their order byte by byte (surrogates too) in one byte for ASCII; a locale
            // without a collator finds every name equal.
            if (usable_) {
                for (const QChar unit : name.toCaseFolded()) {
                    const char16_t u = unit.unicode();
                    if (u < 0x80) {
                        bytes.push_back(char(u));
                    } else if (u < 0x800) {
                        bytes.push_back(char(0xc0 | (u >> 6)));
                        bytes.push_back(char(0x80 | (u & 0x3f)));
                    } else {
                        bytes.push_back(char(0xe0 | (u >> 12)));
                        bytes.push_back(char(0x80 | ((u >> 6) & 0x3f)));
                        bytes.push_back(char(0x80 | (u & 0x3f)));
                    }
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

struct NameOrder::Batch
{
    QStringList names;
    // Or the names source(first) to source(first + count - 1), made one at a time.
    const std::function<QString(int)> *source = nullptr;
    int first = 0;
    int count = 0;
    bool keepNames = true;
    // Made once per name and kept together: comparing keys is far cheaper than comparing
    // names. Key i is bytes [ends[i - 1], ends[i]).
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;
    std::exception_ptr failure;

    std::string_view key(int position) const
    {
        const std::size_t from = position ? ends[std::size_t(position) - 1] : 0;
        return {bytes.data() + from, ends[std::size_t(position)] - from};
    }

    void makeKeys(const Keys &maker)
    {
        try {
            const std::size_t size = source ? std::size_t(count) : std::size_t(names.size());
            bytes.reserve(size * 32);
            ends.reserve(size);
            if (source) {
                for (int i = first; i < first + count; ++i) {
                    maker.append((*source)(i), bytes);
                    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
                }
                // All the batches' keys are held at once until put in order: no room to spare.
                bytes.shrink_to_fit();
            } else {
                for (const QString &name : std::as_const(names)) {
                    maker.append(name, bytes);
                    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
                }
                if (!keepNames) {
                    names = QStringList();
                    bytes.shrink_to_fit();
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

NameOrder::NameOrder(bool keepNames)
    : keepNames_(keepNames)
    , keys_(std::make_unique<Keys>())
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
    const bool helped = helped_;
    batches_.clear();
    filling_.reset();
#ifdef __GLIBC__
    // The keys made on the helper thread were freed into that thread's own heap, where the
    // large blocks that come next (the names, the other order) cannot use them: they go back
    // to the system.
    if (helped)
        malloc_trim(0);
#else
    (void)helped;
#endif
}

void NameOrder::add(const QString &name)
{
    if (!filling_) {
        filling_ = std::make_unique<Batch>();
        filling_->names.reserve(kBatch);
        filling_->keepNames = keepNames_;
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
    if (!helper_.joinable()) {
        helper_ = std::thread(&NameOrder::helperLoop, this);
        helped_ = true;
    }
    if (!keepNames_) {
        // Names come faster than their keys: past a few batches waiting, this thread makes keys
        // too.
        bool behind;
        {
            const std::lock_guard lock(mutex_);
            behind = waiting_.size() > 2;
        }
        if (behind) {
            if (Batch *waiting = takeWaiting(false))
                waiting->makeKeys(*keys_);
        }
    }
}

void NameOrder::helperLoop()
{
    const Keys own(*keys_);
    while (Batch *batch = takeWaiting(true))
        batch->makeKeys(own);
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
    // The last batch's keys are made here, and so are those of batches the helper has not
    // reached; then every key is put in order at once.
    if (filling_) {
        Batch *last = filling_.get();
        batches_.push_back(std::move(filling_));
        last->makeKeys(*keys_);
    }
    while (Batch *batch = takeWaiting(false))
        batch->makeKeys(*keys_);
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
        count += batch->ends.size();
    return orderByKeys(count, [this](std::int32_t at) {
        return batches_[std::size_t(at / kBatch)]->key(int(at % kBatch));
    });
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

std::vector<int> NameOrder::sortedPositions(int count, const std::function<QString(int)> &text)
{
    NameOrder order;
    for (int first = 0; first < count; first += int(kBatch)) {
        auto batch = std::make_unique<Batch>();
        batch->source = &text;
        batch->first = first;
        batch->count = std::min(count - first, int(kBatch));
        order.waiting_.push_back(batch.get());
        order.batches_.push_back(std::move(batch));
    }
    if (order.waiting_.size() > 1) {
        order.helper_ = std::thread(&NameOrder::helperLoop, &order);
        order.helped_ = true;
    }
    return order.sortedPositions();
}

QStringList NameOrder::sort(const QStringList &names)
{
    NameOrder order;
    for (const QString &name : names)
        order.add(name);
    return order.sorted();
}

} // namespace pastimo
