// Where the engine's random words come from (the kit's second noise source and the start phases
// of the metallic oscillator), with the state they are read from: each engine owns one, so no
// sequence is shared between engines. By default the operating system's non-deterministic
// source (implemented per platform in RandomSourceWin32.cpp and RandomSourcePosix.cpp); a seeded
// sequence makes offline renders repeat exactly (comparisons, golden files, 32-bit against
// 64-bit); tests may hand in a function of their own (one that fails, say).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Fills count 32-bit words from the system's random source in as few system calls as the
// platform allows (one on Windows). Returns false, leaving the buffer in an unspecified state,
// when the source fails. Any thread; allocates nothing; does not wait on other threads.
bool ReadSystemRandom(std::uint32_t* words, std::size_t count);

// SplitMix64's output step: a well-mixed word from a counter that advances by 0x9E3779B97F4A7C15.
inline std::uint32_t MixedWord(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}
constexpr std::uint64_t kMixedWordStep = 0x9E3779B97F4A7C15ULL;

// Any thread, all at once: the state is kept in atomics, so the audio thread's noise fill and a
// note-on elsewhere may read together (a seeded sequence then repeats only when the reads come
// in the same order, as in a single-threaded offline render). Allocates nothing.
class RandomSource {
public:
    using ReadFunction = bool (*)(std::uint32_t* words, std::size_t count);
    // A seeded sequence's start: every seed, 0 included, gives a well-mixed sequence.
    struct Seed {
        std::uint64_t value = 0;
    };

    // The system's random source.
    RandomSource() = default;
    explicit RandomSource(Seed seed) : m_seeded(true), m_state(seed.value) {}
    explicit RandomSource(ReadFunction read) : m_read(read) {}
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    // Count words; false (the buffer unspecified) when the source failed. A seeded sequence
    // never fails.
    bool Read(std::uint32_t* words, std::size_t count);
    // Count words that differ for every call even when the source fails: then they come from a
    // counter of this source's own, mixed into words.
    void ReadOrFallback(std::uint32_t* words, std::size_t count);

private:
    ReadFunction m_read = nullptr;
    bool m_seeded = false;
    std::atomic<std::uint64_t> m_state{0};
    std::atomic<std::uint64_t> m_fallback{0x853C49E6748FEA9BULL};
};
