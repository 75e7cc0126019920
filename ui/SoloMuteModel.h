// Solo and mute of the eight partials of the voice being edited: the S and M records behind the
// S/M buttons, the click rules, and the partials' run-time mute flags they decide. Portable;
// the dialog draws the buttons from SoloLit and MuteLit (ui/ValueBarsWin32) and writes MuteFlag
// into each partial after every click.
#pragma once

#include <array>

class SoloMuteModel {
public:
    static constexpr int kPartials = 8;

    struct Solo {
        bool on = false;
    };
    struct Mute {
        bool pressed = false;  // muted by the user
        bool muted = false;    // effective: by the user or by another partial's solo
    };

    // The records for partials whose mute flags are already set (the dialog opens on a voice
    // muted earlier, or after a copy): a muted partial shows a pressed M, no S is on.
    void LoadFromMuteFlags(const std::array<int, kPartials>& flags);

    // A click (button released) on partial `partial`'s S or M button; indexes outside 0..7 are
    // ignored.
    void ClickSolo(int partial);
    void ClickMute(int partial);

    bool SoloLit(int partial) const;
    bool MuteLit(int partial) const;
    // The partial's run-time mute flag: 1 when M is pressed or muted.
    int MuteFlag(int partial) const;

    std::array<Solo, kPartials> solo{};
    std::array<Mute, kPartials> mute{};

private:
    int SoloCount() const;
    // Every partial but `except` whose M is not pressed gets `muted`.
    void MuteOthers(int except, bool muted);
};
