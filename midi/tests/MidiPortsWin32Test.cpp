/*
 * Runs the winmm port system against the devices of the machine at hand, so nothing here may
 * depend on a device being present. The name lists are compared with the system's own counts, and
 * opening is tried only with a name or an index that should match no device.
 */
#include "midi/MidiPortsWin32.h"

#include "midi/MidiRouting.h"
#include "midi/MidiSettings.h"
#include "testsupport/FakeMidiPorts.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(MidiPortsWin32, TheListsFollowTheSystemsDevices) {
    WinmmMidiPorts system;
    EXPECT_EQ(system.InputNames().size(), midiInGetNumDevs());
    EXPECT_EQ(system.OutputNames().size(), midiOutGetNumDevs());
}

// Devices that are not there: nothing opens, nothing is shown, nothing is left open.
TEST(MidiPortsWin32, AMissingPortFailsQuietly) {
    RecordingMessages messages;
    ScopedMessages showMessages(messages);
    WinmmMidiPorts system;
    MidiSettings settings;
    IgnoringMidiTarget target;
    std::atomic<bool> ready{true};
    MidiPorts ports(system, settings, target, ready);

    EXPECT_FALSE(ports.OpenInputByName(L"Vandra Test Port That Does Not Exist"));
    EXPECT_FALSE(ports.OpenOutputByName(L"Vandra Test Port That Does Not Exist"));
    EXPECT_FALSE(ports.InputOpen());
    EXPECT_FALSE(ports.OutputOpen());
    ports.SendLevel(0, 0.5);  // no port: silently nothing

    // Device numbers run from 0 to the count minus 1, so the count itself is the first number
    // without a device.
    const int inputs = static_cast<int>(midiInGetNumDevs());
    const int outputs = static_cast<int>(midiOutGetNumDevs());
    EXPECT_FALSE(system.OpenInput(inputs, &MidiPorts::InputCallback, &ports));
    EXPECT_FALSE(system.InputIsOpen());
    EXPECT_FALSE(system.StartInput());
    EXPECT_FALSE(system.OpenOutput(outputs));
    EXPECT_FALSE(system.OutputIsOpen());
    // Controller 91 at 127 on channel 10, a well-formed message, so the refusal comes from the
    // missing port.
    EXPECT_FALSE(system.SendShort(0x007F5BB9));
    system.StopInput();
    system.CloseOutput();
    EXPECT_TRUE(messages.shown.empty());
}
