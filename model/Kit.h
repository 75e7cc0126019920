// The drum kit: sixteen instrument slots with their voices and their settings (note, level, pan)
// and the kit-wide values.
//
// Threads: the GUI thread creates, edits, loads and saves the kit and holds the kit lock around
// every structural change of its voices (control-point list operations, copies, voice
// replacement, renames, the default-kit set-up). Copying a voice (CopyVoice, the engine's
// snapshots) holds the kit lock. The audio thread never takes the kit lock and reads and writes
// only the slots' settings, which are atomics.
#pragma once

#include "model/EngineDimensions.h"
#include "model/VoiceParam.h"

#include <array>
#include <atomic>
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
// note takes them when it starts. The play rules to come (choke group, trigger mode, second
// note, polyphony) belong here too.
struct SlotSettings {
    std::atomic<int> note{0};
    std::atomic<double> level{1.0};
    std::atomic<double> pan{0.5};
};

class Kit {
public:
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
    mutable KitLock m_lock;

    // Voice of a slot, or nullptr for a slot outside 0..15 or not (yet) filled.
    VoiceParam* Voice(int slot);
    const VoiceParam* Voice(int slot) const;

    // Appends default voices until there are 16 (start-up; the list may have been emptied).
    void EnsureVoices();
    // Puts a new voice into a slot and disposes of the old one, under the kit lock. False (and
    // the voice is dropped) for a slot outside 0..15 or a missing voice.
    bool ReplaceVoice(int slot, std::unique_ptr<VoiceParam> voice);
    void ResetNoteMap();
    // Every slot's level 1.0 and pan 0.5.
    void ResetMixerValues();
    // Slot of the lowest instrument whose note map entry is the note, or -1.
    int SlotForNote(int note) const;

    // Copies the voice of a slot into destination under the kit lock (note-on). False for a slot
    // outside 0..15 or not filled. Any thread but the audio thread.
    bool CopyVoice(int slot, VoiceParam& destination) const;
};
