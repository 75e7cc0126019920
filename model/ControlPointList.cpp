/*
 * Holds break points as shared objects in list order and records history as whole copied states.
 * An edit that records history first copies the points onto the undo stack and then alters the
 * live ones, so Undo and Redo only exchange vectors between the stacks and the list. Points are
 * found by object identity: a restored state consists of other objects, so a pointer held from
 * before it is no longer found, and moves or deletes through it do nothing. The first point with a
 * sustain mark is the origin for release marks and release times.
 */
#include "model/ControlPointList.h"

#include "model/Diagnostics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kMaxMarkerValue = 32;

// Narrows a 64-bit difference of two int times. With the sustain point at INT_MIN and another at
// INT_MAX the difference is 4294967295, which becomes INT_MAX.
int Saturate(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Whether coordinate c lies in the hit box of a marker at position p with marker size `size`:
// from p - trunc(1.5 size) to that plus trunc(3 size). Computed wide: positions read from a file
// may sit at the ends of the int range.
bool WithinHitBox(int c, int p, int size) {
    // For p = 100 and size 7, 10.5 truncates to 10 and 3.0 * 7 is 21, so coordinates 90 to 111
    // hit, both ends included.
    const std::int64_t low = std::int64_t{p} - static_cast<std::int64_t>(1.5 * size);
    const std::int64_t high = low + static_cast<std::int64_t>(3.0 * size);
    return low <= c && c <= high;
}

}  // namespace

void ControlPoint::AcceptSharedValues(int newSizeX, int newSizeY, int newOfsX, int newOfsY) {
    auto take = [](int& target, int value, int low) {
        if (value >= low && value <= kMaxMarkerValue) target = value;
    };
    take(sizeX, newSizeX, 1);
    take(sizeY, newSizeY, 1);
    take(ofsX, newOfsX, 0);
    take(ofsY, newOfsY, 0);
}

int SecondsToSamples(double seconds) {
    if (std::isnan(seconds)) return 0;
    // 2.0 s gives 88200 and 0.00001 s gives 0.441, hence sample 0. The limits are tested before
    // the cast because casting a double outside the int range is undefined; infinities end in
    // those two returns as well.
    const double samples = std::trunc(seconds * kEngineRate);
    if (samples >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (samples <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(samples);
}

ControlPointList::ControlPointList(const ControlPointList& other)
    : m_color(other.m_color),
      m_activeAlpha(other.m_activeAlpha),
      m_inactiveAlpha(other.m_inactiveAlpha),
      m_bActive(other.m_bActive),
      m_partial(other.m_partial),
      m_envID(other.m_envID),
      m_bEnvelope(other.m_bEnvelope),
      m_points(DeepCopy(other.m_points, false)) {}

ControlPointList& ControlPointList::operator=(const ControlPointList& other) {
    if (this == &other) return *this;
    m_color = other.m_color;
    m_activeAlpha = other.m_activeAlpha;
    m_inactiveAlpha = other.m_inactiveAlpha;
    m_bActive = other.m_bActive;
    m_points = DeepCopy(other.m_points, false);
    m_partial = other.m_partial;
    m_envID = other.m_envID;
    m_bEnvelope = other.m_bEnvelope;
    return *this;
}

// Skipping null entries can make the copy shorter than its source, so an index into one need not
// fit the other.
ControlPointVector ControlPointList::DeepCopy(const ControlPointVector& points, bool resetMarker) {
    ControlPointVector copy;
    copy.reserve(points.size());
    for (const ControlPointPtr& point : points) {
        if (!point) {
            DebugTrace("--- CP null\n");
            continue;
        }
        auto fresh = std::make_shared<ControlPoint>(*point);
        if (resetMarker) {
            fresh->bmpWidth = kMarkerSize;
            fresh->bmpHeight = kMarkerSize;
        }
        copy.push_back(std::move(fresh));
    }
    return copy;
}

void ControlPointList::Assign(const ControlPointList& other) {
    if (this == &other) return;
    m_points = DeepCopy(other.m_points, false);
}

ControlPointVector ControlPointList::Snapshot() const { return DeepCopy(m_points, true); }

void ControlPointList::Clear() {
    m_points.clear();
    ClearHistory();
}

void ControlPointList::ClearHistory() {
    m_undoHistory.clear();
    m_redoHistory.clear();
}

// A new edit starts a new branch of the history: the undone states no longer follow from the
// current one, so redoing one of them would jump back over this edit.
void ControlPointList::PushUndo() {
    // Must run before the caller changes anything. The snapshot has its own point objects, so
    // later writes to the live points cannot reach it.
    m_undoHistory.push_back(Snapshot());
    m_redoHistory.clear();
}

ControlPointPtr ControlPointList::AddPoint(int pixelX, int pixelY) {
    PushUndo();
    auto point = std::make_shared<ControlPoint>();
    point->bpPoint = PixelPoint{pixelX, pixelY};
    m_points.push_back(point);
    DebugTrace("AddPoint(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
    return point;
}

ControlPointPtr ControlPointList::AddPoint(double seconds, double value, int fixedX, int fixedY) {
    PushUndo();
    auto point = std::make_shared<ControlPoint>();
    point->m_sample = SecondsToSamples(seconds);
    point->m_x = seconds;
    point->m_y = value;
    // Only the low byte counts: 1 stays 1, while 256 becomes 0 and leaves the point movable.
    point->bFixedX = fixedX & 0xFF;
    point->bFixedY = fixedY & 0xFF;
    m_points.push_back(point);
    return point;
}

ControlPointPtr ControlPointList::AddPoint(double seconds, double value, int fixedX, int fixedY, bool sustain) {
    ControlPointPtr point = AddPoint(seconds, value, fixedX, fixedY);
    point->Sustain = sustain ? 1 : 0;
    // The overload above appended the point without its sustain mark, so the release is derived
    // only now. If an earlier point already sustains, that one remains the origin.
    MarkRelease();
    return point;
}

void ControlPointList::DeletePoint(const ControlPointPtr& point) {
    const int index = IndexOf(point);
    if (index < 0) {
        DebugTrace("DeletePoint(): the point is not in the list\n");
        return;
    }
    // Recorded only after the lookup succeeded, so a failed delete neither adds an undo step nor
    // drops the redo history.
    PushUndo();
    m_points.erase(m_points.begin() + index);
    MarkRelease();
}

ControlPointPtr ControlPointList::InsertPoint(const ControlPoint& point, const ControlPointPtr& following,
                                              bool takeAttack) {
    // Recorded before the attack mark is cleared, so Undo gives the mark back to the point that
    // had it.
    PushUndo();
    if (takeAttack) ClearAttackArea();
    auto inserted = std::make_shared<ControlPoint>(point);
    inserted->AttackArea = takeAttack ? 1 : 0;
    // Among its neighbours by time first: at coarse scales several blocks share one pixel
    // column, and the pixel sort alone would leave equal columns in drawing order.
    const auto at = following ? std::find(m_points.begin(), m_points.end(), following) : m_points.end();
    m_points.insert(at, inserted);
    SortAndMark();
    DebugTrace("InsertPoint(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
    return inserted;
}

void ControlPointList::BeginMove(const ControlPointPtr& point, bool takeAttack) {
    if (IndexOf(point) < 0) return;
    Do();
    if (takeAttack) {
        ClearAttackArea();
        point->AttackArea = 1;
    }
}

void ControlPointList::MoveTime(const ControlPointPtr& point, int sample, int pixelX, std::optional<double> seconds) {
    // The lookup comes first because it also rejects a null pointer, which reading bFixedX would
    // dereference. Nothing is sorted here, so the point keeps its index while it moves.
    if (IndexOf(point) < 0 || point->bFixedX) return;
    point->m_sample = sample;
    if (seconds) point->m_x = *seconds;
    point->bpPoint.x = pixelX;
    RefreshReleaseTimes();
}

void ControlPointList::MoveValue(const ControlPointPtr& point, double value, int pixelY) {
    if (IndexOf(point) < 0 || point->bFixedY) return;
    point->m_y = value;
    point->bpPoint.y = pixelY;
}

// Only the times change: which points are released stays as marked, so a drag never moves a
// point into or out of the release part.
void ControlPointList::RefreshReleaseTimes() {
    const int s = FindSustain();
    if (s < 0) return;
    const ControlPoint& sustain = *m_points[static_cast<size_t>(s)];
    m_points[static_cast<size_t>(s)]->m_relSample = 0;
    for (const ControlPointPtr& p : m_points)
        if (p && p->Release) p->m_relSample = Saturate(std::int64_t{p->m_sample} - sustain.m_sample);
}

void ControlPointList::Do() {
    PushUndo();
    DebugTrace("Do(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

bool ControlPointList::MayRestore(const ControlPointVector& state) const {
    return !(m_bEnvelope && state.empty());
}

void ControlPointList::Undo() {
    if (m_editLock != 0 || m_undoHistory.empty() || m_points.empty()) return;
    if (!MayRestore(m_undoHistory.back())) return;
    // The refusals all stand above this line, so a refused Undo leaves both histories as they
    // were. The current state has to be saved before m_points is overwritten.
    m_redoHistory.push_back(Snapshot());
    m_points = std::move(m_undoHistory.back());
    m_undoHistory.pop_back();
    DebugTrace("Undo(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

void ControlPointList::Redo() {
    if (m_editLock != 0 || m_redoHistory.empty()) return;
    if (!MayRestore(m_redoHistory.back())) return;
    // Pushes directly instead of calling PushUndo, which would clear the redo history being
    // stepped through.
    m_undoHistory.push_back(Snapshot());
    m_points = std::move(m_redoHistory.back());
    m_redoHistory.pop_back();
    DebugTrace("Redo(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

// Where hit boxes overlap, the earliest point in the list wins, not the nearest one.
ControlPointPtr ControlPointList::HitTest(int pixelX, int pixelY) const {
    for (const ControlPointPtr& point : m_points) {
        if (point && WithinHitBox(pixelX, point->bpPoint.x, ControlPoint::sizeX) &&
            WithinHitBox(pixelY, point->bpPoint.y, ControlPoint::sizeY))
            return point;
    }
    return nullptr;
}

void ControlPointList::SortAndMark() {
    // Nulls must go before the sort, because its comparison dereferences both entries.
    const auto nulls = std::remove(m_points.begin(), m_points.end(), nullptr);
    if (nulls != m_points.end()) {
        DebugTrace("--- CP null\n");
        m_points.erase(nulls, m_points.end());
    }
    // Stable, so points at the same x keep the order in which they were drawn.
    std::stable_sort(m_points.begin(), m_points.end(), [](const ControlPointPtr& a, const ControlPointPtr& b) {
        return a->bpPoint.x < b->bpPoint.x;
    });
    MarkRelease();
}

// The sustain point counts as released itself, at time 0. For samples 0, 44100 and 88200 with the
// sustain on the second, the last two are marked and get times 0 and 44100. Without a sustain
// point the marks and times are all reset.
void ControlPointList::MarkRelease() {
    const int s = FindSustain();
    if (s < 0) {
        for (const ControlPointPtr& point : m_points) {
            if (!point) continue;
            point->Release = 0;
            point->m_relSample = 0;
        }
        return;
    }
    const int sustainSample = m_points[static_cast<size_t>(s)]->m_sample;
    m_points[static_cast<size_t>(s)]->Sustain = 1;
    // List position decides what is released, not time: a later entry with a smaller sample gets a
    // negative release time.
    for (size_t i = static_cast<size_t>(s); i < m_points.size(); ++i) {
        if (!m_points[i]) continue;
        m_points[i]->Release = 1;
        m_points[i]->m_relSample = Saturate(std::int64_t{m_points[i]->m_sample} - sustainSample);
    }
}

int ControlPointList::FindSustain() const {
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i] && m_points[i]->Sustain != 0) return static_cast<int>(i);
    }
    return -1;
}

// Stops at the first mark it finds. InsertPoint and BeginMove call it before setting a mark, so
// that the mark moves to the new point.
void ControlPointList::ClearAttackArea() {
    for (const ControlPointPtr& point : m_points) {
        if (point && point->AttackArea != 0) {
            point->AttackArea = 0;
            return;
        }
    }
}

// Compares addresses, not contents, so an equal copy is not found. A null argument gives -1 even
// when the list holds a null entry.
int ControlPointList::IndexOf(const ControlPoint* point) const {
    if (!point) return -1;
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].get() == point) return static_cast<int>(i);
    }
    return -1;
}

int ControlPointList::IndexOf(const ControlPointPtr& point) const { return IndexOf(point.get()); }

ControlPointPtr ControlPointList::Next(const ControlPointPtr& point) const {
    const int index = IndexOf(point);
    if (index < 0 || static_cast<size_t>(index) + 1 >= m_points.size()) return nullptr;
    return m_points[static_cast<size_t>(index) + 1];
}
