/*
 * Runs the display as a child window that paints into a back buffer and copies the result to the
 * screen. Create hands a new WaveDisplay to the window, WM_NCCREATE attaches it, and WM_NCDESTROY
 * frees it. Between WM_CREATE and WM_DESTROY the window handle is published to the observer, whose
 * posted message leads to a repaint. Resizing and SetTimeAxis both refresh the samples per pixel
 * that Paint and the read-out share, while zooming also redraws the separate label column.
 */
#include "editors/WaveDisplayWin32.h"

#include "editors/WaveDisplayRules.h"
#include "model/Diagnostics.h"

#include <algorithm>
#include <cmath>

using namespace vandra;

namespace {

constexpr COLORREF kBackground = RGB(240, 240, 240);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Limits the value before rounding, since a high zoom throws points far outside the pane. A sample
// of 1.0 at zoom 1024 and height 400 gives -204600, which becomes -100000 and is still well off
// the screen.
int Pixel(double y) { return static_cast<int>(std::lround(std::clamp(y, -100000.0, 100000.0))); }

}  // namespace

bool WaveDisplay::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // A class of this name that is already registered will do only if it runs this procedure;
    // otherwise the objects would never be attached, so Create gives up.
    if (GetClassInfoExW(instance, kClassName, &info)) return info.lpfnWndProc == &Procedure;
    info.style = CS_HREDRAW | CS_VREDRAW;
    info.lpfnWndProc = &Procedure;
    info.hInstance = instance;
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.lpszClassName = kClassName;
    return RegisterClassExW(&info) != 0;
}

HWND WaveDisplay::Create(HWND parent, const RECT& area, int id, const WaveDisplaySource& source) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterWindowClass(instance)) return nullptr;
    auto* display = new WaveDisplay(source);
    // For a child window the menu argument carries the control id, and the last argument comes
    // back in WM_NCCREATE as lpCreateParams.
    HWND window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  instance, display);
    if (!window) delete display;  // WM_NCCREATE never took it
    return window;
}

// Only for windows of this class: the user data of another window would be taken for a WaveDisplay
// pointer.
WaveDisplay* WaveDisplay::FromWindow(HWND window) {
    return window ? reinterpret_cast<WaveDisplay*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

LRESULT CALLBACK WaveDisplay::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* display = static_cast<WaveDisplay*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(display));
        display->m_window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    WaveDisplay* display = FromWindow(window);
    // Messages that come before the object is attached or after it is gone get the default
    // handling.
    if (!display) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Detached before the delete, so that FromWindow returns null from here on instead of a
        // dangling pointer.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete display;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return display->Handle(message, wParam, lParam);
}

LRESULT WaveDisplay::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The size, the scale and the back buffer are set up before the window is published, so
        // they exist when the first repaint request comes in.
        OnSize();
        if (m_source.observer) m_source.observer->Publish(m_window);
        return 0;
    case WM_DESTROY:
        // From here on the audio thread no longer sees this window.
        if (m_source.observer) m_source.observer->Withdraw(m_window);
        return 0;
    case WM_SIZE:
        OnSize();
        return 0;
    case WaveDisplayObserver::kRepaintMessage:
        // Several requests that arrive before the next WM_PAINT merge into one paint. The labels
        // depend on the zoom and not on the samples, so they are left alone.
        InvalidateRect(m_window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done; Paint fills the background in the back buffer, which avoids
        // flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even without a device context, because they validate the
        // window; otherwise WM_PAINT would keep coming.
        HDC dc = BeginPaint(m_window, &paint);
        if (dc) Paint(dc);
        EndPaint(m_window, &paint);
        return 0;
    }
    case WM_MOUSEMOVE:
        // There is no read-out until a usable scale has been set. The x position is taken as a
        // signed 16-bit number, as mouse coordinates can be negative.
        if (m_source.readout && m_samplesPerPixel > 0.0)
            SetWindowTextW(m_source.readout,
                           wave_display::ReadoutText(static_cast<short>(LOWORD(lParam)), m_samplesPerPixel, m_offset).c_str());
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void WaveDisplay::OnSize() {
    RECT client{};
    GetClientRect(m_window, &client);
    m_width = client.right;
    m_height = client.bottom;
    // A pane too small to draw in keeps its last scale (nothing is drawn meanwhile).
    const double spp = wave_display::SamplesPerPixel(m_scale, m_width);
    if (spp > 0.0) m_samplesPerPixel = spp;
    if (m_width > 0 && m_height > 0) {
        HDC screen = GetDC(m_window);
        m_back.Resize(screen, m_width, m_height);
        ReleaseDC(m_window, screen);
    }
}

// The new scale is stored even when the pane is too narrow to use it; the old samples per pixel
// then stay until OnSize can work them out from the stored scale.
void WaveDisplay::SetTimeAxis(double scaleSeconds, double gridStep, int offset) {
    m_scale = scaleSeconds;
    m_gridStep = gridStep;
    m_offset = offset;
    const double spp = wave_display::SamplesPerPixel(m_scale, m_width);
    if (spp > 0.0) m_samplesPerPixel = spp;
    Repaint();
}

void WaveDisplay::ZoomIn() {
    m_zoom = wave_display::ZoomIn(m_zoom);
    Repaint();
}

void WaveDisplay::ZoomOut() {
    m_zoom = wave_display::ZoomOut(m_zoom);
    Repaint();
}

void WaveDisplay::Repaint() {
    InvalidateRect(m_window, nullptr, FALSE);
    if (m_source.labels) InvalidateRect(m_source.labels, nullptr, TRUE);
}

void WaveDisplay::Paint(HDC target) {
    DebugTrace("DrawWave_OnDraw\n");
    if (m_width < 2 || m_height < 2 || !m_back) return;
    HDC dc = m_back.Dc();
    const RECT all{0, 0, m_width, m_height};
    {
        GdiBrush background = MakeSolidBrush(kBackground);
        FillRect(dc, &all, background.Get());
    }
    // An empty waveMonitor function counts as off and must not be called.
    const bool monitor = m_source.waveMonitor && m_source.waveMonitor();
    ShowStatus(wave_display::StatusText(monitor));
    const WaveCapture* capture = m_source.capture;
    if (capture && capture->Exists()) {
        // The pens are declared outside the blocks that select them, so they outlive the
        // selection; GDI does not delete a pen that is still selected.
        GdiPen black = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
        GdiPen grey = MakePen(PS_DASH, 1, kGrey);
        SetBkMode(dc, TRANSPARENT);
        {
            SelectScope pen(dc, grey.Get());
            const std::vector<int> rows = wave_display::LevelGridRows(m_height);
            for (size_t i = 0; i < rows.size(); ++i) {
                // Index 3 is the fourth row, 4 × H ÷ 8, which is the zero line.
                SelectObject(dc, i == 3 ? black.Get() : grey.Get());
                MoveToEx(dc, 0, rows[i], nullptr);
                LineTo(dc, m_width, rows[i]);
            }
            SelectObject(dc, grey.Get());
            for (int x : wave_display::TimeGridColumns(m_offset, m_samplesPerPixel, m_gridStep, m_width)) {
                MoveToEx(dc, x, 0, nullptr);
                LineTo(dc, x, m_height);
            }
        }
        // The trace is drawn from m_samples and not from the capture itself. If no snapshot is
        // had, the grid stays without a trace.
        if (monitor && capture->Length() > 0 && capture->Snapshot(m_samples)) {
            const auto columns = wave_display::TraceColumns(m_samples.data(), static_cast<int>(m_samples.size()), m_offset,
                                                            m_samplesPerPixel, m_width, m_height, m_zoom);
            SelectScope pen(dc, black.Get());
            // Must use the same limit as TraceColumns, which returns single points below 1 and
            // bars from 1 on.
            const bool interpolated = m_samplesPerPixel < 1.0;
            for (int x = 0; x < static_cast<int>(columns.size()); ++x) {
                const int top = Pixel(columns[x].top), bottom = Pixel(columns[x].bottom);
                if (x == 0) {
                    MoveToEx(dc, 0, top, nullptr);
                } else {
                    LineTo(dc, x, top);  // joins the previous column's end
                }
                if (!interpolated) {
                    // LineTo leaves out its end point, so the bar goes one pixel further; a bar
                    // with equal top and bottom still shows one pixel. The pen then returns to the
                    // bottom, where the next column joins.
                    LineTo(dc, x, bottom + 1);
                    MoveToEx(dc, x, bottom, nullptr);
                }
            }
        }
    }
    if (!m_status.empty()) {
        SelectScope font(dc, GetStockObject(DEFAULT_GUI_FONT));
        // On the display's own background, so the zero line does not strike the words through.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, kBackground);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT box = all;
        DrawTextW(dc, m_status.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    {
        GdiBrush frame = MakeSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &all, frame.Get());
    }
    // The one step that touches the screen, so a half-drawn picture is never seen.
    BitBlt(target, 0, 0, m_width, m_height, dc, 0, 0, SRCCOPY);
}

// The window text carries what the display says, so that screen readers and tests read it too.
void WaveDisplay::ShowStatus(const std::wstring& text) {
    // Paint calls this on each pass, so the window text is set only when it has changed.
    if (text == m_status) return;
    m_status = text;
    SetWindowTextW(m_window, m_status.c_str());
}

void WaveDisplay::DrawLabels(HDC dc, const RECT& column) {
    {
        GdiBrush background = MakeSolidBrush(kBackground);
        FillRect(dc, &column, background.Get());
    }
    if (m_height < 2) return;
    RECT display{};
    GetWindowRect(m_window, &display);
    POINT top{display.left, display.top};
    // The display's top edge goes through screen coordinates into those of the label column, so
    // the labels line up with the grid even if the two windows start at different heights.
    ScreenToClient(m_source.labels ? m_source.labels : GetParent(m_window), &top);
    GdiFont font = MakeFont({L"ＭＳ ゴシック", L"MS Gothic", L"Courier New"}, 12);
    SelectScope selected(dc, font.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const auto labels = wave_display::AmplitudeLabels(m_zoom);
    for (size_t k = 0; k < labels.size(); ++k) {
        // A label's upper edge sits at its level: at height 200 the labels start 25 pixels apart,
        // with the zero label 100 below the top.
        const int y = top.y + static_cast<int>(k) * (m_height / 8);
        RECT line{column.left, y, column.right - 2, y + 14};
        DrawTextW(dc, labels[k].c_str(), -1, &line, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    }
}
