/*
 * Checks what one packed MIDI message does, and how levels and pans turn back into controller
 * values. Most tests build a message, route it into a target that writes each call down as a line
 * of text, and compare the whole list, so a missing, extra or reordered call fails. The value
 * conversions and the outgoing control changes are tested without a target. The last test swaps
 * the recorder for the engine's own target and looks at the mixer and capture after each step, so
 * its routing and render calls depend on their order.
 */
#include "midi/MidiRouting.h"

#include "engine/Engine.h"
#include "midi/MidiSettings.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Records what routing did, one line per effect, over the default note map.
class RecordingTarget : public MidiTarget {
public:
    // Indexed by slot, holding the note: slot 10 answers to note 42. Notes 36 and 44 are absent,
    // and tests rely on that for a free note and for one that nothing plays.
    std::array<int, 16> noteMap{35, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42, 43, 47, 50, 51, 52};
    std::vector<std::string> effects;

    // Scans upwards and stops at the first match, which makes the lowest slot win when two share a
    // note.
    int SlotForNote(int note) const override {
        for (int slot = 0; slot < 16; ++slot)
            if (noteMap[static_cast<std::size_t>(slot)] == note) return slot;
        return -1;
    }
    void ClearCapture() override { effects.push_back("clear"); }
    void NoteOn(int slot, int velocity) override { Add("on", slot, velocity); }
    void NoteOff(int slot) override { Add("off", slot); }
    void StopAllNotes() override { effects.push_back("stop"); }
    void SetMasterLevel(double level) override { Add("master", level); }
    void SetInstrumentLevel(int slot, double level) override { Add("level", slot, level); }
    void SetInstrumentPan(int slot, double pan) override { Add("pan", slot, pan); }
    void ShowMasterKnob(int value) override { Add("masterKnob", value); }
    void ShowLevelKnob(int slot, int value) override { Add("levelKnob", slot, value); }
    void ShowPanKnob(int slot, int value) override { Add("panKnob", slot, value); }

private:
    template <typename... Values>
    void Add(const char* name, Values... values) {
        std::string line = name;
        ((line += " " + Text(values)), ...);
        effects.push_back(line);
    }
    static std::string Text(int v) { return std::to_string(v); }
    static std::string Text(double v) {
        // Seven significant digits keep 63 / 128 exact as 0.4921875 and cut 65 / 127 to 0.511811;
        // trailing zeros are dropped, so 1.0 reads "1".
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.7g", v);
        return buffer;
    }
};

// Message(0x99, 42, 100) gives 0x642A99. Nothing is masked, so a data byte of 0xFF reaches the
// router as it is.
std::uint32_t Message(int status, int d1, int d2) {
    return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) | (static_cast<std::uint32_t>(d2) << 16);
}

// A plain aggregate, so that a table row can say {9, 1, 0}; MidiSettings has constructors of its
// own and cannot be filled that way. An empty {} means channel 10, no omni, note-off ignored.
struct Settings {
    int channel = 9;
    int omni = 0;
    int noteOff = 0;
};

}  // namespace

TEST(MidiRouting, EachMessageHasTheEffectsOfItsKind) {
    const struct {
        const char* what;
        Settings settings;
        std::uint32_t message;
        std::vector<std::string> effects;
    } cases[] = {
        {"note 42 on channel 10 plays CH", {}, Message(0x99, 42, 100), {"clear", "on 10 100"}},
        {"no instrument carries note 44", {}, Message(0x99, 44, 100), {}},
        {"channel 1 while the input channel is 10", {}, Message(0x90, 42, 100), {}},
        {"omni: channel 1", {9, 1, 0}, Message(0x90, 35, 1), {"clear", "on 0 1"}},
        {"omni: channel 16", {9, 1, 0}, Message(0x9F, 52, 127), {"clear", "on 15 127"}},
        {"velocity 0 without note-off", {}, Message(0x99, 38, 0), {}},
        {"velocity 0 with note-off", {9, 0, 1}, Message(0x99, 38, 0), {"off 1"}},
        {"note-off message with note-off", {9, 0, 1}, Message(0x89, 38, 64), {"off 1"}},
        {"note-off message without note-off", {}, Message(0x89, 38, 64), {}},
        {"note-off for no instrument", {9, 0, 1}, Message(0x89, 44, 64), {}},
        {"controller 7 at 127", {}, Message(0xB9, 7, 127), {"master 1", "masterKnob 100"}},
        {"controller 91 sets level 0", {}, Message(0xB9, 91, 127), {"level 0 1", "levelKnob 0 100"}},
        {"controller 106 sets level 15", {}, Message(0xB9, 106, 0), {"level 15 0", "levelKnob 15 0"}},
        {"controller 75 at 64 is the centre", {}, Message(0xB9, 75, 64), {"pan 0 0.5", "panKnob 0 50"}},
        {"controller 75 at 63", {}, Message(0xB9, 75, 63), {"pan 0 0.4921875", "panKnob 0 49"}},
        {"controller 90 at 65", {}, Message(0xB9, 90, 65), {"pan 15 0.511811", "panKnob 15 51"}},
        {"controller 123 stops every note", {}, Message(0xB9, 123, 0), {"stop"}},
        {"controller 120 stops every note", {}, Message(0xB9, 120, 0), {"stop"}},
        {"another controller", {}, Message(0xB9, 10, 64), {}},
        {"program change", {}, Message(0xC9, 5, 0), {}},
        {"pitch bend", {}, Message(0xE9, 0, 64), {}},
        {"system message", {}, Message(0xF8, 0, 0), {}},
        {"a data byte with its top bit set", {}, Message(0x99, 42, 0xFF), {}},
        {"a controller value with its top bit set", {}, Message(0xB9, 7, 0xFF), {}},
    };
    for (const auto& c : cases) {
        MidiSettings settings;
        settings.m_inCh = c.settings.channel;
        settings.m_inOmni = c.settings.omni;
        settings.m_noteOffEnable = c.settings.noteOff;
        // A new recorder for each row, or the effects of earlier rows would add up.
        RecordingTarget target;
        RouteShortMessage(c.message, settings, target);
        EXPECT_EQ(target.effects, c.effects) << c.what;
    }
}

TEST(MidiRouting, TheLowestOfTwoInstrumentsWithOneNotePlays) {
    MidiSettings settings;
    RecordingTarget target;
    // Note 36 is in no other slot, so only 3 and 12 compete for it.
    target.noteMap[3] = 36;
    target.noteMap[12] = 36;
    RouteShortMessage(Message(0x99, 36, 90), settings, target);
    EXPECT_EQ(target.effects, (std::vector<std::string>{"clear", "on 3 90"}));
}

TEST(MidiRouting, KnobChangesAreSentOnTheInputChannelOrOnAllSixteen) {
    MidiSettings settings;
    // Controller 93 is the level of slot 2. Level 0.5 is 63.5 of 127 and is expected to go down to
    // 63.
    EXPECT_EQ(ControlChangeMessages(91 + 2, LevelControllerValue(0.5), settings),
              std::vector<std::uint32_t>{Message(0xB9, 93, 63)});
    settings.m_inOmni = 1;
    const std::vector<std::uint32_t> omni = ControlChangeMessages(91 + 2, LevelControllerValue(0.5), settings);
    ASSERT_EQ(omni.size(), 16u);
    for (int channel = 0; channel < 16; ++channel) EXPECT_EQ(omni[static_cast<std::size_t>(channel)], Message(0xB0 + channel, 93, 63));
}

TEST(MidiRouting, ControllerValuesInvertTheInputMappingAndStayData) {
    for (int value = 0; value <= 127; ++value) {
        // The pan mapping changes its divisor at the centre (63 / 128, 0.5, 65 / 127), so the
        // inverse has to as well for every value to come back unchanged.
        EXPECT_EQ(PanControllerValue(PanFromControllerValue(value)), value) << value;
        EXPECT_EQ(LevelControllerValue(value / 127.0), value) << value;
    }
    // The centre is 64 for a pan, while the same 0.5 as a level gives 63.
    EXPECT_EQ(PanControllerValue(0.5), 64);
    EXPECT_EQ(LevelControllerValue(5.0), 127);  // levels from kit files or other senders
    EXPECT_EQ(LevelControllerValue(-1.0), 0);
    // Far beyond the range of int: the limit has to be applied before the conversion, which would
    // otherwise be undefined.
    EXPECT_EQ(PanControllerValue(1e300), 127);
    // NaN compares false with everything, so a plain pair of range checks would let it through; it
    // must come out as 0.
    EXPECT_EQ(LevelControllerValue(std::nan("")), 0);
}

// The program's target plays the kit through a real engine.
TEST(MidiRouting, TheEngineTargetPlaysTheKitAndClearsTheCapture) {
    Kit kit;
    initDefaultKit(kit);
    Engine engine;
    ASSERT_TRUE(engine.Capture().Create());
    engine.Capture().Arm(true);
    engine.Mixer().AttachKit(&kit);
    engine.Mixer().Enable();
    // The base class's knob functions do nothing, so knob updates end here.
    MidiKnobView knobs;
    EngineMidiTarget target(kit, engine, knobs);
    MidiSettings settings;
    RouteShortMessage(Message(0x99, 42, 100), settings, target);
    std::vector<std::int16_t> block(2 * 256);
    engine.Mixer().Render(block.data(), 256);
    EXPECT_EQ(engine.Mixer().ActiveNoteCount(), 1);
    EXPECT_NE(engine.Capture().Sample(10), 0.0);
    RouteShortMessage(Message(0x99, 44, 100), settings, target);
    EXPECT_NE(engine.Capture().Sample(10), 0.0);  // no instrument: the capture stays
    RouteShortMessage(Message(0x99, 42, 100), settings, target);
    // Read before the next render, which would fill the capture again: the zero shows that routing
    // the note did the clearing.
    EXPECT_EQ(engine.Capture().Sample(10), 0.0);
    engine.Mixer().Render(block.data(), 256);
    // The second strike of the same slot is added to the first, which still sounds.
    EXPECT_EQ(engine.Mixer().ActiveNoteCount(), 2);
    // 95 - 91 = slot 4.
    RouteShortMessage(Message(0xB9, 95, 0), settings, target);
    EXPECT_EQ(engine.Mixer().InstrumentLevel(4), 0.0);
}
