/*
 * Windows side of the file services, where wide paths pass through unconverted.
 */
#include "model/FileSystem.h"

#include <windows.h>

#include <vector>

std::filesystem::path PathFromWide(const std::wstring& path) { return std::filesystem::path(path); }

bool ReplaceFileWith(const std::filesystem::path& completed, const std::filesystem::path& target) {
    return MoveFileExW(completed.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::wstring ProgramPath() {
    // Paths may be longer than MAX_PATH; grow the buffer until the whole module path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        // A truncated path returns the buffer size itself, so only a smaller length is complete.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        // Doubling from 260 reaches 33280, the last size tried, so a call that keeps filling the
        // buffer cannot loop forever.
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}
