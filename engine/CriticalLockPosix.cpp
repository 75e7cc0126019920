/*
 * Recursive lock on std::recursive_mutex that tracks its owning thread.
 */
#include "engine/LockObject.h"

#include <mutex>

struct CriticalLock::Section {
    std::recursive_mutex mutex;
};

CriticalLock::CriticalLock() : m_section(std::make_unique<Section>()) {}
CriticalLock::~CriticalLock() = default;

void CriticalLock::lock() {
    m_section->mutex.lock();
    // m_depth changes only while the mutex is held; nested locks leave the owner as it is.
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}
void CriticalLock::unlock() {
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_section->mutex.unlock();
}
