// Process calls of the sequencer launcher on Windows.
#pragma once

#include "app/SequencerLauncher.h"

class ProcessControlWin32 : public ProcessControl {
public:
    bool FileExists(const std::wstring& path) override;
    Started Start(const std::wstring& applicationPath) override;
    bool IsRunning(void* process) override;
    void CloseHandle(void* process) override;
    void PostCloseToThreadWindows(uint32_t threadId) override;
};
