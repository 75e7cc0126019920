// The voice edit dialog's custom controls: the value bars (`BarControl`, `DetuneBar`,
// `CutoffBar`) on subclassed template statics, the small bitmap buttons that open the editor
// windows, and the drawing of the owner-drawn S/M (solo/mute) buttons. The value logic lives in
// ui/ValueBarModel; these classes forward mouse and wheel messages to it and paint what it says.
#pragma once

#include "ui/ImageButtonWin32.h"
#include "ui/ValueBarModel.h"

#include <windows.h>

#include <functional>
#include <string>

constexpr COLORREF kBarGreen = RGB(0, 255, 127);
constexpr COLORREF kDetuneTickRed = RGB(255, 0, 0);

// A value bar on a bordered static control of a dialog template (it takes the mouse itself, with
// or without SS_NOTIFY). It writes its target field (in an edit of the kit once WritesInto named
// one) and sends nothing to its parent.
// GUI thread only.
class BarControl : public CustomComponent {
public:
    BarControl(HWND window, BarKind kind, double minimum, double maximum, double* target, std::wstring label = L"");
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Re-points the bar to another field (a partial switch, a copy onto the shown partial),
    // takes its position from that field and repaints.
    void Bind(double* target);
    // Takes the position from the field again and repaints, after something else wrote the
    // field (a copy onto the shown partial, a type change that zeroes the level): the next
    // wheel step or drag then starts from the new value, not from the old position.
    void Refresh() { Bind(m_model.Target()); }
    void WritesInto(Kit* kit, int slot) { m_model.WritesInto(kit, slot); }
    const ValueBarModel& Model() const { return m_model; }
    HWND Window() const { return m_window; }

private:
    void Paint();
    void RepaintNow();
    HWND m_window;
    ValueBarModel m_model;
};

// The centre-zero detune bar, -100..100 cents in whole numbers.
class DetuneBar : public BarControl {
public:
    DetuneBar(HWND window, double* target) : BarControl(window, BarKind::Detune, -kDetuneLimit, kDetuneLimit, target) {}
};

// The logarithmic cutoff offset bar, 10..7000 Hz, labelled "Cutoff\r\noffset".
class CutoffBar : public BarControl {
public:
    CutoffBar(HWND window, double* target)
        : BarControl(window, BarKind::Cutoff, kCutoffLowestHz, kCutoffHighestHz, target, L"Cutoff\r\noffset") {}
};

// Attach a bar to the static `controlId` of `dialog`. Each returns the bar (owned by the control
// window, freed when it is destroyed), or null when there is no such control or it is subclassed
// already. GUI thread.
BarControl* CreateFractionBar(HWND dialog, int controlId, double* target);
BarControl* CreateRangedBar(HWND dialog, int controlId, double minimum, double maximum, double* target);
BarControl* CreateResonanceBar(HWND dialog, int controlId, double* target);
BarControl* CreatePanBar(HWND dialog, int controlId, double* target);
DetuneBar* CreateDetuneBar(HWND dialog, int controlId, double* target);
CutoffBar* CreateCutoffBar(HWND dialog, int controlId, double* target);
// The bar attached to a control window, or null.
BarControl* FindBar(HWND control);

// A small push button that shows a bitmap and acts when the mouse button is released over it
// after being pressed on it (or anywhere: it has the mouse captured meanwhile). The bitmap is
// loaded once, when the button is attached, and deleted with it. GUI thread.
class SmallBitmapButton : public CustomComponent {
public:
    SmallBitmapButton(HWND window, HINSTANCE resources, int bitmapId, std::function<void()> action);
    ~SmallBitmapButton() override;
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    bool Pressed() const { return m_pressed; }
    // The bitmap, loaded once when the button was attached; null when the resource is missing.
    HBITMAP Bitmap() const { return m_bitmap; }
    // Replaces the action (a dialog that re-creates its editors).
    void SetAction(std::function<void()> action) { m_action = std::move(action); }

private:
    void Paint();
    void SetPressed(bool pressed);
    HWND m_window;
    HBITMAP m_bitmap = nullptr;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    bool m_pressed = false;
    std::function<void()> m_action;
};

// Attaches a small bitmap button to the button `controlId` of `dialog`; the bitmap comes from
// `resources` (the program's module; IDB_ENVELOPE_BUTTON or IDB_WAVE_SHAPING_BUTTON, 32 x 32,
// black on white, white drawn transparent). Null when there is no such control.
SmallBitmapButton* CreateSmallBitmapButton(HWND dialog, int controlId, HINSTANCE resources, int bitmapId,
                                           std::function<void()> action);

// Solo and mute buttons are owner-drawn; the dialog keeps their state and draws them from
// WM_DRAWITEM with these.
enum class SoloMuteButton { Solo, Mute };
constexpr COLORREF kSoloLit = RGB(204, 167, 65);
constexpr COLORREF kMuteLit = RGB(255, 0, 0);
// The fill colour: lit S or M, else the button face colour.
COLORREF SoloMuteColour(SoloMuteButton button, bool lit);
// Draws the item: fill, raised frame (white top and left, black bottom and right, grey one pixel
// inside at the bottom and right), and the button's caption centred in the rectangle shrunk by 4.
void DrawSoloMuteButton(const DRAWITEMSTRUCT& item, SoloMuteButton button, bool lit);
