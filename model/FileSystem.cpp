#include "model/FileSystem.h"

#include <system_error>

bool FileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(PathFromWide(path), error);
}

void RemoveFileQuietly(const std::wstring& path) {
    std::error_code error;
    std::filesystem::remove(PathFromWide(path), error);
}
