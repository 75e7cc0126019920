// A MIDI system for tests: named devices, opens that fail on request, a record of every call and
// of every short message sent, and input delivered to the open port's callback from any thread,
// as the system's own thread would deliver it. Like winmm it calls the callback with MIM_OPEN
// from inside the open and with MIM_CLOSE from inside the close.
#pragma once

#include "midi/MidiPorts.h"
#include "midi/MidiRouting.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FakeMidiPortSystem : public MidiPortSystem {
public:
    FakeMidiPortSystem(std::vector<std::wstring> inputs = {}, std::vector<std::wstring> outputs = {});

    // Set before the calls they affect (test thread).
    std::vector<std::wstring> inputs;
    std::vector<std::wstring> outputs;
    bool failInputOpen = false;
    bool failInputStart = false;
    bool failOutputOpen = false;
    int busyInput = -1;   // a device that fails to open, as one held by another program
    int busyOutput = -1;

    std::vector<std::wstring> InputNames() override;
    std::vector<std::wstring> OutputNames() override;
    bool OpenInput(int device, InputCallback callback, void* context) override;
    bool StartInput() override;
    void StopInput() override;
    bool InputIsOpen() const override;
    bool OpenOutput(int device) override;
    void CloseOutput() override;
    bool OutputIsOpen() const override;
    bool SendShort(std::uint32_t message) override;

    // The calls in order: "OpenInput 1", "StartInput", "StopInput", "ResetInput", "CloseInput",
    // "OpenOutput 0", "ResetOutput", "CloseOutput"; a failing open is recorded with " failed".
    std::vector<std::string> Calls() const;
    bool Called(const std::string& call) const;
    void ClearCalls();
    std::vector<std::uint32_t> Sent() const;
    void ClearSent();

    // Calls the input callback on the calling thread with one message, if an input port is open
    // (data messages only once it is started). True when the callback ran.
    bool Deliver(unsigned message, std::uintptr_t param1);
    // Delivers the messages in order on a new thread, as the system's callback thread would.
    std::thread DeliverOnThread(std::vector<std::pair<unsigned, std::uintptr_t>> messages);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::uint32_t> m_sent;
    InputCallback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_inputOpen = false;
    bool m_inputStarted = false;
    bool m_outputOpen = false;
};

// A packed short message: status | d1 << 8 | d2 << 16.
constexpr std::uint32_t ShortMessage(int status, int d1, int d2) {
    return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
           (static_cast<std::uint32_t>(d2) << 16);
}

// A target that takes every routed message and does nothing with it: for tests of the ports
// themselves.
class IgnoringMidiTarget : public MidiTarget {
public:
    int SlotForNote(int) const override { return -1; }
    void ClearCapture() override {}
    void NoteOn(int, int) override {}
    void NoteOff(int) override {}
    void StopAllNotes() override {}
    void SetMasterLevel(double) override {}
    void SetInstrumentLevel(int, double) override {}
    void SetInstrumentPan(int, double) override {}
};
