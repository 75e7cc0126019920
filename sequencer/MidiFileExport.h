// Export of a song as a Standard MIDI File: format 1, a tempo track and one track of notes on
// channel 10, each slot's note from the kit's note map, the chain played out once (each entry
// its repeats; an empty chain: the first pattern once). Ticks are exact: at 1200 a quarter note
// every step of every resolution, swung by any whole percentage, falls on a whole tick, and with
// a tempo of a whole number of microseconds a quarter the engine's reader puts every note on
// the frame the song player gives it.
//
// Threads: any but the audio thread; the kit's note map is read under its lock.
#pragma once

#include "sequencer/Song.h"

#include <array>
#include <cstdint>
#include <vector>

class Kit;

constexpr int kMidiExportTicksPerQuarter = 1200;

std::vector<std::uint8_t> ExportSongMidi(const Song& song, const Kit& kit);
// The same with the notes given directly (one MIDI note per slot).
std::vector<std::uint8_t> ExportSongMidi(const Song& song, const std::array<int, kSlotCount>& notes);
