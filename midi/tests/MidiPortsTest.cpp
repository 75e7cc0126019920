/*
 * Runs MidiPorts against a fake port system that logs the calls made to it, and checks which ports
 * open, which callbacks reach the target and which messages go out. Input travels from the fake's
 * Deliver through the MidiPorts callback to HoldingTarget, which can keep a note-on waiting so
 * that closing overlaps a running callback. The tests of that overlap follow one order: wait until
 * the callback is inside the target, end readiness, close the input, and release the callback
 * before the threads are joined.
 */
#include "midi/MidiPorts.h"

#include "midi/MidiRouting.h"
#include "midi/MidiSettings.h"
#include "testsupport/FakeMidiPorts.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts note-ons of slot 10 (note 42 on the default map); while `hold` is set, a note-on waits
// inside the target until Release, as a slow voice copy would.
class HoldingTarget : public MidiTarget {
public:
    // These four are atomic because the callback's thread and the test's thread both touch them
    // without a common lock.
    std::atomic<int> noteOns{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    // Set only after the wait has ended, so it tells a callback that got through from one still
    // held.
    std::atomic<bool> returned{false};

    int SlotForNote(int note) const override { return note == 42 ? 10 : -1; }
    void ClearCapture() override {}
    // The count goes up before the hold check, so a held note-on is already counted. A held call
    // raises `inside` under the mutex and then waits, which gives the mutex back so that
    // WaitUntilInside and Release can take it.
    void NoteOn(int slot, int velocity) override {
        noteOns.fetch_add(1);
        if (!hold.load()) return;
        std::unique_lock<std::mutex> lock(m_mutex);
        inside.store(true);
        m_changed.notify_all();
        // The predicate covers both spurious wakeups and a Release that came before this wait.
        m_changed.wait(lock, [&] { return m_released; });
        returned.store(true);
    }
    void NoteOff(int) override {}
    void StopAllNotes() override {}
    void SetMasterLevel(double) override {}
    void SetInstrumentLevel(int, double) override {}
    void SetInstrumentPan(int, double) override {}

    // Has no time limit: without a note-on delivered while `hold` is set, it blocks for good.
    void WaitUntilInside() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return inside.load(); });
    }
    // A one-way latch: nothing sets m_released back, so later held note-ons pass straight through.
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    bool m_released = false;
};

// Note-on for channel 10 (status 0x99), widened to the pointer-sized parameter that the callback
// takes.
const std::uintptr_t kNote42 = ShortMessage(0x99, 42, 100);

// Each test declares its Fixture before its MidiPorts, so the system, settings, target and flag
// outlive the ports that use them. The inputs hold "Loop Port" twice, at indexes 1 and 3, to show
// which of two equal names is taken.
struct Fixture {
    FakeMidiPortSystem system{{L"In A", L"Loop Port", L"In B", L"Loop Port"}, {L"Out A", L"Out B"}};
    MidiSettings settings;
    HoldingTarget target;
    std::atomic<bool> ready{true};
};

}  // namespace

TEST(MidiPorts, PortsAreFoundByTheirExactNameAndAFailureLeavesThemClosedWithoutAMessage) {
    const struct {
        const char* what;
        bool output;
        std::wstring name;
        bool failOpen;
        bool failStart;
        bool opened;
        // The exact calls in order. An empty list means that the name matched nothing and the
        // system was not asked to open a port. After a failed start the input, already open by
        // then, must still be stopped, reset and closed.
        std::vector<std::string> calls;
    } cases[] = {
        {"input found", false, L"In B", false, false, true, {"OpenInput 2", "StartInput"}},
        {"the first of two equal names", false, L"Loop Port", false, false, true, {"OpenInput 1", "StartInput"}},
        {"input not found", false, L"In C", false, false, false, {}},
        {"input name in other case", false, L"in b", false, false, false, {}},
        {"input name with a trailing space", false, L"In B ", false, false, false, {}},
        {"no input name", false, L"", false, false, false, {}},
        {"input cannot be opened", false, L"In A", true, false, false, {"OpenInput 0 failed"}},
        {"input cannot be started", false, L"In A", false, true, false,
         {"OpenInput 0", "StartInput failed", "StopInput", "ResetInput", "CloseInput"}},
        {"output found", true, L"Out B", false, false, true, {"OpenOutput 1"}},
        {"output name in other case", true, L"OUT B", false, false, false, {}},
        {"no output name", true, L"", false, false, false, {}},
        {"output cannot be opened", true, L"Out A", true, false, false, {"OpenOutput 0 failed"}},
    };
    for (const auto& c : cases) {
        RecordingMessages messages;
        ScopedMessages showMessages(messages);
        Fixture f;
        // Both directions get the flag, but a case opens only one of them.
        f.system.failInputOpen = f.system.failOutputOpen = c.failOpen;
        f.system.failInputStart = c.failStart;
        MidiPorts ports(f.system, f.settings, f.target, f.ready);
        const bool opened = c.output ? ports.OpenOutputByName(c.name) : ports.OpenInputByName(c.name);
        EXPECT_EQ(opened, c.opened) << c.what;
        EXPECT_EQ(c.output ? ports.OutputOpen() : ports.InputOpen(), c.opened) << c.what;
        EXPECT_EQ(f.system.Calls(), c.calls) << c.what;
        EXPECT_TRUE(messages.shown.empty()) << c.what;
    }
}

// The Device Settings dialog reopens by name: the open port is closed first, and a name that is
// gone, or no name, leaves no port open.
TEST(MidiPorts, ReopeningClosesTheOpenPortFirst) {
    Fixture f;
    MidiPorts ports(f.system, f.settings, f.target, f.ready);
    ASSERT_TRUE(ports.OpenInputByName(L"In A"));
    ASSERT_TRUE(ports.OpenOutputByName(L"Out A"));
    // Drops the calls of the first opening, so the list below shows the reopening alone.
    f.system.ClearCalls();
    EXPECT_TRUE(ports.OpenInputByName(L"In B"));
    EXPECT_TRUE(ports.OpenOutputByName(L"Out B"));
    EXPECT_EQ(f.system.Calls(), (std::vector<std::string>{"StopInput", "ResetInput", "CloseInput", "OpenInput 2",
                                                          "StartInput", "ResetOutput", "CloseOutput", "OpenOutput 1"}));
    // In B is still open while its name disappears from the list. The next call must close it even
    // though it finds nothing to open.
    f.system.inputs.clear();
    EXPECT_FALSE(ports.OpenInputByName(L"In B"));
    EXPECT_FALSE(ports.InputOpen());
    EXPECT_FALSE(ports.OpenOutputByName(L""));  // no port chosen
    EXPECT_FALSE(ports.OutputOpen());
}

TEST(MidiPorts, OnlyShortDataIsRoutedAndOnlyWhileReady) {
    Fixture f;
    f.ready = false;
    MidiPorts ports(f.system, f.settings, f.target, f.ready);
    ASSERT_TRUE(ports.OpenInputByName(L"In A"));  // the fake calls back with MIM_OPEN here
    EXPECT_TRUE(f.system.Deliver(midi::kInputData, kNote42));
    EXPECT_EQ(f.target.noteOns.load(), 0) << "not ready yet";

    f.ready = true;
    // The same data goes with each kind, so only the kind of callback can make the difference.
    for (unsigned other : {midi::kInputOpen, midi::kInputLongData, midi::kInputError, midi::kInputLongError,
                           midi::kInputMoreData, midi::kInputClose})
        EXPECT_TRUE(f.system.Deliver(other, kNote42));
    EXPECT_EQ(f.target.noteOns.load(), 0) << "other callback messages";
    EXPECT_TRUE(f.system.Deliver(midi::kInputData, kNote42));
    EXPECT_EQ(f.target.noteOns.load(), 1);

    // The port stays open here; the flag alone must stop the routing, and MidiPorts has to see the
    // change made after it was constructed.
    f.ready = false;
    EXPECT_TRUE(f.system.Deliver(midi::kInputData, kNote42));
    EXPECT_EQ(f.target.noteOns.load(), 1) << "no longer ready";
    EXPECT_TRUE(ports.CloseInput());
    EXPECT_TRUE(f.system.Called("CloseInput"));
    EXPECT_EQ(ports.CallbacksRunning(), 0);
}

// A callback that began before the close is still inside a note-on; the kit it copies from may
// only go after it has returned.
TEST(MidiPorts, ClosingInputWaitsForARunningCallback) {
    Fixture f;
    f.target.hold = true;
    MidiPorts ports(f.system, f.settings, f.target, f.ready);
    ASSERT_TRUE(ports.OpenInputByName(L"In A"));
    std::thread systemThread = f.system.DeliverOnThread({{midi::kInputData, kNote42}});
    // Without this the close could run before the callback has begun, and there would be nothing
    // to wait for.
    f.target.WaitUntilInside();

    // Lets the callback go some time after the port is closed.
    std::thread releaser([&] {
        while (!f.system.Called("CloseInput")) std::this_thread::sleep_for(1ms);
        // Gives a CloseInput that does not wait the time to return early, with `returned` still
        // false. The release hangs on the system's port being closed, so MidiPorts has to close it
        // before it waits for the callback.
        std::this_thread::sleep_for(100ms);
        f.target.Release();
    });
    f.ready = false;
    EXPECT_TRUE(ports.CloseInput());
    EXPECT_TRUE(f.target.returned.load()) << "CloseInput returned while a callback was still running";
    EXPECT_EQ(ports.CallbacksRunning(), 0);
    releaser.join();
    systemThread.join();
}

TEST(MidiPorts, TheWaitForARunningCallbackEnds) {
    Fixture f;
    f.target.hold = true;
    // The last argument limits how long CloseInput waits for callbacks.
    MidiPorts ports(f.system, f.settings, f.target, f.ready, 100ms);
    ASSERT_TRUE(ports.OpenInputByName(L"In A"));
    std::thread systemThread = f.system.DeliverOnThread({{midi::kInputData, kNote42}});
    f.target.WaitUntilInside();

    f.ready = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ports.CloseInput());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 100ms);
    // Far above the limit, to leave room for a busy machine while still catching a wait that does
    // not end.
    EXPECT_LT(waited, 2s);
    // The port counts as closed even though the wait failed; the false result and the count of 1
    // are what tell the caller that a callback still runs.
    EXPECT_FALSE(ports.InputOpen());
    EXPECT_EQ(ports.CallbacksRunning(), 1);
    // The held callback has to be let go before the join, which would otherwise block.
    f.target.Release();
    systemThread.join();
    EXPECT_EQ(ports.CallbacksRunning(), 0);
}

TEST(MidiPorts, KnobMovesAreSentAsControlChanges) {
    // One message per channel, in rising order: channels(9, 1, ...) is channel 10 alone,
    // channels(0, 16, ...) is what omni sends.
    const auto channels = [](int first, int count, int controller, int value) {
        std::vector<std::uint32_t> messages;
        for (int channel = first; channel < first + count; ++channel)
            messages.push_back(ShortMessage(0xB0 + channel, controller, value));
        return messages;
    };
    // Level controllers start at 91 and pan controllers at 75, plus the slot: slot 3 gives 94 for
    // level, slot 2 gives 77 for pan. A level of 0.5 is 63.5 and goes out as 63, while a pan of
    // 0.5 goes out as 64, the centre. Values outside 0 to 1 are limited to 0 and 127, since a
    // larger byte would read as a status.
    const struct {
        const char* what;
        int omni;
        bool pan;
        int slot;
        double value;
        std::vector<std::uint32_t> sent;
    } cases[] = {
        {"level 50 in omni: all sixteen channels", 1, false, 3, 0.5, channels(0, 16, 94, 63)},
        {"level on the input channel", 0, false, 0, 1.0, channels(9, 1, 91, 127)},
        {"a level above 1 stays a data byte", 0, false, 15, 5.0, channels(9, 1, 106, 127)},
        {"a negative level", 0, false, 15, -0.5, channels(9, 1, 106, 0)},
        {"pan centre", 0, true, 0, 0.5, channels(9, 1, 75, 64)},
        {"pan left in omni", 1, true, 15, 0.0, channels(0, 16, 90, 0)},
        {"pan beyond right", 0, true, 2, 3.0, channels(9, 1, 77, 127)},
        {"no such slot", 0, false, 16, 0.5, {}},
        {"no such slot for pan", 0, true, -1, 0.5, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.settings.m_inOmni = c.omni;
        MidiPorts ports(f.system, f.settings, f.target, f.ready);
        ASSERT_TRUE(ports.OpenOutputByName(L"Out B"));
        if (c.pan)
            ports.SendPan(c.slot, c.value);
        else
            ports.SendLevel(c.slot, c.value);
        EXPECT_EQ(f.system.Sent(), c.sent) << c.what;
    }
}

// Covers three ways to have no output: not opened yet, a name that was not found, and a port
// closed again.
TEST(MidiPorts, NothingIsSentWithoutAnOutputPort) {
    Fixture f;
    MidiPorts ports(f.system, f.settings, f.target, f.ready);
    ports.SendLevel(0, 0.5);
    EXPECT_FALSE(ports.OpenOutputByName(L"Out C"));
    ports.SendPan(0, 0.5);
    ASSERT_TRUE(ports.OpenOutputByName(L"Out A"));
    ports.CloseOutput();
    ports.SendLevel(0, 0.5);
    EXPECT_TRUE(f.system.Sent().empty());
    EXPECT_TRUE(f.system.Called("ResetOutput"));
}

TEST(MidiPorts, DestroyingThePortsClosesBoth) {
    // Stands outside the inner block so that the fake can still be asked once the ports are gone.
    Fixture f;
    {
        MidiPorts ports(f.system, f.settings, f.target, f.ready);
        ASSERT_TRUE(ports.OpenInputByName(L"In A"));
        ASSERT_TRUE(ports.OpenOutputByName(L"Out A"));
    }
    EXPECT_FALSE(f.system.InputIsOpen());
    EXPECT_FALSE(f.system.OutputIsOpen());
}
