/*
 * Checks the break-point list behind the envelope and curve editors: its edits, undo and redo,
 * release marks, hit testing and copying. Most tests build a small list with ListAt, act on it,
 * and compare pixel positions, history counts or point identity. The later edit tests start from
 * SustainedEnvelope and compare whole lists through MarksOf. Undo and Redo put copies of points
 * into the list, so the tests fetch points again by index afterwards. The marker sizes are static
 * and shared by all points, so the test that changes them uses a fixture that restores them.
 */
#include "model/ControlPointList.h"
#include "model/tests/PointExpectations.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <cmath>
#include <limits>

namespace {

// Points at the given pixel x positions (y 0), with m_sample = x and m_x = x / 10.
ControlPointList ListAt(std::initializer_list<int> xs) {
    // AppendPoint records no undo state and writes no trace. The history counts and exact trace
    // lines expected below depend on that.
    ControlPointList l;
    for (int x : xs) {
        auto p = std::make_shared<ControlPoint>();
        p->bpPoint = PixelPoint{x, 0};
        p->m_sample = x;
        p->m_x = x / 10.0;
        l.AppendPoint(p);
    }
    return l;
}

// Dereferences every entry, so a list that still holds a null point must not be passed in.
std::vector<int> PixelXs(const ControlPointVector& points) {
    std::vector<int> xs;
    for (const auto& p : points) xs.push_back(p->bpPoint.x);
    return xs;
}

}  // namespace

TEST(ControlPointList, NewPointAndListHoldTheirInitialValues) {
    ControlPoint p;
    EXPECT_EQ(p.Type, 4);
    EXPECT_EQ(p.bFixedX, 0);
    EXPECT_EQ(p.bFixedY, 0);
    EXPECT_EQ(p.m_sample, 0);
    EXPECT_EQ(p.m_relSample, 0);
    // A new point starts slightly above zero in both coordinates, not at 0.
    EXPECT_EQ(p.m_x, 0.00001);
    EXPECT_EQ(p.m_y, 0.00001);
    EXPECT_EQ(p.bmpWidth, 7);
    EXPECT_EQ(p.bmpHeight, 7);
    EXPECT_EQ(p.bpPoint, (PixelPoint{0, 0}));
    EXPECT_EQ(p.Sustain + p.AttackArea + p.Release, 0);
    EXPECT_EQ(ControlPoint::sizeX, 7);
    EXPECT_EQ(ControlPoint::sizeY, 7);
    EXPECT_EQ(ControlPoint::ofsX, 3);
    EXPECT_EQ(ControlPoint::ofsY, 3);

    ControlPointList l;
    EXPECT_EQ(l.m_color, 255u);
    EXPECT_EQ(l.m_activeAlpha, 255);
    EXPECT_EQ(l.m_inactiveAlpha, 255);
    EXPECT_FALSE(l.m_bActive);
    EXPECT_TRUE(l.Points().empty());
    EXPECT_EQ(l.UndoCount(), 0);
    EXPECT_EQ(l.RedoCount(), 0);
    EXPECT_EQ(l.m_editLock, 0);
    EXPECT_EQ(l.m_partial, CURVE_PARTIAL_P1);
    EXPECT_EQ(l.m_envID, CURVE_NONE);
}

TEST(ControlPointList, AddPointByTimeSetsModelPositionAndRecordsOneUndoStep) {
    ControlPointList l;
    // Adding and undoing leaves one state to redo, so the next AddPoint has something to clear.
    l.AddPoint(0.1, 0.1, 0, 0);
    l.Undo();
    ASSERT_EQ(l.RedoCount(), 1);

    ControlPointPtr p = l.AddPoint(0.5, 0.8, 1, 0);
    // 0.5 s at 44100 samples per second is 22050.
    EXPECT_EQ(p->m_sample, 22050);
    EXPECT_EQ(p->m_x, 0.5);
    EXPECT_EQ(p->m_y, 0.8);
    EXPECT_EQ(p->bFixedX, 1);
    EXPECT_EQ(p->bFixedY, 0);
    EXPECT_EQ(l.UndoCount(), 1);
    EXPECT_EQ(l.RedoCount(), 0);  // a new edit clears the redo history
    ASSERT_EQ(l.Points().size(), 1u);
    EXPECT_EQ(l.Points().back(), p);

    // Only the low byte of each flag counts.
    ControlPointPtr q = l.AddPoint(0.00001, 1.0, 0x100, 0x101);
    // 0x100 has a low byte of 0 and leaves the flag off; 0x101 has a low byte of 1 and sets it.
    EXPECT_EQ(q->bFixedX, 0);
    EXPECT_EQ(q->bFixedY, 1);
    EXPECT_EQ(q->m_sample, 0);  // 0.441 samples truncate to 0
}

TEST(ControlPointList, AddPointByPixelAppendsANewPointThere) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ControlPointList l = ListAt({5});
    // Two integers select the pixel overload. It sets only the drawn position, so m_x keeps its
    // initial value.
    ControlPointPtr p = l.AddPoint(40, -3);
    EXPECT_EQ(p->bpPoint, (PixelPoint{40, -3}));
    EXPECT_EQ(p->m_x, 0.00001);
    EXPECT_EQ(p->Type, 4);
    EXPECT_EQ(PixelXs(l.Points()), (std::vector<int>{5, 40}));
    // The counts in the trace are those after the edit. The trace was already recording while
    // ListAt ran, so the single line also shows that building the list is silent.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"AddPoint(): Undo: 1, Redo: 0\n"}));
}

TEST(ControlPointList, SecondsToSamplesTruncatesAndSaturatesOutsideValues) {
    EXPECT_EQ(SecondsToSamples(2.0), 88200);
    EXPECT_EQ(SecondsToSamples(-0.5), -22050);
    // Converting a double outside int's range is undefined in C++, so such times have to be
    // clamped before the cast. NaN compares false with any limit and needs its own answer, 0.
    EXPECT_EQ(SecondsToSamples(1e300), INT_MAX);
    EXPECT_EQ(SecondsToSamples(-1e300), INT_MIN);
    EXPECT_EQ(SecondsToSamples(std::numeric_limits<double>::infinity()), INT_MAX);
    EXPECT_EQ(SecondsToSamples(std::nan("")), 0);
}

// Undo moves the present state to the redo side and Redo moves it back, so the two counts change
// by one in opposite directions.
TEST(ControlPointList, UndoAndRedoSwapWholeStates) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ControlPointList l;
    l.AddPoint(0.5, 0.8, 1, 0);

    l.Undo();
    EXPECT_TRUE(l.Points().empty());
    EXPECT_EQ(l.UndoCount(), 0);
    EXPECT_EQ(l.RedoCount(), 1);

    l.Redo();
    ASSERT_EQ(l.Points().size(), 1u);
    EXPECT_EQ(l.Points()[0]->m_sample, 22050);
    EXPECT_EQ(l.UndoCount(), 1);
    EXPECT_EQ(l.RedoCount(), 0);
    EXPECT_TRUE(trace.Contains("Undo(): Undo: 0, Redo: 1\n"));
    EXPECT_TRUE(trace.Contains("Redo(): Undo: 1, Redo: 0\n"));
}

TEST(ControlPointList, EveryNewEditClearsTheRedoHistory) {
    struct Case {
        const char* name;
        void (*edit)(ControlPointList&);
        std::vector<int> after;  // pixel x of the points after the edit
    };
    // Do stores the state as it is, so it has to come before the point is moved; the other edits
    // store it themselves. The point added by time gets its pixel x by hand because the checks
    // read pixel positions. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const Case cases[] = {
        {"AddPoint by pixel", [](ControlPointList& l) { l.AddPoint(30, 0); }, {5, 10, 30}},
        {"AddPoint by time", [](ControlPointList& l) { l.AddPoint(0.5, 0.8, 0, 0)->bpPoint.x = 40; }, {5, 10, 40}},
        {"DeletePoint", [](ControlPointList& l) { l.DeletePoint(l.Points()[1]); }, {5}},
        {"Do before a move",
         [](ControlPointList& l) {
             l.Do();
             l.Points()[1]->bpPoint.x = 15;
         },
         {5, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPointList l = ListAt({5, 10});
        l.AddPoint(20, 0);
        l.Undo();  // [5, 10], redo holds [5, 10, 20]
        ASSERT_EQ(l.RedoCount(), 1);

        c.edit(l);
        EXPECT_EQ(PixelXs(l.Points()), c.after);
        // The preparing AddPoint was undone, so only the edit under test is counted.
        EXPECT_EQ(l.UndoCount(), 1);
        EXPECT_EQ(l.RedoCount(), 0);

        l.Redo();  // nothing left to redo: the state with 20 is gone
        EXPECT_EQ(PixelXs(l.Points()), c.after);
        l.Undo();
        EXPECT_EQ(PixelXs(l.Points()), (std::vector<int>{5, 10}));
        EXPECT_EQ(l.RedoCount(), 1);
        l.Redo();  // redo brings back the new edit, not the undone one
        EXPECT_EQ(PixelXs(l.Points()), c.after);
    }
}

TEST(ControlPointList, StoredStatesAreIndependentOfLaterEdits) {
    ControlPointList l = ListAt({10, 20});
    // Kept to show that a pointer taken before an Undo no longer belongs to the list afterwards.
    ControlPointPtr moved = l.Points()[1];
    l.Do();
    moved->bpPoint.x = 99;
    moved->m_sample = 99;
    moved->bmpWidth = 3;

    l.Undo();
    ASSERT_EQ(l.Points().size(), 2u);
    // Undo brings in the stored copy, not the object that was edited. Code that holds a point
    // across an Undo has to look it up again.
    EXPECT_NE(l.Points()[1], moved);
    EXPECT_EQ(l.Points()[1]->bpPoint.x, 20);
    EXPECT_EQ(l.Points()[1]->m_sample, 20);

    l.Redo();
    // The moved position comes back because Undo stored the present state before replacing it.
    EXPECT_EQ(l.Points()[1]->bpPoint.x, 99);
    EXPECT_EQ(l.Points()[1]->bmpWidth, 7);  // snapshots carry the standard marker size
}

TEST(ControlPointList, UndoAndRedoRefuseWhenTheyCannotAct) {
    struct Case {
        const char* name;
        void (*prepare)(ControlPointList&);
        void (*act)(ControlPointList&);
    };
    const Case cases[] = {
        {"undo with no history", [](ControlPointList&) {}, [](ControlPointList& l) { l.Undo(); }},
        {"undo of an empty list",
         [](ControlPointList& l) {
             // Do stores the two points before the list is emptied, so a state is there to return
             // to and the refusal comes from the empty list alone.
             l.Do();
             l.SetPoints({});
         },
         [](ControlPointList& l) { l.Undo(); }},
        {"undo while locked",
         [](ControlPointList& l) {
             // The edit is made before the lock is set, so a history exists and the lock is the
             // only reason to refuse.
             l.AddPoint(1, 1);
             l.m_editLock = 1;
         },
         [](ControlPointList& l) { l.Undo(); }},
        {"redo with no history", [](ControlPointList& l) { l.AddPoint(1, 1); }, [](ControlPointList& l) { l.Redo(); }},
        {"redo while locked",
         [](ControlPointList& l) {
             l.AddPoint(1, 1);
             l.Undo();
             l.m_editLock = 1;
         },
         [](ControlPointList& l) { l.Redo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlPointList l = ListAt({3, 4});
        c.prepare(l);
        // A copy of the pointers, not of the points: the comparison after the call passes only if
        // the list still holds the very same objects.
        const std::vector<ControlPointPtr> before = l.Points();
        const int undo = l.UndoCount(), redo = l.RedoCount();
        c.act(l);
        EXPECT_EQ(l.Points(), before);
        EXPECT_EQ(l.UndoCount(), undo);
        EXPECT_EQ(l.RedoCount(), redo);
    }
}

TEST(ControlPointList, AnEnvelopeNeverReturnsToAnEmptyState) {
    ControlPointList l;
    l.m_bEnvelope = true;
    l.AddPoint(0.00001, 1.0, 1, 0);  // history: the empty state
    l.AddPoint(10, 10);
    // The history held the empty state and the one-point state. This Undo uses up the second, so
    // only the empty one is left for the next call to refuse.
    l.Undo();
    ASSERT_EQ(l.Points().size(), 1u);
    l.Undo();  // would restore the empty list
    EXPECT_EQ(l.Points().size(), 1u);
    EXPECT_EQ(l.UndoCount(), 1);

    // Nor can an empty state reach the redo side: Undo, which fills it, refuses on an empty
    // list, so a list emptied by its edits stays empty and keeps its history.
    ControlPointList plain;
    const ControlPointPtr only = plain.AddPoint(5, 5);
    plain.DeletePoint(only);
    plain.Undo();
    EXPECT_TRUE(plain.Points().empty());
    // The two states are the empty list before the add and the single point before the delete.
    EXPECT_EQ(plain.UndoCount(), 2);
    EXPECT_EQ(plain.RedoCount(), 0);
}

TEST(ControlPointList, MarkReleaseFlagsTheSustainPointAndEverythingAfterIt) {
    ControlPointList l = ListAt({0, 4410, 8820, 13230});
    l.Points()[1]->Sustain = 1;
    l.MarkRelease();
    std::vector<int> rel, release;
    for (const auto& p : l.Points()) {
        rel.push_back(p->m_relSample);
        release.push_back(p->Release);
    }
    // Each release time is the distance from the sustain point: 8820 - 4410 = 4410 and 13230 -
    // 4410 = 8820. The sustain point itself is part of the release, at time 0.
    EXPECT_EQ(rel, (std::vector<int>{0, 0, 4410, 8820}));
    EXPECT_EQ(release, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(l.FindSustain(), 1);

    // Points before the sustain point are left as they were.
    l.Points()[0]->Release = 1;
    l.Points()[0]->m_relSample = 77;
    l.Points()[1]->Sustain = 0;
    // Any nonzero mark counts as sustain, and MarkRelease brings it to 1. With the sustain point
    // now at 8820, the last point is 13230 - 8820 = 4410 after it.
    l.Points()[2]->Sustain = 5;
    l.MarkRelease();
    EXPECT_EQ(l.Points()[0]->Release, 1);
    EXPECT_EQ(l.Points()[0]->m_relSample, 77);
    EXPECT_EQ(l.Points()[2]->Sustain, 1);
    EXPECT_EQ(l.Points()[2]->m_relSample, 0);
    EXPECT_EQ(l.Points()[3]->m_relSample, 4410);
}

TEST(ControlPointList, MarkReleaseWithoutASustainPointClearsEveryPoint) {
    ControlPointList l = ListAt({0, 100, 200});
    // Stale marks are set on purpose: with no sustain point there is no release part, so they must
    // all go.
    for (const auto& p : l.Points()) {
        p->Release = 1;
        p->m_relSample = 50;
    }
    EXPECT_EQ(l.FindSustain(), -1);
    l.MarkRelease();
    for (const auto& p : l.Points()) {
        EXPECT_EQ(p->Release, 0);
        EXPECT_EQ(p->m_relSample, 0);
    }
}

TEST(ControlPointList, MarkReleaseSaturatesDistancesBetweenExtremeTimes) {
    ControlPointList l = ListAt({0, 1});
    // INT_MAX - INT_MIN does not fit in an int, so the distance has to be taken in a wider type
    // and clamped.
    l.Points()[0]->m_sample = INT_MIN;
    l.Points()[0]->Sustain = 1;
    l.Points()[1]->m_sample = INT_MAX;
    l.MarkRelease();
    EXPECT_EQ(l.Points()[1]->m_relSample, INT_MAX);
}

TEST(ControlPointList, HitTestBoxReachesTenPixelsBeforeAndElevenAfterAPoint) {
    ControlPointList l = ListAt({100});
    l.Points()[0]->bpPoint.y = 50;
    struct Case {
        int dx, dy;
        bool hit;
    };
    // The box comes from the marker size of 7: trunc(1.5 * 7) = 10 pixels before the point and 21
    // - 10 = 11 after it, on both axes. The cases stand on each edge and one pixel beyond.
    const Case cases[] = {{0, 0, true},   {11, -10, true}, {-10, 11, true}, {11, 11, true}, {12, 0, false},
                          {-11, 0, false}, {0, 12, false}, {0, -11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(l.HitTest(100 + c.dx, 50 + c.dy) == l.Points()[0], c.hit);
    }
    // The loop only shows that the point was not returned; a miss has to give null.
    EXPECT_EQ(l.HitTest(112, 50), nullptr);
}

TEST(ControlPointList, HitTestTakesTheFirstMatchInListOrderAndSurvivesExtremePositions) {
    ControlPointList l = ListAt({INT_MAX, 20, 15});
    ControlPointVector points = l.Points();
    // The null entry shifts the others by one, so the point at INT_MAX is now at index 1 and the
    // one at 20 at index 2.
    points.insert(points.begin(), nullptr);
    l.SetPoints(points);
    l.Points().back()->bpPoint.y = INT_MIN;
    EXPECT_EQ(l.HitTest(18, 0), l.Points()[2]);
    // The box around this point reaches past INT_MAX, so adding the margin in int would overflow.
    EXPECT_EQ(l.HitTest(INT_MAX, 0), l.Points()[1]);
    EXPECT_EQ(l.HitTest(INT_MIN, INT_MIN), nullptr);
}

TEST(ControlPointList, SortAndMarkOrdersByPixelXStablyAndMarksTheRelease) {
    ControlPointList l = ListAt({30, 10, 20, 10});
    // Both points share x 10, so only their identity can show that the sort kept their order.
    ControlPointPtr firstTen = l.Points()[1], secondTen = l.Points()[3];
    l.Points()[2]->Sustain = 1;  // x 20, sample 20
    l.SortAndMark();
    EXPECT_EQ(PixelXs(l.Points()), (std::vector<int>{10, 10, 20, 30}));
    EXPECT_EQ(l.Points()[0], firstTen);
    EXPECT_EQ(l.Points()[1], secondTen);
    EXPECT_EQ(l.FindSustain(), 2);
    EXPECT_EQ(l.Points()[3]->Release, 1);
    // The point at 30 lies 30 - 20 = 10 samples after the sustain point.
    EXPECT_EQ(l.Points()[3]->m_relSample, 10);
    // Sorting and marking is not an undo step of its own.
    EXPECT_EQ(l.UndoCount(), 0);
}

TEST(ControlPointList, ClearAttackAreaClearsOnlyTheFirstCarrier) {
    ControlPointList l = ListAt({1, 2, 3});
    // Two marks are set by hand to show that the search stops at the first one it finds.
    l.Points()[1]->AttackArea = 1;
    l.Points()[2]->AttackArea = 1;
    l.ClearAttackArea();
    EXPECT_EQ(l.Points()[1]->AttackArea, 0);
    EXPECT_EQ(l.Points()[2]->AttackArea, 1);
}

TEST(ControlPointList, DeletePointRemovesThePointAndRecordsAnUndoStep) {
    ControlPointList l = ListAt({1, 2, 3});
    // This pointer keeps the removed point alive, so IndexOf can still be asked about it.
    ControlPointPtr middle = l.Points()[1];
    l.DeletePoint(middle);
    EXPECT_EQ(PixelXs(l.Points()), (std::vector<int>{1, 3}));
    EXPECT_EQ(l.IndexOf(middle), -1);
    EXPECT_EQ(l.UndoCount(), 1);
    l.Undo();
    EXPECT_EQ(PixelXs(l.Points()), (std::vector<int>{1, 2, 3}));
}

TEST(ControlPointList, DeletePointOfAForeignOrMissingPointChangesNothing) {
    ControlPointList l = ListAt({1, 2, 3});
    l.Do();
    l.Undo();  // one undone state, which a refused delete must keep
    // Recording starts after Do and Undo, so the three lines expected below belong to the three
    // refused deletes.
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ControlPointList other = ListAt({2});
    const std::vector<ControlPointPtr> before = l.Points();
    // A point of another list, an equal copy of one of this list's own points, and null. Points
    // are matched by identity, not by value, so none of them is found.
    const ControlPointPtr candidates[] = {other.Points()[0], std::make_shared<ControlPoint>(*l.Points()[1]), nullptr};
    for (const ControlPointPtr& p : candidates) l.DeletePoint(p);
    EXPECT_EQ(l.Points(), before);
    EXPECT_EQ(l.UndoCount(), 0);
    EXPECT_EQ(l.RedoCount(), 1);
    EXPECT_EQ(trace.lines().size(), 3u);
    EXPECT_TRUE(trace.Contains("DeletePoint()"));
}

TEST(ControlPointList, IndexOfAndNextAnswerOnlyForPointsOfTheList) {
    ControlPointList l = ListAt({1, 2});
    ControlPointList other = ListAt({1});
    EXPECT_EQ(l.IndexOf(l.Points()[1]), 1);
    EXPECT_EQ(l.Next(l.Points()[0]), l.Points()[1]);
    // Null stands both for "last point" and for "not in this list"; IndexOf tells the two apart.
    EXPECT_EQ(l.Next(l.Points()[1]), nullptr);
    EXPECT_EQ(l.IndexOf(other.Points()[0]), -1);
    EXPECT_EQ(l.Next(other.Points()[0]), nullptr);
    EXPECT_EQ(l.IndexOf(ControlPointPtr()), -1);
    EXPECT_EQ(l.Next(nullptr), nullptr);
}

TEST(ControlPointList, AssignMakesNewPointsEqualToTheSourceAndKeepsEverythingElse) {
    ControlPointList source = ListAt({1, 2, 3});
    source.Points()[1]->Sustain = 1;
    source.Points()[2]->bmpWidth = 5;
    source.m_color = 0x00FF00;
    ControlPointList target;
    target.m_color = 0x0000FF;
    target.m_envID = CURVE_VCA;
    target.AddPoint(9, 9);

    target.Assign(source);
    ASSERT_EQ(target.Points().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(target.Points()[i], source.Points()[i]);
        ExpectSamePoint(*target.Points()[i], *source.Points()[i]);
    }
    // Assign copies the marker size as it is, whereas the snapshots behind Undo carry the standard
    // one.
    EXPECT_EQ(target.Points()[2]->bmpWidth, 5);
    EXPECT_EQ(target.m_color, 0x0000FFu);
    EXPECT_EQ(target.m_envID, CURVE_VCA);
    // The one state comes from the AddPoint above. Assign adds none, so a caller who wants to undo
    // it has to call Do first.
    EXPECT_EQ(target.UndoCount(), 1);

    // Changing the target must not reach the source, which would happen if the two shared point
    // objects.
    target.Points()[0]->bpPoint.x = 500;
    target.Points()[0]->m_y = 0.25;
    EXPECT_EQ(source.Points()[0]->bpPoint.x, 1);
    EXPECT_EQ(source.Points()[0]->m_y, 0.00001);

    const std::vector<ControlPointPtr> before = target.Points();
    // Assigning a list to itself keeps the same objects, so pointers to its points stay valid.
    target.Assign(target);
    EXPECT_EQ(target.Points(), before);
}

TEST(ControlPointList, CopiesSkipMissingPointsWithATrace) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    ControlPointList source = ListAt({1, 2});
    ControlPointVector points = source.Points();
    points.insert(points.begin() + 1, nullptr);
    source.SetPoints(points);
    ControlPointList target;
    target.Assign(source);
    EXPECT_EQ(PixelXs(target.Points()), (std::vector<int>{1, 2}));
    EXPECT_EQ(PixelXs(source.Snapshot()), (std::vector<int>{1, 2}));
    EXPECT_TRUE(trace.Contains("--- CP null\n"));

    // The remaining operations step over the gap too.
    source.Points()[2]->Sustain = 1;
    // The index counts the null entry: the point with x 2 stands third.
    EXPECT_EQ(source.FindSustain(), 2);
    source.MarkRelease();
    source.ClearAttackArea();
    source.SortAndMark();
    // PixelXs would dereference a null entry, so this also shows that SortAndMark has dropped it.
    EXPECT_EQ(PixelXs(source.Points()), (std::vector<int>{1, 2}));
}

TEST(ControlPointList, ACopyIsAValueWithItsOwnPointsAndNoHistory) {
    ControlPointList source = ListAt({1, 2});
    source.m_color = 7;
    source.m_bEnvelope = true;
    source.Do();
    // The lock belongs to the list being edited. A copy that took it over would refuse Undo and
    // Redo.
    source.m_editLock = 1;

    ControlPointList copy(source);
    EXPECT_EQ(copy.m_color, 7u);
    EXPECT_TRUE(copy.m_bEnvelope);
    EXPECT_EQ(copy.UndoCount(), 0);
    EXPECT_EQ(copy.m_editLock, 0);
    ASSERT_EQ(copy.Points().size(), 2u);
    EXPECT_NE(copy.Points()[0], source.Points()[0]);

    ControlPointList assigned;
    assigned.AddPoint(5, 5);
    assigned = source;
    EXPECT_EQ(assigned.m_color, 7u);
    // Unlike the copy constructor, assignment works on a list that already has a history, here the
    // state from AddPoint(5, 5).
    EXPECT_EQ(assigned.UndoCount(), 1);  // its own history stays
    EXPECT_NE(assigned.Points()[1], source.Points()[1]);
    EXPECT_EQ(PixelXs(assigned.Points()), (std::vector<int>{1, 2}));
}

TEST(ControlPointList, ClearReleasesPointsAndHistories) {
    ControlPointList l;
    l.AddPoint(1, 1);
    l.AddPoint(2, 2);
    l.Undo();
    // A weak pointer does not keep the point alive, so it expires only if neither the list nor a
    // history still owns it.
    std::weak_ptr<ControlPoint> point = l.Points()[0];
    l.Clear();
    EXPECT_TRUE(l.Points().empty());
    EXPECT_EQ(l.UndoCount() + l.RedoCount(), 0);
    EXPECT_TRUE(point.expired());
}

class ControlPointSharedValues : public testing::Test {
protected:
    // The sizes are static, so without this reset the tests that expect a marker of 7 and a box of
    // 10 and 11 pixels would depend on the order in which tests run. Integer division gives the
    // offset: 7 / 2 = 3.
    void TearDown() override {
        ControlPoint::sizeX = ControlPoint::sizeY = kMarkerSize;
        ControlPoint::ofsX = ControlPoint::ofsY = kMarkerSize / 2;
    }
};

TEST_F(ControlPointSharedValues, SaneValuesFromAFileAreTakenAndWildOnesIgnored) {
    ControlPoint::AcceptSharedValues(9, 5, 4, 2);
    EXPECT_EQ(ControlPoint::sizeX, 9);
    EXPECT_EQ(ControlPoint::sizeY, 5);
    EXPECT_EQ(ControlPoint::ofsX, 4);
    EXPECT_EQ(ControlPoint::ofsY, 2);

    // Refused values leave the last accepted ones in place; they do not bring back the defaults.
    ControlPoint::AcceptSharedValues(1000, -5, -1, 33);
    EXPECT_EQ(ControlPoint::sizeX, 9);
    EXPECT_EQ(ControlPoint::sizeY, 5);
    EXPECT_EQ(ControlPoint::ofsX, 4);
    EXPECT_EQ(ControlPoint::ofsY, 2);

    // The hit box follows the marker size: trunc(1.5 * 9) = 13 before, 27 - 13 = 14 after.
    ControlPointList l = ListAt({100});
    EXPECT_NE(l.HitTest(100 + 14, 0), nullptr);
    EXPECT_EQ(l.HitTest(100 + 15, 0), nullptr);
    EXPECT_NE(l.HitTest(100 - 13, 0), nullptr);
    EXPECT_EQ(l.HitTest(100 - 14, 0), nullptr);
}

namespace {

// An envelope of four points at samples 0 (fixed in time), 1000 (the sustain point), 3000 and
// 6000 (fixed in value), each drawn at a tenth of its sample, with no history.
ControlPointList SustainedEnvelope() {
    ControlPointList l;
    l.m_bEnvelope = true;
    l.AddPoint(0.0, 1.0, 1, 0, false);
    // The last argument makes this the sustain point. Times are written as samples / 44100.0,
    // which AddPoint turns back into sample numbers.
    l.AddPoint(1000 / 44100.0, 0.5, 0, 0, true);
    l.AddPoint(3000 / 44100.0, 0.25, 0, 0, false);
    l.AddPoint(6000 / 44100.0, 0.001, 0, 1, false);
    // InsertPoint puts points in order by pixel x, so the drawn positions have to follow the
    // times: sample 3000 is drawn at 300.
    l.PlacePoints([](const ControlPoint& p) { return PixelPoint{p.m_sample / 10, 0}; });
    // Has to come last: each AddPoint stored a state, and the edit tests count from zero.
    l.ClearHistory();
    return l;
}

// What the marks of a list say, point by point.
struct Marks {
    // Parallel lists: entry i of each one comes from point i. The attack mark and the pixel
    // position are not compared.
    std::vector<int> samples, sustain, release, releaseTimes;
    std::vector<double> values;
    bool operator==(const Marks& o) const {
        // Comparing doubles exactly works here because the values are stored and copied, not
        // calculated.
        return samples == o.samples && sustain == o.sustain && release == o.release &&
               releaseTimes == o.releaseTimes && values == o.values;
    }
};

Marks MarksOf(const ControlPointList& l) {
    Marks m;
    for (const ControlPointPtr& p : l.Points()) {
        m.samples.push_back(p->m_sample);
        m.sustain.push_back(p->Sustain);
        m.release.push_back(p->Release);
        m.releaseTimes.push_back(p->m_relSample);
        m.values.push_back(p->m_y);
    }
    return m;
}

// Failures show every mark of every point.
void PrintTo(const Marks& m, std::ostream* out) {
    // GoogleTest finds PrintTo through the namespace of its argument, so it has to stay in the
    // namespace of Marks with this name and signature. The generic lambda prints both the int and
    // the double lists.
    const auto row = [out](const char* name, const auto& values) {
        *out << name << ':';
        for (const auto& v : values) *out << ' ' << v;
        *out << "; ";
    };
    row("samples", m.samples);
    row("sustain", m.sustain);
    row("release", m.release);
    row("release times", m.releaseTimes);
    row("values", m.values);
}

// Uses the same scale of a tenth as SustainedEnvelope, so the pixel sort puts it where its time
// belongs: sample 2000 is drawn at 200, between 100 and 300. The value 0.1 occurs nowhere in that
// envelope, which makes the new point easy to spot in the results.
ControlPoint Drawn(int sample, bool sustain = false) {
    ControlPoint p;
    p.m_sample = sample;
    p.m_y = 0.1;
    p.Sustain = sustain ? 1 : 0;
    p.bpPoint = PixelPoint{sample / 10, 0};
    return p;
}

}  // namespace

// Every edit operation keeps the sustain and release marks consistent by itself, records at most
// one state for Undo, and Undo and Redo go back and forth between exactly the two states.
TEST(ControlPointList, EditOperationsMarkTheReleaseAndUndoAndRedoAsOneStep) {
    using Edit = std::function<void(ControlPointList&)>;
    // Looks the point up at the moment of the call, in the list of the running case, since each
    // case builds its own list.
    const auto at = [](const ControlPointList& l, size_t i) { return l.Points()[i]; };
    // The expected marks are listed as samples, sustain, release, release times and values. A
    // release time is the sample minus the sustain point's sample, so the point inserted at 2000
    // gets 2000 - 1000 = 1000.
    const struct {
        const char* what;
        Edit edit;
        Marks after;
        int undoSteps;
    } cases[] = {
        {"insert inside the release part",
         [&](ControlPointList& l) { l.InsertPoint(Drawn(2000), at(l, 2), false); },
         {{0, 1000, 2000, 3000, 6000}, {0, 1, 0, 0, 0}, {0, 1, 1, 1, 1}, {0, 0, 1000, 2000, 5000},
          {1.0, 0.5, 0.1, 0.25, 0.001}},
         1},
        {"insert before the sustain point: the pixel sort puts it in place",
         [&](ControlPointList& l) { l.InsertPoint(Drawn(500), nullptr, false); },
         {{0, 500, 1000, 3000, 6000}, {0, 0, 1, 0, 0}, {0, 0, 1, 1, 1}, {0, 0, 0, 2000, 5000},
          {1.0, 0.1, 0.5, 0.25, 0.001}},
         1},
        {"move the sustain point: the release times follow it",
         [&](ControlPointList& l) {
             // BeginMove stores the state once and the moves after it store nothing, so a whole
             // drag is one step for Undo. With the sustain point at 1500 the later release times
             // become 3000 - 1500 = 1500 and 6000 - 1500 = 4500.
             l.BeginMove(at(l, 1), false);
             l.MoveTime(at(l, 1), 1500, 150);
             l.MoveValue(at(l, 1), 0.75, 9);
         },
         {{0, 1500, 3000, 6000}, {0, 1, 0, 0}, {0, 1, 1, 1}, {0, 0, 1500, 4500}, {1.0, 0.75, 0.25, 0.001}},
         1},
        {"move a released point",
         [&](ControlPointList& l) {
             // Only the moved point's release time changes, to 2500 - 1000 = 1500; the sustain
             // point has not moved.
             l.BeginMove(at(l, 2), false);
             l.MoveTime(at(l, 2), 2500, 250);
         },
         {{0, 1000, 2500, 6000}, {0, 1, 0, 0}, {0, 1, 1, 1}, {0, 0, 1500, 5000}, {1.0, 0.5, 0.25, 0.001}},
         1},
        {"points fixed in time or value stay",
         [&](ControlPointList& l) {
             // The first point is fixed in time and the last in value, so both moves are ignored.
             // BeginMove has already stored a state by then, which is why one undo step is still
             // expected.
             l.BeginMove(at(l, 0), false);
             l.MoveTime(at(l, 0), 500, 50);
             l.MoveValue(at(l, 3), 0.5, 1);
         },
         {{0, 1000, 3000, 6000}, {0, 1, 0, 0}, {0, 1, 1, 1}, {0, 0, 2000, 5000}, {1.0, 0.5, 0.25, 0.001}},
         1},
        {"delete the sustain point: no release marks remain",
         [&](ControlPointList& l) { l.DeletePoint(at(l, 1)); },
         {{0, 3000, 6000}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1.0, 0.25, 0.001}},
         1},
        {"delete a released point",
         [&](ControlPointList& l) { l.DeletePoint(at(l, 2)); },
         {{0, 1000, 6000}, {0, 1, 0}, {0, 1, 1}, {0, 0, 5000}, {1.0, 0.5, 0.001}},
         1},
        {"edits of a point of another list change nothing",
         [&](ControlPointList& l) {
             // The other list has equal points, but they are different objects. Even BeginMove
             // stores nothing for them.
             const ControlPointList other = SustainedEnvelope();
             l.BeginMove(at(other, 1), false);
             l.MoveTime(at(other, 1), 2000, 200);
             l.DeletePoint(at(other, 1));
         },
         {{0, 1000, 3000, 6000}, {0, 1, 0, 0}, {0, 1, 1, 1}, {0, 0, 2000, 5000}, {1.0, 0.5, 0.25, 0.001}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPointList l = SustainedEnvelope();
        const Marks before = MarksOf(l);
        c.edit(l);
        EXPECT_EQ(MarksOf(l), c.after);
        EXPECT_EQ(l.UndoCount(), c.undoSteps);
        EXPECT_EQ(l.RedoCount(), 0);
        // Without a stored state there is nothing to undo, so the rest of the loop does not apply.
        if (c.undoSteps == 0) continue;
        l.Undo();
        EXPECT_EQ(MarksOf(l), before);
        EXPECT_EQ(l.RedoCount(), 1);
        l.Redo();
        EXPECT_EQ(MarksOf(l), c.after);
        // A new edit after an Undo forgets the undone state.
        l.Undo();
        // A null second argument is allowed; the pixel sort finds the place.
        l.InsertPoint(Drawn(4000), nullptr, false);
        EXPECT_EQ(l.RedoCount(), 0);
        // The Undo before it brought the count to 0 and this insert adds one, which equals
        // undoSteps because the cases with 0 have already been left.
        EXPECT_EQ(l.UndoCount(), c.undoSteps);
    }
}

// Insert with takeAttack moves the attack mark to the new point; BeginMove with it moves the
// mark to the grabbed point.
TEST(ControlPointList, TheAttackMarkGoesToTheInsertedOrGrabbedPoint) {
    ControlPointList l = SustainedEnvelope();
    // Puts the mark on the point at sample 3000, so the insert below has a mark to take away.
    l.BeginMove(l.Points()[2], true);
    const ControlPointPtr inserted = l.InsertPoint(Drawn(2000), l.Points()[2], true);
    std::vector<int> attack;
    for (const ControlPointPtr& p : l.Points()) attack.push_back(p->AttackArea);
    // The new point is drawn at 200, before the grabbed one at 300, so it takes index 2 and pushes
    // the former carrier to index 3, now without the mark.
    EXPECT_EQ(attack, (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(l.Points()[2], inserted);
    l.Undo();
    attack.clear();
    for (const ControlPointPtr& p : l.Points()) attack.push_back(p->AttackArea);
    // One Undo takes back only the insert. The mark is again on the grabbed point, which has
    // returned to index 2.
    EXPECT_EQ(attack, (std::vector<int>{0, 0, 1, 0}));
}
