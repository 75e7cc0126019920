// The export as a DrumGizmo kit (the file format of DrumGizmo 0.9.17 and later): the kit file
// drumgizmo-kit.xml with two channels, Left and Right, one instrument file per slot in
// instruments/ whose samples are the slot's hits (each stereo hit a sample with its power), and
// the MIDI map drumgizmo-midimap.xml from the slots' notes and second notes. Choke groups become
// the kit's choke rules: a hit of a slot stops the other slots of its group over its own choke time.
//
// DrumGizmo picks for a velocity v the sample whose power lies nearest to where v falls on the
// instrument's power range: (v / 127) * (span - step) + step / 2 above the lowest power, step
// being the span over the instrument's sample count (at least 26). The powers are placed on that
// scale so that every layer's top velocity, the one it was rendered at, picks that layer (with
// two layers velocity 64 picks the upper one), and between two tops the nearer layer plays. A
// layer's round robins share its power, so DrumGizmo's own choice among them varies the hits.
// What DrumGizmo's kit cannot hold: a slot's level and pan (the hits play at full level, centred)
// and a mono slot stopping its own earlier hit.
#pragma once

#include "offline/KitExport.h"

#include <string>
#include <vector>

// The power of each of a slot's layers (lowest first), 0..1, for DrumGizmo's sample selection.
std::vector<double> DrumGizmoLayerPowers(const ExportSlot& slot);
// The layer DrumGizmo plays for velocity 1..127 with those powers and sample count (its nearest).
int DrumGizmoLayerFor(const std::vector<double>& powers, int samples, int velocity);
// The instrument file's name under instruments/, and the files' texts (UTF-8).
std::wstring DrumGizmoInstrumentFile(const ExportSlot& slot);
std::string DrumGizmoKitText(const KitExport& kit);
std::string DrumGizmoInstrumentText(const ExportSlot& slot);
std::string DrumGizmoMidiMapText(const KitExport& kit);
// Writes the kit file, the MIDI map and instruments/ into folder (ending with its separator).
// False when a file cannot be written.
bool WriteDrumGizmoKit(const KitExport& kit, const std::wstring& folder);
