/*
 * Plays a MIDI system with at most one input and one output open, entirely in memory. One mutex
 * guards the call record, the sent messages and the port state. Input must be opened and then
 * started before data messages reach the callback; the open and close notices take the same path
 * through Deliver, but need only an open port.
 */
#include "testsupport/FakeMidiPorts.h"

#include <algorithm>

FakeMidiPortSystem::FakeMidiPortSystem(std::vector<std::wstring> inputNames, std::vector<std::wstring> outputNames)
    : inputs(std::move(inputNames)), outputs(std::move(outputNames)) {}

std::vector<std::wstring> FakeMidiPortSystem::InputNames() { return inputs; }
std::vector<std::wstring> FakeMidiPortSystem::OutputNames() { return outputs; }

bool FakeMidiPortSystem::OpenInput(int device, InputCallback callback, void* context) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // A second open fails while the first port is still open, as does an index outside the
        // name list; the attempt is recorded either way.
        const bool fails = failInputOpen || device == busyInput || m_inputOpen || device < 0 || device >= static_cast<int>(inputs.size());
        m_calls.push_back("OpenInput " + std::to_string(device) + (fails ? " failed" : ""));
        if (fails) return false;
        m_callback = callback;
        m_context = context;
        m_inputOpen = true;
    }
    // Sent after the block has released the mutex, because Deliver locks it again and it is not
    // recursive. The input already counts as open, so the notice passes.
    Deliver(midi::kInputOpen, 0);
    return true;
}

bool FakeMidiPortSystem::StartInput() {
    std::lock_guard<std::mutex> hold(m_mutex);
    const bool fails = failInputStart || !m_inputOpen;
    m_calls.push_back(fails ? "StartInput failed" : "StartInput");
    if (!fails) m_inputStarted = true;
    return !fails;
}

void FakeMidiPortSystem::StopInput() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_inputOpen) return;
        m_calls.push_back("StopInput");
        m_calls.push_back("ResetInput");
        // Data messages are refused from here on, while the port stays open so that the close
        // notice below still gets through.
        m_inputStarted = false;
    }
    Deliver(midi::kInputClose, 0);
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back("CloseInput");
    // Only now can a new OpenInput succeed; one made during the close notice fails as already
    // open.
    m_inputOpen = false;
    m_callback = nullptr;
    m_context = nullptr;
}

bool FakeMidiPortSystem::InputIsOpen() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_inputOpen;
}

bool FakeMidiPortSystem::OpenOutput(int device) {
    std::lock_guard<std::mutex> hold(m_mutex);
    const bool fails = failOutputOpen || device == busyOutput || m_outputOpen || device < 0 || device >= static_cast<int>(outputs.size());
    m_calls.push_back("OpenOutput " + std::to_string(device) + (fails ? " failed" : ""));
    if (!fails) m_outputOpen = true;
    return !fails;
}

void FakeMidiPortSystem::CloseOutput() {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_outputOpen) return;
    m_calls.push_back("ResetOutput");
    m_calls.push_back("CloseOutput");
    m_outputOpen = false;
}

bool FakeMidiPortSystem::OutputIsOpen() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_outputOpen;
}

bool FakeMidiPortSystem::SendShort(std::uint32_t message) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // A message sent with no open output is refused and leaves no trace in the sent list.
    if (!m_outputOpen) return false;
    m_sent.push_back(message);
    return true;
}

std::vector<std::string> FakeMidiPortSystem::Calls() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
}

bool FakeMidiPortSystem::Called(const std::string& call) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Matches the whole entry: "OpenInput 1" does not find "OpenInput 1 failed".
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

void FakeMidiPortSystem::ClearCalls() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.clear();
}

std::vector<std::uint32_t> FakeMidiPortSystem::Sent() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sent;
}

void FakeMidiPortSystem::ClearSent() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_sent.clear();
}

// Any thread. The callback runs outside the fake's lock, as a system callback runs outside the
// caller's control: a close may complete while a callback that began before it still runs.
bool FakeMidiPortSystem::Deliver(unsigned message, std::uintptr_t param1) {
    InputCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        const bool isData = message == midi::kInputData || message == midi::kInputLongData ||
                            message == midi::kInputMoreData;
        if (!m_inputOpen || (isData && !m_inputStarted)) return false;
        // Copied under the lock, since StopInput may clear both members before the call below is
        // made.
        callback = m_callback;
        context = m_context;
    }
    callback(context, message, param1);
    return true;
}

std::thread FakeMidiPortSystem::DeliverOnThread(std::vector<std::pair<unsigned, std::uintptr_t>> messages) {
    // The thread owns its messages but uses this object through a plain pointer, so the caller
    // must join it before the fake is destroyed. Messages that Deliver refuses are skipped without
    // notice.
    return std::thread([this, messages = std::move(messages)] {
        for (const auto& [message, param1] : messages) Deliver(message, param1);
    });
}
