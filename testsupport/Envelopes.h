// Break points for tests that build envelopes by hand.
#pragma once

#include "model/ControlPointList.h"

#include <memory>
#include <vector>

inline ControlPointPtr MakePoint(int sample, double y, int sustain = 0, int relSample = 0) {
    auto point = std::make_shared<ControlPoint>();
    point->m_sample = sample;
    point->m_y = y;
    point->Sustain = sustain;
    point->m_relSample = relSample;
    return point;
}

// An amplitude envelope that holds at 0.8 from sample 441 and, once released, falls over one
// second: a note of it keeps sounding until a note-off.
inline std::vector<ControlPointPtr> HeldEnvelopePoints() {
    return {MakePoint(0, 1.0), MakePoint(441, 0.8, 1), MakePoint(441 + 44100, 0.00001, 0, 44100)};
}
