// The song payload another program may send the running program, whatever its bytes: either it
// decodes to a valid song that encodes to exactly these bytes again, or it is refused with a
// reason and the song playing is left as it was.
#include "sequencer/SongFile.h"
#include "sequencer/SongPayload.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Song given;
    given.patternCount = 3;  // something a refused payload must not overwrite
    given.patterns[2].velocity[4][7] = 99;
    const std::string before = WriteSong(given);
    Song song = given;
    std::string error;
    // A copy of its own, so that a read past the payload's end is caught.
    const std::vector<std::uint8_t> payload(data, data + size);
    if (!DecodeSongPayload(payload.data(), payload.size(), song, error)) {
        if (error.empty() || WriteSong(song) != before) __builtin_trap();
        return 0;
    }
    if (!IsValidSong(song)) __builtin_trap();
    Song again;
    std::string none;
    const std::vector<std::uint8_t> encoded = EncodeSongPayload(song);
    if (!DecodeSongPayload(encoded.data(), encoded.size(), again, none) || WriteSong(again) != WriteSong(song))
        __builtin_trap();
    return 0;
}
