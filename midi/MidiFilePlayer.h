// Plays the messages of a MIDI file through an engine offline, as the input port would have
// played them live: every message takes effect at its own frame, through the same routing.
//
// Threads: the calling thread renders; nothing else may render the engine meanwhile.
#pragma once

#include "midi/MidiFile.h"
#include "midi/MidiSettings.h"
#include "model/EngineDimensions.h"

#include <cstdint>
#include <functional>
#include <vector>

class Engine;
class Kit;

struct MidiFilePlayback {
    MidiSettings settings;                       // input channel or omni, note-offs
    int blockFrames = 128;                       // largest render call, 1..kMaxRenderFrames
    std::int64_t tailFrames = 10 * kEngineRate;  // longest sound after the last message
};

// The most frames a playback can give: up to the last message, then the whole tail.
std::int64_t LongestPlayback(const std::vector<TimedMidiMessage>& messages, std::int64_t tailFrames);

// Routes the messages (in order, each at its frame; knob updates go nowhere) into the engine's
// mixer, which must be enabled and attached to kit, and appends what it renders as interleaved
// 16-bit stereo frames to samples. The sound ends when no note sounds any more after the last
// message, or when the tail has passed. progress, when given, hears the frames done so far and
// the longest playback now and then.
void PlayMidiMessages(const std::vector<TimedMidiMessage>& messages, const Kit& kit, Engine& engine,
                      const MidiFilePlayback& playback, std::vector<std::int16_t>& samples,
                      const std::function<void(std::int64_t done, std::int64_t longest)>& progress = {});
