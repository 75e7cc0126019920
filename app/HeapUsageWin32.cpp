/*
 * Adds up the busy blocks of the process's heaps, walking one heap at a time while it is locked.
 */
#include "app/HeapUsageWin32.h"

#include <windows.h>

#include <vector>

std::size_t HeapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // GetProcessHeaps returns the full number of heaps even when the array is too short: 70 heaps
    // lead to a second call with room for 86.
    if (count > heaps.size()) {
        heaps.resize(count + 16);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        if (count > heaps.size()) return 0;
    }
    std::size_t bytes = 0;
    for (DWORD n = 0; n < count; ++n) {
        // The lock holds other threads' allocations for the walk; the audio thread makes none.
        if (!HeapLock(heaps[n])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[n], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        HeapUnlock(heaps[n]);
    }
    return bytes;
}
