// How a slot plays besides its voice and its mix: the drum machine's rules. A second MIDI note,
// a choke group with its fade time, the trigger mode and the slot's polyphony. They are
// kit-level settings kept in a companion file beside the kit file (the kit file's lines stay
// as older readers know them).
#pragma once

#include <algorithm>

enum class TriggerMode : int {
    OneShot = 0,  // note-off is ignored
    Gate = 1,     // note-off releases the note
    Mono = 2,     // a new hit fades the slot's earlier notes over the choke time
};

struct PlayRules {
    static constexpr int kNoSecondNote = -1;
    static constexpr int kNoChokeGroup = 0;
    static constexpr int kChokeGroups = 8;  // groups 1..8
    static constexpr int kMinChokeMs = 1;
    static constexpr int kMaxChokeMs = 500;
    static constexpr int kDefaultChokeMs = 10;
    static constexpr int kMinPolyphony = 1;
    static constexpr int kMaxPolyphony = 16;

    int secondNote = kNoSecondNote;  // 0..127, or kNoSecondNote
    int chokeGroup = kNoChokeGroup;  // 1..8, or kNoChokeGroup
    int chokeMs = kDefaultChokeMs;   // 1..500: the fade this slot gives the notes it chokes
    TriggerMode trigger = TriggerMode::Gate;
    int polyphony = kMaxPolyphony;   // 1..16 notes of this slot at once

    bool operator==(const PlayRules& o) const {
        return secondNote == o.secondNote && chokeGroup == o.chokeGroup && chokeMs == o.chokeMs &&
               trigger == o.trigger && polyphony == o.polyphony;
    }
    bool operator!=(const PlayRules& o) const { return !(*this == o); }
};

// Every value brought into its range (a second note outside 0..127 is none; a choke group
// outside 1..8 is none; an unknown trigger mode is Gate).
inline PlayRules LimitPlayRules(PlayRules rules) {
    if (rules.secondNote < 0 || rules.secondNote > 127) rules.secondNote = PlayRules::kNoSecondNote;
    if (rules.chokeGroup < 1 || rules.chokeGroup > PlayRules::kChokeGroups) rules.chokeGroup = PlayRules::kNoChokeGroup;
    rules.chokeMs = std::clamp(rules.chokeMs, PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs);
    const int mode = static_cast<int>(rules.trigger);
    if (mode < 0 || mode > 2) rules.trigger = TriggerMode::Gate;
    rules.polyphony = std::clamp(rules.polyphony, PlayRules::kMinPolyphony, PlayRules::kMaxPolyphony);
    return rules;
}
