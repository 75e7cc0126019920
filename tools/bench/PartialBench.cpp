// Cost of rendering one partial, in nanoseconds per sample: one partial per oscillator type with
// a plain chain, and a worst case with every stage of the chain at work.
#include "engine/CutoffOffsetTable.h"
#include "engine/NoiseGenerator.h"
#include "engine/PartialVoice.h"
#include "engine/Wavetables.h"
#include "model/VoiceParam.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kBlock = 128;

void AddPoint(EnvParam& env, double seconds, double value, bool sustain = false) {
    env.m_controlPoints.AddPoint(seconds, value, 0, 0)->Sustain = sustain ? 1 : 0;
    env.m_controlPoints.MarkRelease();
}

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

// Serial biquads and shaper active, resonant filter active, every envelope moving and then
// decaying at its sustain point, so the partial never ends.
PartialParam WorstCase() {
    PartialParam p;
    p.m_type = OSC_SQUARE;
    p.m_duty = 0.3;
    p.m_detune = 7.0;
    p.m_partialLevel = 0.8;
    p.m_filterConnection = FILTER_SERIAL;
    p.m_biquad1.m_bThru = false;
    p.m_biquad1.m_type = BIQUAD_PEAKING;
    p.m_biquad1.m_freq = 800.0;
    p.m_biquad1.m_gain = 2.0;
    p.m_biquad2.m_bThru = false;
    p.m_biquad2.m_type = BIQUAD_LPF;
    p.m_biquad2.m_freq = 5000.0;
    p.m_waveShaping.m_bThru = false;
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {-0.4, -0.8}, {0.4, 0.8}, {1.0, 1.0}})
        p.m_waveShaping.m_controlPoints.AddPoint(x, y, 0, 0);
    p.m_vcfParam.m_bThru = false;
    p.m_vcfParam.m_resonance = 4.0;
    p.m_vcfParam.m_offsetFreq = 300.0;
    p.m_vcfParam.m_velocityDepth = 0.7;
    for (EnvParam* env : {&p.m_pitchEnv, &p.m_oscVcaParam, &p.m_vcfParam.m_VCFFcEnv,
                          &p.m_vcaParam.m_envParam}) {
        AddPoint(*env, 0.0, 2.0);
        AddPoint(*env, 0.05, 1.0);
        AddPoint(*env, 0.2, 0.7, true);
        AddPoint(*env, 0.5, 0.0);
    }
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
