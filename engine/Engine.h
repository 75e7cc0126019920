// The synthesis engine as one object: the kit mixer with the things its notes share — the wave
// capture, the cutoff offset table and the shaper canvas size that the wave shaping editor
// publishes. The program builds one at start-up; every test and tool builds its own, so nothing
// of one engine leaks into another.
//
// Threads: built and destroyed on the GUI (or test) thread. What each part may be called from is
// said in its own header. An engine whose mixer an audio thread may still be rendering must not
// be destroyed; the program keeps it alive in that case.
#pragma once

#include "engine/CutoffOffsetTable.h"
#include "engine/KitMixer.h"
#include "engine/WaveCapture.h"
#include "engine/WaveShaper.h"

class Engine {
public:
    // Builds the oscillator tables (once per process), the mix and noise buffers. The second
    // noise buffer and the metallic start phases come from the engine's own random source: the
    // system's, a sequence started from a seed (reproducible offline renders, each engine with
    // a sequence of its own), or a test's function.
    Engine();
    explicit Engine(RandomSource::Seed seed);
    explicit Engine(RandomSource::ReadFunction systemRandom);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    KitMixer& Mixer() { return m_mixer; }
    const KitMixer& Mixer() const { return m_mixer; }
    WaveCapture& Capture() { return m_capture; }
    CutoffOffsetTable& CutoffTable() { return m_cutoffTable; }
    ShaperCanvasSize& ShaperCanvas() { return m_shaperCanvas; }

private:
    RandomSource m_random;
    CutoffOffsetTable m_cutoffTable;
    ShaperCanvasSize m_shaperCanvas;
    ShaperTableCache m_shaperCache;
    WaveCapture m_capture;
    KitMixer m_mixer;  // last: it refers to the members above
};
