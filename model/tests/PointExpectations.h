// Field-by-field comparison of control points for the model tests.
#pragma once

#include "model/ControlPointList.h"

#include <gtest/gtest.h>

// Uses EXPECT rather than ASSERT, so one mismatch still lets the other fields report. Coordinates
// are compared exactly, without tolerance, which suits copied points rather than recomputed ones.
inline void ExpectSamePoint(const ControlPoint& a, const ControlPoint& b) {
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.bFixedX, b.bFixedX);
    EXPECT_EQ(a.bFixedY, b.bFixedY);
    EXPECT_EQ(a.m_sample, b.m_sample);
    EXPECT_EQ(a.m_relSample, b.m_relSample);
    EXPECT_EQ(a.m_x, b.m_x);
    EXPECT_EQ(a.m_y, b.m_y);
    EXPECT_EQ(a.bpPoint, b.bpPoint);
    EXPECT_EQ(a.Sustain, b.Sustain);
    EXPECT_EQ(a.AttackArea, b.AttackArea);
    EXPECT_EQ(a.Release, b.Release);
}
