// Value logic of the main window's knobs, apart from any window: how a cursor position or a
// wheel notch becomes a value, and what the tooltip says. The window code only calls these.
#pragma once

#include <string>

enum class KnobKind { Level = 0, Pan = 1, Master = 2 };

constexpr int kKnobMinimum = 0;
constexpr int kKnobMaximum = 100;
constexpr int kKnobFrames = 101;       // one film-strip frame per value
constexpr int kKnobCentre = 20;        // client pixels, every kind
constexpr double kKnobStartAngle = 140.0;
constexpr double kKnobTravel = 280.0;

int ClampKnobValue(long long value);

// Value for a cursor at client (x, y) while dragging: the angle around the centre, with 0 at
// 40 degrees below the left horizontal, clockwise over the top to 100 at 60 degrees below the
// right horizontal. Straight up gives 46, the right horizontal 79, the centre itself 0.
int KnobValueFromPoint(int x, int y, int centreX = kKnobCentre, int centreY = kKnobCentre);

// Change for one wheel message: delta / 120 (one notch = 1), or delta / 12 with Shift.
int KnobWheelStep(int wheelDelta, bool shift);
// The same for a run of wheel messages: what a message leaves over (high-resolution wheels send
// deltas below 120) is kept in `remainder` and counts towards the next one. A turn the other
// way drops it. `remainder` starts at 0.
int KnobWheelStep(int wheelDelta, bool shift, int& remainder);

// Value shown for a model value 0..1 (levels, pans, master): truncated percent, clamped.
int KnobValueFromFraction(double fraction);

// Tooltip text: "L%d" / "Cent" / "R%d" for pan knobs, "%d" for the others.
std::wstring KnobTooltipText(KnobKind kind, int value);
