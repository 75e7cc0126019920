// What the kit-file operations change in an engine when they load an instrument or a kit: the
// instrument's cutoff offset rows and voice snapshot (from the kit's voice, read under the kit
// lock) and the master level. GUI thread.
#pragma once

#include "engine/KitMixer.h"
#include "model/Kit.h"
#include "model/KitFiles.h"


class KitInstrumentControls : public InstrumentControls {
public:
    KitInstrumentControls(Kit& kit, KitMixer& mixer) : m_kit(kit), m_mixer(mixer) {}

    void RefreshInstrument(int slot) override {
        const Kit::Reading reading(m_kit);
        if (const VoiceParam* voice = m_kit.Voice(slot)) m_mixer.RefreshInstrument(*voice, slot);
    }
    void SetMasterLevel(double level) override { m_mixer.SetMasterLevel(level); }

private:
    Kit& m_kit;
    KitMixer& m_mixer;
};
