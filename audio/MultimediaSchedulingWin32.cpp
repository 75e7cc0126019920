/*
 * Looks up the scheduler's two entry points at run time; either pointer stays null when its lookup
 * fails.
 */
#include "audio/MultimediaSchedulingWin32.h"

void MultimediaScheduling::Load() {
    // A repeated call takes no second library reference, so one Unload balances it.
    if (m_module) return;
    m_module = LoadLibraryExW(L"avrt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_module) return;
    m_setCharacteristics =
        reinterpret_cast<SetCharacteristics>(reinterpret_cast<void*>(GetProcAddress(m_module, "AvSetMmThreadCharacteristicsA")));
    m_revertCharacteristics = reinterpret_cast<RevertCharacteristics>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "AvRevertMmThreadCharacteristics")));
}

void MultimediaScheduling::Unload() {
    // Once the library is freed these would dangle.
    m_setCharacteristics = nullptr;
    m_revertCharacteristics = nullptr;
    if (m_module) FreeLibrary(m_module);
    m_module = nullptr;
}
