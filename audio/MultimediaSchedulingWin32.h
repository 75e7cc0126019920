// The multimedia class scheduler ("avrt.dll"): the WASAPI render thread registers itself as
// "Pro Audio" through it when it is there. The audio system loads it on the GUI thread before it
// starts output and unloads it only once stop output saw every audio thread end.
#pragma once

#include <windows.h>

class MultimediaScheduling {
public:
    using SetCharacteristics = HANDLE(WINAPI*)(LPCSTR taskName, LPDWORD taskIndex);
    using RevertCharacteristics = BOOL(WINAPI*)(HANDLE avrtHandle);

    MultimediaScheduling() = default;
    ~MultimediaScheduling() { Unload(); }
    MultimediaScheduling(const MultimediaScheduling&) = delete;
    MultimediaScheduling& operator=(const MultimediaScheduling&) = delete;

    // Only the system folder is searched: a DLL of the same name beside the program or in the
    // current folder is never loaded. Without the DLL the threads simply run unregistered.
    void Load();
    void Unload();

    HMODULE Module() const { return m_module; }
    SetCharacteristics m_setCharacteristics = nullptr;        // AvSetMmThreadCharacteristicsA
    RevertCharacteristics m_revertCharacteristics = nullptr;  // AvRevertMmThreadCharacteristics

private:
    HMODULE m_module = nullptr;
};
