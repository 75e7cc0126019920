// One sounding note: the eight partial voices started from a slot's voice snapshot. The mixer
// builds its notes at start-up (a pool) and starts and renders them on the audio thread; the
// snapshot a note plays stays alive as long as the note does.
#pragma once

#include "engine/NoteMix.h"
#include "engine/PartialVoice.h"
#include "engine/VoiceSnapshot.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
#include <cstdint>

class NoteInstance {
public:
    // Start-up thread: a note of the pool, with its partials' block buffers allocated.
    explicit NoteInstance(const PartialContext& context);
    NoteInstance(const NoteInstance&) = delete;
    NoteInstance& operator=(const NoteInstance&) = delete;

    // Audio thread (or any thread before the note is handed to the mixer): sets up and starts the
    // eight partials from the snapshot's voice (velocity limited to 0..127) with the slot's level
    // and pan as they are at note-on. The snapshot must outlive the note's use of it. Allocates
    // nothing and takes no lock.
    void Start(const VoiceSnapshot& snapshot, int velocity, double instrumentLevel, double instrumentPan);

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

    // Audio thread (or a test's control thread): note-off releases the envelopes when any envelope
    // holds at its sustain point and no release was asked for yet, and cuts the note otherwise;
    // Cut starts the truncate fade.
    void NoteOff();
    void Cut();
    // Audio thread: the note's place is wanted for a newer one; it fades out within
    // AmpStage::kStealFadeSamples.
    void Steal();
    // Audio thread: another hit ends this note (a choke group, mono, the slot's polyphony). Its
    // output falls from where it is to silence along a raised cosine of samples samples (at
    // least 1), from the next sample it renders; then the note is finished. The envelopes go on
    // meanwhile, so the note's own movement is heard fading, never frozen or cut. A note that is
    // choking already keeps its fade.
    void Choke(int samples);
    // Audio thread: leaving, by a steal or a choke (a released or cut note is not: it may still be
    // choked, which only shortens its end).
    bool IsFading() const { return m_stolen || m_choking; }

    // Any thread: samples rendered since the note started.
    std::int64_t Position() const { return m_position.load(std::memory_order_relaxed); }

    int m_instrument = 0;
    RandomSource* m_random = nullptr;  // the metallic start phases' source
    double m_instrumentLevel = 1.0;
    double m_instrumentPan = 0.5;
    const VoiceSnapshot* m_snapshot = nullptr;  // what the note plays; set by Start
    bool m_stolen = false;           // audio thread: fading out for a newer note
    bool m_choking = false;          // audio thread: fading out along the choke curve
    std::array<PartialVoice, kPartialCount> m_partials;
    bool m_finished = false;         // audio thread only
    std::atomic<unsigned> m_age{0};  // render calls that reached it; read by note-off on another thread
    double m_velocityGain = 0.0;
    StereoGain m_panGain;            // from the voice pan and the instrument pan at note-on
    NoteInstance* m_next = nullptr;  // the mixer's list of sounding or free notes (audio thread)

private:
    enum Request : unsigned { kRelease = 1u, kCut = 2u, kSteal = 4u };
    void TakeRequests();
    void MixChoking(int frames, double voiceLevel, double level, double master, const double* scratch, double* left,
                    double* right);

    std::atomic<unsigned> m_requests{0};
    std::atomic<bool> m_releaseRequested{false};
    std::atomic<std::int64_t> m_position{0};
    int m_stepPhase = 0;  // audio thread: samples into the current 16-sample step
    // Audio thread: the choke fade's length and the samples of it rendered so far.
    int m_chokeSamples = 0;
    int m_chokeDone = 0;
    unsigned m_lastCall = 0;  // audio thread: the render call that last counted in m_age
};
