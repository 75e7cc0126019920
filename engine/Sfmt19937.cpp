/*
 * Produces pseudo-random words by refilling a whole 624-word state at once, which Next32 then
 * hands out word by word. The constructor picks the scalar or SSE2 refill and seeds through
 * InitByArray, which marks the state as used up and ends in CertifyPeriod, so the first read
 * regenerates. Both refills apply the same recursion in place over 156 blocks and must stay
 * bit-identical, or the sequence would depend on the processor.
 */
#include "engine/Sfmt19937.h"

#include <cstring>

#if defined(__SSE2__)
#include <cpuid.h>
#include <emmintrin.h>
#define VANDRA_SFMT_SSE2 1
#endif

namespace {

constexpr int kBlocks = Sfmt19937::kStateWords / 4;  // 128-bit blocks
constexpr int kPos1 = 122;
constexpr int kSl1 = 18;
constexpr int kSl2 = 1;  // bytes
constexpr int kSr1 = 11;
constexpr int kSr2 = 1;  // bytes
constexpr uint32_t kMask[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
constexpr uint32_t kParity[4] = {0x00000001U, 0x00000000U, 0x00000000U, 0x13c9e684U};

// 128-bit shifts by whole bytes of four little-endian 32-bit words.
void ShiftRight128(uint32_t out[4], const uint32_t in[4], int bytes) {
    const uint64_t high = (uint64_t(in[3]) << 32) | in[2];
    const uint64_t low = (uint64_t(in[1]) << 32) | in[0];
    const uint64_t outHigh = high >> (bytes * 8);
    // The lowest bytes of the high half move into the top of the low half. bytes must be 1 to 7: 0
    // or 8 would shift a 64-bit value by 64, which is undefined.
    const uint64_t outLow = (low >> (bytes * 8)) | (high << (64 - bytes * 8));
    out[0] = uint32_t(outLow);
    out[1] = uint32_t(outLow >> 32);
    out[2] = uint32_t(outHigh);
    out[3] = uint32_t(outHigh >> 32);
}

void ShiftLeft128(uint32_t out[4], const uint32_t in[4], int bytes) {
    const uint64_t high = (uint64_t(in[3]) << 32) | in[2];
    const uint64_t low = (uint64_t(in[1]) << 32) | in[0];
    const uint64_t outHigh = (high << (bytes * 8)) | (low >> (64 - bytes * 8));
    const uint64_t outLow = low << (bytes * 8);
    out[0] = uint32_t(outLow);
    out[1] = uint32_t(outLow >> 32);
    out[2] = uint32_t(outHigh);
    out[3] = uint32_t(outHigh >> 32);
}

// r may be the same block as a: both byte shifts are taken first, and each word of a is read
// before that word of r is written.
void Recursion(uint32_t r[4], const uint32_t a[4], const uint32_t b[4], const uint32_t c[4],
               const uint32_t d[4]) {
    uint32_t x[4];
    uint32_t y[4];
    ShiftLeft128(x, a, kSl2);
    ShiftRight128(y, c, kSr2);
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] ^ x[i] ^ ((b[i] >> kSr1) & kMask[i]) ^ y[i] ^ (d[i] << kSl1);
}

uint32_t Mix1(uint32_t x) { return (x ^ (x >> 27)) * 1664525U; }
uint32_t Mix2(uint32_t x) { return (x ^ (x >> 27)) * 1566083941U; }

bool ProcessorHasSse2() {
#if defined(VANDRA_SFMT_SSE2)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & (1U << 26)) != 0;
#else
    return false;
#endif
}

}  // namespace

// Before C++17, a static constexpr array passed by pointer needs this definition outside the
// class.
constexpr uint32_t Sfmt19937::kProgramKey[4];

Sfmt19937::Sfmt19937(Regeneration regeneration) {
    switch (regeneration) {
    case Regeneration::Scalar: m_vector = false; break;
    case Regeneration::Vector: m_vector = VectorRegenerationAvailable(); break;
    case Regeneration::Automatic: m_vector = VectorRegenerationAvailable() && ProcessorHasSse2(); break;
    }
    InitByArray(kProgramKey, 4);
}

bool Sfmt19937::VectorRegenerationAvailable() {
#if defined(VANDRA_SFMT_SSE2)
    return true;
#else
    return false;
#endif
}

void Sfmt19937::InitByArray(const uint32_t* key, int keyLength) {
    constexpr int size = kStateWords;
    constexpr int lag = 11;
    // (624 - 11) / 2 = 306, so a step at word i also changes words i + 306 and i + 317, wrapping
    // at 624.
    constexpr int mid = (size - lag) / 2;
    if (keyLength < 0 || key == nullptr) keyLength = 0;
    uint32_t* s = State();
    // The fixed fill wipes the previous state, so reseeding with the same key repeats the same
    // sequence.
    std::memset(s, 0x8b, kStateWords * sizeof(uint32_t));

    // Enough steps for every key word and every state word. The 4-word program key gives 624;
    // after the first step 623 remain, 4 with a key word and 619 without.
    int count = keyLength + 1 > size ? keyLength + 1 : size;
    uint32_t r = Mix1(s[0] ^ s[mid] ^ s[size - 1]);
    s[mid] += r;
    r += uint32_t(keyLength);
    s[mid + lag] += r;
    s[0] = r;
    --count;
    int i = 1;
    int j = 0;
    for (; j < count && j < keyLength; ++j) {
        r = Mix1(s[i] ^ s[(i + mid) % size] ^ s[(i + size - 1) % size]);
        s[(i + mid) % size] += r;
        r += key[j] + uint32_t(i);
        s[(i + mid + lag) % size] += r;
        s[i] = r;
        i = (i + 1) % size;
    }
    for (; j < count; ++j) {
        r = Mix1(s[i] ^ s[(i + mid) % size] ^ s[(i + size - 1) % size]);
        s[(i + mid) % size] += r;
        r += uint32_t(i);
        s[(i + mid + lag) % size] += r;
        s[i] = r;
        i = (i + 1) % size;
    }
    // The final pass swaps the roles of addition and xor, and i carries on from where the loops
    // above left it.
    for (j = 0; j < size; ++j) {
        r = Mix2(s[i] + s[(i + mid) % size] + s[(i + size - 1) % size]);
        s[(i + mid) % size] ^= r;
        r -= uint32_t(i);
        s[(i + mid + lag) % size] ^= r;
        s[i] = r;
        i = (i + 1) % size;
    }
    m_index = kStateWords;
    CertifyPeriod();
}

// The full period needs an odd number of set bits among those kParity selects. If the count is
// even, flipping one selected bit makes it odd.
void Sfmt19937::CertifyPeriod() {
    uint32_t inner = 0;
    uint32_t* state = State();
    for (int i = 0; i < 4; ++i) inner ^= state[i] & kParity[i];
    // Folds the word onto itself by 16, 8, 4, 2 and 1, leaving the parity of all 32 bits in bit 0.
    for (int shift = 16; shift > 0; shift >>= 1) inner ^= inner >> shift;
    if (inner & 1) return;
    for (int i = 0; i < 4; ++i) {
        uint32_t work = 1;
        for (int bit = 0; bit < 32; ++bit, work <<= 1) {
            // kParity[0] is 1, so the first bit tried already matches and only bit 0 of state[0]
            // changes.
            if (work & kParity[i]) {
                state[i] ^= work;
                return;
            }
        }
    }
}

void Sfmt19937::Regenerate() {
    if (m_vector)
        RegenerateVector();
    else
        RegenerateScalar();
}

void Sfmt19937::RegenerateScalar() {
    uint32_t* s = State();
    // Each block needs the two before it; for block 0 these are the last two of the old state.
    const uint32_t* r1 = s + 4 * (kBlocks - 2);
    const uint32_t* r2 = s + 4 * (kBlocks - 1);
    int i = 0;
    // Up to block 33 the block 122 ahead is still an old one. From block 34 on it wraps to one
    // already rewritten in this pass, starting with block 0.
    for (; i < kBlocks - kPos1; ++i) {
        Recursion(s + 4 * i, s + 4 * i, s + 4 * (i + kPos1), r1, r2);
        r1 = r2;
        r2 = s + 4 * i;
    }
    for (; i < kBlocks; ++i) {
        Recursion(s + 4 * i, s + 4 * i, s + 4 * (i + kPos1 - kBlocks), r1, r2);
        r1 = r2;
        r2 = s + 4 * i;
    }
}

#if defined(VANDRA_SFMT_SSE2)
namespace {
inline __m128i RecursionSse2(__m128i a, __m128i b, __m128i c, __m128i d, __m128i mask) {
    __m128i y = _mm_srli_epi32(b, kSr1);
    __m128i z = _mm_srli_si128(c, kSr2);
    const __m128i v = _mm_slli_epi32(d, kSl1);
    z = _mm_xor_si128(z, a);
    z = _mm_xor_si128(z, v);
    const __m128i x = _mm_slli_si128(a, kSl2);
    y = _mm_and_si128(y, mask);
    z = _mm_xor_si128(z, x);
    return _mm_xor_si128(z, y);
}
}  // namespace

void Sfmt19937::RegenerateVector() {
    __m128i* s = reinterpret_cast<__m128i*>(State());
    // _mm_set_epi32 takes the highest lane first, hence the reversed order.
    const __m128i mask = _mm_set_epi32(int(kMask[3]), int(kMask[2]), int(kMask[1]), int(kMask[0]));
    __m128i r1 = _mm_load_si128(s + kBlocks - 2);
    __m128i r2 = _mm_load_si128(s + kBlocks - 1);
    int i = 0;
    for (; i < kBlocks - kPos1; ++i) {
        const __m128i r = RecursionSse2(_mm_load_si128(s + i), _mm_load_si128(s + i + kPos1), r1, r2, mask);
        _mm_store_si128(s + i, r);
        r1 = r2;
        r2 = r;
    }
    for (; i < kBlocks; ++i) {
        const __m128i r =
            RecursionSse2(_mm_load_si128(s + i), _mm_load_si128(s + i + kPos1 - kBlocks), r1, r2, mask);
        _mm_store_si128(s + i, r);
        r1 = r2;
        r2 = r;
    }
}
#else
// Keeps the member defined without SSE2; m_vector is false in such a build, so Regenerate takes
// the scalar path.
void Sfmt19937::RegenerateVector() { RegenerateScalar(); }
#endif
