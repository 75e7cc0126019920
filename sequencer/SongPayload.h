// The song as a window message's payload (WM_COPYDATA): the tag in the message's dwData, then
// the bytes: "VSNG", a little-endian 32-bit version, a 32-bit length of the text that follows,
// and the song file's text (sequencer/SongFile.h). The program takes the payload from any
// sender, so the reader checks every byte and a payload that is not a whole valid song gives
// false and changes nothing.
//
// Threads: any; pure functions.
#pragma once

#include "sequencer/Song.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The value of COPYDATASTRUCT::dwData that marks a song: the letters "VSNG" in memory order.
constexpr std::uint32_t kSongPayloadTag = 0x474E5356u;
constexpr std::uint32_t kSongPayloadVersion = 1;
// No payload is longer than this (a full song's text is well within it).
constexpr std::size_t kMaxSongPayloadBytes = 1u << 20;

std::vector<std::uint8_t> EncodeSongPayload(const Song& song);
// False (with error set, song untouched) unless the bytes are exactly one payload of this
// version holding a valid song.
bool DecodeSongPayload(const void* data, std::size_t size, Song& song, std::string& error);
