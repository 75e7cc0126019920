// Entry point of Vandra.exe.
#include "app/ApplicationWin32.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return RunVandra(instance, showCommand);
}
