/*
 * Plays MIDI through PluginCore as a host would, block by block, and checks the sound, parameters,
 * saved state and kit loading that come out. Play feeds a pattern file into a core and collects
 * the main mix and the slot pairs, which the tests then compare with an offline render or with
 * another core's output. Comparisons hold only because both sides use the same seed and because
 * output is read kLatencyFrames later than the message that caused it. Advance runs a core just
 * past that latency when only its values matter, not its sound.
 */
#include "plugin/PluginCore.h"

#include "midi/MidiRouting.h"
#include "offline/OfflineRender.h"
#include "model/TextEncoding.h"
#include "plugin/tests/PluginTestSupport.h"
#include "testsupport/AllocationWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The macro must expand to a string literal: the L prefix on the neighbouring literal makes the
// joined string wide.
const std::wstring kSourceDir = std::wstring(L"" VANDRA_SOURCE_DIR);
const std::wstring kFactoryKit = kSourceDir + L"/resources/factory/default.allprm";
const std::wstring kPattern = kSourceDir + L"/tools/vandra-render/tests/pattern.mid";
// Cores whose sound is compared must share this seed with each other and with the offline render;
// otherwise sample-exact equality cannot be expected.
constexpr int kSeed = 11;

// A read failure is recorded as a test failure but does not stop the caller, which then gets
// whatever was read, possibly nothing.
std::vector<TimedMidiMessage> Pattern() {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    EXPECT_TRUE(ReadMidiFileMessages(kPattern, messages, error)) << error;
    return messages;
}

// The tail is three seconds at the engine's rate. The result is interleaved stereo, so frame i is
// at 2 * i (left) and 2 * i + 1 (right).
std::vector<std::int16_t> OfflineReference(const std::vector<TimedMidiMessage>& messages) {
    return OfflineFactoryRender(messages, kSeed, 3 * kEngineRate);
}

struct Rendered {
    std::vector<float> left, right;
    std::vector<std::vector<float>> slotLeft, slotRight;
};

// Plays the messages through the core in host blocks of blockFrames, each message at its frame.
Rendered Play(PluginCore& core, const std::vector<TimedMidiMessage>& messages, std::int64_t frames, int blockFrames) {
    Rendered out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    // The slot buffers start at 5.0, not zero, so a slot that reads as silent proves the core
    // wrote zeros over the whole length and did not just leave the buffer alone.
    out.slotLeft.assign(kSlotCount, std::vector<float>(static_cast<size_t>(frames), 5.0f));
    out.slotRight.assign(kSlotCount, std::vector<float>(static_cast<size_t>(frames), 5.0f));
    std::vector<PluginMidiEvent> events;
    size_t next = 0;
    for (std::int64_t done = 0; done < frames;) {
        // The last block is shortened to what remains, so the core never writes past the end of
        // the buffers.
        const int n = static_cast<int>(std::min<std::int64_t>(blockFrames, frames - done));
        events.clear();
        // Messages must be in ascending frame order, since next only moves forward. An event's
        // frame counts from the start of its block: with blocks of 37, a message at frame 100
        // falls in the block that starts at 74 and gets frame 26. Messages at or after the last
        // frame are never sent.
        while (next < messages.size() && messages[next].frame < done + n) {
            PluginMidiEvent event;
            event.frame = static_cast<int>(messages[next].frame - done);
            const std::uint32_t m = messages[next].message;
            // The packed message has its status in the lowest byte, so 0x007F2399 becomes 0x99,
            // 0x23, 0x7F.
            event.bytes[0] = static_cast<std::uint8_t>(m);
            event.bytes[1] = static_cast<std::uint8_t>(m >> 8);
            event.bytes[2] = static_cast<std::uint8_t>(m >> 16);
            event.size = 3;
            events.push_back(event);
            ++next;
        }
        PluginOutputs outputs;
        // The pointers move on with done, so successive blocks land end to end in one long
        // recording.
        outputs.mainLeft = out.left.data() + done;
        outputs.mainRight = out.right.data() + done;
        for (size_t s = 0; s < kSlotCount; ++s) {
            outputs.slotLeft[s] = out.slotLeft[s].data() + done;
            outputs.slotRight[s] = out.slotRight[s].data() + done;
        }
        core.Process(n, events.data(), static_cast<int>(events.size()), outputs);
        done += n;
    }
    return out;
}

PluginMidiEvent Message(int frame, int status, int d1, int d2) {
    PluginMidiEvent event;
    event.frame = frame;
    event.bytes[0] = static_cast<std::uint8_t>(status);
    event.bytes[1] = static_cast<std::uint8_t>(d1);
    event.bytes[2] = static_cast<std::uint8_t>(d2);
    event.size = 3;
    return event;
}

// Frames where the two float signals differ, and the largest difference.
struct Difference {
    long frames = 0;
    double largest = 0.0;
};
// Works in double so that the gap itself is not rounded to float, and stops at the end of the
// shorter signal, so callers pass signals of equal length.
Difference Compare(const std::vector<float>& a, const std::vector<float>& b) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double gap = std::fabs(static_cast<double>(a[i]) - b[i]);
        if (gap > 0) ++d.frames;
        d.largest = std::max(d.largest, gap);
    }
    return d;
}

// Processes long enough that the messages given now (at frame 0) have acted.
void Advance(PluginCore& core, const std::vector<PluginMidiEvent>& events = {}) {
    // The extra frame is needed because a message given at frame 0 acts kLatencyFrames later. The
    // sound is not wanted, so no output buffers are handed over.
    core.Process(PluginCore::kLatencyFrames + 1, events.data(), static_cast<int>(events.size()), PluginOutputs{});
}

// The sum of squares is exactly zero only when each sample is zero, so comparing it with 0.0 is a
// strict test for silence.
double Energy(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return sum;
}

}  // namespace

// At the engine's rate the main mix, taken to 16 bits as the offline render does, is the offline
// render frame for frame, whatever the host's block size; what follows the render is silence.
TEST(PluginCore, MainMixEqualsTheOfflineRenderInEveryBlockSize) {
    const std::vector<TimedMidiMessage> messages = Pattern();
    ASSERT_FALSE(messages.empty());
    const std::vector<std::int16_t> reference = OfflineReference(messages);
    const size_t frames = reference.size() / 2;
    // Guards against a nearly empty reference, with which the frame comparison below would pass
    // without proving much.
    ASSERT_GT(frames, static_cast<size_t>(kEngineRate));
    const size_t late = PluginCore::kLatencyFrames;
    // Plays the latency, the full render and 4096 frames more, so that the silence after the
    // render can be checked too.
    const std::int64_t played = static_cast<std::int64_t>(frames + late) + 4096;
    for (int block : {1, 37, 64, 512, 4096}) {
        // Each block size gets a new core, so no voices or random state carry over from the
        // previous run.
        PluginCore core({}, kSeed);
        const Rendered out = Play(core, messages, played, block);
        long differing = 0;
        // Before the latency has passed nothing may sound. The whole or-expression adds 0 or 1, so
        // a frame counts once even if both channels are wrong.
        for (size_t i = 0; i < late; ++i) differing += out.left[i] != 0.0f || out.right[i] != 0.0f;
        for (size_t i = 0; i < frames; ++i)
            if (ToPcm16(out.left[late + i]) != reference[2 * i] || ToPcm16(out.right[late + i]) != reference[2 * i + 1])
                ++differing;
        EXPECT_EQ(differing, 0) << "block " << block;
        double after = 0;
        for (size_t i = late + frames; i < out.left.size(); ++i)
            after = std::max(after, static_cast<double>(std::fabs(out.left[i])));
        // The limit is one 16-bit step, so anything left over is smaller than the 16-bit format
        // can resolve.
        EXPECT_LT(after, 1.0 / 32768) << "block " << block;
        // With no slot on its own output, the slot pairs must have been overwritten with exact
        // zeros.
        for (size_t s = 0; s < kSlotCount; ++s) EXPECT_EQ(Energy(out.slotLeft[s]) + Energy(out.slotRight[s]), 0.0) << s;
        std::printf("plugin core, block %4d: %zu frames, %ld differ from the offline render\n", block, frames, differing);
    }
}

// A slot on its Own output leaves the main mix and sounds on its pair; Main and Own together
// are the mix of all on Main.
TEST(PluginCore, OwnOutputTakesTheSlotOutOfTheMainMix) {
    const std::vector<TimedMidiMessage> messages = Pattern();
    const std::int64_t frames = 3 * kEngineRate;
    PluginCore reference({}, kSeed);
    const Rendered all = Play(reference, messages, frames, 256);
    for (int slot : {0, 1, 10}) {
        PluginCore core({}, kSeed);
        // A value of 1.0 puts the slot on its Own output; the core starts with the slots on Main,
        // as the first test relies on.
        core.SetParameter(plugin_parameter::kFirstOutput + slot, 1.0);
        Rendered split = Play(core, messages, frames, 256);
        EXPECT_EQ(core.Parameter(plugin_parameter::kFirstOutput + slot), 1.0);
        const size_t s = static_cast<size_t>(slot);
        // If the pattern never played this slot, the checks below would hold trivially, so that
        // ends the test.
        ASSERT_GT(Energy(split.slotLeft[s]), 0.0) << "slot " << slot << " plays nothing in the pattern";
        std::vector<float> sum(split.left.size());
        for (size_t i = 0; i < sum.size(); ++i) sum[i] = split.left[i] + split.slotLeft[s][i];
        const Difference d = Compare(sum, all.left);
        // A small tolerance is allowed because the floats are added in a different order here than
        // in the full mix, which can change the rounding.
        EXPECT_LT(d.largest, 1e-6) << "slot " << slot;
        EXPECT_LT(Energy(split.left), Energy(all.left)) << "slot " << slot;
        for (size_t other = 0; other < kSlotCount; ++other)
            if (other != s) {
                EXPECT_EQ(Energy(split.slotLeft[other]), 0.0) << other;
            }
    }
}

// Controllers 7, 75..106, 120 and 123 move what the program's MIDI input moves, and the host's
// parameters move the same values.
TEST(PluginCore, ControllersAndParametersMoveTheKnobValues) {
    struct Case {
        int controller, value, parameter;
        double expected;
    };
    // Pan controllers start at 75 and level controllers at 91, one per slot, so 90 is the pan of
    // slot 15 and 106 its level. Level is value / 127, while a pan of 64 must give exactly 0.5
    // rather than 64 / 127, about 0.504.
    const Case cases[] = {
        {7, 0, plugin_parameter::kMaster, 0.0},
        {7, 127, plugin_parameter::kMaster, 1.0},
        {75, 0, plugin_parameter::kFirstPan, 0.0},
        {90, 64, plugin_parameter::kFirstPan + 15, 0.5},
        {80, 127, plugin_parameter::kFirstPan + 5, 1.0},
        {91, 0, plugin_parameter::kFirstLevel, 0.0},
        {106, 100, plugin_parameter::kFirstLevel + 15, 100 / 127.0},
    };
    for (const Case& c : cases) {
        PluginCore core;
        // Status 0xB4 is a control change on MIDI channel 5, so this also shows that controllers
        // are not tied to the first channel.
        Advance(core, {Message(0, 0xB4, c.controller, c.value)});
        EXPECT_DOUBLE_EQ(core.Parameter(c.parameter), c.expected) << "controller " << c.controller;
        PluginCore host;
        // Sets a value that none of the cases expects first, so the later check cannot pass merely
        // because the parameter already had the expected value.
        host.SetParameter(c.parameter, 0.25);
        Advance(host);
        EXPECT_DOUBLE_EQ(host.Parameter(c.parameter), 0.25) << "parameter " << c.parameter;
        host.SetParameter(c.parameter, c.expected);
        Advance(host);
        EXPECT_DOUBLE_EQ(host.Parameter(c.parameter), c.expected) << "parameter " << c.parameter;
    }
    // A kick, then all sound off or all notes off (or, for comparison, a controller that
    // does nothing): 1500 frames later its energy is under a thousandth of what going on gives.
    const auto tailAfter = [](int controller) {
        PluginCore core({}, kSeed);
        std::vector<float> left(8192);
        PluginOutputs out;
        out.mainLeft = left.data();
        const PluginMidiEvent hit[] = {Message(0, 0x99, 35, 127), Message(2000, 0xB9, controller, 0)};
        core.Process(8192, hit, 2, out);
        // Measuring starts 1500 frames after the controller at frame 2000 has acted, which is 3500
        // plus the latency. The latency must therefore stay below 4692 frames for any of the 8192
        // to be left to measure.
        return Energy(std::vector<float>(left.begin() + 2000 + PluginCore::kLatencyFrames + 1500, left.end()));
    };
    const double going = tailAfter(1);
    // The uninterrupted hit must still be clearly sounding, or being under a thousandth of it
    // would mean little.
    EXPECT_GT(going, 1.0);
    for (int controller : {120, 123}) EXPECT_LT(tailAfter(controller), going * 1e-3) << "controller " << controller;
}

namespace {
// Raised only around Process, so the watch ignores what the test itself allocates. Being per
// thread, it stays false on other threads while this one is processing.
thread_local bool t_processing = false;
}  // namespace

// The process call allocates and frees nothing, with notes, controllers, parameter changes and
// own outputs, in small and large blocks.
TEST(PluginCore, ProcessAllocatesNothing) {
    PluginCore core({}, kSeed);
    // Allocated once, at the largest block size used below, before the watch starts.
    PluginOutputBuffers buffers(4096);
    const PluginOutputs& outputs = buffers.outputs;
    std::vector<PluginMidiEvent> events;
    // Frames run from 0 to 299 * 13 = 3887, across all 16 channels and default notes. Velocity
    // runs from 1 to 127 and skips 0, because a note-on with velocity 0 means note off in MIDI.
    for (int i = 0; i < 300; ++i) events.push_back(Message(i * 13 % 4000, 0x90 | (i % 16), DefaultNoteMap[i % 16], 1 + i % 127));
    events.push_back(Message(4000, 0xB0, 93, 40));
    events.push_back(Message(4001, 0x80, 38, 0));
    events.push_back(Message(4002, 0xB0, 7, 90));
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    AllocationWatch watch([](const void*) { return t_processing; }, nullptr);
    for (int round = 0; round < 20; ++round) {
        // Twenty rounds reach all 16 slots and then the first four again. Odd slots go to their
        // own output and even ones stay on Main, so both routes are in use together. The changes
        // are made before the flag is raised, so only their effect inside Process is watched.
        core.SetParameter(plugin_parameter::kFirstLevel + round % 16, round / 20.0);
        core.SetParameter(plugin_parameter::kFirstOutput + round % 16, round % 2);
        const int frames = round % 3 == 0 ? 4096 : 37;
        t_processing = true;
        // Every third round is a 4096-frame block with the full event list. The 37-frame blocks
        // get no events, since the list reaches up to frame 4002 and would not fit in them.
        core.Process(frames, events.data(), round % 3 == 0 ? static_cast<int>(events.size()) : 0, outputs);
        t_processing = false;
    }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Releases(), 0);
}

// A saved state restored into a fresh core gives the same kit (mixer values, play rules,
// outputs, voices) and the same sound.
TEST(PluginCore, StateRoundTripPlaysTheSame) {
    std::string saved;
    Rendered first;
    const std::vector<TimedMidiMessage> messages = Pattern();
    {
        PluginCore core({}, kSeed);
        core.SetParameter(plugin_parameter::kFirstOutput + 10, 1.0);
        // These set the level of slot 0 (91), the pan of slot 2 (77) and the master (7), so the
        // saved state differs from a fresh core in several places.
        Advance(core, {Message(0, 0xB9, 91, 70), Message(0, 0xB9, 77, 10), Message(0, 0xB9, 7, 100)});
        PlayRules rules;
        rules.secondNote = 60;
        rules.chokeGroup = 3;
        rules.chokeMs = 120;
        rules.trigger = TriggerMode::OneShot;
        rules.polyphony = 4;
        // GetKit is const, so the cast is what lets the test write a slot's rules directly. This
        // is done while no Process call is running.
        const_cast<Kit&>(core.GetKit()).m_slots[4].SetRules(rules);
        saved = core.SaveState();
    }
    PluginState parsed;
    std::string error;
    ASSERT_TRUE(ParsePluginState(saved, parsed, error)) << error;
    // An exact comparison is intended: the level must come through the text without losing a bit.
    EXPECT_EQ(parsed.slots[0].level, 70 / 127.0);
    EXPECT_EQ(parsed.slots[4].rules.polyphony, 4);
    EXPECT_EQ(parsed.slots[4].rules.trigger, TriggerMode::OneShot);
    EXPECT_TRUE(parsed.slots[10].ownOutput);
    std::vector<std::string> log;
    PluginCore a([&](const std::string& text) { log.push_back(text); }, kSeed);
    ASSERT_TRUE(a.RestoreState(saved));
    // Saving again must give the identical text, which covers every saved field without naming
    // each one.
    EXPECT_EQ(a.SaveState(), saved);
    EXPECT_EQ(a.GetKit().m_slots[4].Rules().secondNote, 60);
    EXPECT_DOUBLE_EQ(a.Parameter(plugin_parameter::kMaster), 100 / 127.0);
    first = Play(a, messages, 2 * kEngineRate, 512);
    PluginCore b({}, kSeed);
    ASSERT_TRUE(b.RestoreState(saved));
    // Uses a different block size from the first run, so equal samples show that neither the
    // restore nor the host's block size changes the sound.
    const Rendered second = Play(b, messages, 2 * kEngineRate, 64);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.slotLeft[10], second.slotLeft[10]);
    // Rules out that the two slot recordings match only because both are silent.
    EXPECT_GT(Energy(second.slotLeft[10]), 0.0);
    EXPECT_TRUE(log.empty());
}

// A damaged, foreign or newer state is refused whole: the factory kit plays, and the log says so.
TEST(PluginCore, DamagedStateGivesTheFactoryKitAndALogLine) {
    std::string good;
    std::string factory;
    {
        PluginCore core;
        factory = core.SaveState();
        // Lowers the level of slot 0 to 3 / 127, so that the good state and the factory state
        // differ and a wrongly accepted state would show.
        Advance(core, {Message(0, 0xB9, 91, 3)});
        good = core.SaveState();
    }
    ASSERT_NE(good, factory);
    std::string bitFlipped = good;
    // Turns the first such tag into <m_#ame>, damaging a single character inside the archive text
    // while the length stays the same.
    bitFlipped[bitFlipped.find("<m_name>") + 3] = '#';
    std::string nanLevel = good;
    // A level is stored as the 16 hex digits of a double's bits. These digits are a NaN, so the
    // text is well formed but the value is unusable.
    nanLevel.replace(nanLevel.find("level ") + 6, 16, "7ff8000000000000");
    std::string newer = good;
    newer.replace(0, std::string("VandraPluginState 1").size(), "VandraPluginState 2");
    std::string shortArchive = good;
    shortArchive.replace(shortArchive.find(" archive ") + 9, 1, "9");
    // Covers empty text, foreign text, truncation by half and by one character, the damaged copies
    // above, and a slot list in which 3 appears twice and 2 is absent.
    const std::string cases[] = {"",
                                 "hello",
                                 good.substr(0, good.size() / 2),
                                 good.substr(0, good.size() - 1),
                                 bitFlipped,
                                 nanLevel,
                                 newer,
                                 shortArchive,
                                 std::string(good).replace(good.find("slot 2 "), 7, "slot 3 ")};
    for (const std::string& damaged : cases) {
        std::vector<std::string> log;
        PluginCore core([&](const std::string& text) { log.push_back(text); });
        // Moves the level of slot 1 away from the factory value first, so the comparison below
        // shows that a refusal puts the factory kit back rather than leaving the core as it was.
        Advance(core, {Message(0, 0xB9, 92, 9)});
        EXPECT_FALSE(core.RestoreState(damaged)) << damaged.substr(0, 40);
        EXPECT_EQ(core.SaveState(), factory) << damaged.substr(0, 40);
        // One refusal gives exactly one line, however early or late in the text the damage is
        // found.
        ASSERT_EQ(log.size(), 1u) << damaged.substr(0, 40);
        EXPECT_NE(log[0].find("refused"), std::string::npos) << log[0];
    }
}

// A kit file as the path property: the program's kit loads; a missing file leaves a log line.
TEST(PluginCore, KitFileLoadsOrSaysWhy) {
    std::vector<std::string> log;
    PluginCore core([&](const std::string& text) { log.push_back(text); });
    // Taken before any file is loaded, so this is the state of the built-in kit.
    const std::string factory = core.SaveState();
    const std::string path = EncodeUtf8(kFactoryKit);
    EXPECT_TRUE(core.LoadKitFile(path));
    EXPECT_EQ(core.KitPath(), path);
    EXPECT_TRUE(log.empty());
    PluginState loaded, built;
    std::string error;
    // Both states are parsed so that archives and rules can be compared slot by slot, and a
    // mismatch names its slot.
    ASSERT_TRUE(ParsePluginState(core.SaveState(), loaded, error)) << error;
    ASSERT_TRUE(ParsePluginState(factory, built, error)) << error;
    // The kit built in is the factory kit's files: archives, and the rules beside the kit file.
    bool shipsRules = false;
    for (size_t s = 0; s < kSlotCount; ++s) {
        EXPECT_EQ(loaded.slots[s].archive, built.slots[s].archive) << s;
        EXPECT_EQ(loaded.slots[s].rules, built.slots[s].rules) << s;
        shipsRules = shipsRules || built.slots[s].rules != PlayRules{};
    }
    // At least one slot must have rules other than the defaults; otherwise the equality above
    // would also hold if the rules were never read.
    EXPECT_TRUE(shipsRules);
    EXPECT_FALSE(core.LoadKitFile(path + ".missing"));
    ASSERT_FALSE(log.empty());
    // The log line must name the file that could not be loaded, not just report a failure.
    EXPECT_NE(log.back().find(".missing"), std::string::npos);
}
