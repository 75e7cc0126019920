/*
 * Gives fuzz targets a per-process folder and a muted message sink, each set up once through a
 * function-local static.
 */
#include "tools/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; process 4242 then gets /tmp/vandra-fuzz-4242.
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vandra-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::wstring WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    // Truncating keeps a shorter input from inheriting the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return std::wstring(path.begin(), path.end());
}

void SilenceMessages() {
    static SilentMessages sink;
    static const bool installed = (SetUserMessageSink(&sink), true);
    static_cast<void>(installed);
}
