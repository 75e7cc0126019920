#include "model/KitChanges.h"

#include "model/InstrumentArchive.h"
#include "model/Kit.h"
#include "model/ParameterDrum.h"

#include <sstream>
#include <vector>

std::string VoiceFingerprint(const Kit& kit, int slot) {
    VoiceParam copy;
    if (!kit.CopyVoice(slot, copy)) return std::string();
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

void KitChanges::Remember(const Kit& kit) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        m_voices[static_cast<size_t>(slot)] = VoiceFingerprint(kit, slot);
        m_notes[static_cast<size_t>(slot)] = kit.NoteMap[static_cast<size_t>(slot)].load(std::memory_order_relaxed);
    }
}

bool KitChanges::SlotChanged(const Kit& kit, int slot) const {
    if (slot < 0 || slot >= kSlotCount) return false;
    return VoiceFingerprint(kit, slot) != m_voices[static_cast<size_t>(slot)];
}

bool KitChanges::Changed(const Kit& kit) const {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (kit.NoteMap[static_cast<size_t>(slot)].load(std::memory_order_relaxed) != m_notes[static_cast<size_t>(slot)])
            return true;
    }
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (SlotChanged(kit, slot)) return true;
    return false;
}
