// The plugin's process call with the demo pattern, beside the standalone render of the same
// pattern: per host block of 256 frames at 44100 (no conversion) and at 48000 (the engine at
// 44100 and libsoxr), so the converter's share of the time reads as the difference.
#include "offline/OfflineRender.h"
#include "plugin/HostRateSoxr.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 256;

const std::vector<TimedMidiMessage>& Pattern() {
    static const std::vector<TimedMidiMessage> messages = [] {
        std::vector<TimedMidiMessage> list;
        std::string error;
        ReadMidiFileMessages(L"" VANDRA_SOURCE_DIR L"/tools/vandra-render/tests/pattern.mid", list, error);
        return list;
    }();
    return messages;
}

// The standalone render of the pattern (factory kit, two seconds of tail), per 256 frames.
void BM_PatternStandalone(benchmark::State& state) {
    OfflineRenderer renderer(1);
    std::vector<std::wstring> said;
    renderer.LoadKitFile(L"" VANDRA_SOURCE_DIR L"/resources/factory/default.allprm", said);
    MidiFilePlayback playback;
    playback.settings.m_inOmni.store(1);
    playback.tailFrames = 2 * kEngineRate;
    playback.blockFrames = kBlock;
    size_t frames = 0;
    for (auto _ : state) frames += renderer.RenderMidiPcm16(Pattern(), playback).size() / 2;
    // Blocks of 256 frames per run: the time per block is the run's time divided by it.
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(frames) / kBlock, benchmark::Counter::kAvgIterations);
}

// The plugin at a host rate: the pattern's length in host blocks of 256, each a process call.
void PluginPattern(benchmark::State& state, double rate) {
    HostRateInstrument instrument(rate, {}, 1);
    const std::int64_t frames = std::llround((Pattern().back().frame + 2.0 * kEngineRate) * rate / kEngineRate);
    std::vector<float> left(kBlock), right(kBlock);
    PluginOutputs outputs;
    outputs.mainLeft = left.data();
    outputs.mainRight = right.data();
    std::vector<PluginMidiEvent> events;
    long blocks = 0;
    for (auto _ : state) {
        size_t next = 0;
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            events.clear();
            while (next < Pattern().size() && std::llround(Pattern()[next].frame * rate / kEngineRate) < done + kBlock) {
                PluginMidiEvent event;
                event.frame = static_cast<int>(std::llround(Pattern()[next].frame * rate / kEngineRate) - done);
                for (int b = 0; b < 3; ++b) event.bytes[b] = static_cast<std::uint8_t>(Pattern()[next].message >> (8 * b));
                event.size = 3;
                events.push_back(event);
                ++next;
            }
            instrument.Process(kBlock, events.data(), static_cast<int>(events.size()), outputs);
            ++blocks;
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
}
void BM_PluginPattern44100(benchmark::State& state) { PluginPattern(state, 44100.0); }
void BM_PluginPattern48000(benchmark::State& state) { PluginPattern(state, 48000.0); }

}  // namespace

BENCHMARK(BM_PatternStandalone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginPattern44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginPattern48000)->Unit(benchmark::kMillisecond);
