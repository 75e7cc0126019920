// The metallic oscillator: a bank of square waves at fixed, inharmonic frequencies followed by a
// DC blocker. The pitch envelope and the detune do not reach it.
#pragma once

#include <cstddef>
#include <cstdint>

class MetallicParam;
class RandomSource;

class MetallicOscillator {
public:
    // Parameter files may ask for any number of squares; more than this are not played.
    static constexpr int kMaxSquares = 32;
    static constexpr int kFixedSetSize = 6;
    static constexpr double kFixedSet[kFixedSetSize] = {497.239, 539.395, 734.0, 803.678, 893.361, 1257.0};
    // DC blocker pole, 1 - 2π × 100 / 44100.
    static constexpr double kDcPole = 0.985752414269434;
    // Square frequencies are kept between these (Hz), so that one wrap per sample suffices.
    static constexpr double kMinFrequency = 1.0;
    static constexpr double kMaxFrequency = 22050.0;

    struct Square {
        double m_phase = 0.0;      // 0..1
        double m_increment = 0.0;  // frequency / 44100
    };

    // Note-building thread: count and frequencies from the parameters; the squares of an L..H
    // spread start at random phases from the system's random source. Allocates nothing.
    // random: where the start phases come from; none: the system's random source.
    void SetUp(const MetallicParam* param, RandomSource* random = nullptr);
    // Fills count start-phase words from random; when the source fails, from the source's own
    // fallback counter, so that they still differ for every note. With no source, from the
    // system's random source, and all zero should it fail. One call for all partials of a note
    // costs one system call instead of eight.
    static void ReadPhaseWords(RandomSource* random, uint32_t* words, int count);
    // As SetUp, with the start phases of an L..H spread taken from phaseWords (count words,
    // each scaled by 1 / 4294967295); for reproducible runs.
    void SetUpWithPhases(const MetallicParam* param, const uint32_t* phaseWords);
    // Any thread, no allocation, no transcendental function: as SetUpWithPhases with the
    // parameters prepared was set up from (its frequencies are taken over), phases from phaseWords.
    void SetUpFrom(const MetallicOscillator& prepared, const uint32_t* phaseWords);

    // Audio thread, once per sample. No allocation, no transcendental function.
    double Next();

    const MetallicParam* m_param = nullptr;
    int m_count = 0;
    Square m_squares[kMaxSquares];
    double m_duty = 0.5;
    double m_previousInput = 0.0;
    double m_previousOutput = 0.0;

    // The number of squares the parameters ask for, limited to 0..kMaxSquares.
    static int SquareCount(const MetallicParam& param);
};
