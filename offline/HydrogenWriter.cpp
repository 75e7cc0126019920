/*
 * Builds a kit's drumkit.xml for Hydrogen as one text and then writes it. HydrogenDrumkitText goes
 * through the slots and calls Instrument once per key, so a slot with two notes becomes two
 * instruments. Instrument takes its layers from HydrogenLayersOf, which thins them and their hits
 * to the format's limit on copies, leaving the kit as it was.
 */
#include "offline/HydrogenWriter.h"

#include <algorithm>
#include <cmath>
#include <sstream>

// If five layers with tops 25, 50, 75, 100 and 127 had to fit a limit of three, the rounding would
// pick indexes 1, 2 and 4, and the kept ranges would be 1-50, 51-75 and 76-127. Within the limit
// every layer stays. A slot without layers gives an empty list.
std::vector<ExportLayer> HydrogenLayersOf(const ExportSlot& slot) {
    const int count = static_cast<int>(slot.layers.size());
    std::vector<ExportLayer> kept;
    const int keep = std::min(count, kHydrogenMaxLayers);
    int low = 1;
    for (int k = 0; k < keep; ++k) {
        // The k-th of keep layers spread over all of them, the loudest always among them.
        const int index = static_cast<int>(std::lround(static_cast<double>(k + 1) * count / keep)) - 1;
        ExportLayer layer = slot.layers[static_cast<size_t>(std::clamp(index, 0, count - 1))];
        // Starts right after the layer kept before, so the velocities of a dropped layer go to the
        // next louder one kept.
        layer.velocities.low = low;
        low = layer.velocities.high + 1;
        kept.push_back(std::move(layer));
    }
    // Each hit becomes a layer element of its own, so hits times layers has to fit the limit: with
    // a limit of 16, five layers would keep up to 3 hits each. The inner max avoids a division by
    // zero for a slot without layers.
    const int perLayer = std::max(1, kHydrogenMaxLayers / std::max(keep, 1));
    for (ExportLayer& layer : kept)
        if (static_cast<int>(layer.hits.size()) > perLayer) layer.hits.resize(static_cast<size_t>(perLayer));
    return kept;
}

namespace {

// Writes the value as it stands, so text from the kit has to go through ExportXmlText first.
void Element(std::ostringstream& out, int indent, const char* name, const std::string& value) {
    out << std::string(static_cast<size_t>(indent), ' ') << '<' << name << '>' << value << "</" << name << ">\n";
}

void Instrument(std::ostringstream& out, const KitExport& kit, const ExportSlot& slot, int id, int note,
                bool secondNote) {
    const std::vector<ExportLayer> layers = HydrogenLayersOf(slot);
    bool roundRobin = false;
    // Looks at the hits left after thinning, so a slot cut down to one hit per layer is written as
    // VELOCITY.
    for (const ExportLayer& layer : layers) roundRobin = roundRobin || layer.hits.size() > 1;
    // The finite test comes first because clamp lets a NaN through. A level that isn't finite
    // becomes full level, and such a pan the centre.
    const double level = std::isfinite(slot.level) ? std::clamp(slot.level, 0.0, 1.0) : 1.0;
    const double pan = std::isfinite(slot.pan) ? std::clamp(slot.pan, 0.0, 1.0) : 0.5;
    const int group = ExportChokeGroupOf(slot);
    // A stopped note fades over the release (frames at the kit's rate).
    const int release = group != 0 ? static_cast<int>(std::lround(ExportChokeFadeMs(kit, slot) * kit.rate / 1000.0)) : 1000;
    std::wstring name = slot.name.empty() ? slot.code : slot.name;
    if (secondNote) name += L" (second note)";
    out << "  <instrument>\n";
    Element(out, 3, "id", std::to_string(id));
    Element(out, 3, "name", ExportXmlText(name));
    Element(out, 3, "volume", ExportNumber(level, 6));
    Element(out, 3, "isMuted", "false");
    Element(out, 3, "isSoloed", "false");
    // Maps 0..1 to -1..1: the centre 0.5 becomes 0 and 0.9 becomes 0.8.
    Element(out, 3, "pan", ExportNumber((pan - 0.5) * 2.0, 6));
    Element(out, 3, "pitchOffset", "0");
    Element(out, 3, "randomPitchFactor", "0");
    Element(out, 3, "gain", "1");
    Element(out, 3, "applyVelocity", "false");
    Element(out, 3, "filterActive", "false");
    Element(out, 3, "filterCutoff", "1");
    Element(out, 3, "filterResonance", "0");
    Element(out, 3, "Attack", "0");
    Element(out, 3, "Decay", "0");
    Element(out, 3, "Sustain", "1");
    // A very short fade can round to 0 frames, and this keeps at least one. A 10 ms fade at 48000
    // Hz gives 480.
    Element(out, 3, "Release", std::to_string(std::max(release, 1)));
    Element(out, 3, "muteGroup", std::to_string(group != 0 ? group : -1));
    Element(out, 3, "midiOutChannel", "-1");
    Element(out, 3, "midiOutNote", std::to_string(note));
    Element(out, 3, "isStopNote", "false");
    Element(out, 3, "sampleSelectionAlgo", roundRobin ? "ROUND_ROBIN" : "VELOCITY");
    Element(out, 3, "isHihat", "-1");
    Element(out, 3, "lower_cc", "0");
    Element(out, 3, "higher_cc", "127");
    for (const char* fx : {"FX1Level", "FX2Level", "FX3Level", "FX4Level"}) Element(out, 3, fx, "0");
    out << "   <instrumentComponent>\n";
    Element(out, 4, "component_id", "0");
    Element(out, 4, "gain", "1");
    for (const ExportLayer& layer : layers) {
        // Hydrogen takes a note's velocity as v / 127 and plays a layer whose range holds it: the
        // bounds lie halfway between two velocities, so no velocity falls on two layers or none.
        const double min = std::max(0.0, (layer.velocities.low - 0.5) / 127.0);
        // Ranges 1-50 and 51-127 meet at 50.5 / 127, about 0.398. The top one would end at 127.5 /
        // 127, so it is cut to 1.
        const double max = std::min(1.0, (layer.velocities.high + 0.5) / 127.0);
        for (const ExportHit& hit : layer.hits) {
            out << "    <layer>\n";
            Element(out, 5, "filename", ExportXmlText(hit.file));
            Element(out, 5, "min", ExportNumber(min, 6));
            Element(out, 5, "max", ExportNumber(max, 6));
            Element(out, 5, "gain", "1");
            Element(out, 5, "pitch", "0");
            out << "    </layer>\n";
        }
    }
    out << "   </instrumentComponent>\n";
    out << "  </instrument>\n";
}

}  // namespace

std::string HydrogenDrumkitText(const KitExport& kit) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n";
    Element(out, 1, "name", ExportXmlText(kit.kitName));
    Element(out, 1, "author", "Vandra");
    Element(out, 1, "info", ExportXmlText(L"The kit " + kit.kitName + L" rendered by Vandra at " +
                                          std::to_wstring(kit.rate) + L" Hz"));
    Element(out, 1, "license", "");
    Element(out, 1, "image", "");
    Element(out, 1, "imageLicense", "");
    out << " <componentList>\n  <drumkitComponent>\n";
    Element(out, 3, "id", "0");
    Element(out, 3, "name", "Main");
    Element(out, 3, "volume", "1");
    out << "  </drumkitComponent>\n </componentList>\n";
    out << " <instrumentList>\n";
    // Runs through the whole kit, not per slot: if the first slot has two keys it takes ids 0 and
    // 1, and the next slot starts at 2.
    int id = 0;
    for (const ExportSlot& slot : kit.slots) {
        const std::vector<int> keys = ExportKeysOf(slot);
        for (size_t k = 0; k < keys.size(); ++k) Instrument(out, kit, slot, id++, keys[k], k > 0);
    }
    out << " </instrumentList>\n";
    out << "</drumkit_info>\n";
    return out.str();
}

bool WriteHydrogenDrumkit(const KitExport& kit, const std::wstring& folder) {
    return WriteExportText(folder + L"drumkit.xml", HydrogenDrumkitText(kit));
}
