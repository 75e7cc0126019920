#include "model/Kit.h"

const std::array<const wchar_t*, kSlotCount> InstrumentCode = {L"BD", L"SD", L"LT", L"MT", L"HT", L"RS",
                                                               L"CP", L"CB", L"CY", L"OH", L"CH", L"LC",
                                                               L"MC", L"HC", L"CL", L"MA"};

int SlotOfInstrumentCode(const std::wstring& code) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (code == InstrumentCode[static_cast<size_t>(slot)]) return slot;
    }
    return -1;
}

NoiseGeneratorParam::NoiseGeneratorParam() {
    Metallic.reserve(kMetallicCount);
    for (int i = 0; i < kMetallicCount; ++i) Metallic.push_back(std::make_shared<MetallicParam>());
}

Kit::Kit() : m_noiseGenerator(std::make_unique<NoiseGeneratorParam>()) {
    ResetNoteMap();
    EnsureVoices();
}

VoiceParam* Kit::Voice(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= m_voices.size()) return nullptr;
    return m_voices[static_cast<size_t>(slot)].get();
}

const VoiceParam* Kit::Voice(int slot) const { return const_cast<Kit*>(this)->Voice(slot); }

void Kit::EnsureVoices() {
    std::lock_guard<KitLock> hold(m_lock);
    while (m_voices.size() < static_cast<size_t>(kSlotCount)) m_voices.push_back(std::make_unique<VoiceParam>());
}

bool Kit::ReplaceVoice(int slot, std::unique_ptr<VoiceParam> voice) {
    if (!voice || slot < 0 || slot >= kSlotCount) return false;
    std::unique_ptr<VoiceParam> old;
    {
        std::lock_guard<KitLock> hold(m_lock);
        if (static_cast<size_t>(slot) >= m_voices.size()) return false;
        old = std::move(m_voices[static_cast<size_t>(slot)]);
        m_voices[static_cast<size_t>(slot)] = std::move(voice);
    }
    return true;  // the old voice is freed here, outside the lock
}

void Kit::ResetNoteMap() {
    for (size_t i = 0; i < m_slots.size(); ++i) m_slots[i].note.store(DefaultNoteMap[i], std::memory_order_relaxed);
}

void Kit::ResetMixerValues() {
    for (SlotSettings& slot : m_slots) {
        slot.level.store(1.0, std::memory_order_relaxed);
        slot.pan.store(0.5, std::memory_order_relaxed);
    }
}

int Kit::SlotForNote(int note) const {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (m_slots[static_cast<size_t>(slot)].note.load(std::memory_order_relaxed) == note) return slot;
    }
    return -1;
}

bool Kit::CopyVoice(int slot, VoiceParam& destination) const {
    std::lock_guard<KitLock> hold(m_lock);
    const VoiceParam* voice = Voice(slot);
    if (!voice) return false;
    destination = *voice;
    return true;
}
