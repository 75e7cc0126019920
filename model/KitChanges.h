// Whether the kit holds edits that no kit file has: the voices' content and the note map,
// compared with what they were when the kit was last loaded or saved as a whole. The run-time
// mute flags and the mixer's levels and pans are not part of it. GUI thread.
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <string>

class Kit;

// The slot's voice as its instrument file would hold it (empty for a missing voice). Takes the
// kit lock only while the voice is copied.
std::string VoiceFingerprint(const Kit& kit, int slot);

class KitChanges {
public:
    // The kit as it is now counts as saved.
    void Remember(const Kit& kit);
    // The slot's voice differs from the remembered one.
    bool SlotChanged(const Kit& kit, int slot) const;
    // Any voice or any note differs.
    bool Changed(const Kit& kit) const;

private:
    std::array<std::string, kSlotCount> m_voices;
    std::array<int, kSlotCount> m_notes{};
};
