// How the process's heap gives freed memory back to the system: set once as
// the program starts, and by the benchmarks that measure its runs as it runs
// them.
#pragma once

#include <malloc.h>

namespace app {

// The C library starts by mapping each block of 128 kB or more on its own and
// handing the top of a heap back to the system once 128 kB of it is free; it
// raises both only as it sees large blocks freed. A run that frees its rows
// and the next that makes them again then touch fresh pages each time, and on
// this program's machines (a virtual one hands freed memory back to its host)
// a fresh 4 kB page costs about 20 us, more than reading the rows on it. The
// heap keeps up to kKeptTop free at each heap's top for the next run, and
// blocks below kMappedFrom come from the heap from the start (the library's
// own ceiling for the threshold it raises). A later run reuses what an
// earlier one freed: at 20,000 employees an IR8A build after the first takes
// about 1,000 page faults fewer. What stays resident between runs grows by
// what each heap keeps free at its top (at most kKeptTop each); the peaks of
// the runs stay where they were.
inline constexpr int kKeptTop = 64 << 20;
inline constexpr int kMappedFrom = 32 << 20;

inline void KeepFreedHeapForReuse()
{
    ::mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    ::mallopt(M_TRIM_THRESHOLD, kKeptTop);
}

}  // namespace app
