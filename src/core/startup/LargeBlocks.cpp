#include "core/startup/LargeBlocks.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace pastimo::largeBlocks {

namespace {
std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}
} // namespace

void *allocate(std::size_t bytes)
{
    if (bytes < hugePage)
        return ::operator new(bytes);
    const std::size_t size = roundedUp(bytes);
    // Mapped with a huge page to spare, so that the block can start on a huge page's boundary;
    // what lies outside the block is given back at once.
    void *mapped =
        mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto *const start = static_cast<char *>(mapped);
    auto *const block = reinterpret_cast<char *>(
        (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~std::uintptr_t(hugePage - 1));
    if (block > start)
        munmap(start, std::size_t(block - start));
    auto *const end = start + size + hugePage;
    if (end > block + size)
        munmap(block + size, std::size_t(end - (block + size)));
    // Only a wish: without huge pages the block works the same, page by page.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void deallocate(void *block, std::size_t bytes) noexcept
{
    if (bytes < hugePage)
        ::operator delete(block);
    else
        munmap(block, roundedUp(bytes));
}

} // namespace pastimo::largeBlocks
