#include "midi/MidiPorts.h"

#include "midi/MidiRouting.h"
#include "midi/MidiSettings.h"
#include "model/Diagnostics.h"
#include "model/EngineDimensions.h"

#include <thread>

int FindPortByName(const std::vector<std::wstring>& names, const std::wstring& name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

MidiPorts::MidiPorts(MidiPortSystem& system, const MidiSettings& settings, MidiTarget& target,
                     const std::atomic<bool>& ready, std::chrono::milliseconds closeWait)
    : m_system(system), m_settings(settings), m_target(target), m_ready(ready), m_closeWait(closeWait) {}

MidiPorts::~MidiPorts() {
    CloseInput();
    CloseOutput();
}

// GUI thread.
bool MidiPorts::OpenInputByName(const std::wstring& name) {
    CloseInput();
    const int device = FindPortByName(m_system.InputNames(), name);
    if (device < 0) return false;
    if (!m_system.OpenInput(device, &MidiPorts::InputCallback, this)) {
        DebugTrace("MIDI input %d cannot be opened\n", device);
        return false;
    }
    if (!m_system.StartInput()) {
        DebugTrace("MIDI input %d cannot be started\n", device);
        CloseInput();
        return false;
    }
    return true;
}

// GUI thread.
bool MidiPorts::OpenOutputByName(const std::wstring& name) {
    CloseOutput();
    const int device = FindPortByName(m_system.OutputNames(), name);
    if (device < 0) return false;
    if (!m_system.OpenOutput(device)) {
        DebugTrace("MIDI output %d cannot be opened\n", device);
        return false;
    }
    return true;
}

// GUI thread.
bool MidiPorts::CloseInput() {
    m_system.StopInput();
    return WaitUntilNoCallbackRuns();
}

// GUI thread.
void MidiPorts::CloseOutput() { m_system.CloseOutput(); }

// GUI thread. Some drivers let a callback that has already begun run on after the port is
// closed; the kit and the knobs it reaches must not go before it has returned. A callback that
// never returns must not hang the shutdown either, hence the limit.
bool MidiPorts::WaitUntilNoCallbackRuns() {
    // Pairs with the fence in OnInput: either that callback sees the cleared ready flag, or this
    // thread sees its count.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const auto deadline = std::chrono::steady_clock::now() + m_closeWait;
    while (m_inCallback.load(std::memory_order_acquire) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            DebugTrace("MIDI input closed while a callback still runs\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// GUI thread.
void MidiPorts::SendLevel(int slot, double level) {
    if (slot < 0 || slot >= kSlotCount) return;
    SendController(midi::kFirstLevelController + slot, LevelControllerValue(level));
}

// GUI thread.
void MidiPorts::SendPan(int slot, double pan) {
    if (slot < 0 || slot >= kSlotCount) return;
    SendController(midi::kFirstPanController + slot, PanControllerValue(pan));
}

void MidiPorts::SendController(int controller, int value) {
    if (!m_system.OutputIsOpen()) return;
    for (std::uint32_t message : ControlChangeMessages(controller, value, m_settings)) m_system.SendShort(message);
}

// MIDI system thread.
void MidiPorts::InputCallback(void* context, unsigned message, std::uintptr_t param1) {
    static_cast<MidiPorts*>(context)->OnInput(message, param1);
}

// MIDI system thread. Counted from its first instruction, so that CloseInput can wait for it.
void MidiPorts::OnInput(unsigned message, std::uintptr_t param1) {
    m_inCallback.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (message == midi::kInputData && m_ready.load(std::memory_order_acquire))
        RouteShortMessage(static_cast<std::uint32_t>(param1), m_settings, m_target);
    m_inCallback.fetch_sub(1, std::memory_order_release);
}
