#include "sequencer/SongPayload.h"

std::vector<std::uint8_t> EncodeSongPayload(const Song& song) { return {}; }

bool DecodeSongPayload(const void* data, std::size_t size, Song& song, std::string& error) {
    error = "not read yet";
    return false;
}
