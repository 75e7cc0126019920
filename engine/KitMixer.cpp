#include "engine/KitMixer.h"

#include "engine/WaveCapture.h"
#include "engine/Wavetables.h"
#include "model/Diagnostics.h"

#include <algorithm>
#include <new>
#include <thread>

namespace {

constexpr double kDefaultLevel = 1.0;
constexpr double kDefaultPan = 0.5;

bool IsInstrument(int instrument) { return instrument >= 0 && instrument < kSlotCount; }

int LimitVelocity(int velocity) { return std::clamp(velocity, 0, 127); }

// Any thread: samples of a choke time in milliseconds, limited to its range (the atomics may be
// written with any value).
int ChokeSamples(int milliseconds) {
    const int ms = std::clamp(milliseconds, PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs);
    return ms * kEngineRate / 1000;
}

}  // namespace

KitMixer::KitMixer(const PartialContext& context, WaveCapture* capture, RandomSource* systemRandom)
    : m_context(context),
      m_capture(capture),
      m_noise(systemRandom),
      m_left(kChunkFrames, 0.0),
      m_right(kChunkFrames, 0.0),
      m_mono(kChunkFrames, 0.0) {
    m_context.m_noise = &m_noise;
    m_context.m_random = systemRandom;
    // The oscillator tables are built here, at start-up, so that no note-on pays for them.
    BuildTables();
    for (auto& snapshot : m_snapshots) snapshot.store(nullptr, std::memory_order_relaxed);
    // Every note a render call can start exists from here on, with its partials' blocks.
    m_pool.reserve(kNotePoolCapacity + kFadingPlaces);
    for (int i = 0; i < kNotePoolCapacity + kFadingPlaces; ++i) {
        m_pool.push_back(std::make_unique<NoteInstance>(m_context));
        m_pool.back()->m_next = m_free;
        m_free = m_pool.back().get();
    }
}

KitMixer::~KitMixer() {
    // No render runs any more: every snapshot goes.
    for (auto& slot : m_snapshots) delete slot.exchange(nullptr);
    while (m_replaced) {
        VoiceSnapshot* next = m_replaced->m_nextReplaced;
        delete m_replaced;
        m_replaced = next;
    }
}

// ---- snapshots (GUI thread) ----

void KitMixer::AttachKit(Kit* kit) {
    m_kit.store(kit, std::memory_order_seq_cst);
    PublishKit();
    // A render call under way may have loaded the kit attached before; it ends soon.
    const std::uint64_t at = m_renders.load(std::memory_order_seq_cst);
    if (at % 2)
        while (m_renders.load(std::memory_order_seq_cst) == at) std::this_thread::yield();
}

void KitMixer::PublishVoice(int slot, const VoiceParam& voice) {
    if (!IsInstrument(slot)) return;
    try {
        Replace(slot, std::make_unique<VoiceSnapshot>(voice, slot, m_context));
    } catch (const std::bad_alloc&) {
        DebugTrace("PublishVoice(): no memory for a snapshot of instrument %d\n", slot);
    }
}

void KitMixer::PublishSlot(int slot) {
    if (!IsInstrument(slot)) return;
    const Kit* kit = m_kit.load(std::memory_order_seq_cst);
    std::unique_ptr<VoiceSnapshot> snapshot;
    if (kit) {
        try {
            const Kit::Reading hold(*kit);
            const VoiceParam* voice = kit->Voice(slot);
            if (!voice) return Replace(slot, nullptr);
            snapshot = std::make_unique<VoiceSnapshot>(*voice, slot, m_context);
        } catch (const std::bad_alloc&) {
            DebugTrace("PublishSlot(): no memory for a snapshot of instrument %d\n", slot);
            return;
        }
    }
    Replace(slot, std::move(snapshot));
}

void KitMixer::PublishKit() {
    for (int slot = 0; slot < kSlotCount; ++slot) PublishSlot(slot);
}

void KitMixer::Replace(int slot, std::unique_ptr<VoiceSnapshot> snapshot) {
    // The exchange and the load of the render count are ordered against the render call's count
    // and its load of the pointer (all sequentially consistent): a render that starts after the
    // count was read sees the new snapshot.
    VoiceSnapshot* old = m_snapshots[slot].exchange(snapshot.release(), std::memory_order_seq_cst);
    if (old) {
        old->m_replacedAt = m_renders.load(std::memory_order_seq_cst);
        std::lock_guard<std::mutex> hold(m_replacedLock);
        old->m_nextReplaced = m_replaced;
        m_replaced = old;
    }
    ReclaimSnapshots();
}

void KitMixer::ReclaimSnapshots() {
    const std::uint64_t now = m_renders.load(std::memory_order_seq_cst);
    std::lock_guard<std::mutex> hold(m_replacedLock);
    for (VoiceSnapshot** link = &m_replaced; *link;) {
        VoiceSnapshot* snapshot = *link;
        // Replaced between two render calls, or during one that has ended since.
        const bool unreachable = snapshot->m_replacedAt % 2 == 0 || now > snapshot->m_replacedAt;
        if (unreachable && snapshot->m_notes.load(std::memory_order_acquire) == 0) {
            *link = snapshot->m_nextReplaced;
            delete snapshot;
        } else {
            link = &snapshot->m_nextReplaced;
        }
    }
}

int KitMixer::ReplacedSnapshotCount() const {
    std::lock_guard<std::mutex> hold(m_replacedLock);
    int count = 0;
    for (const VoiceSnapshot* snapshot = m_replaced; snapshot; snapshot = snapshot->m_nextReplaced) ++count;
    return count;
}

void KitMixer::RefreshInstrument(const VoiceParam& voice, int instrument) {
    if (m_context.m_cutoffTable) PartialVoice::RefreshInstrument(voice, instrument, *m_context.m_cutoffTable);
    PublishVoice(instrument, voice);
}

// ---- the render call (audio thread) ----

int KitMixer::Render(float* left, float* right, int frames, const EngineEvent* events, int count) {
    return RenderWith(frames, events, count, [&](int offset, int n) {
        for (int i = 0; i < n; ++i) {
            if (left) left[offset + i] = static_cast<float>(m_left[i]);
            if (right) right[offset + i] = static_cast<float>(m_right[i]);
        }
    });
}

void KitMixer::PrepareSlotOutputs() {
    if (m_slotMix.empty()) m_slotMix.assign(static_cast<size_t>(2 * kSlotCount * kChunkFrames), 0.0);
}

int KitMixer::Render(const MixerOutputs& outputs, int frames, const EngineEvent* events, int count) {
    const auto write = [](float* to, const double* from, int n) {
        if (to)
            for (int i = 0; i < n; ++i) to[i] = Pcm16KeepingFloat(from[i]);
    };
    m_own = m_slotMix.empty() ? 0 : outputs.own & ((1u << kSlotCount) - 1);
    const int written = RenderWith(frames, events, count, [&](int offset, int n) {
        write(outputs.left ? outputs.left + offset : nullptr, m_left.data(), n);
        write(outputs.right ? outputs.right + offset : nullptr, m_right.data(), n);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (!((m_own >> slot) & 1)) continue;
            const size_t s = static_cast<size_t>(slot);
            write(outputs.slotLeft[s] ? outputs.slotLeft[s] + offset : nullptr, SlotMix(slot, 0), n);
            write(outputs.slotRight[s] ? outputs.slotRight[s] + offset : nullptr, SlotMix(slot, 1), n);
        }
    });
    m_own = 0;
    return written;
}

int KitMixer::Render(std::int16_t* destination, int frames, const EngineEvent* events, int count) {
    if (!destination) return 0;
    return RenderWith(frames, events, count, [&](int offset, int n) {
        std::int16_t* out = destination + 2 * static_cast<std::ptrdiff_t>(offset);
        for (int i = 0; i < n; ++i) {
            out[2 * i] = ToPcm16(m_left[i]);
            out[2 * i + 1] = ToPcm16(m_right[i]);
        }
    });
}

// Audio thread. The call is rendered in spans that end where an event acts; a span is what a
// whole render call used to be (the notes' ages count spans, finished notes leave at a span's
// end), so a list of events sounds exactly as calls split at the events' frames.
template <typename Output>
int KitMixer::RenderWith(int frames, const EngineEvent* events, int count, Output&& output) {
    if (frames <= 0) return 0;
    if (!events) count = 0;
    m_renders.fetch_add(1, std::memory_order_seq_cst);
    m_queueBudget = EngineEventQueue::kCapacity;
    int next = 0;
    for (int at = 0; at < frames;) {
        while (next < count && std::min(events[next].frame, frames - 1) <= at) Apply(events[next++]);
        const int end = next < count ? std::min(events[next].frame, frames - 1) : frames;
        ++m_renderCalls;
        for (int pass = at; pass < end;) {
            const int n = std::min(kChunkFrames, end - pass);
            TakeQueuedEvents();
            // A note started at this frame restarts the capture here.
            if (m_capture) m_capture->BeginBlock();
            std::fill(m_left.begin(), m_left.begin() + n, 0.0);
            std::fill(m_right.begin(), m_right.begin() + n, 0.0);
            for (int slot = 0; slot < kSlotCount; ++slot)
                if ((m_own >> slot) & 1) {
                    std::fill(SlotMix(slot, 0), SlotMix(slot, 0) + n, 0.0);
                    std::fill(SlotMix(slot, 1), SlotMix(slot, 1) + n, 0.0);
                }
            MixPass(n);
            output(pass, n);
            if (m_capture)
                for (int i = 0; i < n; ++i) m_capture->Store(m_left[i], m_right[i]);
            pass += n;
        }
        if (m_enabled.load(std::memory_order_relaxed)) RemoveFinishedNotes();
        at = end;
    }
    if (m_capture) m_capture->EndBlock(frames, m_noteCount.load(std::memory_order_relaxed) > 0);
    m_renders.fetch_add(1, std::memory_order_seq_cst);
    return frames;
}

// Audio thread.
void KitMixer::Apply(const EngineEvent& event) {
    switch (event.type) {
    case EngineEvent::NoteOn:
        if (event.withMix)
            StartNote(event.slot, event.velocity, event.value, event.pan);
        else
            StartNote(event.slot, event.velocity, InstrumentLevel(event.slot), InstrumentPan(event.slot));
        break;
    case EngineEvent::NoteOff: ReleaseNote(event.slot); break;
    case EngineEvent::Level: SetInstrumentLevel(event.slot, event.value); break;
    case EngineEvent::Pan: SetInstrumentPan(event.slot, event.value); break;
    case EngineEvent::Master: m_masterLevel.store(event.value, std::memory_order_relaxed); break;
    case EngineEvent::AllNotesOff: CutAllNotes(); break;
    }
}

// Audio thread. A call takes at most one queue's worth of events, however many passes it has:
// producers that refill the queue as fast as it is read (a flood) cannot hold the call up.
void KitMixer::TakeQueuedEvents() {
    EngineEvent event;
    while (m_queueBudget > 0 && m_queue.Pop(event)) {
        --m_queueBudget;
        Apply(event);
    }
}

// Audio thread: a note of the pool starts from the slot's latest snapshot. With every place but
// the fading ones taken, the oldest note that is not fading yet gives its place up; with every
// place taken, the note-on is dropped (it would only have stolen a note that is fading out).
void KitMixer::StartNote(int instrument, int velocity, double level, double pan) {
    if (!IsInstrument(instrument)) return;
    VoiceSnapshot* snapshot = m_snapshots[instrument].load(std::memory_order_seq_cst);
    if (!snapshot || !m_free) return;
    if (const Kit* kit = m_kit.load(std::memory_order_seq_cst)) ApplyPlayRules(*kit, instrument);
    if (m_playing >= kNotePoolCapacity) {
        for (NoteInstance* note = m_head; note; note = note->m_next) {
            if (note->m_stolen) continue;
            if (!note->m_choking) --m_slotNotes[note->m_instrument];
            note->Steal();
            --m_playing;
            break;
        }
    }
    NoteInstance* note = m_free;
    m_free = note->m_next;
    note->m_next = nullptr;
    snapshot->m_notes.fetch_add(1, std::memory_order_relaxed);
    note->Start(*snapshot, LimitVelocity(velocity), level, pan);
    (m_tail ? m_tail->m_next : m_head) = note;
    m_tail = note;
    ++m_playing;
    ++m_slotNotes[note->m_instrument];
    m_noteCount.store(m_noteCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (m_capture) m_capture->RequestRestart();
}

// Audio thread: what a new hit of the instrument does to the notes that sound, by the slot's
// rules as they are now (the atomics are read, no lock). A choke group fades every note of the
// other slots in that group; mono fades the slot's own earlier notes; beyond its polyphony the
// slot's oldest notes fade. All of them over the new hit's slot's choke time: it is the time the
// kit's author gave this slot for ending sounds cleanly when it is hit, and a note pushed out by
// the slot's polyphony is ended by a hit of the same slot (the 5 ms of a steal would click on a
// low drum; the 40 ms of a cut would blur a fast roll). Notes fading already are left as they go.
// With the default rules (no group, gate, polyphony not reached) nothing is walked.
void KitMixer::ApplyPlayRules(const Kit& kit, int instrument) {
    const PlayRules rules = kit.m_slots[instrument].Rules();
    const bool mono = rules.trigger == TriggerMode::Mono;
    const bool grouped = rules.chokeGroup != PlayRules::kNoChokeGroup;
    // The slot's oldest notes that must go for the new one to fit its polyphony.
    int excess = m_slotNotes[instrument] - (std::clamp(rules.polyphony, PlayRules::kMinPolyphony,
                                                       PlayRules::kMaxPolyphony) - 1);
    if (!grouped && !mono && excess <= 0) return;
    std::array<int, kSlotCount> groups{};
    if (grouped)
        for (int slot = 0; slot < kSlotCount; ++slot)
            groups[slot] = kit.m_slots[slot].chokeGroup.load(std::memory_order_relaxed);
    const int samples = ChokeSamples(rules.chokeMs);
    // The list is in note-on order: the first notes of the slot met are its oldest.
    for (NoteInstance* note = m_head; note; note = note->m_next) {
        if (!grouped && !mono && excess <= 0) break;  // only the polyphony acted, and it is met
        if (note->IsFading()) continue;
        const bool own = note->m_instrument == instrument;
        if (own ? (mono || excess > 0) : (grouped && groups[note->m_instrument] == rules.chokeGroup)) {
            if (own) --excess;
            ChokeNote(*note, samples);
        }
    }
}

// Audio thread: the note fades over samples; it still holds its place in the pool.
void KitMixer::ChokeNote(NoteInstance& note, int samples) {
    --m_slotNotes[note.m_instrument];
    note.Choke(samples);
}

// Audio thread. A one-shot slot's notes play to their end whatever note-offs come; a gate or mono
// slot's oldest note that is not fading is released (a mono slot plays as a gate one but for
// fading its earlier notes on a new hit).
void KitMixer::ReleaseNote(int instrument) {
    if (!IsInstrument(instrument)) return;
    if (const Kit* kit = m_kit.load(std::memory_order_seq_cst))
        if (kit->m_slots[instrument].trigger.load(std::memory_order_relaxed) == static_cast<int>(TriggerMode::OneShot))
            return;
    NoteInstance* target = nullptr;
    unsigned oldest = 0;
    for (NoteInstance* note = m_head; note; note = note->m_next) {
        if (note->m_instrument != instrument || note->IsFading()) continue;
        const unsigned age = note->m_age.load(std::memory_order_relaxed);
        if (!target || age >= oldest) {  // ">=": among equal ages the later note wins
            target = note;
            oldest = age;
        }
    }
    if (target) target->NoteOff();
}

// Audio thread: a stolen note keeps its faster fade.
void KitMixer::CutAllNotes() {
    for (NoteInstance* note = m_head; note; note = note->m_next)
        if (!note->m_stolen) note->Cut();
}

// Audio thread: one pass of at most kChunkFrames frames into the mix buffers.
void KitMixer::MixPass(int frames) {
    if (!m_enabled.load(std::memory_order_relaxed)) return;
    m_noise.Fill(frames);
    // A note that finished in an earlier pass of this span still sounds to the span's end, as it
    // would if the span were one pass: the passes must not change the sound.
    const double master = MasterLevel();
    for (NoteInstance* note = m_head; note; note = note->m_next) {
        const int slot = note->m_instrument;
        const bool own = IsInstrument(slot) && ((m_own >> slot) & 1);
        note->Render(frames, m_renderCalls, master, m_mono.data(), own ? SlotMix(slot, 0) : m_left.data(),
                     own ? SlotMix(slot, 1) : m_right.data());
    }
}

// Audio thread: finished notes go back to the pool (the others keep their order), and their
// snapshots learn that one note less plays them.
void KitMixer::RemoveFinishedNotes() {
    NoteInstance* previous = nullptr;
    int count = 0;
    for (NoteInstance* note = m_head; note;) {
        NoteInstance* next = note->m_next;
        if (note->m_finished) {
            (previous ? previous->m_next : m_head) = next;
            if (m_tail == note) m_tail = previous;
            if (!note->m_stolen) --m_playing;
            if (!note->IsFading()) --m_slotNotes[note->m_instrument];
            note->m_snapshot->m_notes.fetch_sub(1, std::memory_order_release);
            note->m_snapshot = nullptr;
            note->m_next = m_free;
            m_free = note;
        } else {
            previous = note;
            ++count;
        }
        note = next;
    }
    m_noteCount.store(count, std::memory_order_relaxed);
}

// ---- control threads ----

bool KitMixer::NoteOn(int instrument, int velocity) {
    if (!IsInstrument(instrument)) return false;
    return m_queue.Push(EngineEvent::NoteOnWith(instrument, LimitVelocity(velocity), InstrumentLevel(instrument),
                                                InstrumentPan(instrument)));
}

bool KitMixer::NoteOff(int instrument) {
    if (!IsInstrument(instrument)) return false;
    return m_queue.Push(EngineEvent::NoteOffAt(0, instrument));
}

bool KitMixer::StopAllNotes() { return m_queue.Push(EngineEvent::AllNotesOffAt(0)); }

// Any thread, the render call's events included.
void KitMixer::SetInstrumentLevel(int instrument, double level) {
    Kit* kit = m_kit.load(std::memory_order_seq_cst);
    if (kit && IsInstrument(instrument)) kit->m_slots[instrument].level.store(level, std::memory_order_relaxed);
}

void KitMixer::SetInstrumentPan(int instrument, double pan) {
    Kit* kit = m_kit.load(std::memory_order_seq_cst);
    if (kit && IsInstrument(instrument)) kit->m_slots[instrument].pan.store(pan, std::memory_order_relaxed);
}

void KitMixer::ResetInstrumentControls() {
    if (Kit* kit = m_kit.load(std::memory_order_seq_cst)) kit->ResetMixerValues();
}

double KitMixer::InstrumentLevel(int instrument) const {
    const Kit* kit = m_kit.load(std::memory_order_seq_cst);
    return kit && IsInstrument(instrument) ? kit->m_slots[instrument].level.load(std::memory_order_relaxed)
                                           : kDefaultLevel;
}

double KitMixer::InstrumentPan(int instrument) const {
    const Kit* kit = m_kit.load(std::memory_order_seq_cst);
    return kit && IsInstrument(instrument) ? kit->m_slots[instrument].pan.load(std::memory_order_relaxed) : kDefaultPan;
}

int RenderKitMixer(void* context, std::int16_t* destination, int frames) {
    return context ? static_cast<KitMixer*>(context)->Render(destination, frames) : 0;
}
