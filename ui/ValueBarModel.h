// Value logic of the voice edit dialog's value bars, apart from any window: how cursor moves and
// wheel notches become positions and values, what a bar shows and how much of it is green. The
// Win32 bars (ui/ValueBarsWin32) only forward their messages here and paint what this says.
#pragma once

#include <string>

class Kit;

// Fraction, Ranged and Pan are the kinds of `BarControl`; Detune is the `DetuneBar`, Cutoff the
// `CutoffBar`.
enum class BarKind { Fraction, Ranged, Pan, Detune, Cutoff };

constexpr int kBarPositions = 100;     // `BarControl` positions 0..100
constexpr int kCutoffPositions = 200;  // `CutoffBar` positions 0..200
constexpr double kCutoffLowestHz = 10.0;
constexpr double kCutoffHighestHz = 7000.0;
constexpr double kDetuneLimit = 100.0;
constexpr double kResonanceMinimum = 0.1;
constexpr double kResonanceMaximum = 10.0;

// One logarithmic mapping of the cutoff bar, y = 10^(scale * x + offset) or
// y = log10(x) * scale + offset. Both instances are built once, on first use.
struct BarMapping {
    double scale = 1.0;
    double offset = 0.0;
    bool exponential = true;
    double operator()(double x) const;

    static const BarMapping& PositionToFrequency();
    static const BarMapping& FrequencyToPosition();
};

double CutoffFrequencyFromPosition(int position);
// The position a stored frequency binds to: truncated, except that a frequency the bar itself
// wrote (its position's own frequency, give or take rounding) gives that position back.
// Frequencies at or below 0, and non-finite ones, give 0; the result is clamped to 0..200.
int CutoffPositionFromFrequency(double frequency);

// Client-area rectangle (left, top, right, bottom; right and bottom excluded).
struct BarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BarRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The state record of one bar. GUI thread only: it reads the kit's field in place and writes it
// in a transaction of the kit (WritesInto), so that a note-on never copies a half-made edit.
class ValueBarModel {
public:
    // `label` is shown by cutoff bars only. The target may be null (an unbound bar shows 0 and
    // edits nothing); it is bound at once.
    ValueBarModel(BarKind kind, double minimum, double maximum, double* target, std::wstring label = L"");

    // Re-points the bar to another field (another partial) and takes its position from that
    // field's value: the rounded inverse of the value mapping, so that binding and then one
    // step moves exactly one step from the stored value.
    void Bind(double* target);
    // The kit and slot whose voice holds the targets: every write is then an edit of that slot.
    // Without a kit the bar edits a field of its own (nothing else reads it).
    void WritesInto(Kit* kit, int slot) {
        m_kit = kit;
        m_slot = slot;
    }

    // Cursor positions are signed client coordinates: with the mouse captured, a cursor above
    // or left of the control has negative coordinates.
    void MouseDown(int x, int y);
    // True when the bar changed its target (and wants a repaint at once).
    bool MouseMove(int x, int y);
    void MouseUp() { m_dragging = false; }
    // The mouse went to another window in the middle of a drag.
    void CancelDrag() { m_dragging = false; }
    // One wheel message; deltas below a notch (high-resolution wheels) add up across messages.
    void Wheel(int wheelDelta, bool shift);

    // The value the bar shows: its field's value (0 when unbound or not finite).
    double Value() const;
    std::wstring Text() const;
    // The green part of a client area of the given size, clipped to it. Empty when nothing is
    // green.
    BarRect Fill(int width, int height) const;

    BarKind Kind() const { return m_kind; }
    int Position() const { return m_position; }
    bool Dragging() const { return m_dragging; }
    double* Target() const { return m_target; }
    const std::wstring& Label() const { return m_label; }

private:
    int MaximumPosition() const { return m_kind == BarKind::Cutoff ? kCutoffPositions : kBarPositions; }
    int PositionFromValue(double value) const;
    double ValueFromPosition(int position) const;
    void SetPosition(long long position);
    void SetDetune(double value);
    void Write(double value);

    BarKind m_kind;
    double m_minimum;
    double m_maximum;
    double* m_target = nullptr;
    Kit* m_kit = nullptr;
    int m_slot = 0;
    std::wstring m_label;
    bool m_dragging = false;
    int m_anchor = 0;  // position at mouse-down; detune: the last cursor y
    int m_lastX = 0;   // pan: the last cursor x
    int m_position = 0;
    int m_wheelRemainder = 0;
};

// Text of a pan value 0..1: "L0".."L49", "Cent", "R1".."R50" (rounded percent, clamped).
std::wstring PanText(double value);
