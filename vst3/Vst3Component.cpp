// The processor side of the VST3 instrument: buses, processing, the host's rate and the kit in
// the host's project. See Vst3Plugin.h for the threads each call comes from.
#include "plugin/HostRateSoxr.h"
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define VANDRA_GETPID _getpid
#else
#include <unistd.h>
#define VANDRA_GETPID getpid
#endif

namespace vst3 {

namespace {

// The most a project's state may hold: a kit with sixteen long instrument archives is far below.
constexpr int64 kMaxStateBytes = 64 * 1024 * 1024;
// The most notes and parameter points one process call takes; more are dropped.
constexpr int kMaxEvents = 4096;
constexpr int kMaxPoints = 2048;

// Audio thread: a stable sort that allocates nothing (std::stable_sort may take a buffer).
// The host's lists come nearly in order, where this is linear.
template <typename T, typename Less>
void InsertionSort(T* items, int count, Less less) {
    for (int i = 1; i < count; ++i) {
        T item = items[i];
        int j = i;
        for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
        items[j] = item;
    }
}

void LogLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Reproducible renders for tests: the same seed gives the same noise and metallic phases.
int SeedFromEnvironment() {
    const char* text = std::getenv("VANDRA_VST3_SEED");
    return text ? std::atoi(text) : -1;
}

// The address of something in this module, so a message from another copy of it (another
// process, another module) is told apart from our own component's.
int64 ModuleMark() { return static_cast<int64>(reinterpret_cast<intptr_t>(&LogLine)); }

}  // namespace

Vst3CoreMessage::Vst3CoreMessage(PluginCore* core) : Vst3CoreMessage(core, VANDRA_GETPID(), ModuleMark()) {}

Vst3CoreMessage::Vst3CoreMessage(PluginCore* core, int64 process, int64 module)
    : m_core(static_cast<int64>(reinterpret_cast<intptr_t>(core))), m_process(process), m_module(module) {}

tresult Vst3CoreMessage::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (SameUid(iid, FUnknown::iid) || SameUid(iid, IMessage::iid)) *obj = static_cast<IMessage*>(this);
    else if (SameUid(iid, IAttributeList::iid)) *obj = static_cast<IAttributeList*>(this);
    else return kNoInterface;
    AddRef();
    return kResultOk;
}

tresult Vst3CoreMessage::getInt(AttrID id, int64& value) {
    if (id == nullptr) return kInvalidArgument;
    if (!std::strcmp(id, kCoreAttribute)) value = m_core;
    else if (!std::strcmp(id, "process")) value = m_process;
    else if (!std::strcmp(id, "module")) value = m_module;
    else return kResultFalse;
    return kResultOk;
}

// The core in a message from this module's component, or nullptr for anything else (another
// message, another process's or module's, a component saying it goes).
PluginCore* CoreFromMessage(IMessage* message) {
    if (message == nullptr) return nullptr;
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    if (id == nullptr || std::strcmp(id, kCoreMessageId) != 0 || attributes == nullptr) return nullptr;
    int64 core = 0, process = 0, module = 0;
    if (attributes->getInt(kCoreAttribute, core) != kResultOk || attributes->getInt("process", process) != kResultOk ||
        attributes->getInt("module", module) != kResultOk)
        return nullptr;
    if (process != VANDRA_GETPID() || module != ModuleMark()) return nullptr;
    return reinterpret_cast<PluginCore*>(static_cast<intptr_t>(core));
}

std::string ReadStream(IBStream& stream) {
    std::string text;
    char buffer[16384];
    for (;;) {
        int32 got = 0;
        if (stream.read(buffer, static_cast<int32>(sizeof buffer), &got) != kResultOk || got <= 0) break;
        got = std::min<int32>(got, static_cast<int32>(sizeof buffer));
        text.append(buffer, static_cast<size_t>(got));
        if (static_cast<int64>(text.size()) > kMaxStateBytes) break;
    }
    return text;
}

bool IsCoreMessage(IMessage* message) {
    const char* id = message ? message->getMessageID() : nullptr;
    return id != nullptr && std::strcmp(id, kCoreMessageId) == 0;
}

// Audio thread only: the messages and parameter points of one call, reserved beforehand.
struct Vst3Component::Realtime {
    PluginMidiEvent events[kMaxEvents];
    struct Point {
        int32 offset;
        int parameter;
        double value;
    };
    Point points[kMaxPoints];
};

Vst3Component::Vst3Component()
    : m_core(std::make_shared<PluginCore>(LogLine, SeedFromEnvironment())),
      m_instrument(std::make_unique<HostRateInstrument>(m_core, kEngineRate)),
      m_rt(std::make_unique<Realtime>()) {
    m_busActive[0] = true;
}

Vst3Component::~Vst3Component() = default;

PluginCore& Vst3Component::Core() { return *m_core; }

tresult Vst3Component::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (SameUid(iid, FUnknown::iid) || SameUid(iid, IPluginBase::iid) || SameUid(iid, IComponent::iid))
        *obj = static_cast<IComponent*>(this);
    else if (SameUid(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (SameUid(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    else
        return kNoInterface;
    AddRef();
    return kResultOk;
}

tresult Vst3Component::initialize(FUnknown*) { return kResultOk; }

tresult Vst3Component::terminate() { return kResultOk; }

tresult Vst3Component::getControllerClassId(TUID classId) {
    if (classId == nullptr) return kInvalidArgument;
    std::memcpy(classId, kControllerClass.bytes, sizeof(TUID));
    return kResultOk;
}

// Offline processing renders as the realtime one does: nothing to switch.
tresult Vst3Component::setIoMode(IoMode) { return kResultOk; }

int32 Vst3Component::getBusCount(MediaType type, BusDirection dir) {
    if (type == kAudio && dir == kOutput) return kOutputBusCount;
    if (type == kEvent && dir == kInput) return 1;
    return 0;
}

tresult Vst3Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = type;
    bus.direction = dir;
    if (type == kAudio && dir == kOutput && index >= 0 && index < kOutputBusCount) {
        bus.channelCount = 2;
        bus.busType = index == 0 ? kMain : kAux;
        bus.flags = index == 0 ? static_cast<uint32>(kDefaultActive) : 0u;
        CopyUtf8ToUtf16(index == 0 ? std::string("Main") : "Slot " + std::to_string(index), bus.name, 128);
        return kResultOk;
    }
    if (type == kEvent && dir == kInput && index == 0) {
        bus.channelCount = 16;
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        CopyUtf8ToUtf16("MIDI in", bus.name, 128);
        return kResultOk;
    }
    return kInvalidArgument;
}

tresult Vst3Component::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult Vst3Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    if (type == kAudio && dir == kOutput && index >= 0 && index < kOutputBusCount) {
        m_busActive[static_cast<size_t>(index)] = state != 0;
        return kResultOk;
    }
    if (type == kEvent && dir == kInput && index == 0) return kResultOk;
    return kInvalidArgument;
}

tresult Vst3Component::setActive(TBool state) {
    m_active = state != 0;
    return kResultOk;
}

// Main thread (or a host worker): the kit the project holds. A damaged or foreign state plays
// the factory kit and says so in the log.
tresult Vst3Component::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return m_core->RestoreState(ReadStream(*state)) ? kResultOk : kResultFalse;
}

// Main thread (or a host worker): the kit as it is, as the state's text.
tresult Vst3Component::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    std::string text = m_core->SaveState();
    size_t done = 0;
    while (done < text.size()) {
        const int32 part = static_cast<int32>(std::min<size_t>(text.size() - done, 1 << 20));
        int32 written = 0;
        if (state->write(&text[done], part, &written) != kResultOk || written <= 0) return kResultFalse;
        done += static_cast<size_t>(std::min(written, part));
    }
    return kResultOk;
}

tresult Vst3Component::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) {
    if (numIns != 0 || numOuts != kOutputBusCount || outputs == nullptr) return kResultFalse;
    for (int32 i = 0; i < numOuts; ++i)
        if (outputs[i] != kStereo) return kResultFalse;
    return kResultTrue;
}

tresult Vst3Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (dir != kOutput || index < 0 || index >= kOutputBusCount) return kInvalidArgument;
    arr = kStereo;
    return kResultOk;
}

tresult Vst3Component::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 Vst3Component::getLatencySamples() { return static_cast<uint32>(m_instrument->LatencyFrames()); }

// Main thread, while not processing: the conversion to the host's rate is built again for a new
// rate or longest block; the core (kit, engine, the editor's view of it) stays.
tresult Vst3Component::setupProcessing(ProcessSetup& setup) {
    // Only while inactive, as the format asks: process() may run while the component is active.
    if (m_active || setup.symbolicSampleSize != kSample32) return kResultFalse;
    const double rate = setup.sampleRate;
    if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return kResultFalse;
    const int32 maxBlock = std::max<int32>(0, setup.maxSamplesPerBlock);
    if (rate == m_instrument->HostRate() && maxBlock == m_maxBlock) return kResultOk;
    auto instrument = std::make_unique<HostRateInstrument>(m_core, rate, maxBlock);
    if (!instrument->Valid()) {
        LogLine("Vandra: the host's sample rate " + std::to_string(rate) + " cannot be played");
        return kResultFalse;
    }
    m_instrument = std::move(instrument);
    m_maxBlock = maxBlock;
    return kResultOk;
}

tresult Vst3Component::setProcessing(TBool) { return kResultOk; }

// Infinite: a kit's cymbal may ring for many seconds and the voices can be edited to ring longer
// still, so the host keeps calling process() and the engine decides what is silence.
uint32 Vst3Component::getTailSamples() { return kInfiniteTail; }

namespace {

// Audio thread: a VST3 note as a MIDI message at its frame (false for anything else).
bool ToMidi(const Event& e, int32 frames, PluginMidiEvent& out) {
    int channel = 0, pitch = 0, velocity = 0;
    std::uint8_t status = 0;
    if (e.type == Event::kNoteOnEvent) {
        channel = e.noteOn.channel;
        pitch = e.noteOn.pitch;
        const float v = e.noteOn.velocity;
        // A note-on is always a note-on: at least velocity 1 (0 would be a note-off in MIDI).
        velocity = std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 127.0f)) : 127;
        velocity = std::max(velocity, 1);
        status = 0x90;
    } else if (e.type == Event::kNoteOffEvent) {
        channel = e.noteOff.channel;
        pitch = e.noteOff.pitch;
        const float v = e.noteOff.velocity;
        velocity = std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 127.0f)) : 0;
        status = 0x80;
    } else {
        return false;
    }
    if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127) return false;
    out.frame = std::clamp<int32>(e.sampleOffset, 0, std::max<int32>(frames - 1, 0));
    out.bytes[0] = static_cast<std::uint8_t>(status | channel);
    out.bytes[1] = static_cast<std::uint8_t>(pitch);
    out.bytes[2] = static_cast<std::uint8_t>(velocity);
    out.size = 3;
    return true;
}

// Audio thread: the channel pointers of an output bus the host gave with two channels, else null.
float* const* StereoBuffers(const ProcessData& data, int32 bus) {
    if (data.outputs == nullptr || bus >= data.numOutputs) return nullptr;
    const AudioBusBuffers& buffers = data.outputs[bus];
    if (buffers.numChannels < 2 || buffers.channelBuffers32 == nullptr) return nullptr;
    if (buffers.channelBuffers32[0] == nullptr || buffers.channelBuffers32[1] == nullptr) return nullptr;
    return buffers.channelBuffers32;
}

}  // namespace

// Audio thread: the block is split at the parameter points, each part rendered with its notes
// after the parameters of its start are set (the core acts on them at its next segment). No
// allocation, no lock, no log.
tresult Vst3Component::process(ProcessData& data) {
    if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
    const int32 frames = std::max<int32>(0, data.numSamples);
    Realtime& rt = *m_rt;

    int points = 0;
    int events = 0;
    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queues = changes->getParameterCount();
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr) continue;
            const ParamID id = queue->getParameterId();
            const bool controller = id >= kFirstControllerParameter && id < kFirstControllerParameter + kControllerParameters;
            if (id >= static_cast<ParamID>(plugin_parameter::kCount) && !controller) continue;
            const int32 count = queue->getPointCount();
            for (int32 p = 0; p < count && points < kMaxPoints; ++p) {
                int32 offset = 0;
                double value = 0.0;
                if (queue->getPoint(p, offset, value) != kResultOk || !std::isfinite(value)) continue;
                offset = std::clamp<int32>(offset, 0, std::max<int32>(frames - 1, 0));
                if (controller) {
                    // A MIDI controller, played as its message: before the notes of its frame.
                    if (events >= kMaxEvents) continue;
                    PluginMidiEvent& e = rt.events[events++];
                    e.frame = offset;
                    e.bytes[0] = 0xB0;
                    e.bytes[1] = static_cast<std::uint8_t>(id - kFirstControllerParameter);
                    e.bytes[2] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 127.0));
                    e.size = 3;
                    continue;
                }
                rt.points[points++] = {offset, static_cast<int>(id), value};
            }
        }
        // In time order, keeping each queue's own order for the same offset.
        InsertionSort(rt.points, points,
                         [](const Realtime::Point& a, const Realtime::Point& b) { return a.offset < b.offset; });
    }

    if (IEventList* list = data.inputEvents) {
        const int32 count = list->getEventCount();
        for (int32 i = 0; i < count && events < kMaxEvents; ++i) {
            Event e;
            std::memset(&e, 0, sizeof e);
            if (list->getEvent(i, e) != kResultOk) continue;
            if (ToMidi(e, frames, rt.events[events])) ++events;
        }
        InsertionSort(rt.events, events,
                         [](const PluginMidiEvent& a, const PluginMidiEvent& b) { return a.frame < b.frame; });
    }

    float* const* main = m_busActive[0] ? StereoBuffers(data, 0) : nullptr;
    PluginOutputs outputs;
    for (int32 bus = 0; bus < std::min(data.numOutputs, kOutputBusCount); ++bus) {
        float* const* buffers = StereoBuffers(data, bus);
        if (buffers && !m_busActive[static_cast<size_t>(bus)]) {
            // A bus the host passes while it is inactive carries silence.
            std::fill_n(buffers[0], frames, 0.0f);
            std::fill_n(buffers[1], frames, 0.0f);
            buffers = nullptr;
        }
        if (data.outputs) data.outputs[bus].silenceFlags = 0;
        if (bus == 0) continue;
        outputs.slotLeft[static_cast<size_t>(bus - 1)] = buffers ? buffers[0] : nullptr;
        outputs.slotRight[static_cast<size_t>(bus - 1)] = buffers ? buffers[1] : nullptr;
    }
    outputs.mainLeft = main ? main[0] : nullptr;
    outputs.mainRight = main ? main[1] : nullptr;

    PluginCore& core = *m_core;
    int point = 0, event = 0;
    for (int32 start = 0; start < frames || point < points;) {
        while (point < points && rt.points[point].offset <= start) {
            core.SetParameter(rt.points[point].parameter, rt.points[point].value);
            ++point;
        }
        if (start >= frames) break;
        const int32 end = point < points ? rt.points[point].offset : frames;
        int last = event;
        while (last < events && rt.events[last].frame < end) {
            rt.events[last].frame -= start;
            ++last;
        }
        PluginOutputs part = outputs;
        auto shift = [start](float* p) { return p ? p + start : nullptr; };
        part.mainLeft = shift(part.mainLeft);
        part.mainRight = shift(part.mainRight);
        for (size_t s = 0; s < kSlotCount; ++s) {
            part.slotLeft[s] = shift(part.slotLeft[s]);
            part.slotRight[s] = shift(part.slotRight[s]);
        }
        m_instrument->Process(end - start, rt.events + event, last - event, part);
        event = last;
        start = end;
    }
    return kResultOk;
}

// Main thread: the controller learns the core this component plays, to show and edit its kit.
tresult Vst3Component::connect(IConnectionPoint* other) {
    if (other == nullptr) return kInvalidArgument;
    m_peer = other;
    Vst3CoreMessage* message = new Vst3CoreMessage(m_core.get());
    other->notify(message);
    message->Release();
    return kResultOk;
}

tresult Vst3Component::disconnect(IConnectionPoint* other) {
    if (m_peer != nullptr && other == m_peer) {
        Vst3CoreMessage* message = new Vst3CoreMessage(nullptr);
        m_peer->notify(message);
        message->Release();
    }
    m_peer = nullptr;
    return kResultOk;
}

tresult Vst3Component::notify(IMessage*) { return kResultOk; }

}  // namespace vst3
