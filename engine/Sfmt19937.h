// SIMD-oriented Fast Mersenne Twister (SFMT) with the 19937 parameter set: the program's own
// pseudo-random generator, used for the kit's first noise source and as a fallback stream when
// the system's random source fails.
#pragma once

#include <cstddef>
#include <cstdint>

class Sfmt19937 {
public:
    static constexpr int kStateWords = 624;  // 32-bit words; 156 blocks of 128 bits

    enum class Regeneration { Automatic, Scalar, Vector };

    // The generator starts seeded with the program's fixed key; call InitByArray to reseed.
    // Automatic uses the vector regeneration when this build targets SSE2 and the processor
    // reports it, else the scalar one; both give the same numbers.
    explicit Sfmt19937(Regeneration regeneration = Regeneration::Automatic);
    // The state lies at an offset of the object's own; a copy could not keep it.
    Sfmt19937(const Sfmt19937&) = delete;
    Sfmt19937& operator=(const Sfmt19937&) = delete;

    // Seeds from a key array and applies the period certification; the next read regenerates
    // the whole state. Any thread, but not while another thread reads.
    void InitByArray(const uint32_t* key, int keyLength);

    // The next 32-bit output. Only the thread that owns the generator (the audio thread for the
    // kit's noise source); allocates nothing, blocks on nothing.
    uint32_t Next32() {
        if (m_index >= kStateWords) {
            Regenerate();
            m_index = 0;
        }
        return State()[m_index++];
    }

    // Whether Next32 uses the SSE2 form of the regeneration.
    bool UsesVectorRegeneration() const { return m_vector; }

    // Whether this build contains the SSE2 form at all.
    static bool VectorRegenerationAvailable();

    // The fixed key the program seeds its noise source with, so that the noise is the same on
    // every run.
    static constexpr uint32_t kProgramKey[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};

private:
    void Regenerate();
    void RegenerateScalar();
    void RegenerateVector();
    void CertifyPeriod();

    // The state at the first 16-byte boundary of its room, which the vector regeneration's
    // aligned loads need: the generator sits inside larger objects, and a large object that new
    // returns on 32-bit Windows is only 8-byte aligned, whatever alignas asks for.
    uint32_t* State() {
        return reinterpret_cast<uint32_t*>((reinterpret_cast<std::uintptr_t>(m_room) + 15) & ~std::uintptr_t(15));
    }
    uint32_t m_room[kStateWords + 3];
    int m_index = kStateWords;
    bool m_vector = false;
};
