#include "ui/KeyboardRoutingWin32.h"

namespace {

// Dialog windows keep the dialog manager's data in their extra bytes; tooltips, menus and other
// pop-ups do not, and are left alone.
bool IsDialogWindow(HWND window) {
    return GetClassLongPtrW(window, GCL_CBWNDEXTRA) >= DLGWINDOWEXTRA;
}

}  // namespace

bool RouteKeyboardMessage(MSG& msg, HWND mainWindow, HACCEL accelerators) {
    if (!msg.hwnd) return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root) return false;
    if (root == mainWindow && accelerators && TranslateAcceleratorW(mainWindow, accelerators, &msg)) return true;
    return IsDialogWindow(root) && IsDialogMessageW(root, &msg);
}

bool RouteHostedKeyboardMessage(MSG& msg, HWND view, HACCEL accelerators, HINSTANCE module) {
    if (!msg.hwnd || !view) return false;
    if (msg.hwnd == view || IsChild(view, msg.hwnd)) {
        if (accelerators && TranslateAcceleratorW(view, accelerators, &msg)) return true;
        return IsDialogMessageW(view, &msg) != FALSE;
    }
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(root, GWLP_HINSTANCE)) != module) return false;
    return IsDialogWindow(root) && IsDialogMessageW(root, &msg);
}
