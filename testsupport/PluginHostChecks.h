// What the plugin formats' test hosts (LV2, VST3) check the same way: the MIDI of a file at the
// host's rate, vandra-render's WAV files, the frame-for-frame comparison at 44100 Hz after the
// 16-bit conversion, and the onsets, pitch and level at other rates against part 1's
// tolerances (0.5 ms, 1 cent, 0.2 dB). Header only: the hosts link no test library.
#pragma once

#include "engine/NoteMix.h"
#include "offline/OfflineRender.h"
#include "testsupport/SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace plugin_host {

// One MIDI message at its frame at the host's rate.
struct Message {
    std::int64_t frame;
    std::uint8_t bytes[3];
};

inline std::vector<Message> AtRate(const std::vector<TimedMidiMessage>& messages, double rate) {
    std::vector<Message> list;
    for (const TimedMidiMessage& m : messages)
        list.push_back({std::llround(static_cast<double>(m.frame) * rate / kEngineRate),
                        {static_cast<std::uint8_t>(m.message), static_cast<std::uint8_t>(m.message >> 8),
                         static_cast<std::uint8_t>(m.message >> 16)}});
    return list;
}

// The 16-bit stereo frames of a WAV file vandra-render wrote.
inline bool ReadWave(const std::string& path, std::vector<std::int16_t>& samples) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            samples.resize(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// The pattern file, the tom file and vandra-render's WAV files of both.
struct References {
    std::vector<TimedMidiMessage> pattern, tom;
    std::vector<std::int16_t> patternWave, tomWave;
    std::int64_t Frames() const { return static_cast<std::int64_t>(patternWave.size() / 2); }
};

inline bool ReadReferences(const char* patternMid, const char* patternWav, const char* tomMid, const char* tomWav,
                           References& refs, std::string& error) {
    return ReadMidiFileMessages(std::wstring(patternMid, patternMid + std::strlen(patternMid)), refs.pattern, error) &&
           ReadMidiFileMessages(std::wstring(tomMid, tomMid + std::strlen(tomMid)), refs.tom, error) &&
           ReadWave(patternWav, refs.patternWave) && ReadWave(tomWav, refs.tomWave);
}

// Frames of the main pair that differ from vandra-render's after the 16-bit conversion.
inline long DifferingFrames(const std::vector<float>& left, const std::vector<float>& right,
                            const std::vector<std::int16_t>& reference) {
    const size_t frames = reference.size() / 2;
    if (left.size() < frames || right.size() < frames) return static_cast<long>(frames);
    long differing = 0;
    for (size_t i = 0; i < frames; ++i)
        differing += ToPcm16(left[i]) != reference[2 * i] || ToPcm16(right[i]) != reference[2 * i + 1];
    return differing;
}

// A plugin's main left channel for the messages at a rate, frames long after its latency.
using PlayAtRate = std::function<std::vector<float>(double rate, const std::vector<Message>& messages, std::int64_t frames)>;

struct RateFigures {
    int hits = 0;
    double worstOnsetMs = 0;
    double cents = 0;
    double levelDb = 0;
    bool Within() const { return hits > 4 && worstOnsetMs < 0.5 && std::fabs(cents) < 1.0 && std::fabs(levelDb) < 0.2; }
};

// The pattern's onsets and level and the tom's pitch at another rate, against vandra-render's.
inline RateFigures MeasureAtRate(const References& refs, double rate, const PlayAtRate& play) {
    RateFigures f;
    const StereoFloat ref = FloatFromPcm16(refs.patternWave);
    const StereoFloat tomRef = FloatFromPcm16(refs.tomWave);
    const auto hostFrames = static_cast<std::int64_t>(std::ceil(static_cast<double>(refs.Frames()) * rate / kEngineRate));
    const std::vector<float> left = play(rate, AtRate(refs.pattern, rate), hostFrames);
    if (left.empty()) return f;
    double worst = 0;
    for (const TimedMidiMessage& m : refs.pattern) {
        if ((m.message & 0xF0) != 0x90 || ((m.message >> 16) & 0x7F) == 0) continue;
        const double at = HitOnset(ref.left, kEngineRate, m.frame, 441);
        const double there = HitOnset(left, rate, std::llround(m.frame * rate / kEngineRate), std::llround(0.01 * rate));
        if (at < 0 || there < 0) continue;
        worst = std::max(worst, std::fabs(there - at));
        ++f.hits;
    }
    f.worstOnsetMs = 1000 * worst;
    f.levelDb = 20 * std::log10(StretchRms(left, 0, left.size()) / StretchRms(ref.left, 0, ref.left.size()));
    const std::vector<float> tone = play(rate, AtRate(refs.tom, rate), std::llround(rate / 4));
    const double refPeriod = TonePeriod(tomRef.left, 441, 1764, 20, 1200);
    const double hostPeriod = TonePeriod(tone, std::llround(0.01 * rate), static_cast<int>(0.04 * rate),
                                         static_cast<int>(20 * rate / kEngineRate), static_cast<int>(1200 * rate / kEngineRate));
    f.cents = 1200 * std::log2((rate / hostPeriod) / (kEngineRate / refPeriod));
    return f;
}

// Counts and prints failed checks.
class Checks {
public:
    void operator()(bool ok, const std::string& what) {
        if (!ok) {
            ++m_failures;
            std::printf("FAILED: %s\n", what.c_str());
        }
    }
    int Failures() const { return m_failures; }

private:
    int m_failures = 0;
};

}  // namespace plugin_host
