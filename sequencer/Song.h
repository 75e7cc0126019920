// A song of the companion sequencer: up to sixteen patterns of step velocities and a chain that
// plays them in order. Fixed-size throughout, so that a copy allocates nothing and the audio
// thread can take one handed over without a lock.
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <cstdint>

constexpr int kMaxPatterns = 16, kMaxSteps = 64, kMaxChainEntries = 64;

enum class StepResolution { Eighth, Sixteenth, ThirtySecond, SixteenthTriplet };

struct Pattern {
    int length = 16;  // 1..kMaxSteps
    StepResolution resolution = StepResolution::Sixteenth;
    int swingPercent = 50;  // 50..75, applied to every second step
    std::array<std::array<std::uint8_t, kMaxSteps>, kSlotCount> velocity{};  // 0 off, 1..127
    std::array<bool, kSlotCount> mute{}, solo{};
};

struct ChainEntry {
    int pattern = 0;
    int repeats = 1;
};

struct Song {
    int tempoBpm = 120;  // 40..300
    int patternCount = 1;
    std::array<Pattern, kMaxPatterns> patterns{};
    int chainLength = 0;  // 0: the selected pattern loops
    std::array<ChainEntry, kMaxChainEntries> chain{};
};
