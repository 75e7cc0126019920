// The export as a SoundFont 2.01 bank: one drum preset (bank 128, program 0) whose instrument
// has a zone per key and velocity layer. SF2 has no round robins: each layer plays the first
// hit. The samples are 16-bit with their low 8 bits in the 24-bit extension chunk; a stereo hit
// is a linked left and right sample. The kit's level and pan are each zone's attenuation and pan;
// the velocity's default effects on level and filter are switched off (the layers carry them);
// choke groups are exclusive classes.
#pragma once

#include "offline/KitExport.h"

#include <cstdint>
#include <string>
#include <vector>

// The bank's bytes, with the hits read from folder (ending with its separator). Empty when a hit
// cannot be read.
std::vector<std::uint8_t> Sf2Bytes(const KitExport& kit, const std::wstring& folder);
// The file name: as the SFZ instrument's, with ".sf2".
std::wstring Sf2FileName(const KitExport& kit);
// Writes Sf2FileName into folder. False when a hit cannot be read or the file cannot be written.
bool WriteSf2(const KitExport& kit, const std::wstring& folder);
