// The whole kit as a plugin keeps it in the host's project: per slot its instrument archive (the
// text an instrument file holds), its kit-list values (note, level, pan), its play rules and its
// output, plus the master level and the kit file it came from. Written as a versioned text, so a
// project saved by this version loads in the next, and read strictly: anything damaged, foreign
// or from a newer version is refused whole.
//
// Threads: any thread but the audio thread (the texts are built and parsed in memory).
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"

#include <array>
#include <string>

// The version this code writes; a state of a higher version is refused.
constexpr int kPluginStateVersion = 1;

struct PluginSlotState {
    std::string archive;  // an instrument archive as WriteParameterArchive writes it
    int note = 0;         // 0..127
    double level = 1.0;   // 0..1
    double pan = 0.5;     // 0..1
    PlayRules rules;
    bool ownOutput = false;  // the slot plays into its own output pair, not the main mix
};

struct PluginState {
    std::array<PluginSlotState, kSlotCount> slots;
    double master = 1.0;  // 0..1
    std::string kitPath;  // UTF-8; empty: the factory kit or a restored state
};

// The state as text. The doubles are written as the hexadecimal digits of their bits, so they
// come back exactly and no locale of the host can change them.
std::string FormatPluginState(const PluginState& state);
// Parses a text FormatPluginState wrote. False, with error saying why, for anything else: a
// foreign text, a newer version, a missing or repeated slot, a value out of its range or not
// finite, an archive whose length runs past the end. Archives are only carried, not read here.
bool ParsePluginState(const std::string& text, PluginState& state, std::string& error);
