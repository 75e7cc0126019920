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
    // WaveShaper::Process in four lanes at once, each lane reading its own table (one load at a
    // time: a gather instruction is slower): the same comparisons decide, the same interpolation
    // computes.
    static T Shape(const WaveShaper::Table* const* tables, T x) {
        const T one = _mm256_set1_pd(1.0);
        const T minusOne = _mm256_set1_pd(-1.0);
        const T b = _mm256_mul_pd(_mm256_add_pd(x, one), _mm256_set1_pd(50.0));
        const __m128i m = _mm256_cvttpd_epi32(b);
        const __m128i below100 = _mm_cmplt_epi32(m, _mm_set1_epi32(100));
        const T inside = _mm256_and_pd(_mm256_cmp_pd(x, minusOne, _CMP_GT_OQ), _mm256_cmp_pd(x, one, _CMP_LT_OQ));
        // Lanes outside the table read its first entries, which the choices below then replace.
        const __m128i use = _mm_and_si128(below100, _mm256_cvtpd_epi32(_mm256_and_pd(inside, one)));
        alignas(16) int entry[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_and_si128(m, _mm_cmpeq_epi32(use, _mm_set1_epi32(1))));
        const T low = _mm256_set_pd((*tables[3])[entry[3]], (*tables[2])[entry[2]], (*tables[1])[entry[1]], (*tables[0])[entry[0]]);
        const T high = _mm256_set_pd((*tables[3])[entry[3] + 1], (*tables[2])[entry[2] + 1], (*tables[1])[entry[1] + 1],
                                     (*tables[0])[entry[0] + 1]);
        T y = _mm256_add_pd(low, _mm256_mul_pd(_mm256_sub_pd(high, low), _mm256_sub_pd(b, _mm256_cvtepi32_pd(m))));
        // The choices of WaveShaper::Process, the first that holds winning: x >= 1, x <= -1, not a
        // number, the end of the table.
        const T atEnd = _mm256_andnot_pd(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(below100)), inside);
        y = _mm256_blendv_pd(y, one, atEnd);
        y = _mm256_blendv_pd(y, _mm256_setzero_pd(), _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
        y = _mm256_blendv_pd(y, minusOne, _mm256_cmp_pd(x, minusOne, _CMP_LE_OQ));
        return _mm256_blendv_pd(y, one, _mm256_cmp_pd(x, one, _CMP_GE_OQ));
    }
};

}  // namespace

namespace PartialLanes {

// Audio thread, only where the processor has AVX2.
void RenderChainAvx2(PartialVoice* const* partials, int kind, int offset, int n) {
    ChainOfKind<Avx2>(partials, kind, offset, n);
}

// Only where the processor has AVX2.
void ShapeAvx2(const WaveShaper::Table* const* tables, const double* in, double* out) {
    _mm256_storeu_pd(out, Avx2::Shape(tables, _mm256_loadu_pd(in)));
}

}  // namespace PartialLanes

#pragma GCC pop_options

namespace PartialLanes {
bool Avx2Compiled() { return true; }
}  // namespace PartialLanes

#else

namespace PartialLanes {
void RenderChainAvx2(PartialVoice* const*, int, int, int) {}
void ShapeAvx2(const WaveShaper::Table* const*, const double*, double*) {}
bool Avx2Compiled() { return false; }
}  // namespace PartialLanes

#endif
