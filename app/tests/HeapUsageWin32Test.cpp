#include "app/HeapUsageWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The soak run tells a leak from Wine's own memory by this sum, so it has to follow what the
// program allocates through the C runtime and through the process heap, and drop when it is freed.
TEST(HeapUsageWin32, FollowsBlocksAllocatedAndFreedOnTheRuntimeAndTheProcessHeap) {
    const std::size_t before = HeapBytesInUse();
    ASSERT_GT(before, 0u);
    std::vector<void*> blocks;
    for (int n = 0; n < 64; ++n) blocks.push_back(std::malloc(16 * 1024));
    void* process = HeapAlloc(GetProcessHeap(), 0, 256 * 1024);
    ASSERT_NE(process, nullptr);
    const std::size_t during = HeapBytesInUse();
    EXPECT_GE(during, before + 64 * 16 * 1024 + 256 * 1024);
    for (void* block : blocks) std::free(block);
    HeapFree(GetProcessHeap(), 0, process);
    EXPECT_LT(HeapBytesInUse(), during - 1024 * 1024);
}
