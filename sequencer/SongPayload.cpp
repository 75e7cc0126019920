/*
 * Packs a song's text behind a 12-byte header and unpacks such a block again. A pair of helpers
 * fixes the byte order of the header numbers, whatever the machine's own. Decoding tests the size
 * before it reads a byte, then the header fields, then the text, and stops at the first failure
 * with its error set.
 */
#include "sequencer/SongPayload.h"

#include "sequencer/SongFile.h"

#include <cstring>

namespace {

constexpr std::size_t kHeaderBytes = 12;  // "VSNG", version, text length

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    // The lowest byte goes first: 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t LittleEndian(const std::uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> EncodeSongPayload(const Song& song) {
    const std::string text = WriteSong(song);
    std::vector<std::uint8_t> bytes{'V', 'S', 'N', 'G'};
    PutLittleEndian(bytes, kSongPayloadVersion);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

bool DecodeSongPayload(const void* data, std::size_t size, Song& song, std::string& error) {
    if (data == nullptr || size < kHeaderBytes) {
        error = "the payload is shorter than its header";
        return false;
    }
    if (size > kMaxSongPayloadBytes) {
        error = "the payload is far larger than a song";
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (std::memcmp(bytes, "VSNG", 4) != 0) {
        error = "the payload does not begin with \"VSNG\"";
        return false;
    }
    const std::uint32_t version = LittleEndian(bytes + 4);
    if (version != kSongPayloadVersion) {
        error = "the payload is of version " + std::to_string(version) + ", this program reads version " +
                std::to_string(kSongPayloadVersion);
        return false;
    }
    const std::uint32_t length = LittleEndian(bytes + 8);
    // The size is at least 12 here, so the subtraction cannot wrap. Equality refuses surplus bytes
    // as well as missing ones: a block of 20 bytes must state 8.
    if (length != size - kHeaderBytes) {
        error = "the payload's length " + std::to_string(length) + " is not the " + std::to_string(size - kHeaderBytes) +
                " bytes that follow its header";
        return false;
    }
    // Every byte of the text must be printable ASCII or a line end: the song file holds no other.
    for (std::size_t i = kHeaderBytes; i < size; ++i) {
        const std::uint8_t c = bytes[i];
        if (!(c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7F))) {
            error = "byte " + std::to_string(i) + " of the payload is not text of a song";
            return false;
        }
    }
    // ReadSong fills a local, so text that fails to parse leaves the caller's song as it was.
    Song read;
    if (!ReadSong(std::string(reinterpret_cast<const char*>(bytes + kHeaderBytes), length), read, error)) return false;
    song = read;
    return true;
}
