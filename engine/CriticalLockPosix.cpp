#include "engine/LockObject.h"

#include <mutex>

struct CriticalLock::Section {
    std::recursive_mutex mutex;
};

CriticalLock::CriticalLock() : m_section(std::make_unique<Section>()) {}
CriticalLock::~CriticalLock() = default;

void CriticalLock::lock() { m_section->mutex.lock(); }
void CriticalLock::unlock() { m_section->mutex.unlock(); }
