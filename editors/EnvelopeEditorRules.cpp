/*
 * Maps envelope control points to pixels and back for a plot with a time axis and a linear or
 * logarithmic value axis, and turns mouse input into edits of a point list. PaneMapping::Update
 * must succeed first: it stores the plot size, time scale, scroll offset and value range that axis
 * lines, curves, markers, readouts and editing then share, so a drawn position and a clicked one
 * agree. EditSession carries only the grabbed point and its time limits from MouseDown through
 * MouseMove to MouseUp. The points themselves stay in the ControlPointList handed to each call.
 */
#include "editors/EnvelopeEditorRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace envelope {

namespace {

// Floor for values whose logarithm is taken in SegmentValue, and the least value a linear plot can
// return from YToValue.
constexpr double kSmallestValue = 0.00001;
// Pixel positions are ints; values far off the plot (a tiny value on a log axis, a time far
// beyond the scale) are held at a distance that GDI still draws and clips correctly.
constexpr double kPixelLimit = 100000.0;

// NaN needs its own test because std::clamp passes it through and std::lround has no defined
// result for it. Infinities are caught by the clamp.
int ToPixel(double value) {
    if (!(value == value)) return 0;  // NaN
    return static_cast<int>(std::lround(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

// The format must consume exactly one double. Output is cut to 63 characters, and widening each
// char on its own is enough for the ASCII these formats produce.
std::wstring Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The tolerance is relative, so it works alike for 0.001 and 10000, but zero is near only to zero.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

// Rows must stay ordered from short to long, since WheelTimeScale steps through them by index. The
// second number is the span in seconds, and the third divides it into four or five grid steps.
const std::array<TimeScale, kTimeScaleCount> kTimeScales = {{
    {L"0.5ms", 0.0005, 0.0001},
    {L"1ms", 0.001, 0.0002},
    {L"2ms", 0.002, 0.0005},
    {L"5ms", 0.005, 0.001},
    {L"10ms", 0.01, 0.002},
    {L"20ms", 0.02, 0.005},
    {L"50ms", 0.05, 0.01},
    {L"0.1s", 0.1, 0.02},
    {L"0.2s", 0.2, 0.05},
    {L"0.5s", 0.5, 0.1},
    {L"1s", 1.0, 0.2},
    {L"2s", 2.0, 0.5},
    {L"5s", 5.0, 1.0},
    {L"10s", 10.0, 2.0},
}};

const std::array<RangeEntry, 4> kUpperTopEntries = {{{L"10", 10.0}, {L"100", 100.0}, {L"1k", 1000.0}, {L"10k", 10000.0}}};
const std::array<RangeEntry, 3> kUpperBottomEntries = {{{L"0.01", 0.01}, {L"0.1", 0.1}, {L"1", 1.0}}};
const std::array<RangeEntry, 3> kLowerTopEntries = {{{L"1", 1.0}, {L"2", 2.0}, {L"10", 10.0}}};
const std::array<RangeEntry, 6> kLowerBottomEntries = {
    {{L"1E-5", 0.00001}, {L"0.0001", 0.0001}, {L"0.001", 0.001}, {L"0.01", 0.01}, {L"0.1", 0.1}, {L"0.5", 0.5}}};

// Starting at zero makes an empty list, or one with only negative values, return 0.
double HighestValue(const ControlPointList& list) {
    double highest = 0.0;
    for (const ControlPointPtr& point : list.Points())
        if (point && point->m_y > highest) highest = point->m_y;  // NaN never compares greater
    return highest;
}

int ClampTimeScaleIndex(int index) { return std::clamp(index, 0, kTimeScaleCount - 1); }

// Only the sign of the delta counts, so a delta of 240 moves one entry just as 120 does. Scrolling
// down selects a shorter span, and at either end the index stays put.
int WheelTimeScale(int index, int wheelDelta) {
    if (wheelDelta < 0) return ClampTimeScaleIndex(index - 1);
    if (wheelDelta > 0) return ClampTimeScaleIndex(index + 1);
    return ClampTimeScaleIndex(index);
}

// Decimals follow the grid step of the scale. The comparisons are strict, so the 2 s scale still
// gets one decimal for its 0.5 s steps, while 5 s with whole-second steps gets none.
std::wstring TimeAxisLabel(double scaleSeconds, double seconds) {
    const char* format = scaleSeconds > 2.0    ? "%1.0lf"
                         : scaleSeconds > 0.2  ? "%1.1lf"
                         : scaleSeconds > 0.02 ? "%1.2lf"
                         : scaleSeconds > 0.002 ? "%1.3lf"
                                                : "%1.4lf";
    return Format(format, seconds);
}

int ClampScrollPosition(int position) { return std::clamp(position, 0, kScrollLastPosition); }

// Adding a half before the truncating cast rounds to the nearest block for samples of zero or
// more: 2.6 blocks become 3.
int BlockIndex(double samples) { return static_cast<int>(samples / kBlockSamples + 0.5); }

// ---- PaneMapping ----

bool PaneMapping::Update(int clientWidth, int clientHeight, double scaleSeconds, int offset, const ValueRange& range) {
    const int width = clientWidth - kPlotLeft - kPlotRightMargin;
    const int height = clientHeight - kPlotTop - kPlotBottomMargin;
    // A refused update returns before any member is written, so the mapping keeps its former
    // geometry and validity.
    if (width < 2 || height < 2) return false;
    // The negated comparisons also reject NaN. They rule out the zero divisions and the logarithm
    // of a nonpositive bound that the conversions below would otherwise meet.
    if (!(scaleSeconds > 0.0) || !(range.hi > range.lo) || (range.logarithmic && !(range.lo > 0.0))) return false;
    m_width = width;
    m_height = height;
    m_scale = scaleSeconds;
    m_samplesPerPixel = scaleSeconds * kEngineRate / width;
    m_offset = offset;
    m_range = range;
    m_valid = true;
    return true;
}

bool PaneMapping::InsidePlot(int x, int y) const {
    return x >= kPlotLeft && x <= PlotRight() && y >= kPlotTop && y <= PlotBottom();
}

// m_offset is the sample at the plot's left edge. The result is neither rounded nor clamped, so it
// may lie outside the plot.
double PaneMapping::SampleToX(double sample) const { return (sample - m_offset) / m_samplesPerPixel + kPlotLeft; }

double PaneMapping::ValueToY(double value) const {
    const double h = m_height;
    if (m_range.logarithmic) {
        // Zero and negative values have no logarithm; this floor gives them a finite row far below
        // the plot.
        const double v = std::max(value, 1e-300);
        // Rows grow downwards, so lo lands on the bottom edge and hi on kPlotTop. With a range of
        // 0.01 to 100, the value 1 has a share of (0 + 2) / 4 and sits halfway.
        return h + kPlotTop - (std::log10(v) - std::log10(m_range.lo)) * h / (std::log10(m_range.hi) - std::log10(m_range.lo));
    }
    return (1.0 - (value - m_range.lo) / (m_range.hi - m_range.lo)) * h + kPlotTop;
}

bool PaneMapping::YToValue(int y, double& value) const {
    const double h = m_height;
    if (m_range.logarithmic) {
        const int b = y - kPlotTop;
        // Rows off a logarithmic plot are refused, whereas the linear branch below clamps them to
        // the nearest edge and succeeds.
        if (b < 0 || b > m_height) return false;
        const double lo = std::log10(m_range.lo), hi = std::log10(m_range.hi);
        // With a range of 1 to 1000 and a height of 300, row b = 100 gives 200 / 300 * 3 = 2, thus
        // the value 100.
        value = std::pow(10.0, (h - b) / h * (hi - lo) + lo);
        return true;
    }
    // The exact inverse of ValueToY, so a clicked point lands under the cursor whatever the
    // bottom bound.
    const double u = std::clamp(static_cast<double>(m_height - y + kPlotTop), 0.0, h);
    // With a bottom bound of 0 the lowest row would yield 0; it is raised so that the value always
    // has a logarithm.
    value = std::max(m_range.lo + u / h * (m_range.hi - m_range.lo), kSmallestValue);
    return true;
}

double PaneMapping::XToSeconds(int x) const {
    // A cursor in the margins reads the time of the nearest plot edge.
    const double column = std::clamp(x - kPlotLeft, 0, m_width);
    return (column * m_samplesPerPixel + m_offset) / kEngineRate;
}

int PaneMapping::XToStoredSample(int x) const {
    // The result is always a multiple of kBlockSamples: a column 2.6 blocks after time zero stores
    // three blocks. Columns are not limited to the plot, so one left of time zero gives a negative
    // sample, which MouseMove has to check for. The clamp bounds the block count before it is cast
    // to int.
    const double inner = std::trunc((x - kPlotLeft) * m_samplesPerPixel);
    const double blocks = std::round((inner + m_offset) / kBlockSamples);
    return static_cast<int>(std::clamp(blocks, -1e8, 1e8)) * kBlockSamples;
}

// ---- Axes ----

namespace {

std::wstring DecadeLabel(double value, bool upperPane) {
    if (upperPane) {
        if (Near(value, 10000.0)) return L"10k";
        if (Near(value, 1000.0)) return L"1k";
        // The margin accepts a decade that repeated multiplication left slightly under 1. The
        // width of three pads 1 and 10 with spaces to match 100.
        if (value >= 1.0 - 1e-9) return Format("%3.0lf", value);
        return Format("%1.2lf", value);
    }
    // Two decimals would show 0.001 as 0.00, so values from there down use exponent form.
    if (value <= 0.001 * (1.0 + 1e-9)) return Format("%1.0E", value);
    return Format("%1.2lf", value);
}

// Each case equals a tenth of the top bound, as does the fallback: a top of 2 gives steps of 0.2.
// The bottom bound plays no part in the step.
double LinearStep(double top) {
    if (Near(top, 1.0)) return 0.1;
    if (Near(top, 10.0)) return 1.0;
    if (Near(top, 100.0)) return 10.0;
    if (Near(top, 1000.0)) return 100.0;
    if (Near(top, 10000.0)) return 1000.0;
    if (Near(top, 20000.0)) return 2000.0;
    return top / 10.0;
}

}  // namespace

std::vector<AxisLine> ValueAxisLines(const PaneMapping& mapping, bool upperPane) {
    std::vector<AxisLine> lines;
    if (!mapping.Valid()) return lines;
    const ValueRange& r = mapping.Range();
    if (r.logarithmic) {
        // Decades from the one holding the bottom bound (0.5 starts at 0.1) up to the top bound.
        double decade = std::pow(10.0, std::floor(std::log10(r.lo) + 1e-9));
        // The margin on the top bound absorbs the rounding gathered by multiplying up from the
        // first decade, which could otherwise drop the last one.
        for (int guard = 0; guard < 40 && decade <= r.hi * (1.0 + 1e-9); ++guard, decade *= 10.0) {
            // For 0.5 to 2, the decade 0.1 contributes 0.5 to 0.9 as plain lines, and the decade 1
            // contributes 1, solid and labelled, and 2, solid as the top bound but without a
            // label.
            for (int c = 1; c <= 9; ++c) {
                const double v = c * decade;
                if (v < r.lo * (1.0 - 1e-9) || v > r.hi * (1.0 + 1e-9)) continue;
                const bool solid = c == 1 || Near(v, r.hi);
                lines.push_back({v, ToPixel(mapping.ValueToY(v)), solid, c == 1 ? DecadeLabel(v, upperPane) : L""});
            }
        }
        return lines;
    }
    const double step = LinearStep(r.hi);
    for (int k = 0; k <= 1000; ++k) {
        // Multiplying by k avoids the error that repeated addition would build up. For 0.001 to 1
        // the lines fall on 0.001, 0.101 and so on to 0.901; 1.001 ends the loop, and the top
        // bound is added afterwards.
        const double v = r.lo + k * step;
        if (v > r.hi + step * 1e-6) break;
        lines.push_back({v, ToPixel(mapping.ValueToY(v)), k == 0 || Near(v, r.hi), Format("%3.4lf", v)});
    }
    // Steps counted from a bottom bound off the step grid miss the top bound: it gets its line.
    if (lines.empty() || lines.back().value < r.hi - step * 1e-6)
        lines.push_back({r.hi, ToPixel(mapping.ValueToY(r.hi)), true, Format("%3.4lf", r.hi)});
    return lines;
}

const wchar_t* ValueAxisTitle(const PaneMapping& mapping, bool upperPane) {
    if (!mapping.Range().logarithmic) return L"Level";
    return upperPane ? L"Frequency" : L"Level";
}

std::vector<AxisLine> TimeGridLines(const PaneMapping& mapping, double gridStep) {
    std::vector<AxisLine> lines;
    if (!mapping.Valid() || !(gridStep > 0.0)) return lines;
    // The offset is in samples, the grid in seconds. Scrolled to 0.3 s with a step of 0.2, the
    // division gives 1.5 and the first line is k = 2, at 0.4 s. The small subtraction keeps a line
    // lying exactly on the left edge when the division comes out slightly high.
    const double offsetSeconds = static_cast<double>(mapping.Offset()) / kEngineRate;
    // The first multiple of the step at or after the left edge; none left of the plot.
    long long k = static_cast<long long>(std::ceil(offsetSeconds / gridStep - 1e-9));
    for (int guard = 0; guard < 10000; ++guard, ++k) {
        const double t = k * gridStep;
        const double x = mapping.SampleToX(t * kEngineRate);
        if (x > mapping.PlotRight() + 1e-6) break;
        if (x < kPlotLeft - 1e-6) continue;
        lines.push_back({t, ToPixel(x), true, TimeAxisLabel(mapping.ScaleSeconds(), t)});
    }
    return lines;
}

// ---- Pitch limit ----

int PitchLimit(int noteNumber, double detuneCents) {
    const int note = std::clamp(noteNumber, 0, 127);
    // Comparing the value with itself fails only for NaN, which then counts as no detune. Other
    // values are held within an octave either way.
    const double detune = detuneCents == detuneCents ? std::clamp(detuneCents, -1200.0, 1200.0) : 0.0;
    const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0) * std::pow(2.0, detune / 1200.0);
    // The highest whole multiple of the note's frequency that fits below half the engine rate. A
    // ratio of 50.9 gives 50, because the cast drops the fraction.
    const double n = std::clamp(kEngineRate / 2.0 / frequency, 0.0, 100000.0);
    return static_cast<int>(n);
}

int PitchLimitY(const PaneMapping& mapping, int limit) {
    if (!mapping.Valid()) return kPlotTop;
    // A limit of zero has no place on a logarithmic axis, so it goes straight to the bottom edge.
    // Limits beyond the value range are held at the nearest plot edge below.
    if (limit <= 0) return mapping.PlotBottom();
    const double y = mapping.ValueToY(limit);
    return ToPixel(std::clamp(y, static_cast<double>(kPlotTop), static_cast<double>(mapping.PlotBottom())));
}

// ---- Drawing ----

void PlacePoints(ControlPointList& list, const PaneMapping& mapping) {
    // Gives the points the pixel positions that hit testing works with, so it has to run again
    // after the mapping or the points change. An invalid mapping leaves the old positions.
    if (!mapping.Valid()) return;
    list.PlacePoints([&](const ControlPoint& point) {
        return PixelPoint{ToPixel(mapping.SampleToX(point.m_sample)), ToPixel(mapping.ValueToY(point.m_y))};
    });
}

namespace {

double DrawnSample(const ControlPointList& list, size_t index, int sustain) {
    const ControlPoint& point = *list.Points()[index];
    // From the sustain point on, time is counted from that point: with sustain at sample 4000, a
    // point whose m_relSample is 1000 is drawn at 5000. A negative index means there is no sustain
    // point. The caller must pass the index of a point that is not null.
    if (sustain >= 0 && index >= static_cast<size_t>(sustain) && list.Points()[static_cast<size_t>(sustain)])
        return static_cast<double>(point.m_relSample) + list.Points()[static_cast<size_t>(sustain)]->m_sample;
    return point.m_sample;
}

}  // namespace

PixelPoint MarkerPosition(const ControlPointList& list, size_t index, const PaneMapping& mapping) {
    if (index >= list.Points().size() || !list.Points()[index]) return {};
    const double sample = DrawnSample(list, index, list.FindSustain());
    return {ToPixel(mapping.SampleToX(sample)), ToPixel(mapping.ValueToY(list.Points()[index]->m_y))};
}

// Interpolates along a straight line in the logarithm of the value: halfway between 0.01 and 1
// lies 0.1, not 0.505.
double SegmentValue(double t0, double v0, double t1, double v1, double t) {
    const double a0 = std::log10(v0 > 0.0 ? v0 : kSmallestValue);
    const double a1 = std::log10(v1 > 0.0 ? v1 : kSmallestValue);
    // Two points at the same time form a jump; taking the later value avoids a division by zero.
    if (t1 == t0) return std::pow(10.0, a1);
    const double slope = (a1 - a0) / (t1 - t0);
    return std::pow(10.0, slope * (t - t0) + a0);
}

bool HoldsAfterLastPoint(const ControlPointList& list, bool amplifier) {
    if (!amplifier) return true;
    ControlPointPtr last;
    int present = 0;
    for (const ControlPointPtr& point : list.Points()) {
        if (!point) continue;
        last = point;
        ++present;
    }
    // An amplifier curve holds its last value only if it has a single point or ends on a sustain
    // point. An empty one does not hold.
    return present == 1 || (last && last->Sustain != 0);
}

namespace {

// The flat run of the last value from the end of the line to the plot's right edge.
void HoldToRightEdge(std::vector<PixelPoint>& line, const PaneMapping& mapping) {
    if (line.empty()) return;
    // Ends one column past the edge so the run covers the whole plot. A line already reaching that
    // far gains nothing.
    const int right = mapping.PlotRight() + 1;
    if (line.back().x < right) line.push_back({right, line.back().y});
}

}  // namespace

std::vector<PixelPoint> CurvePolyline(const ControlPointList& list, const PaneMapping& mapping,
                                      bool holdsAfterLastPoint) {
    std::vector<PixelPoint> line;
    if (!mapping.Valid()) return line;
    std::vector<size_t> present;
    for (size_t i = 0; i < list.Points().size(); ++i)
        if (list.Points()[i]) present.push_back(i);
    // SegmentValue is linear in the logarithm, so on a logarithmic axis each segment is a straight
    // line and the points alone suffice. On a linear axis the same segment bends and needs the
    // intermediate vertices computed below.
    if (mapping.Range().logarithmic) {
        for (size_t i : present) {
            const ControlPoint& p = *list.Points()[i];
            line.push_back({ToPixel(mapping.SampleToX(p.m_sample)), ToPixel(mapping.ValueToY(p.m_y))});
        }
        if (holdsAfterLastPoint) HoldToRightEdge(line, mapping);
        return line;
    }
    const int sustain = list.FindSustain();
    for (size_t k = 0; k < present.size(); ++k) {
        const size_t i = present[k];
        const double t0 = DrawnSample(list, i, sustain), v0 = list.Points()[i]->m_y;
        const int x0 = ToPixel(mapping.SampleToX(t0));
        line.push_back({x0, ToPixel(mapping.ValueToY(v0))});
        if (k + 1 == present.size()) break;
        const size_t j = present[k + 1];
        const double t1 = DrawnSample(list, j, sustain), v1 = list.Points()[j]->m_y;
        const int x1 = ToPixel(mapping.SampleToX(t1));
        // One vertex per column, only where the plot can show it.
        const int from = std::max(x0 + 1, kPlotLeft - 1), to = std::min(x1 - 1, mapping.PlotRight() + 1);
        // Points on the same or adjacent columns leave this loop empty. A segment from 500 columns
        // left of the plot to 3 columns inside it gets vertices only from one column before the
        // left edge, which keeps far-off points cheap.
        for (int x = from; x <= to; ++x) {
            // Inverse of SampleToX, so each vertex is evaluated at the time its own column stands
            // for.
            const double t = (x - kPlotLeft) * mapping.SamplesPerPixel() + mapping.Offset();
            line.push_back({x, ToPixel(mapping.ValueToY(SegmentValue(t0, v0, t1, v1, t)))});
        }
    }
    if (holdsAfterLastPoint) HoldToRightEdge(line, mapping);
    return line;
}

Marker MarkerOf(const ControlPoint& point) {
    // Fixed flags take precedence over the type: a CP_ROLE_8 point with bFixedX set is green, not
    // yellow.
    if (point.bFixedX || point.bFixedY || point.Type == CP_ROLE_2) return Marker::Green;
    switch (point.Type) {
    case CP_ROLE_NORMAL: return Marker::Cyan;
    case CP_ROLE_8: return Marker::Yellow;
    case CP_ROLE_32: return Marker::Red;
    case CP_ROLE_128: return Marker::Magenta;
    default: return Marker::None;
    }
}

// ---- Texts ----

std::wstring TooltipText(const ControlPoint& point) {
    const double seconds = point.m_sample == 0 ? 0.00001 : static_cast<double>(point.m_sample) / kEngineRate;
    char text[96];
    std::snprintf(text, sizeof(text), "%2.4f, %2.4f", seconds, point.m_y);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

std::wstring ReadoutText(const PaneMapping& mapping, bool upperPane, int x, int y) {
    double value = 0.0;
    // The text is empty without a valid mapping or with the cursor above or below a logarithmic
    // plot. In the margins X and Y still show the raw cursor, while the time is that of the plot
    // edge.
    if (!mapping.Valid() || !mapping.YToValue(y, value)) return L"";
    const double seconds = mapping.XToSeconds(x);
    char text[160];
    std::snprintf(text, sizeof(text),
                  upperPane ? "X: %d, Y: %d,    Time: %2.5lf (%3.1lf sample), Freq: %4.3lf"
                            : "X: %d, Y: %d,    Time: %2.5lf (%3.1lf sample), Level: %4.3lf",
                  x, y, seconds, seconds * kEngineRate, value);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// ---- Envelope choice ----

std::array<ControlPointList*, 2> PaneLists(PartialParam& partial, bool upperPane) {
    // The order matters: ChooseEnvelope takes index 0 as choice 0 with the warm colour and index 1
    // as choice 1 with the cool one. The pointers refer into the partial and last no longer than
    // it does.
    if (upperPane) return {&partial.m_pitchEnv.m_controlPoints, &partial.m_vcfParam.m_VCFFcEnv.m_controlPoints};
    return {&partial.m_oscVcaParam.m_controlPoints, &partial.m_vcaParam.m_envParam.m_controlPoints};
}

void ChooseEnvelope(PartialParam& partial, bool upperPane, int choice) {
    const auto lists = PaneLists(partial, upperPane);
    // Anything but 1 selects the first list, so exactly one of the two ends up active.
    const int chosen = choice == 1 ? 1 : 0;
    lists[0]->m_bActive = chosen == 0;
    lists[1]->m_bActive = chosen == 1;
    lists[0]->m_color = kWarmColour;
    lists[1]->m_color = kCoolColour;
}

void PrepareLists(PartialParam& partial, int partialIndex) {
    // Colours must match those ChooseEnvelope assigns. The active flags are left alone here.
    partial.m_pitchEnv.m_controlPoints.m_color = kWarmColour;
    partial.m_oscVcaParam.m_controlPoints.m_color = kWarmColour;
    partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.m_color = kCoolColour;
    partial.m_vcaParam.m_envParam.m_controlPoints.m_color = kCoolColour;
    partial.m_pitchEnv.m_controlPoints.m_envID = CURVE_PITCH;
    partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.m_envID = CURVE_VCF_CUTOFF;
    partial.m_oscVcaParam.m_controlPoints.m_envID = CURVE_OSC_AMP;
    partial.m_vcaParam.m_envParam.m_controlPoints.m_envID = CURVE_VCA;
    for (ControlPointList* list : {&partial.m_pitchEnv.m_controlPoints, &partial.m_vcfParam.m_VCFFcEnv.m_controlPoints,
                                   &partial.m_oscVcaParam.m_controlPoints, &partial.m_vcaParam.m_envParam.m_controlPoints})
        list->m_partial = CURVE_PARTIAL_P1;
    static_cast<void>(partialIndex);
}

void ClearEnvelopeHistories(PartialParam& partial) {
    for (ControlPointList* list : {&partial.m_pitchEnv.m_controlPoints, &partial.m_vcfParam.m_VCFFcEnv.m_controlPoints,
                                   &partial.m_oscVcaParam.m_controlPoints, &partial.m_vcaParam.m_envParam.m_controlPoints})
        list->ClearHistory();
}

// ---- Editing ----

EditSession::DownResult EditSession::MouseDown(ControlPointList& list, const PaneMapping& mapping, int x, int y,
                                               bool shift, bool ctrl) {
    DownResult result;
    // Ends any drag still open, so every early return below leaves the session idle.
    MouseUp();
    if (!mapping.Valid()) return result;
    // Refreshes the pixel positions first, since HitTest compares them with the cursor.
    PlacePoints(list, mapping);
    ControlPointPtr point = list.HitTest(x, y);
    // A marker can be grabbed even where it overlaps the margin, but a new point needs a click
    // inside the plot.
    if (!point && !mapping.InsidePlot(x, y)) return result;
    double value = 0.0;
    const bool valueValid = mapping.YToValue(y, value);

    if (point) {
        list.BeginMove(point, ctrl);
        // Reported as soon as a point is grabbed, even if the mouse then never moves.
        result.historyChanged = true;
    } else {
        if (!valueValid) return result;
        const int sample = mapping.XToStoredSample(x);
        const int block = BlockIndex(sample);
        // The point the new one would follow and the one it would precede, by time.
        ControlPointPtr before, after;
        // Relies on the list being in time order. With points at 0, 1000 and 3000, a click at 2000
        // finds 1000 before and 3000 after. A point at exactly the clicked time counts as before,
        // and the block test then refuses the click.
        for (const ControlPointPtr& p : list.Points()) {
            if (!p) continue;
            if (p->m_sample <= sample) before = p;
            else if (!after) after = p;
        }
        if (!before) return result;  // left of the first point
        // The new point needs a block of its own: neighbours in blocks 3 and 5 leave only 4, and 3
        // and 4 leave none. Behind the last point, adding is allowed only if that point's bFixedY
        // is clear.
        const bool roomInTime =
            block > BlockIndex(before->m_sample) && (after ? block < BlockIndex(after->m_sample) : !before->bFixedY);
        // A list takes one sustain point at most, so a shift-click is refused while another
        // exists.
        const bool sustainFree = !shift || list.FindSustain() < 0;
        if (!roomInTime || !sustainFree) return result;

        ControlPoint drawn;
        drawn.m_sample = sample;
        drawn.m_y = value;
        drawn.Sustain = shift ? 1 : 0;
        // The column comes from the block-rounded sample, not from the cursor, so the marker shows
        // the stored time.
        drawn.bpPoint = {ToPixel(mapping.SampleToX(sample)), y};
        // `after` is null when the point goes behind the last one. The returned point is the one
        // dragged from here on.
        point = list.InsertPoint(drawn, after, ctrl);
        result.historyChanged = true;
    }

    m_grabbed = point;
    // The neighbours' blocks are taken once, now that the point is in the list, and limit the
    // whole drag. INT_MIN and INT_MAX stand for a side without a neighbour.
    const int index = list.IndexOf(point);
    ControlPointPtr previous = index > 0 ? list.Points()[static_cast<size_t>(index - 1)] : nullptr;
    ControlPointPtr next = list.Next(point);
    m_previousBlock = previous ? BlockIndex(previous->m_sample) : INT_MIN;
    m_nextBlock = next ? BlockIndex(next->m_sample) : INT_MAX;
    m_dragging = true;
    result.confine = true;
    return result;
}

bool EditSession::MouseMove(ControlPointList& list, const PaneMapping& mapping, int x, int y, double maxValue) {
    if (!m_dragging || !m_grabbed || !mapping.Valid()) return false;
    if (list.IndexOf(m_grabbed) < 0) {
        // An Undo or a partial change took the point away.
        MouseUp();
        return false;
    }
    const int sample = mapping.XToStoredSample(x);
    const int block = BlockIndex(sample);
    // The limits are exclusive, so points never share a block or change order: between blocks 3
    // and 6 only 4 and 5 are accepted. A refused position drops the value change too, and the
    // point stays where it last was.
    if (block <= m_previousBlock || block >= m_nextBlock) return false;
    double value = 0.0;
    // Values above maxValue are ignored rather than clamped.
    if (!mapping.YToValue(y, value) || value > maxValue) return false;

    // A negative sample leaves the time unchanged, yet the value still follows the mouse.
    if (sample >= 0) list.MoveTime(m_grabbed, sample, ToPixel(mapping.SampleToX(sample)));
    list.MoveValue(m_grabbed, value, y);
    return true;
}

// Harmless without a drag, so the other handlers also use it as a plain reset.
void EditSession::MouseUp() {
    m_dragging = false;
    m_grabbed.reset();
    m_previousBlock = INT_MIN;
    m_nextBlock = INT_MAX;
}

bool EditSession::RightDown(ControlPointList& list, int x, int y) {
    // Takes no mapping and does not place the points, so it depends on the positions from the last
    // PlacePoints.
    ControlPointPtr point = list.HitTest(x, y);
    // Points fixed in either direction cannot be deleted.
    if (!point || point->bFixedX || point->bFixedY) return false;
    // The drag must end before the deletion, or the session would keep holding a point the list no
    // longer has.
    if (m_grabbed == point) MouseUp();
    list.DeletePoint(point);
    return true;
}

}  // namespace envelope
