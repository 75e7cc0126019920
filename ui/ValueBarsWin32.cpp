/*
 * Puts value bars and small bitmap buttons on the controls of a dialog, and draws solo and mute
 * buttons. The Create functions find the control, build its handler object and pass it to
 * AttachComponent; messages are then dealt with in HandleMessage. A bar feeds mouse and wheel
 * input to its ValueBarModel, which writes the bound field, and paints from the model's Fill and
 * Text. A bitmap button tracks only whether it is pressed and runs its action on release. Both
 * capture the mouse on a press and clear their own state before releasing it, so that the
 * resulting WM_CAPTURECHANGED has nothing left to cancel.
 */
#include "ui/ValueBarsWin32.h"

#include <windowsx.h>

#include <memory>
#include <utility>

namespace {

// FillRect leaves out the right and bottom edges, which is why the line helpers below get exactly
// one pixel from a rectangle spanning top to top + 1.
void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// One-pixel lines along the inside of `rect`.
void TopLeftLines(HDC dc, const RECT& r, COLORREF colour) {
    FillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
    FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
}

void BottomRightLines(HDC dc, const RECT& r, COLORREF colour) {
    FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

RECT Shrunk(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Builds the bar with the control's window as its first argument, followed by `args`. The downcast
// relies on AttachComponent returning the very object it was given, or null.
template <class Bar, class... Args>
Bar* AttachBar(HWND dialog, int controlId, Args&&... args) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return nullptr;
    return static_cast<Bar*>(AttachComponent(control, std::make_unique<Bar>(control, std::forward<Args>(args)...)));
}

}  // namespace

BarControl::BarControl(HWND window, BarKind kind, double minimum, double maximum, double* target, std::wstring label)
    : m_window(window), m_model(kind, minimum, maximum, target, std::move(label)) {}

void BarControl::Bind(double* target) {
    // Must come before the model's Bind, which clears the dragging flag tested here. The capture
    // is released only if this bar holds it, so another window's drag is left alone.
    if (m_model.Dragging() && GetCapture() == m_window) ReleaseCapture();
    m_model.Bind(target);
    InvalidateRect(m_window, nullptr, FALSE);
}

// A drag repaints at every move, so that the text keeps up with the mouse.
void BarControl::RepaintNow() {
    // Invalidating alone would leave WM_PAINT waiting until the queue has no other input;
    // UpdateWindow sends it directly.
    InvalidateRect(m_window, nullptr, FALSE);
    UpdateWindow(m_window);
}

void BarControl::Paint() {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    // Drawn off screen and copied in one go: a drag repaints at every mouse move.
    HDC memory = CreateCompatibleDC(dc);
    // The bitmap is made from the window's DC because a new memory DC is monochrome. An empty
    // client area still gets a 1 x 1 bitmap, so there is a colour bitmap to select.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);

    // The new bitmap has undefined contents and WM_ERASEBKGND paints nothing, so the whole area
    // has to be filled first.
    FillColour(memory, client, RGB(255, 255, 255));
    const BarRect fill = m_model.Fill(client.right, client.bottom);
    if (fill.right > fill.left && fill.bottom > fill.top)
        FillColour(memory, RECT{fill.left, fill.top, fill.right, fill.bottom}, kBarGreen);
    if (m_model.Kind() == BarKind::Detune) {
        // The zero line: short red ticks at both edges, 2 pixels thick.
        const int centre = client.bottom / 2;
        FillColour(memory, RECT{0, centre - 1, 5, centre + 1}, kDetuneTickRed);
        FillColour(memory, RECT{client.right - 6, centre - 1, client.right - 1, centre + 1}, kDetuneTickRed);
    }

    const std::wstring text = m_model.Text();
    HGDIOBJ oldFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(memory, RGB(0, 0, 0));
    SetBkMode(memory, TRANSPARENT);
    RECT textRect = client;
    if (m_model.Kind() == BarKind::Cutoff) {
        // Several lines: measure the block, then centre it vertically by hand (DT_VCENTER only
        // works on single lines).
        RECT measure = client;
        // DT_CALCRECT draws nothing and only adjusts `measure` to the height of the text.
        DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &measure, DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
        const int height = measure.bottom - measure.top;
        // A block 39 high in a bar of 60 starts at 10 and ends at 49. If it is taller than the
        // bar, top goes negative and the overflow is shared between both ends.
        textRect.top = (client.bottom - height) / 2;
        textRect.bottom = textRect.top + height;
        DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &textRect, DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
    } else {
        DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &textRect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(memory, oldFont);

    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(m_window, &ps);
    // The border is the static's own: it is drawn with the non-client area.
}

// The result 0 suits most of the messages handled here; only erasing and hit testing replace it.
// Messages not listed return false and stay with the static, which keeps its text and border
// handling.
bool BarControl::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_PAINT:
        Paint();
        return true;
    case WM_ERASEBKGND:
        result = 1;  // the paint covers everything
        return true;
    case WM_NCHITTEST:
        // The whole bar takes the mouse, even on a static made without SS_NOTIFY.
        result = HTCLIENT;
        return true;
    case WM_LBUTTONDOWN:
    // The second press of two quick clicks arrives as a double click; without this case it would
    // not start a drag.
    case WM_LBUTTONDBLCLK:
        // Signed coordinates: with the capture the cursor can be above or left of the bar.
        m_model.MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        SetCapture(window);
        return true;  // consumed: the static would tell its parent about the click
    case WM_MOUSEMOVE:
        // Moves without a pressed button return false from the model, so mere hovering repaints
        // nothing.
        if (m_model.MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) RepaintNow();
        return true;
    case WM_LBUTTONUP:
        // The drag ends before the capture goes, so that the capture change finds none; a
        // capture another window has taken meanwhile stays where it is.
        m_model.MouseUp();
        if (GetCapture() == window) ReleaseCapture();
        return true;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture, null after a plain release. A repeated
        // SetCapture by this same bar must not end its drag.
        if (reinterpret_cast<HWND>(lParam) != window) m_model.CancelDrag();
        return true;
    // Consumed even when the delta is less than a notch, because default processing would hand the
    // message on to the parent.
    case WM_MOUSEWHEEL:
        m_model.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
        RepaintNow();
        return true;
    default:
        return false;
    }
}

BarControl* CreateFractionBar(HWND dialog, int controlId, double* target) {
    return AttachBar<BarControl>(dialog, controlId, BarKind::Fraction, 0.0, 1.0, target, std::wstring());
}

BarControl* CreateRangedBar(HWND dialog, int controlId, double minimum, double maximum, double* target) {
    return AttachBar<BarControl>(dialog, controlId, BarKind::Ranged, minimum, maximum, target, std::wstring());
}

// One position is worth (10 - 0.1) / 100 = 0.099, so position 50 gives 5.05.
BarControl* CreateResonanceBar(HWND dialog, int controlId, double* target) {
    return CreateRangedBar(dialog, controlId, kResonanceMinimum, kResonanceMaximum, target);
}

BarControl* CreatePanBar(HWND dialog, int controlId, double* target) {
    return AttachBar<BarControl>(dialog, controlId, BarKind::Pan, 0.0, 1.0, target, std::wstring());
}

DetuneBar* CreateDetuneBar(HWND dialog, int controlId, double* target) {
    return AttachBar<DetuneBar>(dialog, controlId, target);
}

CutoffBar* CreateCutoffBar(HWND dialog, int controlId, double* target) {
    return AttachBar<CutoffBar>(dialog, controlId, target);
}

// A control may carry another kind of component, such as a SmallBitmapButton; the dynamic_cast
// turns that into null, as it does a null component.
BarControl* FindBar(HWND control) { return dynamic_cast<BarControl*>(FindComponent(control)); }

SmallBitmapButton::SmallBitmapButton(HWND window, HINSTANCE resources, int bitmapId, std::function<void()> action)
    : m_window(window), m_action(std::move(action)) {
    // Sizes of 0 without LR_DEFAULTSIZE load the bitmap at its own size. It is not loaded as
    // shared, so this object owns it and the destructor deletes it. If loading fails, the button
    // still works but shows no picture.
    m_bitmap = static_cast<HBITMAP>(LoadImageW(resources, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    BITMAP info{};
    if (m_bitmap && GetObjectW(m_bitmap, sizeof(info), &info)) {
        m_bitmapWidth = info.bmWidth;
        m_bitmapHeight = info.bmHeight;
    }
}

SmallBitmapButton::~SmallBitmapButton() {
    if (m_bitmap) DeleteObject(m_bitmap);
}

void SmallBitmapButton::SetPressed(bool pressed) {
    m_pressed = pressed;
    InvalidateRect(m_window, nullptr, FALSE);
}

void SmallBitmapButton::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const RECT inner = Shrunk(client, 1);
    // Pressed swaps dark and light edges so that the face looks sunk. The bottom and right lines
    // are drawn after the top and left ones of the same rectangle and so take the corners they
    // share.
    if (m_pressed) {
        TopLeftLines(dc, client, GetSysColor(COLOR_3DDKSHADOW));
        TopLeftLines(dc, inner, GetSysColor(COLOR_3DSHADOW));
        BottomRightLines(dc, client, GetSysColor(COLOR_3DLIGHT));
    } else {
        TopLeftLines(dc, client, GetSysColor(COLOR_3DHILIGHT));
        TopLeftLines(dc, inner, GetSysColor(COLOR_3DLIGHT));
        BottomRightLines(dc, client, GetSysColor(COLOR_3DDKSHADOW));
        BottomRightLines(dc, inner, GetSysColor(COLOR_3DSHADOW));
    }
    // Leaves two pixels on each side for the frame: a 36 x 36 client shows the picture at 32 x 32,
    // stretched if the bitmap has another size.
    const int width = client.right - 4, height = client.bottom - 4;
    if (m_bitmap && width > 0 && height > 0) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, m_bitmap);
        // Pressing moves the picture two pixels right and down without changing its size.
        const int offset = m_pressed ? 4 : 2;
        TransparentBlt(dc, offset, offset, width, height, source, 0, 0, m_bitmapWidth, m_bitmapHeight,
                       RGB(255, 255, 255));
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(m_window, &ps);
}

bool SmallBitmapButton::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_PAINT:
        Paint();
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(window);
        SetPressed(true);
        return true;  // consumed: the button's own click would reach the parent as well
    case WM_LBUTTONUP: {
        // Read before SetPressed clears it. It is false if another window took the capture during
        // the press, and then the release does nothing.
        const bool wasPressed = m_pressed;
        SetPressed(false);
        if (GetCapture() == window) ReleaseCapture();
        // Runs last, with the button drawn as released and the capture given up, so a window
        // opened by the action can use the mouse.
        if (wasPressed && m_action) m_action();
        return true;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse: the press is abandoned without acting.
        if (m_pressed && reinterpret_cast<HWND>(lParam) != window) SetPressed(false);
        return true;
    // The pressed look does not follow the cursor: it stays while the mouse is dragged off the
    // button.
    case WM_MOUSEMOVE:
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case BM_SETSTATE:
        // The button procedure would draw its own face here, outside WM_PAINT.
        InvalidateRect(window, nullptr, FALSE);
        return true;
    default:
        return false;
    }
}

SmallBitmapButton* CreateSmallBitmapButton(HWND dialog, int controlId, HINSTANCE resources, int bitmapId,
                                           std::function<void()> action) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return nullptr;
    return static_cast<SmallBitmapButton*>(AttachComponent(
        control, std::make_unique<SmallBitmapButton>(control, resources, bitmapId, std::move(action))));
}

COLORREF SoloMuteColour(SoloMuteButton button, bool lit) {
    // Asked for at each drawing, so a changed system colour shows at the next repaint.
    if (!lit) return GetSysColor(COLOR_BTNFACE);
    return button == SoloMuteButton::Solo ? kSoloLit : kMuteLit;
}

void DrawSoloMuteButton(const DRAWITEMSTRUCT& item, SoloMuteButton button, bool lit) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    FillColour(dc, r, SoloMuteColour(button, lit));
    TopLeftLines(dc, r, RGB(255, 255, 255));
    BottomRightLines(dc, r, RGB(0, 0, 0));
    BottomRightLines(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, RGB(128, 128, 128));

    wchar_t caption[16] = L"";
    // Holds 15 characters and the terminator; a longer caption is cut. Without a window the
    // caption stays empty and only the face is drawn.
    if (item.hwndItem) GetWindowTextW(item.hwndItem, caption, 16);
    RECT textRect = Shrunk(r, 4);
    // The DC belongs to whoever sent the draw request, so its background mode is put back
    // afterwards. Font and text colour are used as they come.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, caption, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
}
