// Subclassing of existing controls (pads, knobs, value bars): one record per window, kept in a
// window property, holds the control's original procedure and the object that handles its
// messages. Whatever the object leaves alone, and everything once the object is gone, goes to the
// original procedure, which gets its place back at WM_NCDESTROY.
#pragma once

#include <windows.h>

#include <memory>

class SubclassHandler {
public:
    virtual ~SubclassHandler() = default;
    // GUI thread. Returns true when the message is consumed, its result in `result`; false passes
    // it on to the window's original procedure (also after the handler has acted on it).
    virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
};

// Gives `window` the shared subclass procedure and attaches `handler`, which is deleted once the
// window's WM_DESTROY has been handled. Returns the handler, or null (and deletes it) when the
// window does not exist or is subclassed already. GUI thread (the window's own).
SubclassHandler* AttachSubclass(HWND window, std::unique_ptr<SubclassHandler> handler);

// The handler attached to `window`, or null (none attached, detached at WM_DESTROY, no window).
SubclassHandler* FindSubclass(HWND window);

// The procedure `window` had before it was subclassed, or null when it is not subclassed.
WNDPROC OriginalWindowProc(HWND window);
