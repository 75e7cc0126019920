#include "plugin/HostRateSoxr.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kChannels = PluginCore::kChannels;

// The recipe every conversion of the engine's output uses: split channels for the instrument,
// interleaved ones for a whole piece; high quality (20 bits, linear phase); one thread.
struct Recipe {
    soxr_io_spec_t io;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    explicit Recipe(soxr_datatype_t type) : io(soxr_io_spec(type, type)) {}
};

soxr* CreateConverter(double hostRate, unsigned channels) {
    soxr_error_t error = nullptr;
    const Recipe recipe(SOXR_FLOAT32_S);
    soxr* converter = soxr_create(kEngineRate, hostRate, channels, &error, &recipe.io, &recipe.quality, &recipe.runtime);
    if (error) {
        soxr_delete(converter);
        return nullptr;
    }
    return converter;
}

// How many frames the converter's output falls short of the host's frames at worst, feeding it
// as Process does (the engine frames up to each part's end) in parts of the given length.
long Shortfall(double hostRate, int part) {
    soxr* converter = CreateConverter(hostRate, 1);
    if (!converter) return -1;
    const double ratio = kEngineRate / hostRate;
    std::vector<float> in(static_cast<size_t>(std::ceil(part * ratio)) + 2, 0.0f);
    std::vector<float> out(static_cast<size_t>(part) + 4096);
    long worst = 0, produced = 0;
    std::int64_t engine = 0;
    for (std::int64_t host = 0; host < 3 * static_cast<std::int64_t>(hostRate) / 10;) {
        host += part;
        const std::int64_t known = static_cast<std::int64_t>(std::floor(static_cast<double>(host) * ratio));
        const float* ins[1] = {in.data()};
        float* outs[1] = {out.data()};
        size_t used = 0, done = 0;
        soxr_process(converter, ins, static_cast<size_t>(known - engine), &used, outs, out.size(), &done);
        engine = known;
        produced += static_cast<long>(done);
        worst = std::max(worst, static_cast<long>(host) - produced);
    }
    soxr_delete(converter);
    return worst;
}

}  // namespace

bool ConvertFromEngineRate(const std::vector<float>& in, int channels, double rate, std::vector<float>& out) {
    out.clear();
    if (channels < 1 || channels > 32 || !(rate >= 8000.0 && rate <= 384000.0) || in.size() % static_cast<size_t>(channels) != 0)
        return false;
    const size_t frames = in.size() / static_cast<size_t>(channels);
    if (frames == 0) return true;
    const size_t wanted = static_cast<size_t>(std::llround(static_cast<double>(frames) * rate / kEngineRate));
    out.assign((wanted + 16) * static_cast<size_t>(channels), 0.0f);
    const Recipe recipe(SOXR_FLOAT32_I);
    size_t used = 0, done = 0;
    const soxr_error_t error = soxr_oneshot(kEngineRate, rate, static_cast<unsigned>(channels), in.data(), frames, &used,
                                            out.data(), wanted + 16, &done, &recipe.io, &recipe.quality, &recipe.runtime);
    if (error || used != frames) {
        out.clear();
        return false;
    }
    out.resize(std::min(done, wanted) * static_cast<size_t>(channels));
    return true;
}

HostRateInstrument::HostRateInstrument(double hostRate, PluginCore::LogFunction log, int seed, int maxBlock)
    : HostRateInstrument(std::make_shared<PluginCore>(std::move(log), seed), hostRate, maxBlock) {}

HostRateInstrument::HostRateInstrument(std::shared_ptr<PluginCore> core, double hostRate, int maxBlock)
    : m_core(std::move(core)), m_hostRate(hostRate), m_ratio(kEngineRate / hostRate) {
    if (!(hostRate >= 8000.0 && hostRate <= 384000.0)) return;
    if (hostRate == kEngineRate) {
        m_valid = true;
        return;
    }
    long prime = 0;
    const int longest = maxBlock > 0 ? std::min(maxBlock, static_cast<int>(kMaxPart)) : kMaxPart;
    for (int part : {1, 37, 64, 512, longest}) {
        if (part > longest) continue;
        const long shortfall = Shortfall(hostRate, part);
        if (shortfall < 0) return;
        prime = std::max(prime, shortfall);
    }
    for (soxr*& pair : m_pairs) {
        pair = CreateConverter(hostRate, 2);
        if (!pair) return;
    }
    m_engineCapacity = static_cast<size_t>(std::ceil(kMaxPart * m_ratio)) + 2;
    m_engine.assign(m_engineCapacity * kChannels, 0.0f);
    m_fifoCapacity = 2 * static_cast<size_t>(prime) + 3 * kMaxPart + 64;
    m_fifo.assign(m_fifoCapacity * kChannels, 0.0f);
    // The output starts with this silence, so the converter is never short of what the host asks.
    m_fifoFrames[0] = static_cast<size_t>(prime);
    m_converting[0] = true;
    m_latency = static_cast<int>(prime + std::lround(PluginCore::kLatencyFrames / m_ratio));
    m_waiting.reserve(PluginCore::kMaxPendingMessages);
    m_due.reserve(PluginCore::kMaxPendingMessages);
    m_valid = true;
}

HostRateInstrument::~HostRateInstrument() {
    for (soxr* pair : m_pairs) soxr_delete(pair);
}

// Audio thread.
void HostRateInstrument::Process(int frames, const PluginMidiEvent* midi, int count, const PluginOutputs& outputs) {
    if (!m_pairs[0]) {
        if (m_valid) m_core->Process(frames, midi, count, outputs);
        return;
    }
    int next = 0;
    for (int offset = 0; offset < frames;) {
        const int part = std::min(kMaxPart, frames - offset);
        int last = next;
        while (last < count && midi[last].frame < offset + part) ++last;
        ProcessPart(part, midi + next, last - next, offset, outputs);
        next = last;
        offset += part;
    }
}

// Audio thread: the engine renders the frames whose messages are all known (up to the part's end
// at the engine's rate), the converter turns them into host frames, and the part takes its frames
// from the front of what is converted.
void HostRateInstrument::ProcessPart(int frames, const PluginMidiEvent* midi, int count, int offset,
                                     const PluginOutputs& outputs) {
    for (int e = 0; e < count && m_waiting.size() < m_waiting.capacity(); ++e) {
        PluginMidiEvent event = midi[e];
        const std::int64_t host = m_hostDone + std::clamp(event.frame - offset, 0, frames - 1);
        // The frame as an engine frame counted from the engine's start (kept in the event's int
        // relative to m_engineDone below).
        event.frame = static_cast<int>(static_cast<std::int64_t>(std::floor(static_cast<double>(host) * m_ratio)) - m_engineDone);
        m_waiting.push_back(event);
    }
    m_hostDone += frames;
    const std::int64_t known = static_cast<std::int64_t>(std::floor(static_cast<double>(m_hostDone) * m_ratio));
    const int engineFrames = static_cast<int>(known - m_engineDone);
    m_due.clear();
    size_t kept = 0;
    for (const PluginMidiEvent& event : m_waiting) {
        if (event.frame < engineFrames) {
            m_due.push_back(event);
        } else {
            PluginMidiEvent later = event;
            later.frame -= engineFrames;
            m_waiting[kept++] = later;
        }
    }
    m_waiting.resize(kept);
    PluginOutputs engine;
    engine.mainLeft = Engine(0);
    engine.mainRight = Engine(1);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        engine.slotLeft[static_cast<size_t>(slot)] = Engine(2 + 2 * slot);
        engine.slotRight[static_cast<size_t>(slot)] = Engine(3 + 2 * slot);
    }
    const std::int64_t engineBefore = m_engineDone;
    m_core->Process(engineFrames, m_due.data(), static_cast<int>(m_due.size()), engine);
    m_engineDone = known;

    for (int pair = 0; pair < kPairs; ++pair) {
        const size_t p = static_cast<size_t>(pair);
        const bool own = pair == 0 || m_core->Parameter(plugin_parameter::kFirstOutput + pair - 1) >= 0.5;
        if (own && !m_converting[p]) {
            // A slot that turns own starts afresh, its converted frames placed where the main
            // pair's frames of the same engine frame are.
            soxr_clear(m_pairs[p]);
            const std::int64_t at = std::llround(static_cast<double>(engineBefore) / m_ratio);
            const std::int64_t pad = static_cast<std::int64_t>(m_fifoFrames[0]) + at - m_mainProduced;
            m_fifoFrames[p] = static_cast<size_t>(std::clamp<std::int64_t>(pad, 0, static_cast<std::int64_t>(m_fifoCapacity / 2)));
            for (int c = 2 * pair; c < 2 * pair + 2; ++c) std::fill_n(Fifo(c), m_fifoFrames[p], 0.0f);
        }
        m_converting[p] = own;
        if (!own) continue;  // what it converted before still goes out, then silence
        const float* ins[2] = {Engine(2 * pair), Engine(2 * pair + 1)};
        float* outs[2] = {Fifo(2 * pair) + m_fifoFrames[p], Fifo(2 * pair + 1) + m_fifoFrames[p]};
        size_t used = 0, done = 0;
        soxr_process(m_pairs[p], ins, static_cast<size_t>(engineFrames), &used, outs, m_fifoCapacity - m_fifoFrames[p], &done);
        m_fifoFrames[p] += done;
        if (pair == 0) m_mainProduced += static_cast<std::int64_t>(done);
    }

    float* const destinations[2] = {outputs.mainLeft, outputs.mainRight};
    for (int c = 0; c < kChannels; ++c) {
        const size_t p = static_cast<size_t>(c / 2);
        const size_t given = std::min(m_fifoFrames[p], static_cast<size_t>(frames));
        float* to = c < 2 ? destinations[c]
                          : (c % 2 == 0 ? outputs.slotLeft[static_cast<size_t>((c - 2) / 2)]
                                        : outputs.slotRight[static_cast<size_t>((c - 2) / 2)]);
        if (to) {
            // Never short once primed; if it were, the missing frames are silence at the end.
            std::copy_n(Fifo(c), given, to + offset);
            std::fill(to + offset + given, to + offset + frames, 0.0f);
        }
        std::memmove(Fifo(c), Fifo(c) + given, (m_fifoFrames[p] - given) * sizeof(float));
        if (c % 2 == 1) m_fifoFrames[p] -= given;
    }
}
