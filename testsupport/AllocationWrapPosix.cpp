// The C allocation functions as the native test program sees them: linked with
// -Wl,--wrap=malloc (and calloc, realloc, free), every call from the program's own code comes
// here first, so an allocation watch also sees memory taken without operator new. Calls made
// inside shared libraries (the C++ runtime's own) are not wrapped; operator new, replaced by the
// watch, covers those that matter.
#include "testsupport/AllocationWatch.h"

#include <cstddef>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void __real_free(void* p);

void* __wrap_malloc(std::size_t size) {
    AllocationWatch::NoteAllocation();
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    AllocationWatch::NoteAllocation();
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* p, std::size_t size) {
    AllocationWatch::NoteAllocation();
    if (p) AllocationWatch::NoteRelease();
    return __real_realloc(p, size);
}

void __wrap_free(void* p) {
    if (p) AllocationWatch::NoteRelease();
    __real_free(p);
}
}
