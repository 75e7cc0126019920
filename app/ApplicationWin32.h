// The program from its entry point to its exit code: start-up in order, the message loop and
// the shutdown after it.
#pragma once

#include <windows.h>

// GUI thread (the process's first thread). Returns the message loop's quit code, or 0 when the
// main window cannot be created.
int RunVandra(HINSTANCE instance, int showCommand);
