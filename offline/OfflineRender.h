// Offline rendering: a kit with an engine of its own, played without a sound card into buffers
// (interleaved 16-bit stereo, or float left and right) and WAV files. vandra-render and the
// tests that listen to whole notes or patterns build on it, so that every one of them plays a
// kit exactly as the program's render call does.
//
// The float buffers are the 16-bit frames converted (sample / 32768): the mixer writes 16-bit
// frames today, and callers that want float already take it from here.
//
// Threads: one thread builds and uses an OfflineRenderer; nothing else renders its engine.
#pragma once

#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "midi/MidiFile.h"
#include "midi/MidiFilePlayer.h"
#include "model/Kit.h"
#include "model/KitFiles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int kOfflineChannels = 2;
// The longest MIDI file rendering offline tools accept (30 minutes with its tail).
constexpr std::int64_t kLongestOfflineRender = 30 * 60 * static_cast<std::int64_t>(kEngineRate);

struct StereoFloat {
    std::vector<float> left;
    std::vector<float> right;
};

// Splits interleaved 16-bit stereo frames into float channels in -1..1 (sample / 32768).
StereoFloat FloatFromPcm16(const std::vector<std::int16_t>& interleaved);

// One note of one instrument, from a quiet mixer.
struct NoteRender {
    int slot = 0;                // 0..kSlotCount-1
    int velocity = 127;          // 0..127
    std::int64_t frames = 2 * kEngineRate;
    int blockFrames = 128;       // frames per render call, 1..kMaxRenderFrames
};

// Reads a Standard MIDI File into timed messages at the engine's rate. False with error set to
// the reason ("cannot read <file>" or "<file>: <what is wrong> at byte N").
bool ReadMidiFileMessages(const std::wstring& path, std::vector<TimedMidiMessage>& messages, std::string& error);

// Writes interleaved 16-bit stereo frames as a 44100 Hz WAV file, beside the old file first and
// then in its place. False when the file cannot be written (the old one then stays).
bool WriteStereoWave(const std::wstring& path, const std::vector<std::int16_t>& interleaved);

struct Song;

// How a song is rendered: render calls of blockFrames, and after the song's last pass the sound
// goes on until no note sounds, for at most tailFrames.
struct SongPlayback {
    int blockFrames = 128;                       // 1..kMaxRenderFrames
    std::int64_t tailFrames = 10 * kEngineRate;
    // Set by another thread (a Cancel button): the rendering stops at its next render call and
    // gives what it has so far.
    const std::atomic<bool>* cancel = nullptr;
};

// The most frames a song's rendering can give: one pass and the whole tail.
std::int64_t LongestSongPlayback(const Song& song, std::int64_t tailFrames);

class OfflineRenderer {
public:
    // seed 0..2^31-1: metallic start phases and the second noise buffer come from a sequence
    // seeded with it, so the same input renders to the same bytes; -1: the system's random source
    // (the sequence is process-wide: one seeded renderer at a time). The kit starts as the
    // built-in default kit.
    explicit OfflineRenderer(int seed = -1);
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;
    ~OfflineRenderer();

    // Loads a kit file ("ALL" file with its instrument files) in place of the kit. False when it
    // is missing or could not be read completely; messages then holds what the file operations
    // said (a missing file says nothing).
    bool LoadKitFile(const std::wstring& path, std::vector<std::wstring>& messages);

    // A copy of voice in place of the slot's voice (0..15; another slot changes nothing), played
    // from the next note.
    void SetVoice(int slot, const VoiceParam& voice);

    const Kit& GetKit() const { return m_kit; }
    // The kit itself, for setting its slots' mix values and play rules (atomics) between renders.
    Kit& GetKit() { return m_kit; }
    Engine& GetEngine() { return *m_engine; }

    // One note: every note still sounding is cut and faded out first, then the note plays for
    // its frames (notes it leaves sounding are cut by the next render).
    std::vector<std::int16_t> RenderNotePcm16(const NoteRender& note);
    StereoFloat RenderNoteFloat(const NoteRender& note) { return FloatFromPcm16(RenderNotePcm16(note)); }

    // Every instrument in turn, each as RenderNotePcm16 with its slot, into folder (ending with
    // its separator, or empty for the current folder) as "slot<N>.wav". before hears each slot
    // and its path before it renders. False (and failedPath set) at the first file that cannot
    // be written.
    bool WriteKitWaves(const std::wstring& folder, NoteRender note, std::wstring& failedPath,
                       const std::function<void(int slot, const std::wstring& path)>& before = {});

    // A MIDI file's messages through the kit, with the routing of MIDI input (see MidiFilePlayer).
    std::vector<std::int16_t> RenderMidiPcm16(
        const std::vector<TimedMidiMessage>& messages, const MidiFilePlayback& playback,
        const std::function<void(std::int64_t done, std::int64_t longest)>& progress = {});
    StereoFloat RenderMidiFloat(const std::vector<TimedMidiMessage>& messages, const MidiFilePlayback& playback) {
        return FloatFromPcm16(RenderMidiPcm16(messages, playback));
    }

    // One pass of a song (sequencer/Song.h: the chain played out, or the first pattern once)
    // through the kit, played by the pattern player as the running program plays it: each
    // render call takes the note-ons the player gives for it as timed events. An invalid song
    // renders nothing.
    std::vector<std::int16_t> RenderSongPcm16(
        const Song& song, const SongPlayback& playback,
        const std::function<void(std::int64_t done, std::int64_t longest)>& progress = {});

private:
    // Fills the kit with the built-in default kit before the engine is built.
    struct Preparation {
        explicit Preparation(Kit& kit);
    };

    Kit m_kit;
    Preparation m_preparation;
    std::unique_ptr<Engine> m_engine;  // seeded, or on the system's random source
    KitInstrumentControls m_controls;
    KitView m_noWindow;
    KitFiles m_files;
};
