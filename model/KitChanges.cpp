#include "model/KitChanges.h"

#include "model/InstrumentArchive.h"
#include "model/KitFileFormat.h"
#include "model/Kit.h"
#include "model/KitRulesFile.h"
#include "model/ParameterDrum.h"

#include <sstream>
#include <vector>

namespace {

// What the editors mark on a list to show it (its colour, its pane, its role, where each point
// was last drawn) is written to files but changes nothing of the sound: looking at an instrument
// must not make the kit ask to be saved.
void ForgetDisplayMarks(ControlPointList& list) {
    const ControlPointList plain;
    list.m_color = plain.m_color;
    list.m_activeAlpha = plain.m_activeAlpha;
    list.m_inactiveAlpha = plain.m_inactiveAlpha;
    list.m_bActive = plain.m_bActive;
    list.m_partial = plain.m_partial;
    list.m_envID = plain.m_envID;
    list.PlacePoints([](const ControlPoint&) { return PixelPoint{}; });
}

}  // namespace

std::string VoiceFingerprint(const Kit& kit, int slot) {
    VoiceParam copy;
    if (!kit.CopyVoice(slot, copy)) return std::string();
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& p = *copy.Partial(k);
        for (ControlPointList* list :
             {&p.m_pitchEnv.m_controlPoints, &p.m_vcfParam.m_VCFFcEnv.m_controlPoints, &p.m_oscVcaParam.m_controlPoints,
              &p.m_vcaParam.m_envParam.m_controlPoints, &p.m_waveShaping.m_controlPoints})
            ForgetDisplayMarks(*list);
    }
    // Mute flags are run-time state, never written: the archive leaves them out already.
    std::vector<VoiceParam*> voices{&copy};
    ParameterDrum drum;
    drum.type = InstrumentCode[static_cast<size_t>(slot)];
    drum.ManualOffsetNote = false;
    drum.VoiceParam = &voices;
    std::ostringstream out;
    WriteParameterArchive(out, drum);
    drum.VoiceParam = nullptr;
    return out.str();
}

KitMixerValues MixerValuesOf(const Kit& kit) {
    KitMixerValues values;
    for (size_t slot = 0; slot < kit.m_slots.size(); ++slot) {
        values.levels[slot] = KitLevelValue(kit.m_slots[slot].level.load(std::memory_order_relaxed));
        values.pans[slot] = KitPanValue(kit.m_slots[slot].pan.load(std::memory_order_relaxed));
    }
    return values;
}

void KitChanges::Remember(const Kit& kit) {
    m_mixer = MixerValuesOf(kit);
    m_rules = PlayRulesOf(kit);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        m_voices[static_cast<size_t>(slot)] = VoiceFingerprint(kit, slot);
        m_notes[static_cast<size_t>(slot)] = kit.m_slots[static_cast<size_t>(slot)].note.load(std::memory_order_relaxed);
    }
}

bool KitChanges::SlotChanged(const Kit& kit, int slot) const {
    if (slot < 0 || slot >= kSlotCount) return false;
    return VoiceFingerprint(kit, slot) != m_voices[static_cast<size_t>(slot)];
}

bool KitChanges::RulesChanged(const Kit& kit) const { return PlayRulesOf(kit) != m_rules; }

bool KitChanges::Changed(const Kit& kit) const {
    if (MixerChanged(kit) || RulesChanged(kit)) return true;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (kit.m_slots[static_cast<size_t>(slot)].note.load(std::memory_order_relaxed) != m_notes[static_cast<size_t>(slot)])
            return true;
    }
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (SlotChanged(kit, slot)) return true;
    return false;
}
