// The kit file's text with whatever bytes a kit file may hold: decoding into lines and reading
// each line into the values a load applies. The load around it (the question about unsaved
// changes, the instrument files its lines name) costs milliseconds a run and is covered by the
// instrument target and the unit tests; here the text reader gets the millions of runs it needs.
#include "model/KitFileFormat.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::wstring> lines;
    std::vector<bool> undecodable;
    DecodeKitLines(std::string(reinterpret_cast<const char*>(data), size), lines, undecodable);
    if (lines.size() != undecodable.size()) __builtin_trap();
    for (size_t i = 0; i < lines.size(); ++i) {
        KitLine line;
        if (undecodable[i] || ParseKitLine(lines[i], line) != KitLineKind::Instrument) continue;
        // What a load applies: mixer values in range, and a line the program writes back reads
        // as the same values.
        if (line.level < 0 || line.level > 127 || line.pan < 0 || line.pan > 127) __builtin_trap();
        const double level = LevelFromKitValue(line.level);
        const double pan = PanFromKitValue(line.pan);
        if (!(level >= 0.0 && level <= 1.0 && pan >= 0.0 && pan <= 1.0)) __builtin_trap();
        if (line.slotNumber < 1 || line.slotNumber > 16) continue;
        KitLine again;
        if (ParseKitLine(FormatKitLine(line.slotNumber - 1, line.fileName, line.note.value_or(60), level, pan), again) !=
                KitLineKind::Instrument ||
            again.slotNumber != line.slotNumber || again.level != line.level || again.pan != line.pan)
            __builtin_trap();
    }
    return 0;
}
