// What the soak run watches in the sound the program plays: every sample finite, no output
// frozen on one value, and no dropout inside a sounding note. Wine's mixer writes exact zeros
// while nothing plays, so only a run of one non-zero value counts as stuck, and only a short run
// of zero frames with sound on both sides of it counts as a dropout. Header only: the soak run's
// stream reader (tools/soak/CaptureCheck.cpp) uses it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

class CaptureStats {
public:
    static constexpr int kChannels = 2;  // Wine's mixer plays stereo
    // A dropout: at least this many frames of exact zeros on every channel...
    static constexpr std::uint64_t kDropoutMinFrames = 32;
    // ... and at most this many (0.25 s at 48000 Hz). A longer silence is a pause in the
    // playing (all notes cut, the output restarted), which the soak driver leaves that long.
    static constexpr std::uint64_t kDropoutMaxFrames = 12000;
    // ... with sound of at least this level within this many frames (2 ms) before and after it.
    // A note that fades out reaches zero from below this level, and a note that starts after a
    // silence has no sound before the silence.
    static constexpr float kSoundingLevel = 0.01f;
    static constexpr std::uint64_t kSoundingWindowFrames = 96;
    // A step between two samples of one channel larger than this. A 57 Hz kick's own largest
    // step is about 0.003, so such steps in a kick are the edges of gaps.
    static constexpr float kJumpLimit = 0.1f;

    struct Dropout {
        std::uint64_t startFrame = 0;
        std::uint64_t frames = 0;
        // Frames from the start of the sound this dropout interrupts (sound after a silence
        // longer than any dropout) to the dropout.
        std::uint64_t intoSound = 0;
    };
    static constexpr std::size_t kRecordedDropouts = 16;

    // Samples of every channel, interleaved, in the order they were played. A frame may be
    // split over two calls.
    void Feed(const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const float s = samples[i];
            ++m_samples;
            m_frame[m_channel] = s;
            if (++m_channel == kChannels) {
                m_channel = 0;
                FeedFrame();
            }
            if (!std::isfinite(s)) {
                ++m_nonFinite;
                m_run = 0;
                continue;
            }
            m_peak = std::max(m_peak, std::fabs(static_cast<double>(s)));
            if (s != 0.0f) ++m_nonZero;
            if (s != 0.0f && s == m_last) {
                ++m_run;
            } else {
                m_run = 1;
            }
            m_last = s;
            if (s != 0.0f) m_longestStuck = std::max(m_longestStuck, m_run);
        }
    }

    std::uint64_t Samples() const { return m_samples; }
    std::uint64_t Frames() const { return m_frames; }
    std::uint64_t NonFinite() const { return m_nonFinite; }
    std::uint64_t NonZero() const { return m_nonZero; }
    // Longest run of one non-zero value in consecutive samples (of all channels interleaved).
    std::uint64_t LongestStuckRun() const { return m_longestStuck; }
    double Peak() const { return m_peak; }
    std::uint64_t Dropouts() const { return m_dropouts; }
    std::uint64_t LongestDropout() const { return m_longestDropout; }
    // The first kRecordedDropouts dropouts.
    const Dropout* RecordedDropouts() const { return m_recorded.data(); }
    std::size_t RecordedCount() const { return std::min<std::uint64_t>(m_dropouts, kRecordedDropouts); }
    // Sounds that began after a silence longer than any dropout: the notes heard, when they
    // come apart.
    std::uint64_t Sounds() const { return m_sounds; }
    // Steps above kJumpLimit between consecutive samples of one channel.
    std::uint64_t Jumps() const { return m_jumps; }

private:
    void FeedFrame() {
        bool silent = true;
        bool sounding = false;
        for (int c = 0; c < kChannels; ++c) {
            const float s = m_frame[c];
            if (!std::isfinite(s)) continue;  // counted apart; it neither sounds nor is silent
            if (s != 0.0f) silent = false;
            if (std::fabs(s) >= kSoundingLevel) sounding = true;
            if (m_frames > 0 && std::isfinite(m_previous[c]) && std::fabs(s - m_previous[c]) > kJumpLimit) ++m_jumps;
            m_previous[c] = s;
        }
        if (silent) {
            if (m_zeroRun == 0) m_runAfterSound = m_sinceSound < kSoundingWindowFrames;
            ++m_zeroRun;
        } else if (m_zeroRun > 0) {
            if (m_runAfterSound && m_zeroRun >= kDropoutMinFrames && m_zeroRun <= kDropoutMaxFrames) {
                m_pending.startFrame = m_frames - m_zeroRun;
                m_pending.frames = m_zeroRun;
                m_pending.intoSound = m_pending.startFrame - m_soundStart;
                m_awaiting = kSoundingWindowFrames;
            }
            m_zeroRun = 0;
        }
        if (sounding) {
            if (m_sinceSound > kDropoutMaxFrames) {
                m_soundStart = m_frames;
                ++m_sounds;
            }
            m_sinceSound = 0;
            if (m_awaiting > 0) Record();
        } else {
            if (m_sinceSound < std::numeric_limits<std::uint64_t>::max()) ++m_sinceSound;
            if (m_awaiting > 0) --m_awaiting;
        }
        ++m_frames;
    }

    void Record() {
        if (m_dropouts < kRecordedDropouts) m_recorded[m_dropouts] = m_pending;
        ++m_dropouts;
        m_longestDropout = std::max(m_longestDropout, m_pending.frames);
        m_awaiting = 0;
    }

    std::uint64_t m_samples = 0;
    std::uint64_t m_nonFinite = 0;
    std::uint64_t m_nonZero = 0;
    std::uint64_t m_run = 0;
    std::uint64_t m_longestStuck = 0;
    float m_last = 0.0f;
    double m_peak = 0.0;

    std::array<float, kChannels> m_frame{};
    std::array<float, kChannels> m_previous{};
    int m_channel = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_jumps = 0;
    std::uint64_t m_zeroRun = 0;        // zero frames up to now
    bool m_runAfterSound = false;       // the current zero run began within the window after sound
    std::uint64_t m_sinceSound = std::numeric_limits<std::uint64_t>::max();  // frames since a sounding frame
    std::uint64_t m_soundStart = 0;     // where the sound that is heard now began
    std::uint64_t m_sounds = 0;
    std::uint64_t m_awaiting = 0;       // frames left for sound to come back after a zero run
    Dropout m_pending;
    std::uint64_t m_dropouts = 0;
    std::uint64_t m_longestDropout = 0;
    std::array<Dropout, kRecordedDropouts> m_recorded{};
};
