// The top of the synthesis engine: the list of sounding notes, the kit-wide mixer values and the
// render call that turns them into 16-bit stereo blocks for the output layer.
//
// Threads: one audio thread at a time calls Render. Control threads (GUI, MIDI input) call
// NoteOn, NoteOff, StopAllNotes and the setters. The engine lock guards the list of sounding
// notes only; it is never held while a note is built or rendered. The levels, pans, master and
// the enabled flag are atomics written whole.
#pragma once

#include "engine/LockObject.h"
#include "engine/NoiseGenerator.h"
#include "engine/NoteInstance.h"
#include "model/Kit.h"

#include <array>
#include <atomic>
#include <cstdint>

class WaveCapture;

class KitMixer {
public:
    // Frames rendered in one pass: the capacity of every per-block buffer of the engine. A render
    // call for more frames is split into passes of at most this many.
    static constexpr int kChunkFrames = kRenderChunkFrames;
    static_assert(kChunkFrames <= NoiseGenerator::kCapacity, "noise buffers hold a whole pass");

    // Start-up thread: allocates the mix buffers and the noise buffers. The context's cutoff
    // table and canvas size and the capture (each optional) must outlive the mixer; the program
    // and the tests get all of them from an Engine.
    explicit KitMixer(const PartialContext& context, WaveCapture* capture = nullptr,
                      RandomSource* systemRandom = nullptr);
    ~KitMixer();
    KitMixer(const KitMixer&) = delete;
    KitMixer& operator=(const KitMixer&) = delete;

    // GUI thread: the kit NoteOn copies voices from (nullptr: note-ons are ignored). The kit must
    // outlive its attachment.
    void AttachKit(const Kit* kit) { m_kit.store(kit, std::memory_order_release); }
    bool HasKit() const { return m_kit.load(std::memory_order_acquire) != nullptr; }

    // Audio thread only: writes frames interleaved 16-bit stereo frames (left, right) and returns
    // frames; frames <= 0 or no destination writes nothing and returns 0. Takes the engine lock
    // only for short list accesses; allocates and frees nothing. Notes that finish during the
    // call stay in the list until it ends, so how a call is split into passes changes nothing.
    int Render(std::int16_t* destination, int frames);

    // Control threads. NoteOn builds the note on the calling thread (copying the voice under the
    // kit lock) and then appends it; an instrument outside 0..15 is ignored, the velocity is
    // limited to 0..127. NoteOff releases or cuts the instrument's oldest note (the most recent
    // among equally old ones). StopAllNotes cuts every note.
    void NoteOn(int instrument, int velocity);
    void NoteOff(int instrument);
    void StopAllNotes();

    // GUI or note-on thread: rebuilds the cutoff offset rows of an instrument's eight partials in
    // the table this mixer's notes read (the caller holds the kit lock if voice is the kit's).
    void RefreshInstrument(const VoiceParam& voice, int instrument);

    // Any thread but the audio thread.
    void Enable() { m_enabled.store(true, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void SetMasterLevel(double level) { m_masterLevel.store(level, std::memory_order_relaxed); }
    void SetInstrumentLevel(int instrument, double level);
    void SetInstrumentPan(int instrument, double pan);
    void ResetInstrumentControls();
    double MasterLevel() const { return m_masterLevel.load(std::memory_order_relaxed); }
    double InstrumentLevel(int instrument) const;
    double InstrumentPan(int instrument) const;
    int ActiveNoteCount() const { return m_noteCount.load(std::memory_order_relaxed); }
    // Destroys the notes the audio thread has dropped (note-on and note-off do this too).
    void DestroyFinishedNotes();
    // Tests check what happens while the engine lock is held.
    const CriticalLock& EngineLock() const { return m_lock; }

private:
    void MixPass(int frames);
    void RemoveFinishedNotes();
    void RetireNote(NoteInstance* note);

    PartialContext m_context;
    WaveCapture* m_capture;
    std::atomic<const Kit*> m_kit{nullptr};
    mutable CriticalLock m_lock;  // the engine lock
    // The sounding notes in note-on order, linked through the notes themselves so that adding one
    // under the lock never allocates; guarded by m_lock. Only the audio thread unlinks.
    NoteInstance* m_head = nullptr;
    NoteInstance* m_tail = nullptr;
    std::atomic<int> m_noteCount{0};  // length of the list, readable without the lock
    unsigned m_renderCalls = 0;       // audio thread: render calls so far, for the notes' ages
    // Notes the audio thread has dropped, waiting for a control thread to destroy them, so that
    // nothing is freed on the audio thread.
    std::atomic<NoteInstance*> m_retired{nullptr};
    NoiseGenerator m_noise;
    std::vector<double> m_left;
    std::vector<double> m_right;
    std::vector<double> m_mono;
    std::atomic<bool> m_enabled{false};
    std::atomic<double> m_masterLevel{1.0};
    std::array<std::atomic<double>, kSlotCount> m_instrumentLevel;
    std::array<std::atomic<double>, kSlotCount> m_instrumentPan;
};

// The render call in the shape output layers take: context is the KitMixer. Audio thread only.
int RenderKitMixer(void* context, std::int16_t* destination, int frames);
