#include "engine/KitMixer.h"

#include "engine/WaveCapture.h"
#include "engine/Wavetables.h"
#include "model/Diagnostics.h"

#include <algorithm>
#include <new>

namespace {

constexpr double kDefaultLevel = 1.0;
constexpr double kDefaultPan = 0.5;

bool IsInstrument(int instrument) { return instrument >= 0 && instrument < kSlotCount; }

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
    ResetInstrumentControls();
}

KitMixer::~KitMixer() {
    for (NoteInstance* note = m_head; note;) {
        NoteInstance* next = note->m_next;
        delete note;
        note = next;
    }
    DestroyFinishedNotes();
}

// Audio thread.
int KitMixer::Render(std::int16_t* destination, int frames) {
    if (!destination || frames <= 0) return 0;
    if (m_capture) m_capture->BeginBlock();
    ++m_renderCalls;
    for (int done = 0; done < frames;) {
        const int n = std::min(kChunkFrames, frames - done);
        std::fill(m_left.begin(), m_left.begin() + n, 0.0);
        std::fill(m_right.begin(), m_right.begin() + n, 0.0);
        MixPass(n);
        std::int16_t* out = destination + 2 * static_cast<std::ptrdiff_t>(done);
        for (int i = 0; i < n; ++i) {
            out[2 * i] = ToPcm16(m_left[i]);
            out[2 * i + 1] = ToPcm16(m_right[i]);
            if (m_capture) m_capture->Store(m_left[i], m_right[i]);
        }
        done += n;
    }
    if (m_enabled.load(std::memory_order_relaxed)) RemoveFinishedNotes();
    if (m_capture) m_capture->EndBlock(frames, m_noteCount.load(std::memory_order_relaxed) > 0);
    return frames;
}

// Audio thread: one pass of at most kChunkFrames frames into the mix buffers.
void KitMixer::MixPass(int frames) {
    if (!m_enabled.load(std::memory_order_relaxed)) return;
    m_noise.Fill(frames);
    // Each link is read under the lock, so a note appended meanwhile sounds in this pass. Only
    // this thread unlinks notes, so a note stays valid after the lock is left.
    NoteInstance* note;
    {
        ScopedLock hold(m_lock);
        note = m_head;
    }
    while (note) {
        // A note that finished in an earlier pass of this call still sounds to the call's end,
        // as it would if the call were one pass: the passes must not change the sound.
        note->Render(frames, m_renderCalls, MasterLevel(), m_mono.data(), m_left.data(), m_right.data());
        ScopedLock hold(m_lock);
        note = note->m_next;
    }
}

// Audio thread: unlinks finished notes (the others keep their order) and hands them to the
// control threads for destruction.
void KitMixer::RemoveFinishedNotes() {
    ScopedLock hold(m_lock);
    NoteInstance* previous = nullptr;
    int count = 0;
    for (NoteInstance* note = m_head; note;) {
        NoteInstance* next = note->m_next;
        if (note->m_finished) {
            (previous ? previous->m_next : m_head) = next;
            if (m_tail == note) m_tail = previous;
            note->m_next = nullptr;
            RetireNote(note);
        } else {
            previous = note;
            ++count;
        }
        note = next;
    }
    m_noteCount.store(count, std::memory_order_relaxed);
}

// Audio thread: a lock-free push; nothing is allocated.
void KitMixer::RetireNote(NoteInstance* note) {
    note->m_nextRetired = m_retired.load(std::memory_order_relaxed);
    while (!m_retired.compare_exchange_weak(note->m_nextRetired, note, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
}

void KitMixer::DestroyFinishedNotes() {
    NoteInstance* note = m_retired.exchange(nullptr, std::memory_order_acquire);
    while (note) {
        NoteInstance* next = note->m_nextRetired;
        delete note;
        note = next;
    }
}

void KitMixer::NoteOn(int instrument, int velocity) {
    if (!IsInstrument(instrument)) return;
    DestroyFinishedNotes();
    const Kit* kit = m_kit.load(std::memory_order_acquire);
    if (!kit) return;
    try {
        auto note = std::make_unique<NoteInstance>(instrument, m_context);
        note->m_instrumentLevel = InstrumentLevel(instrument);
        note->m_instrumentPan = InstrumentPan(instrument);
        if (!kit->CopyVoice(instrument, note->m_voice)) return;
        note->Start(velocity);
        NoteInstance* added = note.release();
        ScopedLock hold(m_lock);
        (m_tail ? m_tail->m_next : m_head) = added;
        m_tail = added;
        m_noteCount.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        DebugTrace("NoteOn(): no memory for a note of instrument %d\n", instrument);
        return;
    }
    if (m_capture) m_capture->RequestRestart();
}

void KitMixer::NoteOff(int instrument) {
    if (!IsInstrument(instrument)) return;
    DestroyFinishedNotes();
    ScopedLock hold(m_lock);
    NoteInstance* target = nullptr;
    unsigned oldest = 0;
    for (NoteInstance* note = m_head; note; note = note->m_next) {
        if (note->m_instrument != instrument) continue;
        const unsigned age = note->m_age.load(std::memory_order_relaxed);
        if (!target || age >= oldest) {  // ">=": among equal ages the later note wins
            target = note;
            oldest = age;
        }
    }
    if (target) target->NoteOff();
}

void KitMixer::StopAllNotes() {
    DestroyFinishedNotes();
    ScopedLock hold(m_lock);
    for (NoteInstance* note = m_head; note; note = note->m_next) note->Cut();
}

void KitMixer::RefreshInstrument(const VoiceParam& voice, int instrument) {
    if (m_context.m_cutoffTable) PartialVoice::RefreshInstrument(voice, instrument, *m_context.m_cutoffTable);
}

void KitMixer::SetInstrumentLevel(int instrument, double level) {
    if (IsInstrument(instrument)) m_instrumentLevel[instrument].store(level, std::memory_order_relaxed);
}

void KitMixer::SetInstrumentPan(int instrument, double pan) {
    if (IsInstrument(instrument)) m_instrumentPan[instrument].store(pan, std::memory_order_relaxed);
}

void KitMixer::ResetInstrumentControls() {
    for (auto& level : m_instrumentLevel) level.store(kDefaultLevel, std::memory_order_relaxed);
    for (auto& pan : m_instrumentPan) pan.store(kDefaultPan, std::memory_order_relaxed);
}

double KitMixer::InstrumentLevel(int instrument) const {
    return IsInstrument(instrument) ? m_instrumentLevel[instrument].load(std::memory_order_relaxed) : kDefaultLevel;
}

double KitMixer::InstrumentPan(int instrument) const {
    return IsInstrument(instrument) ? m_instrumentPan[instrument].load(std::memory_order_relaxed) : kDefaultPan;
}

int RenderKitMixer(void* context, std::int16_t* destination, int frames) {
    return context ? static_cast<KitMixer*>(context)->Render(destination, frames) : 0;
}
