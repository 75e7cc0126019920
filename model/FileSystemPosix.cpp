/*
 * POSIX side of the file services: paths become UTF-8 bytes, and the program finds itself through
 * /proc.
 */
#include "model/FileSystem.h"

#include "model/TextEncoding.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

std::filesystem::path PathFromWide(const std::wstring& path) { return std::filesystem::path(EncodeUtf8(path)); }

bool ReplaceFileWith(const std::filesystem::path& completed, const std::filesystem::path& target) {
    return std::rename(completed.c_str(), target.c_str()) == 0;
}

std::wstring ProgramPath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::wstring();
        // readlink neither terminates the text nor reports truncation, so a completely filled
        // buffer (256 of 256) may be cut and is retried at 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            std::wstring path;
            if (!DecodeUtf8(std::string(buffer.data(), static_cast<size_t>(length)), path)) return std::wstring();
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}
