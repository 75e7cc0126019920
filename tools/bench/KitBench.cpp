// Whole kits on one core, as real-time factors: seconds of audio rendered per second of
// processor time (above 1: faster than real time). The worst case has all 16 slots with eight
// worst-case partials that ring out like cymbals, every slot hit on every 1/16 at 120 BPM;
// beside it, the factory kit playing its demo pattern, the load a user meets.
#include "tools/bench/BenchPartials.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "offline/OfflineRender.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 128;
constexpr double kTailSeconds = 3.0;
// A 1/16 at 120 BPM: an eighth of a second.
constexpr double kSixteenthSeconds = 0.125;
// Seconds rendered before the timing starts: by then every slot holds its 16 notes (a slot is
// hit 8 times a second and its notes ring for 3), the pool's 256 are all sounding and every
// further hit fades a slot's oldest note.
constexpr double kLeadInSeconds = 2.5;
constexpr double kTimedSeconds = 2.0;

std::unique_ptr<Kit> WorstCaseKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        VoiceParam& voice = *kit->Voice(slot);
        for (int k = 0; k < kPartialCount; ++k) *voice.Partial(k) = bench::WorstCaseTail(kTailSeconds);
        voice.m_partialParam1.m_ampModSource = 1;
        voice.m_partialParam1.m_amdModDCOffset = 0.5;
    }
    return kit;
}

// Renders the pattern from frame `from` to `to` in 128-frame calls, each with the hits that fall
// in it.
void RenderPattern(KitMixer& mixer, std::int64_t from, std::int64_t to, std::vector<std::int16_t>& out) {
    std::vector<EngineEvent> events;
    events.reserve(kSlotCount);
    const double sixteenth = kSixteenthSeconds * kEngineRate;
    for (std::int64_t at = from; at < to; at += kBlock) {
        events.clear();
        // The hits at or after `at` and before `at + kBlock`: the 1/16 grid rounded to frames.
        const std::int64_t first = static_cast<std::int64_t>(std::ceil(at / sixteenth - 1e-9));
        for (std::int64_t n = first;; ++n) {
            const std::int64_t frame = std::llround(n * sixteenth);
            if (frame >= at + kBlock) break;
            if (frame < at) continue;
            for (int slot = 0; slot < kSlotCount; ++slot)
                events.push_back(EngineEvent::NoteOnAt(static_cast<int>(frame - at), slot, 100));
        }
        mixer.Render(out.data(), kBlock, events.data(), static_cast<int>(events.size()));
    }
}

void BM_KitWorstCase(benchmark::State& state) {
    const std::unique_ptr<Kit> kit = WorstCaseKit();
    std::vector<std::int16_t> out(2 * kBlock);
    const auto leadIn = static_cast<std::int64_t>(kLeadInSeconds * kEngineRate);
    const auto end = leadIn + static_cast<std::int64_t>(kTimedSeconds * kEngineRate);
    int notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->Mixer().AttachKit(kit.get());
        engine->Mixer().Enable();
        RenderPattern(engine->Mixer(), 0, leadIn, out);
        state.ResumeTiming();
        RenderPattern(engine->Mixer(), leadIn, end, out);
        benchmark::DoNotOptimize(out.data());
        notes = engine->Mixer().ActiveNoteCount();
    }
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTimedSeconds,
                                                           benchmark::Counter::kIsRate);
    state.counters["notes"] = notes;
}

// The factory kit and its demo pattern (four bars at 112 BPM with every instrument) with three
// seconds of tail, rendered as vandra-render renders it.
void BM_KitFactoryDemo(benchmark::State& state) {
    std::vector<TimedMidiMessage> demo;
    std::string error;
    if (!ReadMidiFileMessages(L"" VANDRA_SOURCE_DIR L"/docs/factory-kit/demo.mid", demo, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    OfflineRenderer renderer(1);
    std::vector<std::wstring> said;
    if (!renderer.LoadKitFile(L"" VANDRA_SOURCE_DIR L"/resources/factory/default.allprm", said)) {
        state.SkipWithError("the factory kit did not load");
        return;
    }
    MidiFilePlayback playback;
    playback.settings.m_inOmni.store(1);
    playback.tailFrames = 3 * kEngineRate;
    playback.blockFrames = kBlock;
    double seconds = 0.0;
    for (auto _ : state) seconds += static_cast<double>(renderer.RenderMidiPcm16(demo, playback).size() / 2) / kEngineRate;
    state.counters["realtime_factor"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_KitWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitFactoryDemo)->Unit(benchmark::kMillisecond);
