// A seeded stand-in for the system's random source, so that an offline render of noise and
// metallic sounds comes out the same every time (comparisons, golden files, 32-bit against
// 64-bit). One sequence for the whole process: for single-threaded tools and tests only.
#pragma once

#include <cstddef>
#include <cstdint>

// SplitMix64's output step: a well-mixed word from a counter that advances by 0x9E3779B97F4A7C15.
inline std::uint32_t MixedWord(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}
constexpr std::uint64_t kMixedWordStep = 0x9E3779B97F4A7C15ULL;

// Restarts the sequence.
void SeedRandomSource(std::uint64_t seed);
// Same shape as ReadSystemRandom: count words of the sequence; always true.
bool ReadSeededRandom(std::uint32_t* words, std::size_t count);
