/*
 * Starts a companion program and gives its caller the means to watch and close it. Start returns
 * the process handle and the first thread's id; the handle answers whether the program still runs,
 * the id finds the windows to close. The caller owns the handle and gives it back through
 * CloseHandle.
 */
#include "app/ProcessControlWin32.h"

#include "model/FileSystem.h"

#include <windows.h>

#include <vector>

bool ProcessControlWin32::FileExists(const std::wstring& path) { return ::FileExists(path); }

ProcessControl::Started ProcessControlWin32::Start(const std::wstring& applicationPath) {
    Started started;
    // The companion gets no arguments; its command line is only its own quoted path.
    std::wstring commandLine = L"\"" + applicationPath + L"\"";
    // CreateProcessW may write into the command line, so it gets a modifiable, null-terminated
    // copy.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(applicationPath.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        started.error = GetLastError();
        return started;
    }
    ::CloseHandle(info.hThread);
    started.ok = true;
    started.process = info.hProcess;
    started.threadId = info.dwThreadId;
    return started;
}

bool ProcessControlWin32::IsRunning(void* process) {
    // A zero timeout asks without waiting. A failed wait counts as not running.
    return WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT;
}

void ProcessControlWin32::CloseHandle(void* process) { ::CloseHandle(static_cast<HANDLE>(process)); }

namespace {
BOOL CALLBACK PostClose(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    // TRUE continues with the thread's next window.
    return TRUE;
}
}  // namespace

void ProcessControlWin32::PostCloseToThreadWindows(uint32_t threadId) { EnumThreadWindows(threadId, &PostClose, 0); }
