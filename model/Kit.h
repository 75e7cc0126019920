// The drum kit: sixteen instrument slots with their voices and their settings (note, level, pan)
// and the kit-wide values.
//
// Threads: the GUI thread creates, edits, loads and saves the kit. Every write into the kit's
// voices (control-point list operations, value bars, copies, voice replacement, renames, the
// default-kit set-up) is a transaction (Kit::Edit), which holds the kit lock for its caller and
// announces the slots it changed when it ends; a reader on another thread takes the lock with
// Kit::Read. Copying a voice (CopyVoice, the engine's snapshots) holds the kit lock. The audio
// thread never takes the kit lock and reads and writes only the slots' settings, which are
// atomics.
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Two-letter codes of the slots, in slot order ("BD" … "MA").
extern const std::array<const wchar_t*, kSlotCount> InstrumentCode;
// MIDI note that triggers each slot before any kit file says otherwise.
constexpr std::array<int, kSlotCount> DefaultNoteMap = {35, 38, 41, 45, 48, 37, 39, 56,
                                                        49, 46, 42, 43, 47, 50, 51, 52};
// Slot whose code is the given text, or -1.
int SlotOfInstrumentCode(const std::wstring& code);

// Legacy: kept only so that version-0 parameter files can be read; no sound depends on it.
class NoiseGeneratorParam {
public:
    static constexpr int kMetallicCount = 32;
    NoiseGeneratorParam();
    std::vector<std::shared_ptr<MetallicParam>> Metallic;
};

// The kit lock. Recursive, so a GUI operation that holds it may call another that takes it too.
// Never held while a message box is shown or a file is read or written.
class KitLock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }
private:
    std::recursive_mutex m_mutex;
};

// One slot's settings besides its voice, kept together: what a kit file line holds, what saving
// writes and what the unsaved-change check compares. The note is read by the MIDI input thread;
// level and pan (0..1) are set by the GUI, the MIDI input thread and a host's events, and a
// note takes them when it starts. The play rules (second note, choke group and time, trigger
// mode, polyphony) are set by the GUI and read by the audio thread when a note starts or ends
// and by the MIDI input thread (the second note); each is an atomic of its own, written
// through SetRules.
struct SlotSettings {
    std::atomic<int> note{0};
    std::atomic<double> level{1.0};
    std::atomic<double> pan{0.5};
    std::atomic<int> secondNote{PlayRules::kNoSecondNote};
    std::atomic<int> chokeGroup{PlayRules::kNoChokeGroup};
    std::atomic<int> chokeMs{PlayRules::kDefaultChokeMs};
    std::atomic<int> trigger{static_cast<int>(TriggerMode::Gate)};
    std::atomic<int> polyphony{PlayRules::kMaxPolyphony};

    // Any thread.
    PlayRules Rules() const;
    // Any thread but the audio thread: the rules, limited to their ranges.
    void SetRules(const PlayRules& rules);
};

class Kit {
public:
    // Marks every slot at once (a kit-wide change: a load, the default-kit set-up).
    static constexpr int kAllSlots = -1;
    // Marks no slot (a transaction that only reads, or marks its slots as it goes).
    static constexpr int kNoSlot = -2;
    // Called once per changed slot when the outermost transaction ends, on the thread that
    // edited, with the kit lock still held: it sees exactly the state the edit left and may read
    // the kit (a new transaction inside it is announced in turn). Must not show a message box or
    // touch files.
    using SlotChangedHook = std::function<void(int slot)>;

    // Holds the kit lock from its start to its end and marks slots changed; the outermost one
    // of a thread announces the marked slots when it ends. Any thread but the audio thread; no
    // message box and no file I/O while one is open.
    class Transaction {
    public:
        // Takes the lock and marks slot (kAllSlots: every slot; kNoSlot: none yet).
        Transaction(Kit& kit, int slot);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        // Marks another slot (kAllSlots: every slot) changed; a slot outside 0..15 marks nothing.
        void Changed(int slot);

    private:
        Kit& m_kit;
    };

    // Holds the kit lock while another thread's reader looks at the kit; announces nothing.
    class Reading {
    public:
        explicit Reading(const Kit& kit) : m_kit(kit) { m_kit.m_lock.lock(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading() { m_kit.m_lock.unlock(); }

    private:
        const Kit& m_kit;
    };

    // Sixteen default voices, the default note map, levels 1.0 and pans 0.5, ManualOffsetNote
    // true, a default legacy noise generator.
    Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Owned voices in slot order; 16 entries once start-up is complete.
    std::vector<std::unique_ptr<VoiceParam>> m_voices;
    std::array<SlotSettings, kSlotCount> m_slots;
    bool ManualOffsetNote = true;
    std::unique_ptr<NoiseGeneratorParam> m_noiseGenerator;

    // An edit of a slot's voice (kAllSlots: of every slot; kNoSlot: none yet), announced when it
    // ends.
    [[nodiscard]] Transaction Edit(int slot) { return Transaction(*this, slot); }
    // Runs change inside an edit of slot and returns what it returns.
    template <class Change>
    decltype(auto) Edit(int slot, Change&& change) {
        const Transaction edit(*this, slot);
        return change();
    }
    [[nodiscard]] Reading Read() const { return Reading(*this); }
    template <class Look>
    decltype(auto) Read(Look&& look) const {
        const Reading reading(*this);
        return look();
    }
    // The owner's hook for changed slots (none: nothing is announced). GUI thread, while no
    // transaction is open.
    void SetSlotChangedHook(SlotChangedHook hook);

    // The slot that holds the voice, or kNoSlot when no slot does (an editor's own voice).
    int SlotOf(const VoiceParam& voice) const;
    // Voice of a slot, or nullptr for a slot outside 0..15 or not (yet) filled.
    VoiceParam* Voice(int slot);
    const VoiceParam* Voice(int slot) const;

    // Appends default voices until there are 16 (start-up; the list may have been emptied).
    void EnsureVoices();
    // Puts a new voice into a slot and disposes of the old one, in an edit of the slot. False
    // (and the voice is dropped) for a slot outside 0..15 or a missing voice.
    bool ReplaceVoice(int slot, std::unique_ptr<VoiceParam> voice);
    void ResetNoteMap();
    // Every slot's level 1.0 and pan 0.5.
    void ResetMixerValues();
    // Every slot's play rules back to the defaults (no second note, no choke group, 10 ms, Gate,
    // polyphony 16).
    void ResetPlayRules();
    // Slot of the lowest instrument whose note map entry or second note is the note, or -1.
    int SlotForNote(int note) const;

    // Copies the voice of a slot into destination under the kit lock (note-on). False for a slot
    // outside 0..15 or not filled. Any thread but the audio thread.
    bool CopyVoice(int slot, VoiceParam& destination) const;

private:
    // Called at the end of a transaction with the lock held: announces the marked slots when it
    // was the outermost one.
    void EndTransaction();

    mutable KitLock m_lock;
    // Guarded by m_lock.
    int m_depth = 0;                  // open transactions (of the thread that holds the lock)
    std::uint32_t m_changedSlots = 0;  // one bit per slot, announced at the outermost end
    SlotChangedHook m_slotChanged;
};
