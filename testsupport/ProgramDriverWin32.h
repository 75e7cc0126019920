// Driving the real program from another process under wine64: its windows found by process,
// class and caption, clicks and texts sent as messages, and the files a run is set up with.
// Shared by the integration test and the soak run.
#pragma once

#include "model/Kit.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace program_driver {

std::string Narrow(const std::wstring& text);  // non-ASCII characters become '?'
std::wstring Widen(const std::string& text);   // ASCII only

template <class Predicate>
bool WaitFor(Predicate done, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// ---- Set-up ----

// The kit's voice of the slot as an instrument file of that name.
bool WriteInstrument(const std::wstring& path, const Kit& kit, int slot, const std::wstring& name);
bool WriteText(const std::wstring& path, const std::string& text);
std::wstring LocalAppData();
// The ALSA file device of the run (`file "..."` in $HOME/.asoundrc) as a Windows path; empty
// when there is none.
std::wstring AudioFile();

// The programs (Vandra.exe, VandraEdit.exe) and the factory kit from beside this driver into
// `folder`: each file's name and whether it was copied.
std::vector<std::pair<std::string, bool>> CopyProgramFiles(const std::filesystem::path& folder);

// A kit for measuring where notes start: the default kit with slot 1 a click (its first partial
// at full scale for 40 ms, unfiltered, so each onset is one frame's rise), written into
// `folder` as "Click.prm" and a "default.allprm" that loads it (note 36) at start-up.
bool WriteClickKit(const std::filesystem::path& folder);

// ---- Windows of other processes ----

// A window's text asked of the window itself: GetWindowText would give another process's edit
// boxes and lists only the text they were created with.
std::wstring Text(HWND window);
std::wstring ItemText(HWND dialog, int id);
// Visible top-level windows of the process (0: any) with this class and, when given, caption.
std::vector<HWND> TopWindows(DWORD process, const std::wstring& className, const std::wstring& caption = L"");
// Starts the program at `program` with `folder` as its current folder (empty: the caller's) and
// waits up to `milliseconds` for its main window (class ZOVURARAVE). process receives the
// process, its thread handle closed (nothing on failure); the window, or null when none showed.
HWND StartProgramWindow(const std::wstring& program, const std::wstring& folder, PROCESS_INFORMATION& process,
                        DWORD milliseconds = 30000);
// All static texts inside a window (a message box keeps its text in a static).
std::wstring StaticTexts(HWND window);
// Sends a menu command and waits until the dialog of that caption shows; null when it does not.
HWND OpenDialog(HWND main, int command, DWORD process, const wchar_t* caption);
// A top-level window of the program with this caption, once it shows; null when none does.
HWND WaitForWindow(DWORD process, const std::wstring& caption, DWORD milliseconds);
// The active window of the thread that owns `window` (of any process), or null.
HWND ActiveOf(HWND window);
// Where the pointer rests between actions: the desktop's bottom-right corner, which no window of
// a test covers. Left on a title bar, a press that Wine delivers before its move would drag
// that window.
void RestPointer();
// A person brings a window to the front by clicking its title bar (and clicks again when the
// first click went unheeded, up to three times). True once it is the active window.
bool ClickCaption(HWND window);
// A click on a dialog's button as the user makes it; it returns when the dialog has handled it.
void Click(HWND dialog, int id);
// A click whose handling opens a modal window: posted, so that the caller goes on meanwhile.
void PostClick(HWND dialog, int id);
void SetText(HWND dialog, int id, const std::wstring& text);
// Chooses an entry of a drop-down list the way a user's choice tells the dialog.
void Choose(HWND dialog, int id, int index);
int Chosen(HWND dialog, int id);
// Wheel notches over a control (one notch is 120; with Shift a notch moves ten steps).
void Wheel(HWND dialog, int id, int delta, bool shift);

}  // namespace program_driver
