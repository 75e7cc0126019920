// The plugin core at the host's sample rate: the engine computes at 44100 Hz and, at any other
// rate, its outputs are converted by libsoxr (its high-quality, 20-bit recipe, linear phase, on
// the calling thread only). At 44100 there is no conversion and the core's output passes through.
//
// libsoxr rather than libsamplerate: for the same stop-band its polyphase filters cost a fraction
// of libsamplerate's best sinc converter, and at fixed ratios it needs no per-sample ratio work.
//
// Threads: as PluginCore. Construction and destruction on a non-audio thread (they allocate);
// Process on the audio thread, allocating nothing once constructed.
#pragma once

#include "plugin/PluginCore.h"

#include <array>
#include <memory>
#include <vector>

struct soxr;

// The engine's frames (interleaved, channels 1..32, at 44100 Hz) converted to rate (8000..384000
// Hz) in one piece by the same recipe as the instrument's output, the converter's own delay taken
// out: the output starts where the input does and holds its length at the new rate. For offline
// use (the kit export): it allocates. False when the converter cannot be made or fails.
bool ConvertFromEngineRate(const std::vector<float>& in, int channels, double rate, std::vector<float>& out);

class HostRateInstrument {
public:
    // Host blocks longer than this are processed in parts of this length.
    static constexpr int kMaxPart = 4096;

    // hostRate: 8000..384000 Hz. Valid() tells whether the converter could be built. maxBlock:
    // the host's longest block when it tells it (0: any), which keeps the latency shorter.
    HostRateInstrument(double hostRate, PluginCore::LogFunction log = {}, int seed = -1, int maxBlock = 0);
    // The same around a core that outlives it: a format that learns the host's rate after the
    // instrument exists (and may learn another later) keeps its kit and engine while the
    // conversion is built again.
    HostRateInstrument(std::shared_ptr<PluginCore> core, double hostRate, int maxBlock = 0);
    ~HostRateInstrument();
    HostRateInstrument(const HostRateInstrument&) = delete;
    HostRateInstrument& operator=(const HostRateInstrument&) = delete;

    bool Valid() const { return m_valid; }
    double HostRate() const { return m_hostRate; }
    // Frames at the host's rate by which the output comes after the MIDI that makes it.
    int LatencyFrames() const { return m_latency; }
    PluginCore& Core() { return *m_core; }

    // Audio thread: as PluginCore::Process, with frames and the messages' frames at the host's rate.
    void Process(int frames, const PluginMidiEvent* midi, int count, const PluginOutputs& outputs);

private:
    void ProcessPart(int frames, const PluginMidiEvent* midi, int count, int offset, const PluginOutputs& outputs);
    float* Engine(int channel) { return m_engine.data() + static_cast<size_t>(channel) * m_engineCapacity; }
    float* Fifo(int channel) { return m_fifo.data() + static_cast<size_t>(channel) * m_fifoCapacity; }

    std::shared_ptr<PluginCore> m_core;
    double m_hostRate;
    double m_ratio;  // engine frames per host frame
    bool m_valid = false;
    int m_latency = PluginCore::kLatencyFrames;
    // One converter per stereo pair: the main mix, then each slot's own pair. A slot's pair is
    // converted only while the slot is on its own output; it starts afresh when it turns own.
    static constexpr int kPairs = 1 + kSlotCount;
    std::array<soxr*, kPairs> m_pairs{};

    // Audio thread only.
    std::int64_t m_hostDone = 0;    // host frames processed
    std::int64_t m_engineDone = 0;  // engine frames rendered
    std::vector<PluginMidiEvent> m_waiting;  // messages whose engine frame is not rendered yet (reserved)
    std::vector<PluginMidiEvent> m_due;      // reserved
    size_t m_engineCapacity = 0;
    std::vector<float> m_engine;  // PluginCore::kChannels x m_engineCapacity
    size_t m_fifoCapacity = 0;
    std::array<size_t, kPairs> m_fifoFrames{};  // per pair
    std::array<bool, kPairs> m_converting{};     // per pair: fed by the engine now
    std::int64_t m_mainProduced = 0;             // frames the main pair's converter gave so far
    std::vector<float> m_fifo;  // converted frames not handed out yet, per channel
};
