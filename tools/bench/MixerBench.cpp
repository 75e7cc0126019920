// Cost of the kit mixer's render call per 128-frame block: the default instrument, a worst-case
// instrument (eight partials with every stage of the chain at work), and how many worst-case
// notes one core renders within the real-time budget of a 128-frame block.
#include "tools/bench/BenchPartials.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kBlock = 128;
constexpr double kBudgetSeconds = kBlock / double(kEngineRate);  // 2.9 ms

// The default instrument in every slot.
std::unique_ptr<Kit> DefaultInstrumentKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    return kit;
}

// A kit whose slot 0 is the default instrument and slots 1 to 15 the worst case: eight
// never-ending worst-case partials, partial 1 amplitude-modulated by partial 2.
std::unique_ptr<Kit> BenchKit() {
    auto kit = DefaultInstrumentKit();
    for (int slot = 1; slot < kSlotCount; ++slot) {
        VoiceParam& worst = *kit->Voice(slot);
        for (int k = 0; k < kPartialCount; ++k) *worst.Partial(k) = bench::WorstCase();
        worst.m_partialParam1.m_ampModSource = 1;
        worst.m_partialParam1.m_amdModDCOffset = 0.5;
    }
    return kit;
}

// The slot of the n-th of many worst-case notes: they go round slots 1 to 15, so that up to 240
// of them sound at once (a slot plays at most 16 notes; more would fade the slot's oldest).
int WorstCaseSlot(int n) { return 1 + n % (kSlotCount - 1); }

struct BenchMixer {
    // notes notes of slot (of the worst case: spread as WorstCaseSlot says).
    BenchMixer(int notes, int slot, std::unique_ptr<Kit> benchKit = BenchKit())
        : kit(std::move(benchKit)), engine(std::make_unique<Engine>()), mixer(&engine->Mixer()) {
        mixer->AttachKit(kit.get());
        mixer->Enable();
        for (int n = 0; n < notes; ++n) mixer->NoteOn(slot == 1 ? WorstCaseSlot(n) : slot, 100);
    }
    void RenderBlock() { mixer->Render(out.data(), kBlock); }

    std::unique_ptr<Kit> kit;
    std::unique_ptr<Engine> engine;
    KitMixer* mixer;
    std::vector<std::int16_t> out = std::vector<std::int16_t>(2 * kBlock);
};

void RenderInstrument(benchmark::State& state, int slot) {
    BenchMixer bench(1, slot);
    for (auto _ : state) {
        bench.RenderBlock();
        benchmark::DoNotOptimize(bench.out[2 * kBlock - 1]);
        if (bench.mixer->ActiveNoteCount() == 0) {  // the default note ends after two seconds
            state.PauseTiming();
            bench.mixer->NoteOn(slot, 100);
            state.ResumeTiming();
        }
    }
}

void BM_MixerBlockDefaultInstrument(benchmark::State& state) { RenderInstrument(state, 0); }

// One note-on of the worst-case instrument where it now happens, inside the render call: a
// one-frame call of a mixer that is not enabled (so that no note renders) with the note-on as its
// event takes the slot's snapshot, sets up the eight partials of a pooled note and links it. The
// notes pile up, so every so often a fresh mixer replaces the full one, outside the timing.
void BM_NoteOn(benchmark::State& state) {
    constexpr int kNotesPerMixer = 2 * PlayRules::kMaxPolyphony;
    const std::unique_ptr<Kit> kit = BenchKit();
    const auto quietMixer = [&kit] {
        auto engine = std::make_unique<Engine>();
        engine->Mixer().AttachKit(kit.get());
        return engine;
    };
    std::unique_ptr<Engine> quiet = quietMixer();
    // Two worst-case slots by turns, sixteen notes each: no slot passes its polyphony, so no
    // note-on fades an earlier note.
    const EngineEvent noteOns[] = {EngineEvent::NoteOnAt(0, 1, 100), EngineEvent::NoteOnAt(0, 2, 100)};
    float left = 0.0f, right = 0.0f;
    int notes = 0;
    for (auto _ : state) {
        quiet->Mixer().Render(&left, &right, 1, &noteOns[notes % 2], 1);
        if (++notes == kNotesPerMixer) {
            state.PauseTiming();
            quiet = quietMixer();
            notes = 0;
            state.ResumeTiming();
        }
    }
}

// A 128-frame render call with no note sounding: what the audio thread costs at rest, also as a
// percentage of the block's real-time budget.
void BM_MixerIdle(benchmark::State& state) {
    BenchMixer bench(0, 1);
    for (auto _ : state) {
        bench.RenderBlock();
        benchmark::DoNotOptimize(bench.out[2 * kBlock - 1]);
    }
    state.counters["budget_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBudgetSeconds / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_MixerBlockWorstCaseInstrument(benchmark::State& state) { RenderInstrument(state, 1); }

// Processor seconds one core spends on a 128-frame block with the given number of worst-case
// notes (processor time, so that other programs on a shared machine do not count).
double SecondsPerBlock(int notes) {
    BenchMixer bench(notes, 1);
    for (int b = 0; b < 8; ++b) bench.RenderBlock();
    constexpr int kBlocks = 128;
    const std::clock_t start = std::clock();
    for (int b = 0; b < kBlocks; ++b) bench.RenderBlock();
    benchmark::DoNotOptimize(bench.out[0]);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / kBlocks;
}

// The largest number of simultaneous worst-case notes whose 128-frame block still renders within
// the block's real-time budget: doubling, then bisection.
void BM_MixerWorstCaseNotesWithinBudget(benchmark::State& state) {
    int fits = 0;
    for (auto _ : state) {
        int low = 0;
        int high = 1;
        while (SecondsPerBlock(high) <= kBudgetSeconds) {
            low = high;
            high *= 2;
        }
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            (SecondsPerBlock(middle) <= kBudgetSeconds ? low : high) = middle;
        }
        fits = low;
    }
    state.counters["notes"] = fits;
}

// Processor seconds of one 128-frame call of a mixer of the default instrument and of the second
// of calls after it. flood: the call carries 10 000 note-ons spread over its frames into a mixer
// whose pool is full already; otherwise it carries none.
double SecondsOfCallAndNextSecond(bool flood) {
    // Sixteen notes of the default instrument on every slot fill the pool; every note of the
    // storm then fades its slot's oldest (its polyphony) and steals the pool's oldest.
    BenchMixer bench(0, 0, DefaultInstrumentKit());
    std::vector<EngineEvent> fill, storm;
    for (int n = 0; n < KitMixer::kNotePoolCapacity; ++n) fill.push_back(EngineEvent::NoteOnAt(0, n % kSlotCount, 100));
    for (int n = 0; n < 10000; ++n) storm.push_back(EngineEvent::NoteOnAt(n % kBlock, n % kSlotCount, 100));
    bench.mixer->Render(bench.out.data(), kBlock, fill.data(), static_cast<int>(fill.size()));
    const std::clock_t start = std::clock();
    if (flood)
        bench.mixer->Render(bench.out.data(), kBlock, storm.data(), static_cast<int>(storm.size()));
    else
        bench.RenderBlock();
    for (int b = 0; b < kEngineRate / kBlock; ++b) bench.RenderBlock();
    benchmark::DoNotOptimize(bench.out[0]);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// A flood of note-ons must not stall the audio thread: the call that carries 10 000 of them and
// the second after it, against the same with the pool full of sounding notes and no flood. The
// `flood_ratio` column is that ratio (at most 2 is the bar).
void BM_NoteFloodAgainstFullPool(benchmark::State& state) {
    double flood = 0.0, full = 0.0;
    for (auto _ : state) {
        flood += SecondsOfCallAndNextSecond(true);
        full += SecondsOfCallAndNextSecond(false);
    }
    state.counters["flood_ratio"] = flood / full;
}

}  // namespace

BENCHMARK(BM_MixerBlockDefaultInstrument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerBlockWorstCaseInstrument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerWorstCaseNotesWithinBudget)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoteFloodAgainstFullPool)->Iterations(5)->Unit(benchmark::kMillisecond);
