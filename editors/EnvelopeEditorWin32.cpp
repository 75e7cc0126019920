/*
 * Runs the envelope editor dialog: two child panes that draw and edit the selected partial's point
 * lists, and a wave display that follows the same time scale and scroll offset. A message changes
 * a list, a Pane or the Editor, then Redraw marks what is stale, and PaintPane later builds the
 * picture in two bitmaps and copies it to the screen. The selection can change between messages,
 * so handlers fetch the list anew through ListOf and hold an EditLock while they work on its
 * points. A change of scale, offset or range reaches a pane only through UpdateMapping.
 */
#include "editors/EnvelopeEditorWin32.h"

#include "editors/EnvelopeEditorRules.h"
#include "editors/VoiceEditDialogWin32.h"
#include "editors/WaveDisplayWin32.h"
#include "model/Diagnostics.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "ui/GdiWin32.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace envelope;
using namespace vandra;

namespace {

constexpr wchar_t kPaneClass[] = L"DrawEnvWindow";
constexpr COLORREF kBackground = RGB(240, 240, 240);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Declared early because a Pane points back to its Editor while the Editor holds both panes by
// value.
struct Editor;

// State of one drawing window, reached through the window's GWLP_USERDATA. It lives inside the
// Editor, which stays valid because child windows are destroyed before the dialog's WM_NCDESTROY
// frees the Editor.
struct Pane {
    Editor* editor = nullptr;
    bool upper = true;
    HWND window = nullptr;
    HWND tooltip = nullptr;
    HWND readout = nullptr;
    // The wanted value range. UpdateMapping copies it into the mapping, so a change here has no
    // effect on the drawing until that runs.
    ValueRange range = kUpperDefaultRange;
    PaneMapping mapping;
    MemoryDc background;  // grid, axes, the inactive curve
    MemoryDc drawing;     // the background with the time axis, the active curve and the markers
    // Set whenever grid, value axis, size or inactive curve may have changed. DrawBackground
    // clears it, so a drag repaints only the upper layer.
    bool backgroundDirty = true;
    EditSession session;
    // True while this pane has set ClipCursor, so that EndDrag frees the cursor only when the pane
    // itself confined it.
    bool confined = false;
    // Result of the last hit test, kept because WM_SETCURSOR carries no cursor position to test
    // again.
    bool overPoint = false;
    // Text last handed to the tooltip. SetTip compares against it to skip needless updates on
    // every mouse move.
    std::wstring tip;
    int undoId = 0;
    int redoId = 0;
    const ControlPointList* fitted = nullptr;  // the active list the top bound was last fitted to
};

struct Editor {
    EnvelopeEditorServices services;
    HWND window = nullptr;
    Pane upper;
    Pane lower;
    HWND wave = nullptr;
    int upperChoice = 0;  // 0 Pitch, 1 VCF Cutoff
    int lowerChoice = 0;  // 0 OSC Amp, 1 VCA
    int scaleIndex = kDefaultTimeScale;
    // Time at the left edge of the plots in samples, kept within 0 and kScrollLastPosition by
    // SetOffset.
    int offset = 0;
    // Only compared with the current selection to notice a change; it is not dereferenced, so it
    // may be stale.
    PartialParam* shown = nullptr;
    // The two brushes are handed to Windows from the WM_CTLCOLOR messages and must outlive those
    // calls, so the Editor keeps them.
    GdiBrush warm;
    GdiBrush cool;
    bool prepared = false;  // the shown partial's lists got their colours and ids
    bool placed = false;    // moved beside the voice edit dialog at its first showing
    GdiFont valueFont;  // value axis labels
    GdiFont timeFont;   // time axis labels
};

// One edit of a kit list as a transaction of the kit; none without a kit (nothing to share then).
class EditLock {
public:
    // The transaction lasts as long as this object. Handlers therefore put it in an inner block
    // around the list work and update buttons or confine the cursor after the block has ended.
    explicit EditLock(const Editor& editor) {
        if (editor.services.kit) m_edit.emplace(*editor.services.kit, editor.services.slot);
    }

private:
    std::optional<Kit::Transaction> m_edit;
};

// Null when nothing is selected or no service was given, so callers have to check the result. It
// asks the service each time rather than remembering a partial.
PartialParam* Current(const Editor& editor) { return editor.services.selected ? editor.services.selected() : nullptr; }

int Choice(const Pane& pane) { return pane.upper ? pane.editor->upperChoice : pane.editor->lowerChoice; }

// The choice is 0 or 1, so 1 - choice names the other list. With lowerChoice 1 the active list is
// entry 1 (VCA) and the inactive one entry 0 (oscillator amplitude).
ControlPointList* ListOf(const Pane& pane, bool active) {
    PartialParam* partial = Current(*pane.editor);
    if (!partial) return nullptr;
    const int choice = Choice(pane);
    return PaneLists(*partial, pane.upper)[static_cast<size_t>(active ? choice : 1 - choice)];
}

// The VCA envelope ends its partial at its last point; the other envelopes hold their last value.
bool HoldsInPane(const Pane& pane, const ControlPointList& list) {
    PartialParam* partial = Current(*pane.editor);
    // The amplifier list is recognised by its address, not by the current choice, because this is
    // asked for the active curve and for the inactive one alike.
    const bool amplifier = partial && !pane.upper && &list == PaneLists(*partial, false)[1];
    return envelope::HoldsAfterLastPoint(list, amplifier);
}

// Only the pitch envelope has an upper limit. The black band, the cursor area and the ceiling of a
// drag all depend on this test.
bool PitchActive(const Pane& pane) { return pane.upper && pane.editor->upperChoice == 0; }

int CurrentPitchLimit(const Editor& editor) {
    const PartialParam* partial = Current(editor);
    return partial ? PitchLimit(partial->gNoteNo, partial->m_detune) : 0;
}

// Must run after a change of size, time scale, offset or range. When the plot is too small, Update
// refuses and the mapping keeps its previous geometry.
void UpdateMapping(Pane& pane) {
    RECT client{};
    GetClientRect(pane.window, &client);
    if (pane.mapping.Update(client.right, client.bottom, kTimeScales[pane.editor->scaleIndex].seconds,
                            pane.editor->offset, pane.range))
        pane.backgroundDirty = true;
}

// Pass background as true when something in the lower layer changed: grid, range, inactive curve.
// With false only the active curve, markers, time axis and pitch band are drawn anew over the
// stored background.
void Redraw(Pane& pane, bool background) {
    if (!pane.window) return;
    if (background) pane.backgroundDirty = true;
    // No erase is asked for, since PaintPane copies a complete picture over the whole client area.
    InvalidateRect(pane.window, nullptr, FALSE);
}

// Has to follow whatever changes a history or the active list. Without a list both buttons are
// disabled.
void UpdateUndoButtons(Pane& pane) {
    const ControlPointList* list = ListOf(pane, true);
    HWND dialog = pane.editor->window;
    EnableWindow(GetDlgItem(dialog, pane.undoId), list && list->UndoCount() > 0);
    EnableWindow(GetDlgItem(dialog, pane.redoId), list && list->RedoCount() > 0);
}

// ---- Drawing ----

void DrawPolyline(HDC dc, const std::vector<PixelPoint>& line, COLORREF colour) {
    // A single vertex has no segment to draw; its marker alone shows the point.
    if (line.size() < 2) return;
    GdiPen pen = MakePen(PS_SOLID, 2, colour);
    SelectScope selected(dc, pen.Get());
    MoveToEx(dc, line[0].x, line[0].y, nullptr);
    for (size_t i = 1; i < line.size(); ++i) LineTo(dc, line[i].x, line[i].y);
}

// GDI rectangles exclude their right and bottom edge, so one is added to cover the last plot
// pixel. With a plot width of 400, PlotRight is 450, the rectangle ends at 451 and column 450 is
// inside.
RECT PlotRect(const PaneMapping& m) { return {kPlotLeft, kPlotTop, m.PlotRight() + 1, m.PlotBottom() + 1}; }

// Draws the lower layer, which changes rarely. PaintPane calls it under the kit lock, because it
// reads the inactive list.
void DrawBackground(Pane& pane) {
    HDC dc = pane.background.Dc();
    const PaneMapping& m = pane.mapping;
    const RECT all{0, 0, pane.background.Width(), pane.background.Height()};
    {
        GdiBrush fill = MakeSolidBrush(kBackground);
        FillRect(dc, &all, fill.Get());
    }
    // Transparent mode keeps text and the gaps of dashed lines from being filled with the
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    GdiPen black = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
    // GDI draws dashes only with a pen of width 1; a wider pen of this style would come out solid.
    GdiPen grey = MakePen(PS_DASH, 1, kGrey);
    {
        SelectScope pen(dc, black.Get());
        SelectScope text(dc, pane.editor->valueFont.Get());
        const bool linear = !m.Range().logarithmic;
        for (const AxisLine& line : ValueAxisLines(m, pane.upper)) {
            SelectObject(dc, line.solid ? black.Get() : grey.Get());
            MoveToEx(dc, kPlotLeft, line.pixel, nullptr);
            LineTo(dc, m.PlotRight(), line.pixel);
            if (line.label.empty()) continue;
            if (linear) {
                // Linear labels start at a fixed x of 10 (50 - 40), whereas logarithmic ones are
                // right-aligned to end at x 47, three pixels before the plot.
                TextOutW(dc, kPlotLeft - 40, line.pixel - 4, line.label.c_str(), static_cast<int>(line.label.size()));
            } else {
                // The box reaches five pixels above and below the line, which centres the label on
                // it. DT_NOCLIP lets taller glyphs run past the box.
                RECT box{0, line.pixel - 5, kPlotLeft - 3, line.pixel + 6};
                DrawTextW(dc, line.label.c_str(), -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
            }
        }
        const wchar_t* title = ValueAxisTitle(m, pane.upper);
        TextOutW(dc, kPlotLeft - 20, kPlotTop - 20, title, lstrlenW(title));
    }
    // The inactive curve belongs to the background because a drag cannot change it. When the
    // choice or the partial changes, Sync marks the background dirty.
    if (const ControlPointList* inactive = ListOf(pane, false)) {
        // Saving and restoring the DC takes the clip region off again; otherwise the outer frame
        // drawn below would be clipped away.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, kPlotLeft, kPlotTop, m.PlotRight() + 1, m.PlotBottom() + 1);
        DrawPolyline(dc, CurvePolyline(*inactive, m, HoldsInPane(pane, *inactive)), inactive->m_color);
        RestoreDC(dc, saved);
    }
    GdiBrush frame = MakeSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &all, frame.Get());
    const RECT plot = PlotRect(m);
    FrameRect(dc, &plot, frame.Get());
    pane.backgroundDirty = false;
}

// Marker::None would fall to the default, but DrawForeground skips such points before it asks for
// a colour.
COLORREF MarkerColour(Marker marker) {
    switch (marker) {
    case Marker::Green: return RGB(0, 255, 0);
    case Marker::Cyan: return RGB(0, 255, 255);
    case Marker::Yellow: return RGB(255, 255, 0);
    case Marker::Red: return RGB(255, 0, 0);
    case Marker::Magenta: return RGB(255, 0, 255);
    default: return RGB(0, 0, 0);
    }
}

// Draws on a fresh copy of the background, in this order: time grid, pitch band, curve, markers.
// The band thus hides grid lines and the inactive curve above the limit, while the active curve
// and its markers stay visible over it.
void DrawForeground(Pane& pane, ControlPointList* active) {
    HDC dc = pane.drawing.Dc();
    const PaneMapping& m = pane.mapping;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    {
        GdiPen black = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
        SelectScope pen(dc, black.Get());
        SelectScope text(dc, pane.editor->timeFont.Get());
        for (const AxisLine& line : TimeGridLines(m, kTimeScales[pane.editor->scaleIndex].gridStep)) {
            MoveToEx(dc, line.pixel, kPlotTop, nullptr);
            LineTo(dc, line.pixel, m.PlotBottom());
            // A box 60 pixels wide centred on the grid line, so the label sits under its line
            // whatever its length.
            RECT box{line.pixel - 30, m.PlotBottom() + 3, line.pixel + 30, m.PlotBottom() + 17};
            DrawTextW(dc, line.label.c_str(), -1, &box, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        }
        // Clear of the last time label, which is centred on the right end.
        TextOutW(dc, m.PlotRight() + 16, m.PlotBottom() + 3, L"(sec)", 5);
    }
    if (PitchActive(pane)) {
        const int limitY = PitchLimitY(m, CurrentPitchLimit(*pane.editor));
        // PitchLimitY returns the plot's top when the limit lies above the visible range, and then
        // there is no band to draw.
        if (limitY > kPlotTop) {
            GdiBrush black = MakeSolidBrush(RGB(0, 0, 0));
            const RECT band{kPlotLeft, kPlotTop, m.PlotRight() + 1, limitY};
            FillRect(dc, &band, black.Get());
        }
    }
    // Without a selected partial the axes are still shown, just without a curve.
    if (!active) return;
    {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, kPlotLeft, kPlotTop, m.PlotRight() + 1, m.PlotBottom() + 1);
        DrawPolyline(dc, CurvePolyline(*active, m, HoldsInPane(pane, *active)), active->m_color);
        RestoreDC(dc, saved);
    }
    const int saved = SaveDC(dc);
    // The clip is four pixels wider than the plot on each side, so that a marker on the plot's
    // edge is not cut off at the frame.
    IntersectClipRect(dc, kPlotLeft - 4, kPlotTop - 4, m.PlotRight() + 5, m.PlotBottom() + 5);
    GdiBrush border = MakeSolidBrush(RGB(0, 0, 0));
    for (size_t i = 0; i < active->Points().size(); ++i) {
        // A list may hold empty entries, and the index still has to count them because
        // MarkerPosition takes it.
        if (!active->Points()[i]) continue;
        const Marker marker = MarkerOf(*active->Points()[i]);
        if (marker == Marker::None) continue;
        const PixelPoint at = MarkerPosition(*active, i, m);
        const RECT outer{at.x - ControlPoint::ofsX, at.y - ControlPoint::ofsY, at.x - ControlPoint::ofsX + kMarkerSize,
                         at.y - ControlPoint::ofsY + kMarkerSize};
        FillRect(dc, &outer, border.Get());
        // One pixel smaller on each side, which leaves the black square below visible as a border.
        const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
        GdiBrush colour = MakeSolidBrush(MarkerColour(marker));
        FillRect(dc, &inner, colour.Get());
    }
    RestoreDC(dc, saved);
}

// Composes off the screen and copies once, which avoids flicker. Each path out calls EndPaint, as
// otherwise the region would stay invalid and WM_PAINT would return at once.
void PaintPane(Pane& pane) {
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(pane.window, &paint);
    // Minimised or shrunk below a usable plot: nothing to draw, and nothing to divide by.
    if (!screen || !pane.mapping.Valid()) {
        EndPaint(pane.window, &paint);
        return;
    }
    if (!pane.background || !pane.drawing) {
        EndPaint(pane.window, &paint);  // validated first, so the message cannot repeat the paint
        ShowUserMessage(L"hdc == NULL", L"Message Box", MessageIcon::None, MessageButtons::Ok, pane.window);
        return;
    }
    ControlPointList* active = nullptr;
    {
        EditLock lock(*pane.editor);
        active = ListOf(pane, true);
        // Stores each point's pixel position for the current mapping. OnMouseMove hit-tests
        // without placing the points again, so it relies on the positions from the last paint.
        if (active) PlacePoints(*active, pane.mapping);
        // Has to come before the copy below, which would otherwise bring the old grid and inactive
        // curve into the new picture.
        if (pane.backgroundDirty) DrawBackground(pane);
        const int w = pane.drawing.Width(), h = pane.drawing.Height();
        if (!BitBlt(pane.drawing.Dc(), 0, 0, w, h, pane.background.Dc(), 0, 0, SRCCOPY)) {
            EndPaint(pane.window, &paint);
            ShowUserMessage(L"Error", L"Message Box", MessageIcon::None, MessageButtons::Ok, pane.window);
            return;
        }
        DrawForeground(pane, active);
    }
    // Needs no lock, because from here on only the finished bitmap is read.
    BitBlt(screen, 0, 0, pane.drawing.Width(), pane.drawing.Height(), pane.drawing.Dc(), 0, 0, SRCCOPY);
    EndPaint(pane.window, &paint);
}

// ---- Mouse ----

void EndDrag(Pane& pane) {
    // Safe to repeat: with no drag under way, no clip set and no capture held, the steps below do
    // nothing. Many paths call this, including hiding, deactivation, undo and a change of
    // envelope.
    pane.session.MouseUp();
    if (pane.confined) {
        // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED,
        // which enters this function a second time.
        pane.confined = false;
        ClipCursor(nullptr);
    }
    if (GetCapture() == pane.window) ReleaseCapture();
}

// Holds the mouse in the plot for the length of a drag. EndDrag undoes both the capture and the
// clip.
void Confine(Pane& pane) {
    RECT area = PlotRect(pane.mapping);
    // For pitch, the area starts below the black band, so the cursor cannot enter values above the
    // limit.
    if (PitchActive(pane)) area.top = std::max<LONG>(area.top, PitchLimitY(pane.mapping, CurrentPitchLimit(*pane.editor)));
    // Keeps at least one row of pixels, so the clip rectangle is never empty or upside down.
    if (area.top >= area.bottom) area.top = area.bottom - 1;
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    // ClipCursor expects screen coordinates, while the plot rectangle is relative to the pane.
    MapWindowPoints(pane.window, nullptr, corners, 2);
    const RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // With the capture, the pane gets the button-up even when the cursor is outside it, and so
    // learns that the drag has ended.
    SetCapture(pane.window);
    ClipCursor(&screen);
    pane.confined = true;
}

void SetTip(Pane& pane, const std::wstring& text) {
    if (!pane.tooltip || text == pane.tip) return;
    pane.tip = text;
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = pane.window;
    // The tooltip finds the tool by window and id together, so this must be the same 1 that
    // CreateTooltip registered.
    info.uId = 1;
    info.lpszText = const_cast<wchar_t*>(pane.tip.c_str());
    SendMessageW(pane.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    // An empty text is never shown, but a tip already up would stay with its old words.
    if (pane.tip.empty()) SendMessageW(pane.tooltip, TTM_POP, 0, 0);
}

// The tip and the hand cursor belong to the point under the cursor. After a point went away
// without the mouse moving (deleted, undone) they follow what is under the cursor now, so no tip
// names a point that no longer exists. Called under the kit lock.
void RefreshTip(Pane& pane, ControlPointList* list) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(pane.window, &cursor);
    ControlPointPtr hit;
    if (list && pane.mapping.Valid()) {
        // The list has just changed or may not have been painted since, so the pixel positions are
        // brought up to date before the hit test.
        PlacePoints(*list, pane.mapping);
        hit = list->HitTest(cursor.x, cursor.y);
    }
    pane.overPoint = hit != nullptr;
    SetTip(pane, hit ? TooltipText(*hit) : std::wstring());
}

void OnLeftDown(Pane& pane, int x, int y, WPARAM keys) {
    if (!pane.mapping.Valid()) return;
    // The wheel then reaches the dialog through the pane rather than a list box taking it.
    SetFocus(pane.window);
    EditSession::DownResult result;
    {
        EditLock lock(*pane.editor);
        ControlPointList* list = ListOf(pane, true);
        if (!list) return;
        result = pane.session.MouseDown(*list, pane.mapping, x, y, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0);
    }
    // Runs after the lock is gone. MouseDown asks for it only when a point has been grabbed.
    if (result.confine) Confine(pane);
    if (result.historyChanged) UpdateUndoButtons(pane);
    // The active curve is not part of the background, so the upper layer is enough.
    Redraw(pane, false);
}

void OnMouseMove(Pane& pane, int x, int y) {
    if (!pane.mapping.Valid()) return;
    bool changed = false;
    {
        EditLock lock(*pane.editor);
        ControlPointList* list = ListOf(pane, true);
        if (!list) return;
        // Tip and cursor follow the point under the mouse as it was placed before this move is
        // applied; the drag below may then move it.
        ControlPointPtr hit = list->HitTest(x, y);
        pane.overPoint = hit != nullptr;
        SetTip(pane, hit ? TooltipText(*hit) : std::wstring());
        if (pane.session.Dragging()) {
            // Envelopes other than pitch have no ceiling, which the largest double expresses
            // without a special case in the session.
            const double ceiling = PitchActive(pane) ? static_cast<double>(CurrentPitchLimit(*pane.editor))
                                                     : std::numeric_limits<double>::max();
            changed = pane.session.MouseMove(*list, pane.mapping, x, y, ceiling);
        }
    }
    SetCursor(LoadCursorW(nullptr, pane.overPoint ? IDC_HAND : IDC_ARROW));
    const std::wstring text = ReadoutText(pane.mapping, pane.upper, x, y);
    // An empty text means there is no valid time or value here, and the last read-out then stays
    // on display.
    if (pane.readout && !text.empty()) SetWindowTextW(pane.readout, text.c_str());
    if (changed) Redraw(pane, false);
}

void OnRightDown(Pane& pane, int x, int y) {
    bool deleted = false;
    {
        EditLock lock(*pane.editor);
        if (ControlPointList* list = ListOf(pane, true)) {
            // RightDown gets no mapping and can only compare pixel positions, so these must be
            // current before it is called.
            PlacePoints(*list, pane.mapping);
            deleted = pane.session.RightDown(*list, x, y);
            if (deleted) RefreshTip(pane, list);
        }
    }
    if (deleted) {
        UpdateUndoButtons(pane);
        Redraw(pane, false);
    }
    if (pane.confined) {
        pane.confined = false;
        ClipCursor(nullptr);
    }
}

void CreateTooltip(Pane& pane) {
    // TTS_ALWAYSTIP shows tips even while the dialog is inactive, and TTS_NOPREFIX keeps
    // ampersands in the text as they are.
    pane.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, pane.window, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!pane.tooltip) return;
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every common-controls version
    // The tooltip control watches the pane's mouse messages by itself, so the pane need not relay
    // them.
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = pane.window;
    info.uId = 1;
    GetClientRect(pane.window, &info.rect);
    info.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(pane.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void OnPaneSize(Pane& pane) {
    RECT client{};
    GetClientRect(pane.window, &client);
    // A minimised pane reports size zero. The bitmaps then keep their old size instead of being
    // made with no pixels.
    if (client.right > 0 && client.bottom > 0) {
        HDC screen = GetDC(pane.window);
        pane.background.Resize(screen, client.right, client.bottom);
        pane.drawing.Resize(screen, client.right, client.bottom);
        ReleaseDC(pane.window, screen);
    }
    UpdateMapping(pane);
    // Set even when UpdateMapping refused the size, because the resized bitmaps hold no valid
    // picture.
    pane.backgroundDirty = true;
    if (pane.tooltip) {
        TOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = pane.window;
        info.uId = 1;
        // The tool's rectangle does not follow the window by itself; without this, tips would be
        // limited to the old area.
        info.rect = client;
        SendMessageW(pane.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

// ---- The dialog ----

Editor* EditorOf(HWND dialog) { return reinterpret_cast<Editor*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// To be called after a change of time scale, offset or range. It renews both mappings and passes
// the same time axis to the wave display, so that a given time stands at matching places in all
// three.
void RefreshAll(Editor& editor, bool background) {
    for (Pane* pane : {&editor.upper, &editor.lower}) {
        UpdateMapping(*pane);
        Redraw(*pane, background);
    }
    if (WaveDisplay* wave = WaveDisplay::FromWindow(editor.wave))
        wave->SetTimeAxis(kTimeScales[editor.scaleIndex].seconds, kTimeScales[editor.scaleIndex].gridStep, editor.offset);
}

// Marks the chosen lists of the selected partial active (and sets their colours and ids). These
// fields are stored in the instrument files, so they are written only while the editor is on the
// screen or the user chooses an envelope: an editor that was never shown leaves the kit as
// loaded, and the kit's unsaved-changes check stays quiet.
void WriteChoice(Editor& editor) {
    PartialParam* partial = Current(editor);
    const int index = editor.services.selectedIndex ? editor.services.selectedIndex() : 0;
    if (partial) {
        EditLock lock(editor);
        ChooseEnvelope(*partial, true, editor.upperChoice);
        ChooseEnvelope(*partial, false, editor.lowerChoice);
        // The index counts from zero, so 4 is P5 and 6 is P7. Their ids are written after
        // ChooseEnvelope, so these values are the ones that remain.
        if (index == 4) partial->m_vcaParam.m_envParam.m_controlPoints.m_envID = CURVE_VCA;
        if (index == 6) partial->m_vcfParam.m_VCFFcEnv.m_controlPoints.m_envID = CURVE_VCF_CUTOFF;
    }
}

// Declared ahead because FitTop below needs it.
void ReadRanges(Editor& editor);

// A list the pane has not shown before lifts the pane's top bound over its highest point (an
// oscillator level above 1 would otherwise lie above the plot, out of sight and out of reach).
void FitTop(Pane& pane) {
    const ControlPointList* list = ListOf(pane, true);
    // Fits once per newly shown list. If the user then picks a lower top bound by hand, that
    // choice stays until another list is shown.
    if (!list || list == pane.fitted) return;
    pane.fitted = list;
    double highest = 0.0;
    {
        EditLock lock(*pane.editor);
        highest = HighestValue(*list);
    }
    HWND dialog = pane.editor->window;
    const int id = pane.upper ? IDC_ENV_UPPER_TOP : IDC_ENV_LOWER_TOP;
    const int chosen = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
    // Example: with entry 0 ("1") chosen and a highest value of 2.5, the search moves up to the
    // first entry that reaches 2.5, or ends at the last one. With a highest value of 0.8 the
    // choice stays at entry 0.
    const int fitting = pane.upper ? FittingTopEntry(kUpperTopEntries, chosen, highest)
                                   : FittingTopEntry(kLowerTopEntries, chosen, highest);
    if (fitting == chosen) return;
    // Setting a selection by message sends no CBN_SELCHANGE, so the new range has to be read
    // explicitly afterwards.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(fitting), 0);
    ReadRanges(*pane.editor);
}

// Points the panes at the selected partial's lists.
void Sync(Editor& editor) {
    // Can be called at any time and as often as needed: it runs after a choice, a selection, a
    // showing and on every WM_PAINT of the dialog. It sets controls by messages that send no
    // selection notice back, so it does not trigger itself.
    PartialParam* partial = Current(editor);
    const int index = editor.services.selectedIndex ? editor.services.selectedIndex() : 0;
    if (IsWindowVisible(editor.window)) WriteChoice(editor);
    HWND dialog = editor.window;
    CheckRadioButton(dialog, IDC_ENV_PITCH, IDC_ENV_VCF, editor.upperChoice == 0 ? IDC_ENV_PITCH : IDC_ENV_VCF);
    CheckRadioButton(dialog, IDC_ENV_OSC_AMP, IDC_ENV_VCA, editor.lowerChoice == 0 ? IDC_ENV_OSC_AMP : IDC_ENV_VCA);
    SendDlgItemMessageW(dialog, IDC_ENV_PARTIALS, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const bool changed = partial != editor.shown;
    editor.shown = partial;
    if (changed) {
        // A point grabbed before the change belongs to the former partial's list, so the drag ends
        // here.
        editor.upper.session.MouseUp();
        editor.lower.session.MouseUp();
    }
    UpdateUndoButtons(editor.upper);
    UpdateUndoButtons(editor.lower);
    // Comes after the choices are settled, because it looks at the highest point of the list that
    // is now active.
    FitTop(editor.upper);
    FitTop(editor.lower);
    // The inactive curves live in the backgrounds; the pitch band follows the note number.
    Redraw(editor.upper, true);
    Redraw(editor.lower, true);
}

// Without a partial there is nothing to forget, but the buttons are still refreshed and end up
// disabled.
void ClearHistories(Editor& editor) {
    if (PartialParam* partial = Current(editor)) {
        EditLock lock(editor);
        ClearEnvelopeHistories(*partial);
    }
    UpdateUndoButtons(editor.upper);
    UpdateUndoButtons(editor.lower);
}

void SetTimeScale(Editor& editor, int index) {
    editor.scaleIndex = ClampTimeScaleIndex(index);
    // The scale buttons have consecutive ids in the order of kTimeScales, so index and button
    // convert by a plain offset: the default index 11 is IDC_ENV_SCALE_FIRST + 11.
    CheckRadioButton(editor.window, IDC_ENV_SCALE_FIRST, IDC_ENV_SCALE_FIRST + kTimeScaleCount - 1,
                     IDC_ENV_SCALE_FIRST + editor.scaleIndex);
    RefreshAll(editor, true);
}

void SetOffset(Editor& editor, int position) {
    editor.offset = ClampScrollPosition(position);
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, editor.offset, 0};
    // A scroll bar control does not keep its thumb at a new place by itself; the position must be
    // set after each scroll message.
    SetScrollInfo(GetDlgItem(editor.window, IDC_ENV_SCROLL), SB_CTL, &info, TRUE);
    RefreshAll(editor, true);
}

void OnScroll(Editor& editor, int code) {
    HWND bar = GetDlgItem(editor.window, IDC_ENV_SCROLL);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // The position is read from the control because WM_HSCROLL carries only 16 bits of it, at most
    // 65535, while this bar goes up to 79380.
    info.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &info);
    int position = editor.offset;
    switch (code) {
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= kScrollPage; break;
    case SB_PAGERIGHT: position += kScrollPage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_LEFT: position = 0; break;
    case SB_RIGHT: position = kScrollLastPosition; break;
    // Covers codes such as SB_ENDSCROLL, which arrive after the last step and must not move
    // anything.
    default: return;
    }
    // The steps above may overshoot, as SetOffset clamps. A page to the right from 75000 gives
    // 83820, which becomes 79380.
    SetOffset(editor, position);
}

template <size_t N>
void FillRange(HWND dialog, int id, const std::array<RangeEntry, N>& entries, int chosen) {
    // Entries are added in array order because RangeValue uses the selected row as an array index.
    // A combo box that sorts its entries would break this.
    for (const RangeEntry& entry : entries) SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text));
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

template <size_t N>
double RangeValue(HWND dialog, int id, const std::array<RangeEntry, N>& entries, double fallback) {
    // Without a selection the message returns -1 (CB_ERR), and the caller's default is used.
    const LRESULT chosen = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return chosen >= 0 && static_cast<size_t>(chosen) < N ? entries[static_cast<size_t>(chosen)].value : fallback;
}

// Takes both panes' ranges from the controls, which hold the user's choice; the range fields are
// only a copy. Anything that changes a combo box or an axis button has to end up here.
void ReadRanges(Editor& editor) {
    HWND d = editor.window;
    editor.upper.range.hi = RangeValue(d, IDC_ENV_UPPER_TOP, kUpperTopEntries, kUpperDefaultRange.hi);
    editor.upper.range.lo = RangeValue(d, IDC_ENV_UPPER_BOTTOM, kUpperBottomEntries, kUpperDefaultRange.lo);
    editor.upper.range.logarithmic = IsDlgButtonChecked(d, IDC_ENV_UPPER_LINEAR) != BST_CHECKED;
    editor.lower.range.hi = RangeValue(d, IDC_ENV_LOWER_TOP, kLowerTopEntries, kLowerDefaultRange.hi);
    editor.lower.range.lo = RangeValue(d, IDC_ENV_LOWER_BOTTOM, kLowerBottomEntries, kLowerDefaultRange.lo);
    editor.lower.range.logarithmic = IsDlgButtonChecked(d, IDC_ENV_LOWER_LINEAR) != BST_CHECKED;
    RefreshAll(editor, true);
}

void UndoRedo(Pane& pane, bool redo) {
    // Ends the drag before the list changes, so that no later mouse move edits a point the undo
    // has replaced or removed.
    EndDrag(pane);
    {
        EditLock lock(*pane.editor);
        if (ControlPointList* list = ListOf(pane, true)) {
            redo ? list->Redo() : list->Undo();
            RefreshTip(pane, list);
        }
    }
    UpdateUndoButtons(pane);
    Redraw(pane, false);
}

// The frame control in the dialog template only marks the place. Its rectangle is taken over, then
// it is hidden and the pane is created there.
HWND CreatePane(Editor& editor, Pane& pane, int frameId, int paneId) {
    HWND frame = GetDlgItem(editor.window, frameId);
    RECT area{};
    GetWindowRect(frame, &area);
    // Treats the rectangle as two points and turns it from screen into dialog coordinates, which a
    // child window needs.
    MapWindowPoints(nullptr, editor.window, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(frame, SW_HIDE);
    // The Pane travels as the creation parameter. EnvelopePaneProcedure stores it and sets
    // pane.window during this call, so callers need the returned handle only to check for success.
    return CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, editor.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(paneId)),
                           GetModuleHandleW(nullptr), &pane);
}

// Right of the voice edit dialog where the editor fits; otherwise wholly on that dialog's screen.
void PlaceBesideTheVoiceDialog(const Editor& editor) {
    HWND voice = editor.services.voiceDialog;
    if (voice) PlaceEditorWindow(editor.window, RightOf(ScreenRectOf(voice)), voice);
}

// Sets up the dialog in a fixed order: controls, then the pane fields, then the child windows, and
// at the end Sync and RefreshAll, which need all of them. Returning false makes DialogProcedure
// destroy the dialog.
bool OnInit(Editor& editor) {
    HWND d = editor.window;
    PlaceBesideTheVoiceDialog(editor);
    editor.warm = MakeSolidBrush(kWarmColour);
    editor.cool = MakeSolidBrush(kCoolColour);
    editor.valueFont = MakeFont({L"ＭＳ ゴシック", L"MS Gothic", L"Courier New"}, 9);
    editor.timeFont = MakeFont({L"ＭＳ ゴシック", L"MS Gothic", L"Courier New"}, 12);
    // Rows are added in partial order, so a row number is the partial's index from zero: "P1" is
    // row 0.
    for (int k = 1; k <= kPartialCount; ++k)
        SendDlgItemMessageW(d, IDC_ENV_PARTIALS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"P" + std::to_wstring(k)).c_str()));
    FillRange(d, IDC_ENV_UPPER_TOP, kUpperTopEntries, kUpperTopDefault);
    FillRange(d, IDC_ENV_UPPER_BOTTOM, kUpperBottomEntries, kUpperBottomDefault);
    FillRange(d, IDC_ENV_LOWER_TOP, kLowerTopEntries, kLowerTopDefault);
    FillRange(d, IDC_ENV_LOWER_BOTTOM, kLowerBottomEntries, kLowerBottomDefault);
    CheckRadioButton(d, IDC_ENV_UPPER_LOG, IDC_ENV_UPPER_LINEAR, IDC_ENV_UPPER_LOG);
    CheckRadioButton(d, IDC_ENV_LOWER_LOG, IDC_ENV_LOWER_LINEAR, IDC_ENV_LOWER_LOG);
    CheckRadioButton(d, IDC_ENV_SCALE_FIRST, IDC_ENV_SCALE_FIRST + kTimeScaleCount - 1, IDC_ENV_SCALE_FIRST + editor.scaleIndex);
    // Windows stops the thumb at maximum - page + 1, here 88199 - 8820 + 1 = 79380, the same as
    // kScrollLastPosition.
    SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, kScrollMaximum, kScrollPage, 0, 0};
    SetScrollInfo(GetDlgItem(d, IDC_ENV_SCROLL), SB_CTL, &info, FALSE);

    // The back pointers must be set before CreatePane. WM_CREATE is handled inside that call and
    // already reads the time scale and offset through pane.editor.
    editor.upper.editor = &editor;
    editor.upper.upper = true;
    editor.upper.range = kUpperDefaultRange;
    editor.upper.readout = GetDlgItem(d, IDC_ENV_UPPER_READOUT);
    editor.upper.undoId = IDC_ENV_UPPER_UNDO;
    editor.upper.redoId = IDC_ENV_UPPER_REDO;
    editor.lower.editor = &editor;
    editor.lower.upper = false;
    editor.lower.range = kLowerDefaultRange;
    editor.lower.readout = GetDlgItem(d, IDC_ENV_LOWER_READOUT);
    editor.lower.undoId = IDC_ENV_LOWER_UNDO;
    editor.lower.redoId = IDC_ENV_LOWER_REDO;

    if (!CreatePane(editor, editor.upper, IDC_ENV_UPPER_FRAME, IDC_ENV_UPPER_PANE) ||
        !CreatePane(editor, editor.lower, IDC_ENV_LOWER_FRAME, IDC_ENV_LOWER_PANE))
        return false;

    HWND frame = GetDlgItem(d, IDC_ENV_WAVE_FRAME);
    RECT area{};
    GetWindowRect(frame, &area);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&area), 2);
    ShowWindow(frame, SW_HIDE);
    WaveDisplaySource source;
    source.capture = editor.services.capture;
    source.waveMonitor = editor.services.waveMonitor;
    source.observer = editor.services.observer;
    source.readout = GetDlgItem(d, IDC_ENV_WAVE_READOUT);
    source.labels = GetDlgItem(d, IDC_ENV_WAVE_LABELS);
    editor.wave = WaveDisplay::Create(d, area, IDC_ENV_WAVE, source);
    // The dialog is not visible yet during its set-up, so this fills the controls without writing
    // into the kit.
    Sync(editor);
    RefreshAll(editor, true);
    return true;
}

void OnCommand(Editor& editor, int id, int code) {
    if (id >= IDC_ENV_SCALE_FIRST && id < IDC_ENV_SCALE_FIRST + kTimeScaleCount) {
        if (code == BN_CLICKED) SetTimeScale(editor, id - IDC_ENV_SCALE_FIRST);
        return;
    }
    switch (id) {
    case IDOK:
    case IDCANCEL:
        // OK, Cancel and Escape only hide the window. Time scale, ranges and scroll position are
        // thus kept for the next showing.
        ShowWindow(editor.window, SW_HIDE);
        return;
    case IDC_ENV_PITCH:
    case IDC_ENV_VCF:
        if (code != BN_CLICKED) return;
        // The grabbed point belongs to the list that is about to become inactive, so the drag ends
        // before the choice changes.
        EndDrag(editor.upper);
        editor.upperChoice = id == IDC_ENV_VCF ? 1 : 0;
        // Written here explicitly because Sync writes only while the window is visible, whereas
        // the user's own choice always counts.
        WriteChoice(editor);
        Sync(editor);
        return;
    case IDC_ENV_OSC_AMP:
    case IDC_ENV_VCA:
        if (code != BN_CLICKED) return;
        EndDrag(editor.lower);
        editor.lowerChoice = id == IDC_ENV_VCA ? 1 : 0;
        WriteChoice(editor);
        Sync(editor);
        return;
    case IDC_ENV_UPPER_LOG:
    case IDC_ENV_UPPER_LINEAR:
    case IDC_ENV_LOWER_LOG:
    case IDC_ENV_LOWER_LINEAR:
        if (code == BN_CLICKED) ReadRanges(editor);
        return;
    case IDC_ENV_UPPER_TOP:
    case IDC_ENV_UPPER_BOTTOM:
    case IDC_ENV_LOWER_TOP:
    case IDC_ENV_LOWER_BOTTOM:
        if (code == CBN_SELCHANGE) ReadRanges(editor);
        return;
    case IDC_ENV_UPPER_UNDO: UndoRedo(editor.upper, false); return;
    case IDC_ENV_UPPER_REDO: UndoRedo(editor.upper, true); return;
    case IDC_ENV_LOWER_UNDO: UndoRedo(editor.lower, false); return;
    case IDC_ENV_LOWER_REDO: UndoRedo(editor.lower, true); return;
    case IDC_ENV_ZOOM_IN:
        if (WaveDisplay* wave = WaveDisplay::FromWindow(editor.wave)) wave->ZoomIn();
        return;
    case IDC_ENV_ZOOM_OUT:
        if (WaveDisplay* wave = WaveDisplay::FromWindow(editor.wave)) wave->ZoomOut();
        return;
    case IDC_ENV_PARTIALS:
        if (code == LBN_SELCHANGE) {
            const int chosen = static_cast<int>(SendDlgItemMessageW(editor.window, id, LB_GETCURSEL, 0, 0));
            // The voice edit dialog selects it as its own P buttons do; every window follows.
            if (chosen >= 0 && chosen < kPartialCount && editor.services.selectPartial) editor.services.selectPartial(chosen);
            // Follows the selection that resulted. If the service did not take the request, the
            // list box goes back to the partial that is really selected.
            Sync(editor);
        }
        return;
    default:
        return;
    }
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* editor = reinterpret_cast<Editor*>(lParam);
        // Attached before OnInit, because creating and filling the controls can already send
        // messages back to this procedure.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        editor->window = dialog;
        if (!OnInit(*editor)) {
            // The creator still owns the editor and frees it.
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            DestroyWindow(dialog);
        }
        return TRUE;
    }
    Editor* editor = EditorOf(dialog);
    // Messages that arrive before WM_INITDIALOG, or after a failed set-up, find no Editor and get
    // default handling.
    if (!editor) return FALSE;
    switch (message) {
    case WM_NCDESTROY:
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        // WM_NCDESTROY is the window's last message and its children are gone by then, so no pane
        // can still reach into the Editor.
        delete editor;
        return FALSE;
    case WM_COMMAND:
        OnCommand(*editor, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        // Only the dialog's own time scroll bar is meant; a scroll message from any other control
        // is ignored.
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_ENV_SCROLL)) OnScroll(*editor, LOWORD(wParam));
        return TRUE;
    case WM_MOUSEWHEEL:
        SetTimeScale(*editor, WheelTimeScale(editor->scaleIndex, GET_WHEEL_DELTA_WPARAM(wParam)));
        return TRUE;
    case WM_SHOWWINDOW:
        // Undo never reaches back across a hide and a show.
        ClearHistories(*editor);
        // wParam is zero when the window is being hidden. A drag left open would keep the cursor
        // confined to an invisible pane.
        if (!wParam) {
            EndDrag(editor->upper);
            EndDrag(editor->lower);
        }
        return FALSE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            EndDrag(editor->upper);
            EndDrag(editor->lower);
        }
        return FALSE;
    case WM_PAINT:
        // The voice edit dialog invalidates this window when its selection or note changes.
        Sync(*editor);
        // FALSE lets the dialog manager do the painting and validate the region. Returning TRUE
        // without BeginPaint would make WM_PAINT repeat endlessly.
        return FALSE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        // Depends on the four envelope buttons having consecutive ids, from IDC_ENV_PITCH to
        // IDC_ENV_VCA.
        if (id < IDC_ENV_PITCH || id > IDC_ENV_VCA) return FALSE;
        const bool warm = id == IDC_ENV_PITCH || id == IDC_ENV_OSC_AMP;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, warm ? kWarmColour : kCoolColour);
        return reinterpret_cast<INT_PTR>((warm ? editor->warm : editor->cool).Get());
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID != IDC_ENV_WAVE_LABELS) return FALSE;
        if (WaveDisplay* wave = WaveDisplay::FromWindow(editor->wave)) wave->DrawLabels(item.hDC, item.rcItem);
        return TRUE;
    }
    case kShowEnvelopeEditor:
        // Each opening starts with pitch above and the VCA below, whatever was chosen before the
        // window was hidden.
        editor->upperChoice = 0;
        editor->lowerChoice = 1;
        // What opening writes into the partial's lists, at its first showing (see WriteChoice).
        if (!editor->prepared) {
            if (PartialParam* partial = Current(*editor)) {
                EditLock lock(*editor);
                PrepareLists(*partial, 0);
            }
            editor->prepared = true;
        }
        // The voice edit dialog reaches its own place only after it has made the editor.
        if (!editor->placed) {
            PlaceBesideTheVoiceDialog(*editor);
            editor->placed = true;
        }
        // Shown before Sync on purpose: WriteChoice runs there only when the window is visible, so
        // the reverse order would leave the lists unmarked.
        ShowWindow(dialog, SW_SHOW);
        Sync(*editor);
        // Save Parameter(Inst.) left it minimised when it hid it.
        if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
        return TRUE;
    case WM_CLOSE:
        // Closing hides too. The window and its Editor stay alive until the dialog is destroyed.
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

LRESULT CALLBACK EnvelopePaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before WM_CREATE, so attaching the Pane here lets WM_CREATE and later
    // messages find it.
    if (message == WM_NCCREATE) {
        auto* pane = static_cast<Pane*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
        if (pane) pane->window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* pane = reinterpret_cast<Pane*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!pane) return DefWindowProcW(window, message, wParam, lParam);
    // The cast to short keeps the sign: with the mouse captured, a position five pixels left of
    // the pane arrives as 65531 and must be read as -5.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    case WM_CREATE:
        CreateTooltip(*pane);
        OnPaneSize(*pane);
        return 0;
    case WM_SIZE:
        OnPaneSize(*pane);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased. PaintPane covers the area with one copy, and an erase
        // before it would flicker.
        return 1;
    case WM_PAINT:
        PaintPane(*pane);
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftDown(*pane, x, y, wParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(*pane, x, y);
        return 0;
    case WM_LBUTTONUP:
        EndDrag(*pane);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 0;
    case WM_RBUTTONDOWN:
        OnRightDown(*pane, x, y);
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the mouse mid-drag (another window, a message box) ends the drag and frees the
        // cursor; no button-up will come.
        if (reinterpret_cast<HWND>(lParam) != window) EndDrag(*pane);
        return 0;
    case WM_CANCELMODE:
        EndDrag(*pane);
        return 0;
    case WM_SETCURSOR:
        // Borders and other non-client parts keep the default cursor. TRUE stops Windows from
        // setting its own cursor afterwards.
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, pane->overPoint ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The cursor clip is shared by the whole desktop and would outlast the window if it were
        // not freed here.
        EndDrag(*pane);
        // A popup created with a child window as parent is owned by the top-level window above it,
        // so it would not go away together with the pane.
        if (pane->tooltip) DestroyWindow(pane->tooltip);
        pane->tooltip = nullptr;
        return 0;
    case WM_NCDESTROY:
        // Detached first, so that later messages no longer reach the Pane, which itself lives on
        // in the Editor.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        pane->window = nullptr;
        pane->background.Release();
        pane->drawing.Release();
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Can be called repeatedly. A class of this name that is already registered is accepted only if it
// uses this pane procedure; otherwise the result is false.
bool RegisterEnvelopeEditorClasses(HINSTANCE instance) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    bool pane = false;
    if (GetClassInfoExW(instance, kPaneClass, &info)) {
        pane = info.lpfnWndProc == &EnvelopePaneProcedure;
    } else {
        info = WNDCLASSEXW{};
        info.cbSize = sizeof(info);
        info.lpfnWndProc = &EnvelopePaneProcedure;
        info.hInstance = instance;
        info.hCursor = nullptr;  // the pane chooses arrow or hand itself
        info.lpszClassName = kPaneClass;
        pane = RegisterClassExW(&info) != 0;
    }
    return WaveDisplay::RegisterWindowClass(instance) && pane;
}

// Returns the hidden dialog, or null when a class, the template or the set-up fails. The caller
// shows it by sending kShowEnvelopeEditor.
HWND CreateEnvelopeEditor(HINSTANCE resources, const EnvelopeEditorServices& services) {
    if (!RegisterEnvelopeEditorClasses(GetModuleHandleW(nullptr))) return nullptr;
    auto editor = std::make_unique<Editor>();
    editor->services = services;
    // Owned by the voice edit dialog: a click there (PLAY) must not bury it.
    HWND dialog = CreateDialogParamW(resources, MAKEINTRESOURCEW(IDD_ENVELOPE_EDITOR), services.voiceDialog,
                                     &DialogProcedure, reinterpret_cast<LPARAM>(editor.get()));
    // The window owns the editor once it exists with the editor attached; otherwise (no
    // template, a failed set-up) the editor goes here.
    if (!dialog || !IsWindow(dialog) || EditorOf(dialog) != editor.get()) return nullptr;
    // From here WM_NCDESTROY frees the Editor. Releasing it before the checks above would leak it
    // on failure, and not releasing it would free it twice.
    editor.release();
    return dialog;
}
