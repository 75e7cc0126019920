// Driving modal dialogs in tests: a dialog's own message loop dispatches a thread timer, whose
// callback plays the user's part once the dialog is up. Windows test programs only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace modal_dialog {

struct Pending {
    std::wstring caption;
    std::function<void(HWND)> act;
    bool acted = false;
};
inline Pending*& Current() {
    static Pending* pending = nullptr;
    return pending;
}

inline BOOL CALLBACK FindByCaption(HWND window, LPARAM found) {
    wchar_t className[16] = {}, caption[128] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, caption, 128);
    if (std::wstring(className) != L"#32770" || Current()->caption != caption || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

inline void CALLBACK Poll(HWND, UINT, UINT_PTR timer, DWORD) {
    Pending* pending = Current();
    if (!pending || pending->acted) {
        KillTimer(nullptr, timer);
        return;
    }
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindByCaption, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    pending->acted = true;
    pending->act(dialog);
}

// Runs `show` (which shows a modal dialog on this thread and returns when it has ended) and has
// `act` work on the dialog of that caption once it is visible; act must end the dialog. False
// when act never ran.
template <class Show>
bool Drive(const std::wstring& caption, std::function<void(HWND)> act, Show show) {
    Pending pending{caption, std::move(act)};
    Current() = &pending;
    SetTimer(nullptr, 0, 20, &Poll);
    show();
    Current() = nullptr;
    return pending.acted;
}

// Clicks a control as the mouse would (check boxes, radio buttons, push buttons).
inline void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline std::wstring Text(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The program's own resources (its dialog templates) from the Vandra.exe the build made beside
// the tests or in their app folder; null when it is not there.
inline HINSTANCE LoadProgramResources() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self(path);
    const std::wstring folder = self.substr(0, self.find_last_of(L"\\/") + 1);
    for (const wchar_t* place : {L"Vandra.exe", L"app\\Vandra.exe"})
        if (HMODULE module = LoadLibraryExW((folder + place).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) return module;
    return nullptr;
}

}  // namespace modal_dialog
