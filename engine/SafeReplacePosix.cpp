/*
 * Replaces the target through rename, which POSIX makes atomic within one filesystem.
 */
#include "engine/SafeReplace.h"

#include <cstdio>

bool MoveFileIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}
