/*
 * Replaces the global operator new and delete so that allocations and releases of non-null
 * pointers are reported before malloc or free runs. Each report asks the current condition, on the
 * calling thread, whether to count. The condition, its context and both counters are atomics
 * shared by all threads, and a new watch resets them.
 */
#include "testsupport/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<AllocationWatch::Condition> g_condition{nullptr};
std::atomic<const void*> g_context{nullptr};
std::atomic<long> g_count{0};
std::atomic<long> g_releases{0};

bool Watched() {
    AllocationWatch::Condition condition = g_condition.load(std::memory_order_acquire);
    // The condition runs inside operator new and delete, so one that itself allocates would
    // recurse without end.
    return condition && condition(g_context.load(std::memory_order_acquire));
}

void* Allocate(std::size_t size) {
    AllocationWatch::NoteAllocation();
    // malloc(0) may return null, which would pass for a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void Release(void* p) {
    if (p) AllocationWatch::NoteRelease();
    std::free(p);
}

}  // namespace

AllocationWatch::AllocationWatch(Condition condition, const void* context) {
    g_count.store(0, std::memory_order_relaxed);
    g_releases.store(0, std::memory_order_relaxed);
    g_context.store(context, std::memory_order_release);
    // Stored last: a thread that acquires this condition also sees the context and the zeroed
    // counters stored before it.
    g_condition.store(condition, std::memory_order_release);
}

AllocationWatch::~AllocationWatch() { g_condition.store(nullptr, std::memory_order_release); }

long AllocationWatch::Count() const { return g_count.load(std::memory_order_relaxed); }
long AllocationWatch::Releases() const { return g_releases.load(std::memory_order_relaxed); }

void AllocationWatch::NoteAllocation() {
    if (Watched()) g_count.fetch_add(1, std::memory_order_relaxed);
}

void AllocationWatch::NoteRelease() {
    if (Watched()) g_releases.fetch_add(1, std::memory_order_relaxed);
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
