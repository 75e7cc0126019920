/*
 * Turns controls of a dialog into knobs painted from a film strip, by replacing the window
 * procedure of each control. SharedWindowProc looks the window up in one map and hands the message
 * to its component, which acts on it and passes what it does not finish to the control's former
 * procedure. Dragging and the wheel store a new value, send it to the parent and ask for a
 * repaint, while a tracking tooltip follows the cursor. The map owns the components and deletes
 * each at its window's WM_DESTROY. Map and tooltip position are shared without a lock, so
 * everything here stays on the GUI thread.
 */
#include "app/ImageButtonWin32.h"

#include "app/GdiPlusBitmapWin32.h"
#include "model/Diagnostics.h"

#include <windowsx.h>

#include <map>

namespace {

// The former procedure is kept on the window itself, not just in the component, because messages
// still arrive after the component has been deleted.
const wchar_t kPreviousProcProperty[] = L"Vandra.PreviousProc";
const COLORREF kBackground = RGB(54, 56, 48);

std::map<HWND, CustomComponent*>& Components() {
    static std::map<HWND, CustomComponent*> components;  // GUI thread only
    return components;
}

// One position for all knobs: the tooltip text is only rebuilt when the cursor really moved.
POINT g_lastTooltipPoint = {-1, -1};

LRESULT CALLBACK SharedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& components = Components();
    auto found = components.find(window);
    if (found == components.end()) {
        // Detached at WM_DESTROY: the rest of the window's life, WM_NCDESTROY included, belongs
        // to its original procedure again.
        auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kPreviousProcProperty));
        if (message == WM_NCDESTROY && previous) {
            RemovePropW(window, kPreviousProcProperty);
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        }
        return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                        : DefWindowProcW(window, message, wParam, lParam);
    }
    // WM_DESTROY goes through the component first and frees it afterwards, so it can still handle
    // its last message.
    LRESULT result = found->second->HandleMessage(window, message, wParam, lParam);
    if (message == WM_DESTROY) {
        // Looked up again because the handler can run other code that changes the map. The entry
        // is erased before the delete, so a message sent to the window while the destructor runs
        // finds no half-destroyed component.
        found = components.find(window);
        if (found != components.end()) {
            CustomComponent* component = found->second;
            components.erase(found);
            delete component;
        }
    }
    return result;
}

void ReportTooltipFailureOnce() {
    static bool shown = false;  // GUI thread; one message per run, not one per knob
    if (shown) return;
    shown = true;
    ShowUserMessage(L"Couldn't create the ToolTip control.", L"Error", MessageIcon::None);
}

}  // namespace

// Takes ownership of the component. It enters the map before the procedure is switched, so the
// first redirected message already finds it. Attach once per window: a second call would record
// SharedWindowProc as its own predecessor and lose the first component.
void AttachComponent(HWND window, CustomComponent* component) {
    Components()[window] = component;
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SharedWindowProc)));
    SetPropW(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous));
}

CustomComponent* FindComponent(HWND window) {
    auto found = Components().find(window);
    return found == Components().end() ? nullptr : found->second;
}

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
    // TTF_TRACK and TTF_ABSOLUTE leave showing and placing the tip to UpdateTooltip; TTF_IDISHWND
    // makes uId a window handle, here the knob's own.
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
    // The tooltip is owned by the dialog (a popup's owner is always a top-level window), so it
    // does not go away with the control by itself.
    if (m_tooltip && IsWindow(m_tooltip)) DestroyWindow(m_tooltip);
}

// Null when the dialog has no such control. The returned knob belongs to the map and dies with its
// window, so callers must not delete it or keep the pointer longer.
ImageButton* CreateKnob(HWND parent, int controlId, KnobKind kind, UINT message, const KnobImage& image) {
    HWND control = GetDlgItem(parent, controlId);
    if (!control) return nullptr;
    auto* knob = new ImageButton(parent, controlId, kind, message, image);
    AttachComponent(control, knob);
    // Can be read only now, since AttachComponent is what writes the property. Until this line the
    // knob passes messages on to DefWindowProcW.
    knob->m_prevProc = reinterpret_cast<WNDPROC>(GetPropW(control, kPreviousProcProperty));
    return knob;
}

// Sends no message to the parent, unlike a change made with the mouse, so a value set by the
// program is not echoed back to it.
void ImageButton::SetValue(double fraction) {
    m_value.store(KnobValueFromFraction(fraction), std::memory_order_relaxed);
    InvalidateRect(m_window, nullptr, TRUE);
}

void ImageButton::Repaint() {
    RECT rect{0, 0, m_width, m_height};
    InvalidateRect(m_window, &rect, FALSE);
}

// Sent, not posted: the parent has dealt with the value when this returns. The new value must be
// stored before the call.
void ImageButton::Report() { SendMessageW(m_parent, m_message, static_cast<WPARAM>(Value()), 0); }

void ImageButton::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    RECT client;
    GetClientRect(m_window, &client);
    // The picture is composed in memory and copied in one step, so the bare background is never
    // seen between two frames.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(kBackground);
    FillRect(memory, &client, brush);
    DeleteObject(brush);
    // A kind whose film strip could not be loaded paints its background only.
    if (m_image.image) {
        // The value is also the frame number. Value 5 in a horizontal strip of frames 40 pixels
        // wide is read from x = 200, y = 0; a vertical strip moves y instead.
        int frame = ClampKnobValue(Value());
        int srcX = m_image.vertical ? 0 : frame * m_image.frameWidth;
        int srcY = m_image.vertical ? frame * m_image.frameHeight : 0;
        m_image.image->Draw(memory, 0, 0, m_image.frameWidth, m_image.frameHeight, srcX, srcY, m_image.frameWidth,
                            m_image.frameHeight);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(m_window, &ps);
}

void ImageButton::UpdateTooltip(POINT clientPoint) {
    if (m_tooltipsEnabled && !m_tooltipTracking) {
        // A leave request serves for one WM_MOUSELEAVE only. That message clears
        // m_tooltipTracking, so the next move over the knob asks again and shows the tip again.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_window, 0};
        TrackMouseEvent(&track);
        SendMessageW(m_tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&m_toolInfo));
        m_tooltipTracking = true;
    }
    if (clientPoint.x == g_lastTooltipPoint.x && clientPoint.y == g_lastTooltipPoint.y) return;
    g_lastTooltipPoint = clientPoint;
    std::wstring text = KnobTooltipText(m_kind, Value());
    m_toolInfo.lpszText = text.data();
    SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&m_toolInfo));
    // The text is a local string and m_toolInfo is used again by later calls, so the pointer must
    // not outlive this one.
    m_toolInfo.lpszText = const_cast<wchar_t*>(L"");
    POINT screen = clientPoint;
    ClientToScreen(m_window, &screen);
    SendMessageW(m_tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x + 10, screen.y - 20));
}

LRESULT ImageButton::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything; erasing would flicker while dragging
    case WM_LBUTTONDOWN:
        m_dragging = true;
        Repaint();
        // With the capture, moves outside the knob still arrive. Their client coordinates can be
        // negative, which is why the signed GET_X_LPARAM and GET_Y_LPARAM are used below.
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
        m_dragging = false;
        ReleaseCapture();
        Repaint();
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        Repaint();
        break;
    case WM_MOUSEWHEEL: {
        int step = KnobWheelStep(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
        // Added as long long, so the sum cannot overflow before it is clamped.
        m_value.store(ClampKnobValue(static_cast<long long>(Value()) + step), std::memory_order_relaxed);
        Report();
        Repaint();
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Wheel messages carry screen coordinates, mouse moves client ones; UpdateTooltip expects
        // the latter.
        ScreenToClient(window, &point);
        UpdateTooltip(point);
        break;
    }
    case WM_MOUSELEAVE:
        SendMessageW(m_tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&m_toolInfo));
        m_tooltipTracking = false;
        return 0;
    default:
        break;
    }
    return m_prevProc ? CallWindowProcW(m_prevProc, window, message, wParam, lParam)
                      : DefWindowProcW(window, message, wParam, lParam);
}
