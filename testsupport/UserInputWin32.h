// Input as a person gives it: mouse moves, clicks, wheel turns and keys put into the system's
// input queue with SendInput, so they reach whatever window lies at that point of the screen or
// holds the focus. A disabled control, a window under another one or one off the screen fails a
// test that uses these, as it fails a person. Shared by the window tests and the program walk.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace user_input {

// The centre of a window's rectangle on the screen.
POINT Centre(HWND window);

void MoveTo(POINT screen);
void Click(POINT screen, bool right = false);
void DoubleClick(POINT screen);
void ClickControl(HWND control, bool right = false);
// Press at `from`, move there in steps, release at `to`.
void Drag(POINT from, POINT to, bool right = false);
// One notch is WHEEL_DELTA (120); the mouse is moved to the point first.
void WheelAt(POINT screen, int delta);

// A key pressed and released.
void Key(WORD virtualKey);
// Modifiers held (VK_CONTROL, VK_SHIFT, VK_MENU) while the key is pressed, e.g. Chord({VK_CONTROL}, 'O').
void Chord(std::initializer_list<WORD> modifiers, WORD virtualKey);
// Text typed as Unicode key events.
void Type(const std::wstring& text);

// Dispatches this thread's messages for that long, or until `done` says so; the result is the
// last answer of `done`. A message that `route` takes (the program's keyboard routing, say) is
// not dispatched again; without one the loop is a plain one.
using Router = std::function<bool(MSG&)>;
void Pump(DWORD milliseconds, const Router& route = {});
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds, const Router& route = {});

// The control that has the keyboard focus on the thread of `window` (of any process), or null.
HWND FocusOf(HWND window);
// Clicks at `at` until `seen` says so: up to three clicks, a second apart, as a person clicks
// again when nothing happened (Wine's desktop now and then loses a click, most often one right
// after a list closed). Waits without dispatching this thread's messages: for windows of another
// thread or process.
bool ClickUntil(POINT at, const std::function<bool()>& seen);
// A click into the edit, then End, Backspaces and the text typed. True once the edit shows it.
bool Retype(HWND edit, const std::wstring& text);
// A click opens the drop-down list of the combo box, Down moves to the choice and Enter takes it.
// True once the list is closed on that choice.
bool ChooseFromList(HWND combo, int index);

// The work area of the monitor that holds the window (the whole virtual desktop under Wine's
// explorer /desktop).
RECT WorkAreaOf(HWND window);
bool Inside(const RECT& inner, const RECT& outer);
RECT ScreenRect(HWND window);

}  // namespace user_input
