// The LV2 instrument: the plugin core behind LV2's C interface. Atom MIDI in, the main pair and
// sixteen slot pairs out, the knobs as control ports, the kit file as a patch:Property loaded by
// the host's worker, and the whole kit in the host's project through state:interface.
//
// Threads (LV2's classes): instantiate, activate, cleanup and the state calls on the host's
// instantiation thread; run on its audio thread; work on its worker thread. run hands a kit file
// to the worker and never touches a file itself.
#include "plugin/HostRateSoxr.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host gets the descriptor table from lv2_descriptor, creates an Instance through it and hands
// that back as the handle when it connects, runs, saves or cleans up. Instantiate maps the URIs
// and builds the instrument, ConnectPort keeps the host's buffer pointers, and Run turns one block
// of events and knob values into audio. A kit path goes from TakeMessage to Work, which loads it,
// then to WorkResponse, and the next Run with a notify port announces it. Save and Restore carry
// the kit as text.
const char* const kPluginUri = "urn:vandra:lv2:drums";
// Saved projects hold the kit text under this URI. After a change here Restore would find nothing
// in them and leave the kit as it is.
const char* const kStateKey = "urn:vandra:lv2:drums#state";
const char* const kKitProperty = "urn:vandra:lv2:drums#kit";

// Port indices, as vandra.ttl declares them.
enum Port : uint32_t {
    kMidiIn = 0,
    kNotify = 1,
    kMainLeft = 2,
    kMainRight = 3,
    kFirstSlotOut = 4,                                   // left, right of slot 1, then slot 2 ...
    kFirstControl = kFirstSlotOut + 2 * kSlotCount,      // 36: the core's parameters in order
    kLatency = kFirstControl + plugin_parameter::kCount,  // 85
    kPortCount
};

constexpr int kMaxEvents = 4096;
// Counts the terminating zero, so the longest path that fits has 4095 bytes.
constexpr size_t kMaxPath = 4096;

// URIs mapped to the host's integers once, in Instantiate, so that the audio thread compares
// numbers and never has to map a string.
struct Uris {
    LV2_URID midiEvent, atomPath, atomString, atomObject, atomUrid, atomSequence, patchSet, patchGet, patchProperty,
        patchValue, kit, state, maxBlockLength, atomInt, logError, logNote;
};

// One plugin instance. It owns the instrument and the event list; the feature and port pointers
// belong to the host, and a port pointer stays null until ConnectPort sets it.
struct Instance {
    Uris uris{};
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Worker_Schedule* worker = nullptr;
    LV2_Atom_Forge forge{};
    std::unique_ptr<HostRateInstrument> instrument;
    const LV2_Atom_Sequence* midiIn = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    float* audio[PluginCore::kChannels] = {};
    const float* controls[plugin_parameter::kCount] = {};
    float* latency = nullptr;
    std::vector<PluginMidiEvent> events;  // reserved at instantiation
    bool announceKit = false;             // audio thread: tell the host the kit path next run
    char kitPath[kMaxPath] = {};          // audio thread's copy of the path, for patch:Get
};

// The text goes in as an argument of "%s\n", not as the format, so a percent sign in a file name
// is printed as it stands.
void Log(const Instance& self, LV2_URID type, const std::string& text) {
    if (self.log) self.log->printf(self.log->handle, type, "%s\n", text.c_str());
}

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    auto self = std::make_unique<Instance>();
    int maxBlock = 0;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (!std::strcmp(features[i]->URI, LV2_URID__map)) self->map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (!std::strcmp(features[i]->URI, LV2_LOG__log)) self->log = static_cast<LV2_Log_Log*>(features[i]->data);
        if (!std::strcmp(features[i]->URI, LV2_WORKER__schedule))
            self->worker = static_cast<LV2_Worker_Schedule*>(features[i]->data);
        if (!std::strcmp(features[i]->URI, LV2_OPTIONS__options))
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    // Mapping and logging are required, while the worker and the options may be absent. Without a
    // worker TakeMessage drops kit paths; without a block length maxBlock stays 0.
    if (!self->map || !self->log) return nullptr;
    LV2_URID_Map* map = self->map;
    const auto urid = [map](const char* uri) { return map->map(map->handle, uri); };
    // The values fill Uris by position and share one type, so a changed order here or in the
    // struct would compile and mix up the URIs.
    self->uris = {urid(LV2_MIDI__MidiEvent), urid(LV2_ATOM__Path),       urid(LV2_ATOM__String),
                  urid(LV2_ATOM__Object),    urid(LV2_ATOM__URID),       urid(LV2_ATOM__Sequence),
                  urid(LV2_PATCH__Set),      urid(LV2_PATCH__Get),       urid(LV2_PATCH__property),
                  urid(LV2_PATCH__value),    urid(kKitProperty),         urid(kStateKey),
                  urid(LV2_BUF_SIZE__maxBlockLength), urid(LV2_ATOM__Int), urid(LV2_LOG__Error),
                  urid(LV2_LOG__Note)};
    // The option list ends at a zero key. Type and size are checked before the value is read as a
    // 32-bit integer.
    for (const LV2_Options_Option* o = options; o && o->key; ++o)
        if (o->key == self->uris.maxBlockLength && o->type == self->uris.atomInt && o->size == sizeof(int32_t))
            maxBlock = *static_cast<const int32_t*>(o->value);
    lv2_atom_forge_init(&self->forge, map);
    // Reproducible renders for tests: the same seed gives the same noise and metallic phases.
    int seed = -1;
    // Without the variable the seed stays -1; text that does not start with a number gives 0.
    if (const char* text = std::getenv("VANDRA_LV2_SEED")) seed = std::atoi(text);
    // The callback keeps this plain pointer. It stays good after release() because the Instance
    // itself does not move, and uris is already filled should the constructor log.
    Instance* raw = self.get();
    self->instrument = std::make_unique<HostRateInstrument>(
        rate, [raw](const std::string& text) { Log(*raw, raw->uris.logError, text); }, seed, maxBlock);
    if (!self->instrument->Valid()) {
        Log(*self, self->uris.logError, "Vandra: the host's sample rate " + std::to_string(rate) + " cannot be played");
        return nullptr;
    }
    // Run stops adding events at this capacity, so push_back never allocates on the audio thread.
    self->events.reserve(kMaxEvents);
    return self.release();
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance& self = *static_cast<Instance*>(handle);
    // Each test relies on the ones before it having taken the lower ports. Port 5 becomes
    // audio[3], the right side of slot 1; port 36 becomes controls[0], port 84 controls[48], and
    // port 85 is the latency. Higher numbers are ignored.
    if (port == kMidiIn) self.midiIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == kNotify) self.notify = static_cast<LV2_Atom_Sequence*>(data);
    else if (port < kFirstControl) self.audio[port - kMainLeft] = static_cast<float*>(data);
    else if (port < kLatency) self.controls[port - kFirstControl] = static_cast<const float*>(data);
    else if (port == kLatency) self.latency = static_cast<float*>(data);
}

// Audio thread: a patch:Set of the kit path goes to the worker; a patch:Get is answered next.
void TakeMessage(Instance& self, const LV2_Atom_Object* object) {
    // The property a patch:Get asks for is not looked at: each one is answered with the kit path.
    if (object->body.otype == self.uris.patchGet) {
        self.announceKit = true;
        return;
    }
    if (object->body.otype != self.uris.patchSet) return;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // Finds both values in one pass over the object; the 0 ends the list of keys, and a key that
    // is absent leaves its pointer null.
    lv2_atom_object_get(object, self.uris.patchProperty, &property, self.uris.patchValue, &value, 0);
    // The null tests come before the reads they guard. A value of 4095 bytes passes and one of
    // 4096 is dropped, which leaves room for a terminator in kitPath.
    if (!property || property->type != self.uris.atomUrid ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != self.uris.kit || !value ||
        value->type != self.uris.atomPath || value->size == 0 || value->size >= kMaxPath)
        return;
    if (self.worker) self.worker->schedule_work(self.worker->handle, value->size, LV2_ATOM_BODY_CONST(value));
}

// Writes one patch:Set event at frame 0. The forge must already have a sequence open, as Run does
// around the call. The path is empty until the first worker response.
void AnnounceKit(Instance& self) {
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time(&self.forge, 0);
    lv2_atom_forge_object(&self.forge, &frame, 0, self.uris.patchSet);
    lv2_atom_forge_key(&self.forge, self.uris.patchProperty);
    lv2_atom_forge_urid(&self.forge, self.uris.kit);
    lv2_atom_forge_key(&self.forge, self.uris.patchValue);
    // The length leaves out the terminating zero, which the forge appends itself.
    lv2_atom_forge_path(&self.forge, self.kitPath, static_cast<uint32_t>(std::strlen(self.kitPath)));
    lv2_atom_forge_pop(&self.forge, &frame);
}

// Audio thread.
void Run(LV2_Handle handle, uint32_t frames) {
    Instance& self = *static_cast<Instance*>(handle);
    // Empties the list but keeps its reserved memory.
    self.events.clear();
    if (self.midiIn) {
        LV2_ATOM_SEQUENCE_FOREACH(self.midiIn, ev) {
            // Takes channel messages of one to three bytes; longer ones such as SysEx are skipped,
            // as are events beyond the reserved capacity.
            if (ev->body.type == self.uris.midiEvent && ev->body.size >= 1 && ev->body.size <= 3 &&
                self.events.size() < self.events.capacity()) {
                PluginMidiEvent event;
                event.frame = static_cast<int>(ev->time.frames);
                event.size = static_cast<int>(ev->body.size);
                std::memcpy(event.bytes, LV2_ATOM_BODY_CONST(&ev->body), ev->body.size);
                self.events.push_back(event);
            } else if (ev->body.type == self.uris.atomObject) {
                TakeMessage(self, reinterpret_cast<const LV2_Atom_Object*>(&ev->body));
            }
        }
    }
    // Knobs are read once per block, before Process, so a new value applies to the whole block. An
    // unconnected control is left alone.
    for (int p = 0; p < plugin_parameter::kCount; ++p)
        if (self.controls[p]) self.instrument->Core().SetParameter(p, *self.controls[p]);
    PluginOutputs outputs;
    outputs.mainLeft = self.audio[0];
    outputs.mainRight = self.audio[1];
    // The main pair takes audio[0] and audio[1], so slot index 0 uses 2 and 3 (ports 4 and 5), and
    // index 15 uses 32 and 33 (ports 34 and 35).
    for (size_t s = 0; s < kSlotCount; ++s) {
        outputs.slotLeft[s] = self.audio[2 + 2 * s];
        outputs.slotRight[s] = self.audio[3 + 2 * s];
    }
    self.instrument->Process(static_cast<int>(frames), self.events.data(), static_cast<int>(self.events.size()), outputs);
    if (self.latency) *self.latency = static_cast<float>(self.instrument->LatencyFrames());
    if (self.notify) {
        // On entry the host has put the buffer's capacity in atom.size. It must be read before the
        // sequence head overwrites it.
        const uint32_t capacity = self.notify->atom.size;
        lv2_atom_forge_set_buffer(&self.forge, reinterpret_cast<uint8_t*>(self.notify), capacity);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&self.forge, &frame, 0);
        // A patch:Get from this block is answered in this same run, since the events were read
        // above. Without a notify port the flag stays set for a later run.
        if (self.announceKit) AnnounceKit(self);
        self.announceKit = false;
        // Closes the sequence even when nothing was announced, so the host finds a valid empty
        // one.
        lv2_atom_forge_pop(&self.forge, &frame);
    }
}

// Worker thread: loads the kit file, then tells run (through the response) which path it is.
LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle target,
                       uint32_t size, const void* data) {
    Instance& self = *static_cast<Instance*>(handle);
    // The message may come with or without a terminating zero; strnlen stops at either the zero or
    // the size.
    const std::string path(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
    self.instrument->Core().LoadKitFile(path);
    // Sent after the load call returns, so the path is not announced before that. The extra byte
    // is the terminator.
    respond(target, static_cast<uint32_t>(path.size() + 1), path.c_str());
    return LV2_WORKER_SUCCESS;
}

// Audio thread.
LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data) {
    Instance& self = *static_cast<Instance*>(handle);
    // A path of 4095 bytes arrives as 4096 with its zero: 4095 are copied and the terminator is
    // written at index 4095.
    const size_t length = std::min<size_t>(size, kMaxPath - 1);
    std::memcpy(self.kitPath, data, length);
    self.kitPath[length] = '\0';
    self.announceKit = true;
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle target, uint32_t,
                      const LV2_Feature* const*) {
    Instance& self = *static_cast<Instance*>(handle);
    const std::string text = self.instrument->Core().SaveState();
    const LV2_State_Status status = store(target, self.uris.state, text.c_str(), text.size() + 1, self.uris.atomString,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    // The path is stored without the portable flag because a file path belongs to one machine. The
    // returned status is that of the kit text, and Restore does not read this key.
    const std::string path = self.instrument->Core().KitPath();
    if (!path.empty())
        store(target, self.uris.kit, path.c_str(), path.size() + 1, self.uris.atomPath, LV2_STATE_IS_POD);
    return status;
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle target, uint32_t,
                         const LV2_Feature* const*) {
    Instance& self = *static_cast<Instance*>(handle);
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = retrieve(target, self.uris.state, &size, &type, &flags);
    // No value of ours (a host's default state of a fresh instance): the kit stays as it is.
    if (!data) return LV2_STATE_SUCCESS;
    std::string text;
    // Save stored the terminator too, so strnlen takes it off again: three characters saved as
    // four bytes come back as three.
    if (type == self.uris.atomString && size > 0)
        text.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
    // A foreign value is refused like a damaged one: the factory kit and a log line.
    self.instrument->Core().RestoreState(text);
    return LV2_STATE_SUCCESS;
}

// The tables are static because the host keeps the returned pointers. An unknown URI gives null,
// which tells the host the extension is not supported.
const void* ExtensionData(const char* uri) {
    static const LV2_State_Interface state = {Save, Restore};
    static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
    if (!std::strcmp(uri, LV2_STATE__interface)) return &state;
    if (!std::strcmp(uri, LV2_WORKER__interface)) return &worker;
    return nullptr;
}

// Takes back the ownership that Instantiate gave up with release().
void Cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

// The two nulls are activate and deactivate, so nothing is reset when a host switches the instance
// off and on.
const LV2_Descriptor kDescriptor = {kPluginUri, Instantiate, ConnectPort, nullptr, Run, nullptr, Cleanup, ExtensionData};

}  // namespace

// Hosts count up from 0 until they get null, so this binary offers one plugin.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
