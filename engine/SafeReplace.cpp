/*
 * Writes the bytes to a temporary file beside the target, then has MoveFileIntoPlace swap it in; a
 * failure after the open removes the temporary.
 */
#include "engine/SafeReplace.h"

#include <fstream>
#include <system_error>

bool WriteFileSafely(const std::filesystem::path& target, const void* data, std::size_t size) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.flush();
        written = static_cast<bool>(out);
        // Closed before the move, and a failure while closing counts as a failed write.
        out.close();
        written = written && !out.fail();
    }
    if (written && MoveFileIntoPlace(temporary, target)) return true;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}
