// The song file: versioned plain text, one value per line, so that a person can read it and a
// damaged one can be refused with the line that is wrong.
//
//   VandraSong 1
//   tempo 120
//   patterns 2
//   pattern 0 length 16 resolution 1/16 swing 50
//   row BD mute 0 solo 0 velocities 127 0 0 0 100 0 0 0 127 0 0 0 100 0 0 0
//   ...                   (a row per slot, in slot order, its length's velocities 0..127)
//   pattern 1 length 12 resolution 1/16T swing 66
//   ...
//   chain 2
//   entry 0 repeats 4
//   entry 1 repeats 1
//   end
//
// Resolutions are written 1/8, 1/16, 1/32 and 1/16T; words are separated by spaces, lines end
// with "\n" ("\r\n", trailing blanks, a byte-order mark and empty lines after "end" are read
// too). Every value is checked against its range; nothing else may stand in the file.
//
// Threads: any. The readers take any bytes and never produce a value outside the ranges of
// Song.h; saving writes a new file beside the old one and then puts it in the old one's place.
#pragma once

#include "sequencer/Song.h"

#include <cstddef>
#include <filesystem>
#include <string>

constexpr int kSongFileVersion = 1;
// A song file is a few tens of kilobytes; a file much larger is not one and is not read whole.
constexpr std::size_t kMaxSongFileBytes = 1u << 20;

// Reads a whole file's text into song. On failure returns false, leaves song untouched and sets
// error to "line N: " and what is wrong there.
bool ReadSong(const std::string& text, Song& song, std::string& error);
// The text of a song (a valid one; values outside their ranges are written limited).
std::string WriteSong(const Song& song);
// Writes the file beside path and then replaces path with it: a failed save leaves the old
// file as it was. False with error set on failure.
bool SaveSongFile(const std::filesystem::path& path, const Song& song, std::string& error);
// Reads path; false with error set ("line N: …", or why the file could not be read).
bool LoadSongFile(const std::filesystem::path& path, Song& song, std::string& error);
