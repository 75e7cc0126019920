// "System Settings" (template 152): whether note-offs end notes and whether the last note's
// sound is captured for the wave display.
#pragma once

#include "app/AppController.h"

#include <windows.h>

// GUI thread. Modal; the boxes start from `values`. True on OK, with `values` holding the boxes'
// states; false on Cancel (or when the dialog cannot be shown), with `values` unchanged.
bool RunSystemSettingsDialog(HINSTANCE instance, HWND owner, SystemSettingsValues& values);
