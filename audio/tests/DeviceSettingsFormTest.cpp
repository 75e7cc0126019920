/*
 * Checks the logic behind the device settings form without a window: which list entry a saved name
 * selects, how the block size text is read and stepped, and what pressing OK does.
 * ApplyDeviceChoices takes the choices, writes them into the settings and opens MIDI ports on a
 * fake port system that records its calls. Those recorded calls show whether a port was reopened
 * or kept, and the message recorder shows what the user was told. A refused OK has to leave both
 * settings and ports as they were.
 */
#include "audio/DeviceSettingsForm.h"

#include "midi/MidiPorts.h"
#include "midi/MidiRouting.h"
#include "testsupport/FakeMidiPorts.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

class DeviceSettingsFormTest : public ::testing::Test {
protected:
    // The sink is global, so the destructor takes it away again before `messages` is destroyed.
    DeviceSettingsFormTest() { SetUserMessageSink(&messages); }
    ~DeviceSettingsFormTest() override { SetUserMessageSink(nullptr); }

    // A valid set that the tests alter one part at a time. The names match the fake system below:
    // "Pads" is input 1 and "Synth" is output 0.
    DeviceChoices Choices() const {
        DeviceChoices choices;
        choices.m_mode = OutputMode::Wasapi;
        choices.m_outputChosen = true;
        choices.m_output = L"Speakers";
        choices.m_blockSize = L"256";
        choices.m_exclusive = true;
        choices.m_midiIn = L"Pads";
        choices.m_midiOut = L"Synth";
        choices.m_channelEntry = 3;
        return choices;
    }

    RecordingMessages messages;
    FakeMidiPortSystem system{{L"Keys", L"Pads"}, {L"Synth", L"Thru"}};
    Settings settings;
    IgnoringMidiTarget target;
    std::atomic<bool> ready{true};
    // Declared last because it is built from the members above, and so it is destroyed before
    // them.
    MidiPorts ports{system, settings.m_midi, target, ready};
};

}  // namespace

TEST(DeviceSettingsForm, ASavedNameSelectsItsOwnEntryBeforeALongerOne) {
    const std::vector<std::wstring> devices{L"Speakers (USB)", L"Speakers", L"Headphones"};
    // An exact match wins over a longer entry that merely begins with the name, so "Speakers"
    // gives 1 although entry 0 comes first. Case is ignored, and a beginning such as "head" is
    // enough. An empty name selects nothing, and neither does a name longer than the entry it
    // resembles.
    const struct { const wchar_t* saved; int entry; } cases[] = {
        {L"Speakers", 1}, {L"speakers (usb)", 0}, {L"head", 2}, {L"", -1}, {L"Line Out", -1}, {L"Speakers (USB) 2", -1}};
    for (const auto& c : cases) EXPECT_EQ(SelectEntryForName(devices, c.saved), c.entry) << std::wstring(c.saved).size();
}

// With no device the list holds one hint that is not a port, and shows it; with devices the
// ports in order and the saved one selected.
TEST(DeviceSettingsForm, AMidiListWithoutDevicesShowsTheHintAndItNamesNoPort) {
    // The last case is a real port whose name equals the hint text: it still counts as a port and
    // is not selected for an empty saved name. So callers must go by `m_isPort`, never by the
    // text.
    struct Case {
        std::vector<std::wstring> ports;
        const wchar_t* saved;
        std::vector<std::wstring> texts;
        std::vector<bool> isPort;
        int initial;
    } cases[] = {
        {{}, L"", {L"(no MIDI device found)"}, {false}, 0},
        {{}, L"Drum Pads In", {L"(no MIDI device found)"}, {false}, 0},
        {{L"Keys", L"Pads"}, L"Pads", {L"Keys", L"Pads"}, {true, true}, 1},
        {{L"Keys"}, L"", {L"Keys"}, {true}, -1},
        {{L"(no MIDI device found)"}, L"", {L"(no MIDI device found)"}, {true}, -1},
    };
    for (const Case& c : cases) {
        const std::vector<MidiListEntry> entries = MidiListEntries(c.ports);
        ASSERT_EQ(entries.size(), c.texts.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].m_text, c.texts[i]);
            EXPECT_EQ(entries[i].m_isPort, c.isPort[i]);
        }
        EXPECT_EQ(InitialMidiEntry(entries, c.saved), c.initial);
    }
}

TEST(DeviceSettingsForm, BlockSizeBoxAndItsArrows) {
    // The box takes 16 to 8192 and allows spaces around the number. Trailing letters are refused,
    // and so is a number too large for an int.
    const struct { const wchar_t* text; bool ok; int frames; } parsed[] = {
        {L"128", true, 128}, {L" 16 ", true, 16}, {L"8192", true, 8192}, {L"15", false, 0}, {L"0", false, 0},
        {L"9000", false, 0}, {L"-5", false, 0}, {L"abc", false, 0}, {L"12a", false, 0}, {L"", false, 0},
        {L"99999999999", false, 0}};
    for (const auto& c : parsed) {
        int frames = 0;
        EXPECT_EQ(ParseBlockSize(c.text, frames), c.ok) << std::wstring(c.text).size();
        // The output value is checked on success only; nothing here settles what a refused text
        // leaves in it.
        if (c.ok) {
            EXPECT_EQ(frames, c.frames);
        }
    }
    // A step is 16 frames, and the text is brought into range before stepping: 9000 counts as 8192
    // and gives 8176, 3 counts as 16 and gives 32. Text that is no number counts as 128. The
    // result is limited too, so 8190 plus 16 stops at 8192.
    const struct { const wchar_t* text; int steps; const wchar_t* result; } stepped[] = {
        {L"128", 1, L"144"}, {L"128", -1, L"112"}, {L"16", -1, L"16"}, {L"8190", 1, L"8192"},
        {L"9000", -1, L"8176"}, {L"abc", 1, L"144"}, {L"3", 1, L"32"}};
    for (const auto& c : stepped) EXPECT_EQ(StepBlockSize(c.text, c.steps), c.result) << c.steps;
}

TEST_F(DeviceSettingsFormTest, OkAppliesEveryChoiceAndOpensTheChosenPorts) {
    ASSERT_EQ(ApplyDeviceChoices(Choices(), settings, ports), DeviceChoicesResult::Applied);
    EXPECT_EQ(settings.m_audio.m_mode, 2);
    EXPECT_EQ(settings.m_audio.m_output, L"Speakers");
    EXPECT_EQ(settings.m_audio.m_bufferCount, 256);
    EXPECT_EQ(settings.m_audio.m_exclMode, 1);
    EXPECT_EQ(settings.m_midi.m_in, L"Pads");
    EXPECT_EQ(settings.m_midi.m_out, L"Synth");
    EXPECT_EQ(settings.m_midi.m_inCh, 3);
    EXPECT_EQ(settings.m_midi.m_inOmni, 0);
    // The numbers are positions in the fake system's lists, not in the order of opening.
    EXPECT_TRUE(system.Called("OpenInput 1"));
    EXPECT_TRUE(system.Called("OpenOutput 0"));
    EXPECT_TRUE(messages.shown.empty());

    // Omni keeps the last channel; unchanged open ports are kept, not reopened.
    system.ClearCalls();
    DeviceChoices omni = Choices();
    omni.m_channelEntry = kOmniChannelEntry;
    // With this flag off the output name is not taken over, so "Speakers" must survive the next
    // apply.
    omni.m_outputChosen = false;
    omni.m_output = L"ignored";
    ASSERT_EQ(ApplyDeviceChoices(omni, settings, ports), DeviceChoicesResult::Applied);
    EXPECT_EQ(settings.m_midi.m_inOmni, 1);
    EXPECT_EQ(settings.m_midi.m_inCh, 3);
    EXPECT_EQ(settings.m_audio.m_output, L"Speakers");
    EXPECT_TRUE(system.Calls().empty());
    // Omni outranks the stored channel, which is still 3, when the form chooses the entry to show.
    EXPECT_EQ(ChannelEntryFor(settings.m_midi), kOmniChannelEntry);

    // No port chosen: the ports close.
    DeviceChoices none = Choices();
    // An empty name stands for no port: it closes the open one and is stored as the new choice.
    none.m_midiIn.clear();
    none.m_midiOut.clear();
    ASSERT_EQ(ApplyDeviceChoices(none, settings, ports), DeviceChoicesResult::Applied);
    EXPECT_FALSE(ports.InputOpen());
    EXPECT_FALSE(ports.OutputOpen());
    EXPECT_EQ(settings.m_midi.m_in, L"");
}

// A refused OK changes nothing: not the settings, not the ports that were open.
TEST_F(DeviceSettingsFormTest, ARefusedOkLeavesSettingsAndPortsAsTheyWere) {
    ASSERT_EQ(ApplyDeviceChoices(Choices(), settings, ports), DeviceChoicesResult::Applied);
    const Settings before = settings;
    // In the last case "Keys" is free and "Thru" is not, so a failure on one side must also undo a
    // change on the other.
    const struct { const wchar_t* blockSize; const wchar_t* in; const wchar_t* out; bool failIn, failOut;
                   DeviceChoicesResult result; const wchar_t* message; } cases[] = {
        {L"abc", L"Keys", L"Thru", false, false, DeviceChoicesResult::BadBlockSize,
         L"Buffer Size Error : 16 <= Buffer Size <= 8192"},
        {L"512", L"Keys", L"Synth", true, false, DeviceChoicesResult::MidiPortFailed, L"MIDI Port Cannot Open"},
        {L"512", L"Keys", L"Thru", false, true, DeviceChoicesResult::MidiPortFailed, L"MIDI Port Cannot Open"},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        // The index of the device that refuses to open, or -1 for none.
        system.busyInput = c.failIn ? 0 : -1;    // "Keys"
        system.busyOutput = c.failOut ? 1 : -1;  // "Thru"
        DeviceChoices choices = Choices();
        choices.m_blockSize = c.blockSize;
        choices.m_midiIn = c.in;
        choices.m_midiOut = c.out;
        // Differs from the mode already applied, so a setting written before the failure would
        // show up below.
        choices.m_mode = OutputMode::Asio;
        EXPECT_EQ(ApplyDeviceChoices(choices, settings, ports), c.result);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].caption, L"Error");
        EXPECT_EQ(settings.m_audio.m_mode, before.m_audio.m_mode);
        EXPECT_EQ(settings.m_audio.m_bufferCount, before.m_audio.m_bufferCount);
        EXPECT_EQ(settings.m_midi.m_in, L"Pads");
        EXPECT_EQ(settings.m_midi.m_out, L"Synth");
        // The devices are freed first, so that the apply below cannot fail because of them.
        system.busyInput = system.busyOutput = -1;
        // The ports that were open are open again, on the devices they were on.
        EXPECT_TRUE(ports.InputOpen()) << c.message;
        EXPECT_TRUE(ports.OutputOpen()) << c.message;
        // Clears the calls made by the refused attempt. If a port had been left on "Keys" or
        // "Thru", applying the first choices again would have to open another device, and the list
        // of calls would not stay empty.
        system.ClearCalls();
        ASSERT_EQ(ApplyDeviceChoices(Choices(), settings, ports), DeviceChoicesResult::Applied);
        EXPECT_TRUE(system.Calls().empty()) << "the old ports were kept";
    }
}
