#include "model/FileSystem.h"

#include <windows.h>

#include <vector>

std::filesystem::path PathFromWide(const std::wstring& path) { return std::filesystem::path(path); }

bool ReplaceFileWith(const std::wstring& completed, const std::wstring& target) {
    return MoveFileExW(completed.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::wstring ProgramFolder() {
    // Paths may be longer than MAX_PATH; grow the buffer until the whole module path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const size_t separator = path.find_last_of(L"\\/");
            return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
        }
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}
