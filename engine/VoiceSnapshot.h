// What a note-on copies: an immutable picture of one slot's voice with everything a note needs
// prepared beforehand (the envelopes' points, the wave shapers' tables), so that the audio thread
// starts a note from it without allocating or taking the kit lock.
//
// Threads: built on the GUI thread (it copies and allocates) and handed to the mixer, which
// publishes it to the audio thread through an atomic pointer. From then on nothing changes it
// except m_notes, the count of notes that play it, which only the audio thread writes.
#pragma once

#include "engine/PartialVoice.h"
#include "model/EngineDimensions.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
#include <cstdint>

struct VoiceSnapshot {
    // GUI thread: copies voice (the caller holds the kit lock if it is the kit's) and prepares the
    // partials with the shaper canvas size and cache of context.
    VoiceSnapshot(const VoiceParam& voice, int slot, const PartialContext& context);
    VoiceSnapshot(const VoiceSnapshot&) = delete;
    VoiceSnapshot& operator=(const VoiceSnapshot&) = delete;

    const int m_slot;
    const VoiceParam m_voice;
    std::array<PreparedPartial, kPartialCount> m_partials;
    // Written by the audio thread as notes start from it and are dropped; the GUI thread frees
    // a replaced snapshot only when this is 0.
    mutable std::atomic<int> m_notes{0};
    // GUI thread: the render count seen when it was replaced, and the list of replaced ones.
    std::uint64_t m_replacedAt = 0;
    VoiceSnapshot* m_nextReplaced = nullptr;
};
