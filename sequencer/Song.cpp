/*
 * Turns patterns and tempo into exact frame times, decides which steps sound, checks a song's
 * ranges and unrolls its chain. Times stay integer numerators over TimeDenominator until
 * NearestFrame rounds them, so sums of pattern lengths gather no rounding error. A numerator and
 * its denominator must come from the same tempo. The functions keep no state.
 */
#include "sequencer/Song.h"

#include <algorithm>

namespace {

// Every resolution's steps per beat divides this, so one denominator serves them all.
constexpr std::int64_t kBeatDivisions = 24;
// Swing is given in whole percent of a pair of steps: times count hundredths of a step.
constexpr std::int64_t kStepHundredths = 100;
constexpr std::int64_t kFramesPerMinute = static_cast<std::int64_t>(kSongFrameRate) * 60;

// An enum class variable can hold a number that names no enumerator, for example after a cast, so
// the value itself is tested.
bool IsResolution(StepResolution resolution) {
    switch (resolution) {
    case StepResolution::Eighth:
    case StepResolution::Sixteenth:
    case StepResolution::ThirtySecond:
    case StepResolution::SixteenthTriplet:
        return true;
    }
    return false;
}

}  // namespace

int StepsPerBeat(StepResolution resolution) {
    switch (resolution) {
    case StepResolution::Eighth: return 2;
    case StepResolution::Sixteenth: return 4;
    case StepResolution::ThirtySecond: return 8;
    case StepResolution::SixteenthTriplet: return 6;
    }
    // A value outside the enum counts as sixteenths, which also keeps the division in
    // StepTimeNumerator away from zero.
    return 4;
}

std::int64_t TimeDenominator(int tempoBpm) { return kStepHundredths * kBeatDivisions * tempoBpm; }

// A step lasts kFramesPerMinute / (BPM * spb) frames = kFramesPerMinute * 100 * (24 / spb)
// hundredths-of-a-step units over 100 * 24 * BPM.
std::int64_t StepTimeNumerator(const Pattern& pattern, int tempoBpm, int step) {
    const std::int64_t perHundredth = kFramesPerMinute * (kBeatDivisions / StepsPerBeat(pattern.resolution));
    std::int64_t hundredths = static_cast<std::int64_t>(step) * kStepHundredths;
    // At swing 60, step 1 gives 100 + 120 - 100 = 120 hundredths; at 120 BPM in sixteenths that is
    // 6615 frames instead of 5512.5. The length test keeps an odd-length pattern's end unswung,
    // since step == length asks for the duration.
    if (step % 2 == 1 && step < pattern.length) hundredths += 2 * pattern.swingPercent - kStepHundredths;
    return hundredths * perHundredth;
}

std::int64_t NearestFrame(std::int64_t numerator, std::int64_t denominator) {
    // Floor division of 2n + d by 2d: nearest, halves up, for negative numerators too.
    const std::int64_t twice = 2 * numerator + denominator, by = 2 * denominator;
    std::int64_t quotient = twice / by;
    // Integer division truncates toward zero, so a negative inexact quotient is one too high: -2/3
    // gives -1 / 6 = 0, corrected to -1.
    if (twice % by != 0 && twice < 0) --quotient;
    return quotient;
}

std::int64_t StepOffsetFrames(const Pattern& pattern, int tempoBpm, int step) {
    return NearestFrame(StepTimeNumerator(pattern, tempoBpm, step), TimeDenominator(tempoBpm));
}

// Mute wins over solo: a row with both is silent, yet its solo flag still silences the rows
// without one.
bool RowSounds(const Pattern& pattern, int slot) {
    if (slot < 0 || slot >= kSlotCount || pattern.mute[slot]) return false;
    bool anySolo = false;
    for (bool solo : pattern.solo) anySolo = anySolo || solo;
    return !anySolo || pattern.solo[slot];
}

int StepVelocity(const Pattern& pattern, int slot, int step) {
    if (step < 0 || step >= pattern.length || !RowSounds(pattern, slot)) return 0;
    return pattern.velocity[slot][step];
}

bool IsValidSong(const Song& song) {
    if (song.tempoBpm < kMinTempoBpm || song.tempoBpm > kMaxTempoBpm) return false;
    if (song.patternCount < 1 || song.patternCount > kMaxPatterns) return false;
    // Checks all kMaxPatterns patterns, including those at or past patternCount.
    for (const Pattern& pattern : song.patterns) {
        if (pattern.length < 1 || pattern.length > kMaxSteps || !IsResolution(pattern.resolution)) return false;
        if (pattern.swingPercent < kMinSwingPercent || pattern.swingPercent > kMaxSwingPercent) return false;
        for (const auto& row : pattern.velocity)
            for (std::uint8_t velocity : row)
                if (velocity > 127) return false;
    }
    if (song.chainLength < 0 || song.chainLength > kMaxChainEntries) return false;
    for (int i = 0; i < song.chainLength; ++i) {
        const ChainEntry& entry = song.chain[i];
        if (entry.pattern < 0 || entry.pattern >= song.patternCount) return false;
        if (entry.repeats < 1 || entry.repeats > kMaxRepeats) return false;
    }
    return true;
}

std::vector<int> PatternsOfOnePass(const Song& song) {
    std::vector<int> order;
    // Clamping and skipping bound the list to 64 * 99 entries even for a song that IsValidSong
    // would refuse.
    for (int i = 0; i < std::min(song.chainLength, kMaxChainEntries); ++i) {
        const ChainEntry& entry = song.chain[static_cast<size_t>(i)];
        if (entry.pattern < 0 || entry.pattern >= song.patternCount) continue;
        for (int r = 0; r < std::clamp(entry.repeats, 1, kMaxRepeats); ++r) order.push_back(entry.pattern);
    }
    if (order.empty()) order.push_back(0);
    return order;
}

std::int64_t OnePassFrames(const Song& song) {
    const int tempo = std::clamp(song.tempoBpm, kMinTempoBpm, kMaxTempoBpm);
    std::int64_t total = 0;
    for (int index : PatternsOfOnePass(song)) {
        const Pattern& pattern = song.patterns[static_cast<size_t>(index)];
        // Asking for step == length yields the pattern's full duration; only the sum is rounded.
        total += StepTimeNumerator(pattern, tempo, pattern.length);
    }
    return NearestFrame(total, TimeDenominator(tempo));
}
