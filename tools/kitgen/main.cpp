// kitgen: writes the factory kit, "default.allprm" and one instrument file per slot, into a
// folder through the program's own save operation, so the files are exactly what "Save ALL"
// writes for these voices:
//   kitgen <output folder>
// The voices come from the recipes in Recipes.cpp; the same recipes give the same bytes.
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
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
    KitView noWindow;
    InstrumentControls defaults;
    KitFiles files(kit, noWindow, defaults);
    const bool saved = files.saveKitFile(request);
    SetUserMessageSink(nullptr);
    if (!saved) return 1;
    std::printf("kitgen: %d instruments and default.allprm written to %s\n", kSlotCount, narrow.c_str());
    return 0;
}
