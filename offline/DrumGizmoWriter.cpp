/*
 * Turns a rendered kit into DrumGizmo's XML files. Each text is built in memory by its own
 * function, and WriteDrumGizmoKit puts them on disk, the instrument files first, then the kit file
 * and the MIDI map. InstrumentName joins the files: the kit's instrument and choke entries, the
 * MIDI map and the instrument files all refer to a slot by it, so a change to it has to reach them
 * all. Layer powers are placed on the same scale that DrumGizmoLayerFor uses to pick a layer.
 */
#include "offline/DrumGizmoWriter.h"

#include "model/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr int kFewestSamplesOnTheScale = 26;

// Counts round robins as well as layers, since DrumGizmoInstrumentText writes one sample per hit
// and the scale's step depends on that number.
int SampleCount(const ExportSlot& slot) {
    int count = 0;
    for (const ExportLayer& layer : slot.layers) count += static_cast<int>(layer.hits.size());
    return count;
}

// Where velocity v falls on a power range from 0 to 1 of an instrument with that many samples.
double ScalePosition(double velocity, int samples) {
    // A double, so the divisions below keep their fractions. With up to 26 samples velocity 127
    // falls at 1 - 0.5 / 26, about 0.981, and velocity 64 at about 0.504.
    const double width = std::max(samples, kFewestSamplesOnTheScale);
    return velocity / 127.0 * (1.0 - 1.0 / width) + 0.5 / width;
}

// The slot counts from 0 and the name from 1 with at least two digits: slot 0 gives 01_ and slot 9
// gives 10_ before the code.
std::wstring InstrumentName(const ExportSlot& slot) {
    return (slot.slot + 1 < 10 ? L"0" : L"") + std::to_wstring(slot.slot + 1) + L"_" + slot.code;
}

}  // namespace

// Works upwards, as a middle power depends on the one below it. Three layers with tops 42, 84 and
// 127 and up to 26 samples get 0, about 0.682 and 1: the middle one takes 2 * 0.341, the mirror of
// 0 about velocity 42.5, because its own top lies lower at 0.655. Velocity 42 then picks the first
// layer and 43 the second. A single layer gets 0, and no layers give an empty list.
std::vector<double> DrumGizmoLayerPowers(const ExportSlot& slot) {
    const int count = static_cast<int>(slot.layers.size());
    const int samples = SampleCount(slot);
    std::vector<double> powers;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            powers.push_back(0.0);  // the lowest and the highest power fix the scale's ends
            continue;
        }
        const double top = ScalePosition(slot.layers[static_cast<size_t>(i)].velocities.high, samples);
        // Far enough above the layer below that its top velocity stays nearer to it.
        const double above = 2.0 * ScalePosition(slot.layers[static_cast<size_t>(i - 1)].velocities.high + 0.5, samples) -
                             powers.back();
        powers.push_back(i == count - 1 ? 1.0 : std::max(top, above));
    }
    return powers;
}

// Needs the sample count the powers were placed with. A layer must be strictly nearer to win, so a
// tie stays with the lower one; an empty list also gives 0.
int DrumGizmoLayerFor(const std::vector<double>& powers, int samples, int velocity) {
    const double at = ScalePosition(velocity, samples);
    int best = 0;
    for (int i = 1; i < static_cast<int>(powers.size()); ++i)
        if (std::fabs(powers[static_cast<size_t>(i)] - at) < std::fabs(powers[static_cast<size_t>(best)] - at)) best = i;
    return best;
}

std::wstring DrumGizmoInstrumentFile(const ExportSlot& slot) { return InstrumentName(slot) + L".xml"; }

std::string DrumGizmoInstrumentText(const ExportSlot& slot) {
    const std::vector<double> powers = DrumGizmoLayerPowers(slot);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<instrument version=\"2.0\" name=\"" << ExportXmlText(InstrumentName(slot)) << "\" description=\""
        << ExportXmlText(slot.name) << "\">\n";
    out << "  <samples>\n";
    for (size_t i = 0; i < slot.layers.size(); ++i) {
        const ExportLayer& layer = slot.layers[i];
        for (size_t rr = 0; rr < layer.hits.size(); ++rr) {
            // Instrument files lie in instruments/, one level below the folder that the hit paths
            // start from, hence the step up.
            const std::string file = ExportXmlText(L"../" + layer.hits[rr].file);
            out << "    <sample name=\"v" << layer.velocities.high << "_rr" << rr + 1 << "\" power=\""
                << ExportNumber(powers[i], 9) << "\">\n";
            out << "      <audiofile channel=\"Left\" file=\"" << file << "\" filechannel=\"1\"/>\n";
            out << "      <audiofile channel=\"Right\" file=\"" << file << "\" filechannel=\"2\"/>\n";
            out << "    </sample>\n";
        }
    }
    out << "  </samples>\n";
    out << "</instrument>\n";
    return out.str();
}

std::string DrumGizmoKitText(const KitExport& kit) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<drumkit version=\"1.0.0\" samplerate=\"" << kit.rate << "\">\n";
    out << "  <metadata>\n";
    out << "    <title>" << ExportXmlText(kit.kitName) << "</title>\n";
    out << "    <description>" << ExportXmlText(L"The kit " + kit.kitName + L" rendered by Vandra") << "</description>\n";
    out << "    <author>Vandra</author>\n";
    out << "  </metadata>\n";
    out << "  <channels>\n    <channel name=\"Left\"/>\n    <channel name=\"Right\"/>\n  </channels>\n";
    out << "  <instruments>\n";
    for (const ExportSlot& slot : kit.slots) {
        out << "    <instrument name=\"" << ExportXmlText(InstrumentName(slot)) << "\" file=\"instruments/"
            << ExportXmlText(DrumGizmoInstrumentFile(slot)) << "\">\n";
        out << "      <channelmap in=\"Left\" out=\"Left\" main=\"true\"/>\n";
        out << "      <channelmap in=\"Right\" out=\"Right\" main=\"true\"/>\n";
        const int group = slot.rules.chokeGroup;
        // Collected apart so that a slot alone in its group gets no empty chokes element. Two
        // slots of one group name each other.
        std::ostringstream chokes;
        if (group != PlayRules::kNoChokeGroup)
            for (const ExportSlot& other : kit.slots)
                if (other.slot != slot.slot && other.rules.chokeGroup == group)
                    chokes << "        <choke instrument=\"" << ExportXmlText(InstrumentName(other)) << "\" choketime=\""
                           << std::clamp(slot.rules.chokeMs, PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs) << "\"/>\n";
        if (!chokes.str().empty()) out << "      <chokes>\n" << chokes.str() << "      </chokes>\n";
        out << "    </instrument>\n";
    }
    out << "  </instruments>\n";
    out << "</drumkit>\n";
    return out.str();
}

std::string DrumGizmoMidiMapText(const KitExport& kit) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<midimap>\n";
    for (const ExportSlot& slot : kit.slots)
        for (const int key : ExportKeysOf(slot))
            out << "  <map note=\"" << key << "\" instr=\"" << ExportXmlText(InstrumentName(slot)) << "\"/>\n";
    out << "</midimap>\n";
    return out.str();
}

bool WriteDrumGizmoKit(const KitExport& kit, const std::wstring& folder) {
    std::error_code ec;
    std::filesystem::create_directories(PathFromWide(folder + L"instruments"), ec);
    if (ec) return false;
    // The first failure ends the writing and leaves the files already written in place. The kit
    // file comes later, so it is not written when an instrument file it names has failed.
    for (const ExportSlot& slot : kit.slots)
        if (!WriteExportText(folder + L"instruments/" + DrumGizmoInstrumentFile(slot), DrumGizmoInstrumentText(slot)))
            return false;
    return WriteExportText(folder + L"drumgizmo-kit.xml", DrumGizmoKitText(kit)) &&
           WriteExportText(folder + L"drumgizmo-midimap.xml", DrumGizmoMidiMapText(kit));
}
