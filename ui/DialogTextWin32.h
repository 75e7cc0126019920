// The text of a dialog's control, whatever its length. GUI thread (the thread of the dialog).
#pragma once

#include <windows.h>

#include <string>

// The whole text of the control `id` of `dialog`; empty when there is no such control.
std::wstring ItemText(HWND dialog, int id);
