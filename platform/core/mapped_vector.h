// Vectors of many rows read in one go, whose memory is mapped for them alone
// once it is large.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace core {

// A large block is mapped for its vector alone and goes straight back to the
// system when the vector lets it go, whichever thread made it: readers work
// on threads of their own, and what their heaps kept after a run would have
// the preview or the PDFs that follow start about 100 MB higher (trimming
// every heap after each run cost more than the run's grouping). It is asked
// for in large pages: a page fault per 4 kB of fresh rows costs more than
// reading them. Small blocks come from the heap as usual.
template <class T>
struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t kMapped = std::size_t{1} << 20;
    // Mapped in whole large pages: the system places a mapping of such a
    // size on a large page's boundary, so that every page of it can be large.
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    static constexpr std::size_t Mapped(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }
    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapped) return static_cast<T*>(::operator new(bytes));
        void* p = ::mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, Mapped(bytes), MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapped) ::operator delete(p);
        else ::munmap(p, Mapped(bytes));
    }
    template <class U>
    bool operator==(const MappedAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;

}  // namespace core
