// An allocator for large arrays filled at once, such as every row of a table as it is read.
#pragma once

#include <cstddef>

namespace pastimo {

namespace largeBlocks {
// Blocks of this size and more are mapped with huge pages where the system offers them: a
// first touch then maps a whole huge page instead of one small page, which spares thousands of
// page faults on a large table. Smaller blocks come from the ordinary heap.
inline constexpr std::size_t hugePage = std::size_t(2) << 20;
void *allocate(std::size_t bytes);
void deallocate(void *block, std::size_t bytes) noexcept;
} // namespace largeBlocks

template<class T>
class LargeBlockAllocator
{
public:
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template<class U>
    LargeBlockAllocator(const LargeBlockAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t count)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T *>(largeBlocks::allocate(count * sizeof(T)));
    }
    void deallocate(T *block, std::size_t count) noexcept
    {
        largeBlocks::deallocate(block, count * sizeof(T));
    }

    friend bool operator==(const LargeBlockAllocator &, const LargeBlockAllocator &) noexcept
    {
        return true;
    }
};

} // namespace pastimo
