/*
 * Turns cursor positions, wheel deltas and model fractions into knob values from 0 to 100, and
 * values into tooltip text. It keeps no state: the wheel remainder belongs to the caller.
 */
#include "ui/KnobModel.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
}

int ClampKnobValue(long long value) {
    if (value < kKnobMinimum) return kKnobMinimum;
    if (value > kKnobMaximum) return kKnobMaximum;
    return static_cast<int>(value);
}

int KnobValueFromPoint(int x, int y, int centreX, int centreY) {
    if (x == centreX && y == centreY) return kKnobMinimum;
    // Right of the centre the angle runs 130..310 degrees, left of it (and on the vertical)
    // -50..130; atan2 gives the same angles as the quotient form without dividing by zero.
    double angle;
    // Straight up takes the left branch: 90 + 40 = 130 degrees, and 100 * 130 / 280 rounds to 46.
    // Straight down gives -50, clamped to 0, while just right of it is near 310, clamped to 100.
    if (x > centreX)
        angle = std::atan2(y - centreY, x - centreX) * kDegreesPerRadian + 360.0 - kKnobStartAngle;
    else
        angle = std::atan2(centreY - y, centreX - x) * kDegreesPerRadian + (180.0 - kKnobStartAngle);
    return ClampKnobValue(std::lround((kKnobMaximum - kKnobMinimum) * angle / kKnobTravel));
}

int KnobWheelStep(int wheelDelta, bool shift) { return shift ? wheelDelta / 12 : wheelDelta / 120; }

int KnobWheelStep(int wheelDelta, bool shift, int& remainder) {
    if ((remainder > 0 && wheelDelta < 0) || (remainder < 0 && wheelDelta > 0)) remainder = 0;
    const int unit = shift ? 12 : 120;
    const int total = remainder + wheelDelta;
    const int step = total / unit;
    // Kept in raw delta units with its sign: three deltas of 50 give steps 0, 0, 1 and leave 30.
    remainder = total - step * unit;
    return step;
}

int KnobValueFromFraction(double fraction) {
    if (!std::isfinite(fraction)) return kKnobMinimum;
    double percent = fraction * 100.0;
    // The limits are tested before the cast, since converting an out-of-range double to int is
    // undefined.
    if (percent <= kKnobMinimum) return kKnobMinimum;
    if (percent >= kKnobMaximum) return kKnobMaximum;
    return static_cast<int>(percent);
}

std::wstring KnobTooltipText(KnobKind kind, int value) {
    wchar_t text[16];
    if (kind != KnobKind::Pan)
        std::swprintf(text, 16, L"%d", value);
    else if (value < 50)
        std::swprintf(text, 16, L"L%d", value);
    else if (value == 50)
        std::swprintf(text, 16, L"Cent");
    else
        std::swprintf(text, 16, L"R%d", value - 50);
    return text;
}
