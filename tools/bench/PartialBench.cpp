// Cost of rendering one partial, in nanoseconds per sample: one partial per oscillator type with
// a plain chain, and a worst case with every stage of the chain at work.
#include "tools/bench/BenchPartials.h"
#include "engine/CutoffOffsetTable.h"
#include "engine/NoiseGenerator.h"
#include "engine/PartialVoice.h"
#include "engine/Wavetables.h"
#include "model/VoiceParam.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using bench::AddPoint;
using bench::WorstCase;

constexpr int kBlock = 128;

// Envelopes that hold for ever, filters bypassed.
PartialParam Plain(int type) {
    PartialParam p;
    p.m_type = static_cast<OscillatorType>(type);
    p.m_partialLevel = 1.0;
    AddPoint(p.m_pitchEnv, 0.0, 1.0);
    AddPoint(p.m_oscVcaParam, 0.0, 1.0);
    AddPoint(p.m_vcaParam.m_envParam, 0.0, 1.0);
    return p;
}

// What the partials share: the tables, a cutoff table, a noise block, a shaper canvas.
struct Rig {
    Rig() {
        BuildTables();
        noise.Fill(kBlock);
    }
    std::unique_ptr<PartialVoice> Started(int index, const PartialParam& param, bool pooled) {
        auto voice = std::make_unique<PartialVoice>(index, PartialContext{&table, &noise, &canvas}, pooled);
        voice->SetUp(0, &param);
        voice->Start(0, 100);
        return voice;
    }
    CutoffOffsetTable table;
    NoiseGenerator noise;
    ShaperCanvasSize canvas;
};

void RenderPartial(benchmark::State& state, const PartialParam& param) {
    Rig rig;
    auto voice = rig.Started(0, param, false);
    for (auto _ : state) {
        voice->Render(kBlock);
        benchmark::DoNotOptimize(voice->Block()[kBlock - 1]);
    }
    // CPU time per rendered sample, shown with its unit (ns).
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PartialByType(benchmark::State& state) {
    RenderPartial(state, Plain(static_cast<int>(state.range(0))));
}

// Worst-case partials render as a note's eight do, side by side (PartialVoice::RenderSideBySide,
// in 16-sample pieces as a note renders them); per_sample is the time per partial-sample, the
// note's time divided by eight.
void BM_PartialWorstCase(benchmark::State& state) {
    Rig rig;
    const PartialParam param = WorstCase();
    std::vector<std::unique_ptr<PartialVoice>> voices;
    PartialVoice* partials[kPartialCount];
    for (int k = 0; k < kPartialCount; ++k) {
        voices.push_back(rig.Started(k, param, true));
        partials[k] = voices[k].get();
    }
    for (auto _ : state) {
        for (int done = 0; done < kBlock; done += kEnvelopeStep)
            PartialVoice::RenderSideBySide(partials, kPartialCount, done, kEnvelopeStep);
        benchmark::DoNotOptimize(voices[kPartialCount - 1]->Block()[kBlock - 1]);
    }
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock * kPartialCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PartialByType)->DenseRange(OSC_SINE, OSC_WN2)->ArgName("type");
BENCHMARK(BM_PartialWorstCase);
