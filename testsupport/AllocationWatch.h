// Counts the allocations the test program makes while a condition holds on the allocating
// thread (for example: while that thread holds the engine lock). The test program's global
// operator new is replaced for this; without a watch it only forwards to malloc.
#pragma once

#include <cstddef>

class AllocationWatch {
public:
    using Condition = bool (*)(const void* context);

    // Counts from construction to destruction; one watch at a time.
    AllocationWatch(Condition condition, const void* context);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    long Count() const;
};
