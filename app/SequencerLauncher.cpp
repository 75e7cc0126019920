/*
 * Keeps the handle and thread id of the one sequencer it started. Launch refuses while that
 * process runs and otherwise drops the old handle and starts anew; CloseOnExit posts a close
 * request without waiting for the process to end. Both values are set and cleared together.
 */
#include "app/SequencerLauncher.h"

#include "model/Diagnostics.h"

#include <cwchar>
#include <utility>

SequencerLauncher::SequencerLauncher(ProcessControl& processes, std::wstring programFolder)
    : m_processes(processes), m_path(std::move(programFolder) + kFileName) {}

SequencerLauncher::~SequencerLauncher() { Forget(); }

void SequencerLauncher::Forget() {
    if (m_process) m_processes.CloseHandle(m_process);
    m_process = nullptr;
    m_threadId = 0;
}

void SequencerLauncher::Launch(void* owner) {
    if (m_process && m_processes.IsRunning(m_process)) {
        ShowUserMessage(L"VandraEdit alrady active. Multiple activation is not possible.", L"Message",
                        MessageIcon::Warning, MessageButtons::Ok, owner);
        return;
    }
    // A sequencer the user has closed still leaves its handle here, released before the new one is
    // stored.
    Forget();
    // Only the copy beside the program is started: a search by bare name would also find one
    // planted in whatever folder a file dialog last made current.
    ProcessControl::Started started;
    if (!m_processes.FileExists(m_path))
        started.error = kFileNotFound;
    else
        started = m_processes.Start(m_path);
    if (!started.ok) {
        wchar_t text[64];
        std::swprintf(text, 64, L"Can not activation sequencer!! (rc=%u)", static_cast<unsigned>(started.error));
        ShowUserMessage(text, L"Message", MessageIcon::Error, MessageButtons::Ok, owner);
        return;
    }
    m_process = started.process;
    m_threadId = started.threadId;
}

void SequencerLauncher::CloseOnExit() {
    // Windows may reuse a thread id after exit, hence the check first.
    if (m_process && m_processes.IsRunning(m_process)) m_processes.PostCloseToThreadWindows(m_threadId);
    Forget();
}
