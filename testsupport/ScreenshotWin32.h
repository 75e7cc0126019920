// A window as the screen shows it, saved as a PNG for a person to look at. The screen holds the
// window only in a Wine virtual desktop (tools/wine-run.sh explorer /desktop=name,1280x800 ...);
// under a bare X server the picture is blank. Works for windows of other processes too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Brings the window to the front, lets it repaint for `settleMilliseconds` (dispatching this
// thread's messages meanwhile, so that a window of this thread paints too), then writes it.
// False when the window has no size or the file cannot be written.
bool SaveWindowPng(HWND window, const std::string& path, DWORD settleMilliseconds = 500);

// What the screen shows of that rectangle (the part on the screen), as 0xRRGGBB pixels row by row; and a hash of it, to
// tell whether a click changed what a person sees there.
std::vector<std::uint32_t> ScreenPixels(const RECT& area);
std::uint64_t ScreenHash(const RECT& area);
