// Reader of Standard MIDI Files (formats 0 and 1): turns the bytes of a file into one list of the
// channel messages it holds, each with the sample frame at which it sounds, so that a pattern
// can be played offline through the same routing as live input.
//
// Threads: any; a pure function of its input with no state of its own. It reads nothing outside
// the bytes it is given, whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One channel message, packed as the winmm input callback delivers it (status in bits 0..7,
// first data byte in bits 8..15, second in bits 16..23), at its frame from the file's start.
struct TimedMidiMessage {
    std::int64_t frame = 0;
    std::uint32_t message = 0;
};

struct MidiFileError {
    std::string text;         // what is wrong, ending with "at byte N"
    std::size_t offset = 0;   // N: where in the file
};

// Reads a whole file. Messages at the same tick keep their order in the file, tracks in order;
// meta and system-exclusive events are left out (the tempo changes only move the frames).
// frameRate is the rate the frames count at (the engine's). Returns false with error filled and
// messages empty when the bytes are not a file of format 0 or 1 that can be read to its end.
bool ReadMidiFile(const std::uint8_t* data, std::size_t size, int frameRate, std::vector<TimedMidiMessage>& messages,
                  MidiFileError& error);
