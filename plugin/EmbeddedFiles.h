// Files the build placed inside the binary: the factory kit, which a plugin plays before any
// state or kit file tells it otherwise.
#pragma once

#include <cstddef>

struct EmbeddedFile {
    const char* name;  // the file's name in resources/factory/
    const unsigned char* data;
    std::size_t size;
};

// "default.allprm" and its instrument files (generated at build time).
extern const EmbeddedFile kFactoryKitFiles[];
extern const int kFactoryKitFilesCount;
