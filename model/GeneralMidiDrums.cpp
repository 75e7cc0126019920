#include "model/GeneralMidiDrums.h"

#include "model/Kit.h"

#include <algorithm>

namespace {

// Per slot, in the order of InstrumentCode, the General MIDI percussion keys of its sound. Where
// General MIDI has two keys for one sound, the one notation programs write first comes first
// (bass drum 36, snare 40, pedal hat 44, crash 57); the kit's own default notes sit on the
// others already. The toms are General MIDI's low floor, low and high-mid toms with the tom above
// each; the congas, claves and maracas have a key of their own.
const std::array<std::vector<int>, kSlotCount> kGeneralMidiNotes = {{
    {36, 35},  // BD  bass drum 1, acoustic bass drum
    {40, 38},  // SD  electric snare, acoustic snare
    {41, 43},  // LT  low floor tom, high floor tom
    {45, 47},  // MT  low tom, low-mid tom
    {48, 50},  // HT  hi-mid tom, high tom
    {37},      // RS  side stick
    {39},      // CP  hand clap
    {56},      // CB  cowbell
    {57, 49},  // CY  crash cymbal 2, crash cymbal 1
    {46},      // OH  open hi-hat
    {44, 42},  // CH  pedal hi-hat, closed hi-hat
    {64},      // LC  low conga
    {63},      // MC  open high conga
    {62},      // HC  mute high conga
    {75},      // CL  claves
    {70},      // MA  maracas
}};

}  // namespace

std::vector<int> GeneralMidiNotesOf(int slot) {
    if (slot < 0 || slot >= kSlotCount) return {};
    return kGeneralMidiNotes[static_cast<size_t>(slot)];
}

std::array<int, kSlotCount> GeneralMidiSecondNotes(const std::array<int, kSlotCount>& notes,
                                                  const std::array<int, kSlotCount>& secondNotes) {
    std::vector<int> used(notes.begin(), notes.end());
    used.insert(used.end(), secondNotes.begin(), secondNotes.end());
    std::array<int, kSlotCount> filled = secondNotes;
    for (size_t slot = 0; slot < filled.size(); ++slot) {
        if (filled[slot] != PlayRules::kNoSecondNote) continue;
        for (int note : kGeneralMidiNotes[slot]) {
            if (std::find(used.begin(), used.end(), note) != used.end()) continue;
            filled[slot] = note;
            used.push_back(note);
            break;
        }
    }
    return filled;
}

std::vector<int> FillGeneralMidiSecondNotes(Kit& kit) {
    std::array<int, kSlotCount> notes{}, secondNotes{};
    for (size_t slot = 0; slot < notes.size(); ++slot) {
        notes[slot] = kit.m_slots[slot].note.load(std::memory_order_relaxed);
        secondNotes[slot] = kit.m_slots[slot].Rules().secondNote;
    }
    const std::array<int, kSlotCount> filled = GeneralMidiSecondNotes(notes, secondNotes);
    std::vector<int> changed;
    for (size_t slot = 0; slot < filled.size(); ++slot) {
        if (filled[slot] == secondNotes[slot]) continue;
        PlayRules rules = kit.m_slots[slot].Rules();
        rules.secondNote = filled[slot];
        kit.m_slots[slot].SetRules(rules);
        changed.push_back(static_cast<int>(slot));
    }
    return changed;
}
