// Cost of the kit mixer's render call per 128-frame block: the default instrument, a worst-case
// instrument (eight partials with every stage of the chain at work), and how many worst-case
// notes one core renders within the real-time budget of a 128-frame block.
#include "tools/bench/BenchPartials.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 128;
constexpr double kBudgetSeconds = kBlock / double(kEngineRate);  // 2.9 ms

// A kit whose slot 0 is the default instrument and slot 1 the worst case: eight never-ending
// worst-case partials, partial 1 amplitude-modulated by partial 2.
std::unique_ptr<Kit> BenchKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    VoiceParam& worst = *kit->Voice(1);
    for (int k = 0; k < kPartialCount; ++k) *worst.Partial(k) = bench::WorstCase();
    worst.m_partialParam1.m_ampModSource = 1;
    worst.m_partialParam1.m_amdModDCOffset = 0.5;
    return kit;
}

struct BenchMixer {
    explicit BenchMixer(int notes, int slot) : kit(BenchKit()), engine(std::make_unique<Engine>()), mixer(&engine->Mixer()) {
        mixer->AttachKit(kit.get());
        mixer->Enable();
        for (int n = 0; n < notes; ++n) mixer->NoteOn(slot, 100);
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

// One note-on of the worst-case instrument on the calling thread: the copy of the voice under the
// kit lock, the set-up of its eight partials and the append to the list. The notes pile up, so
// every so often a fresh mixer replaces the full one, outside the timing.
void BM_NoteOn(benchmark::State& state) {
    constexpr int kNotesPerMixer = 32;
    auto bench = std::make_unique<BenchMixer>(0, 1);
    int notes = 0;
    for (auto _ : state) {
        bench->mixer->NoteOn(1, 100);
        if (++notes == kNotesPerMixer) {
            state.PauseTiming();
            bench.reset();
            bench = std::make_unique<BenchMixer>(0, 1);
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

}  // namespace

BENCHMARK(BM_MixerBlockDefaultInstrument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerBlockWorstCaseInstrument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerWorstCaseNotesWithinBudget)->Iterations(1)->Unit(benchmark::kMillisecond);
