// The instrument file loader with whatever bytes a file may hold: through the kit operation a
// user's "Load" runs, into slot 3 of a fresh kit. When the file is taken, that slot is played
// at velocity 1 and 127 for a few blocks, so that every value the file brings reaches the engine.
#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "tools/fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    static Engine engine;  // its tables cost far more than one input
    const std::wstring path = WriteScratchFile("input.prm", data, size);
    Kit kit;
    KitView view;
    KitMixer& mixer = engine.Mixer();
    KitInstrumentControls controls(kit, mixer);
    KitFiles files(kit, view, controls);
    constexpr int kSlot = 2;
    if (!files.loadParameterFile(kSlot, path)) return 0;
    mixer.AttachKit(&kit);
    mixer.Enable();
    std::vector<std::int16_t> out(2 * 256);
    for (int velocity : {1, 127}) {
        mixer.NoteOn(kSlot, velocity);
        for (int block = 0; block < 4; ++block) mixer.Render(out.data(), 256);
    }
    mixer.StopAllNotes();
    for (int block = 0; block < 40 && mixer.ActiveNoteCount() > 0; ++block) mixer.Render(out.data(), 256);
    mixer.AttachKit(nullptr);
    return 0;
}
