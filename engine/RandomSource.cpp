/*
 * Serves words from a seeded counter, a supplied function or the system, with a second counter
 * covering failed reads.
 */
#include "engine/RandomSource.h"

namespace {

void CountedWords(std::atomic<std::uint64_t>& counter, std::uint32_t* words, std::size_t count) {
    // Each atomic add claims its own counter value, so concurrent callers never mix the same one.
    for (std::size_t i = 0; i < count; ++i)
        words[i] = MixedWord(counter.fetch_add(kMixedWordStep, std::memory_order_relaxed) + kMixedWordStep);
}

}  // namespace

bool RandomSource::Read(std::uint32_t* words, std::size_t count) {
    if (m_seeded) {
        CountedWords(m_state, words, count);
        return true;
    }
    return m_read ? m_read(words, count) : ReadSystemRandom(words, count);
}

void RandomSource::ReadOrFallback(std::uint32_t* words, std::size_t count) {
    // The fallback rewrites all count words, since a failed read leaves them unspecified.
    if (count > 0 && !Read(words, count)) CountedWords(m_fallback, words, count);
}
