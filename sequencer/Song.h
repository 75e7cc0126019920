// A song of the pattern sequencer: up to sixteen patterns of step velocities per slot, a chain
// that plays them in order with repeats, and the tempo. Plain fixed-size values with no heap
// behind them, so that a whole song can be copied into a buffer the audio thread owns and
// handed over without a lock or an allocation.
//
// Timing, exact at the engine's 44100 frames a second. A step lasts
//     R = 44100 * 60 / (BPM * spb)  frames, an exact rational,
// where spb, the steps per beat, is 2 for 1/8, 4 for 1/16, 8 for 1/32 and 6 for 1/16 triplets.
// Step n of a pattern that starts at the exact time F (in frames, a rational) sounds at
//     nearest(F + n * R)                                (n even, or swing 50 %)
//     nearest(F + (n - 1 + 2 * s / 100) * R)            (n odd, swing s %)
// where nearest rounds to the nearest frame, halves up: an odd step sits 2 * s % of a pair's
// length after the pair's start instead of half way, and each onset is one rounding of an exact
// rational, so swing 50 % is exactly the straight grid. Halves go up as the engine's MIDI file
// reader rounds its ticks, so a song and its exported MIDI file sound at the same frames.
// A pattern of L steps lasts L * R frames exactly, and the next pattern starts where it ends:
// F is the exact sum of the patterns played so far (rounded only inside each onset), never a
// sum of rounded lengths, so a long song drifts by no frame.
//
// Threads: any; these are values and pure functions.
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int kMaxPatterns = 16, kMaxSteps = 64, kMaxChainEntries = 64;
constexpr int kMinTempoBpm = 40, kMaxTempoBpm = 300;
constexpr int kMinSwingPercent = 50, kMaxSwingPercent = 75;
constexpr int kMaxRepeats = 99;
constexpr int kSongFrameRate = 44100;

enum class StepResolution { Eighth, Sixteenth, ThirtySecond, SixteenthTriplet };

struct Pattern {
    int length = 16;  // 1..kMaxSteps
    StepResolution resolution = StepResolution::Sixteenth;
    int swingPercent = 50;  // 50..75, moves every odd step
    // velocity[slot][step]: 0 off, 1..127 a note-on of that velocity.
    std::array<std::array<std::uint8_t, kMaxSteps>, kSlotCount> velocity{};
    // A muted row never plays; while any row of the pattern is soloed only soloed rows play.
    std::array<bool, kSlotCount> mute{}, solo{};
};

struct ChainEntry {
    int pattern = 0;  // 0..patternCount - 1
    int repeats = 1;  // 1..kMaxRepeats
};

struct Song {
    int tempoBpm = 120;    // 40..300
    int patternCount = 1;  // 1..kMaxPatterns
    std::array<Pattern, kMaxPatterns> patterns{};
    // The chain: chainLength entries played in order, then from the first again. An empty
    // chain: the selected pattern loops.
    int chainLength = 0;
    std::array<ChainEntry, kMaxChainEntries> chain{};
};

// 2, 4, 8 or 6.
int StepsPerBeat(StepResolution resolution);
// The exact times, as numerators over a common denominator: every step time of every
// resolution at a tempo is a whole number of 1 / TimeDenominator(tempo) frames.
std::int64_t TimeDenominator(int tempoBpm);
// The time of a pattern's step from the pattern's start (swing applied), over
// TimeDenominator(tempoBpm); step == length gives the pattern's length.
std::int64_t StepTimeNumerator(const Pattern& pattern, int tempoBpm, int step);
// nearest(numerator / denominator), halves up (denominator > 0).
std::int64_t NearestFrame(std::int64_t numerator, std::int64_t denominator);
// The frame of a pattern's step counted from a pattern that starts at frame 0, by the rule above.
std::int64_t StepOffsetFrames(const Pattern& pattern, int tempoBpm, int step);

// True when every value lies in its range (lengths, resolutions, swing, velocities, tempo,
// pattern count, chain length and entries); what the file and payload readers demand.
bool IsValidSong(const Song& song);
// Whether a slot's row sounds in a pattern, by mute and solo.
bool RowSounds(const Pattern& pattern, int slot);
// The pattern's note at a step: the velocity, or 0 when the row does not sound or is off.
int StepVelocity(const Pattern& pattern, int slot, int step);

// The patterns one pass of the song plays, in order: each chain entry's pattern its repeats
// times, or with an empty chain the first pattern once. What the MIDI file export and the
// offline rendering play out. Not for the audio thread (it allocates).
std::vector<int> PatternsOfOnePass(const Song& song);
// The frames that pass lasts at the song's tempo (the exact sum, rounded once).
std::int64_t OnePassFrames(const Song& song);
