#include "engine/LockObject.h"

#include <windows.h>

struct CriticalLock::Section {
    CRITICAL_SECTION section;
};

CriticalLock::CriticalLock() : m_section(std::make_unique<Section>()) {
    InitializeCriticalSection(&m_section->section);
}

CriticalLock::~CriticalLock() { DeleteCriticalSection(&m_section->section); }

void CriticalLock::lock() { EnterCriticalSection(&m_section->section); }
void CriticalLock::unlock() { LeaveCriticalSection(&m_section->section); }
