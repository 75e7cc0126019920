// What the program has allocated and not freed, as its heaps hold it. Resident memory under Wine
// also counts code pages touched late, Wine's own caches and heap pages kept after a free; this
// separates the program's live allocations from those. User-interface thread.
#pragma once

#include <cstddef>

// Bytes in busy blocks over every heap of the process; 0 when a heap cannot be walked.
std::size_t HeapBytesInUse();
