// The kit's play rules file, kept beside the kit file as "<kit file>.rules" (the kit file's own
// lines stay as older readers know them). Plain UTF-8 text:
//
//   Vandra kit rules 1
//   BD none 0 10 gate 16
//   SD 40 0 10 gate 16
//   …                                  (one line per slot, in slot order)
//
// Each slot line: the slot's code, its second note (0..127 or "none"), its choke group (1..8,
// 0 for none), its choke time in ms (1..500), its trigger mode ("oneshot", "gate" or "mono") and
// its polyphony (1..16), separated by spaces. The file comes from outside the program (a text
// editor, another machine): the reader takes it only when every line is exactly that, and
// otherwise names the first line it could not read.
//
// Threads: GUI thread (the kit's rules are set there); the text functions on any.
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

class Kit;

using KitPlayRules = std::array<PlayRules, kSlotCount>;

// The sixteen slots' rules as the kit holds them now, and set all at once.
KitPlayRules PlayRulesOf(const Kit& kit);
void SetPlayRules(Kit& kit, const KitPlayRules& rules);

// The rules file that belongs to a kit file: its path with ".rules" added.
std::wstring KitRulesPath(const std::wstring& kitPath);

// A rules file is a few hundred bytes; anything much larger is not one and is not read whole.
constexpr std::size_t kMaxKitRulesFileBytes = 64 * 1024;

// Why a rules file was not taken: the line (from 1; 0 for the file as a whole) and the reason,
// in words for the user.
struct KitRulesError {
    int line = 0;
    std::wstring reason;
};

// The file's text for these rules (every line ends with "\n"). Rules outside their ranges are
// written as LimitPlayRules brings them.
std::string FormatKitRules(const KitPlayRules& rules);

// Reads the file's bytes. Lines may end with "\n" or "\r\n" and carry trailing spaces or tabs;
// a UTF-8 byte-order mark and empty lines after the last slot are allowed. True with all sixteen
// slots' rules; false with the first problem found, and rules untouched.
bool ParseKitRules(const std::string& bytes, KitPlayRules& rules, KitRulesError& error);

// Writes the rules as the new contents of path, never leaving a half-written file in its place.
bool WriteKitRulesFile(const std::filesystem::path& path, const KitPlayRules& rules);
