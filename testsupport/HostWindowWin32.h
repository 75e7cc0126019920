// A host program's window for a plugin's editor, as our test hosts open one: a plain top-level
// window whose client area the editor's view fills. GUI thread of the test.
#pragma once

#include <windows.h>

namespace host_window {

// Shown at (x, y); null when it cannot be made.
HWND Create(const wchar_t* title, int x, int y);
// The window's client area made width x height, as a host does after asking the view its size.
void FitClientArea(HWND host, int width, int height);

}  // namespace host_window
