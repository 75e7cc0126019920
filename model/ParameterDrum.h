// The object at the root of every parameter file. It carries voices; it never owns the kit.
//
// A ParameterDrum that is read into starts with no list and no noise generator: the archive
// creates them, and the reader disposes of what the archive created (ReleaseLoadedObjects)
// after copying the values it wants. A writer points VoiceParam at a list of the voices to save.
#pragma once

#include "model/Kit.h"
#include "model/VoiceParam.h"

#include <algorithm>
#include <string>
#include <vector>

class ParameterDrum {
public:
    // "ALL" for a whole kit, "METALLIC" for a metallic-only file, else an InstrumentCode.
    std::wstring type = L"ALL";
    // Every save of this program writes false.
    bool ManualOffsetNote = false;
    std::vector<::VoiceParam*>* VoiceParam = nullptr;
    // Legacy; present only in version-0 files.
    ::NoiseGeneratorParam* NoiseGeneratorParam = nullptr;
};

// Deletes the voice list, its voices and the noise generator that reading an archive created,
// and leaves the pointers null. Only for a ParameterDrum that was read into, never for one that
// points at the kit's voices. A file may name one voice twice (object references); each object
// is deleted once.
inline void ReleaseLoadedObjects(ParameterDrum& drum) {
    if (drum.VoiceParam) {
        std::vector<::VoiceParam*> owned = *drum.VoiceParam;
        std::sort(owned.begin(), owned.end());
        owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
        for (::VoiceParam* voice : owned) delete voice;
        delete drum.VoiceParam;
        drum.VoiceParam = nullptr;
    }
    delete drum.NoiseGeneratorParam;
    drum.NoiseGeneratorParam = nullptr;
}
