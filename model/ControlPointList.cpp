#include "model/ControlPointList.h"

#include "model/Diagnostics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kMaxMarkerValue = 32;

int Saturate(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Whether coordinate c lies in the hit box of a marker at position p with marker size `size`:
// from p - trunc(1.5 size) to that plus trunc(3 size). Computed wide: positions read from a file
// may sit at the ends of the int range.
bool WithinHitBox(int c, int p, int size) {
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
      list(DeepCopy(other.list, false)),
      m_partial(other.m_partial),
      m_envID(other.m_envID),
      m_bEnvelope(other.m_bEnvelope) {}

ControlPointList& ControlPointList::operator=(const ControlPointList& other) {
    if (this == &other) return *this;
    m_color = other.m_color;
    m_activeAlpha = other.m_activeAlpha;
    m_inactiveAlpha = other.m_inactiveAlpha;
    m_bActive = other.m_bActive;
    list = DeepCopy(other.list, false);
    m_partial = other.m_partial;
    m_envID = other.m_envID;
    m_bEnvelope = other.m_bEnvelope;
    return *this;
}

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
    list = DeepCopy(other.list, false);
}

ControlPointVector ControlPointList::Snapshot() const { return DeepCopy(list, true); }

void ControlPointList::Clear() {
    list.clear();
    ClearHistory();
}

void ControlPointList::ClearHistory() {
    m_undoHistory.clear();
    m_redoHistory.clear();
}

// A new edit starts a new branch of the history: the undone states no longer follow from the
// current one, so redoing one of them would jump back over this edit.
void ControlPointList::PushUndo() {
    m_undoHistory.push_back(Snapshot());
    m_redoHistory.clear();
}

ControlPointPtr ControlPointList::AddPoint(int pixelX, int pixelY) {
    PushUndo();
    auto point = std::make_shared<ControlPoint>();
    point->bpPoint = PixelPoint{pixelX, pixelY};
    list.push_back(point);
    DebugTrace("AddPoint(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
    return point;
}

ControlPointPtr ControlPointList::AddPoint(double seconds, double value, int fixedX, int fixedY) {
    PushUndo();
    auto point = std::make_shared<ControlPoint>();
    point->m_sample = SecondsToSamples(seconds);
    point->m_x = seconds;
    point->m_y = value;
    point->bFixedX = fixedX & 0xFF;
    point->bFixedY = fixedY & 0xFF;
    list.push_back(point);
    return point;
}

void ControlPointList::DeletePoint(const ControlPointPtr& point) {
    const int index = IndexOf(point);
    if (index < 0) {
        DebugTrace("DeletePoint(): the point is not in the list\n");
        return;
    }
    PushUndo();
    list.erase(list.begin() + index);
}

void ControlPointList::Do() {
    PushUndo();
    DebugTrace("Do(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

bool ControlPointList::MayRestore(const ControlPointVector& state) const {
    return !(m_bEnvelope && state.empty());
}

void ControlPointList::Undo() {
    if (m_editLock != 0 || m_undoHistory.empty() || list.empty()) return;
    if (!MayRestore(m_undoHistory.back())) return;
    m_redoHistory.push_back(Snapshot());
    list = std::move(m_undoHistory.back());
    m_undoHistory.pop_back();
    DebugTrace("Undo(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

void ControlPointList::Redo() {
    if (m_editLock != 0 || m_redoHistory.empty()) return;
    if (!MayRestore(m_redoHistory.back())) return;
    m_undoHistory.push_back(Snapshot());
    list = std::move(m_redoHistory.back());
    m_redoHistory.pop_back();
    DebugTrace("Redo(): Undo: %d, Redo: %d\n", UndoCount(), RedoCount());
}

ControlPointPtr ControlPointList::HitTest(int pixelX, int pixelY) const {
    for (const ControlPointPtr& point : list) {
        if (point && WithinHitBox(pixelX, point->bpPoint.x, ControlPoint::sizeX) &&
            WithinHitBox(pixelY, point->bpPoint.y, ControlPoint::sizeY))
            return point;
    }
    return nullptr;
}

void ControlPointList::SortAndMark() {
    const auto nulls = std::remove(list.begin(), list.end(), nullptr);
    if (nulls != list.end()) {
        DebugTrace("--- CP null\n");
        list.erase(nulls, list.end());
    }
    // Stable, so points at the same x keep the order in which they were drawn.
    std::stable_sort(list.begin(), list.end(), [](const ControlPointPtr& a, const ControlPointPtr& b) {
        return a->bpPoint.x < b->bpPoint.x;
    });
    MarkRelease();
}

void ControlPointList::MarkRelease() {
    const int s = FindSustain();
    if (s < 0) {
        for (const ControlPointPtr& point : list) {
            if (!point) continue;
            point->Release = 0;
            point->m_relSample = 0;
        }
        return;
    }
    const int sustainSample = list[static_cast<size_t>(s)]->m_sample;
    list[static_cast<size_t>(s)]->Sustain = 1;
    for (size_t i = static_cast<size_t>(s); i < list.size(); ++i) {
        if (!list[i]) continue;
        list[i]->Release = 1;
        list[i]->m_relSample = Saturate(std::int64_t{list[i]->m_sample} - sustainSample);
    }
}

int ControlPointList::FindSustain() const {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->Sustain != 0) return static_cast<int>(i);
    }
    return -1;
}

void ControlPointList::ClearAttackArea() {
    for (const ControlPointPtr& point : list) {
        if (point && point->AttackArea != 0) {
            point->AttackArea = 0;
            return;
        }
    }
}

int ControlPointList::IndexOf(const ControlPoint* point) const {
    if (!point) return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == point) return static_cast<int>(i);
    }
    return -1;
}

int ControlPointList::IndexOf(const ControlPointPtr& point) const { return IndexOf(point.get()); }

ControlPointPtr ControlPointList::Next(const ControlPointPtr& point) const {
    const int index = IndexOf(point);
    if (index < 0 || static_cast<size_t>(index) + 1 >= list.size()) return nullptr;
    return list[static_cast<size_t>(index) + 1];
}
