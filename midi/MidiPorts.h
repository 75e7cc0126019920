// The program's MIDI ports: one input port that plays the kit, one output port that reports the
// knob moves of the main window. The operating system's MIDI interface sits behind
// MidiPortSystem (winmm in the program, a fake in the tests), so the port logic and the input
// callback's lifecycle are tested natively.
//
// Threads: everything here is GUI-thread work except OnInput, which the MIDI system calls on a
// thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class MidiTarget;
struct MidiSettings;

namespace midi {
// The callback message numbers of winmm's MIDI input, passed through the seam unchanged.
constexpr unsigned kInputOpen = 0x3C1;       // MIM_OPEN
constexpr unsigned kInputClose = 0x3C2;      // MIM_CLOSE
constexpr unsigned kInputData = 0x3C3;       // MIM_DATA
constexpr unsigned kInputLongData = 0x3C4;   // MIM_LONGDATA
constexpr unsigned kInputError = 0x3C5;      // MIM_ERROR
constexpr unsigned kInputLongError = 0x3C6;  // MIM_LONGERROR
constexpr unsigned kInputMoreData = 0x3CC;   // MIM_MOREDATA
}  // namespace midi

// The seam over the system's MIDI ports: at most one input and one output port open at a time.
// GUI thread, except that the input callback runs on the system's thread.
class MidiPortSystem {
public:
    // message is the system's callback message number; param1 carries a short message packed as
    // status | first data byte << 8 | second data byte << 16 for the data messages.
    using InputCallback = void (*)(void* context, unsigned message, std::uintptr_t param1);

    virtual ~MidiPortSystem() = default;
    // Product names in device order.
    virtual std::vector<std::wstring> InputNames() = 0;
    virtual std::vector<std::wstring> OutputNames() = 0;
    // Opens the input device with the callback (not yet started). False when it cannot be opened
    // or an input port is already open. The callback may run from inside this call.
    virtual bool OpenInput(int device, InputCallback callback, void* context) = 0;
    // Starts delivering input to the callback; false when no input is open or it fails.
    virtual bool StartInput() = 0;
    // Stops, resets and closes the input port, each step only if the port is open. Once it has
    // returned the system starts no new callback, though one already running may still run.
    virtual void StopInput() = 0;
    virtual bool InputIsOpen() const = 0;
    // Opens the output device without a callback; false when it cannot be opened or an output
    // port is already open.
    virtual bool OpenOutput(int device) = 0;
    // Resets (all notes off) and closes the output port, if open.
    virtual void CloseOutput() = 0;
    virtual bool OutputIsOpen() const = 0;
    // Sends one packed short message on the output port; false with no port or on failure.
    virtual bool SendShort(std::uint32_t message) = 0;
};

class MidiPorts {
public:
    // How long CloseInput waits at most for a callback that is still running.
    static constexpr std::chrono::milliseconds kDefaultCloseWait{2000};

    // ready gates the input: while it is false every input message is dropped. Its owner sets
    // it when the kit, the mixer and the knobs exist and clears it before they go (and before
    // CloseInput at shutdown). All references must outlive this object.
    MidiPorts(MidiPortSystem& system, const MidiSettings& settings, MidiTarget& target, const std::atomic<bool>& ready,
              std::chrono::milliseconds closeWait = kDefaultCloseWait);
    // Closes both ports.
    ~MidiPorts();
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;

    // Closes the open port, then opens (and for input starts) the first device whose product
    // name equals name exactly, case included. An empty name, a name no device carries or a
    // device that fails to open leaves the port closed and returns false; nothing is shown to
    // the user (the callers decide whether a failure deserves a message).
    bool OpenInputByName(const std::wstring& name);
    bool OpenOutputByName(const std::wstring& name);
    // Stops, resets and closes the input port, then waits (at most the close wait) until no
    // input callback runs any more. True when none runs; false when the wait ran out.
    bool CloseInput();
    void CloseOutput();
    bool InputOpen() const { return m_system.InputIsOpen(); }
    bool OutputOpen() const { return m_system.OutputIsOpen(); }
    // Product names in device order, for the Device Settings dialog.
    std::vector<std::wstring> InputNames() { return m_system.InputNames(); }
    std::vector<std::wstring> OutputNames() { return m_system.OutputNames(); }

    // A level or pan knob of instrument slot moved: reports it as control changes on the output
    // port (one on the input channel, sixteen in omni mode). Nothing without an output port or
    // for a slot outside 0..15. The master level is never sent.
    void SendLevel(int slot, double level);
    void SendPan(int slot, double pan);

    // MIDI system thread (the input callback). Routes MIM_DATA while ready; ignores every other
    // message. Makes no call into the MIDI system and allocates nothing itself; the target's
    // note-on builds a note.
    void OnInput(unsigned message, std::uintptr_t param1);
    // The callback handed to the system, with this object as its context.
    static void InputCallback(void* context, unsigned message, std::uintptr_t param1);

    // Callbacks running right now (tests; shutdown traces).
    int CallbacksRunning() const { return m_inCallback.load(std::memory_order_acquire); }

private:
    bool WaitUntilNoCallbackRuns();
    void SendController(int controller, int value);

    MidiPortSystem& m_system;
    const MidiSettings& m_settings;
    MidiTarget& m_target;
    const std::atomic<bool>& m_ready;
    std::chrono::milliseconds m_closeWait;
    std::atomic<int> m_inCallback{0};
};

// The index of the first name equal to name (exactly, case included), or -1. Empty names match
// nothing.
int FindPortByName(const std::vector<std::wstring>& names, const std::wstring& name);
