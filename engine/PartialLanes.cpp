#include "engine/PartialLanes.h"

#include "engine/PartialVoice.h"
#include "model/VoiceParam.h"

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "engine/PartialLanesKernel.h"

namespace {

// Two doubles: what every x86-64 processor has and what the 32-bit builds compute with.
struct Sse2 {
    using T = __m128d;
    static constexpr int kWidth = 2;
    static T Load(const double* p) { return _mm_load_pd(p); }
    static void Store(double* p, T x) { _mm_store_pd(p, x); }
    static T Add(T a, T b) { return _mm_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm_mul_pd(a, b); }
    static T Gather(double* const* p, int k) { return _mm_set_pd(p[1][k], p[0][k]); }
    // x - x is 0 exactly for a finite x, NaN for an infinite one or NaN.
    static T FiniteOrZero(T x) { return _mm_and_pd(x, _mm_cmpeq_pd(_mm_sub_pd(x, x), _mm_setzero_pd())); }
    static void Scatter(double* const* p, int k, T x) {
        _mm_storel_pd(p[0] + k, x);
        _mm_storeh_pd(p[1] + k, x);
    }
    static T Shape(const WaveShaper::Table* const* tables, T x) {
        return _mm_set_pd(WaveShaper::Process(*tables[1], _mm_cvtsd_f64(_mm_unpackhi_pd(x, x))),
                          WaveShaper::Process(*tables[0], _mm_cvtsd_f64(x)));
    }
};

}  // namespace
#endif

namespace PartialLanes {

// The four-lane loop, in PartialLanesAvx2.cpp; only called where the lanes use AVX2.
void RenderChainAvx2(PartialVoice* const* partials, int kind, int offset, int n);
void ShapeAvx2(const WaveShaper::Table* const* tables, const double* in, double* out);
bool Avx2Compiled();

}  // namespace PartialLanes

namespace {

bool DetectAvx2() {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return PartialLanes::Avx2Compiled() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Decided before main, so that the audio thread never waits on a first-use guard.
const bool kHasAvx2 = DetectAvx2();
std::atomic<bool> g_forceSse2{false};

}  // namespace

namespace PartialLanes {

bool HasAvx2() { return kHasAvx2; }

bool UsesAvx2() { return kHasAvx2 && !g_forceSse2.load(std::memory_order_relaxed); }

void ForceSse2(bool force) { g_forceSse2.store(force, std::memory_order_relaxed); }

int Width() {
#if defined(__SSE2__)
    return UsesAvx2() ? 4 : 2;
#else
    return 1;
#endif
}

bool RenderChain(PartialVoice* const* partials, int width, int kind, int offset, int n) {
    // Audio thread.
    if (kind < 0 || kind > 15 || width < 2 || width > Width()) return false;
    if (width != 2 && width != 4) return false;
    // The lanes take every stage's steps at the same samples, and the amp stages' plain ramps.
    const int step = partials[0]->m_vca.m_player.SamplesBeforeStep();
    for (int l = 0; l < width; ++l) {
        const PartialVoice& p = *partials[l];
        if (p.m_oscAmp.m_truncating || p.m_vca.m_truncating) return false;
        if (p.m_oscAmp.m_player.SamplesBeforeStep() != step || p.m_vca.m_player.SamplesBeforeStep() != step) return false;
        if ((kind & 8) && p.m_vcf.m_envelope.SamplesBeforeStep() != step) return false;
    }
#if defined(__SSE2__)
    if (width == 2)
        ChainOfKind<Sse2>(partials, kind, offset, n);
    else
        RenderChainAvx2(partials, kind, offset, n);
    return true;
#else
    return false;
#endif
}

bool Shape(const WaveShaper::Table* const* tables, const double* in, double* out, int width) {
#if defined(__SSE2__)
    if (width == 2) {
        _mm_storeu_pd(out, Sse2::Shape(tables, _mm_loadu_pd(in)));
        return true;
    }
    if (width == 4 && UsesAvx2()) {
        ShapeAvx2(tables, in, out);
        return true;
    }
#endif
    return false;
}

}  // namespace PartialLanes
