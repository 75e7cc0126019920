/*
 * Fills two noise buffers block by block, one from a repeatable generator and one from the
 * system's random source. Both turn 32-bit words into samples by the same scaling. A second
 * generator, seeded once at construction, replaces the system words whenever a read fails, so
 * filling never has to seed anything.
 */
#include "engine/NoiseGenerator.h"

#include "engine/RandomSource.h"

#include <chrono>

NoiseGenerator::NoiseGenerator(RandomSource* systemSource)
    : m_systemSource(systemSource != nullptr ? systemSource : &m_ownSource),
      m_buffer0(kCapacity, 0.0),
      m_buffer1(kCapacity, 0.0),
      m_words(kCapacity, 0) {
    uint32_t key[4];
    if (!m_systemSource->Read(key, 4)) {
        const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        // The object's address joins the clock so that generators built at the same tick still get
        // different keys.
        const uint64_t here = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
        key[0] = uint32_t(now);
        key[1] = uint32_t(now >> 32);
        key[2] = uint32_t(here);
        key[3] = uint32_t(uint64_t(here) >> 32) ^ 0x9E3779B9U;
    }
    m_fallbackSource.InitByArray(key, 4);
}

void NoiseGenerator::Fill(int frames) {
    FillFromProgramSource(frames);
    FillFromSystemSource(frames);
}

namespace {
int LimitFrames(int frames) {
    if (frames < 0) return 0;
    return frames > NoiseGenerator::kCapacity ? NoiseGenerator::kCapacity : frames;
}
// Maps word 0 to -1, 2147483648 to 0 and 4294967295 to just under 1.
inline double NoiseValue(uint32_t word) { return word * NoiseGenerator::kScale - 1.0; }
}  // namespace

void NoiseGenerator::FillFromProgramSource(int frames) {
    frames = LimitFrames(frames);
    for (int i = 0; i < frames; ++i) m_buffer0[i] = NoiseValue(m_programSource.Next32());
}

void NoiseGenerator::FillFromSystemSource(int frames) {
    frames = LimitFrames(frames);
    if (frames == 0) return;
    // A failed read replaces the whole block, never just part of it.
    m_usedFallback = !m_systemSource->Read(m_words.data(), size_t(frames));
    if (m_usedFallback)
        for (int i = 0; i < frames; ++i) m_words[i] = m_fallbackSource.Next32();
    for (int i = 0; i < frames; ++i) m_buffer1[i] = NoiseValue(m_words[i]);
}
