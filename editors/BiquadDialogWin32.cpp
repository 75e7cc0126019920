/*
 * Runs the window that edits one of two biquad filters of a voice's partials, with its bars, type
 * buttons and response plot. A message reaches Procedure, which finds the state kept in the
 * window's user data and hands it to a handler; the handler writes the chosen biquad inside a Kit
 * transaction and then invalidates what has to be painted again. The plot is built in two layers:
 * the background is redrawn when the choice or the type changes, while the current curve is added
 * at each paint. Choosing a partial or biquad goes through Choose and Reload, which refresh the
 * controls and both layers together. The state is created before the window and deleted by the
 * window's last message.
 */
#include "editors/BiquadDialogWin32.h"

#include "editors/BiquadDialogRules.h"
#include "editors/VoiceEditDialogWin32.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "ui/GdiWin32.h"

#include <memory>
#include <vector>

using namespace vandra;

namespace {

constexpr COLORREF kPlotBackground = RGB(240, 248, 255);
constexpr COLORREF kGrid = RGB(128, 128, 128);
// Indexed by biquad number. The number buttons and the curve of the biquad not being edited share
// these colours, so the thin curve can be matched to its button.
constexpr COLORREF kBiquadColour[2] = {RGB(250, 128, 114), RGB(255, 165, 0)};
constexpr COLORREF kCurrentCurve = RGB(255, 0, 0);
constexpr int kTypeButtons = 7;

struct BiquadDialog {
    BiquadDialog(Kit& k, VoiceParam& v, HWND owner, std::function<int()> selected)
        : kit(k), voice(v), voiceDialog(owner), selectedPartial(std::move(selected)) {}

    Kit& kit;
    VoiceParam& voice;
    // Used to place the window beside it; when null, placement is skipped.
    HWND voiceDialog;
    // Asked for the partial each time the dialog is called up. It may be empty, and then the
    // partial already chosen stays.
    std::function<int()> selectedPartial;
    HWND window = nullptr;
    // Counted from 0, while the combo box reads P1 for partial 0. After start-up only Choose
    // changes this and the biquad number, so its range check covers both.
    int partial = 0;
    int biquad = 0;
    BiquadForm form;
    // In client coordinates of the dialog. It stays empty if the template has no plot placeholder,
    // and the drawing functions then return early because the width is below 2.
    RECT plot{};
    // Grid, frame and the other biquad's curve. It is copied into the drawing layer at each paint
    // and never receives the current curve, so moving a bar needs no new grid.
    MemoryDc background;
    MemoryDc drawing;
    GdiFont font;
    // Set after the first showing, so that a later call leaves the window where the user has moved
    // it.
    bool placed = false;

    // Looks the biquad up anew on each call, so the result follows the present choice. The partial
    // pointer is dereferenced unchecked and relies on the range kept by Choose.
    BiquadParam& Current() {
        PartialParam& p = *voice.Partial(partial);
        return biquad == 0 ? p.m_biquad1 : p.m_biquad2;
    }
    BiquadParam& Other() {
        PartialParam& p = *voice.Partial(partial);
        return biquad == 0 ? p.m_biquad2 : p.m_biquad1;
    }
    int PlotWidth() const { return plot.right - plot.left; }
    int PlotHeight() const { return plot.bottom - plot.top; }
};

BiquadDialog* StateOf(HWND dialog) { return reinterpret_cast<BiquadDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// Fewer than two points make no line, which also covers the empty curve of an unknown type. The
// pen is declared before the selection scope: locals are destroyed in reverse order, so the scope
// ends while the pen still exists.
void DrawCurve(HDC dc, const std::vector<PixelPoint>& curve, int width, COLORREF colour) {
    if (curve.size() < 2) return;
    GdiPen pen = MakePen(PS_SOLID, width, colour);
    SelectScope use(dc, pen.Get());
    std::vector<POINT> points;
    points.reserve(curve.size());
    for (const PixelPoint& p : curve) points.push_back({p.x, p.y});
    Polyline(dc, points.data(), static_cast<int>(points.size()));
}

// Grid, frame and the other biquad's curve: redrawn when the type, partial or biquad changes.
void DrawBackground(BiquadDialog& d) {
    const int w = d.PlotWidth(), h = d.PlotHeight();
    if (w < 2 || h < 2) return;
    // Both layers are resized together, so the copy between them in PaintPlot is always pixel for
    // pixel. With an unchanged plot size the existing bitmaps are reused.
    if (d.background.Width() != w || d.background.Height() != h) {
        HDC screen = GetDC(d.window);
        d.background.Resize(screen, w, h);
        d.drawing.Resize(screen, w, h);
        ReleaseDC(d.window, screen);
    }
    HDC dc = d.background.Dc();
    if (!dc) return;
    RECT all{0, 0, w, h};
    GdiBrush fill = MakeSolidBrush(kPlotBackground);
    FillRect(dc, &all, fill.Get());
    {
        GdiPen grey = MakePen(PS_SOLID, 1, kGrid);
        SelectScope use(dc, grey.Get());
        for (const PlotGridLine& line : PlotFrequencyGrid(w)) {
            MoveToEx(dc, line.position, 0, nullptr);
            // LineTo leaves out its end point, so a line to h ends on the last row, h - 1.
            LineTo(dc, line.position, h);
        }
        for (const PlotGridLine& line : PlotLevelGrid(static_cast<int>(d.Current().m_type), h)) {
            MoveToEx(dc, 0, line.position, nullptr);
            LineTo(dc, w, line.position);
        }
    }
    GdiBrush black = MakeSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &all, black.Get());
    // With biquad 0 chosen, index 1 - 0 = 1 gives the colour of button 2, whose curve this is. The
    // curve is computed from that biquad's own type, although the grid follows the current one.
    DrawCurve(dc, BiquadResponseCurve(d.Other(), w, h), 1, kBiquadColour[1 - d.biquad]);
}

// Composes the picture off screen and copies it to the window in one step, so no half-drawn state
// is seen. The current curve comes after the background and therefore lies over the other biquad's
// curve.
void PaintPlot(BiquadDialog& d, HDC target) {
    const int w = d.PlotWidth(), h = d.PlotHeight();
    if (w < 2 || h < 2 || !d.background || !d.drawing) return;
    HDC dc = d.drawing.Dc();
    BitBlt(dc, 0, 0, w, h, d.background.Dc(), 0, 0, SRCCOPY);
    DrawCurve(dc, BiquadResponseCurve(d.Current(), w, h), 2, kCurrentCurve);
    // The frame stays on top of a curve that runs along the edge.
    RECT all{0, 0, w, h};
    GdiBrush black = MakeSolidBrush(RGB(0, 0, 0));
    FrameRect(dc, &all, black.Get());
    BitBlt(target, d.plot.left, d.plot.top, w, h, dc, 0, 0, SRCCOPY);
}

// Level labels right-aligned 4 pixels left of the plot, frequency labels centred 2 pixels below.
void PaintLabels(BiquadDialog& d, HDC dc) {
    const int w = d.PlotWidth(), h = d.PlotHeight();
    if (w < 2 || h < 2) return;
    SelectScope useFont(dc, d.font ? static_cast<HGDIOBJ>(d.font.Get()) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int th = metrics.tmHeight;
    for (const PlotGridLine& line : PlotLevelGrid(static_cast<int>(d.Current().m_type), h)) {
        // Centres the text on its grid line: with the plot's top at 10, a line at 50 and a text
        // height of 12, the box runs from 54 to 66.
        RECT r{0, d.plot.top + line.position - th / 2, d.plot.left - 4, d.plot.top + line.position - th / 2 + th};
        DrawTextW(dc, line.label.c_str(), -1, &r, DT_RIGHT | DT_SINGLELINE | DT_NOCLIP);
    }
    for (const PlotGridLine& line : PlotFrequencyGrid(w)) {
        const int x = d.plot.left + line.position;
        RECT r{x - 20, d.plot.bottom + 2, x + 20, d.plot.bottom + 2 + th};
        DrawTextW(dc, line.label.c_str(), -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    }
}

// No erase is asked for, since PaintPlot covers the whole rectangle; erasing first would flicker
// while a bar is dragged.
void RepaintPlot(BiquadDialog& d) { InvalidateRect(d.window, &d.plot, FALSE); }

void SetBar(HWND dialog, int id, int maximum, int position) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = maximum;
    info.nPage = 1;  // with a page of one the thumb reaches the maximum
    info.nPos = position;
    SetScrollInfo(GetDlgItem(dialog, id), SB_CTL, &info, TRUE);
}

void ShowForm(BiquadDialog& d) {
    SetBar(d.window, IDC_BQ_FREQ_BAR, kBiquadFrequencyPositions, d.form.frequencyPosition);
    SetBar(d.window, IDC_BQ_Q_BAR, kBiquadQPositions, d.form.qPosition);
    SetBar(d.window, IDC_BQ_GAIN_BAR, kBiquadGainPositions, d.form.gainPosition);
    SetDlgItemTextW(d.window, IDC_BQ_FREQ, d.form.frequencyText.c_str());
    SetDlgItemTextW(d.window, IDC_BQ_Q, d.form.qText.c_str());
    SetDlgItemTextW(d.window, IDC_BQ_GAIN, d.form.gainText.c_str());
}

// The controls and both layers from the chosen biquad, with the caption and the choice shown.
void Reload(BiquadDialog& d) {
    SetWindowTextW(d.window, BiquadCaption(d.partial, d.biquad).c_str());
    SendDlgItemMessageW(d.window, IDC_BQ_PARTIAL, CB_SETCURSEL, static_cast<WPARAM>(d.partial), 0);
    // Both buttons repaint, because one gains the ring of the chosen biquad and the other loses
    // it.
    InvalidateRect(GetDlgItem(d.window, IDC_BQ_BIQUAD1), nullptr, FALSE);
    InvalidateRect(GetDlgItem(d.window, IDC_BQ_BIQUAD2), nullptr, FALSE);
    const BiquadParam& biquad = d.Current();
    // A type outside 0..6 gives -1, which matches no button, so all of them end up unchecked.
    const int button = BiquadButtonOfType(static_cast<int>(biquad.m_type));
    for (int k = 0; k < kTypeButtons; ++k)
        CheckDlgButton(d.window, IDC_BQ_TYPE_FIRST + k, k == button ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {IDC_BQ_FREQ, IDC_BQ_FREQ_BAR, IDC_BQ_Q, IDC_BQ_Q_BAR, IDC_BQ_GAIN, IDC_BQ_GAIN_BAR})
        EnableWindow(GetDlgItem(d.window, id), TRUE);
    d.form = LoadBiquadForm(biquad);
    ShowForm(d);
    DrawBackground(d);
    // The level labels depend on the type: the whole dialog repaints.
    InvalidateRect(d.window, nullptr, TRUE);
}

// The one way to change the choice. An index out of range, such as the -1 a combo box reports
// without a selection, leaves everything as it was. Setting the combo box in Reload sends no
// CBN_SELCHANGE, so this does not call itself again.
void Choose(BiquadDialog& d, int partial, int biquad) {
    if (partial < 0 || partial >= kPartialCount || biquad < 0 || biquad > 1) return;
    d.partial = partial;
    d.biquad = biquad;
    Reload(d);
}

void PlaceBesideTheVoiceDialog(BiquadDialog& d) {
    if (!d.voiceDialog) return;
    const ScreenPoint wanted = RightOfBottomAligned(ScreenRectOf(d.voiceDialog), ScreenRectOf(d.window).Height());
    PlaceEditorWindow(d.window, wanted, d.voiceDialog);
}

// Finds the bar by its window handle and takes its range, form field and setter from the table, so
// the three bars share one path. The new position is reckoned from the form's position, not from
// the one the control reports.
void OnScroll(BiquadDialog& d, HWND bar, int code, int thumb) {
    struct Bar {
        int id, maximum;
        int BiquadForm::*position;
        void (*set)(BiquadParam&, BiquadForm&, int);
    };
    static const Bar kBars[] = {
        {IDC_BQ_FREQ_BAR, kBiquadFrequencyPositions, &BiquadForm::frequencyPosition, &SetBiquadFrequency},
        {IDC_BQ_Q_BAR, kBiquadQPositions, &BiquadForm::qPosition, &SetBiquadQ},
        {IDC_BQ_GAIN_BAR, kBiquadGainPositions, &BiquadForm::gainPosition, &SetBiquadGain},
    };
    for (const Bar& b : kBars) {
        if (GetDlgItem(d.window, b.id) != bar) continue;
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_TRACKPOS | SIF_POS;
        GetScrollInfo(bar, SB_CTL, &info);
        BarScroll scroll = BarScroll::Other;
        switch (code) {
        case SB_LINEDOWN: scroll = BarScroll::LineDown; break;
        case SB_LINEUP: scroll = BarScroll::LineUp; break;
        case SB_PAGEDOWN: scroll = BarScroll::PageDown; break;
        case SB_PAGEUP: scroll = BarScroll::PageUp; break;
        case SB_THUMBTRACK: scroll = BarScroll::Thumb; break;
        case SB_THUMBPOSITION:
            // The final position comes with the message (the ranges fit its 16 bits).
            scroll = BarScroll::Thumb;
            info.nTrackPos = thumb;
            break;
        case SB_TOP: scroll = BarScroll::Top; break;
        case SB_BOTTOM: scroll = BarScroll::Bottom; break;
        // Codes such as SB_ENDSCROLL, sent when the mouse is released, end here before a
        // transaction is opened.
        default: return;
        }
        const int position = ScrolledPosition(d.form.*b.position, b.maximum, scroll, info.nTrackPos);
        {
            // The braces limit the transaction to the write; it ends before the controls and the
            // plot are refreshed.
            const Kit::Transaction edit(d.kit, d.kit.SlotOf(d.voice));
            b.set(d.Current(), d.form, position);
        }
        SetScrollPos(bar, SB_CTL, d.form.*b.position, TRUE);
        SetDlgItemTextW(d.window, IDC_BQ_FREQ, d.form.frequencyText.c_str());
        SetDlgItemTextW(d.window, IDC_BQ_Q, d.form.qText.c_str());
        SetDlgItemTextW(d.window, IDC_BQ_GAIN, d.form.gainText.c_str());
        RepaintPlot(d);
        return;
    }
}

void DrawBiquadButton(BiquadDialog& d, const DRAWITEMSTRUCT& item) {
    const int which = item.CtlID == IDC_BQ_BIQUAD1 ? 0 : 1;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    GdiBrush fill = MakeSolidBrush(kBiquadColour[which]);
    FillRect(dc, &r, fill.Get());
    if (which == d.biquad) {
        // The chosen biquad: a white ring inside a sunken edge.
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        RECT ring{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        GdiBrush white = MakeSolidBrush(RGB(255, 255, 255));
        FrameRect(dc, &ring, white.Get());
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, which == 0 ? L"1" : L"2", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // DrawFocusRect inverts pixels, so it depends on the face having been filled afresh above.
    if (item.itemState & ODS_FOCUS) {
        RECT focus{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        DrawFocusRect(dc, &focus);
    }
}

void OnCommand(BiquadDialog& d, int id, int code, LPARAM lParam) {
    if (id == ID_SHOW_BIQUAD) {
        // Posted by the voice edit dialog's biquad buttons; any other number is not a biquad.
        if (lParam != 0 && lParam != 1) return;
        const int partial = d.selectedPartial ? d.selectedPartial() : d.partial;
        Choose(d, partial, static_cast<int>(lParam));
        if (!d.placed) {
            PlaceBesideTheVoiceDialog(d);
            d.placed = true;
        }
        ShowWindow(d.window, SW_SHOW);
        SetWindowPos(d.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    if (id >= IDC_BQ_TYPE_FIRST && id < IDC_BQ_TYPE_FIRST + kTypeButtons) {
        if (code != BN_CLICKED) return;
        // Buttons and m_type differ in order at the end: button 5, Low Shelving, stores type 6,
        // and button 6 stores type 5.
        const int type = BiquadTypeOfButton(id - IDC_BQ_TYPE_FIRST);
        {
            const Kit::Transaction edit(d.kit, d.kit.SlotOf(d.voice));
            d.Current().m_type = static_cast<BiquadType>(type);
        }
        // The level grid lies in the background layer and depends on the type. The full repaint
        // with erase below removes the old level labels, which stand outside the plot.
        DrawBackground(d);
        InvalidateRect(d.window, nullptr, TRUE);
        return;
    }
    switch (id) {
    case IDC_BQ_PARTIAL:
        if (code == CBN_SELCHANGE)
            Choose(d, static_cast<int>(SendDlgItemMessageW(d.window, id, CB_GETCURSEL, 0, 0)), d.biquad);
        return;
    case IDC_BQ_BIQUAD1:
    case IDC_BQ_BIQUAD2:
        if (code == BN_CLICKED) Choose(d, d.partial, id == IDC_BQ_BIQUAD1 ? 0 : 1);
        return;
    case IDCANCEL:
        // Esc hides the dialog, as its close box does.
        ShowWindow(d.window, SW_HIDE);
        return;
    default:
        return;  // Enter (IDOK) does nothing
    }
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        BiquadDialog& d = *reinterpret_cast<BiquadDialog*>(lParam);
        d.window = dialog;
        for (int k = 1; k <= kPartialCount; ++k)
            SendDlgItemMessageW(dialog, IDC_BQ_PARTIAL, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>((L"P" + std::to_wstring(k)).c_str()));
        if (HWND placeholder = GetDlgItem(dialog, IDC_BQ_PLOT)) {
            GetWindowRect(placeholder, &d.plot);
            // Converts the rectangle from screen to client coordinates as two points, its top left
            // and bottom right corners.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&d.plot), 2);
        }
        d.font = MakeFont({L"ＭＳ ゴシック", L"MS Gothic"}, 10);
        // Until a biquad is shown the bars stand at 1 kHz, the lowest Q and 0 dB.
        ShowForm(d);
        SetWindowTextW(dialog, BiquadCaption(d.partial, d.biquad).c_str());
        SendDlgItemMessageW(dialog, IDC_BQ_PARTIAL, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    BiquadDialog* state = StateOf(dialog);
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no state yet and get the
    // default handling.
    if (!state) return FALSE;
    BiquadDialog& d = *state;
    switch (message) {
    case WM_COMMAND:
        OnCommand(d, LOWORD(wParam), HIWORD(wParam), lParam);
        return TRUE;
    // Follows the partial selected elsewhere, keeping the biquad number, and does not show a
    // hidden window.
    case kPartialSelectedMessage:
        Choose(d, static_cast<int>(lParam), d.biquad);
        return TRUE;
    case WM_HSCROLL:
        OnScroll(d, reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlID != IDC_BQ_BIQUAD1 && item.CtlID != IDC_BQ_BIQUAD2) return FALSE;
        DrawBiquadButton(d, item);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        // Covers a first paint that comes before any biquad has been chosen.
        if (!d.background) DrawBackground(d);
        PaintPlot(d, dc);
        PaintLabels(d, dc);
        EndPaint(dialog, &paint);
        return TRUE;
    }
    case WM_CLOSE:
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    case WM_NCDESTROY:
        // The pointer is cleared before the state is deleted, so a later lookup would find null
        // instead of freed memory.
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        delete state;
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// The state keeps references to kit and voice, so both must outlive the window. Returns null if
// the window cannot be created.
HWND CreateBiquadDialog(HINSTANCE resources, Kit& kit, VoiceParam& voice, HWND voiceDialog,
                        std::function<int()> selectedPartial) {
    std::unique_ptr<BiquadDialog> state(new BiquadDialog(kit, voice, voiceDialog, std::move(selectedPartial)));
    // Owned by the voice edit dialog: a click there (PLAY) must not bury it.
    HWND dialog = CreateDialogParamW(resources, MAKEINTRESOURCEW(IDD_BIQUAD), voiceDialog, &Procedure,
                                     reinterpret_cast<LPARAM>(state.get()));
    if (dialog) state.release();  // the window owns it now
    return dialog;
}
