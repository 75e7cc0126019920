// vandra-lv2-dll-host: a test host without a host library, for the bundle's Windows binary (the
// same program runs natively on the Linux binary). It reads the bundle's manifest for the
// binary's name and the plugin description for the ports (index, symbol, kind, default), loads
// the binary with the system's loader, instantiates the plugin with urid:map, log:log and the
// options feature (buf-size's maxBlockLength), connects every port and plays MIDI files through
// run(). It makes the checks of the liblilv host (HostSupport.h) against vandra-render's WAV
// files: at 44100 Hz frame for frame, at 48000 and 96000 Hz the onsets, pitch and level, a state
// round trip and a damaged state.
// usage: vandra-lv2-dll-host BUNDLE_DIR PATTERN.mid PATTERN.wav TOM.mid TOM.wav [KIT.allprm]
// (the kit file is not used: this host offers no worker, which loads a kit file)
// (the WAV files rendered by vandra-render --midi --channel omni --note-off with the seed that
// VANDRA_LV2_SEED gives the plugin). Exit code 0 when every check passed.
#include "lv2/host/HostSupport.h"
#include "lv2/host/Lv2Binary.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using namespace lv2host;

namespace {

const char* const kPluginUri = "urn:vandra:lv2:drums";
constexpr int kMaxBlock = 4096;
constexpr size_t kAtomBufferBytes = 65536;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One port as the plugin description declares it.
struct PortInfo {
    std::uint32_t index = 0;
    std::string symbol;
    bool input = false;
    bool audio = false, control = false, atom = false;
    float value = 0;  // a control's default
};

// The ports of the description: each port's statements run from its "a lv2:InputPort" or
// "a lv2:OutputPort" to the next one. False when a port lacks its index or symbol, or the
// indices do not run 0..n-1.
bool ReadPorts(const std::string& ttl, std::vector<PortInfo>& ports) {
    const std::regex start("a lv2:(Input|Output)Port");
    std::vector<std::pair<size_t, bool>> starts;
    for (auto m = std::sregex_iterator(ttl.begin(), ttl.end(), start); m != std::sregex_iterator(); ++m)
        starts.emplace_back(static_cast<size_t>(m->position()), (*m)[1] == "Input");
    const std::regex index("lv2:index ([0-9]+)"), symbol("lv2:symbol \"([^\"]+)\""),
        value("lv2:default ([-+0-9.eE]+)");
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1].first : ttl.size();
        const std::string text = ttl.substr(starts[i].first, end - starts[i].first);
        std::smatch m;
        PortInfo port;
        port.input = starts[i].second;
        if (!std::regex_search(text, m, index)) return false;
        port.index = static_cast<std::uint32_t>(std::stoul(m[1]));
        if (!std::regex_search(text, m, symbol)) return false;
        port.symbol = m[1];
        if (std::regex_search(text, m, value)) port.value = std::stof(m[1]);
        const std::string kind = text.substr(0, text.find(';'));
        port.audio = kind.find("lv2:AudioPort") != std::string::npos;
        port.control = kind.find("lv2:ControlPort") != std::string::npos;
        port.atom = kind.find("atom:AtomPort") != std::string::npos;
        ports.push_back(port);
    }
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].index != i) return false;
    return !ports.empty();
}

class Host {
public:
    Host(const std::string& bundle) : m_bundle(bundle) {
        if (m_bundle.empty() || (m_bundle.back() != '/' && m_bundle.back() != '\\')) m_bundle += '/';
        std::smatch m;
        const std::string manifest = ReadText(m_bundle + "manifest.ttl");
        if (!std::regex_search(manifest, m, std::regex("lv2:binary <([^>]+)>"))) {
            std::printf("FAILED: no binary named in %smanifest.ttl\n", m_bundle.c_str());
            return;
        }
        const std::string binary = m[1];
        if (!ReadPorts(ReadText(m_bundle + "vandra.ttl"), m_ports)) {
            std::printf("FAILED: cannot read the ports of %svandra.ttl\n", m_bundle.c_str());
            return;
        }
        std::string error;
        const Lv2DescriptorFunction entry = LoadLv2Binary(m_bundle + binary, error);
        if (!entry) {
            std::printf("FAILED: cannot load %s%s: %s\n", m_bundle.c_str(), binary.c_str(), error.c_str());
            return;
        }
        for (std::uint32_t i = 0; entry(i); ++i)
            if (std::string(entry(i)->URI) == kPluginUri) m_descriptor = entry(i);
        int audio = 0, control = 0, atom = 0;
        for (const PortInfo& port : m_ports) {
            audio += port.audio;
            control += port.control;
            atom += port.atom;
        }
        std::printf("vandra-lv2-dll-host: %s loaded, plugin %s %s; %zu ports in vandra.ttl: %d audio, %d control, %d atom\n",
                    binary.c_str(), kPluginUri, m_descriptor ? "found" : "NOT found", m_ports.size(), audio, control,
                    atom);
    }
    bool Found() const { return m_descriptor != nullptr; }

    // One fresh instance: restores `restore` when given, plays the `before` messages and saves
    // its state into `save` when given, then plays the messages in blocks for frames after the
    // latency it reports.
    Run Play(double rate, int block, const std::vector<Message>& messages, std::int64_t frames,
             const StateBlob* restore = nullptr, StateBlob* save = nullptr, const std::vector<Message>& before = {}) {
        Run result;
        HostFeatures features(kMaxBlock);
        LV2_Handle instance = m_descriptor->instantiate(m_descriptor, rate, m_bundle.c_str(), features.list);
        if (!instance) return result;
        result.instantiated = true;
        const auto* state = m_descriptor->extension_data
                                ? static_cast<const LV2_State_Interface*>(m_descriptor->extension_data(LV2_STATE__interface))
                                : nullptr;
        if (restore && state) state->restore(instance, Retrieve, const_cast<StateBlob*>(restore), 0, nullptr);

        std::vector<std::vector<float>> audio(m_ports.size());
        std::vector<float> controls(m_ports.size(), 0.0f);
        std::vector<std::uint64_t> midiIn(kAtomBufferBytes / 8), notify(kAtomBufferBytes / 8);
        int mainLeft = -1, mainRight = -1, latencyPort = -1;
        for (const PortInfo& port : m_ports) {
            const std::uint32_t p = port.index;
            if (port.audio) {
                audio[p].assign(kMaxBlock, 0.0f);
                m_descriptor->connect_port(instance, p, audio[p].data());
                if (port.symbol == "main_left") mainLeft = static_cast<int>(p);
                if (port.symbol == "main_right") mainRight = static_cast<int>(p);
            } else if (port.control) {
                controls[p] = port.value;
                m_descriptor->connect_port(instance, p, &controls[p]);
                if (port.symbol == "latency") latencyPort = static_cast<int>(p);
            } else if (port.atom) {
                m_descriptor->connect_port(instance, p, port.input ? midiIn.data() : notify.data());
            }
        }
        if (mainLeft < 0 || mainRight < 0) {
            std::printf("FAILED: no main_left and main_right among the ports\n");
            m_descriptor->cleanup(instance);
            result.instantiated = false;
            return result;
        }
        if (m_descriptor->activate) m_descriptor->activate(instance);

        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &features.map);
        const LV2_URID midiEvent = Map(nullptr, LV2_MIDI__MidiEvent);
        const auto runBlock = [&](int n, const std::vector<Message>& list, size_t& next, std::int64_t at) {
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(midiIn.data()), kAtomBufferBytes);
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_sequence_head(&forge, &frame, 0);
            ForgeMidi(forge, midiEvent, list, next, at, n);
            lv2_atom_forge_pop(&forge, &frame);
            auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify.data());
            out->atom.size = static_cast<uint32_t>(kAtomBufferBytes - sizeof(LV2_Atom));
            out->atom.type = 0;
            m_descriptor->run(instance, static_cast<uint32_t>(n));
        };
        if (!before.empty()) PlayBefore(block, before, runBlock);
        if (save && state) state->save(instance, Store, save, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        PlayMessages(result, block, messages, frames, latencyPort >= 0 ? &controls[static_cast<size_t>(latencyPort)] : nullptr,
                     audio[static_cast<size_t>(mainLeft)].data(), audio[static_cast<size_t>(mainRight)].data(), runBlock);
        if (m_descriptor->deactivate) m_descriptor->deactivate(instance);
        m_descriptor->cleanup(instance);
        return result;
    }

private:
    std::string m_bundle;
    std::vector<PortInfo> m_ports;
    const LV2_Descriptor* m_descriptor = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: vandra-lv2-dll-host BUNDLE_DIR PATTERN.mid PATTERN.wav TOM.mid TOM.wav [KIT.allprm]\n");
        return 2;
    }
    Host host(argv[1]);
    if (!host.Found()) return 1;
    Inputs inputs;
    if (!ReadInputs(argv + 2, inputs)) return 1;
    CheckPlayback(host, inputs, {1, 37, 64, 512, 4096});
    std::printf(Failures() ? "vandra-lv2-dll-host: %d checks FAILED\n" : "vandra-lv2-dll-host: all checks passed\n",
                Failures());
    return Failures() ? 1 : 0;
}
