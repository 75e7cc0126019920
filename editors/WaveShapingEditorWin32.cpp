/*
 * Lets the user shape a partial's curve by dragging control points on a canvas inside a dialog.
 * The dialog forwards the partial selection to the canvas, which then points at that partial's
 * list within the voice. Presses, drags, removals and pixel placement each run in a Kit
 * transaction on the voice's slot, followed by a repaint through a back buffer. Closing merely
 * hides the dialog; its state and the canvas's are separate heap objects, each freed at the
 * WM_NCDESTROY of its own window.
 */
#include "editors/WaveShapingEditorWin32.h"

#include "editors/VoiceEditDialogWin32.h"
#include "editors/WaveShapingRules.h"
#include "engine/WaveShaper.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "ui/GdiWin32.h"

#include <windowsx.h>

#include <memory>
#include <vector>

using namespace vandra;

namespace {

constexpr wchar_t kClassName[] = L"DrawWaveShaping";
constexpr COLORREF kBackground = RGB(240, 248, 255);
constexpr COLORREF kCurve = RGB(255, 0, 0);

// State of one drawing window, attached at creation and freed at its destruction.
struct ShapingPane {
    ShapingPane(Kit& k, VoiceParam& v, ShaperCanvasSize& size, HWND readoutLine)
        : kit(k), voice(v), canvasSize(size), readout(readoutLine) {}

    // Kit, voice and canvas size are borrowed and must outlive the window.
    Kit& kit;
    VoiceParam& voice;
    ShaperCanvasSize& canvasSize;
    HWND readout;
    HWND window = nullptr;
    // Points into the voice and is null until a partial is selected, so the handlers check it
    // before use.
    ControlPointList* list = nullptr;
    ShapingCanvas canvas{0, 0};  // nothing mapped until the first size arrives
    MemoryDc back;
    // Set together with grabbed on a press and cleared together with it in EndDrag.
    bool dragging = false;
    // Result of the last hit test, kept because WM_SETCURSOR needs it and does no test of its own.
    bool overPoint = false;
    ControlPointPtr grabbed;
};

// Reads the extra window bytes that RegisterWaveShapingClass reserves; they are zero until
// WM_NCCREATE, so the result is null before that.
ShapingPane* PaneOf(HWND window) { return reinterpret_cast<ShapingPane*>(GetWindowLongPtrW(window, 0)); }

COLORREF MarkerColour(PointMarker marker) {
    switch (marker) {
    case PointMarker::Green: return RGB(0, 255, 0);
    case PointMarker::Cyan: return RGB(0, 255, 255);
    case PointMarker::Yellow: return RGB(255, 255, 0);
    case PointMarker::Red: return RGB(255, 0, 0);
    case PointMarker::Magenta: return RGB(255, 0, 255);
    default: return RGB(0, 0, 0);
    }
}

void Paint(ShapingPane& pane, HDC target) {
    const int w = pane.canvas.Width(), h = pane.canvas.Height();
    // Without a usable mapping or a back buffer nothing is drawn; WM_PAINT still validates the
    // window.
    if (!pane.canvas.Usable() || !pane.back) return;
    HDC dc = pane.back.Dc();
    RECT all{0, 0, w, h};
    GdiBrush fill = MakeSolidBrush(kBackground);
    FillRect(dc, &all, fill.Get());
    GdiBrush black = MakeSolidBrush(RGB(0, 0, 0));
    {
        GdiPen axis = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
        SelectScope use(dc, axis.Get());
        MoveToEx(dc, 0, h / 2, nullptr);
        LineTo(dc, w, h / 2);
        MoveToEx(dc, w / 2, 0, nullptr);
        LineTo(dc, w / 2, h);
    }
    FrameRect(dc, &all, black.Get());
    if (pane.list) {
        // Markers: a 7 x 7 square centred on the point, black border around a 5 x 5 colour.
        for (const ControlPointPtr& point : pane.list->Points()) {
            if (!point) continue;
            const PointMarker marker = MarkerOf(*point);
            if (marker == PointMarker::None) continue;
            // The pixel position is read from the point itself, which is why Resized and
            // SelectPartial call PlacePoints before the repaint.
            const PixelPoint at = point->bpPoint;
            // FillRect leaves out the right and bottom edges: for x = 100 the outer square covers
            // 97 to 103 and the inner one 98 to 102.
            RECT outer{at.x - 3, at.y - 3, at.x + 4, at.y + 4};
            RECT inner{at.x - 2, at.y - 2, at.x + 3, at.y + 3};
            FillRect(dc, &outer, black.Get());
            GdiBrush colour = MakeSolidBrush(MarkerColour(marker));
            FillRect(dc, &inner, colour.Get());
        }
        // Drawn after the markers, so the curve runs across them.
        const std::vector<PixelPoint> curve = pane.canvas.CurvePixels(*pane.list);
        if (curve.size() >= 2) {
            GdiPen red = MakePen(PS_SOLID, 1, kCurve);
            SelectScope use(dc, red.Get());
            MoveToEx(dc, curve[0].x, curve[0].y, nullptr);
            for (size_t k = 1; k < curve.size(); ++k) LineTo(dc, curve[k].x, curve[k].y);
        }
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

// Ends a drag however it ends: button up, capture lost, mode cancelled, focus or activation
// lost. The cursor is never left confined.
void EndDrag(ShapingPane& pane) {
    const bool wasDragging = pane.dragging;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so enters this
    // function again; the second call finds no drag and returns.
    pane.dragging = false;
    pane.grabbed.reset();
    if (!wasDragging) return;
    ClipCursor(nullptr);
    // The capture may already have gone to another window, which must keep it.
    if (GetCapture() == pane.window) ReleaseCapture();
}

void Resized(ShapingPane& pane, int width, int height) {
    if (width < 2 || height < 2) return;  // a minimised window keeps the last mapping
    pane.canvas = ShapingCanvas(width, height);
    HDC screen = GetDC(pane.window);
    pane.back.Resize(screen, width, height);
    ReleaseDC(pane.window, screen);
    // Passes the new size on through the object shared with the caller of CreateWaveShapingEditor.
    pane.canvasSize.Publish(width, height);
    if (pane.list) {
        // The points belong to the kit's voice, so even recomputing their pixel positions is done
        // inside a transaction.
        const Kit::Transaction edit(pane.kit, pane.kit.SlotOf(pane.voice));
        pane.canvas.PlacePoints(*pane.list);
    }
}

void SelectPartial(ShapingPane& pane, LPARAM partial) {
    if (partial < 0 || partial >= kPartialCount) return;  // a foreign number names no partial
    // A grabbed point belongs to the old list, so the drag has to end before the list changes.
    EndDrag(pane);
    pane.list = &pane.voice.Partial(static_cast<int>(partial))->m_waveShaping.m_controlPoints;
    {
        const Kit::Transaction edit(pane.kit, pane.kit.SlotOf(pane.voice));
        // The points of the new list may never have been placed on a canvas of this size.
        pane.canvas.PlacePoints(*pane.list);
    }
    InvalidateRect(pane.window, nullptr, FALSE);
}

// The coordinates are signed: during a capture the cursor can be left of or above the window.
PixelPoint CursorOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT CALLBACK PaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Attached here, in the earliest creation message this code handles, so that WM_CREATE and the
    // first WM_SIZE already find the pane.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* pane = static_cast<ShapingPane*>(create->lpCreateParams);
        pane->window = window;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(pane));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    ShapingPane* state = PaneOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);
    ShapingPane& pane = *state;
    switch (message) {
    case WM_CREATE:
        SetWindowTextW(pane.readout, L"");
        return 0;
    case WM_SIZE:
        Resized(pane, LOWORD(lParam), HIWORD(lParam));
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case kPartialSelectedMessage:
        SelectPartial(pane, lParam);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        Paint(pane, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_LBUTTONDOWN: {
        if (!pane.list || !pane.canvas.Usable()) return 0;
        // Holding the focus makes WM_KILLFOCUS arrive here when the user moves elsewhere, and that
        // ends the drag.
        SetFocus(window);
        ControlPointPtr grabbed;
        {
            // The inner block closes the transaction before the capture and the cursor are
            // touched.
            const Kit::Transaction edit(pane.kit, pane.kit.SlotOf(pane.voice));
            grabbed = pane.canvas.Press(*pane.list, CursorOf(lParam));
        }
        // A press may yield no point; then no drag starts and the cursor stays free.
        if (grabbed) {
            pane.grabbed = grabbed;
            pane.dragging = true;
            SetCapture(window);
            RECT confine{};
            GetClientRect(window, &confine);
            // ClipCursor wants screen coordinates; the count of 2 converts both corners of the
            // rectangle. EndDrag lifts the confinement.
            MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&confine), 2);
            ClipCursor(&confine);
        }
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!pane.list || !pane.canvas.Usable()) return 0;
        const PixelPoint cursor = CursorOf(lParam);
        pane.overPoint = pane.list->HitTest(cursor.x, cursor.y) != nullptr;
        // Set here as well as in WM_SETCURSOR, because Windows sends no WM_SETCURSOR while the
        // mouse is captured.
        SetCursor(LoadCursorW(nullptr, pane.overPoint ? IDC_HAND : IDC_ARROW));
        SetWindowTextW(pane.readout, pane.canvas.ReadOut(cursor).c_str());
        if (pane.dragging && pane.grabbed) {
            {
                const Kit::Transaction edit(pane.kit, pane.kit.SlotOf(pane.voice));
                pane.canvas.Drag(*pane.list, pane.grabbed, cursor);
            }
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, pane.overPoint ? IDC_HAND : IDC_ARROW));
            // TRUE stops further processing, so the class arrow does not replace the hand. Outside
            // the client area the default handling chooses the cursor.
            return TRUE;
        }
        break;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
    case WM_KILLFOCUS:
        EndDrag(pane);
        InvalidateRect(window, nullptr, FALSE);
        // Goes on to DefWindowProcW, which has work of its own to do for WM_CANCELMODE.
        break;
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture; if it is this one, the drag goes on.
        if (reinterpret_cast<HWND>(lParam) != window) EndDrag(pane);
        return 0;
    case WM_RBUTTONDOWN: {
        // Nothing is removed during a drag, since the point under the cursor could be the grabbed
        // one.
        if (pane.dragging || !pane.list) return 0;
        bool removed;
        {
            const Kit::Transaction edit(pane.kit, pane.kit.SlotOf(pane.voice));
            removed = pane.canvas.Remove(*pane.list, CursorOf(lParam));
        }
        if (removed) InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_NCDESTROY:
        // Frees the cursor if the window goes in the middle of a drag; this needs the pane, so it
        // comes before the delete.
        EndDrag(pane);
        SetWindowLongPtrW(window, 0, 0);
        delete state;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- The dialog ----

struct ShapingDialog {
    // The references are handed on to the pane, which therefore does not depend on this object's
    // lifetime.
    Kit& kit;
    VoiceParam& voice;
    HWND voiceDialog;
    ShaperCanvasSize& canvasSize;
    // Stays null if the canvas could not be created, so messages are forwarded only after a check.
    HWND canvas = nullptr;
    bool placed = false;
};

void PlaceBelowTheVoiceDialog(HWND dialog, HWND voiceDialog) {
    if (voiceDialog) PlaceEditorWindow(dialog, Below(ScreenRectOf(voiceDialog)), voiceDialog);
}

// The canvas has a fixed size in pixels, so the labels and the read-out are placed around it
// here and the dialog takes the size they need, whatever the dialog units come to.
void LayOut(HWND dialog, HWND canvas) {
    HDC dc = GetDC(dialog);
    // The text is measured in the dialog's own font; in the default font of the device context the
    // labels could be cut off.
    SelectScope useFont(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE label{};
    GetTextExtentPoint32W(dc, L"-1.0", 4, &label);
    ReleaseDC(dialog, dc);
    // With a text height of 16 and a label 24 wide, lw is 28, left is 40 and top is 24. The
    // read-out then starts at n + 46, and the client area comes to n + 80 by n + 70.
    const int th = metrics.tmHeight, lw = label.cx + 4, gap = 4, n = kShapingCanvasSize;
    const int left = 8 + lw + gap, top = 6 + th + 2;
    MoveWindow(canvas, left, top, n, n, TRUE);
    const auto place = [dialog](int id, int x, int y, int w, int h) {
        if (HWND item = GetDlgItem(dialog, id)) MoveWindow(item, x, y, w, h, TRUE);
    };
    place(IDC_WS_TOP, left + n / 2 - lw / 2, top - th - 2, lw, th);
    place(IDC_WS_BOTTOM, left + n / 2 - lw / 2, top + n + 2, lw, th);
    place(IDC_WS_LEFT, left - gap - lw, top + n / 2 - th / 2, lw, th);
    place(IDC_WS_RIGHT, left + n + gap, top + n / 2 - th / 2, lw, th);
    const int readoutTop = top + n + 2 + th + 4;
    place(IDC_WS_READOUT, left, readoutTop, n, th);
    RECT client{0, 0, left + n + gap + lw + 8, readoutTop + th + 8};
    // Grows the client rectangle by caption and borders. Left and top become negative, hence the
    // differences in the size below.
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before the canvas is made, so that messages arriving meanwhile find the state.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ShapingDialog& d = *reinterpret_cast<ShapingDialog*>(lParam);
        auto pane = std::unique_ptr<ShapingPane>(
            new ShapingPane(d.kit, d.voice, d.canvasSize, GetDlgItem(dialog, IDC_WS_READOUT)));
        RECT frame{};
        // The placeholder supplies just the starting corner; the size is fixed and LayOut moves
        // the canvas afterwards.
        if (HWND placeholder = GetDlgItem(dialog, IDC_WS_CANVAS)) {
            GetWindowRect(placeholder, &frame);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
        }
        d.canvas = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE, frame.left, frame.top,
                                   kShapingCanvasSize, kShapingCanvasSize, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_WS_CANVAS + 100)),
                                   GetModuleHandleW(nullptr), pane.get());
        if (d.canvas) pane.release();  // the window owns it now
        if (d.canvas) {
            LayOut(dialog, d.canvas);
            // Selects the first partial once the canvas has its final size, so there is a curve to
            // show before any selection message comes.
            SendMessageW(d.canvas, kPartialSelectedMessage, 0, 0);
        }
        PlaceBelowTheVoiceDialog(dialog, d.voiceDialog);
        return TRUE;
    }
    auto* state = reinterpret_cast<ShapingDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG and find no state yet.
    if (!state) return FALSE;
    ShapingDialog& d = *state;
    switch (message) {
    case kPartialSelectedMessage:
        if (d.canvas) SendMessageW(d.canvas, kPartialSelectedMessage, wParam, lParam);
        return TRUE;
    case WM_SHOWWINDOW:
        // The voice edit dialog is moved to its place only after it has made this one.
        if (wParam && !d.placed) {
            PlaceBelowTheVoiceDialog(dialog, d.voiceDialog);
            // Only the first showing moves the window; after hiding and showing again it stays
            // where the user left it.
            d.placed = true;
        }
        return FALSE;
    case WM_ACTIVATE:
        // Sent to the canvas so that its WM_CANCELMODE branch ends a running drag and frees the
        // cursor.
        if (LOWORD(wParam) == WA_INACTIVE && d.canvas) SendMessageW(d.canvas, WM_CANCELMODE, 0, 0);
        return FALSE;
    case WM_ACTIVATEAPP:
        if (!wParam && d.canvas) SendMessageW(d.canvas, WM_CANCELMODE, 0, 0);
        return FALSE;
    case WM_COMMAND:
        // Hiding instead of destroying keeps the canvas and its selected partial for the next
        // showing.
        if (LOWORD(wParam) == IDCANCEL) ShowWindow(dialog, SW_HIDE);
        return TRUE;  // Enter does nothing
    case WM_CLOSE:
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    case WM_NCDESTROY:
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        // Child windows are destroyed before this message, so the canvas has already freed its
        // pane.
        delete state;
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

bool RegisterWaveShapingClass(HINSTANCE module) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // A class that is already registered counts as success, so this can run for each new editor.
    if (GetClassInfoExW(module, kClassName, &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PaneProcedure;
    // Room for the pane pointer that PaneOf reads.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

HWND CreateWaveShapingEditor(HINSTANCE resources, Kit& kit, VoiceParam& voice, HWND voiceDialog,
                             ShaperCanvasSize& canvasSize) {
    // Registered under the program's module, the same one the canvas is created with, while the
    // dialog template comes from the resources module; the two may differ.
    if (!RegisterWaveShapingClass(GetModuleHandleW(nullptr))) return nullptr;
    std::unique_ptr<ShapingDialog> state(new ShapingDialog{kit, voice, voiceDialog, canvasSize});
    // Owned by the voice edit dialog: a click there (PLAY) must not bury it.
    HWND dialog = CreateDialogParamW(resources, MAKEINTRESOURCEW(IDD_WAVE_SHAPING), voiceDialog, &DialogProcedure,
                                     reinterpret_cast<LPARAM>(state.get()));
    if (dialog) state.release();  // the window owns it now
    return dialog;
}

// Null for a null editor, for one whose state is gone and for one without a canvas. Other windows
// must not be passed, since their dialog data would be read as a ShapingDialog.
HWND WaveShapingCanvasOf(HWND editor) {
    auto* state = editor ? reinterpret_cast<ShapingDialog*>(GetWindowLongPtrW(editor, DWLP_USER)) : nullptr;
    return state ? state->canvas : nullptr;
}
