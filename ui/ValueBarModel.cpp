/*
 * Converts mouse drags and wheel steps into new values for one bound double, and derives the bar's
 * text and filled area from it. Most kinds go through an integer position: input changes the
 * position, SetPosition clamps it and maps it to a value, and Write stores that value, inside a
 * kit edit when a kit is set. Detune skips positions and adds whole steps directly to the stored
 * value. The position is a cached copy, so Bind must run again after something else changes the
 * field. MouseMove has an effect only between MouseDown and the end of the drag.
 */
#include "ui/ValueBarModel.h"

#include "model/Diagnostics.h"
#include "model/Kit.h"
#include "ui/KnobModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Takes a long long so that callers can add offsets first and have the range checked before
// narrowing.
int ClampInt(long long value, int lowest, int highest) {
    if (value < lowest) return lowest;
    if (value > highest) return highest;
    return static_cast<int>(value);
}

// Rounds a finite double to the nearest whole number without overflowing an int.
long long RoundedWhole(double value) {
    if (!std::isfinite(value)) return 0;
    return std::llround(std::clamp(value, -1e9, 1e9));
}

// Pixels of `length` covered by `fraction` of it, clipped to 0..length.
int Covered(double fraction, int length) {
    // Non-finite fractions count as nothing covered, which lets Fill divide by a zero span or
    // height and still get an empty bar.
    if (!std::isfinite(fraction) || length <= 0) return 0;
    return ClampInt(RoundedWhole(fraction * length), 0, length);
}

std::wstring Format(const wchar_t* format, double value) {
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

}  // namespace

double BarMapping::operator()(double x) const {
    return exponential ? std::pow(10.0, scale * x + offset) : std::log10(x) * scale + offset;
}

const BarMapping& BarMapping::PositionToFrequency() {
    // Equal position steps multiply the frequency by equal factors: 0 gives 10 Hz, 100 about 264.6
    // Hz and 200 gives 7000 Hz.
    static const BarMapping mapping{
        (std::log10(kCutoffHighestHz) - std::log10(kCutoffLowestHz)) / kCutoffPositions,
        std::log10(kCutoffLowestHz), true};
    return mapping;
}

const BarMapping& BarMapping::FrequencyToPosition() {
    static const BarMapping mapping = [] {
        const double c = kCutoffPositions / (std::log10(kCutoffHighestHz) - std::log10(kCutoffLowestHz));
        return BarMapping{c, -c * std::log10(kCutoffLowestHz), false};
    }();
    return mapping;
}

double CutoffFrequencyFromPosition(int position) {
    return BarMapping::PositionToFrequency()(ClampInt(position, 0, kCutoffPositions));
}

int CutoffPositionFromFrequency(double frequency) {
    // Must precede the mapping, which takes a logarithm.
    if (!std::isfinite(frequency) || frequency <= 0.0) return 0;
    const double position = BarMapping::FrequencyToPosition()(frequency);
    // The two mappings are inverse only up to rounding: 7000 Hz comes back as 199.99999999999997,
    // which plain truncation would turn into 199.
    return ClampInt(static_cast<long long>(std::floor(std::clamp(position, -1.0, 1e6) + 1e-9)), 0,
                    kCutoffPositions);
}

// 0.75 gives 75 and so "R25"; a non-finite value rounds to 0 and reads "L0".
std::wstring PanText(double value) {
    // Rounded, not truncated: the bar writes position x 0.01, and 0.29 x 100 is 28.999...
    const int c = ClampInt(RoundedWhole(value * 100.0), 0, kBarPositions);
    wchar_t text[16];
    if (c < 50)
        std::swprintf(text, 16, L"L%d", c);
    else if (c == 50)
        std::swprintf(text, 16, L"Cent");
    else
        std::swprintf(text, 16, L"R%d", c - 50);
    return text;
}

ValueBarModel::ValueBarModel(BarKind kind, double minimum, double maximum, double* target, std::wstring label)
    : m_kind(kind), m_minimum(minimum), m_maximum(maximum), m_label(std::move(label)) {
    Bind(target);
}

// Ends any drag and drops the wheel remainder, so that neither carries over to the new field. The
// field itself is only read: a value between two positions stays as it is until the next input.
void ValueBarModel::Bind(double* target) {
    m_target = target;
    m_dragging = false;
    m_wheelRemainder = 0;
    m_position = m_kind == BarKind::Detune ? 0 : PositionFromValue(Value());
}

double ValueBarModel::Value() const {
    if (!m_target || !std::isfinite(*m_target)) return 0.0;
    return *m_target;
}

int ValueBarModel::PositionFromValue(double value) const {
    switch (m_kind) {
    case BarKind::Fraction:
    case BarKind::Pan:
        return ClampInt(RoundedWhole(value * 100.0), 0, kBarPositions);
    case BarKind::Ranged: {
        // For a range of 0.1 to 10 the step is 0.099, so 1.0 lands on position 9. The check below
        // avoids dividing by zero when both limits are equal.
        const double step = (m_maximum - m_minimum) / kBarPositions;
        return step > 0 ? ClampInt(RoundedWhole((value - m_minimum) / step), 0, kBarPositions) : 0;
    }
    case BarKind::Cutoff:
        return CutoffPositionFromFrequency(value);
    case BarKind::Detune:
        break;
    }
    return 0;
}

double ValueBarModel::ValueFromPosition(int position) const {
    switch (m_kind) {
    case BarKind::Ranged:
        return m_minimum + position * (m_maximum - m_minimum) / kBarPositions;
    case BarKind::Cutoff:
        return CutoffFrequencyFromPosition(position);
    default:
        // Serves Fraction and Pan; Detune never reaches this because its input goes through
        // SetDetune.
        return position * 0.01;
    }
}

// Snaps the field to the position grid: a fraction of 0.296 binds to 30, and one step up stores
// 0.31. The position moves even when no target is bound.
void ValueBarModel::SetPosition(long long position) {
    m_position = ClampInt(position, 0, MaximumPosition());
    const double value = ValueFromPosition(m_position);
    Write(value);
    if (m_kind == BarKind::Cutoff) DebugTrace("Value: %d, Freq: %f\n", m_position, value);
}

// Drops decimals toward zero before clamping, so -3.7 becomes -3.
void ValueBarModel::SetDetune(double value) {
    const double whole = std::trunc(std::isfinite(value) ? value : 0.0);
    Write(std::clamp(whole, m_minimum, m_maximum));
}

void ValueBarModel::Write(double value) {
    if (!m_target) return;
    if (m_kit) {
        m_kit->Edit(m_slot, [&] { *m_target = value; });
    } else {
        *m_target = value;
    }
}

void ValueBarModel::MouseDown(int x, int y) {
    m_dragging = true;
    m_lastX = x;
    // The anchor means different things by kind: a cursor row for Detune, the starting position
    // for the others. Pan uses m_lastX instead.
    m_anchor = m_kind == BarKind::Detune ? y : m_position;
}

// Returns true for every move during a drag, even if clamping leaves the value unchanged.
bool ValueBarModel::MouseMove(int x, int y) {
    if (!m_dragging) return false;
    switch (m_kind) {
    case BarKind::Detune:
        // Moving up raises the value: from y 30 to 27 adds 3. The anchor follows the cursor even
        // at a limit, so turning back takes effect on the next pixel.
        SetDetune(Value() + (static_cast<double>(m_anchor) - y));
        m_anchor = y;
        break;
    case BarKind::Pan:
        // From the shown value, rounded like its text, so that every pixel moves one step.
        SetPosition(RoundedWhole(Value() * 100.0) + (static_cast<long long>(x) - m_lastX));
        m_lastX = x;
        break;
    default:
        // Measured from the control's top edge, not from where the button went down.
        SetPosition(static_cast<long long>(m_anchor) - y);
        break;
    }
    return true;
}

void ValueBarModel::Wheel(int wheelDelta, bool shift) {
    const int step = KnobWheelStep(wheelDelta, shift, m_wheelRemainder);
    // A partial notch stays in the remainder and writes nothing, so it cannot snap the field to
    // the grid.
    if (step == 0) return;
    if (m_kind == BarKind::Detune)
        SetDetune(Value() + step);
    else
        SetPosition(static_cast<long long>(m_position) + step);
}

std::wstring ValueBarModel::Text() const {
    switch (m_kind) {
    case BarKind::Fraction:
        return Format(L"%1.2f", Value());
    case BarKind::Ranged:
        return Format(L"%2.1f", Value());
    case BarKind::Pan:
        return PanText(Value());
    case BarKind::Detune: {
        wchar_t text[16];
        // Clamped before the cast, since the field may hold a number too large for an integer;
        // decimals are cut as in SetDetune.
        std::swprintf(text, 16, L"%3d",
                      ClampInt(static_cast<long long>(std::trunc(std::clamp(Value(), -1e9, 1e9))),
                               static_cast<int>(m_minimum), static_cast<int>(m_maximum)));
        return text;
    }
    case BarKind::Cutoff:
        return m_label + L"\r\n" + Format(L"%5.0f", Value());
    }
    return L"";
}

// Cutoff is drawn from the cached position, which keeps its fill logarithmic; the other kinds read
// the field directly.
BarRect ValueBarModel::Fill(int width, int height) const {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const double span = m_maximum - m_minimum;
    switch (m_kind) {
    case BarKind::Pan:
        return {0, 0, Covered(Value() / span, width), height};
    case BarKind::Detune: {
        const int centre = height / 2;
        const double length = Value() / span * height;
        // The span covers both directions, so the full limit fills one half. At height 100, a
        // value of 50 fills rows 25 to 50, above the centre. With an odd height of 101, a value of
        // 100 rounds to 51 rows over a centre of 50, hence the clip at 0.
        if (length >= 0) return {0, std::max(0, centre - Covered(length / height, height)), width, centre};
        return {0, centre, width, std::min(height, centre + Covered(-length / height, height))};
    }
    case BarKind::Cutoff:
        return {0, height - Covered(static_cast<double>(m_position) / kCutoffPositions, height), width, height};
    default:
        // Fills from the bottom up: 0.25 of a span of 1 in a height of 40 puts the top at 30.
        return {0, height - Covered(Value() / span, height), width, height};
    }
}
