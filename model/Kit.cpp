/*
 * Keeps the voices of the slots behind one recursive lock and tells a hook which slots an edit
 * touched. A Transaction locks, raises m_depth and sets bits in m_changedSlots; nested ones only
 * add bits, and the end of the outermost one passes the marked slots to the hook before unlocking.
 * CopyVoice and SetSlotChangedHook take the same lock through Reading, which announces nothing.
 * Notes, levels, pans and play rules stay outside this: they are separate atomics, so storing them
 * neither locks nor calls the hook.
 */
#include "model/Kit.h"

// The position in this table is the slot number, so the order must match DefaultNoteMap: "SD" is
// slot 1, whose default note is 38.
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

// Slot notes start at 0, so without ResetNoteMap every slot would answer to note 0.
Kit::Kit() : m_noiseGenerator(std::make_unique<NoiseGeneratorParam>()) {
    ResetNoteMap();
    EnsureVoices();
}

// Takes no lock itself; a caller that shares the kit with another thread holds an Edit or Read
// while it uses the pointer.
VoiceParam* Kit::Voice(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= m_voices.size()) return nullptr;
    return m_voices[static_cast<size_t>(slot)].get();
}

// Compares addresses, not content: a copy equal to a slot's voice still gives kNoSlot, which Edit
// accepts and marks nothing for.
int Kit::SlotOf(const VoiceParam& voice) const {
    for (size_t slot = 0; slot < m_voices.size(); ++slot)
        if (m_voices[slot].get() == &voice) return static_cast<int>(slot);
    return kNoSlot;
}

const VoiceParam* Kit::Voice(int slot) const { return const_cast<Kit*>(this)->Voice(slot); }

Kit::Transaction::Transaction(Kit& kit, int slot) : m_kit(kit) {
    m_kit.m_lock.lock();
    ++m_kit.m_depth;
    Changed(slot);
}

// The hook runs inside EndTransaction, so the unlock must come second for it to see the state the
// edit left.
Kit::Transaction::~Transaction() {
    m_kit.EndTransaction();
    m_kit.m_lock.unlock();
}

void Kit::Transaction::Changed(int slot) {
    if (slot == kAllSlots) {
        // With 16 slots this is 0xFFFF, one bit for each. kNoSlot (-2) matches neither branch and
        // leaves the marks alone.
        m_kit.m_changedSlots = (1u << kSlotCount) - 1u;
    } else if (slot >= 0 && slot < kSlotCount) {
        m_kit.m_changedSlots |= 1u << slot;
    }
}

void Kit::EndTransaction() {
    if (m_depth > 1) {
        --m_depth;
        return;
    }
    // Still counted as open while the hook runs, so that an edit made by the hook is marked here
    // and announced by this loop instead of recursing.
    while (m_changedSlots != 0 && m_slotChanged) {
        // Taken and cleared before the calls, so bits set by the hook's own edits survive for
        // another pass. A hook that marks a slot on every call would keep this loop running.
        const std::uint32_t changed = m_changedSlots;
        m_changedSlots = 0;
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (changed & (1u << slot)) m_slotChanged(slot);
    }
    // Without a hook the marks are dropped here, not saved up for one installed later.
    m_changedSlots = 0;
    m_depth = 0;
}

void Kit::SetSlotChangedHook(SlotChangedHook hook) {
    const Reading reading(*this);
    m_slotChanged = std::move(hook);
}

void Kit::EnsureVoices() {
    Transaction edit(*this, kNoSlot);
    while (m_voices.size() < static_cast<size_t>(kSlotCount)) {
        m_voices.push_back(std::make_unique<VoiceParam>());
        // The size after the push, less one, is the new voice's slot; a list that is already full
        // marks nothing.
        edit.Changed(static_cast<int>(m_voices.size()) - 1);
    }
}

bool Kit::ReplaceVoice(int slot, std::unique_ptr<VoiceParam> voice) {
    if (!voice || slot < 0 || slot >= kSlotCount) return false;
    // Declared outside the block so that it outlives the transaction, whose hook already finds the
    // new voice in place.
    std::unique_ptr<VoiceParam> old;
    {
        const Transaction edit(*this, slot);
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

void Kit::ResetPlayRules() {
    for (SlotSettings& slot : m_slots) slot.SetRules(PlayRules{});
}

// The lowest slot wins when notes are shared: by default 38 gives slot 1, but a second note of 38
// on slot 0 makes it 0.
int Kit::SlotForNote(int note) const {
    if (note < 0) return -1;  // a negative note is the second note's "none"
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotSettings& settings = m_slots[static_cast<size_t>(slot)];
        if (settings.note.load(std::memory_order_relaxed) == note ||
            settings.secondNote.load(std::memory_order_relaxed) == note)
            return slot;
    }
    return -1;
}

// Five separate loads, not one snapshot: a call that overlaps SetRules can return old and new
// values mixed.
PlayRules SlotSettings::Rules() const {
    PlayRules rules;
    rules.secondNote = secondNote.load(std::memory_order_relaxed);
    rules.chokeGroup = chokeGroup.load(std::memory_order_relaxed);
    rules.chokeMs = chokeMs.load(std::memory_order_relaxed);
    rules.trigger = static_cast<TriggerMode>(trigger.load(std::memory_order_relaxed));
    rules.polyphony = polyphony.load(std::memory_order_relaxed);
    return rules;
}

void SlotSettings::SetRules(const PlayRules& wanted) {
    // Limited before the first store, so a concurrent reader never picks up an out-of-range value
    // from here.
    const PlayRules rules = LimitPlayRules(wanted);
    secondNote.store(rules.secondNote, std::memory_order_relaxed);
    chokeGroup.store(rules.chokeGroup, std::memory_order_relaxed);
    chokeMs.store(rules.chokeMs, std::memory_order_relaxed);
    trigger.store(static_cast<int>(rules.trigger), std::memory_order_relaxed);
    polyphony.store(rules.polyphony, std::memory_order_relaxed);
}

bool Kit::CopyVoice(int slot, VoiceParam& destination) const {
    const Reading reading(*this);
    const VoiceParam* voice = Voice(slot);
    if (!voice) return false;
    destination = *voice;
    return true;
}
