/*
 * Loads raw interleaved samples into memory and measures them: levels, where sound begins and
 * ends, the strength of one frequency, and note starts. Both ways of filling a capture leave whole
 * frames only, which lets the measurements index by frame and channel without further checks.
 * Samples that are not finite are kept, and each measurement passes over them in its own way.
 */
#include "testsupport/CapturedAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

CapturedAudio::CapturedAudio(std::vector<float> interleaved) : m_samples(std::move(interleaved)) {
    // Cuts a trailing half frame: 5 samples make 2 frames, so 4 samples stay.
    m_samples.resize(Frames() * kChannels);
}

CapturedAudio CapturedAudio::Read(const std::filesystem::path& file, std::uint64_t from) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return CapturedAudio();
    // Rounds down to a frame start so the channels cannot swap: with 8-byte frames, offset 13
    // becomes 8.
    in.seekg(static_cast<std::streamoff>(from - from % kFrameBytes));
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division comes first, to drop a partial frame: 20 bytes give 2 frames, so 4 floats.
    std::vector<float> samples(bytes.size() / kFrameBytes * kChannels);
    // The samples are little-endian IEEE floats, as on every machine these tests run on.
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return CapturedAudio(std::move(samples));
}

std::uint64_t CapturedAudio::FileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

ChannelLevels CapturedAudio::Levels(int channel, FrameSpan span) const {
    ChannelLevels levels;
    double sumOfSquares = 0;
    std::size_t counted = 0;
    for (std::size_t frame = span.first; frame < std::min(span.end, Frames()); ++frame) {
        const double sample = Sample(frame, channel);
        if (!std::isfinite(sample)) {
            ++levels.nonFinite;
            continue;
        }
        levels.peak = std::max(levels.peak, std::fabs(sample));
        sumOfSquares += sample * sample;
        ++counted;
    }
    // Divides by the finite samples alone; with none, rms stays 0.
    if (counted > 0) levels.rms = std::sqrt(sumOfSquares / static_cast<double>(counted));
    return levels;
}

FrameSpan CapturedAudio::FindSound(double threshold, int channel) const {
    auto loud = [&](std::size_t frame) {
        // A NaN fails the comparison and is never loud, while an infinite sample is.
        for (int c = 0; c < kChannels; ++c)
            if ((channel < 0 || c == channel) && std::fabs(static_cast<double>(Sample(frame, c))) >= threshold)
                return true;
        return false;
    };
    FrameSpan span;
    std::size_t frame = 0;
    while (frame < Frames() && !loud(frame)) ++frame;
    if (frame == Frames()) return span;
    span.first = frame;
    // The backward scan needs no lower bound, since it stops at the loud frame first at the
    // latest.
    span.end = Frames();
    while (!loud(span.end - 1)) --span.end;
    return span;
}

double CapturedAudio::Amplitude(int channel, FrameSpan span, double frequency) const {
    span.end = std::min(span.end, Frames());
    const std::size_t n = span.Frames();
    if (n < 2) return 0.0;
    const double pi = 3.14159265358979323846;
    const double step = 2.0 * pi * frequency / kSampleRate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann weight rises from 0 at the first frame to 1 mid-span and falls back to 0; n - 1
        // is why spans under 2 frames return early.
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n - 1));
        const double x = static_cast<double>(Sample(span.first + i, channel));
        if (!std::isfinite(x)) continue;
        re += w * x * std::cos(step * static_cast<double>(i));
        im -= w * x * std::sin(step * static_cast<double>(i));
        windowSum += w;
    }
    // A sine of amplitude A sums to about A * windowSum / 2, hence the factor 2 and the division.
    return windowSum > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / windowSum : 0.0;
}

std::vector<std::size_t> CapturedAudio::Onsets(int channel, double threshold, double quiet,
                                               std::size_t gapFrames) const {
    std::vector<std::size_t> onsets;
    // Armed by a long enough quiet stretch (the capture's start counts as one); the rise from
    // quiet to the threshold in between does not disarm it.
    bool armed = true;
    std::size_t quietRun = 0;
    for (std::size_t frame = 0; frame < Frames(); ++frame) {
        const double magnitude = std::fabs(static_cast<double>(Sample(frame, channel)));
        if (armed && magnitude >= threshold) {
            onsets.push_back(frame);
            armed = false;
        }
        quietRun = magnitude < quiet ? quietRun + 1 : 0;
        // With threshold 0.5, quiet 0.1 and gapFrames 2, magnitudes 0, 0.3, 0.6, 0.05, 0.6, 0.05,
        // 0.05, 0.7 give onsets 2 and 7: the single quiet frame 3 is too short to arm again.
        if (quietRun >= gapFrames) armed = true;
    }
    return onsets;
}
