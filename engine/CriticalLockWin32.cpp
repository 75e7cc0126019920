/*
 * Recursive lock on a Win32 critical section that tracks its owning thread.
 */
#include "engine/LockObject.h"

#include <windows.h>

struct CriticalLock::Section {
    CRITICAL_SECTION section;
};

CriticalLock::CriticalLock() : m_section(std::make_unique<Section>()) {
    InitializeCriticalSection(&m_section->section);
}

// Runs before m_section frees the memory the critical section lives in.
CriticalLock::~CriticalLock() { DeleteCriticalSection(&m_section->section); }

void CriticalLock::lock() {
    EnterCriticalSection(&m_section->section);
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}
void CriticalLock::unlock() {
    // Cleared before leaving, so it cannot overwrite the next owner's id.
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    LeaveCriticalSection(&m_section->section);
}
