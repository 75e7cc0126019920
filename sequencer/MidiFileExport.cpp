#include "sequencer/MidiFileExport.h"

#include "model/Kit.h"

std::vector<std::uint8_t> ExportSongMidi(const Song& song, const std::array<int, kSlotCount>& notes) { return {}; }

std::vector<std::uint8_t> ExportSongMidi(const Song& song, const Kit& kit) { return {}; }
