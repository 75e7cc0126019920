// The kit exported for samplers: the velocity layers, the hits as 24-bit files at the level the
// engine plays them, round robins only where the sound changes, and an export that is either
// complete in its folder or not there at all.
#include "offline/KitExport.h"
#include "offline/OfflineRender.h"
#include "offline/Sf2Writer.h"
#include "offline/SfzWriter.h"
#include "offline/tests/ExportTestSupport.h"

#include "model/VoiceParam.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both the export and the engine's reference rendering load this file, so the sample comparison
// below is between the same voices.
const std::wstring kFactoryKit = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/default.allprm";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The export of the factory kit at a few layers, made once for the tests that read it.
struct SmallExport {
    // Declared before folder, whose initializer uses it; members are initialized in the order they
    // are declared.
    TemporaryFolder temp{"vandra-export"};
    std::wstring folder = temp.Wide("kit");
    KitExport kit;
    KitExportResult result = KitExportResult::Failed;
    std::wstring error;
    int progressCalls = 0, lastDone = 0, lastTotal = 0;

    // Runs the export while the object is built and only stores the outcome. Each test that uses
    // it has to assert result first, because after a failure the kit and the files may not be
    // there.
    SmallExport() {
        KitExportOptions options;
        options.layers = 3;
        options.roundRobins = 2;
        KitExportControl control;
        control.progress = [&](int done, int total) {
            ++progressCalls;
            lastDone = done;
            lastTotal = total;
        };
        const std::vector<KitExportWriter> writers = {
            [&](const KitExport& k, const std::wstring& dir) {
                // Copied before the SFZ is written, so that tests can hold the files against the
                // kit the writer was handed.
                kit = k;
                return WriteSfz(k, dir);
            }};
        result = ExportKit(kFactoryKit, folder, options, writers, control, error);
    }
};

const SmallExport& Exported() {
    // Made on the first call, whichever test comes first, and kept until the program ends, so its
    // folder stays readable for every later test. It is const because the tests share it.
    static const SmallExport exported;
    return exported;
}

TEST(KitExport, VelocityLayersCoverEveryVelocityOnceWithRisingTops) {
    // The requests outside the range show the clamp: 0 and -5 become one layer, 40 becomes 32.
    const struct { int asked, expected; } cases[] = {{1, 1}, {8, 8}, {32, 32}, {0, 1}, {-5, 1}, {40, 32}, {5, 5}};
    for (const auto& c : cases) {
        const std::vector<VelocityLayer> layers = VelocityLayers(c.asked);
        ASSERT_EQ(static_cast<int>(layers.size()), c.expected) << c.asked;
        // The lowest velocity not yet covered. It starts at 1, since a note-on with velocity 0 is
        // a note-off in MIDI. When each layer starts at next and the last leaves it at 128,
        // velocities 1 to 127 are covered with no gap or overlap.
        int next = 1;
        for (const VelocityLayer& layer : layers) {
            EXPECT_EQ(layer.low, next) << c.asked;
            EXPECT_GE(layer.high, layer.low) << c.asked;
            next = layer.high + 1;
        }
        EXPECT_EQ(next, 128) << c.asked;
    }
}

TEST(KitExport, OnlyNoiseAndMetallicVoicesVaryFromHitToHit) {
    // The last two cases hold the types that would vary, but one at level 0 and one muted: a
    // partial that cannot be heard must not cost extra round robins.
    const struct { OscillatorType type; double level; int mute; bool varies; } cases[] = {
        {OSC_SINE, 1.0, 0, false}, {OSC_SAW, 1.0, 0, false}, {OSC_METALLIC, 1.0, 0, true}, {OSC_WN1, 0.5, 0, true},
        {OSC_WN2, 1.0, 0, true},   {OSC_WN1, 0.0, 0, false}, {OSC_METALLIC, 1.0, 1, false}};
    for (const auto& c : cases) {
        VoiceParam voice;
        // With every partial silenced first, only partial 0, a steady sine, and partial 3, the one
        // under test, can decide the result.
        for (int k = 0; k < 8; ++k) voice.Partial(k)->m_partialLevel = 0.0;
        voice.Partial(0)->m_type = OSC_SINE;
        voice.Partial(0)->m_partialLevel = 1.0;
        voice.Partial(3)->m_type = c.type;
        voice.Partial(3)->m_partialLevel = c.level;
        voice.Partial(3)->m_mute = c.mute;
        EXPECT_EQ(VoiceVariesFromHitToHit(voice), c.varies) << c.type << " " << c.level << " " << c.mute;
    }
}

TEST(KitExport, FactoryKitHitsAre24BitFilesThatEndFadedWithinTenSeconds) {
    const SmallExport& e = Exported();
    ASSERT_EQ(e.result, KitExportResult::Done) << Narrow(e.error);
    EXPECT_FALSE(std::filesystem::exists(Narrow(e.folder) + ".export-tmp"));
    ASSERT_FALSE(e.kit.slots.empty());
    EXPECT_EQ(e.lastDone, e.lastTotal);
    int varying = 0, hits = 0;
    for (const ExportSlot& slot : e.kit.slots) {
        ASSERT_EQ(slot.layers.size(), 3u);
        varying += slot.varies;
        // Below any peak, so the softest layer passes its comparison even when it is silent.
        double lastPeak = -1.0;
        for (const ExportLayer& layer : slot.layers) {
            // The export asked for two round robins, but a slot whose sound does not change gets a
            // single hit per layer.
            ASSERT_EQ(layer.hits.size(), slot.varies ? 2u : 1u) << Narrow(slot.code);
            for (const ExportHit& hit : layer.hits) {
                ++hits;
                Wave24 wave;
                ASSERT_TRUE(ReadWave24(Narrow(e.folder) + "/" + Narrow(hit.file), wave)) << Narrow(hit.file);
                EXPECT_EQ(wave.channels, 2);
                EXPECT_EQ(wave.rate, 44100);
                const std::int64_t frames = static_cast<std::int64_t>(wave.samples.size() / 2);
                EXPECT_EQ(frames, hit.frames);
                EXPECT_LE(frames, 10 * 44100);
                // One 24-bit step is about 0.00000012, so the tolerance covers a few steps of
                // rounding between the file and the reported peak.
                EXPECT_NEAR(PeakOf(wave.samples), hit.peak, 1e-6);
                // The last sample is faded to nothing, the one 5 ms before it is not always.
                EXPECT_EQ(wave.samples[wave.samples.size() - 1], 0.0);
                // The samples are interleaved, so the last two are the left and right of the final
                // frame.
                EXPECT_EQ(wave.samples[wave.samples.size() - 2], 0.0);
            }
            // A harder hit is louder: the layers keep the engine's velocity response.
            EXPECT_GE(layer.hits[0].peak, lastPeak * 0.99) << Narrow(slot.code);
            lastPeak = layer.hits[0].peak;
        }
    }
    // The kit must hold both kinds of slot, or the round robin test that follows would have
    // nothing to compare for one of them.
    EXPECT_GT(varying, 0);
    EXPECT_LT(varying, static_cast<int>(e.kit.slots.size()));
    // Progress counts finished hits, so its last value has to equal the number of files found in
    // the kit.
    EXPECT_EQ(hits, e.lastDone);
    std::printf("factory kit, 3 layers x 2 round robins: %zu slots, %d of them varying, %d hits\n",
                e.kit.slots.size(), varying, hits);
}

// Takes one varying and one steady slot, which is enough to keep the test short. The varying one
// must differ between its hits; the steady one can be compared sample by sample with the engine
// because it plays alike each time.
TEST(KitExport, RoundRobinsOfAVaryingSlotDifferAndHitsMatchTheEngineAtTheirVelocity) {
    const SmallExport& e = Exported();
    ASSERT_EQ(e.result, KitExportResult::Done);
    bool comparedSteady = false, comparedVarying = false;
    for (const ExportSlot& slot : e.kit.slots) {
        const ExportLayer& top = slot.layers.back();
        Wave24 first;
        ASSERT_TRUE(ReadWave24(Narrow(e.folder) + "/" + Narrow(top.hits[0].file), first));
        if (slot.varies && !comparedVarying) {
            Wave24 second;
            ASSERT_TRUE(ReadWave24(Narrow(e.folder) + "/" + Narrow(top.hits[1].file), second));
            // Compares the whole vectors, so hits of different length count as different too.
            EXPECT_NE(first.samples, second.samples) << Narrow(slot.code);
            // Their loudness is the same voice's: within 3 dB of each other.
            EXPECT_NEAR(20 * std::log10(PeakOf(first.samples) / PeakOf(second.samples)), 0.0, 3.0) << Narrow(slot.code);
            comparedVarying = true;
        }
        if (!slot.varies && !comparedSteady) {
            // The engine playing the same note at level 1, centred, as vandra-render does.
            OfflineRenderer renderer(1);
            std::vector<std::wstring> messages;
            ASSERT_TRUE(renderer.LoadKitFile(kFactoryKit, messages));
            // The hits are exported without the slot's level and pan, which the instrument carries
            // as settings of its own. The reference has to be set to neutral or it would differ by
            // the slot's mix.
            renderer.GetKit().m_slots[static_cast<size_t>(slot.slot)].level.store(1.0);
            renderer.GetKit().m_slots[static_cast<size_t>(slot.slot)].pan.store(0.5);
            NoteRender note;
            note.slot = slot.slot;
            // A layer's hit is played at the top of its range, here 127, as the last layer ends
            // there.
            note.velocity = top.velocities.high;
            note.frames = 4096;
            const std::vector<std::int16_t> reference = renderer.RenderNotePcm16(note);
            // A hit may be shorter than the reference, so only the part both have is compared; the
            // next check keeps that part from being too small to mean anything.
            const size_t n = std::min(reference.size(), first.samples.size());
            ASSERT_GT(n, 1000u);
            double worst = 0.0;
            for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(first.samples[i] - reference[i] / 32767.0));
            // The reference has 16 bits and the file 24, so they can differ by the reference's
            // rounding. Two 16-bit steps are allowed.
            EXPECT_LT(worst, 2.0 / 32768.0) << Narrow(slot.code);
            comparedSteady = true;
        }
    }
    // Without these two checks the test would pass unseen if no slot of a kind were found.
    EXPECT_TRUE(comparedSteady);
    EXPECT_TRUE(comparedVarying);
}

// Takes one destination through a cancelled export, a failing writer and a destination that cannot
// be made, checking that the earlier export survives, and only then lets a complete export replace
// it.
TEST(KitExport, CancelOrFailureLeavesNoExportAndKeepsAnEarlierOne) {
    TemporaryFolder temp("vandra-export");
    const std::wstring folder = temp.Wide("kit");
    std::filesystem::create_directories(temp.Path("kit"));
    ASSERT_TRUE(temp.Write("kit/earlier.txt", "an earlier export"));
    std::atomic<bool> cancel{false};
    int calls = 0, doneAtCancel = -1;
    KitExportControl control;
    // The control holds only the address, so the flag has to outlive each call that uses it.
    control.cancel = &cancel;
    std::chrono::steady_clock::time_point cancelledAt;
    // Runs inside ExportKit, so the cancel comes at a known point, right after the third hit, and
    // does not hang on timing.
    control.progress = [&](int done, int) {
        ++calls;
        if (done == 3) {
            doneAtCancel = done;
            cancelledAt = std::chrono::steady_clock::now();
            cancel = true;
        }
    };
    KitExportOptions options;
    std::wstring error;
    EXPECT_EQ(ExportKit(kFactoryKit, folder, options, {WriteSfz}, control, error), KitExportResult::Cancelled);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelledAt).count();
    std::printf("the export stopped %.1f ms after Cancel\n", ms);
    // A fourth call would mean that another hit was rendered after the flag was set.
    EXPECT_EQ(calls, 3);  // no hit finished after the flag
    EXPECT_TRUE(std::filesystem::exists(temp.Path("kit/earlier.txt")));
    EXPECT_FALSE(std::filesystem::exists(temp.Path("kit.export-tmp")));

    // A writer that fails, and a destination whose parent is a file.
    cancel = false;
    // The old callback would set the flag again at the third hit and turn the expected failures
    // into cancellations. The control still points to the flag, now false.
    control.progress = {};
    options.layers = 1;
    options.roundRobins = 1;
    const struct { std::wstring destination; bool writerFails; } cases[] = {
        {folder, true}, {temp.Wide("file") + L"/kit", false}};
    // Has to exist before the loop runs: as a file it cannot be the parent folder the second case
    // asks for.
    ASSERT_TRUE(temp.Write("file", "not a folder"));
    for (const auto& c : cases) {
        error.clear();
        const KitExportWriter writer = [&](const KitExport&, const std::wstring&) { return !c.writerFails; };
        EXPECT_EQ(ExportKit(kFactoryKit, c.destination, options, {writer}, control, error), KitExportResult::Failed);
        // The message must name the destination, so that the user can tell which folder could not
        // be written.
        EXPECT_NE(error.find(c.destination), std::wstring::npos) << Narrow(error);
        EXPECT_FALSE(std::filesystem::exists(Narrow(c.destination) + ".export-tmp"));
    }
    EXPECT_TRUE(std::filesystem::exists(temp.Path("kit/earlier.txt")));

    // A complete export takes the earlier one's place.
    EXPECT_EQ(ExportKit(kFactoryKit, folder, options, {WriteSfz}, control, error), KitExportResult::Done) << Narrow(error);
    // The new export replaces the folder as a whole. Files of the earlier one are not merged into
    // it.
    EXPECT_FALSE(std::filesystem::exists(temp.Path("kit/earlier.txt")));
    EXPECT_TRUE(std::filesystem::exists(temp.Path("kit/default.sfz")));
    EXPECT_FALSE(std::filesystem::exists(temp.Path("kit.export-old")));
}

// ---- the SFZ file read back ----

struct SfzRegion {
    std::map<std::string, std::string> opcodes;  // the group's, overridden by the region's
    // Gives the fallback when the opcode is absent, which lets callers pass the default they count
    // on. A value that does not start with a number makes std::stoi throw, which fails the test.
    int Int(const std::string& name, int otherwise) const {
        const auto it = opcodes.find(name);
        return it == opcodes.end() ? otherwise : std::stoi(it->second);
    }
};

// Reads the opcodes we write: "//" comments, <group> and <region> headers, name=value words.
std::vector<SfzRegion> ParseSfz(const std::string& text) {
    std::vector<SfzRegion> regions;
    std::map<std::string, std::string> group;
    // Where the next opcodes go: the open group or the newest region. Adding a region can move the
    // vector's elements, so the pointer is set anew right after each push_back and is not used in
    // between.
    std::map<std::string, std::string>* current = nullptr;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word == "<group>") {
                // A new group starts empty, so nothing set for the previous slot leaks into this
                // one.
                group.clear();
                current = &group;
            } else if (word == "<region>") {
                // The region starts as a copy of the group's opcodes, and its own then overwrite
                // them. The group's must therefore come before the region, since later ones would
                // not reach it.
                regions.push_back({group});
                current = &regions.back().opcodes;
            } else {
                const size_t eq = word.find('=');
                EXPECT_NE(eq, std::string::npos) << word;
                EXPECT_NE(current, nullptr) << word;
                // Words are split at white space and then at the first '='. A sample path with a
                // space would break in two, and its second half would be reported for lacking '='.
                if (eq != std::string::npos && current) (*current)[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
    }
    return regions;
}

// Reads the regions in two passes and then asks, for each key and round robin, how many regions
// answer each velocity. The slots are compared with the regions last.
TEST(KitExport, SfzReadBackNamesExistingSamplesCoversEveryVelocityAndChokesKnownGroups) {
    const SmallExport& e = Exported();
    ASSERT_EQ(e.result, KitExportResult::Done);
    std::ifstream in(Narrow(e.folder) + "/" + Narrow(SfzFileName(e.kit)));
    ASSERT_TRUE(in);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<SfzRegion> regions = ParseSfz(text);
    ASSERT_FALSE(regions.empty());
    std::set<int> groups;
    // Collected before the checks, because off_by may name a group that comes later in the file.
    for (const SfzRegion& r : regions) groups.insert(r.Int("group", 0));
    // Per key and round robin: which velocities a region answers.
    std::map<std::pair<int, int>, std::vector<int>> covered;
    std::map<int, int> seqLengthOfKey;
    int offBy = 0;
    for (const SfzRegion& r : regions) {
        ASSERT_TRUE(r.opcodes.count("sample"));
        EXPECT_TRUE(std::filesystem::exists(Narrow(e.folder) + "/" + r.opcodes.at("sample"))) << r.opcodes.at("sample");
        const int key = r.Int("key", -1), lo = r.Int("lovel", 0), hi = r.Int("hivel", 127);
        ASSERT_GE(key, 0);
        ASSERT_LE(key, 127);
        const int length = r.Int("seq_length", 1), position = r.Int("seq_position", 1);
        if (seqLengthOfKey.count(key)) {
            // All regions on a key must agree on the number of round robins, or their turns would
            // drift apart and some notes would play no region or two.
            EXPECT_EQ(seqLengthOfKey[key], length) << key;
        }
        seqLengthOfKey[key] = length;
        std::vector<int>& hits = covered[{key, position}];
        // Changes the vector only on the first visit to this key and position, so the counts from
        // earlier regions stay.
        hits.resize(128, 0);
        for (int v = std::max(lo, 0); v <= std::min(hi, 127); ++v) ++hits[static_cast<size_t>(v)];
        if (r.opcodes.count("off_by")) {
            ++offBy;
            EXPECT_TRUE(groups.count(r.Int("off_by", -1))) << r.opcodes.at("off_by");
            EXPECT_EQ(r.opcodes.at("off_mode"), "time");
            const double off = std::stod(r.opcodes.at("off_time"));
            // In seconds: a choke fades over 1 to 500 ms.
            EXPECT_GE(off, 0.001);
            EXPECT_LE(off, 0.5);
        }
        // The samples already carry the loudness of their velocity, so a sampler that tracked
        // velocity as well would apply it twice.
        EXPECT_EQ(r.opcodes.at("amp_veltrack"), "0");
    }
    for (const auto& [keyAndPosition, hits] : covered) {
        EXPECT_LE(keyAndPosition.second, seqLengthOfKey[keyAndPosition.first]);
        // A count of 0 would be a silent note, and 2 would sound two samples at once. Each round
        // robin position must be complete by itself.
        for (int v = 1; v <= 127; ++v) EXPECT_EQ(hits[static_cast<size_t>(v)], 1) << "key " << keyAndPosition.first << " velocity " << v;
    }
    // Every sounding slot answers its note and its second note, with its level and pan.
    for (const ExportSlot& slot : e.kit.slots) {
        for (const int key : {slot.note, slot.rules.secondNote}) {
            // A negative note means the slot has none, as with an unused second note.
            if (key < 0) continue;
            const auto it = std::find_if(regions.begin(), regions.end(), [&](const SfzRegion& r) { return r.Int("key", -1) == key; });
            ASSERT_NE(it, regions.end()) << key;
            // Pan runs from 0 to 1 in the kit and from -100 to 100 in SFZ: 0.5 gives 0 and 0.75
            // gives 50.
            EXPECT_NEAR(std::stod(it->opcodes.at("pan")), (slot.pan - 0.5) * 200.0, 0.1);
            // A linear level becomes decibels: 1.0 gives 0 and 0.5 about -6.02.
            EXPECT_NEAR(std::stod(it->opcodes.at("volume")), 20 * std::log10(slot.level), 0.01);
        }
    }
    const bool kitChokes = std::any_of(e.kit.slots.begin(), e.kit.slots.end(), [](const ExportSlot& s) {
        return s.rules.chokeGroup != 0 || s.rules.trigger == TriggerMode::Mono;
    });
    // Holds both ways: a kit with choke rules must write off_by, and a kit without them must not.
    EXPECT_EQ(offBy > 0, kitChokes);
    std::printf("SFZ: %zu regions, %zu keys, %d with off_by\n", regions.size(), seqLengthOfKey.size(), offBy);
}

TEST(KitExport, SfzChokeGroupsFollowTheKitRules) {
    KitExport kit;
    kit.kitName = L"rules";
    // Slots 0 and 1 share group 1, so both fade over the longer of 20 and 50 ms. The mono slot
    // outside a group gets one of its own with its 30 ms. The last two choke nothing, and their 30
    // ms must not show.
    const struct { int group; TriggerMode trigger; int chokeMs; int expectedGroup; double expectedOff; } cases[] = {
        {1, TriggerMode::Gate, 20, 1, 0.050}, {1, TriggerMode::Mono, 50, 1, 0.050},
        {0, TriggerMode::Mono, 30, 103, 0.030}, {0, TriggerMode::Gate, 30, 0, 0.0}, {0, TriggerMode::OneShot, 30, 0, 0.0}};
    int slotNumber = 0;
    for (const auto& c : cases) {
        ExportSlot slot;
        slot.slot = slotNumber;
        slot.code = L"S" + std::to_wstring(slotNumber);
        // The increment stands in the last use of slotNumber, after the slot's number and code
        // have taken the same value.
        slot.note = 40 + slotNumber++;
        slot.rules.chokeGroup = c.group;
        slot.rules.trigger = c.trigger;
        slot.rules.chokeMs = c.chokeMs;
        // One layer over all velocities with one hit, so each slot gives one region. SfzText only
        // builds text from the kit, so the sample need not exist.
        slot.layers.push_back({{1, 127}, {ExportHit{L"samples/x.wav", 1, 0.5}}});
        kit.slots.push_back(slot);
    }
    const std::vector<SfzRegion> regions = ParseSfz(SfzText(kit));
    ASSERT_EQ(regions.size(), std::size(cases));
    for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].Int("group", 0), cases[i].expectedGroup) << i;
        // Each region is turned off by its own group, and a missing opcode reads as 0, the
        // expected value for slots that do not choke.
        EXPECT_EQ(regions[i].Int("off_by", 0), cases[i].expectedGroup) << i;
        if (cases[i].expectedGroup != 0) {
            EXPECT_NEAR(std::stod(regions[i].opcodes.at("off_time")), cases[i].expectedOff, 1e-9) << i;
        }
        // The loop pairs regions with cases by index, which holds only while the regions come out
        // in slot order; the key confirms it.
        EXPECT_EQ(regions[i].Int("key", -1), 40 + static_cast<int>(i));
    }
}

}  // namespace


namespace {

// The chunks of a RIFF list body: id and body, in order.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Chunks(const std::vector<std::uint8_t>& b, size_t at, size_t end) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    while (at + 8 <= end) {
        // The size is little-endian and counts the body alone, without the 8 bytes of id and size.
        const size_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (static_cast<size_t>(b[at + 7]) << 24);
        EXPECT_LE(at + 8 + size, end);
        // The expectation above reports an overlong chunk but does not stop the function, so this
        // keeps the copy below inside the buffer.
        if (at + 8 + size > end) break;
        chunks.push_back({std::string(b.begin() + at, b.begin() + at + 4),
                          std::vector<std::uint8_t>(b.begin() + at + 8, b.begin() + at + 8 + size)});
        // RIFF pads a chunk of odd size with a byte its size leaves out: a body of 5 bytes moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(at, end);
    return chunks;
}

TEST(KitExport, SoundFontHoldsOneDrumPresetTheSamplesWithTheirLowBytesAndExclusiveClasses) {
    const SmallExport& e = Exported();
    ASSERT_EQ(e.result, KitExportResult::Done);
    const std::vector<std::uint8_t> bytes = Sf2Bytes(e.kit, e.folder + L"/");
    ASSERT_GT(bytes.size(), 12u);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "sfbk");
    std::map<std::string, std::vector<std::uint8_t>> sub;
    // 12 skips RIFF, the size and sfbk. In each LIST below, 4 skips the list's type, and the
    // subchunks of all lists go into one map by id.
    for (const auto& [id, body] : Chunks(bytes, 12, bytes.size())) {
        ASSERT_EQ(id, "LIST");
        for (const auto& [subId, subBody] : Chunks(body, 4, body.size())) sub[subId] = subBody;
    }
    for (const char* id : {"ifil", "isng", "INAM", "smpl", "sm24", "phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
        EXPECT_TRUE(sub.count(id)) << id;
    // smpl holds the upper 16 bits of each sample and sm24 the lowest 8, so one is half the size
    // of the other.
    EXPECT_EQ(sub["sm24"].size(), sub["smpl"].size() / 2);
    // A preset header takes 38 bytes, and the format closes the list with a terminal record: one
    // preset makes two records.
    ASSERT_EQ(sub["phdr"].size(), 2 * 38u);
    EXPECT_EQ(sub["phdr"][20] | (sub["phdr"][21] << 8), 0);    // program
    EXPECT_EQ(sub["phdr"][22] | (sub["phdr"][23] << 8), 128);  // bank
    // Two samples (left, right) for the first hit of every layer: no round robins.
    size_t layers = 0;
    for (const ExportSlot& slot : e.kit.slots) layers += slot.layers.size();
    // Each sample header takes 46 bytes, plus one closing record. A slot with three layers alone
    // would give 2 * 3 + 1 = 7 records, or 322 bytes.
    EXPECT_EQ(sub["shdr"].size(), (2 * layers + 1) * 46);
    std::map<int, int> generators;
    // A generator record is 4 bytes, a 2-byte number and a 2-byte amount. Only the number is
    // counted here.
    for (size_t at = 0; at + 4 <= sub["igen"].size(); at += 4) ++generators[sub["igen"][at] | (sub["igen"][at + 1] << 8)];
    const bool chokes = std::any_of(e.kit.slots.begin(), e.kit.slots.end(), [](const ExportSlot& s) { return ExportChokeGroupOf(s) != 0; });
    EXPECT_EQ(generators[57] > 0, chokes);  // exclusiveClass
    // Generator 53 is the sample and 43 the key range. Equal counts mean that no zone has one
    // without the other.
    EXPECT_EQ(generators[53], generators[43]);  // a sample for every key range
    std::printf("SF2: %zu bytes, %d zones\n", bytes.size(), generators[53]);
}

}  // namespace
