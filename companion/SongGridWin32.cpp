/*
 * Draws a song editor's current pattern as a grid and turns mouse and key input into calls on that
 * editor. CreateGrid hangs a GridState on the window's user data; GridProc and the public
 * functions reach it from there, and the window frees it when it is destroyed. An input message
 * moves the keyboard cell or edits the song, asks for a repaint and then notifies the parent.
 * Paint reads everything afresh from the editor, so the song is never copied here.
 * RegisterGridClass has to succeed before CreateGrid is called.
 */
#include "companion/SongGridWin32.h"

#include "model/Kit.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace song_grid {
namespace {

// A press moves this far before it counts as a drag rather than a click.
constexpr int kDragThreshold = 3;

// What one grid window remembers between messages. The focus cell is where the keys act, the press
// fields describe a left button held down, and the playing fields are -1 while there is no cursor.
struct GridState {
    // Borrowed from the caller, so it has to outlive the window.
    SongEditor* editor = nullptr;
    std::array<std::wstring, kSlotCount> names;
    int playingPattern = -1, playingStep = -1;
    int focusSlot = 0, focusStep = 0;
    bool pressed = false, dragging = false;
    int pressSlot = 0, pressStep = 0, pressY = 0, pressVelocity = 0;
    HFONT font = nullptr;
};

// Null before CreateGrid attaches the state and again after WM_NCDESTROY, which is why callers
// test it.
GridState* StateOf(HWND window) { return reinterpret_cast<GridState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// Worked out anew for each paint and each click from the client width and the current pattern's
// length, so hit testing and drawing use the same layout.
GridGeometry GeometryOf(HWND window, const GridState& s) {
    RECT client;
    GetClientRect(window, &client);
    return LayoutGrid(client.right, s.editor->Current().length);
}

// Sent, not posted: the parent's handler has finished by the time this returns.
void Notify(HWND window, WORD code) {
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), code),
                 reinterpret_cast<LPARAM>(window));
}

RECT ToRect(const GridRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// Louder steps draw darker, accents in their own colour: velocity shows as height and shade.
COLORREF StepColour(int velocity) {
    if (velocity >= song_limits::kAccentVelocity) return RGB(222, 72, 40);
    // The division keeps shade between 50 and 200. A velocity of 64, where that is below the
    // accent level, gives 200 - 75 = 125 and so the colour (41, 82, 203).
    const int shade = 200 - velocity * 150 / 127;
    return RGB(shade / 3, shade / 2 + 20, 235 - velocity / 2);
}

void Paint(HWND window, GridState& s) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // Drawn off screen first, so a cursor moving twenty times a second does not flicker.
    HDC dc = CreateCompatibleDC(target);
    // Made to match the target: a new memory DC holds a monochrome bitmap, and one made to match
    // that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    Fill(dc, client, GetSysColor(COLOR_BTNFACE));

    const Pattern& p = s.editor->Current();
    const GridGeometry g = GeometryOf(window, s);
    const bool hasFocus = GetFocus() == window;
    const bool playingHere = s.playingPattern == s.editor->SelectedPattern() && s.playingStep >= 0;
    const StepRange selection = s.editor->Selection();

    for (int step = 0; step < g.steps; ++step) {
        // The header borrows the left and right edges of row 0's cells, so the numbers stay above
        // their columns.
        RECT header = ToRect(CellRect(g, 0, step));
        header.top = 0;
        header.bottom = g.headerHeight;
        if (playingHere && step == s.playingStep) Fill(dc, header, RGB(255, 214, 64));
        const std::wstring number = std::to_wstring(step + 1);
        SetTextColor(dc, step % 4 == 0 ? RGB(0, 0, 0) : RGB(110, 110, 110));
        DrawTextW(dc, number.c_str(), -1, &header, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        RECT label = ToRect(LabelRect(g, slot));
        if (hasFocus && slot == s.focusSlot) Fill(dc, label, RGB(214, 226, 246));
        std::wstring text = InstrumentCode[slot];
        if (!s.names[slot].empty()) text += L"  " + s.names[slot];
        if (p.mute[slot]) text += L" (M)";
        if (p.solo[slot]) text += L" (S)";
        label.left += 4;
        SetTextColor(dc, p.mute[slot] ? RGB(140, 140, 140) : RGB(0, 0, 0));
        DrawTextW(dc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        for (int step = 0; step < g.steps; ++step) {
            const RECT cell = ToRect(CellRect(g, slot, step));
            // One pixel is left free on each side, and the background showing through there forms
            // the grid lines.
            RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
            // Every beat's first step a little darker, so four-step groups read at a glance.
            COLORREF back = (step / 4) % 2 == 0 ? RGB(250, 250, 250) : RGB(232, 232, 236);
            // Later choices win: the selection covers the beat shading, and the playing step
            // covers both.
            if (s.editor->HasSelection() && selection.slot == slot && step >= selection.first && step <= selection.last)
                back = RGB(190, 220, 255);
            if (playingHere && step == s.playingStep) back = RGB(255, 236, 150);
            Fill(dc, inner, back);
            const int velocity = p.velocity[slot][step];
            if (velocity > 0) {
                const int h = VelocityBarHeight(velocity, g.cellHeight);
                RECT bar{inner.left + 2, cell.bottom - 2 - h, inner.right - 2, cell.bottom - 2};
                Fill(dc, bar, StepColour(velocity));
            }
            if (hasFocus && slot == s.focusSlot && step == s.focusStep) {
                Frame(dc, inner, RGB(0, 0, 0));
                RECT focus{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
                DrawFocusRect(dc, &focus);
            }
        }
    }
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // The old objects go back first, since a bitmap still selected into a DC cannot be deleted.
    // The font belongs to the state and is kept.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window, &ps);
}

// Steps and rows are clamped rather than wrapped, so a move past an edge stops there. With extend
// the range grows to the new cell; without it the cell becomes the new anchor.
void MoveFocus(HWND window, GridState& s, int dSlot, int dStep, bool extend) {
    const int length = s.editor->Current().length;
    s.focusSlot = std::clamp(s.focusSlot + dSlot, 0, kSlotCount - 1);
    s.focusStep = std::clamp(s.focusStep + dStep, 0, length - 1);
    if (extend)
        s.editor->ExtendSelection(s.focusSlot, s.focusStep);
    else
        s.editor->Anchor(s.focusSlot, s.focusStep);
    InvalidateRect(window, nullptr, FALSE);
    Notify(window, kGridSelectionMoved);
}

// Repaints even when the editor refused the edit, but tells the parent only about a real change.
void Edited(HWND window, bool changed) {
    InvalidateRect(window, nullptr, FALSE);
    if (changed) Notify(window, kGridEdited);
}

// Returns true for a key the grid uses, even if it changed nothing; false lets the default window
// procedure have it.
bool KeyDown(HWND window, GridState& s, WPARAM key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    SongEditor& e = *s.editor;
    const int velocity = e.Current().velocity[s.focusSlot][std::min(s.focusStep, kMaxSteps - 1)];
    switch (key) {
    case VK_LEFT: MoveFocus(window, s, 0, -1, shift); return true;
    case VK_RIGHT: MoveFocus(window, s, 0, 1, shift); return true;
    // Up and Down never extend, because a selection covers steps of a single slot.
    case VK_UP: MoveFocus(window, s, -1, 0, false); return true;
    case VK_DOWN: MoveFocus(window, s, 1, 0, false); return true;
    // A jump of kMaxSteps is at least as long as the pattern, so the clamp in MoveFocus lands on
    // the first or last step.
    case VK_HOME: MoveFocus(window, s, 0, -kMaxSteps, shift); return true;
    case VK_END: MoveFocus(window, s, 0, kMaxSteps, shift); return true;
    case VK_RETURN: Edited(window, e.ToggleStep(s.focusSlot, s.focusStep)); return true;
    case 'A': Edited(window, e.ToggleAccent(s.focusSlot, s.focusStep)); return true;
    case VK_PRIOR:
        // Only a step that is on changes, and the result stays within 1 to 127: 120 goes up to
        // 127, and 5 goes down to 1 rather than off.
        if (velocity > 0) Edited(window, e.SetVelocity(s.focusSlot, s.focusStep, std::min(velocity + 10, 127)));
        return true;
    case VK_NEXT:
        if (velocity > 0) Edited(window, e.SetVelocity(s.focusSlot, s.focusStep, std::max(velocity - 10, 1)));
        return true;
    default: return false;
    }
}

LRESULT CALLBACK GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GridState* s = StateOf(window);
    if (!s) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(window, *s);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased; Paint covers the whole client area, and erasing first
        // would flicker.
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // Arrows, Enter and letters are the grid's; Tab still moves on.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (lParam && reinterpret_cast<MSG*>(lParam)->wParam == VK_RETURN
                                                       ? DLGC_WANTMESSAGE
                                                       : 0);
    case WM_KEYDOWN:
        if (KeyDown(window, *s, wParam)) return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        SetFocus(window);
        const GridHit hit = HitTest(GeometryOf(window, *s), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (hit.kind == GridHit::Nothing) return 0;
        s->focusSlot = hit.slot;
        // A click on a label changes the row alone; the step and the selected range stay as they
        // are.
        if (hit.kind == GridHit::Label) {
            InvalidateRect(window, nullptr, FALSE);
            Notify(window, kGridSelectionMoved);
            return 0;
        }
        s->focusStep = hit.step;
        if (message == WM_RBUTTONDOWN) {
            s->editor->Anchor(hit.slot, hit.step);
            Edited(window, s->editor->ToggleAccent(hit.slot, hit.step));
            return 0;
        }
        if (wParam & MK_SHIFT) {
            s->editor->ExtendSelection(hit.slot, hit.step);
            InvalidateRect(window, nullptr, FALSE);
            Notify(window, kGridSelectionMoved);
            return 0;
        }
        // A plain press only anchors and remembers. Whether it is a toggle or a velocity drag is
        // settled by the moves that follow or by the button's release.
        s->editor->Anchor(hit.slot, hit.step);
        s->pressed = true;
        s->dragging = false;
        s->pressSlot = hit.slot;
        s->pressStep = hit.step;
        s->pressY = GET_Y_LPARAM(lParam);
        s->pressVelocity = s->editor->Current().velocity[hit.slot][hit.step];
        // With the capture, moves and the release still arrive when the pointer leaves the grid.
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->pressed) {
            const int dy = GET_Y_LPARAM(lParam) - s->pressY;
            // A move of 2 pixels is still a click and 3 starts a drag. Once dragging, coming back
            // near the start goes on setting the velocity.
            if (!s->dragging && std::abs(dy) < kDragThreshold) return 0;
            // A drag on a step that was off starts from the row's default velocity.
            const int start = s->pressVelocity ? s->pressVelocity : s->editor->DefaultVelocity(s->pressSlot);
            // False for a drag's first edit and true for the following ones, so the editor can
            // tell them apart. The velocity is worked out from the press each time, not from the
            // previous move.
            const bool continuing = s->dragging;
            s->dragging = true;
            Edited(window, s->editor->SetVelocity(s->pressSlot, s->pressStep, DragVelocity(start, dy), continuing));
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->pressed) {
            // Read before the capture goes: its loss (WM_CAPTURECHANGED, sent at once) ends the press.
            const bool wasDrag = s->dragging;
            s->pressed = false;
            s->dragging = false;
            ReleaseCapture();
            // Toggles the step that was pressed, even if the button is released over another one.
            if (!wasDrag) Edited(window, s->editor->ToggleStep(s->pressSlot, s->pressStep));
        }
        return 0;
    // Another window taking the capture also ends the press, without a toggle.
    case WM_CAPTURECHANGED:
        s->pressed = false;
        s->dragging = false;
        return 0;
    case WM_NCDESTROY:
        if (s->font) DeleteObject(s->font);
        delete s;
        // Cleared so that StateOf finds nothing once the state is deleted.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool RegisterGridClass(HINSTANCE instance) {
    WNDCLASSW wc{};
    // No double-click messages: two quick clicks on a step are two toggles.
    wc.style = 0;
    wc.lpfnWndProc = &GridProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // A class registered earlier in this process counts as success.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateGrid(HWND parent, int id, int x, int y, int width, int height, SongEditor& editor) {
    auto state = std::make_unique<GridState>();
    state->editor = &editor;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        state->font = CreateFontIndirectW(&metrics.lfMessageFont);
    HWND grid = CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"Steps", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, width,
                                height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!grid) return nullptr;
    // Until here GridProc passes messages to the default procedure. From here on the window owns
    // the state and frees it in WM_NCDESTROY.
    SetWindowLongPtrW(grid, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
    return grid;
}

void SetRowNames(HWND grid, const std::array<std::wstring, kSlotCount>& names) {
    // Compared first, so a caller that polls can pass the same names again without causing a
    // repaint.
    if (GridState* s = StateOf(grid); s && s->names != names) {
        s->names = names;
        InvalidateRect(grid, nullptr, FALSE);
    }
}

void SetPlayingStep(HWND grid, int pattern, int step) {
    // Callers may repeat the same position at every tick; only a change repaints.
    if (GridState* s = StateOf(grid); s && (s->playingPattern != pattern || s->playingStep != step)) {
        s->playingPattern = pattern;
        s->playingStep = step;
        InvalidateRect(grid, nullptr, FALSE);
    }
}

int FocusRow(HWND grid) {
    const GridState* s = StateOf(grid);
    return s ? s->focusSlot : 0;
}

int FocusStep(HWND grid) {
    const GridState* s = StateOf(grid);
    // Clamped on reading too, as the pattern may have become shorter since the cell was set.
    return s ? std::min(s->focusStep, s->editor->Current().length - 1) : 0;
}

void Refresh(HWND grid) {
    // With the cell on step index 15 and a pattern cut to 8 steps, the cell moves to index 7.
    if (GridState* s = StateOf(grid)) s->focusStep = std::min(s->focusStep, s->editor->Current().length - 1);
    InvalidateRect(grid, nullptr, FALSE);
}

}  // namespace song_grid
