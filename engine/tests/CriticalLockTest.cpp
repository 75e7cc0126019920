#include "engine/LockObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CriticalLockConcurrency, ExcludesOtherThreadsAndMayBeTakenAgainByItsHolder) {
    CriticalLock lock;
    LockObject& base = lock;
    long counter = 0;  // deliberately not atomic: the lock alone protects it
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ScopedLock outer(base);
            ScopedLock inner(base);  // recursive: the holder may enter again
            ++counter;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 60000);
}

}  // namespace
