// Starts the companion sequencer "VandraEdit.exe" from the program's own folder, at most one
// instance at a time, and asks it to close when the main window goes away. The process calls
// go through ProcessControl so the rule is tested without starting anything.
#pragma once

#include <cstdint>
#include <string>

class ProcessControl {
public:
    struct Started {
        bool ok = false;
        void* process = nullptr;
        uint32_t threadId = 0;
        uint32_t error = 0;  // system error code when !ok
    };
    virtual ~ProcessControl() = default;
    virtual bool FileExists(const std::wstring& path) = 0;
    virtual Started Start(const std::wstring& applicationPath) = 0;
    virtual bool IsRunning(void* process) = 0;
    virtual void CloseHandle(void* process) = 0;
    virtual void PostCloseToThreadWindows(uint32_t threadId) = 0;
};

class SequencerLauncher {
public:
    static constexpr const wchar_t* kFileName = L"VandraEdit.exe";
    static constexpr uint32_t kFileNotFound = 2;

    // programFolder ends with a separator (the program file's folder).
    SequencerLauncher(ProcessControl& processes, std::wstring programFolder);
    ~SequencerLauncher();
    SequencerLauncher(const SequencerLauncher&) = delete;
    SequencerLauncher& operator=(const SequencerLauncher&) = delete;

    // GUI thread. Shows the "already active" warning or the start error through
    // ShowUserMessage, owned by `owner`.
    void Launch(void* owner);
    // GUI thread, from the main window's destruction.
    void CloseOnExit();

    bool HoldsProcess() const { return m_process != nullptr; }

private:
    void Forget();

    ProcessControl& m_processes;
    std::wstring m_path;
    void* m_process = nullptr;
    uint32_t m_threadId = 0;
};
