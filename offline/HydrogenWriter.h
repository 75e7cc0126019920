// The export as a Hydrogen drumkit: drumkit.xml in the export folder, in the format of Hydrogen's
// own drumkit schema (drumkit.xsd), beside the hits in samples/. One instrument per slot, and one
// more for a slot's second note (same hits, same mute group), with the slot's note as the
// instrument's MIDI note. Each velocity layer is a Hydrogen layer with its velocity range; a
// slot's round robins are layers over the same range, which Hydrogen's round-robin sample
// selection takes in turn. Hydrogen plays the hits as they are: it neither scales them by velocity
// (the layers carry it) nor filters them. Choke groups are mute groups, whose stopped notes fade
// over the instrument's release, set from the group's choke time.
//
// Hydrogen loads at most 16 layers per instrument (its default limit; later ones are dropped), so
// a slot keeps at most 16 hits: over 16 velocity layers, 16 spread over the range each cover the
// velocities down to the next one kept, and the round robins are cut to fit beside the layers.
#pragma once

#include "offline/KitExport.h"

#include <string>
#include <vector>

constexpr int kHydrogenMaxLayers = 16;

// The layers (lowest velocities first) and their hits that a slot brings into Hydrogen: at most
// kHydrogenMaxLayers hits in all, the velocity ranges still covering 1..127.
std::vector<ExportLayer> HydrogenLayersOf(const ExportSlot& slot);
// drumkit.xml's text (UTF-8).
std::string HydrogenDrumkitText(const KitExport& kit);
// Writes drumkit.xml into folder (ending with its separator). False when it cannot be written.
bool WriteHydrogenDrumkit(const KitExport& kit, const std::wstring& folder);
