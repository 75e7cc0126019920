// What the envelope editor decides, apart from any window: the time scales and their grid, the
// mapping between a pane's pixels and envelope time and value, the value axes with their lines
// and labels, the pitch limit, the scroll range, the curve that is drawn between break points,
// the read-out and tooltip texts, and an editing session that applies mouse actions to a
// ControlPointList. The Win32 panes only translate messages into these calls and draw what
// they return.
//
// Threads: GUI thread only. Callers hold the kit lock around every session call that may change
// a list of the kit.
#pragma once

#include "model/ControlPointList.h"
#include "model/EngineDimensions.h"
#include "model/VoiceParam.h"

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace envelope {

// ---- Time scales ----

struct TimeScale {
    const wchar_t* label;  // the radio button's caption
    double seconds;        // span across the plot width
    double gridStep;       // distance of the time grid lines, seconds
};

constexpr int kTimeScaleCount = 14;
constexpr int kDefaultTimeScale = 11;  // "2s"
extern const std::array<TimeScale, kTimeScaleCount> kTimeScales;

int ClampTimeScaleIndex(int index);
// The wheel moves one scale per notch: towards the user (negative delta) shorter, away longer.
int WheelTimeScale(int index, int wheelDelta);
// Label format of the time axis at a time scale ("%1.0lf" above 2 s … "%1.4lf").
std::wstring TimeAxisLabel(double scaleSeconds, double seconds);

// ---- Time scroll bar ----

constexpr int kScrollMaximum = kEngineRate * 2 - 1;  // 88199: the last sample of the capture
constexpr int kScrollPage = 8820;
constexpr int kScrollLastPosition = kScrollMaximum - kScrollPage + 1;  // 79380
int ClampScrollPosition(int position);

// ---- Pane geometry ----

constexpr int kPlotLeft = 50;
constexpr int kPlotTop = 30;
constexpr int kPlotRightMargin = 50;
constexpr int kPlotBottomMargin = 30;
constexpr int kBlockSamples = 16;  // the engine moves envelopes in steps of this many samples

// Block index of a time in samples, rounded to the nearest block.
int BlockIndex(double samples);

struct ValueRange {
    double lo;
    double hi;
    bool logarithmic;
};

// Value ranges of the two panes after a resize and their range lists.
constexpr ValueRange kUpperDefaultRange{0.1, 10000.0, true};
constexpr ValueRange kLowerDefaultRange{0.00001, 1.0, true};

struct RangeEntry {
    const wchar_t* text;
    double value;
};
extern const std::array<RangeEntry, 4> kUpperTopEntries;
extern const std::array<RangeEntry, 3> kUpperBottomEntries;
// The lower pane reaches above 1: an oscillator amplitude above 1 drives the shaper harder, and
// such a level must be seen and reached.
extern const std::array<RangeEntry, 3> kLowerTopEntries;
extern const std::array<RangeEntry, 6> kLowerBottomEntries;
constexpr int kUpperTopDefault = 3;     // "10k"
constexpr int kUpperBottomDefault = 1;  // "0.1"
constexpr int kLowerTopDefault = 0;     // "1"
constexpr int kLowerBottomDefault = 0;  // "1E-5"

// The highest value of a list's points (0 without points).
double HighestValue(const ControlPointList& list);
// The top bound entry that shows a list whose highest value is `highest`: the chosen one when it
// already reaches that high, otherwise the first higher entry that does (the last when none
// does). A pane never lowers the user's choice, it only lifts it so that no point lies above it.
template <size_t N>
int FittingTopEntry(const std::array<RangeEntry, N>& entries, int chosen, double highest) {
    int index = chosen < 0 ? 0 : (chosen >= static_cast<int>(N) ? static_cast<int>(N) - 1 : chosen);
    while (index + 1 < static_cast<int>(N) && entries[static_cast<size_t>(index)].value < highest) ++index;
    return index;
}

// Pixel ↔ time and value of one pane. A plot smaller than 2 × 2 pixels (a minimised or shrunk
// pane) would divide by zero or turn the axes over, so Update keeps the last valid geometry then
// and Valid() stays false until a usable size has been seen.
class PaneMapping {
public:
    // Client size, time scale in seconds, time offset in samples, value range. False when the
    // plot is too small; the previous mapping stays.
    bool Update(int clientWidth, int clientHeight, double scaleSeconds, int offset, const ValueRange& range);
    bool Valid() const { return m_valid; }

    int PlotWidth() const { return m_width; }
    int PlotHeight() const { return m_height; }
    int PlotRight() const { return kPlotLeft + m_width; }
    int PlotBottom() const { return kPlotTop + m_height; }
    double SamplesPerPixel() const { return m_samplesPerPixel; }
    int Offset() const { return m_offset; }
    const ValueRange& Range() const { return m_range; }
    double ScaleSeconds() const { return m_scale; }
    bool InsidePlot(int x, int y) const;

    double SampleToX(double sample) const;
    double ValueToY(double value) const;
    // False for a y outside the plot on the logarithmic axis.
    bool YToValue(int y, double& value) const;
    double XToSeconds(int x) const;
    // Stored time of a pixel column: a multiple of 16 samples (may be negative left of the plot).
    int XToStoredSample(int x) const;

private:
    bool m_valid = false;
    int m_width = 0;
    int m_height = 0;
    double m_samplesPerPixel = 1.0;
    int m_offset = 0;
    double m_scale = 2.0;
    ValueRange m_range = kUpperDefaultRange;
};

// ---- Axes ----

struct AxisLine {
    double value;     // value (value axis) or seconds (time axis)
    int pixel;        // y (value axis) or x (time axis)
    bool solid;       // solid black rather than grey dashed
    std::wstring label;  // empty: no label
};

// Horizontal lines of a pane's value axis with their labels (upperPane: frequency labels).
std::vector<AxisLine> ValueAxisLines(const PaneMapping& mapping, bool upperPane);
// Title of the value axis.
const wchar_t* ValueAxisTitle(const PaneMapping& mapping, bool upperPane);
// Vertical time grid lines from the time offset to the plot's right edge, labelled.
std::vector<AxisLine> TimeGridLines(const PaneMapping& mapping, double gridStep);

// ---- Pitch limit ----

// Highest pitch factor below the Nyquist frequency for a partial's note and detune. The note is
// taken within 0..127 and the detune within ±1200 cents, so values from files cannot divide by
// zero or overflow.
int PitchLimit(int noteNumber, double detuneCents);
// Top of the plot area left open under the pitch limit: the plot's top when the limit lies above
// it, the plot's bottom when the whole plot is above the limit.
int PitchLimitY(const PaneMapping& mapping, int limit);

// ---- Drawing ----

// Pixel positions of the points: every point's bpPoint from its time and value. Markers and the
// linear curve place points from the sustain point on by their time relative to it.
void PlacePoints(ControlPointList& list, const PaneMapping& mapping);
PixelPoint MarkerPosition(const ControlPointList& list, size_t index, const PaneMapping& mapping);

// Value at a time on the exponential segment between two points (straight on a log axis);
// values at or below 0 are taken as 0.00001.
double SegmentValue(double t0, double v0, double t1, double v1, double t);
// The curve of a list as a polyline: the points themselves on a logarithmic axis, one vertex per
// pixel column on a linear one. With holdsAfterLastPoint the last value goes on flat to the plot's
// right edge, as the envelope plays it (a list of one point is a level held for the whole note).
std::vector<PixelPoint> CurvePolyline(const ControlPointList& list, const PaneMapping& mapping,
                                      bool holdsAfterLastPoint = false);
// Whether the sound keeps the list's last value after its last point: every envelope does, but
// an amplifier envelope of two or more points ends its partial there, unless the note is held at
// its last point as the sustain point.
bool HoldsAfterLastPoint(const ControlPointList& list, bool amplifier);

enum class Marker { None, Green, Cyan, Yellow, Red, Magenta };
Marker MarkerOf(const ControlPoint& point);

// ---- Texts ----

std::wstring TooltipText(const ControlPoint& point);
// Read-out line of a pane; empty when the time or the value at the cursor is not valid.
std::wstring ReadoutText(const PaneMapping& mapping, bool upperPane, int x, int y);

// ---- Envelope choice ----

constexpr std::uint32_t kWarmColour = 0x007280FA;  // RGB(250,128,114): pitch, oscillator amplitude
constexpr std::uint32_t kCoolColour = 0x00FFBF00;  // RGB(0,191,255): VCF cutoff, VCA

// The two lists of a pane: upper pitch / VCF cutoff, lower oscillator amplitude / VCA.
std::array<ControlPointList*, 2> PaneLists(PartialParam& partial, bool upperPane);
// Marks one list of the pane active and the other inactive and sets their colours again.
void ChooseEnvelope(PartialParam& partial, bool upperPane, int choice);
// What opening the editor writes into a partial's lists: colours, ids, partial 0; P5's VCA id 4
// and P7's VCF cutoff id 2 again on every selection.
void PrepareLists(PartialParam& partial, int partialIndex);
// Forgets both histories of every envelope of the partial (the editor is shown or hidden).
void ClearEnvelopeHistories(PartialParam& partial);

// ---- Editing ----

// Mouse editing of one pane's active list. Every call works on the list given and the mapping of
// the moment; the grabbed point is held by shared ownership, so an Undo between calls cannot
// leave it dangling (the point is then simply no longer in the list and the drag ends).
class EditSession {
public:
    struct DownResult {
        bool confine = false;      // a point is grabbed: keep the cursor in the plot until release
        bool historyChanged = false;
    };
    // Left button: grabs the hit point (recording an undo step) or adds one where there is room.
    DownResult MouseDown(ControlPointList& list, const PaneMapping& mapping, int x, int y, bool shift, bool ctrl);
    // True when the grabbed point changed. maxValue: values above it cannot be reached (the pitch
    // limit band), otherwise a huge value.
    bool MouseMove(ControlPointList& list, const PaneMapping& mapping, int x, int y, double maxValue);
    void MouseUp();
    // Right button: deletes a hit point that is fixed neither in time nor in value.
    bool RightDown(ControlPointList& list, int x, int y);

    bool Dragging() const { return m_dragging; }
    const ControlPointPtr& Grabbed() const { return m_grabbed; }

private:
    bool m_dragging = false;
    ControlPointPtr m_grabbed;
    int m_previousBlock = INT_MIN;
    int m_nextBlock = INT_MAX;
};

}  // namespace envelope
