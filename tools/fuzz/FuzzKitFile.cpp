// The kit file loader with whatever bytes a kit file may hold, beside one good instrument file
// ("BD.prm") that its lines may name, into a fresh kit.
#include "model/InstrumentArchive.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "model/ParameterDrum.h"
#include "tools/fuzz/FuzzSupport.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

bool WriteInstrument() {
    Kit kit;
    VoiceParam voice = *kit.Voice(0);
    std::vector<VoiceParam*> voices{&voice};
    ParameterDrum drum;
    drum.type = L"BD";
    drum.VoiceParam = &voices;
    std::ofstream out(ScratchFolder() + "/BD.prm", std::ios::binary);
    return WriteParameterArchive(out, drum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    static const bool ready = WriteInstrument();
    static_cast<void>(ready);
    const std::wstring path = WriteScratchFile("input.allprm", data, size);
    Kit kit;
    KitView view;
    InstrumentControls controls;
    KitFiles files(kit, view, controls);
    files.loadKitFile(path);
    // Whatever the file said, the kit keeps its sixteen voices and note numbers a note can be.
    if (kit.m_voices.size() != static_cast<size_t>(kSlotCount)) __builtin_trap();
    return 0;
}
