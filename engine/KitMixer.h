// The top of the synthesis engine: the note pool, the list of sounding notes, the slots' voice
// snapshots, the kit-wide mixer values and the render call that turns them into blocks of float
// or 16-bit stereo for whoever hosts the engine.
//
// Threads: one audio thread at a time calls Render; note-on, note-off, level, pan, master and
// all notes off take effect inside it, each at its own frame, from the call's list of timed
// events and from the event queue that the control threads (pads, MIDI input, the voice edit
// dialog's audition) fill through NoteOn, NoteOff and StopAllNotes. The sounding notes and the
// pool belong to the audio thread alone, so the render call takes no lock and allocates nothing.
// The GUI thread publishes a new voice snapshot of a slot after every edit and load
// (PublishVoice, PublishSlot, PublishKit; RefreshInstrument does it too) and frees replaced
// snapshots once no render can read them. Master and the enabled flag are atomics written whole;
// the slots' levels and pans are the kit's (SlotSettings), atomics as well.
#pragma once

#include "engine/EngineEvent.h"
#include "engine/NoiseGenerator.h"
#include "engine/NoteInstance.h"
#include "engine/VoiceSnapshot.h"
#include "model/Kit.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class WaveCapture;

// Where a render call with outputs per slot writes: the main mix, and a stereo pair for each
// slot whose bit is set in own (its notes then leave the main mix). Every pointer may be null
// (that channel is not written); a slot not marked own leaves its pair untouched.
struct MixerOutputs {
    float* left = nullptr;
    float* right = nullptr;
    std::array<float*, kSlotCount> slotLeft{};
    std::array<float*, kSlotCount> slotRight{};
    std::uint32_t own = 0;  // bit s: slot s plays into its own pair
};

class KitMixer {
public:
    // Frames rendered in one pass: the capacity of every per-block buffer of the engine. A render
    // call for more frames is split into passes of at most this many.
    static constexpr int kChunkFrames = kRenderChunkFrames;
    static_assert(kChunkFrames <= NoiseGenerator::kCapacity, "noise buffers hold a whole pass");
    // Notes that sound at once. One more note-on steals the oldest, which fades out within 5 ms
    // in one of the places kept for fading notes. A note fading because another hit choked it
    // (its choke group, mono, its slot's polyphony) keeps its place among the sounding ones
    // until its fade ends or it is stolen, so that choke fades, however long, never take the
    // fading places and never make a note-on be dropped.
    static constexpr int kNotePoolCapacity = 256;
    static constexpr int kFadingPlaces = 64;

    // Start-up thread: allocates the mix buffers, the noise buffers and the note pool. The
    // context's cutoff table, canvas size and shaper cache and the capture (each optional) must
    // outlive the mixer; the program and the tests get all of them from an Engine.
    explicit KitMixer(const PartialContext& context, WaveCapture* capture = nullptr,
                      RandomSource* systemRandom = nullptr);
    ~KitMixer();
    KitMixer(const KitMixer&) = delete;
    KitMixer& operator=(const KitMixer&) = delete;

    // GUI thread: the kit whose voices note-ons play, published as snapshots of all its slots
    // (nullptr: the snapshots are withdrawn and note-ons are ignored), and whose slot levels and
    // pans the notes take. Returns once no render call can still read the kit attached before,
    // which may then go; a kit must outlive its attachment.
    void AttachKit(Kit* kit);
    bool HasKit() const { return m_kit.load(std::memory_order_acquire) != nullptr; }

    // GUI thread, after a voice was edited or loaded: the voice as notes started from now on
    // play it. PublishVoice copies voice (the caller holds the kit lock if it is the kit's);
    // PublishSlot and PublishKit copy the attached kit's voices under the kit lock (a slot not
    // filled is withdrawn). Each also frees the replaced snapshots no render can read any more.
    void PublishVoice(int slot, const VoiceParam& voice);
    void PublishSlot(int slot);
    void PublishKit();
    // GUI thread: frees the replaced snapshots that no note plays and no render can still read.
    void ReclaimSnapshots();

    // Audio thread only: renders frames into left and right (each frames long; either may be
    // null) as the double-precision mix rounded to float. The events (count of them, in order)
    // take effect at their frames: an event's frame is limited to 0..frames - 1 and to no earlier
    // than the event before it. The event queue is read at the start of every pass, for at most
    // EngineEventQueue::kCapacity events a call (the rest wait for the next call). Returns
    // frames; frames <= 0 renders nothing, takes no event and returns 0. Allocates and frees
    // nothing, takes no lock.
    int Render(float* left, float* right, int frames, const EngineEvent* events = nullptr, int count = 0);
    // Audio thread only: as above into the main mix and the slots' own outputs, each sample the
    // float nearest the double mix that keeps its 16-bit frame (Pcm16KeepingFloat), so the main
    // mix equals the 16-bit render frame for frame when no slot is on its own output. Slots
    // marked own need PrepareSlotOutputs first (without it they stay in the main mix).
    int Render(const MixerOutputs& outputs, int frames, const EngineEvent* events = nullptr, int count = 0);
    // Start-up thread (no render call under way): allocates the mix buffers of the slots' own
    // outputs.
    void PrepareSlotOutputs();
    // Audio thread only: as above into interleaved 16-bit stereo frames (left, right), each the
    // double mix limited to -1..1 times 32767; no destination writes nothing and returns 0.
    int Render(std::int16_t* destination, int frames, const EngineEvent* events = nullptr, int count = 0);

    // Control threads: hand an event to the next render call through the queue (it takes effect
    // at the start of that call's next pass). An instrument outside 0..15 is ignored, the
    // velocity is limited to 0..127; the note takes the instrument's level and pan as they are
    // now; it acts on the notes sounding by the slots' play rules (choke group, mono, polyphony).
    // NoteOff releases or cuts the instrument's oldest note that is not fading out (the most
    // recent among equally old ones), and does nothing to a one-shot slot; StopAllNotes cuts
    // every note. False when the queue is full and the event was dropped.
    bool NoteOn(int instrument, int velocity);
    bool NoteOff(int instrument);
    bool StopAllNotes();

    // GUI thread: rebuilds the cutoff offset rows of an instrument's eight partials in the table
    // this mixer's notes read and publishes the voice (the caller holds the kit lock if voice is
    // the kit's).
    void RefreshInstrument(const VoiceParam& voice, int instrument);

    // Any thread but the audio thread (the render call's events set the same values). The
    // levels and pans are the attached kit's slot settings (without a kit: 1.0 and 0.5, and
    // setting them does nothing).
    void Enable() { m_enabled.store(true, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void SetMasterLevel(double level) { m_masterLevel.store(level, std::memory_order_relaxed); }
    void SetInstrumentLevel(int instrument, double level);
    void SetInstrumentPan(int instrument, double pan);
    void ResetInstrumentControls();
    double MasterLevel() const { return m_masterLevel.load(std::memory_order_relaxed); }
    double InstrumentLevel(int instrument) const;
    double InstrumentPan(int instrument) const;
    // Notes in the list of sounding notes, fading ones included.
    int ActiveNoteCount() const { return m_noteCount.load(std::memory_order_relaxed); }
    // Snapshots replaced but not yet freed (tests see them go).
    int ReplacedSnapshotCount() const;

private:
    template <typename Output>
    int RenderWith(int frames, const EngineEvent* events, int count, Output&& output);
    void RenderSpan(int frames, int offset, const EngineEvent* events, int count, int& next);
    void Apply(const EngineEvent& event);
    void TakeQueuedEvents();
    void StartNote(int instrument, int velocity, double level, double pan);
    void ApplyPlayRules(const Kit& kit, int instrument);
    void ChokeNote(NoteInstance& note, int samples);
    void ReleaseNote(int instrument);
    void CutAllNotes();
    void MixPass(int frames);
    void RemoveFinishedNotes();
    void Replace(int slot, std::unique_ptr<VoiceSnapshot> snapshot);
    double* SlotMix(int slot, int channel) {
        return m_slotMix.data() + static_cast<size_t>((2 * slot + channel) * kChunkFrames);
    }

    PartialContext m_context;
    WaveCapture* m_capture;
    // Kit::m_slots are atomics that the audio thread reads and writes through this pointer.
    std::atomic<Kit*> m_kit{nullptr};

    // Audio thread only: the sounding notes in note-on order and the free ones, both linked
    // through the notes; the pool owns them all.
    std::vector<std::unique_ptr<NoteInstance>> m_pool;
    NoteInstance* m_head = nullptr;
    NoteInstance* m_tail = nullptr;
    NoteInstance* m_free = nullptr;
    int m_playing = 0;                // sounding notes not stolen
    // Audio thread: each slot's notes in the list that are not fading (stolen or choked).
    std::array<int, kSlotCount> m_slotNotes{};
    std::atomic<int> m_noteCount{0};  // length of the sounding list, readable anywhere
    unsigned m_renderCalls = 0;       // audio thread: spans rendered so far, for the notes' ages

    // The latest snapshot of each slot; the audio thread only loads them.
    std::array<std::atomic<VoiceSnapshot*>, kSlotCount> m_snapshots{};
    // Odd while a render call runs: a replaced snapshot is freed once a render that may have
    // loaded it has ended.
    std::atomic<std::uint64_t> m_renders{0};
    mutable std::mutex m_replacedLock;  // GUI side only; the audio thread never takes it
    VoiceSnapshot* m_replaced = nullptr;

    EngineEventQueue m_queue;
    std::size_t m_queueBudget = 0;  // audio thread: events the current call may still take
    NoiseGenerator m_noise;
    std::vector<double> m_left;
    std::vector<double> m_right;
    std::vector<double> m_mono;
    // The slots' own mix buffers (left then right, kChunkFrames each per slot), empty until
    // PrepareSlotOutputs; m_own marks the slots that render into them during a call.
    std::vector<double> m_slotMix;
    std::uint32_t m_own = 0;
    std::atomic<bool> m_enabled{false};
    std::atomic<double> m_masterLevel{1.0};
};

// The render call in the shape output layers take: context is the KitMixer. Audio thread only.
int RenderKitMixer(void* context, std::int16_t* destination, int frames);
