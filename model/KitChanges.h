// Whether the kit holds edits that no kit file has: the voices' content, each slot's note,
// level and pan, and the slots' play rules (which its rules file keeps), compared with what they were when the kit was last loaded or saved as a
// whole. Level and pan count as "Save ALL" writes them, so a knob turned away and back to
// the same file value is no change. The run-time mute flags and the master level (which no file
// keeps) are not part of it. GUI thread.
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"

#include <array>
#include <string>

class Kit;

// The slot's voice as its instrument file would hold it (empty for a missing voice). Takes the
// kit lock only while the voice is copied.
std::string VoiceFingerprint(const Kit& kit, int slot);

// Each slot's mixer level and pan as a kit file line holds them (0..127).
struct KitMixerValues {
    std::array<int, kSlotCount> levels{};
    std::array<int, kSlotCount> pans{};
    bool operator==(const KitMixerValues& other) const { return levels == other.levels && pans == other.pans; }
    bool operator!=(const KitMixerValues& other) const { return !(*this == other); }
};

// The kit's levels and pans as its file lines would hold them.
KitMixerValues MixerValuesOf(const Kit& kit);

class KitChanges {
public:
    // The kit as it is now counts as saved.
    void Remember(const Kit& kit);
    // The slot's voice differs from the remembered one.
    bool SlotChanged(const Kit& kit, int slot) const;
    // Some slot's level or pan differs.
    bool MixerChanged(const Kit& kit) const { return MixerValuesOf(kit) != m_mixer; }
    // Some slot's play rules differ.
    bool RulesChanged(const Kit& kit) const;
    // Any voice, note, level, pan or play rule differs.
    bool Changed(const Kit& kit) const;

private:
    std::array<std::string, kSlotCount> m_voices;
    std::array<int, kSlotCount> m_notes{};
    KitMixerValues m_mixer;
    std::array<PlayRules, kSlotCount> m_rules{};
};
