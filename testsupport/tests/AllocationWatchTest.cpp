#include "testsupport/AllocationWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Volatile: the compiler knows malloc reads no program memory and could otherwise move the
// store past the call.
thread_local volatile bool t_watched = false;
// The compiler may drop an allocation nobody looks at; these are looked at.
void* volatile g_seen = nullptr;

// What the watch sees must be what the thread did while the condition held, and nothing of
// other threads: else a zero from the render-path tests would prove nothing.
TEST(AllocationWatch, CountsWhatTheWatchedThreadTakesAndGivesBack) {
    AllocationWatch watch([](const void*) { return t_watched; }, nullptr);
    auto unwatched = std::make_unique<int>(1);
    EXPECT_EQ(watch.Count(), 0);

    t_watched = true;
    int* p = new int(2);
    g_seen = p;
    const long afterNew = watch.Count();
    delete p;
    const long afterDelete = watch.Releases();
    t_watched = false;
    EXPECT_GE(afterNew, 1);
    EXPECT_GE(afterDelete, 1);

    std::thread other([] {
        auto elsewhere = std::make_unique<double>(3.0);
        static_cast<void>(elsewhere);
    });
    other.join();
    EXPECT_EQ(watch.Count(), afterNew);
    EXPECT_EQ(watch.Releases(), afterDelete);
}

#ifndef _WIN32
// Natively the C functions are wrapped at link time as well.
TEST(AllocationWatch, SeesTheCAllocationFunctionsNatively) {
    AllocationWatch watch([](const void*) { return t_watched; }, nullptr);
    t_watched = true;
    void* a = std::malloc(16);
    g_seen = a;
    void* b = std::calloc(4, 4);
    g_seen = b;
    a = std::realloc(a, 64);
    g_seen = a;
    std::free(g_seen == a ? a : nullptr);
    std::free(b);
    t_watched = false;
    EXPECT_EQ(watch.Count(), 3);
    EXPECT_EQ(watch.Releases(), 3);  // realloc gave its old block back
}
#endif

}  // namespace
