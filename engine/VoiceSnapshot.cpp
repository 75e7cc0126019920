/*
 * Copies the voice, then prepares each partial from that member copy, not from the caller's
 * object.
 */
#include "engine/VoiceSnapshot.h"

#include "engine/WaveShaper.h"

// GUI thread.
VoiceSnapshot::VoiceSnapshot(const VoiceParam& voice, int slot, const PartialContext& context)
    : m_slot(slot), m_voice(voice) {
    // A context without a canvas leaves both at 265, so every partial still gets a nonzero size.
    int width = ShaperCanvasSize::kDefault;
    int height = ShaperCanvasSize::kDefault;
    if (context.m_shaperCanvas) {
        width = context.m_shaperCanvas->Width();
        height = context.m_shaperCanvas->Height();
    }
    for (int k = 0; k < kPartialCount; ++k)
        m_partials[k].Prepare(m_voice.Partial(k), slot, k, width, height, context.m_shaperCache);
}
