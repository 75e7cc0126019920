// While a modal dialog of the program runs, the thread's other top-level windows (a modeless
// editor owned by the desktop, which the dialog's own owner chain does not reach) take no input.
// GUI thread.
#pragma once

#include <windows.h>

#include <vector>

class ThreadWindowsDisabled {
public:
    // Disables every visible, enabled top-level window of the calling thread except `keep`
    // (the dialog's owner, which the dialog disables and enables itself).
    explicit ThreadWindowsDisabled(HWND keep);
    // Enables again exactly the windows it disabled that still exist.
    ~ThreadWindowsDisabled();
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

private:
    HWND m_keep;
    std::vector<HWND> m_disabled;
};
