// The Hydrogen drumkit and the DrumGizmo kit written from an export's description: the hits each
// player gets for every velocity, the notes, and the choke groups in each player's terms.
#include "offline/DrumGizmoWriter.h"
#include "offline/HydrogenWriter.h"
#include "offline/KitExport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each layer gets the same number of hits, and a file name holds its layer's top velocity and its
// round robin, so a test can tell from the path alone where a hit came from: slot 0 with two
// layers starts with samples/S0_v64_rr0.wav. The notes are 40 plus the slot number, which the note
// lists expected below rely on.
ExportSlot SlotWith(int slotNumber, int layers, int roundRobins) {
    ExportSlot slot;
    slot.slot = slotNumber;
    slot.code = L"S" + std::to_wstring(slotNumber);
    slot.name = L"Slot " + std::to_wstring(slotNumber);
    slot.note = 40 + slotNumber;
    for (const VelocityLayer& v : VelocityLayers(layers)) {
        ExportLayer layer{v, {}};
        for (int rr = 0; rr < roundRobins; ++rr)
            layer.hits.push_back({L"samples/" + slot.code + L"_v" + std::to_wstring(v.high) + L"_rr" + std::to_wstring(rr) + L".wav", 100, 0.5});
        slot.layers.push_back(layer);
    }
    return slot;
}

// The text of every element named name, in order (elements without children only).
std::vector<std::string> Elements(const std::string& xml, const std::string& name) {
    std::vector<std::string> values;
    // The closing bracket belongs to the pattern, so asking for "min" finds neither a longer name
    // nor an element that carries attributes.
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const size_t start = at + open.size();
        values.push_back(xml.substr(start, xml.find(close, start) - start));
    }
    return values;
}

// The value of attribute in every element named name, in order ("" where it has none).
std::vector<std::string> Attributes(const std::string& xml, const std::string& name, const std::string& attribute) {
    std::vector<std::string> values;
    // The space after the name keeps "instrument" from matching "instruments".
    const std::string open = "<" + name + " ";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        // The space before the attribute keeps "name" from matching the end of a longer attribute
        // name.
        const size_t a = tag.find(" " + attribute + "=\"");
        // The 3 skips the leading space, the equals sign and the opening quote; for "file" the
        // value starts 7 characters after a.
        values.push_back(a == std::string::npos ? "" : tag.substr(a + attribute.size() + 3, tag.find('"', a + attribute.size() + 3) - (a + attribute.size() + 3)));
    }
    return values;
}

TEST(SamplerKitWriters, HydrogenGetsAtMostSixteenHitsPerSoundStillCoveringEveryVelocity) {
    // Layers are kept before round robins: 8 layers of 4 hits would make 32, so all 8 stay with 2
    // hits each, while 20 layers of 1 hit lose 4 layers. 3 layers of 4 make 12 and stay as they
    // are.
    const struct { int layers, roundRobins, keptLayers, hitsPerLayer; } cases[] = {
        {4, 1, 4, 1}, {8, 4, 8, 2}, {8, 2, 8, 2}, {16, 2, 16, 1}, {20, 1, 16, 1}, {32, 16, 16, 1}, {1, 16, 1, 16}, {3, 4, 3, 4}};
    for (const auto& c : cases) {
        const ExportSlot slot = SlotWith(0, c.layers, c.roundRobins);
        const std::vector<ExportLayer> kept = HydrogenLayersOf(slot);
        ASSERT_EQ(static_cast<int>(kept.size()), c.keptLayers) << c.layers << "x" << c.roundRobins;
        // low is the velocity the next layer has to start at. Each layer moves it to one above its
        // own top, so ending at 128 proves that 1 to 127 are covered without gap or overlap.
        int low = 1, hits = 0;
        for (const ExportLayer& layer : kept) {
            EXPECT_EQ(layer.velocities.low, low) << c.layers << "x" << c.roundRobins;
            EXPECT_GE(layer.velocities.high, layer.velocities.low);
            EXPECT_EQ(static_cast<int>(layer.hits.size()), c.hitsPerLayer);
            // Each kept layer plays the hits rendered at its own top velocity.
            EXPECT_NE(layer.hits[0].file.find(L"_v" + std::to_wstring(layer.velocities.high) + L"_"), std::wstring::npos);
            low = layer.velocities.high + 1;
            hits += static_cast<int>(layer.hits.size());
        }
        EXPECT_EQ(low, 128) << c.layers << "x" << c.roundRobins;
        EXPECT_LE(hits, kHydrogenMaxLayers);
    }
}

TEST(SamplerKitWriters, HydrogenInstrumentsCarryNotesMuteGroupsRangesAndRoundRobins) {
    KitExport kit;
    kit.kitName = L"A&B <kit>";
    ExportSlot grouped = SlotWith(0, 2, 3);
    // The slot gets a group, a choke time, a second note, a level and a pan, so that each can be
    // found again in the text; the other two slots show what is written without them.
    grouped.rules.chokeGroup = 2;
    grouped.rules.chokeMs = 40;
    grouped.rules.secondNote = 70;
    grouped.level = 0.5;
    grouped.pan = 0.0;
    ExportSlot plain = SlotWith(1, 2, 1);
    ExportSlot mono = SlotWith(2, 1, 1);
    mono.rules.trigger = TriggerMode::Mono;
    kit.slots = {grouped, plain, mono};
    const std::string xml = HydrogenDrumkitText(kit);
    EXPECT_EQ(Elements(xml, "name")[0], "A&amp;B &lt;kit&gt;");
    // The slot's second note is an instrument of its own with the same hits and group.
    EXPECT_EQ(Elements(xml, "midiOutNote"), (std::vector<std::string>{"40", "70", "41", "42"}));
    // The ungrouped slot is written as -1. The Mono slot has no choke group set here, yet it gets
    // a number of its own, apart from group 2.
    EXPECT_EQ(Elements(xml, "muteGroup"), (std::vector<std::string>{"2", "2", "-1", "103"}));
    // Three hits per layer ask for round robin; a slot with one hit per layer is chosen by
    // velocity alone, and the second note's instrument follows its slot.
    EXPECT_EQ(Elements(xml, "sampleSelectionAlgo"),
              (std::vector<std::string>{"ROUND_ROBIN", "ROUND_ROBIN", "VELOCITY", "VELOCITY"}));
    // The choke time is written in frames, not milliseconds: at a rate of 44100, 40 ms would be
    // 1764.
    EXPECT_EQ(Elements(xml, "Release")[0], std::to_string(40 * kit.rate / 1000));
    EXPECT_EQ(Elements(xml, "volume")[1], "0.500000");  // [0] is the component's
    // The kit's pan runs from 0 to 1 and Hydrogen's from -1 to 1, so 0.0 is the far left.
    EXPECT_EQ(Elements(xml, "pan")[0], "-1.000000");
    EXPECT_EQ(Elements(xml, "applyVelocity")[0], "false");
    // The first instrument's layers: 2 velocity ranges x 3 round robins, bounds between velocities.
    const std::vector<std::string> mins = Elements(xml, "min"), maxs = Elements(xml, "max");
    // Stops the test here if there are too few layers, since the loop indexes the first six.
    ASSERT_GE(mins.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The bounds are written as fractions of 127. Scaled back, the layers 1 to 64 and 65 to
        // 127 meet at 64.5, where no whole velocity lies, so no hit falls on the border.
        const double min = std::stod(mins[static_cast<size_t>(i)]) * 127.0, max = std::stod(maxs[static_cast<size_t>(i)]) * 127.0;
        EXPECT_NEAR(min, i < 3 ? 0.5 : 64.5, 1e-3) << i;
        EXPECT_NEAR(max, i < 3 ? 64.5 : 127.0, 1e-3) << i;
    }
}

TEST(SamplerKitWriters, DrumGizmoPlaysEveryLayerAtTheVelocityItWasRenderedAt) {
    for (int layers = 1; layers <= kMaxExportLayers; ++layers)
        for (const int roundRobins : {1, 4, 16}) {
            const ExportSlot slot = SlotWith(0, layers, roundRobins);
            const std::vector<double> powers = DrumGizmoLayerPowers(slot);
            ASSERT_EQ(static_cast<int>(powers.size()), layers);
            // The powers span 0 to 1 from the softest to the loudest layer; a single layer has
            // just the 0.
            EXPECT_EQ(powers.front(), 0.0);
            EXPECT_EQ(powers.back(), layers > 1 ? 1.0 : 0.0);
            // The choice of layer depends on how many samples the instrument has in all, so round
            // robins count too.
            const int samples = layers * roundRobins;
            int previous = 0;
            for (int v = 1; v <= 127; ++v) {
                const int layer = DrumGizmoLayerFor(powers, samples, v);
                EXPECT_GE(layer, previous) << layers << "x" << roundRobins << " v" << v;  // louder never plays softer
                previous = layer;
            }
            // A layer's hits were rendered at its top velocity, so that velocity has to lead back
            // to the same layer.
            for (int i = 0; i < layers; ++i) {
                const int top = slot.layers[static_cast<size_t>(i)].velocities.high;
                if (layers == 2 && i == 0) {  // two layers: the scale's middle, 64, plays the upper one
                    EXPECT_EQ(DrumGizmoLayerFor(powers, samples, top), 1);
                    continue;
                }
                EXPECT_EQ(DrumGizmoLayerFor(powers, samples, top), i) << layers << "x" << roundRobins << " top " << top;
            }
        }
}

TEST(SamplerKitWriters, DrumGizmoKitChokesTheOtherSlotsOfAGroupWithTheHittingSlotsTime) {
    KitExport kit;
    kit.kitName = L"dg";
    ExportSlot open = SlotWith(0, 2, 2), closed = SlotWith(1, 2, 1), other = SlotWith(2, 1, 1);
    open.rules.chokeGroup = closed.rules.chokeGroup = 1;
    // The two choke times differ so that the test can tell whose time each choke element carries.
    open.rules.chokeMs = 80;
    closed.rules.chokeMs = 15;
    closed.rules.secondNote = 60;
    // This slot is in no group, so it must add nothing to the choke elements expected below.
    other.rules.trigger = TriggerMode::Mono;
    kit.slots = {open, closed, other};
    const std::string kitXml = DrumGizmoKitText(kit);
    EXPECT_EQ(Attributes(kitXml, "instrument", "name"), (std::vector<std::string>{"01_S0", "02_S1", "03_S2"}));
    EXPECT_EQ(Attributes(kitXml, "instrument", "file")[1], "instruments/02_S1.xml");
    EXPECT_EQ(Attributes(kitXml, "drumkit", "samplerate")[0], std::to_string(kit.rate));
    // Each slot of the group stops the others (never itself) over its own choke time.
    EXPECT_EQ(Attributes(kitXml, "choke", "instrument"), (std::vector<std::string>{"02_S1", "01_S0"}));
    EXPECT_EQ(Attributes(kitXml, "choke", "choketime"), (std::vector<std::string>{"80", "15"}));
    // Three instruments with a left and a right channel each.
    EXPECT_EQ(Attributes(kitXml, "channelmap", "in").size(), 6u);
    const std::string map = DrumGizmoMidiMapText(kit);
    // A second note is a further map entry for the same instrument, right after the slot's first
    // note: 41 and 60 both lead to 02_S1.
    EXPECT_EQ(Attributes(map, "map", "note"), (std::vector<std::string>{"40", "41", "60", "42"}));
    EXPECT_EQ(Attributes(map, "map", "instr"), (std::vector<std::string>{"01_S0", "02_S1", "02_S1", "03_S2"}));
    const std::string instrument = DrumGizmoInstrumentText(open);
    EXPECT_EQ(Attributes(instrument, "instrument", "version")[0], "2.0");
    const std::vector<std::string> powers = Attributes(instrument, "sample", "power");
    ASSERT_EQ(powers.size(), 4u);  // 2 layers x 2 round robins, a round robin at its layer's power
    EXPECT_EQ(powers[0], powers[1]);
    EXPECT_EQ(powers[2], powers[3]);
    EXPECT_LT(std::stod(powers[0]), std::stod(powers[2]));
    const std::vector<std::string> files = Attributes(instrument, "audiofile", "file");
    ASSERT_EQ(files.size(), 8u);  // left and right of each stereo hit
    // The instrument files lie in instruments/, so a sample's path first climbs one directory.
    EXPECT_EQ(files[0], "../" + std::string("samples/S0_v64_rr0.wav"));
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(Attributes(instrument, "audiofile", "filechannel")[1], "2");
}

}  // namespace
