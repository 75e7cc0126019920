/*
 * Turns mouse positions into edits of a break point list, and the list back into pixels, for a
 * canvas of fixed width and height. Each point holds its place twice: as curve values (m_sample,
 * m_x, m_y) and as the pixel bpPoint. Press and Drag set both from the cursor, while PlacePoints
 * recomputes bpPoint from the values. The column checks and CurvePixels read bpPoint alone, so
 * PlacePoints has to run first whenever the pixels no longer match the canvas.
 */
#include "editors/WaveShapingRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Scales curve input to m_sample and back; SampleOf and PixelOf must share it or points shift when
// placed again.
constexpr double kRate = 44100.0;

int SampleOf(double x) { return static_cast<int>(std::clamp(x, -1.0, 1.0) * kRate); }

}  // namespace

ShapingCanvas::ShapingCanvas(int width, int height) : m_width(width), m_height(height) {}

// With width 5, pixel 0 gives -0.8, pixel 2 gives 0 and pixel 4 gives 0.8. Divides by the width
// unchecked, so callers test Usable() first.
double ShapingCanvas::XOfPixel(int px) const { return (2.0 * px + 1.0) / m_width - 1.0; }

double ShapingCanvas::YOfPixel(int py) const { return 1.0 - (2.0 * py + 1.0) / m_height; }

PixelPoint ShapingCanvas::PixelOf(const ControlPoint& point) const {
    const double x = point.m_sample == 0 ? 0.00001 : point.m_sample / kRate;
    return WaveShaper::PixelOf(x, point.m_y, m_width, m_height);
}

void ShapingCanvas::PlacePoints(ControlPointList& list) const {
    if (!Usable()) return;
    list.PlacePoints([this](const ControlPoint& point) { return PixelOf(point); });
}

ControlPointPtr ShapingCanvas::Press(ControlPointList& list, PixelPoint cursor) const {
    if (!Usable()) return nullptr;
    if (ControlPointPtr hit = list.HitTest(cursor.x, cursor.y)) return hit;
    // Two points on one column would make a vertical step the table cannot hold.
    for (const ControlPointPtr& point : list.Points())
        if (point && point->bpPoint.x == cursor.x) return nullptr;
    ControlPoint drawn;
    // The new point keeps the cursor's own pixel instead of one recomputed from the truncated
    // sample.
    drawn.bpPoint = cursor;
    drawn.m_x = XOfPixel(cursor.x);
    drawn.m_sample = SampleOf(drawn.m_x);
    drawn.m_y = YOfPixel(cursor.y);
    return list.InsertPoint(drawn, nullptr, false);
}

void ShapingCanvas::Drag(ControlPointList& list, const ControlPointPtr& grabbed, PixelPoint cursor) const {
    if (!Usable() || !grabbed) return;
    const int index = list.IndexOf(grabbed);
    if (index < 0) return;
    const double x = XOfPixel(cursor.x);
    list.MoveTime(grabbed, SampleOf(x), cursor.x, x);
    list.MoveValue(grabbed, YOfPixel(cursor.y), cursor.y);
    // No point passes its neighbours: the curve stays a function of x.
    const ControlPoint& point = *grabbed;
    // `point` refers to the grabbed point itself, so the checks below see the column left by the
    // moves above.
    const int count = static_cast<int>(list.Points().size());
    const ControlPoint* previous = index > 0 ? list.Points()[index - 1].get() : nullptr;
    const ControlPoint* next = index + 1 < count ? list.Points()[index + 1].get() : nullptr;
    if (previous && point.bpPoint.x < previous->bpPoint.x)
        list.MoveTime(grabbed, previous->m_sample, previous->bpPoint.x, previous->m_x);
    // With the next point on column 50 and the cursor on 60, the point lands on 49, or on 50 if it
    // is the first.
    if (next && point.bpPoint.x > next->bpPoint.x)
        list.MoveTime(grabbed, next->m_sample, previous ? next->bpPoint.x - 1 : next->bpPoint.x, next->m_x);
}

bool ShapingCanvas::Remove(ControlPointList& list, PixelPoint cursor) const {
    if (!Usable()) return false;
    ControlPointPtr hit = list.HitTest(cursor.x, cursor.y);
    if (!hit || hit->bFixedX || hit->bFixedY) return false;
    list.DeletePoint(hit);
    return true;
}

std::vector<PixelPoint> ShapingCanvas::CurvePixels(const ControlPointList& list) const {
    std::vector<PixelPoint> pixels;
    if (!Usable()) return pixels;
    std::vector<PixelPoint> points;
    points.reserve(list.Points().size());
    for (const ControlPointPtr& point : list.Points())
        if (point) points.push_back(point->bpPoint);
    ShaperCurve curve;
    if (!ComputeShapingSpline(points, curve)) return pixels;
    pixels.reserve(curve.size());
    for (const ShaperCurveSample& sample : curve) {
        // Samples arrive in single precision and may overshoot the canvas; NaN goes to 0.
        const float x = std::isnan(sample.x) ? 0.0f : sample.x;
        const float y = std::isnan(sample.y) ? 0.0f : sample.y;
        pixels.push_back({static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(m_width - 1))),
                          static_cast<int>(std::clamp(y, 0.0f, static_cast<float>(m_height - 1)))});
    }
    return pixels;
}

std::wstring ShapingCanvas::ReadOut(PixelPoint cursor) const {
    if (!Usable()) return L"";
    // The cursor is not clamped: pixel 5 on a canvas 5 wide reads 1.200.
    double x = XOfPixel(cursor.x), y = YOfPixel(cursor.y);
    // A value that prints as zero reads 0.000, never -0.000.
    if (std::fabs(x) < 0.0005) x = 0.0;
    if (std::fabs(y) < 0.0005) y = 0.0;
    wchar_t text[64];
    std::swprintf(text, 64, L"X: %0.3lf, Y: %0.3lf", x, y);
    return text;
}

PointMarker MarkerOf(const ControlPoint& point) {
    // Tested before the role, so a fixed point of role 8 is green, not yellow.
    if (point.bFixedX || point.bFixedY) return PointMarker::Green;
    switch (point.Type) {
    case CP_ROLE_2:
        return PointMarker::Green;
    case CP_ROLE_NORMAL:
        return PointMarker::Cyan;
    case CP_ROLE_8:
        return PointMarker::Yellow;
    case CP_ROLE_32:
        return PointMarker::Red;
    case CP_ROLE_128:
        return PointMarker::Magenta;
    default:
        return PointMarker::None;
    }
}
