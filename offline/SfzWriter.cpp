/*
 * Turns a kit export into SFZ text: a group for each slot with its level, pan and choke settings,
 * then a region for every key, layer and hit. Velocity picks the layer but does not scale the
 * level, hence amp_veltrack=0.
 */
#include "offline/SfzWriter.h"

#include "model/FileSystem.h"
#include "model/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

std::string SfzText(const KitExport& kit) {
    std::ostringstream out;
    out << "// " << EncodeUtf8(kit.kitName) << ": a Vandra kit, " << kit.slots.size() << " slots at "
        << kit.rate << " Hz\n\n";
    for (const ExportSlot& slot : kit.slots) {
        out << "// slot " << slot.slot + 1 << " " << EncodeUtf8(slot.code) << " " << EncodeUtf8(slot.name) << "\n";
        out << "<group> loop_mode=one_shot amp_veltrack=0";
        const double level = std::isfinite(slot.level) ? slot.level : 1.0;
        // The logarithm needs a level above zero; at zero or below the text gets -144 dB, and 0.5
        // gives about -6.02.
        const double db = level > 0.0 ? std::clamp(20.0 * std::log10(level), -144.0, 6.0) : -144.0;
        const double pan = std::isfinite(slot.pan) ? std::clamp(slot.pan, 0.0, 1.0) : 0.5;
        out << " volume=" << ExportNumber(db, 2) << " pan=" << ExportNumber((pan - 0.5) * 200.0, 1);
        const int group = ExportChokeGroupOf(slot);
        // A group named in its own off_by chokes itself: a new hit fades out those still sounding
        // in it.
        if (group != 0)
            out << " group=" << group << " off_by=" << group << " off_mode=time off_time="
                << ExportNumber(ExportChokeFadeMs(kit, slot) / 1000.0, 3);
        out << "\n";
        for (const int key : ExportKeysOf(slot))
            for (const ExportLayer& layer : slot.layers) {
                const int count = static_cast<int>(layer.hits.size());
                for (int rr = 0; rr < count; ++rr) {
                    out << "<region> sample=" << EncodeUtf8(layer.hits[static_cast<size_t>(rr)].file) << " key=" << key
                        << " lovel=" << layer.velocities.low << " hivel=" << layer.velocities.high;
                    // Several hits take turns: with 3, the regions carry positions 1, 2 and 3 of a
                    // length of 3.
                    if (count > 1) out << " seq_length=" << count << " seq_position=" << rr + 1;
                    out << "\n";
                }
            }
        out << "\n";
    }
    return out.str();
}

std::wstring SfzFileName(const KitExport& kit) {
    std::wstring name;
    // Keeps ASCII letters, digits, hyphens and underscores: "My Kit 1" gives MyKit1.sfz, and a
    // name with nothing left gives kit.sfz.
    for (const wchar_t c : kit.kitName)
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_')
            name += c;
    return (name.empty() ? L"kit" : name) + L".sfz";
}

bool WriteSfz(const KitExport& kit, const std::wstring& folder) {
    return WriteExportText(folder + SfzFileName(kit), SfzText(kit));
}
