/*
 * Replaces the target through MoveFileExW, asking it to return only once the move is on disk.
 */
#include "engine/SafeReplace.h"

#include <windows.h>

bool MoveFileIntoPlace(const std::filesystem::path& source, const std::filesystem::path& target) {
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
