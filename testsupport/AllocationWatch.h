// Counts the allocations and releases the test program makes while a condition holds on the
// calling thread (for example: while that thread holds the engine lock, or renders). The test
// program's global operator new and delete are replaced for this; natively the C allocation
// functions are wrapped at link time as well (malloc, calloc, realloc, free), so memory taken
// or given back without operator new is seen too. A new that goes through malloc then counts
// twice, which changes nothing for the count that matters: zero. Without a watch everything
// only forwards.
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

    // Allocations (operator new, and natively malloc, calloc and realloc) seen so far.
    long Count() const;
    // Releases of memory (operator delete of a pointer, and natively free and realloc).
    long Releases() const;

    // For the link-time wrappers of the C allocation functions.
    static void NoteAllocation();
    static void NoteRelease();
};
