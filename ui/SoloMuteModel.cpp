/*
 * Applies solo and mute clicks to two records per partial. `pressed` holds the user's own mute and
 * `muted` the resulting silence, so ending the last solo can release the others without losing
 * mutes the user set.
 */
#include "ui/SoloMuteModel.h"

namespace {
bool Valid(int partial) { return partial >= 0 && partial < SoloMuteModel::kPartials; }
}  // namespace

void SoloMuteModel::LoadFromMuteFlags(const std::array<int, kPartials>& flags) {
    for (int k = 0; k < kPartials; ++k) {
        solo[k].on = false;
        mute[k].pressed = mute[k].muted = flags[k] != 0;
    }
}

int SoloMuteModel::SoloCount() const {
    int count = 0;
    for (const Solo& s : solo) count += s.on ? 1 : 0;
    return count;
}

void SoloMuteModel::MuteOthers(int except, bool muted) {
    for (int k = 0; k < kPartials; ++k)
        if (k != except && !mute[k].pressed) mute[k].muted = muted;
}

void SoloMuteModel::ClickSolo(int a) {
    if (!Valid(a)) return;
    if (solo[a].on) {
        solo[a].on = false;
        // The last solo has gone: partials silenced only by it sound again, and those with M
        // pressed stay muted.
        if (SoloCount() == 0)
            MuteOthers(a, false);
        else
            mute[a].pressed = mute[a].muted = true;  // the other solos still hold: it falls silent
    } else {
        solo[a].on = true;
        mute[a].pressed = mute[a].muted = false;
        // Only the first solo silences the others. With 2 soloed, soloing 5 just unmutes 5; muting
        // the others again would silence 2.
        if (SoloCount() == 1) MuteOthers(a, true);
    }
}

void SoloMuteModel::ClickMute(int a) {
    if (!Valid(a)) return;
    if (mute[a].pressed) {
        mute[a].pressed = mute[a].muted = false;
    } else {
        mute[a].pressed = mute[a].muted = true;
        // Muting a partial ends its solo, and if that was the last one the others are released.
        solo[a].on = false;
        if (SoloCount() == 0) MuteOthers(a, false);
    }
}

bool SoloMuteModel::SoloLit(int partial) const { return Valid(partial) && solo[partial].on; }

bool SoloMuteModel::MuteLit(int partial) const { return Valid(partial) && mute[partial].muted; }

int SoloMuteModel::MuteFlag(int partial) const {
    return Valid(partial) && (mute[partial].pressed || mute[partial].muted) ? 1 : 0;
}
