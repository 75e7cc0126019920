// Break-point lists: every envelope of a partial and the wave-shaping curve, with their own
// undo and redo history of whole snapshots. A list is a value: its points and histories are its
// own, and the editors change it only through its edit operations (insert, move, delete, undo,
// redo), which keep the sustain and release marks consistent themselves.
//
// Threads: a list that belongs to the kit is edited on the GUI thread only, under the kit lock
// (model/Kit.h). The engine never reads the kit's lists while rendering; every note works on a
// deep copy taken at note-on.
#pragma once

#include "model/EngineDimensions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Pixel position of a point on an editor canvas, y downward (the Win32 POINT, kept portable).
struct PixelPoint {
    int x = 0;
    int y = 0;
};

inline bool operator==(const PixelPoint& a, const PixelPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const PixelPoint& a, const PixelPoint& b) { return !(a == b); }

// Role codes carried in ControlPoint::Type; the editors choose the marker colour from them.
enum ControlPointRole : int {
    CP_ROLE_2 = 2,
    CP_ROLE_NORMAL = 4,
    CP_ROLE_8 = 8,
    CP_ROLE_32 = 32,
    CP_ROLE_128 = 128,
};

// Partial a curve belongs to (0 = P1 … 7 = P8), kept for the editors.
enum CurvePartial : int {
    CURVE_PARTIAL_P1 = 0,
    CURVE_PARTIAL_P2,
    CURVE_PARTIAL_P3,
    CURVE_PARTIAL_P4,
    CURVE_PARTIAL_P5,
    CURVE_PARTIAL_P6,
    CURVE_PARTIAL_P7,
    CURVE_PARTIAL_P8,
};

// Which curve of its partial a list is, set by the envelope editor when it opens.
enum CurveID : int {
    CURVE_NONE = 0,
    CURVE_PITCH = 1,
    CURVE_VCF_CUTOFF = 2,
    CURVE_OSC_AMP = 3,
    CURVE_VCA = 4,
};

constexpr int kMarkerSize = 7;

class ControlPoint {
public:
    // Marker size and offset shared by every point; written with each point in the parameter
    // files. GUI thread only.
    static inline int sizeX = kMarkerSize;
    static inline int sizeY = kMarkerSize;
    static inline int ofsX = kMarkerSize / 2;
    static inline int ofsY = kMarkerSize / 2;

    // Takes the shared marker values read from a file. A size outside 1..32 or an offset outside
    // 0..32 would disable hit testing or make every click hit a point, so such a value is ignored
    // and the current one kept.
    static void AcceptSharedValues(int newSizeX, int newSizeY, int newOfsX, int newOfsY);

    int Type = CP_ROLE_NORMAL;
    int bFixedX = 0;
    int bFixedY = 0;
    int m_sample = 0;
    int m_relSample = 0;
    double m_x = 0.00001;
    double m_y = 0.00001;
    int bmpWidth = kMarkerSize;
    int bmpHeight = kMarkerSize;  // marker height; not stored in files
    PixelPoint bpPoint;
    int Sustain = 0;
    int AttackArea = 0;
    int Release = 0;
};

using ControlPointPtr = std::shared_ptr<ControlPoint>;
using ControlPointVector = std::vector<ControlPointPtr>;

class ControlPointList {
public:
    std::uint32_t m_color = 255;  // COLORREF, red
    int m_activeAlpha = 255;
    int m_inactiveAlpha = 255;
    bool m_bActive = false;
    int m_editLock = 0;  // while nonzero Undo and Redo refuse
    CurvePartial m_partial = CURVE_PARTIAL_P1;
    CurveID m_envID = CURVE_NONE;
    // An envelope must keep at least one point (the engine starts from the first one), so Undo
    // and Redo of such a list refuse to restore an empty state. Set by EnvParam; not stored.
    bool m_bEnvelope = false;

    ControlPointList() = default;
    // A copy owns new point objects equal to the source's, never shares them, and starts with
    // empty histories and no edit lock: it is a value (a note's private copy, a loaded voice).
    ControlPointList(const ControlPointList& other);
    // Takes the source's values and a deep copy of its points; keeps its own histories and lock.
    ControlPointList& operator=(const ControlPointList& other);
    ControlPointList(ControlPointList&&) noexcept = default;
    ControlPointList& operator=(ControlPointList&&) noexcept = default;
    ~ControlPointList() = default;

    // Replaces the points by copies of other's; colours, flags, ids, histories and lock stay.
    void Assign(const ControlPointList& other);
    ControlPointVector Snapshot() const;
    // The points in list order. An entry may be null (a file may hold a missing point): every
    // reader skips it.
    const ControlPointVector& Points() const { return m_points; }
    // Takes these very point objects as the list's points (a file being read, a test's curve):
    // no copy and no history.
    void SetPoints(ControlPointVector points) { m_points = std::move(points); }
    // Appends this very point object, as SetPoints does.
    void AppendPoint(ControlPointPtr point) { m_points.push_back(std::move(point)); }
    // Releases every point and both histories.
    void Clear();
    // Forgets both histories and keeps the points (after a load or the default-kit set-up).
    void ClearHistory();

    // Every edit (AddPoint, InsertPoint, BeginMove, a DeletePoint that removes a point, Do)
    // records the state before it and clears the redo history.
    ControlPointPtr AddPoint(int pixelX, int pixelY);
    ControlPointPtr AddPoint(double seconds, double value, int fixedX, int fixedY);
    // As above, the point a sustain point or not, and the release marked again (a curve built
    // point by point, as the tests and the benchmarks build theirs).
    ControlPointPtr AddPoint(double seconds, double value, int fixedX, int fixedY, bool sustain);
    // A drawn point: a copy of `point` goes before `following` (at the end when that is none or
    // not in the list), then the list is sorted by marker column and its release marked. With
    // takeAttack the new point takes the attack mark from the point that had it.
    ControlPointPtr InsertPoint(const ControlPoint& point, const ControlPointPtr& following, bool takeAttack);
    // The start of a drag of a point of the list: records the state for Undo; with takeAttack
    // the point takes the attack mark. A point not in the list changes nothing.
    void BeginMove(const ControlPointPtr& point, bool takeAttack);
    // Moves a point of the list to another time (seconds too when given) and marker column,
    // and the release times of the released points follow the sustain point. A point fixed in
    // time, or not in the list, stays. No history: BeginMove recorded it.
    void MoveTime(const ControlPointPtr& point, int sample, int pixelX, std::optional<double> seconds = std::nullopt);
    // Moves a point of the list to another value and marker row; a point fixed in value, or not
    // in the list, stays. No history.
    void MoveValue(const ControlPointPtr& point, double value, int pixelY);
    // Removes a point and marks the release again, so that a deleted sustain point leaves no
    // release marks behind. A point that is not in the list (or none) changes nothing and
    // records no history.
    void DeletePoint(const ControlPointPtr& point);
    void Do();
    // Sets every point's marker position from place(point) (a view's mapping, not an edit: no
    // history, no sorting).
    template <class Place>
    void PlacePoints(Place&& place) {
        for (const ControlPointPtr& point : m_points)
            if (point) point->bpPoint = place(static_cast<const ControlPoint&>(*point));
    }

    void Undo();
    void Redo();
    int UndoCount() const { return static_cast<int>(m_undoHistory.size()); }
    int RedoCount() const { return static_cast<int>(m_redoHistory.size()); }

    ControlPointPtr HitTest(int pixelX, int pixelY) const;
    // The sort and the release marking that the edit operations do themselves; the editors
    // never need them.
    void SortAndMark();
    void MarkRelease();
    int FindSustain() const;
    void ClearAttackArea();
    int IndexOf(const ControlPointPtr& point) const;
    int IndexOf(const ControlPoint* point) const;
    ControlPointPtr Next(const ControlPointPtr& point) const;

private:
    // The file reader and writer of the parameter files see the stored points as they are.
    friend struct ControlPointListStorage;

    // After a point moved in time: the released points' times from the sustain point again.
    void RefreshReleaseTimes();
    // Records the current state for Undo and forgets the undone states.
    void PushUndo();
    // New point objects equal to the given ones (null entries skipped); a history snapshot gives
    // its points the standard marker size.
    static ControlPointVector DeepCopy(const ControlPointVector& points, bool resetMarker);
    bool MayRestore(const ControlPointVector& state) const;

    ControlPointVector m_points;
    std::vector<ControlPointVector> m_undoHistory;  // newest last
    std::vector<ControlPointVector> m_redoHistory;  // newest last
};

// The stored points of a list, for the parameter file's reader and writer only.
struct ControlPointListStorage {
    static ControlPointVector& Points(ControlPointList& list) { return list.m_points; }
};

// Envelope time in samples at 44100 Hz for a time in seconds, truncated toward zero. Times
// beyond the int range saturate and a NaN gives 0, so no outside value can make this undefined.
int SecondsToSamples(double seconds);
