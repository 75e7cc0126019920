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

void RenderPartial(benchmark::State& state, const PartialParam& param) {
    BuildTables();
    CutoffOffsetTable table;
    NoiseGenerator noise;
    noise.Fill(kBlock);
    ShaperCanvasSize canvas;
    const PartialContext context{&table, &noise, &canvas};
    auto voice = std::make_unique<PartialVoice>(0, context);
    voice->SetUp(0, &param);
    voice->Start(0, 100);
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

void BM_PartialWorstCase(benchmark::State& state) { RenderPartial(state, WorstCase()); }

}  // namespace

BENCHMARK(BM_PartialByType)->DenseRange(OSC_SINE, OSC_WN2)->ArgName("type");
BENCHMARK(BM_PartialWorstCase);
