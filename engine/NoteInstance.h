// One sounding note: a private copy of the instrument's voice taken at note-on and the eight
// partial voices built from it. Built completely on the note-on thread, then owned by the mixer's
// list of sounding notes; only the audio thread renders it.
#pragma once

#include "engine/NoteMix.h"
#include "engine/PartialVoice.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
#include <cstdint>

class NoteInstance {
public:
    NoteInstance(int instrument, const PartialContext& context);
    NoteInstance(const NoteInstance&) = delete;
    NoteInstance& operator=(const NoteInstance&) = delete;

    // Note-on thread, after m_voice holds the copy and the instrument level and pan are set:
    // sets up and starts the eight partials (velocity 0..127).
    void Start(int velocity);

    // Audio thread: renders the partials for frames samples (at most the partials' capacity),
    // combines them into mono (scratch, frames long) and adds the panned result to left and right.
    // renderCall names the mixer's render call; the note's age counts the calls, however many
    // passes each takes.
    // The block is rendered in pieces that end on the note's 16-sample steps; a release or cut
    // asked for meanwhile takes hold at the next piece, for all eight partials at once.
    void Render(int frames, unsigned renderCall, double masterLevel, double* scratch, double* left, double* right);
    // As above, counting each pass as a call of its own.
    void Render(int frames, double masterLevel, double* scratch, double* left, double* right) {
        Render(frames, m_lastCall + 1, masterLevel, scratch, left, right);
    }

    // Control threads, under the engine lock: note-off releases the envelopes when any envelope
    // holds at its sustain point and no release was asked for yet, and cuts the note otherwise;
    // Cut starts the truncate fade.
    void NoteOff();
    void Cut();

    // Any thread: samples rendered since the note started.
    std::int64_t Position() const { return m_position.load(std::memory_order_relaxed); }

    int m_instrument;
    RandomSource* m_random;  // the metallic start phases' source
    double m_instrumentLevel = 1.0;
    double m_instrumentPan = 0.5;
    VoiceParam m_voice;
    std::array<PartialVoice, kPartialCount> m_partials;
    bool m_finished = false;         // audio thread only
    std::atomic<unsigned> m_age{0};  // render calls that reached it; read by note-off on another thread
    double m_velocityGain = 0.0;
    StereoGain m_panGain;            // from the voice pan and the instrument pan at note-on
    NoteInstance* m_next = nullptr;  // the mixer's list of sounding notes; guarded by the engine lock
    NoteInstance* m_nextRetired = nullptr;  // link in the mixer's list of notes to destroy

private:
    enum Request : unsigned { kRelease = 1u, kCut = 2u };
    void TakeRequests();

    std::atomic<unsigned> m_requests{0};
    std::atomic<bool> m_releaseRequested{false};
    std::atomic<std::int64_t> m_position{0};
    int m_stepPhase = 0;  // audio thread: samples into the current 16-sample step
    unsigned m_lastCall = 0;  // audio thread: the render call that last counted in m_age
};
