// Vectors of many rows read in one go, whose memory is mapped for them alone
// once it is large.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace core {

// Mapped blocks let go of and kept for the next rows of the same size, up to
// kKept in all: a run that reads the same tables again (the IR8A build, run
// after run on one company) takes back the blocks its last run had, pages
// and all, rather than map fresh ones, each of whose pages the system zeroes
// and this program's machines (virtual ones, which hand freed memory back to
// their host) fault in again at a cost. A block asked for that none kept
// matches means the rows have changed shape: the kept ones go back to the
// system then, so that they never stand beside a run's new blocks.
// Each `Pool` keeps its own blocks: the rows of one run never take, nor give
// back, another run's.
template <class Pool>
class KeptBlocks {
public:
    static constexpr std::size_t kKept = std::size_t{64} << 20;

    // A kept block of exactly `bytes` (mapped), or none.
    static void* Take(std::size_t bytes)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
            if (it->bytes == bytes) {
                void* p = it->at;
                held_ -= bytes;
                blocks_.erase(it);
                return p;
            }
        for (const Block& b : blocks_) ::munmap(b.at, b.bytes);
        blocks_.clear();
        held_ = 0;
        return nullptr;
    }
    // Keeps a block let go of, the oldest kept going back to the system as
    // far as it takes; one larger than kKept itself is not kept (nor any
    // where there is no memory for the note of it).
    static bool Keep(void* at, std::size_t bytes) noexcept
    {
        if (bytes > kKept) return false;
        std::lock_guard<std::mutex> hold(lock_);
        try {
            blocks_.reserve(blocks_.size() + 1);
        } catch (...) {
            return false;
        }
        while (held_ + bytes > kKept) {
            ::munmap(blocks_.front().at, blocks_.front().bytes);
            held_ -= blocks_.front().bytes;
            blocks_.erase(blocks_.begin());
        }
        blocks_.push_back(Block{at, bytes});
        held_ += bytes;
        return true;
    }
    // What is kept now, in bytes (for tests and benchmarks).
    static std::size_t Held()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return held_;
    }

private:
    struct Block {
        void* at;
        std::size_t bytes;
    };
    static inline std::mutex lock_;
    static inline std::vector<Block> blocks_;
    static inline std::size_t held_ = 0;
};

// The IR8A build's rows (EmployeeRows and the pay year's reads).
using KeptMappings = KeptBlocks<struct BuildRowsPool>;

// A large block is mapped for its vector alone and goes straight back to the
// system when the vector lets it go, whichever thread made it: readers work
// on threads of their own, and what their heaps kept after a run would have
// the preview or the PDFs that follow start about 100 MB higher (trimming
// every heap after each run cost more than the run's grouping). It is asked
// for in large pages: a page fault per 4 kB of fresh rows costs more than
// reading them. Small blocks come from the heap as usual. With a `Kept`
// pool (a KeptBlocks) a block let go of is kept there for the next of its size.
template <class T, class Kept = void>
struct MappedAllocator {
    using value_type = T;
    static constexpr bool kKeep = !std::is_void_v<Kept>;
    template <class U>
    struct rebind {
        using other = MappedAllocator<U, Kept>;
    };
    static constexpr std::size_t kMapped = std::size_t{1} << 20;
    // Mapped in whole large pages: the system places a mapping of such a
    // size on a large page's boundary, so that every page of it can be large.
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    static constexpr std::size_t Mapped(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }
    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U, Kept>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapped) return static_cast<T*>(::operator new(bytes));
        if constexpr (kKeep)
            if (void* kept = Kept::Take(Mapped(bytes))) return static_cast<T*>(kept);
        void* p = ::mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, Mapped(bytes), MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMapped) ::operator delete(p);
        else {
            if constexpr (kKeep)
                if (Kept::Keep(p, Mapped(bytes))) return;
            ::munmap(p, Mapped(bytes));
        }
    }
    template <class U>
    bool operator==(const MappedAllocator<U, Kept>&) const noexcept
    {
        return true;
    }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;
// The same, its large blocks kept for the next rows of their size once let go
// of: in `Pool`'s blocks, the IR8A build's by default.
template <class T, class Pool = KeptMappings>
using KeptMappedVector = std::vector<T, MappedAllocator<T, Pool>>;

}  // namespace core
