// Velocity-to-cutoff offsets of the resonant filters: one row of 128 velocities per instrument
// slot and partial. Rows are rebuilt from a partial's cutoff offset and velocity depth whenever a
// note sets that partial up and when the editors refresh an instrument; a resonant filter reads
// one entry when its note starts.
#pragma once

#include "model/EngineDimensions.h"

#include <atomic>
#include <cstdint>

class CutoffOffsetTable {
public:
    static constexpr int kInstruments = kSlotCount;
    static constexpr int kPartials = kPartialCount;
    static constexpr int kVelocities = 128;
    static constexpr double kMaxOffset = 7000.0;  // Hz

    CutoffOffsetTable();  // all entries 0

    // Any thread (GUI, note-on): rebuilds row (instrument, partial). Velocities 0..80 hold the
    // offset itself; 81..127 rise exponentially to offset × (7000 / offset)^depth, capped at
    // 7000. Out-of-range slots are ignored. No allocation.
    void BuildCutoffRow(int instrument, int partial, double offset, double depth);

    // One row as BuildCutoffRow computes it, with the key of the offset and depth it came from.
    struct Row {
        float m_entries[kVelocities] = {};
        std::uint64_t m_key = 0;
    };
    // Any thread, no allocation: the row for an offset and depth (up to 47 powers).
    static Row ComputeRow(double offset, double depth);
    // Any thread, no allocation: puts a row computed beforehand in place, as BuildCutoffRow with
    // its offset and depth would (nothing is written when the row was built from them already).
    void StoreRow(int instrument, int partial, const Row& row);

    // Any thread: one entry; the velocity is limited to 0..127 and an out-of-range slot reads 0.
    float Entry(int instrument, int partial, int velocity) const;

private:
    // Single floats written whole: a note-on may read a row that the GUI is rebuilding.
    std::atomic<float> m_entries[kInstruments][kPartials][kVelocities];
    // The offset and depth (as the single floats the row is computed from) each row was last
    // built from: a note-on of an unchanged partial, the usual case, then skips 47 powers.
    std::atomic<std::uint64_t> m_builtFrom[kInstruments][kPartials];
};
