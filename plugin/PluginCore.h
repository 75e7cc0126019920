// The engine as a host's instrument, apart from any plugin format: one process call per host
// block with the host's timed MIDI, float outputs (a main mix and one stereo pair per slot),
// the host's parameters, and the kit kept in and restored from the host's project.
//
// Threads: Process, SetParameter and the output choices are called by the host's audio thread
// (one at a time). SaveState, RestoreState, LoadKitFile and LoadFactoryKit run on any other
// thread (the host's main or worker thread), one at a time: they read and write the kit and
// publish its voices to the engine as snapshots, which the audio thread picks up at its next
// note-on. The log function is called only from those other threads.
#pragma once

#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "midi/MidiSettings.h"
#include "model/Kit.h"
#include "plugin/PluginState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// One MIDI message of a host block, at its frame within the block.
struct PluginMidiEvent {
    int frame = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
    int size = 0;  // bytes used (1..3); system messages and longer ones are not passed on
};

// What one process call writes: the main mix and each slot's own pair (any pointer may be null).
// A slot on its Main output leaves its pair silent.
struct PluginOutputs {
    float* mainLeft = nullptr;
    float* mainRight = nullptr;
    std::array<float*, kSlotCount> slotLeft{};
    std::array<float*, kSlotCount> slotRight{};
};

// The host's parameters, each 0..1 as the program's knobs give them (outputs: 0 Main, 1 Own).
namespace plugin_parameter {
constexpr int kFirstLevel = 0;                              // 0..15: slot levels
constexpr int kFirstPan = kFirstLevel + kSlotCount;         // 16..31: slot pans
constexpr int kMaster = kFirstPan + kSlotCount;             // 32
constexpr int kFirstOutput = kMaster + 1;                   // 33..48: Main (0) or Own (1)
constexpr int kCount = kFirstOutput + kSlotCount;           // 49
}  // namespace plugin_parameter

// Told around every replacement of the kit's voices (a restored state, the factory kit, a kit
// file), on the thread that replaces them and with the core's kit work held: a window that points
// into the old voices (an open voice edit dialog) lets go of them before they are freed, and may
// show the new ones after. It must not call back into the core's state or file operations.
class PluginKitWatcher {
public:
    virtual ~PluginKitWatcher() = default;
    virtual void KitReplacing() = 0;
    virtual void KitReplaced() = 0;
};

class PluginCore {
public:
    // The engine renders in segments of at most this many frames that end at every MIDI
    // message, exactly as the offline renderer splits its calls, so the sound does not depend on
    // the host's block size. A segment can only end at a message once the message is known:
    // the output comes this many frames late (the latency the host is told), and a message at
    // the host's frame f sounds from frame f + kLatencyFrames.
    static constexpr int kSegmentFrames = 128;
    static constexpr int kLatencyFrames = kSegmentFrames;
    // MIDI messages waiting for their segment; more are dropped.
    static constexpr int kMaxPendingMessages = 4096;
    // The most events one segment takes; later ones of the same frame are dropped.
    static constexpr int kMaxEventsPerCall = 2048;
    // Channels of a segment: the main pair, then each slot's pair.
    static constexpr int kChannels = 2 + 2 * kSlotCount;
    using LogFunction = std::function<void(const std::string& text)>;

    // Builds the engine and plays the factory kit. seed 0..2^31-1: noise and metallic start
    // phases repeat from run to run (tests); -1: the system's random source.
    explicit PluginCore(LogFunction log = {}, int seed = -1);
    ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // Audio thread: renders frames (>= 0) into the outputs with the messages (in frame order)
    // taking effect at their frames (heard kLatencyFrames later), routed as the program routes
    // MIDI input (every channel; note-offs go to the slots, whose play rules decide what they
    // do). Parameters set since the last call act at the next segment. Allocates nothing, takes
    // no lock, logs nothing.
    void Process(int frames, const PluginMidiEvent* midi, int count, const PluginOutputs& outputs);

    // Audio thread: a parameter's value as the host has it now (values out of 0..1 are
    // limited; not finite is ignored). A value that moved acts at the next segment, moving the
    // same value a controller or a knob moves; a value the host leaves alone changes nothing.
    void SetParameter(int parameter, double value);
    // Any thread: what the parameter's value is now in the engine (controllers move it too).
    double Parameter(int parameter) const;

    // Other threads. SaveState describes the kit as it is; RestoreState replaces it with the
    // state's. A damaged, foreign or newer state is refused: the factory kit plays instead, a
    // line goes to the log, and false is returned.
    std::string SaveState();
    bool RestoreState(const std::string& text);
    // Loads a kit file (*.allprm with its instrument files, as the program does); what the file
    // operations say goes to the log. False when it could not be read completely.
    bool LoadKitFile(const std::string& utf8Path);
    std::string KitPath();
    void LoadFactoryKit();
    // Other threads: the watcher told around voice replacements (nullptr: none). Once this
    // returns, the watcher set before is not called any more.
    void SetKitWatcher(PluginKitWatcher* watcher);

    const Kit& GetKit() const { return m_kit; }
    // The GUI thread of the instance's editor window: the kit it edits (in the kit's
    // transactions, as the program's windows do) and the engine whose lock-free note queue its
    // pads play into, drained by Process on the audio thread.
    Kit& EditKit() { return m_kit; }
    Engine& GetEngine() { return *m_engine; }

private:
    bool Apply(const PluginState& state, std::string& error);
    void RenderSegment();
    float* SegmentChannel(int channel) { return m_segment.get() + static_cast<size_t>(channel) * kSegmentFrames; }
    void Log(const std::string& text) const;

    LogFunction m_log;
    Kit m_kit;
    std::unique_ptr<Engine> m_engine;
    KitInstrumentControls m_controls;
    MidiSettings m_midi;
    std::mutex m_kitWork;  // other threads only: one state or file operation at a time
    std::string m_kitPath;  // guarded by m_kitWork
    PluginKitWatcher* m_watcher = nullptr;  // guarded by m_kitWork

    // Audio thread only.
    struct Pending {
        std::int64_t frame;
        std::uint32_t message;
    };
    std::unique_ptr<Pending[]> m_pending;  // a ring of kMaxPendingMessages
    int m_pendingFirst = 0;
    int m_pendingCount = 0;
    std::int64_t m_hostFrame = 0;    // host frames processed before this call
    std::int64_t m_engineFrame = 0;  // engine frames rendered
    std::unique_ptr<float[]> m_segment;  // kChannels x kSegmentFrames: the last segment
    int m_segmentFrames = 0;             // its length
    int m_segmentRead = 0;               // its frames already handed to the host
    std::unique_ptr<EngineEvent[]> m_events;
    std::array<double, plugin_parameter::kCount> m_applied{};  // last host values acted on
    std::array<double, plugin_parameter::kCount> m_host{};
    std::array<std::atomic<bool>, kSlotCount> m_own{};  // written by the audio thread or a restore
};

// The factory kit as a state (its sixteen instrument archives and its kit-list values), from the
// files built into the binary.
PluginState FactoryKitState();
