// vandra-lv2-host: a test host on liblilv (the host library of jalv and Ardour). It loads the
// bundle from the build folder as a host would, plays MIDI files through the plugin's run() and
// checks what it hears against vandra-render's WAV files:
//   - at 44100 Hz the main mix, after the latency the plugin reports and the 16-bit conversion
//     vandra-render uses, is vandra-render's output frame for frame, in blocks of 1, 37, 64,
//     512 and 4096 frames;
//   - at 48000 and 96000 Hz the hits start within 0.5 ms, a tom's pitch is within 1 cent and the
//     level within 0.2 dB;
//   - a state saved from one instance and restored into fresh ones plays identically;
//   - a damaged state gives the factory kit and a line in the host's log.
//   - a kit file set as the plugin's path property loads (on the host's worker) and is announced.
// usage: vandra-lv2-host BUNDLE_DIR PATTERN.mid PATTERN.wav TOM.mid TOM.wav [KIT.allprm]
// (the WAV files rendered by vandra-render --midi --channel omni --note-off with the seed that
// VANDRA_LV2_SEED gives the plugin). Exit code 0 when every check passed.
#include "testsupport/PluginHostChecks.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <dlfcn.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kPluginUri = "urn:vandra:lv2:drums";
constexpr int kMaxBlock = 4096;

std::vector<std::string> g_uris;
std::map<std::string, LV2_URID> g_ids;
std::vector<std::string> g_log;

LV2_URID Map(LV2_URID_Map_Handle, const char* uri) {
    auto found = g_ids.find(uri);
    if (found != g_ids.end()) return found->second;
    g_uris.push_back(uri);
    return g_ids[uri] = static_cast<LV2_URID>(g_uris.size());
}

int LogV(LV2_Log_Handle, LV2_URID, const char* format, va_list args) {
    char text[2048];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    g_log.emplace_back(text);
    std::fprintf(stderr, "plugin log: %s", text);
    return n;
}
int LogF(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = LogV(handle, type, format, args);
    va_end(args);
    return n;
}

using plugin_host::AtRate;
using plugin_host::Message;

// The state as the plugin stored it: key -> value and type.
struct Stored {
    std::string value;
    std::uint32_t type = 0;
    bool operator==(const Stored& other) const { return value == other.value && type == other.type; }
};
using StateBlob = std::map<std::uint32_t, Stored>;

LV2_State_Status Store(LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type,
                       std::uint32_t) {
    (*static_cast<StateBlob*>(handle))[key] = {std::string(static_cast<const char*>(value), size), type};
    return LV2_STATE_SUCCESS;
}
// The worker as a host offers it: requests kept until the block has run, then done in order.
struct Work {
    std::vector<std::string> requests, responses;
};
LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    static_cast<Work*>(handle)->requests.emplace_back(static_cast<const char*>(data), size);
    return LV2_WORKER_SUCCESS;
}
LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    static_cast<Work*>(handle)->responses.emplace_back(static_cast<const char*>(data), size);
    return LV2_WORKER_SUCCESS;
}

const void* Retrieve(LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) {
    StateBlob& blob = *static_cast<StateBlob*>(handle);
    auto found = blob.find(key);
    if (found == blob.end()) return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.value.data();
}

class Host {
public:
    Host(const std::string& bundle) {
        m_world = lilv_world_new();
        lilv_world_load_specifications(m_world);
        lilv_world_load_plugin_classes(m_world);
        std::string dir = bundle;
        if (dir.empty() || dir.back() != '/') dir += '/';
        LilvNode* bundleUri = lilv_new_file_uri(m_world, nullptr, dir.c_str());
        lilv_world_load_bundle(m_world, bundleUri);
        lilv_node_free(bundleUri);
        LilvNode* uri = lilv_new_uri(m_world, kPluginUri);
        m_plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_world), uri);
        lilv_node_free(uri);
    }
    ~Host() { lilv_world_free(m_world); }
    bool Found() const { return m_plugin != nullptr; }

    struct Run {
        std::vector<float> left, right;
        int latency = -1;
        bool instantiated = false;
    };

    // One fresh instance: restores `restore` when given, sets the kit file property when `kit` is
    // given (and reports in kitAnnounced whether the plugin then announced that path), plays the
    // messages in blocks for frames after the reported latency, and saves its state into `save`
    // when given (before playing).
    Run Play(double rate, int block, const std::vector<Message>& messages, std::int64_t frames,
             const StateBlob* restore = nullptr, StateBlob* save = nullptr, const std::vector<Message>& before = {},
             const std::string& kit = {}, bool* kitAnnounced = nullptr) {
        Run result;
        Work work;
        LV2_Worker_Schedule schedule{&work, Schedule};
        LV2_URID_Map map{nullptr, Map};
        LV2_Log_Log log{nullptr, LogF, LogV};
        const std::int32_t maxBlock = kMaxBlock;
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, Map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock,
             Map(nullptr, LV2_ATOM__Int), &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature{LV2_URID__map, &map}, logFeature{LV2_LOG__log, &log},
            optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)},
            workerFeature{LV2_WORKER__schedule, &schedule};
        const LV2_Feature* features[] = {&mapFeature, &logFeature, &optionsFeature, &workerFeature, nullptr};
        LilvInstance* instance = lilv_plugin_instantiate(m_plugin, rate, features);
        if (!instance) return result;
        result.instantiated = true;
        const auto* state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        if (restore && state) state->restore(lilv_instance_get_handle(instance), Retrieve, const_cast<StateBlob*>(restore), 0, nullptr);

        const uint32_t ports = lilv_plugin_get_num_ports(m_plugin);
        std::vector<float> mins(ports), maxs(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(m_plugin, mins.data(), maxs.data(), defaults.data());
        LilvNode* audioClass = lilv_new_uri(m_world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(m_world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri(m_world, LV2_CORE__InputPort);
        std::vector<std::vector<float>> audio(ports);
        std::vector<float> controls(ports, 0.0f);
        std::vector<std::uint64_t> midiIn(65536 / 8), notify(65536 / 8);
        int mainLeft = -1, mainRight = -1, latencyPort = -1, midiPort = -1;
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_plugin, p);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(m_plugin, port));
            if (lilv_port_is_a(m_plugin, port, audioClass)) {
                audio[p].assign(kMaxBlock, 0.0f);
                lilv_instance_connect_port(instance, p, audio[p].data());
                if (symbol == "main_left") mainLeft = static_cast<int>(p);
                if (symbol == "main_right") mainRight = static_cast<int>(p);
            } else if (lilv_port_is_a(m_plugin, port, controlClass)) {
                controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
                lilv_instance_connect_port(instance, p, &controls[p]);
                if (symbol == "latency") latencyPort = static_cast<int>(p);
            } else if (lilv_port_is_a(m_plugin, port, inputClass)) {
                midiPort = static_cast<int>(p);
                lilv_instance_connect_port(instance, p, midiIn.data());
            } else {
                lilv_instance_connect_port(instance, p, notify.data());
            }
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        lilv_instance_activate(instance);

        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        const LV2_URID midiEvent = Map(nullptr, LV2_MIDI__MidiEvent);
        const LV2_URID kitKey = Map(nullptr, "urn:vandra:lv2:drums#kit");
        const auto* worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        std::string setKit = kit;
        bool announced = false;
        const auto runBlock = [&](int n, const std::vector<Message>& list, size_t& next, std::int64_t at) {
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(midiIn.data()), midiIn.size() * 8);
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_sequence_head(&forge, &frame, 0);
            if (!setKit.empty()) {  // patch:Set of the kit property, as a host's file chooser sends it
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time(&forge, 0);
                lv2_atom_forge_object(&forge, &object, 0, Map(nullptr, LV2_PATCH__Set));
                lv2_atom_forge_key(&forge, Map(nullptr, LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, kitKey);
                lv2_atom_forge_key(&forge, Map(nullptr, LV2_PATCH__value));
                lv2_atom_forge_path(&forge, setKit.c_str(), static_cast<uint32_t>(setKit.size() + 1));
                lv2_atom_forge_pop(&forge, &object);
                setKit.clear();
            }
            while (next < list.size() && list[next].frame < at + n) {
                lv2_atom_forge_frame_time(&forge, list[next].frame - at);
                lv2_atom_forge_atom(&forge, 3, midiEvent);
                lv2_atom_forge_write(&forge, list[next].bytes, 3);
                ++next;
            }
            lv2_atom_forge_pop(&forge, &frame);
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
            out->atom.size = static_cast<uint32_t>(notify.size() * 8 - sizeof(LV2_Atom));
            out->atom.type = 0;
            lilv_instance_run(instance, static_cast<uint32_t>(n));
            // What the plugin said: a patch:Set of the kit property with the path it loaded.
            LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
                if (ev->body.type != Map(nullptr, LV2_ATOM__Object)) continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get(object, Map(nullptr, LV2_PATCH__value), &value, 0);
                if (object->body.otype == Map(nullptr, LV2_PATCH__Set) && value && value->type == Map(nullptr, LV2_ATOM__Path))
                    announced = announced || kit == static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
            }
            // The worker's turn after the block, then its answers before the next one.
            for (const std::string& request : work.requests)
                if (worker) worker->work(lilv_instance_get_handle(instance), Respond, &work, static_cast<uint32_t>(request.size()), request.data());
            work.requests.clear();
            for (const std::string& response : work.responses)
                if (worker) worker->work_response(lilv_instance_get_handle(instance), static_cast<uint32_t>(response.size()), response.data());
            work.responses.clear();
        };
        if (!before.empty() || !kit.empty()) {
            size_t next = 0;
            runBlock(block, before, next, 0);
            // The messages act once the plugin's segment delay has passed.
            for (int i = 0; i < 8; ++i) runBlock(block, {}, next, 0);
        }
        if (save && state) state->save(lilv_instance_get_handle(instance), Store, save, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        (void)midiPort;
        size_t next = 0;
        std::int64_t total = -1;
        for (std::int64_t done = 0; total < 0 || done < total;) {
            const int n = static_cast<int>(total < 0 ? block : std::min<std::int64_t>(block, total - done));
            runBlock(n, messages, next, done);
            if (result.latency < 0 && latencyPort >= 0) {
                result.latency = static_cast<int>(controls[static_cast<size_t>(latencyPort)]);
                total = frames + result.latency;
            } else if (total < 0) {
                total = frames;
            }
            for (int i = 0; i < n; ++i) {
                result.left.push_back(audio[static_cast<size_t>(mainLeft)][static_cast<size_t>(i)]);
                result.right.push_back(audio[static_cast<size_t>(mainRight)][static_cast<size_t>(i)]);
            }
            done += n;
        }
        const size_t skip = static_cast<size_t>(std::max(result.latency, 0));
        result.left.erase(result.left.begin(), result.left.begin() + static_cast<std::ptrdiff_t>(skip));
        result.right.erase(result.right.begin(), result.right.begin() + static_cast<std::ptrdiff_t>(skip));
        if (kitAnnounced) *kitAnnounced = announced;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        return result;
    }

private:
    LilvWorld* m_world = nullptr;
    const LilvPlugin* m_plugin = nullptr;
};

plugin_host::Checks Check;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: vandra-lv2-host BUNDLE_DIR PATTERN.mid PATTERN.wav TOM.mid TOM.wav [KIT.allprm]\n");
        return 2;
    }
    // The binary stays loaded after each instance is freed, as in a host that keeps its plugins:
    // what its statics hold stays reachable, and the leak check sees only real leaks.
    dlopen((std::string(argv[1]) + "/vandra.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    Host host(argv[1]);
    if (!host.Found()) {
        std::printf("FAILED: no plugin %s in %s\n", kPluginUri, argv[1]);
        return 1;
    }
    plugin_host::References refs;
    std::string error;
    if (!plugin_host::ReadReferences(argv[2], argv[3], argv[4], argv[5], refs, error)) {
        std::printf("FAILED: cannot read the inputs %s\n", error.c_str());
        return 1;
    }
    const std::vector<TimedMidiMessage>& pattern = refs.pattern;
    const std::int64_t frames = refs.Frames();

    // 44100: frame for frame, in every block size.
    std::vector<float> firstLeft;
    for (int block : {1, 37, 64, 512, 4096}) {
        const Host::Run run = host.Play(kEngineRate, block, AtRate(pattern, kEngineRate), frames);
        Check(run.instantiated, "instantiate at 44100");
        const long differing = plugin_host::DifferingFrames(run.left, run.right, refs.patternWave);
        std::printf("44100 Hz, block %4d: latency %d frames; %lld frames, %ld differ from vandra-render --midi\n", block,
                    run.latency, static_cast<long long>(frames), differing);
        Check(differing == 0, "44100 Hz equals vandra-render in blocks of " + std::to_string(block));
        if (firstLeft.empty()) firstLeft = run.left;
        Check(run.left == firstLeft, "block " + std::to_string(block) + " gives the same floats as block 1");
    }

    // Other rates: onsets, pitch, level.
    for (double rate : {48000.0, 96000.0}) {
        int latency = -1;
        const plugin_host::RateFigures f = plugin_host::MeasureAtRate(
            refs, rate, [&](double r, const std::vector<Message>& messages, std::int64_t n) {
                const Host::Run run = host.Play(r, 512, messages, n);
                Check(run.instantiated, "instantiate at " + std::to_string(r));
                if (latency < 0) latency = run.latency;
                return run.left;
            });
        std::printf("%.0f Hz: latency %d frames (%.2f ms); %d hits, worst onset %.3f ms; tom pitch %+.3f cents; level %+.3f dB\n",
                    rate, latency, 1000.0 * latency / rate, f.hits, f.worstOnsetMs, f.cents, f.levelDb);
        Check(f.hits > 4 && f.worstOnsetMs < 0.5, "onsets within 0.5 ms at " + std::to_string(rate));
        Check(std::fabs(f.cents) < 1.0, "pitch within 1 cent at " + std::to_string(rate));
        Check(std::fabs(f.levelDb) < 0.2, "level within 0.2 dB at " + std::to_string(rate));
    }

    // State: saved after controllers moved the kit, restored into fresh instances.
    const std::vector<Message> moves = {{0, {0xB9, 91, 40}}, {0, {0xB9, 76, 0}}, {0, {0xB9, 7, 110}}};
    StateBlob saved;
    const std::vector<Message> list = AtRate(pattern, kEngineRate);
    host.Play(kEngineRate, 256, {}, 1, nullptr, &saved, moves);
    const Host::Run factory = host.Play(kEngineRate, 256, list, frames);
    const Host::Run restoredA = host.Play(kEngineRate, 256, list, frames, &saved);
    const Host::Run restoredB = host.Play(kEngineRate, 64, list, frames, &saved);
    StateBlob again;
    host.Play(kEngineRate, 256, {}, 1, &saved, &again);
    const bool sameState = again == saved;
    std::printf("state: %zu values saved (%zu bytes); restored twice: %s; state saved again: %s; differs from the factory kit: %s\n",
                saved.size(), saved.empty() ? 0 : saved.begin()->second.value.size(),
                restoredA.left == restoredB.left ? "identical" : "different", sameState ? "the same" : "changed",
                restoredA.left != factory.left ? "yes" : "no");
    Check(!saved.empty() && restoredA.left == restoredB.left && sameState && restoredA.left != factory.left,
          "state round trip");

    // The kit file property: the host's file chooser sets it, the worker loads the file, the
    // plugin announces the path and keeps it in its state, and the kit plays as the built-in one
    // (the same factory kit, from its files).
    if (argc > 6) {
        bool announced = false;
        StateBlob withKit;
        host.Play(kEngineRate, 256, {}, 1, nullptr, &withKit, {}, argv[6], &announced);
        const LV2_URID kitKey = Map(nullptr, "urn:vandra:lv2:drums#kit");
        const bool kept = withKit.count(kitKey) && withKit[kitKey].value.c_str() == std::string(argv[6]);
        StateBlob factoryState;
        host.Play(kEngineRate, 256, {}, 1, nullptr, &factoryState);
        const LV2_URID stateKey = Map(nullptr, "urn:vandra:lv2:drums#state");
        const bool sameKit = withKit[stateKey].value.size() > 1000 &&
                             withKit[stateKey].value.substr(withKit[stateKey].value.find("slot 1 ")) ==
                                 factoryState[stateKey].value.substr(factoryState[stateKey].value.find("slot 1 "));
        std::printf("kit file property: loaded by the worker, announced: %s; kept in the state: %s; the same kit as built in: %s\n",
                    announced ? "yes" : "no", kept ? "yes" : "no", sameKit ? "yes" : "no");
        Check(announced && kept && sameKit, "kit file property");
    }

    // Damaged state: the factory kit and a log line.
    StateBlob damaged = saved;
    for (auto& entry : damaged)
        if (entry.second.value.size() > 100) entry.second.value.resize(entry.second.value.size() / 3);
    const size_t logBefore = g_log.size();
    const Host::Run afterDamage = host.Play(kEngineRate, 256, list, frames, &damaged);
    bool logged = false;
    for (size_t i = logBefore; i < g_log.size(); ++i) logged = logged || g_log[i].find("refused") != std::string::npos;
    std::printf("damaged state: %s; plays the factory kit: %s\n", logged ? "refused with a log line" : "no log line",
                afterDamage.left == factory.left ? "yes" : "no");
    Check(logged && afterDamage.left == factory.left, "damaged state gives the factory kit and a log line");

    std::printf(Check.Failures() ? "vandra-lv2-host: %d checks FAILED\n" : "vandra-lv2-host: all checks passed\n", Check.Failures());
    return Check.Failures() ? 1 : 0;
}
