#include "testsupport/UserInputWin32.h"

#include <vector>

namespace user_input {
namespace {

// Input is put into the queue and handled later by the window's thread; a short pause after each
// step lets the system turn it into messages in order (a button-up too quick after the move can
// reach the window before it knows the mouse is over it).
constexpr DWORD kSettle = 40;

void Send(std::vector<INPUT>& inputs) {
    if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(kSettle);
}

INPUT MouseInput(DWORD flags, LONG x = 0, LONG y = 0, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    return input;
}

// Absolute mouse coordinates run 0..65535 over the primary screen.
INPUT MoveInput(POINT screen) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const LONG x = static_cast<LONG>((screen.x * 65535 + width / 2) / (width > 1 ? width - 1 : 1));
    const LONG y = static_cast<LONG>((screen.y * 65535 + height / 2) / (height > 1 ? height - 1 : 1));
    return MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y);
}

INPUT KeyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A press sent before the system has taken the move goes where the pointer was: after a window
// under the pointer has gone, that can be another window's title bar, which then follows the
// drag. So a press waits until the pointer is where it was sent (briefly: it is taken at once).
void AwaitPointer(POINT screen) {
    for (int waited = 0; waited < 300; waited += 2) {
        POINT now{};
        if (GetCursorPos(&now) && now.x == screen.x && now.y == screen.y) return;
        Sleep(2);
    }
}

// A press or release that carries the place it happens at: even when the system takes it before
// the move that went ahead of it, it lands where it was meant to, never where the pointer was
// (under load a bare press now and then reached the button clicked just before).
INPUT ButtonInput(POINT screen, DWORD button) {
    INPUT input = MoveInput(screen);
    input.mi.dwFlags |= button;
    return input;
}

void Button(POINT screen, bool right, int clicks) {
    std::vector<INPUT> move{MoveInput(screen)};
    Send(move);
    AwaitPointer(screen);
    for (int c = 0; c < clicks; ++c) {
        std::vector<INPUT> press{ButtonInput(screen, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN),
                                 ButtonInput(screen, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)};
        Send(press);
    }
}

}  // namespace

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

POINT Centre(HWND window) {
    const RECT r = ScreenRect(window);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void MoveTo(POINT screen) {
    std::vector<INPUT> move{MoveInput(screen)};
    Send(move);
    AwaitPointer(screen);
}

void Click(POINT screen, bool right) { Button(screen, right, 1); }
void DoubleClick(POINT screen) { Button(screen, false, 2); }
void ClickControl(HWND control, bool right) { Click(Centre(control), right); }

void Drag(POINT from, POINT to, bool right) {
    MoveTo(from);
    std::vector<INPUT> press{ButtonInput(from, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN)};
    Send(press);
    constexpr int kSteps = 8;
    for (int s = 1; s <= kSteps; ++s)
        MoveTo(POINT{from.x + (to.x - from.x) * s / kSteps, from.y + (to.y - from.y) * s / kSteps});
    std::vector<INPUT> release{ButtonInput(to, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)};
    Send(release);
}

void WheelAt(POINT screen, int delta) {
    MoveTo(screen);
    INPUT turn = ButtonInput(screen, MOUSEEVENTF_WHEEL);
    turn.mi.mouseData = static_cast<DWORD>(delta);
    std::vector<INPUT> wheel{turn};
    Send(wheel);
}

void Key(WORD virtualKey) { Chord({}, virtualKey); }

void Chord(std::initializer_list<WORD> modifiers, WORD virtualKey) {
    std::vector<INPUT> inputs;
    for (WORD m : modifiers) inputs.push_back(KeyInput(m, false));
    inputs.push_back(KeyInput(virtualKey, false));
    inputs.push_back(KeyInput(virtualKey, true));
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) inputs.push_back(KeyInput(*m, true));
    Send(inputs);
}

void Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        for (bool up : {false, true}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = static_cast<WORD>(c);
            input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(input);
        }
    }
    Send(inputs);
}

void Pump(DWORD milliseconds, const Router& route) {
    PumpUntil([] { return false; }, milliseconds, route);
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds, const Router& route) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (route && route(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start >= milliseconds) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
    RECT all{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &all, 0);
    return all;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

namespace {

bool WaitWithoutPumping(const std::function<bool()>& done, DWORD milliseconds) {
    for (DWORD waited = 0;; waited += 20) {
        if (done()) return true;
        if (waited >= milliseconds) return false;
        Sleep(20);
    }
}

// Asked of the window itself, so that an edit of another process answers with what it shows.
std::wstring ShownText(HWND window) {
    wchar_t text[256] = {};
    SendMessageW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

}  // namespace

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

bool ClickUntil(POINT at, const std::function<bool()>& seen) {
    for (int tries = 0; tries < 3; ++tries) {
        Click(at);
        if (WaitWithoutPumping(seen, 1000)) return true;
    }
    return false;
}

bool Retype(HWND edit, const std::wstring& text) {
    if (!ClickUntil(Centre(edit), [&] { return FocusOf(edit) == edit; })) return false;
    Key(VK_END);
    for (size_t i = ShownText(edit).size(); i > 0; --i) Key(VK_BACK);
    Type(text);
    return WaitWithoutPumping([&] { return ShownText(edit) == text; }, 2000);
}

bool ChooseFromList(HWND combo, int index) {
    if (!ClickUntil(Centre(combo), [&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; })) return false;
    // Counted once: the highlighted choice moves while the list is open.
    const int steps = index - static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    for (int i = 0; i < steps; ++i) Key(VK_DOWN);
    for (int i = 0; i > steps; --i) Key(VK_UP);
    Key(VK_RETURN);
    return WaitWithoutPumping([&] {
        return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0 && SendMessageW(combo, CB_GETCURSEL, 0, 0) == index;
    }, 2000);
}

}  // namespace user_input
