/*
 * Passes events through a ring of cells whose turn numbers tell both sides whose move it is. Cell
 * 5 starts at turn 5, goes to 6 once written and to 4101 once read, ready for the next lap.
 */
#include "engine/EngineEvent.h"

EngineEventQueue::EngineEventQueue() : m_cells(new Cell[kCapacity]) {
    for (size_t i = 0; i < kCapacity; ++i) m_cells[i].turn.store(i, std::memory_order_relaxed);
}

// Control threads.
bool EngineEventQueue::Push(const EngineEvent& event) {
    size_t at = m_pushAt.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[at & (kCapacity - 1)];
        const size_t turn = cell.turn.load(std::memory_order_acquire);
        if (turn == at) {
            // A failed exchange reloads at, so the loop retries with the newer position.
            if (m_pushAt.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
                cell.event = event;
                cell.turn.store(at + 1, std::memory_order_release);
                return true;
            }
        } else if (turn < at) {
            return false;  // the consumer has not yet read this cell's last event: full
        } else {
            at = m_pushAt.load(std::memory_order_relaxed);
        }
    }
}

// Audio thread.
bool EngineEventQueue::Pop(EngineEvent& event) {
    Cell& cell = m_cells[m_popAt & (kCapacity - 1)];
    // A cell claimed but not yet published also counts as empty, which keeps events in claim
    // order.
    if (cell.turn.load(std::memory_order_acquire) != m_popAt + 1) return false;
    event = cell.event;
    cell.turn.store(m_popAt + kCapacity, std::memory_order_release);
    ++m_popAt;
    return true;
}
