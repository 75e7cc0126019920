#include "engine/SeededRandom.h"

namespace {
std::uint64_t g_state = 0;
}  // namespace

void SeedRandomSource(std::uint64_t seed) { g_state = seed; }

bool ReadSeededRandom(std::uint32_t* words, std::size_t count) {
    // Every seed, 0 included, gives a well-mixed sequence.
    for (std::size_t i = 0; i < count; ++i) words[i] = MixedWord(g_state += kMixedWordStep);
    return true;
}
