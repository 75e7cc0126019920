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
#include "lv2/host/HostSupport.h"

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

using namespace lv2host;

namespace {

const char* const kPluginUri = "urn:vandra:lv2:drums";
constexpr int kMaxBlock = 4096;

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
        const LV2_Feature workerFeature{LV2_WORKER__schedule, &schedule};
        HostFeatures features(kMaxBlock, &workerFeature);
        LilvInstance* instance = lilv_plugin_instantiate(m_plugin, rate, features.list);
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
        lv2_atom_forge_init(&forge, &features.map);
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
            ForgeMidi(forge, midiEvent, list, next, at, n);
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
        if (!before.empty() || !kit.empty()) PlayBefore(block, before, runBlock);
        if (save && state) state->save(lilv_instance_get_handle(instance), Store, save, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        (void)midiPort;
        PlayMessages(result, block, messages, frames, latencyPort >= 0 ? &controls[static_cast<size_t>(latencyPort)] : nullptr,
                     audio[static_cast<size_t>(mainLeft)].data(), audio[static_cast<size_t>(mainRight)].data(), runBlock);
        if (kitAnnounced) *kitAnnounced = announced;
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        return result;
    }

private:
    LilvWorld* m_world = nullptr;
    const LilvPlugin* m_plugin = nullptr;
};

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
    Inputs inputs;
    if (!ReadInputs(argv + 2, inputs)) return 1;
    CheckPlayback(host, inputs, {1, 37, 64, 512, 4096});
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

    std::printf(Failures() ? "vandra-lv2-host: %d checks FAILED\n" : "vandra-lv2-host: all checks passed\n", Failures());
    return Failures() ? 1 : 0;
}
