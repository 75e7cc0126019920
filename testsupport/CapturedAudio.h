// What Wine's sound device played during a test, read back from the file of the ALSA "file"
// device the test prefix routes it to: raw 32-bit float little-endian samples, two interleaved
// channels at 48000 frames per second, no header (Wine's mixer opens the device that way and
// resamples whatever the program plays). The file keeps growing while Wine runs; a read takes
// the whole frames present at that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

struct ChannelLevels {
    double peak = 0;            // largest magnitude of the finite samples
    double rms = 0;             // over the finite samples
    std::size_t nonFinite = 0;  // NaN or infinite samples: a sign of bytes read in the wrong format
};

// Frames [first, end) of a capture.
struct FrameSpan {
    std::size_t first = 0;
    std::size_t end = 0;
    bool Empty() const { return end <= first; }
    std::size_t Frames() const { return Empty() ? 0 : end - first; }
};

class CapturedAudio {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr std::size_t kFrameBytes = kChannels * sizeof(float);

    CapturedAudio() = default;
    explicit CapturedAudio(std::vector<float> interleaved);

    // The frames of the file from byte offset `from` on; an offset inside a frame starts at that
    // frame, a partial frame at the end is left out. A missing file reads as no frames.
    static CapturedAudio Read(const std::filesystem::path& file, std::uint64_t from = 0);
    // Current size of the file in bytes, 0 when it does not exist: the offset to read from later
    // to get only what is played after now.
    static std::uint64_t FileBytes(const std::filesystem::path& file);

    std::size_t Frames() const { return m_samples.size() / kChannels; }
    double Seconds() const { return static_cast<double>(Frames()) / kSampleRate; }
    float Sample(std::size_t frame, int channel) const { return m_samples[frame * kChannels + channel]; }

    ChannelLevels Levels(int channel) const { return Levels(channel, FrameSpan{0, Frames()}); }
    ChannelLevels Levels(int channel, FrameSpan span) const;

    // From the first to the last frame in which the channel (either channel when -1) reaches
    // `threshold` in magnitude; empty when no frame does (Wine writes exact zeros while nothing
    // plays).
    FrameSpan FindSound(double threshold, int channel = -1) const;

    // Amplitude of one frequency in a channel over a span (a single-bin DFT, Hann-windowed):
    // a full-scale sine of that frequency gives about 1. For comparing harmonics of a note.
    double Amplitude(int channel, FrameSpan span, double frequency) const;
    // Where notes start: frames at which the channel's magnitude reaches `threshold` after it
    // stayed below `quiet` for at least `gapFrames` (or since the start of the capture).
    std::vector<std::size_t> Onsets(int channel, double threshold, double quiet, std::size_t gapFrames) const;

private:
    std::vector<float> m_samples;
};
