/*
 * Plays control points as curves that are straight lines in log10 of the value, producing a new
 * target every kEnvelopeStep samples for the caller to ramp toward. PrepareOf does the allocation
 * and the first logarithms ahead of time; Use then only points at the result and restarts. Step
 * counts samples and, by state, follows the drawn points, decays at the sustain point, or plays
 * the release points. A release is scaled from the value last reported through SetCurrentValue, so
 * the caller must keep that up to date.
 */
#include "engine/EnvelopePlayer.h"

#include "model/ControlPointList.h"

#include <cmath>
#include <utility>

double LimitEnvelopeValue(double v) {
    // NaN is caught first because both comparisons below are false for it and would let it
    // through.
    if (std::isnan(v)) return 0.0;
    if (v > kMaxEnvelopeValue) return kMaxEnvelopeValue;
    if (v < -kMaxEnvelopeValue) return -kMaxEnvelopeValue;
    return v;
}

namespace {

double LogOfPositive(double y) { return std::log10(y > 0.0 ? y : kEnvelopeFloor); }

}  // namespace

// Fits value = 10^(m_s * t + m_c). From 1.0 at sample 0 to 0.01 at sample 1000, m_s is -0.002 and
// m_c is 0, so sample 500 gives 0.1. Values at or below zero enter as kEnvelopeFloor, since they
// have no logarithm.
Segment Segment::Through(int64_t x0, double y0, int64_t x1, double y1) {
    Segment seg;
    seg.m_x0 = x0;
    seg.m_x1 = x1;
    const double log0 = LogOfPositive(LimitEnvelopeValue(y0));
    const double log1 = LogOfPositive(LimitEnvelopeValue(y1));
    if (x1 > x0) {
        seg.m_s = (log1 - log0) / static_cast<double>(x1 - x0);
        seg.m_c = log0 - seg.m_s * static_cast<double>(x0);
    } else {
        // Points at the same or a reversed position would divide by zero or run backwards; the
        // segment becomes the constant y1.
        seg.m_s = 0.0;
        seg.m_c = log1;
    }
    return seg;
}

double Segment::ValueAt(int64_t t) const {
    // Beyond its end the curve keeps going and may overflow; the clamp keeps it finite.
    return LimitEnvelopeValue(std::pow(10.0, m_s * static_cast<double>(t) + m_c));
}

void EnvelopePlayer::Prepare(const ControlPointList& list, EmptyList empty) {
    Prepare(PointsOf(list), empty);
}

// Copies the values, so later edits to the list do not reach a prepared envelope. Null entries are
// skipped.
std::vector<EnvelopePoint> EnvelopePlayer::PointsOf(const ControlPointList& list) {
    std::vector<EnvelopePoint> points;
    points.reserve(list.Points().size());
    for (const ControlPointPtr& point : list.Points())
        if (point)
            points.push_back({point->m_sample, point->m_relSample, point->m_y, point->Sustain != 0});
    return points;
}

PreparedEnvelope EnvelopePlayer::PrepareOf(std::vector<EnvelopePoint> points, EmptyList empty) {
    PreparedEnvelope prepared;
    prepared.m_emptyList = points.empty();
    prepared.m_silentWhenEmpty = empty == EmptyList::Silent;
    if (prepared.m_emptyList) {
        EnvelopePoint only;
        only.m_y = prepared.m_silentWhenEmpty ? 0.0 : 1.0;
        points.push_back(only);
    }
    prepared.m_points = std::move(points);
    for (size_t i = 0; i < prepared.m_points.size(); ++i) {
        prepared.m_points[i].m_y = LimitEnvelopeValue(prepared.m_points[i].m_y);
        // With several sustain points, the first one counts.
        if (prepared.m_points[i].m_sustain && prepared.m_sustainIndex < 0) prepared.m_sustainIndex = static_cast<int>(i);
    }
    const std::vector<EnvelopePoint>& p = prepared.m_points;
    if (p.size() == 1) {
        prepared.m_firstTarget = p[0].m_y;
    } else {
        prepared.m_firstSegment = Segment::Through(p[0].m_sample, p[0].m_y, p[1].m_sample, p[1].m_y);
        prepared.m_firstTarget = prepared.m_firstSegment.ValueAt(kEnvelopeStep);
    }
    return prepared;
}

void EnvelopePlayer::Prepare(std::vector<EnvelopePoint> points, EmptyList empty) {
    m_own = PrepareOf(std::move(points), empty);
    Use(m_own);
}

// Keeps a pointer into prepared, whose points must stay alive and unmoved until another envelope
// is used.
void EnvelopePlayer::Use(const PreparedEnvelope& prepared) {
    m_points = EnvelopePointView{prepared.m_points.data(), prepared.m_points.size()};
    m_sustainIndex = prepared.m_sustainIndex;
    m_emptyList = prepared.m_emptyList;
    m_silentWhenEmpty = prepared.m_silentWhenEmpty;
    m_firstSegment = prepared.m_firstSegment;
    m_firstTarget = prepared.m_firstTarget;
    Start();
}

void EnvelopePlayer::Start() {
    SetState(Running);
    m_counter = 0;
    m_nextStep = kEnvelopeStep;
    m_index = 0;
    // A silent empty list thus ends at its first step. Any other one-point envelope holds its
    // value and does not end by itself.
    m_lastReached = m_emptyList && m_silentWhenEmpty;
    m_ended = false;
    m_sustainCurve = Segment();
    m_segment = Segment();
    m_releaseStart = 0;
    m_releaseScale = 1.0;
    m_current = &m_points[0];
    m_next = nullptr;
    m_initialValue = m_current->m_y;
    m_currentValue = m_initialValue;
    // The first curve and target were computed with the points (PrepareOf).
    m_target = m_firstTarget;
    if (m_points.size() > 1) {
        m_next = &m_points[1];
        m_segment = m_firstSegment;
    }
}

void EnvelopePlayer::RequestRelease() {
    // Without a sustain point a release has no effect, and the envelope runs on to its last point.
    if (m_sustainIndex < 0) return;
    // Jumps to the sustain point from wherever playback is, before or after it; the next step acts
    // on the request.
    m_index = m_sustainIndex;
    m_releaseStart = m_counter;
    SetState(ReleaseRequested);
}

bool EnvelopePlayer::Step() {
    ++m_counter;
    if (m_counter != m_nextStep) return false;
    // When a last point set this flag, it did so one step earlier, which left the ramp
    // kEnvelopeStep samples to arrive there.
    if (m_lastReached) {
        m_ended = true;
        SetState(Ended);
    }
    m_nextStep += kEnvelopeStep;
    const int n = static_cast<int>(m_points.size());
    if (m_index + 1 >= n) {
        // The current point is normally point m_index here; after a release requested before
        // the sustain point was reached it is the last point passed.
        m_target = (m_current ? m_current : &m_points[m_index])->m_y;
        return true;
    }
    switch (GetState()) {
    case Sustain:
        m_target = m_sustainCurve.ValueAt(m_counter);
        break;
    case Running:
        StepRunning();
        break;
    case ReleaseRequested: {
        SetState(Releasing);
        // A null m_current tells StepReleasing that no release point has been entered yet.
        // m_target stays as it is for this step.
        m_current = nullptr;
        m_next = nullptr;
        const double sustainValue = m_points[m_sustainIndex].m_y;
        // A sustain point at (or next to) zero gives no usable ratio: play the release as drawn.
        m_releaseScale = std::fabs(sustainValue) < kEnvelopeFloor
                             ? 1.0
                             : LimitEnvelopeValue(m_currentValue / sustainValue);
        break;
    }
    case Releasing:
        StepReleasing();
        break;
    default:
        break;
    }
    return true;
}

void EnvelopePlayer::StepRunning() {
    if (m_segment.Covers(m_counter)) {
        // Aims one step ahead, because the caller's ramp needs that long to get there.
        m_target = m_segment.ValueAt(m_nextStep);
        return;
    }
    // At most one point is passed per step, so points closer together than a step are taken one
    // step after another.
    m_current = m_next;
    ++m_index;
    const int n = static_cast<int>(m_points.size());
    // Tested before the last-point case: a sustain point that is also the last one leaves
    // m_lastReached false, and Step then holds its value.
    if (m_index == m_sustainIndex) {
        // The value halves over each kSustainHalfLife samples: 0.8 falls to 0.4, then to 0.2.
        // m_target changes only at the next step.
        m_sustainCurve = Segment::Through(m_counter, m_current->m_y, m_counter + kSustainHalfLife,
                                          m_current->m_y * 0.5);
        SetState(Sustain);
    } else if (m_index + 1 >= n) {
        m_target = m_current->m_y;
        m_lastReached = true;
    } else {
        m_next = &m_points[m_index + 1];
        m_segment = Segment::Through(m_current->m_sample, m_current->m_y, m_next->m_sample,
                                     m_next->m_y);
        m_target = m_segment.ValueAt(m_nextStep);
    }
}

void EnvelopePlayer::StepReleasing() {
    if (!m_current) {
        m_current = &m_points[m_index];
        // Release positions count from this step, replacing the sample noted at the request.
        m_releaseStart = m_counter;
    } else if (m_segment.Covers(m_counter)) {
        // A release segment under way aims at the value of this step, not 16 samples ahead.
        m_target = m_segment.ValueAt(m_counter);
        return;
    } else {
        m_current = m_next;
        ++m_index;
    }
    const int n = static_cast<int>(m_points.size());
    if (m_index + 1 >= n) {
        m_target = m_current->m_y;
        m_lastReached = true;
        return;
    }
    m_next = &m_points[m_index + 1];
    // Moves release positions onto the m_counter axis: with m_releaseStart at 1600, points at 0
    // and 800 span samples 1600 to 2400.
    m_segment = Segment::Through(m_releaseStart + m_current->m_relSample,
                                 m_releaseScale * m_current->m_y,
                                 m_releaseStart + m_next->m_relSample,
                                 m_releaseScale * m_next->m_y);
    m_target = m_segment.ValueAt(m_nextStep);
}
