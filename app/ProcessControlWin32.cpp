#include "app/ProcessControlWin32.h"

#include <windows.h>

#include <vector>

bool ProcessControlWin32::FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ProcessControl::Started ProcessControlWin32::Start(const std::wstring& applicationPath) {
    Started started;
    // The companion gets no arguments; its command line is only its own quoted path.
    std::wstring commandLine = L"\"" + applicationPath + L"\"";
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
    return WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT;
}

void ProcessControlWin32::CloseHandle(void* process) { ::CloseHandle(static_cast<HANDLE>(process)); }

void ProcessControlWin32::PostCloseToThreadWindows(uint32_t threadId) {
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM) -> BOOL {
            PostMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

std::wstring ProgramFilePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}
