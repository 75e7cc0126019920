#include "testsupport/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<AllocationWatch::Condition> g_condition{nullptr};
std::atomic<const void*> g_context{nullptr};
std::atomic<long> g_count{0};

void* Allocate(std::size_t size) {
    if (AllocationWatch::Condition condition = g_condition.load(std::memory_order_acquire))
        if (condition(g_context.load(std::memory_order_acquire))) g_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

AllocationWatch::AllocationWatch(Condition condition, const void* context) {
    g_count.store(0, std::memory_order_relaxed);
    g_context.store(context, std::memory_order_release);
    g_condition.store(condition, std::memory_order_release);
}

AllocationWatch::~AllocationWatch() { g_condition.store(nullptr, std::memory_order_release); }

long AllocationWatch::Count() const { return g_count.load(std::memory_order_relaxed); }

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
