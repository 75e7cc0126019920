// kitgen: writes the factory kit, "default.allprm", its rules file and one instrument file per
// slot, into a folder through the program's own save operation, so the files are exactly what
// "Save ALL" writes for these voices and rules:
//   kitgen <output folder>
// The voices come from the recipes in Recipes.cpp; the same recipes give the same bytes.
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
#include "model/GeneralMidiDrums.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "model/TextEncoding.h"
#include "tools/kitgen/Recipes.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class ConsoleMessages : public UserMessageSink {
public:
    MessageResult Show(const UserMessage& message) override {
        std::fprintf(stderr, "kitgen: %s\n", NarrowForTrace(message.text).c_str());
        return MessageResult::Ok;
    }
};

// The factory kit plays like a drum machine's hats: the closed hat cuts the open one short (in
// 10 ms, quick but without a click), and each hat, like the cymbal, fades its own previous note
// when hit again; the cymbal over a longer time, so that a quick repeat does not sound cut off.
// Every slot also answers the General MIDI note its sound stands for, so a General MIDI drum
// file plays the kit.
void SetFactoryRules(Kit& kit) {
    const auto rulesOf = [&kit](const wchar_t* code) -> SlotSettings& {
        return kit.m_slots[static_cast<size_t>(SlotOfInstrumentCode(code))];
    };
    PlayRules hat;
    hat.chokeGroup = 1;
    hat.chokeMs = 10;
    hat.trigger = TriggerMode::Mono;
    rulesOf(L"OH").SetRules(hat);
    rulesOf(L"CH").SetRules(hat);
    PlayRules cymbal;
    cymbal.chokeMs = 150;
    cymbal.trigger = TriggerMode::Mono;
    rulesOf(L"CY").SetRules(cymbal);
    FillGeneralMidiSecondNotes(kit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kitgen <output folder>\n", stderr);
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    std::wstring folder;
    const std::string narrow = std::filesystem::absolute(argv[1]).string();
    if (!DecodeUtf8(narrow, folder)) folder.assign(narrow.begin(), narrow.end());
    if (folder.back() != L'/') folder += L'/';

    ConsoleMessages messages;
    SetUserMessageSink(&messages);
    Kit kit;
    initDefaultKit(kit);
    KitSaveRequest request;
    request.path = folder + L"default.allprm";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const kitgen::Instrument& recipe = kitgen::FactoryKit()[static_cast<size_t>(slot)];
        kitgen::ApplyRecipe(recipe, slot, *kit.Voice(slot));
        request.checked[static_cast<size_t>(slot)] = true;
        request.names[static_cast<size_t>(slot)] = recipe.name;
    }
    SetFactoryRules(kit);
    KitView noWindow;
    InstrumentControls defaults;
    KitFiles files(kit, noWindow, defaults);
    const bool saved = files.saveKitFile(request);
    SetUserMessageSink(nullptr);
    if (!saved) return 1;
    std::printf("kitgen: %d instruments and default.allprm written to %s\n", kSlotCount, narrow.c_str());
    return 0;
}
