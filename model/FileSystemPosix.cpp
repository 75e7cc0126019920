#include "model/FileSystem.h"

#include "model/TextEncoding.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

std::filesystem::path PathFromWide(const std::wstring& path) { return std::filesystem::path(EncodeUtf8(path)); }

bool ReplaceFileWith(const std::wstring& completed, const std::wstring& target) {
    return std::rename(PathFromWide(completed).c_str(), PathFromWide(target).c_str()) == 0;
}

std::wstring ProgramFolder() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::wstring();
        if (static_cast<size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(length));
            const size_t slash = path.rfind('/');
            std::wstring folder;
            if (slash == std::string::npos || !DecodeUtf8(path.substr(0, slash + 1), folder)) return std::wstring();
            return folder;
        }
        buffer.resize(buffer.size() * 2);
    }
}
