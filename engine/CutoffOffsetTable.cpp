#include "engine/CutoffOffsetTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr double kFloor = 0.00001;  // offsets at or below zero are taken as this for the curve
constexpr int kLastPlainVelocity = 80;

// Marks a row not built yet: offset and depth are never NaN once narrowed, and all-ones bits
// are a NaN, so no built row has this key.
constexpr std::uint64_t kNeverBuilt = ~std::uint64_t{0};

std::uint64_t Key(float offset, float depth) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, &offset, sizeof a);
    std::memcpy(&b, &depth, sizeof b);
    return (std::uint64_t{a} << 32) | b;
}

// A value from a file narrowed to single precision without leaving the finite range; NaN gives
// fallback.
float FiniteSingle(double value, float fallback) {
    if (std::isnan(value)) return fallback;
    return static_cast<float>(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

}  // namespace

CutoffOffsetTable::CutoffOffsetTable() {
    for (auto& instrument : m_entries)
        for (auto& partial : instrument)
            for (auto& entry : partial) entry.store(0.0f, std::memory_order_relaxed);
    for (auto& instrument : m_builtFrom)
        for (auto& key : instrument) key.store(kNeverBuilt, std::memory_order_relaxed);
}

void CutoffOffsetTable::BuildCutoffRow(int instrument, int partial, double offset, double depth) {
    if (instrument < 0 || instrument >= kInstruments || partial < 0 || partial >= kPartials) return;
    const std::uint64_t key = Key(FiniteSingle(offset, 0.0f), FiniteSingle(depth, 0.0f));
    if (m_builtFrom[instrument][partial].load(std::memory_order_acquire) == key) return;
    StoreRow(instrument, partial, ComputeRow(offset, depth));
}

CutoffOffsetTable::Row CutoffOffsetTable::ComputeRow(double offset, double depth) {
    Row row;
    const float o = FiniteSingle(offset, 0.0f);
    const float d = FiniteSingle(depth, 0.0f);
    row.m_key = Key(o, d);
    const double c = o > 0.0f ? double(o) : kFloor;
    const double low = std::log10(c);
    float g = static_cast<float>(std::pow(10.0, low + (std::log10(kMaxOffset) - low) * double(d)));
    // A depth far outside 0..1 overflows single precision; the row then rises to the cap.
    if (!(g <= FLT_MAX)) g = FLT_MAX;
    const double high = std::log10(g > 0.0f ? double(g) : kFloor);
    const double s = (high - low) / 47.0;

    for (int v = 0; v <= kLastPlainVelocity; ++v) row.m_entries[v] = o;
    for (int v = kLastPlainVelocity + 1; v < kVelocities; ++v) {
        const double value = std::min(kMaxOffset, std::pow(10.0, low - 80.0 * s + s * v));
        row.m_entries[v] = static_cast<float>(value);
    }
    return row;
}

void CutoffOffsetTable::StoreRow(int instrument, int partial, const Row& row) {
    if (instrument < 0 || instrument >= kInstruments || partial < 0 || partial >= kPartials) return;
    std::atomic<std::uint64_t>& builtFrom = m_builtFrom[instrument][partial];
    if (builtFrom.load(std::memory_order_acquire) == row.m_key) return;
    std::atomic<float>* entries = m_entries[instrument][partial];
    for (int v = 0; v < kVelocities; ++v) entries[v].store(row.m_entries[v], std::memory_order_relaxed);
    builtFrom.store(row.m_key, std::memory_order_release);
}

float CutoffOffsetTable::Entry(int instrument, int partial, int velocity) const {
    if (instrument < 0 || instrument >= kInstruments || partial < 0 || partial >= kPartials) return 0.0f;
    velocity = std::clamp(velocity, 0, kVelocities - 1);
    return m_entries[instrument][partial][velocity].load(std::memory_order_relaxed);
}
