/*
 * Collects the thread's other usable top-level windows, disables them, and enables that same list
 * again on destruction. Scopes should therefore end in reverse order of creation.
 */
#include "ui/ModalScopeWin32.h"

namespace {

struct Collect {
    HWND keep;
    std::vector<HWND>* windows;
};

BOOL CALLBACK CollectEnabled(HWND window, LPARAM data) {
    auto* collect = reinterpret_cast<Collect*>(data);
    // Windows already disabled are left out, so the destructor does not enable what someone else
    // disabled.
    if (window != collect->keep && IsWindowVisible(window) && IsWindowEnabled(window))
        collect->windows->push_back(window);
    return TRUE;
}

}  // namespace

ThreadWindowsDisabled::ThreadWindowsDisabled(HWND keep) : m_keep(keep) {
    Collect collect{keep, &m_disabled};
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&collect));
    for (HWND window : m_disabled) EnableWindow(window, FALSE);
}

ThreadWindowsDisabled::~ThreadWindowsDisabled() {
    for (HWND window : m_disabled)
        if (IsWindow(window)) EnableWindow(window, TRUE);
}
