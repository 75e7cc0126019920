// The General MIDI drum notes the kit's sounds stand for, so that a file written for any General
// MIDI drum set (a notation program's export, a downloaded groove) plays the kit: a notation
// program writes a bass drum as 36 and a snare as 40 where the kit's own notes are 35 and 38.
//
// Threads: GUI thread.
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <vector>

class Kit;

// The General MIDI notes of a slot's sound, the one a General MIDI drum file is most likely to
// use first ("BD": 36, then 35). Empty for a slot outside 0..15.
std::vector<int> GeneralMidiNotesOf(int slot);

// The second notes after a fill: each slot without a second note (-1) gets the first of its
// General MIDI notes that no slot uses yet, as its note or its second note, nor a slot before it
// took in this fill; every other slot keeps its second note.
std::array<int, kSlotCount> GeneralMidiSecondNotes(const std::array<int, kSlotCount>& notes,
                                                  const std::array<int, kSlotCount>& secondNotes);

// The fill done on the kit: the slots whose second note it set, in slot order (the caller counts
// them as an edit).
std::vector<int> FillGeneralMidiSecondNotes(Kit& kit);
