// What the test hosts (vandra-lv2-host on liblilv, vandra-lv2-dll-host on the bare binary) share:
// the host's URID map and log, the state store a host keeps for a plugin, the inputs (MIDI
// files at the host's rate, vandra-render's WAV files), the comparison at another rate, and the
// count of failed checks. One test host is one thread: nothing here is shared across threads.
#pragma once

#include "testsupport/PluginHostChecks.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace lv2host {

// What every format's test host shares (testsupport/PluginHostChecks.h).
using plugin_host::AtRate;
using plugin_host::Check;
using plugin_host::CompareAtRate;
using plugin_host::DifferingFrames;
using plugin_host::Failures;
using plugin_host::Inputs;
using plugin_host::Message;
using plugin_host::RateComparison;
using plugin_host::ReadInputs;
using plugin_host::ReadWave;

inline std::map<std::string, LV2_URID>& Ids() {
    static std::map<std::string, LV2_URID> ids;
    return ids;
}

inline LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
    std::map<std::string, LV2_URID>& ids = Ids();
    auto found = ids.find(uri);
    if (found != ids.end()) return found->second;
    const auto id = static_cast<LV2_URID>(ids.size() + 1);
    ids[uri] = id;
    return id;
}

// Every line the plugin logged, in order.
inline std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline int LogV(LV2_Log_Handle, LV2_URID, const char* format, va_list args) {
    char text[2048];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    LogLines().emplace_back(text);
    std::fprintf(stderr, "plugin log: %s", text);
    return n;
}

inline int LogF(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = LogV(handle, type, format, args);
    va_end(args);
    return n;
}

// Whether the plugin logged a line holding `word` since line `from`.
inline bool Logged(size_t from, const char* word) {
    for (size_t i = from; i < LogLines().size(); ++i)
        if (LogLines()[i].find(word) != std::string::npos) return true;
    return false;
}

// The features every test host gives an instance: urid:map, log:log and the options with
// buf-size's maxBlockLength, and one more (the worker's schedule) when given. It points into
// itself: it stays where it was made.
struct HostFeatures {
    explicit HostFeatures(std::int32_t largestBlock, const LV2_Feature* extra = nullptr) : maxBlock(largestBlock) {
        options[0] = {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock,
                      Map(nullptr, LV2_ATOM__Int), &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        list[0] = &mapFeature;
        list[1] = &logFeature;
        list[2] = &optionsFeature;
        list[3] = extra;
        list[4] = nullptr;
    }
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    LV2_URID_Map map{nullptr, Map};
    LV2_Log_Log log{nullptr, LogF, LogV};
    std::int32_t maxBlock;
    LV2_Options_Option options[2];
    LV2_Feature mapFeature{LV2_URID__map, &map}, logFeature{LV2_LOG__log, &log}, optionsFeature{LV2_OPTIONS__options, options};
    const LV2_Feature* list[5];
};

// The state as the plugin stored it: key -> value and type.
struct Stored {
    std::string value;
    std::uint32_t type = 0;
    bool operator==(const Stored& other) const { return value == other.value && type == other.type; }
};
using StateBlob = std::map<std::uint32_t, Stored>;

inline LV2_State_Status Store(LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                              std::uint32_t type, std::uint32_t) {
    (*static_cast<StateBlob*>(handle))[key] = {std::string(static_cast<const char*>(value), size), type};
    return LV2_STATE_SUCCESS;
}

inline const void* Retrieve(LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                            std::uint32_t* flags) {
    StateBlob& blob = *static_cast<StateBlob*>(handle);
    auto found = blob.find(key);
    if (found == blob.end()) return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.value.data();
}

// The same state cut to a third of every long value, as a damaged project would hold it.
inline StateBlob Damaged(StateBlob blob) {
    for (auto& entry : blob)
        if (entry.second.value.size() > 100) entry.second.value.resize(entry.second.value.size() / 3);
    return blob;
}

// One fresh instance's main mix, after the latency it reported.
struct Run {
    std::vector<float> left, right;
    int latency = -1;
    bool instantiated = false;
};

// The messages of the block that starts at frame `at` and lasts n frames, from list[next] on,
// into the sequence the forge is writing.
inline void ForgeMidi(LV2_Atom_Forge& forge, LV2_URID midiEvent, const std::vector<Message>& list, size_t& next,
                      std::int64_t at, int n) {
    while (next < list.size() && list[next].frame < at + n) {
        lv2_atom_forge_frame_time(&forge, list[next].frame - at);
        lv2_atom_forge_atom(&forge, 3, midiEvent);
        lv2_atom_forge_write(&forge, list[next].bytes, 3);
        ++next;
    }
}

// Messages a fresh instance takes before it plays (controllers, a kit file): one block with them,
// then enough blocks for them to act once the plugin's segment delay has passed. runBlock(n, list,
// next, at) runs one block of n frames starting at `at` with the messages from list[next] on.
template <class RunBlock>
void PlayBefore(int block, const std::vector<Message>& before, RunBlock runBlock) {
    size_t next = 0;
    runBlock(block, before, next, 0);
    for (int i = 0; i < 8; ++i) runBlock(block, {}, next, 0);
}

// Plays the messages in blocks until `frames` frames after the latency the plugin reports in its
// first block (at *latency when it has a latency port), and keeps the main mix from *left and
// *right (the block's buffers) without the latency's frames.
template <class RunBlock>
void PlayMessages(Run& result, int block, const std::vector<Message>& messages, std::int64_t frames,
                  const float* latency, const float* left, const float* right, RunBlock runBlock) {
    size_t next = 0;
    std::int64_t total = -1;
    for (std::int64_t done = 0; total < 0 || done < total;) {
        const int n = static_cast<int>(total < 0 ? block : std::min<std::int64_t>(block, total - done));
        runBlock(n, messages, next, done);
        if (result.latency < 0 && latency) {
            result.latency = static_cast<int>(*latency);
            total = frames + result.latency;
        } else if (total < 0) {
            total = frames;
        }
        result.left.insert(result.left.end(), left, left + n);
        result.right.insert(result.right.end(), right, right + n);
        done += n;
    }
    const auto skip = static_cast<std::ptrdiff_t>(std::max(result.latency, 0));
    result.left.erase(result.left.begin(), result.left.begin() + skip);
    result.right.erase(result.right.begin(), result.right.begin() + skip);
}

// The checks every test host makes through its Host, whose Play(rate, block, messages, frames,
// restore, save, before) plays one fresh instance: restores the state `restore` when given, sends
// the `before` messages and saves the state into `save` when given, then plays the messages in
// blocks for `frames` frames after the latency.
//   - at 44100 Hz the main mix equals vandra-render's frame for frame in every block size;
//   - at 48000 and 96000 Hz the hits start within 0.5 ms, a tom's pitch is within 1 cent and the
//     level within 0.2 dB;
//   - a state saved from one instance and restored into fresh ones plays identically;
//   - a damaged state gives the factory kit and a line in the host's log.
template <class Host>
void CheckPlayback(Host& host, const Inputs& in, std::initializer_list<int> blocks) {
    const std::int64_t frames = static_cast<std::int64_t>(in.reference.size() / 2);
    // 44100: frame for frame, in every block size.
    std::vector<float> firstLeft;
    for (int block : blocks) {
        const Run run = host.Play(kEngineRate, block, AtRate(in.pattern, kEngineRate), frames);
        Check(run.instantiated, "instantiate at 44100");
        const long differing = DifferingFrames(run.left, run.right, in.reference);
        std::printf("44100 Hz, block %4d: latency %d frames; %lld frames, %ld differ from vandra-render --midi\n", block,
                    run.latency, static_cast<long long>(frames), differing);
        Check(differing == 0, "44100 Hz equals vandra-render in blocks of " + std::to_string(block));
        if (firstLeft.empty()) firstLeft = run.left;
        Check(run.left == firstLeft,
              "block " + std::to_string(block) + " gives the same floats as block " + std::to_string(*blocks.begin()));
    }

    // Other rates: onsets, pitch, level.
    const StereoFloat ref = FloatFromPcm16(in.reference);
    const StereoFloat tomRef = FloatFromPcm16(in.tomReference);
    for (double rate : {48000.0, 96000.0}) {
        const auto hostFrames = static_cast<std::int64_t>(std::ceil(static_cast<double>(frames) * rate / kEngineRate));
        const Run run = host.Play(rate, 512, AtRate(in.pattern, rate), hostFrames);
        Check(run.instantiated, "instantiate at " + std::to_string(rate));
        if (!run.instantiated) continue;
        const RateComparison compared = CompareAtRate(in.pattern, ref.left, run.left, rate);
        const Run tone = host.Play(rate, 512, AtRate(in.tom, rate), std::llround(rate / 4));
        const double cents = plugin_host::TomPitchCents(tomRef.left, tone.left, rate);
        std::printf("%.0f Hz: latency %d frames (%.2f ms); %d hits, worst onset %.3f ms; tom pitch %+.3f cents; level %+.3f dB\n",
                    rate, run.latency, 1000.0 * run.latency / rate, compared.hits, 1000 * compared.worstOnset, cents,
                    compared.levelDb);
        Check(compared.hits > 4 && compared.worstOnset < 0.0005, "onsets within 0.5 ms at " + std::to_string(rate));
        Check(std::fabs(cents) < 1.0, "pitch within 1 cent at " + std::to_string(rate));
        Check(std::fabs(compared.levelDb) < 0.2, "level within 0.2 dB at " + std::to_string(rate));
    }

    // State: saved after controllers moved the kit, restored into fresh instances.
    const std::vector<Message> moves = {{0, {0xB9, 91, 40}}, {0, {0xB9, 76, 0}}, {0, {0xB9, 7, 110}}};
    StateBlob saved;
    const std::vector<Message> list = AtRate(in.pattern, kEngineRate);
    host.Play(kEngineRate, 256, {}, 1, nullptr, &saved, moves);
    const Run factory = host.Play(kEngineRate, 256, list, frames);
    const Run restoredA = host.Play(kEngineRate, 256, list, frames, &saved);
    const Run restoredB = host.Play(kEngineRate, 64, list, frames, &saved);
    StateBlob again;
    host.Play(kEngineRate, 256, {}, 1, &saved, &again);
    const bool sameState = again == saved;
    std::printf("state: %zu values saved (%zu bytes); restored twice: %s; state saved again: %s; differs from the factory kit: %s\n",
                saved.size(), saved.empty() ? 0 : saved.begin()->second.value.size(),
                restoredA.left == restoredB.left ? "identical" : "different", sameState ? "the same" : "changed",
                restoredA.left != factory.left ? "yes" : "no");
    Check(!saved.empty() && restoredA.left == restoredB.left && sameState && restoredA.left != factory.left,
          "state round trip");

    // Damaged state: the factory kit and a log line.
    const StateBlob damaged = Damaged(saved);
    const size_t logBefore = LogLines().size();
    const Run afterDamage = host.Play(kEngineRate, 256, list, frames, &damaged);
    const bool logged = Logged(logBefore, "refused");
    std::printf("damaged state: %s; plays the factory kit: %s\n", logged ? "refused with a log line" : "no log line",
                afterDamage.left == factory.left ? "yes" : "no");
    Check(logged && afterDamage.left == factory.left, "damaged state gives the factory kit and a log line");
}

}  // namespace lv2host
