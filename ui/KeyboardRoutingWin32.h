// Where a keyboard message of the program's message loop goes before it is dispatched. GUI thread.
//
// The main window and every modeless window (the voice edit dialog and its editors) are dialogs,
// and a dialog is used from the keyboard through the dialog manager: Tab and Shift+Tab move the
// focus, Enter presses the focused button, Esc closes the window (each window decides what its
// cancel command does), Space presses the focused button or pad. The main window's accelerators
// (Alt+?, Ctrl+O, Ctrl+S) are translated against the main window itself, whichever of its
// controls holds the focus, before the dialog manager sees the key; the other windows' keys go
// to the dialog manager only, so a key typed into an editor never reaches the main window.
#pragma once

#include <windows.h>

// True when the message was handled (translated as an accelerator, or taken by the dialog
// manager of the window it belongs to); false when the loop translates and dispatches it.
bool RouteKeyboardMessage(MSG& msg, HWND mainWindow, HACCEL accelerators);

// The same for a window that is a child of another program's window (a plugin's view in a host),
// whose message loop is the host's: a key for the view or one of its controls is translated
// against the view's accelerators, then given to the view's dialog manager; a key for a dialog
// window of `module` (the view's voice edit dialog and editors) goes to that dialog's manager.
// Other windows' keys are left to the host.
bool RouteHostedKeyboardMessage(MSG& msg, HWND view, HACCEL accelerators, HINSTANCE module);
