// What the wave shaping editor decides, apart from any window: where a break point of the
// shaping curve sits on the editor's canvas and back, adding, dragging and deleting points with
// the mouse, the curve as drawn (the engine's own spline), the read-out line and the marker of
// a point. The Win32 editor only passes mouse positions in and pixels out.
//
// Threads: GUI thread only; the callers hold the kit lock around every call that changes a list.
#pragma once

#include "engine/WaveShaper.h"
#include "model/ControlPointList.h"

#include <string>
#include <vector>

// The editor's canvas is this size and never changes, so the shaping table the engine builds
// never depends on the state of a window.
constexpr int kShapingCanvasSize = ShaperCanvasSize::kDefault;

class ShapingCanvas {
public:
    explicit ShapingCanvas(int width = kShapingCanvasSize, int height = kShapingCanvasSize);

    // A canvas below 2 x 2 pixels maps nothing: the callers keep what they had.
    bool Usable() const { return m_width >= 2 && m_height >= 2; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Curve input and output at a pixel. A pixel stands for the value at its centre, so that a
    // value taken from a pixel maps back to that same pixel and the middle pixel of an odd
    // canvas reads 0.
    double XOfPixel(int px) const;
    double YOfPixel(int py) const;
    // Pixel of a point: its input from m_sample (0.00001 for 0), its output m_y, truncated.
    PixelPoint PixelOf(const ControlPoint& point) const;
    // Every point's bpPoint from the model (after a partial switch or a resize).
    void PlacePoints(ControlPointList& list) const;

    // Left button down at the cursor: the hit point, or a new point there (undo step recorded,
    // list sorted), or none when the cursor lies on the pixel column of an existing point.
    ControlPointPtr Press(ControlPointList& list, PixelPoint cursor) const;
    // The grabbed point follows the cursor where it is not fixed and stays between its
    // neighbours: not left of the previous point's column (it takes that point's input) and
    // one column left of the next point (taking its input); the first point stops on the
    // second point's column.
    void Drag(ControlPointList& list, const ControlPointPtr& grabbed, PixelPoint cursor) const;
    // Right button down: removes the hit point unless it is fixed either way. True when a point
    // went (undo step recorded).
    bool Remove(ControlPointList& list, PixelPoint cursor) const;

    // The curve as drawn: 100 samples of the engine's spline through the points' bpPoint,
    // within the canvas; empty for fewer than two distinct points.
    std::vector<PixelPoint> CurvePixels(const ControlPointList& list) const;
    // "X: %0.3lf, Y: %0.3lf" of the cursor.
    std::wstring ReadOut(PixelPoint cursor) const;

private:
    int m_width;
    int m_height;
};

// Marker of a break point, as in every curve editor: green for a point fixed either way and for
// role 2, cyan for 4, yellow for 8, red for 32, magenta for 128; none for other roles.
enum class PointMarker { None, Green, Cyan, Yellow, Red, Magenta };
PointMarker MarkerOf(const ControlPoint& point);
