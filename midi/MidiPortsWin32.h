// The system's MIDI ports through the Windows multimedia functions (winmm): device lists by
// product name, one input port with a callback function and one output port for short messages.
//
// Threads: GUI thread, except the input callback, which winmm calls on a thread of its own.
#pragma once

#include "midi/MidiPorts.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

class WinmmMidiPorts : public MidiPortSystem {
public:
    WinmmMidiPorts() = default;
    // Closes both ports.
    ~WinmmMidiPorts() override;
    WinmmMidiPorts(const WinmmMidiPorts&) = delete;
    WinmmMidiPorts& operator=(const WinmmMidiPorts&) = delete;

    // A device whose capabilities cannot be read keeps its place with an empty name, so that a
    // name's index is its device number.
    std::vector<std::wstring> InputNames() override;
    std::vector<std::wstring> OutputNames() override;
    bool OpenInput(int device, InputCallback callback, void* context) override;
    bool StartInput() override;
    void StopInput() override;
    bool InputIsOpen() const override { return m_input != nullptr; }
    bool OpenOutput(int device) override;
    void CloseOutput() override;
    bool OutputIsOpen() const override { return m_output != nullptr; }
    bool SendShort(std::uint32_t message) override;

private:
    static void CALLBACK InputProc(HMIDIIN input, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

    HMIDIIN m_input = nullptr;
    HMIDIOUT m_output = nullptr;
    // Written on the GUI thread while no port is open, read by the callback thread; atomic
    // because a driver may still finish a callback of the previous port when the next opens.
    std::atomic<InputCallback> m_callback{nullptr};
    std::atomic<void*> m_context{nullptr};
};
