// What the plugin formats' test hosts (LV2 on liblilv and on the bare binary, VST3) check the
// same way: the MIDI of a file at the host's rate, vandra-render's WAV files, the frame-for-frame
// comparison at 44100 Hz after the 16-bit conversion, the onsets, level and a tom's pitch at other
// rates, and the count of failed checks. Header only: the hosts link no test library. One test
// host is one thread: nothing here is shared across threads.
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
#include <iterator>
#include <string>
#include <vector>

namespace plugin_host {

struct Message {
    std::int64_t frame;  // at the host's rate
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

// The frames of a 44100 Hz main mix (after the latency) that differ from vandra-render's after
// its 16-bit conversion; a run too short counts its missing frames.
inline long DifferingFrames(const std::vector<float>& left, const std::vector<float>& right,
                            const std::vector<std::int16_t>& reference) {
    const size_t frames = reference.size() / 2;
    long differing = 0;
    for (size_t i = 0; i < frames; ++i)
        differing += i >= left.size() || i >= right.size() || ToPcm16(left[i]) != reference[2 * i] ||
                     ToPcm16(right[i]) != reference[2 * i + 1];
    return differing;
}

// A run at another rate beside vandra-render's: where the pattern's hits start and how loud it is.
struct RateComparison {
    int hits = 0;
    double worstOnset = 0;  // seconds
    double levelDb = 0;
};

inline RateComparison CompareAtRate(const std::vector<TimedMidiMessage>& pattern, const std::vector<float>& reference,
                                    const std::vector<float>& run, double rate) {
    RateComparison result;
    for (const TimedMidiMessage& m : pattern) {
        if ((m.message & 0xF0) != 0x90 || ((m.message >> 16) & 0x7F) == 0) continue;
        const double at = HitOnset(reference, kEngineRate, m.frame, 441);
        const double there = HitOnset(run, rate, std::llround(m.frame * rate / kEngineRate), std::llround(0.01 * rate));
        if (at < 0 || there < 0) continue;
        result.worstOnset = std::max(result.worstOnset, std::fabs(there - at));
        ++result.hits;
    }
    result.levelDb = 20 * std::log10(StretchRms(run, 0, run.size()) / StretchRms(reference, 0, reference.size()));
    return result;
}

// The tom's pitch at the host's rate against vandra-render's at 44100, in cents.
inline double TomPitchCents(const std::vector<float>& referenceLeft, const std::vector<float>& runLeft, double rate) {
    const double refPeriod = TonePeriod(referenceLeft, 441, 1764, 20, 1200);
    const double hostPeriod = TonePeriod(runLeft, std::llround(0.01 * rate), static_cast<int>(0.04 * rate),
                                         static_cast<int>(20 * rate / kEngineRate), static_cast<int>(1200 * rate / kEngineRate));
    return 1200 * std::log2((rate / hostPeriod) / (kEngineRate / refPeriod));
}

// What the checks play and compare with: the test pattern and a low tom at the engine's rate,
// and vandra-render's WAV files of both.
struct Inputs {
    std::vector<TimedMidiMessage> pattern, tom;
    std::vector<std::int16_t> reference, tomReference;
};

// From the command line: PATTERN.mid PATTERN.wav TOM.mid TOM.wav.
inline bool ReadInputs(char** argv, Inputs& in) {
    std::string error;
    const auto wide = [](const char* text) { return std::wstring(text, text + std::strlen(text)); };
    if (!ReadMidiFileMessages(wide(argv[0]), in.pattern, error) || !ReadMidiFileMessages(wide(argv[2]), in.tom, error) ||
        !ReadWave(argv[1], in.reference) || !ReadWave(argv[3], in.tomReference)) {
        std::printf("FAILED: cannot read the inputs %s\n", error.c_str());
        return false;
    }
    return true;
}

inline int& Failures() {
    static int failures = 0;
    return failures;
}

inline void Check(bool ok, const std::string& what) {
    if (!ok) {
        ++Failures();
        std::printf("FAILED: %s\n", what.c_str());
    }
}

}  // namespace plugin_host
