// The song file reader, whatever bytes it is given: either a song comes out whose every value is
// within its range and that reads back the same once written, or the reader names a line of the
// text and leaves the song it was given alone.
#include "sequencer/SongFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool Same(const Song& a, const Song& b) { return WriteSong(a) == WriteSong(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Song given;
    given.tempoBpm = 77;  // something a failed read must not overwrite
    Song song = given;
    std::string error;
    if (!ReadSong(bytes, song, error)) {
        const auto lines = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n'));
        long line = -1;
        if (error.compare(0, 5, "line ") == 0) line = std::strtol(error.c_str() + 5, nullptr, 10);
        if (!Same(song, given) || song.tempoBpm != 77 || line < 1 || line > lines + 2) __builtin_trap();
        return 0;
    }
    if (!IsValidSong(song)) __builtin_trap();
    Song again;
    std::string none;
    if (!ReadSong(WriteSong(song), again, none) || !Same(again, song)) __builtin_trap();
    return 0;
}
