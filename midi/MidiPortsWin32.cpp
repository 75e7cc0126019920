#include "midi/MidiPortsWin32.h"

#include "model/Diagnostics.h"

namespace {

template <typename Caps>
std::wstring ProductName(const Caps& caps) {
    // szPname is a fixed array; a driver may fill it to the end.
    std::size_t length = 0;
    while (length < MAXPNAMELEN && caps.szPname[length] != L'\0') ++length;
    return std::wstring(caps.szPname, length);
}

}  // namespace

WinmmMidiPorts::~WinmmMidiPorts() {
    StopInput();
    CloseOutput();
}

std::vector<std::wstring> WinmmMidiPorts::InputNames() {
    std::vector<std::wstring> names;
    const UINT count = midiInGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        MIDIINCAPSW caps{};
        names.push_back(midiInGetDevCapsW(device, &caps, sizeof caps) == MMSYSERR_NOERROR ? ProductName(caps)
                                                                                         : std::wstring());
    }
    return names;
}

std::vector<std::wstring> WinmmMidiPorts::OutputNames() {
    std::vector<std::wstring> names;
    const UINT count = midiOutGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        MIDIOUTCAPSW caps{};
        names.push_back(midiOutGetDevCapsW(device, &caps, sizeof caps) == MMSYSERR_NOERROR ? ProductName(caps)
                                                                                          : std::wstring());
    }
    return names;
}

// GUI thread. The object travels as the callback's instance data, so the callback needs no
// global and two objects could never be confused.
bool WinmmMidiPorts::OpenInput(int device, InputCallback callback, void* context) {
    if (m_input || device < 0 || !callback) return false;
    // Set before the open: winmm calls back with MIM_OPEN from inside midiInOpen.
    m_context.store(context, std::memory_order_release);
    m_callback.store(callback, std::memory_order_release);
    HMIDIIN input = nullptr;
    const MMRESULT result = midiInOpen(&input, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(&InputProc),
                                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        DebugTrace("midiInOpen(%d) failed: %u\n", device, static_cast<unsigned>(result));
        return false;
    }
    m_input = input;
    return true;
}

bool WinmmMidiPorts::StartInput() { return m_input && midiInStart(m_input) == MMSYSERR_NOERROR; }

// GUI thread.
void WinmmMidiPorts::StopInput() {
    if (!m_input) return;
    midiInStop(m_input);
    midiInReset(m_input);
    const MMRESULT result = midiInClose(m_input);
    if (result != MMSYSERR_NOERROR) DebugTrace("midiInClose failed: %u\n", static_cast<unsigned>(result));
    m_input = nullptr;
}

// GUI thread.
bool WinmmMidiPorts::OpenOutput(int device) {
    if (m_output || device < 0) return false;
    HMIDIOUT output = nullptr;
    const MMRESULT result = midiOutOpen(&output, static_cast<UINT>(device), 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        DebugTrace("midiOutOpen(%d) failed: %u\n", device, static_cast<unsigned>(result));
        return false;
    }
    m_output = output;
    return true;
}

// GUI thread. The reset turns off any note the receiver still holds for this port.
void WinmmMidiPorts::CloseOutput() {
    if (!m_output) return;
    midiOutReset(m_output);
    midiOutClose(m_output);
    m_output = nullptr;
}

// GUI thread.
bool WinmmMidiPorts::SendShort(std::uint32_t message) {
    return m_output && midiOutShortMsg(m_output, static_cast<DWORD>(message)) == MMSYSERR_NOERROR;
}

// winmm's callback thread. winmm forbids calling its own functions from here (a driver may hold
// its locks); the callback handed over makes none.
void CALLBACK WinmmMidiPorts::InputProc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    auto* self = reinterpret_cast<WinmmMidiPorts*>(instance);
    if (!self) return;
    const InputCallback callback = self->m_callback.load(std::memory_order_acquire);
    if (callback) callback(self->m_context.load(std::memory_order_acquire), message, static_cast<std::uintptr_t>(param1));
}
