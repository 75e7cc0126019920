#include "ui/ImageButtonWin32.h"

#include "model/Diagnostics.h"
#include "ui/GdiPlusBitmapWin32.h"

#include <windowsx.h>

#include <memory>
#include <string>

namespace {

const COLORREF kBackground = RGB(54, 56, 48);

// One position for all knobs: the tooltip is only moved when the cursor really moved.
POINT g_lastTooltipPoint = {-1, -1};
// The knob whose tooltip shows (GUI thread). The mouse is on one knob at a time, so one tip at a
// time: the leave notice of a knob can be lost when the mouse goes straight from a drag on it to
// another knob, and its tip must not stay on the screen then.
ImageButton* g_tooltipShown = nullptr;

void ReportTooltipFailureOnce() {
    static bool shown = false;  // GUI thread; one message per run, not one per knob
    if (shown) return;
    shown = true;
    ShowUserMessage(L"Couldn't create the ToolTip control.", L"Error", MessageIcon::None);
}

}  // namespace

CustomComponent* AttachComponent(HWND window, std::unique_ptr<CustomComponent> component) {
    return static_cast<CustomComponent*>(AttachSubclass(window, std::move(component)));
}

CustomComponent* FindComponent(HWND window) { return dynamic_cast<CustomComponent*>(FindSubclass(window)); }

ImageButton::ImageButton(HWND parent, int controlId, KnobKind kind, UINT message, const KnobImage& image)
    : m_parent(parent), m_controlId(controlId), m_message(message), m_kind(kind), m_image(image) {
    m_instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    m_window = GetDlgItem(parent, controlId);
    RECT rect{};
    GetWindowRect(m_window, &rect);
    m_left = rect.left;
    m_top = rect.top;
    m_width = image.frameWidth;
    m_height = image.frameHeight;

    m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                m_instance, nullptr);
    // The version-2 size is understood by every common-controls version (the test programs run
    // without the manifest that selects version 6).
    m_toolInfo.cbSize = TTTOOLINFOW_V2_SIZE;
    m_toolInfo.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    m_toolInfo.hwnd = m_window;
    m_toolInfo.uId = reinterpret_cast<UINT_PTR>(m_window);
    m_toolInfo.hinst = m_instance;
    m_toolInfo.lpszText = const_cast<wchar_t*>(L"");
    GetClientRect(m_window, &m_toolInfo.rect);
    if (!m_tooltip || !SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&m_toolInfo)))
        ReportTooltipFailureOnce();
}

ImageButton::~ImageButton() {
    if (g_tooltipShown == this) g_tooltipShown = nullptr;
    // The tooltip is owned by the dialog (a popup's owner is always a top-level window), so it
    // does not go away with the control by itself.
    if (m_tooltip && IsWindow(m_tooltip)) DestroyWindow(m_tooltip);
}

ImageButton* CreateKnob(HWND parent, int controlId, KnobKind kind, UINT message, const KnobImage& image) {
    HWND control = GetDlgItem(parent, controlId);
    if (!control) return nullptr;
    return static_cast<ImageButton*>(
        AttachComponent(control, std::make_unique<ImageButton>(parent, controlId, kind, message, image)));
}

void ImageButton::SetValue(double fraction) {
    m_value.store(KnobValueFromFraction(fraction), std::memory_order_relaxed);
    InvalidateRect(m_window, nullptr, TRUE);
}

void ImageButton::ShowValue(int value) {
    m_value.store(ClampKnobValue(value), std::memory_order_relaxed);
    InvalidateRect(m_window, nullptr, TRUE);
}

void ImageButton::Repaint() {
    RECT rect{0, 0, m_width, m_height};
    InvalidateRect(m_window, &rect, FALSE);
}

void ImageButton::Report() { SendMessageW(m_parent, m_message, static_cast<WPARAM>(Value()), 0); }

void ImageButton::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(kBackground);
    FillRect(memory, &client, brush);
    DeleteObject(brush);
    const int frame = ClampKnobValue(Value());
    if (m_image.image) {
        int srcX = m_image.vertical ? 0 : frame * m_image.frameWidth;
        int srcY = m_image.vertical ? frame * m_image.frameHeight : 0;
        m_image.image->Draw(memory, 0, 0, m_image.frameWidth, m_image.frameHeight, srcX, srcY, m_image.frameWidth,
                            m_image.frameHeight);
    } else {
        // Without its film strip a knob still shows where it stands: the value as the tooltip
        // would word it, in the frame's square.
        std::wstring text = KnobTooltipText(m_kind, frame);
        auto font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
        HGDIOBJ oldFont = SelectObject(memory, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetTextColor(memory, RGB(255, 255, 255));
        SetBkMode(memory, TRANSPARENT);
        RECT frameRect{0, 0, m_width, m_height};
        DrawTextW(memory, text.c_str(), static_cast<int>(text.size()), &frameRect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(memory, oldFont);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(m_window, &ps);
}

void ImageButton::HideTooltip() {
    SendMessageW(m_tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_toolInfo));
    m_tooltipTracking = false;
    if (g_tooltipShown == this) g_tooltipShown = nullptr;
}

void ImageButton::UpdateTooltip(POINT clientPoint) {
    if (m_tooltipsEnabled && !m_tooltipTracking) {
        if (g_tooltipShown && g_tooltipShown != this) g_tooltipShown->HideTooltip();
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_window, 0};
        TrackMouseEvent(&track);
        SendMessageW(m_tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_toolInfo));
        m_tooltipTracking = true;
        g_tooltipShown = this;
    }
    // The wheel changes the value with the cursor standing still, so the text follows the value
    // and the position follows the cursor, each only when it changed.
    std::wstring text = KnobTooltipText(m_kind, Value());
    if (text != m_tooltipText) {
        m_tooltipText = text;
        m_toolInfo.lpszText = m_tooltipText.data();
        SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&m_toolInfo));
        m_toolInfo.lpszText = const_cast<wchar_t*>(L"");
    }
    if (clientPoint.x == g_lastTooltipPoint.x && clientPoint.y == g_lastTooltipPoint.y) return;
    g_lastTooltipPoint = clientPoint;
    POINT screen = clientPoint;
    ClientToScreen(m_window, &screen);
    SendMessageW(m_tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x + 10, screen.y - 20));
}

void ImageButton::EndDrag() {
    const bool dragging = m_dragging;
    m_dragging = false;
    Repaint();
    if (dragging) SendMessageW(m_parent, kKnobGestureMessage, 0, static_cast<LPARAM>(m_message));
}

bool ImageButton::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = 1;  // the paint covers everything; erasing would flicker while dragging
        return true;
    case WM_LBUTTONDOWN:
        if (!m_dragging) SendMessageW(m_parent, kKnobGestureMessage, 1, static_cast<LPARAM>(m_message));
        m_dragging = true;
        Repaint();
        SetCapture(window);
        Report();
        break;
    case WM_MOUSEMOVE: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_dragging) {
            m_value.store(KnobValueFromPoint(point.x, point.y, m_centreX, m_centreY), std::memory_order_relaxed);
            Report();
            Repaint();
        }
        UpdateTooltip(point);
        break;
    }
    case WM_LBUTTONUP:
        // The drag ends before the capture goes, so that the capture change below finds none;
        // a capture that another window has taken meanwhile stays where it is.
        EndDrag();
        if (GetCapture() == window) ReleaseCapture();
        if (m_tooltipTracking) {
            // The capture is gone: ask again to hear when the mouse leaves, since the request
            // made before the drag may have ended with the capture.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_window, 0};
            TrackMouseEvent(&track);
        }
        break;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a switch to another program, a menu, a message box):
        // the button-up will never come here, so the drag ends now.
        if (m_dragging && reinterpret_cast<HWND>(lParam) != window) EndDrag();
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Repaint();
        break;
    case WM_MOUSEWHEEL: {
        int step = KnobWheelStep(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0,
                                 m_wheelRemainder);
        m_value.store(ClampKnobValue(static_cast<long long>(Value()) + step), std::memory_order_relaxed);
        Report();
        Repaint();
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window, &point);
        UpdateTooltip(point);
        break;
    }
    case WM_MOUSELEAVE:
        HideTooltip();
        result = 0;
        return true;
    default:
        break;
    }
    return false;
}
