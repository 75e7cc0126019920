// The four-lane loop of PartialLanes. The project's headers come first and keep the program's
// instruction set; only what follows the target line may use AVX2 (without FMA), so no inline
// function shared with other files is ever compiled for AVX2.
#include "engine/PartialLanes.h"
#include "engine/PartialVoice.h"
#include "engine/WaveShaper.h"
#include "model/VoiceParam.h"

#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

#include "engine/PartialLanesKernel.h"

namespace {

struct Avx2 {
    using T = __m256d;
    static constexpr int kWidth = 4;
    static T Load(const double* p) { return _mm256_load_pd(p); }
    static void Store(double* p, T x) { _mm256_store_pd(p, x); }
    static T Add(T a, T b) { return _mm256_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static T Gather(double* const* p, int k) { return _mm256_set_pd(p[3][k], p[2][k], p[1][k], p[0][k]); }
    // x - x is 0 exactly for a finite x, NaN for an infinite one or NaN.
    static T FiniteOrZero(T x) {
        return _mm256_and_pd(x, _mm256_cmp_pd(_mm256_sub_pd(x, x), _mm256_setzero_pd(), _CMP_EQ_OQ));
    }
    static void Scatter(double* const* p, int k, T x) {
        const __m128d low = _mm256_castpd256_pd128(x);
        const __m128d high = _mm256_extractf128_pd(x, 1);
        _mm_storel_pd(p[0] + k, low);
        _mm_storeh_pd(p[1] + k, low);
        _mm_storel_pd(p[2] + k, high);
        _mm_storeh_pd(p[3] + k, high);
    }
    // Each lane reads its own table: one lane at a time (a gather of the four is slower).
    static T Shape(const WaveShaper::Table* const* tables, T x) {
        const __m128d low = _mm256_castpd256_pd128(x);
        const __m128d high = _mm256_extractf128_pd(x, 1);
        return _mm256_set_pd(WaveShaper::Process(*tables[3], _mm_cvtsd_f64(_mm_unpackhi_pd(high, high))),
                             WaveShaper::Process(*tables[2], _mm_cvtsd_f64(high)),
                             WaveShaper::Process(*tables[1], _mm_cvtsd_f64(_mm_unpackhi_pd(low, low))),
                             WaveShaper::Process(*tables[0], _mm_cvtsd_f64(low)));
    }
};

}  // namespace

namespace PartialLanes {

// Audio thread, only where the processor has AVX2.
void RenderChainAvx2(PartialVoice* const* partials, int kind, int offset, int n) {
    ChainOfKind<Avx2>(partials, kind, offset, n);
}

}  // namespace PartialLanes

#pragma GCC pop_options

namespace PartialLanes {
bool Avx2Compiled() { return true; }
}  // namespace PartialLanes

#else

namespace PartialLanes {
void RenderChainAvx2(PartialVoice* const*, int, int, int) {}
bool Avx2Compiled() { return false; }
}  // namespace PartialLanes

#endif
