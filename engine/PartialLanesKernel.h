// The lanes' loop of PartialLanes, for one vector type V (included by PartialLanes.cpp for SSE2
// and by PartialLanesAvx2.cpp for AVX2, each with its own V). Everything here has internal
// linkage, so the two instruction sets never meet in one symbol.
//
// Threads: audio thread only; no allocation.
#pragma once

#include "engine/PartialVoice.h"
#include "engine/WaveShaper.h"
#include "model/VoiceParam.h"

namespace {

// Per lane: the biquad's coefficients and history, as BiquadFilter::Process uses them.
template <class V>
struct LaneBiquad {
    using T = typename V::T;
    T b0, b1, b2, a1, a2, gain, x1, x2, y1, y2;

    template <class Get>
    static T Gather(PartialVoice* const* p, Get get) {
        alignas(64) double values[V::kWidth];
        for (int l = 0; l < V::kWidth; ++l) values[l] = get(p[l]);
        return V::Load(values);
    }
    void Load(PartialVoice* const* p, BiquadFilter PartialVoice::*filter) {
        b0 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_coefficients.m_b0; });
        b1 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_coefficients.m_b1; });
        b2 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_coefficients.m_b2; });
        a1 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_coefficients.m_a1; });
        a2 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_coefficients.m_a2; });
        gain = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_outputGain; });
        x1 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_x1; });
        x2 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_x2; });
        y1 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_y1; });
        y2 = Gather(p, [filter](PartialVoice* v) { return (v->*filter).m_y2; });
    }
    void Store(PartialVoice* const* p, BiquadFilter PartialVoice::*filter) const {
        alignas(64) double values[4][V::kWidth];
        V::Store(values[0], x1);
        V::Store(values[1], x2);
        V::Store(values[2], y1);
        V::Store(values[3], y2);
        for (int l = 0; l < V::kWidth; ++l) {
            BiquadFilter& f = p[l]->*filter;
            f.m_x1 = values[0][l];
            f.m_x2 = values[1][l];
            f.m_y1 = values[2][l];
            f.m_y2 = values[3][l];
        }
    }
    // BiquadFilter::Process, term by term in its order.
    T Process(T x) {
        const T y = V::Sub(V::Sub(V::Add(V::Add(V::Mul(b0, x), V::Mul(b1, x1)), V::Mul(b2, x2)), V::Mul(a1, y1)),
                           V::Mul(a2, y2));
        y2 = y1;
        x2 = x1;
        x1 = x;
        y1 = y;
        return V::Mul(y, gain);
    }
};

// Per lane: an amp stage's ramp over one run, as AmpStage::Apply computes it while not
// truncating.
template <class V, bool kFiniteOnly>
struct LaneAmp {
    using T = typename V::T;
    T depth, level, increment, fade;

    void Load(PartialVoice* const* p, AmpStage PartialVoice::*stage) {
        depth = LaneBiquad<V>::Gather(p, [stage](PartialVoice* v) { return (v->*stage).m_depth; });
        level = LaneBiquad<V>::Gather(p, [stage](PartialVoice* v) { return (v->*stage).m_level; });
        increment = LaneBiquad<V>::Gather(p, [stage](PartialVoice* v) { return (v->*stage).m_increment; });
        fade = LaneBiquad<V>::Gather(p, [stage](PartialVoice* v) { return (v->*stage).m_fade; });
    }
    void Store(PartialVoice* const* p, AmpStage PartialVoice::*stage) const {
        alignas(64) double values[V::kWidth];
        V::Store(values, level);
        for (int l = 0; l < V::kWidth; ++l) (p[l]->*stage).SetLevel(values[l]);
    }
    // depth x level x L x fade x sample, left to right; a result that is not finite gives 0.
    T Apply(T x, T L) {
        T y = V::Mul(V::Mul(V::Mul(V::Mul(depth, level), L), fade), x);
        if (kFiniteOnly) y = V::FiniteOrZero(y);
        level = V::Add(level, increment);
        return y;
    }
};

// PartialVoice::RenderChain of V::kWidth partials with the given filters on, sample by sample in
// each lane: the OSC amp stage, the serial bank's RunSerial, ResonantFilter::Process and the VCA
// stage (no amp stage truncating, every stage stepping at the same samples: checked by the caller).
template <class V, bool kBiquad1, bool kShaper, bool kBiquad2, bool kVcf>
void ChainLanes(PartialVoice* const* p, int offset, int n) {
    using T = typename V::T;
    constexpr int W = V::kWidth;
    double* blocks[W];
    const WaveShaper::Table* tables[W];
    for (int l = 0; l < W; ++l) {
        blocks[l] = p[l]->m_block.data() + offset;
        tables[l] = p[l]->m_shaperTable;
    }
    LaneBiquad<V> b1, b2;
    if (kBiquad1) b1.Load(p, &PartialVoice::m_biquad1);
    if (kBiquad2) b2.Load(p, &PartialVoice::m_biquad2);
    const T one = LaneBiquad<V>::Gather(p, [](PartialVoice*) { return 1.0; });
    const T partialLevel =
        LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return LimitEnvelopeValue(v->m_param->m_partialLevel); });
    for (int i = 0; i < n;) {
        int run = n - i;
        for (int l = 0; l < W; ++l) {
            run = p[l]->m_oscAmp.BeginRun(i, n);
            p[l]->m_vca.BeginRun(i, n);
            if (kVcf) p[l]->m_vcf.BeginRun(i, n);
        }
        LaneAmp<V, false> oscAmp;
        LaneAmp<V, true> vca;
        oscAmp.Load(p, &PartialVoice::m_oscAmp);
        vca.Load(p, &PartialVoice::m_vca);
        T low{}, band{}, f{}, q{}, fStep{};
        if (kVcf) {
            low = LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return v->m_vcf.m_low; });
            band = LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return v->m_vcf.m_band; });
            f = LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return v->m_vcf.m_f; });
            q = LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return v->m_vcf.m_q; });
            fStep = LaneBiquad<V>::Gather(p, [](PartialVoice* v) { return v->m_vcf.m_fStep; });
        }
        for (int k = i; k < i + run; ++k) {
            T x = oscAmp.Apply(V::Gather(blocks, k), one);
            if (kBiquad1) x = b1.Process(x);
            // Each lane reads its own table: one lane at a time.
            if (kShaper) x = V::Shape(tables, x);
            if (kBiquad2) x = b2.Process(x);
            if (kVcf) {
                low = V::Add(low, V::Mul(f, band));
                const T high = V::Sub(V::Sub(x, low), V::Mul(q, band));
                band = V::Add(band, V::Mul(f, high));
                x = low;
                f = V::Add(f, fStep);
            }
            V::Scatter(blocks, k, vca.Apply(x, partialLevel));
        }
        oscAmp.Store(p, &PartialVoice::m_oscAmp);
        vca.Store(p, &PartialVoice::m_vca);
        if (kVcf) {
            alignas(64) double values[3][W];
            V::Store(values[0], low);
            V::Store(values[1], band);
            V::Store(values[2], f);
            for (int l = 0; l < W; ++l) {
                p[l]->m_vcf.m_low = values[0][l];
                p[l]->m_vcf.m_band = values[1][l];
                p[l]->m_vcf.m_f = values[2][l];
            }
        }
        i += run;
    }
    if (kBiquad1) b1.Store(p, &PartialVoice::m_biquad1);
    if (kBiquad2) b2.Store(p, &PartialVoice::m_biquad2);
    for (int l = 0; l < W; ++l) p[l]->m_finished = p[l]->m_vca.IsFinished();
}

// The kind's loop (PartialVoice::LaneKind 0..15).
template <class V>
void ChainOfKind(PartialVoice* const* p, int kind, int offset, int n) {
    switch (kind) {
    case 0: ChainLanes<V, false, false, false, false>(p, offset, n); break;
    case 1: ChainLanes<V, false, false, true, false>(p, offset, n); break;
    case 2: ChainLanes<V, false, true, false, false>(p, offset, n); break;
    case 3: ChainLanes<V, false, true, true, false>(p, offset, n); break;
    case 4: ChainLanes<V, true, false, false, false>(p, offset, n); break;
    case 5: ChainLanes<V, true, false, true, false>(p, offset, n); break;
    case 6: ChainLanes<V, true, true, false, false>(p, offset, n); break;
    case 7: ChainLanes<V, true, true, true, false>(p, offset, n); break;
    case 8: ChainLanes<V, false, false, false, true>(p, offset, n); break;
    case 9: ChainLanes<V, false, false, true, true>(p, offset, n); break;
    case 10: ChainLanes<V, false, true, false, true>(p, offset, n); break;
    case 11: ChainLanes<V, false, true, true, true>(p, offset, n); break;
    case 12: ChainLanes<V, true, false, false, true>(p, offset, n); break;
    case 13: ChainLanes<V, true, false, true, true>(p, offset, n); break;
    case 14: ChainLanes<V, true, true, false, true>(p, offset, n); break;
    default: ChainLanes<V, true, true, true, true>(p, offset, n); break;
    }
}

}  // namespace
