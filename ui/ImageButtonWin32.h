// Custom-drawn controls: a static control from a dialog template is subclassed, and the
// CustomComponent attached to it handles its messages. ImageButton is the film-strip knob of the
// main window.
#pragma once

#include "ui/KnobModel.h"
#include "ui/SubclassWin32.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>

class CGdiPlusBitmap;

// The base handles nothing: every message goes on to the control's own procedure.
class CustomComponent : public SubclassHandler {
public:
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return false;
    }
};

// Subclasses `window` and attaches the component, which is deleted after the window's
// WM_DESTROY. Returns the component, or null (and deletes it) when that is not possible. GUI
// thread.
CustomComponent* AttachComponent(HWND window, std::unique_ptr<CustomComponent> component);
// The component attached to a window, or none.
CustomComponent* FindComponent(HWND window);

// One row of the knob kind table: the film strip (none when its resource could not be loaded)
// and the size of one frame.
struct KnobImage {
    const CGdiPlusBitmap* image = nullptr;
    int frameWidth = 40;
    int frameHeight = 40;
    bool vertical = true;
};

// Sent to the knob's parent when a drag of the knob begins (wParam 1, before the press's report)
// and when it ends (wParam 0, after the last report); lParam is the knob's value message. A host
// records the reports in between as one gesture. Reports outside a drag (wheel) are gestures of
// their own.
constexpr UINT kKnobGestureMessage = WM_APP + 0x270;

class ImageButton : public CustomComponent {
public:
    ImageButton(HWND parent, int controlId, KnobKind kind, UINT message, const KnobImage& image);
    ~ImageButton() override;
    bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Shows a model value 0..1 (truncated percent). GUI thread and MIDI input thread: it only
    // writes the value and asks for a repaint.
    void SetValue(double fraction);
    // Shows a knob value 0..100 (clamped) as MIDI controllers set it. Any thread: it writes the
    // value and asks for a repaint, and never reports the value back to the parent.
    void ShowValue(int value);
    int Value() const { return m_value.load(std::memory_order_relaxed); }

    HWND m_parent = nullptr;
    HINSTANCE m_instance = nullptr;
    HWND m_window = nullptr;
    int m_width = 0, m_height = 0;
    int m_left = 0, m_top = 0;
    int m_controlId = 0;
    UINT m_message = 0;
    KnobKind m_kind = KnobKind::Level;
    std::atomic<int> m_value{0};
    int m_centreX = kKnobCentre, m_centreY = kKnobCentre;
    int m_minimum = kKnobMinimum, m_maximum = kKnobMaximum;
    double m_startAngle = kKnobStartAngle, m_travel = kKnobTravel;
    TOOLINFOW m_toolInfo{};
    HWND m_tooltip = nullptr;
    bool m_tooltipTracking = false;
    bool m_tooltipsEnabled = true;
    bool m_dragging = false;
    int m_wheelRemainder = 0;  // part of a step that high-resolution wheels have sent so far

private:
    void Paint();
    void EndDrag();
    void Repaint();
    void Report();
    void UpdateTooltip(POINT clientPoint);
    void HideTooltip();
    KnobImage m_image;
    std::wstring m_tooltipText;  // what the tooltip shows now
};

// Creates a knob on the static `controlId` of `parent`. The window owns the returned object.
ImageButton* CreateKnob(HWND parent, int controlId, KnobKind kind, UINT message, const KnobImage& image);
