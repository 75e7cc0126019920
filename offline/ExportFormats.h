// The sampler formats the kit exports as, in the order they are offered. The command line and
// the export dialog both take their names and what each one can hold from this one table, so a
// format added here is offered by both.
#pragma once

#include "offline/DrumGizmoWriter.h"
#include "offline/HydrogenWriter.h"
#include "offline/KitExport.h"
#include "offline/Sf2Writer.h"
#include "offline/SfzWriter.h"

#include <cstddef>
#include <string>

struct ExportFormat {
    const char* id;         // the command line's name for it: vandra-render --export ID
    const wchar_t* name;    // the name the dialog shows
    const wchar_t* writes;  // what it writes into the export folder beside samples/
    const wchar_t* extension;  // the extension of the file a player opens
    bool roundRobins;       // false: the format has none, every layer plays its first hit only
    // Writes the format's files into the export folder (ending with its separator), beside the
    // hits in samples/; false when a file cannot be written. For ExportKit's writers.
    bool (*write)(const KitExport& kit, const std::wstring& folder);
};

constexpr ExportFormat kExportFormats[] = {
    {"sfz", L"SFZ", L"an SFZ instrument", L".sfz", true, WriteSfz},
    {"sf2", L"SF2", L"a SoundFont bank", L".sf2", false, WriteSf2},
    {"hydrogen", L"Hydrogen drumkit", L"drumkit.xml", L".xml", true, WriteHydrogenDrumkit},
    {"drumgizmo", L"DrumGizmo kit", L"a kit file, one instrument file per slot and a MIDI map", L".xml", true,
     WriteDrumGizmoKit},
};
constexpr std::size_t kExportFormatCount = sizeof(kExportFormats) / sizeof(kExportFormats[0]);

// The format with that command-line id, or nullptr.
inline const ExportFormat* FindExportFormat(const std::string& id) {
    for (const ExportFormat& format : kExportFormats)
        if (id == format.id) return &format;
    return nullptr;
}
