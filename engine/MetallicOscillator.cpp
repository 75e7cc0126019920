/*
 * Sums a bank of naive square waves and removes the constant offset with a one-pole filter. A
 * setup call must come before Next: it fixes the number of squares, their increments and start
 * phases, and clears the filter's two history values. SetUp draws phase words and passes them to
 * SetUpWithPhases, which computes the frequencies; SetUpFrom copies those results from a prepared
 * oscillator instead, avoiding the pow calls. Next then advances the phases and the filter by one
 * sample per call.
 */
#include "engine/MetallicOscillator.h"
#include "model/EngineDimensions.h"

#include "engine/RandomSource.h"
#include "model/VoiceParam.h"

#include <algorithm>
#include <cmath>

constexpr double MetallicOscillator::kFixedSet[kFixedSetSize];

namespace {

constexpr double kRate = kEngineRate;
constexpr double kDefaultLow = 400.0;
constexpr double kDefaultHigh = 1202.0;

double UsableFrequency(double frequency, double fallback) {
    // std::clamp would let a NaN through, so it is replaced first; an infinity also takes the
    // fallback, not the nearer limit.
    if (!std::isfinite(frequency)) frequency = fallback;
    return std::clamp(frequency, MetallicOscillator::kMinFrequency, MetallicOscillator::kMaxFrequency);
}

}  // namespace

int MetallicOscillator::SquareCount(const MetallicParam& param) {
    if (param.m_bVandraSet) return kFixedSetSize;
    return std::clamp<int>(param.m_num, 0, kMaxSquares);
}

void MetallicOscillator::ReadPhaseWords(RandomSource* random, uint32_t* words, int count) {
    if (count <= 0) return;
    if (random) {
        random->ReadOrFallback(words, size_t(count));
    } else if (!ReadSystemRandom(words, size_t(count))) {
        // No source of its own to fall back on: the squares start in phase.
        for (int k = 0; k < count; ++k) words[k] = 0;
    }
}

void MetallicOscillator::SetUp(const MetallicParam* param, RandomSource* random) {
    uint32_t words[kMaxSquares] = {};
    // A null param requests no words and leaves the bank empty, so Next adds no squares.
    ReadPhaseWords(random, words, param != nullptr ? SquareCount(*param) : 0);
    SetUpWithPhases(param, words);
}

void MetallicOscillator::SetUpWithPhases(const MetallicParam* param, const uint32_t* phaseWords) {
    m_param = param;
    m_previousInput = 0.0;
    m_previousOutput = 0.0;
    m_count = param != nullptr ? SquareCount(*param) : 0;
    m_duty = param != nullptr ? param->m_duty : 0.5;
    // Next reads the first m_count squares only.
    for (int k = 0; k < m_count; ++k) m_squares[k] = Square();
    if (m_count == 0) return;

    if (param->m_bVandraSet) {
        for (int k = 0; k < kFixedSetSize; ++k) m_squares[k].m_increment = kFixedSet[k] / kRate;
        return;
    }
    const double low = UsableFrequency(param->m_freqencyL, kDefaultLow);
    // A single square takes the low frequency alone and keeps phase 0; returning here also keeps
    // the divisor m_count - 1 below from being zero.
    if (m_count == 1) {
        m_squares[0].m_increment = low / kRate;
        return;
    }
    const double high = UsableFrequency(param->m_freqencyH, kDefaultHigh);
    const double ratio = high / low;
    for (int k = 0; k < m_count; ++k) {
        // Equal ratios, not equal distances: three squares from 400 to 1600 Hz give a ratio of 4
        // and frequencies of 400, 800 and 1600.
        const double frequency = low * std::pow(ratio, double(k) / double(m_count - 1));
        m_squares[k].m_increment = frequency / kRate;
        m_squares[k].m_phase = phaseWords[k] / 4294967295.0;
    }
}

void MetallicOscillator::SetUpFrom(const MetallicOscillator& prepared, const uint32_t* phaseWords) {
    m_param = prepared.m_param;
    m_previousInput = 0.0;
    m_previousOutput = 0.0;
    m_count = prepared.m_count;
    m_duty = prepared.m_duty;
    for (int k = 0; k < m_count; ++k) m_squares[k] = prepared.m_squares[k];
    // Only an L..H spread of two or more squares starts at random phases.
    if (m_count > 1 && !m_param->m_bVandraSet)
        for (int k = 0; k < m_count; ++k) m_squares[k].m_phase = phaseWords[k] / 4294967295.0;
}

double MetallicOscillator::Next() {
    double a = 0.0;
    for (int k = 0; k < m_count; ++k) {
        Square& square = m_squares[k];
        a += square.m_phase < m_duty ? 1.0 : -1.0;
        square.m_phase += square.m_increment;
        // Increments stay at or below one half (frequencies are limited to 22050 Hz), so one
        // wrap keeps the phase within 0..1.
        if (square.m_phase > 1.0) square.m_phase -= 1.0;
    }
    a *= 0.1;
    // A steady input makes the difference zero, so the output decays by the pole factor each
    // sample; a change passes at full size.
    const double out = kDcPole * m_previousOutput + (a - m_previousInput);
    m_previousInput = a;
    m_previousOutput = out;
    return out;
}
