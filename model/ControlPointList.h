// Break-point lists: every envelope of a partial and the wave-shaping curve, with their own
// undo and redo history of whole snapshots.
//
// Threads: a list that belongs to the kit is edited on the GUI thread only, under the kit lock
// (model/Kit.h). The engine never reads the kit's lists while rendering; every note works on a
// deep copy taken at note-on.
#pragma once

#include "model/EngineDimensions.h"

#include <cstdint>
#include <memory>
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
    ControlPointVector list;
    std::vector<ControlPointVector> m_undoHistory;  // newest last
    std::vector<ControlPointVector> m_redoHistory;  // newest last
    int m_editLock = 0;                             // while nonzero Undo and Redo refuse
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
    // Releases every point and both histories.
    void Clear();
    // Forgets both histories and keeps the points (after a load or the default-kit set-up).
    void ClearHistory();

    // Every edit (AddPoint, a DeletePoint that removes a point, Do) records the state before it
    // and clears the redo history.
    ControlPointPtr AddPoint(int pixelX, int pixelY);
    ControlPointPtr AddPoint(double seconds, double value, int fixedX, int fixedY);
    // A point that is not in the list (or none) changes nothing and records no history.
    void DeletePoint(const ControlPointPtr& point);
    void Do();

    void Undo();
    void Redo();
    int UndoCount() const { return static_cast<int>(m_undoHistory.size()); }
    int RedoCount() const { return static_cast<int>(m_redoHistory.size()); }

    ControlPointPtr HitTest(int pixelX, int pixelY) const;
    void SortAndMark();
    void MarkRelease();
    int FindSustain() const;
    void ClearAttackArea();
    int IndexOf(const ControlPointPtr& point) const;
    int IndexOf(const ControlPoint* point) const;
    ControlPointPtr Next(const ControlPointPtr& point) const;

private:
    // Records the current state for Undo and forgets the undone states.
    void PushUndo();
    // New point objects equal to the given ones (null entries skipped); a history snapshot gives
    // its points the standard marker size.
    static ControlPointVector DeepCopy(const ControlPointVector& points, bool resetMarker);
    bool MayRestore(const ControlPointVector& state) const;
};

// Envelope time in samples at 44100 Hz for a time in seconds, truncated toward zero. Times
// beyond the int range saturate and a NaN gives 0, so no outside value can make this undefined.
int SecondsToSamples(double seconds);
