// vandra-vst3-host: our VST3 test host. It loads the module from the bundle as a host would
// (dlopen natively, LoadLibrary under Windows), walks the factory and prints its classes, creates
// the component and the controller and connects them, and plays MIDI files through process():
//   - at 44100 Hz the main mix after the reported latency and the 16-bit conversion is
//     vandra-render's output frame for frame, in blocks of 1, 37, 64, 512 and 4096 frames, and
//     in the offline processing mode as in the realtime one;
//   - at 48000 and 96000 Hz the hits start within 0.5 ms, a tom's pitch is within 1 cent and the
//     level within 0.2 dB;
//   - a state saved after parameter changes, restored into fresh instances, plays identically,
//     differs from the factory kit, and gives the controller the same parameter values;
//   - a damaged state plays the factory kit (the log line is checked by check-vst3.sh);
//   - with the auxiliary outputs active, a slot on its Own output sounds there and leaves the
//     main mix, and main plus that output is the all-main mix;
//   - two instances at once: a state and parameter change in one leaves the other as a lone
//     instance plays.
// usage: vandra-vst3-host BUNDLE PATTERN.mid PATTERN.wav TOM.mid TOM.wav (the WAV files rendered
// by vandra-render --midi --channel omni --note-off with the seed VANDRA_VST3_SEED gives the
// plugin). Exit code 0 when every check passed.
#include "plugin/PluginCore.h"
#include "testsupport/PluginHostChecks.h"
#include "vst3/Vst3Text.h"
#include "vst3/host/Vst3HostInstance.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using namespace vst3_host;
using plugin_host::AtRate;
using plugin_host::Message;

using plugin_host::Check;

std::string Hex(const char* uid) {
    std::string text;
    char part[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(part, sizeof part, "%02X", static_cast<unsigned char>(uid[i]));
        text += part;
    }
    return text;
}

// The factory's classes as a host's scanner lists them; the component's and controller's ids.
bool WalkFactory(IPluginFactory* factory, std::string& component, std::string& controller) {
    PFactoryInfo info{};
    factory->getFactoryInfo(&info);
    std::printf("factory: vendor \"%s\", flags %d, %d classes\n", info.vendor, info.flags, factory->countClasses());
    IPluginFactory2* factory2 = nullptr;
    IPluginFactory3* factory3 = nullptr;
    factory->queryInterface(IPluginFactory2::iid.bytes, reinterpret_cast<void**>(&factory2));
    factory->queryInterface(IPluginFactory3::iid.bytes, reinterpret_cast<void**>(&factory3));
    Check(factory2 && factory3, "the factory answers IPluginFactory2 and IPluginFactory3");
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo2 c{};
        PClassInfoW w{};
        if (!factory2 || factory2->getClassInfo2(i, &c) != kResultOk) continue;
        if (factory3) factory3->getClassInfoUnicode(i, &w);
        std::printf("class %d: %s \"%s\" (unicode \"%s\"), category \"%s\", subcategories \"%s\", version %s, %s\n", i,
                    Hex(c.cid).c_str(), c.name, Utf16ToUtf8(w.name, 64).c_str(), c.category, c.subCategories, c.version,
                    c.sdkVersion);
        if (std::string(c.category) == kVstAudioEffectClass) component.assign(c.cid, 16);
        if (std::string(c.category) == kVstComponentControllerClass) controller.assign(c.cid, 16);
    }
    if (factory2) factory2->release();
    if (factory3) factory3->release();
    return component.size() == 16 && controller.size() == 16;
}

std::string g_componentId, g_controllerId;

struct Run {
    bool made = false;
    int latency = -1;
    std::vector<float> left, right;                   // the main pair, after the latency
    std::array<std::vector<float>, 16> slotLeft;      // the aux pairs' left channels (aux runs)
};

struct Options {
    int block = 512;
    int32 mode = kRealtime;
    bool aux = false;
    const std::string* restore = nullptr;  // a state for the component before processing
    std::string* save = nullptr;           // the component's state after the changes took effect
    ParameterChanges* changes = nullptr;   // in the first block
};

Run Play(IPluginFactory* factory, double rate, const std::vector<Message>& messages, std::int64_t frames, const Options& o) {
    Run run;
    Instance instance(factory, g_componentId);
    if (!instance.Made()) return run;
    if (o.restore) {
        MemoryStream stream(*o.restore);
        instance.Component()->setState(&stream);
    }
    if (!instance.Start(rate, o.mode, o.aux)) return run;
    run.made = true;
    run.latency = static_cast<int>(instance.Processor()->getLatencySamples());
    if (o.save) {
        // The changes act within the plugin's segment delay: a few silent blocks, then the state.
        size_t none = 0;
        instance.Block(256, {}, none, 0, o.changes);
        for (int i = 0; i < 4; ++i) instance.Block(256, {}, none, 0, nullptr);
        MemoryStream stream;
        instance.Component()->getState(&stream);
        *o.save = stream.Bytes();
        return run;
    }
    const std::int64_t total = frames + run.latency;
    size_t next = 0;
    for (std::int64_t done = 0; done < total;) {
        const int n = static_cast<int>(std::min<std::int64_t>(o.block, total - done));
        instance.Block(n, messages, next, done, done == 0 ? o.changes : nullptr);
        for (int i = 0; i < n; ++i) {
            if (done + i < run.latency) continue;
            run.left.push_back(instance.Channel(0, 0)[i]);
            run.right.push_back(instance.Channel(0, 1)[i]);
            if (o.aux)
                for (int s = 0; s < 16; ++s) run.slotLeft[static_cast<size_t>(s)].push_back(instance.Channel(1 + s, 0)[i]);
        }
        done += n;
    }
    return run;
}

double Rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The controller's look at a state: its parameter values after setComponentState.
std::vector<double> ControllerValues(IPluginFactory* factory, const std::string& state, bool connected) {
    std::vector<double> values;
    void* obj = nullptr;
    Instance instance(factory, g_componentId);
    IEditController* controller = instance.Controller();
    IEditController* lone = nullptr;
    if (!connected) {
        if (factory->createInstance(g_controllerId.data(), IEditController::iid.bytes, &obj) != kResultOk) return values;
        lone = static_cast<IEditController*>(obj);
        lone->initialize(nullptr);
        controller = lone;
    } else {
        MemoryStream forComponent(state);
        instance.Component()->setState(&forComponent);
    }
    MemoryStream stream(state);
    controller->setComponentState(&stream);
    for (int32 p = 0; p < controller->getParameterCount(); ++p) values.push_back(controller->getParamNormalized(static_cast<ParamID>(p)));
    if (lone) {
        lone->terminate();
        lone->release();
    }
    return values;
}

// A host cannot say whether a MIDI controller (a parameter change) comes before or after a note
// of the same frame: the plugin plays the frame's controllers first. The MIDI file with the same
// messages in that order, one tick a frame at 44100 Hz (22050 ticks a quarter at 120 bpm), is
// what vandra-render renders for the comparison.
bool WriteControllersFirst(const std::string& in, const std::string& out) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    if (!ReadMidiFileMessages(std::wstring(in.begin(), in.end()), messages, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::stable_sort(messages.begin(), messages.end(), [](const TimedMidiMessage& a, const TimedMidiMessage& b) {
        const bool ca = (a.message & 0xF0) == 0xB0, cb = (b.message & 0xF0) == 0xB0;
        return a.frame < b.frame || (a.frame == b.frame && ca && !cb);
    });
    std::string track = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7);  // tempo 500000 us a quarter
    std::int64_t last = 0;
    for (const TimedMidiMessage& m : messages) {
        std::uint64_t delta = static_cast<std::uint64_t>(m.frame - last);
        last = m.frame;
        char bytes[10];
        int n = 0;
        bytes[n++] = static_cast<char>(delta & 0x7F);
        while (delta >>= 7) bytes[n++] = static_cast<char>(0x80 | (delta & 0x7F));
        while (n > 0) track += bytes[--n];
        const int length = (m.message & 0xF0) == 0xC0 || (m.message & 0xF0) == 0xD0 ? 2 : 3;
        for (int i = 0; i < length; ++i) track += static_cast<char>((m.message >> (8 * i)) & 0xFF);
    }
    track += std::string("\0\xFF\x2F\0", 4);
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    std::ofstream file(out, std::ios::binary);
    file << "MThd" << be32(6) << std::string("\0\0\0\x01\x56\x22", 6) << "MTrk" << be32(static_cast<std::uint32_t>(track.size()))
         << track;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--controllers-first") return WriteControllersFirst(argv[2], argv[3]) ? 0 : 1;
    if (argc != 6) {
        std::fprintf(stderr, "usage: vandra-vst3-host BUNDLE PATTERN.mid PATTERN.wav TOM.mid TOM.wav\n"
                             "       vandra-vst3-host --controllers-first IN.mid OUT.mid\n");
        return 2;
    }
    HostModule module;
    std::string error;
    if (!module.Load(argv[1], error)) {
        std::printf("FAILED: cannot load the module: %s\n", error.c_str());
        return 1;
    }
    std::printf("module: %s\n", module.Path().c_str());
    IPluginFactory* factory = module.Factory();
    if (!WalkFactory(factory, g_componentId, g_controllerId)) {
        std::printf("FAILED: no component and controller class in the factory\n");
        return 1;
    }
    plugin_host::Inputs refs;
    if (!plugin_host::ReadInputs(argv + 2, refs)) return 1;
    const std::int64_t frames = static_cast<std::int64_t>(refs.reference.size() / 2);
    const std::vector<Message> list = AtRate(refs.pattern, kEngineRate);

    // What a scanner reads of an instance: buses, parameters, tail.
    {
        Instance instance(factory, g_componentId);
        Check(instance.Made(), "component, processor and controller made and connected");
        if (!instance.Made()) return 1;
        IComponent* c = instance.Component();
        int activeAux = 0;
        for (int32 b = 1; b < c->getBusCount(kAudio, kOutput); ++b) {
            BusInfo bus{};
            c->getBusInfo(kAudio, kOutput, b, bus);
            activeAux += (bus.flags & kDefaultActive) ? 1 : 0;
        }
        BusInfo main{};
        c->getBusInfo(kAudio, kOutput, 0, main);
        ParameterInfo info{};
        int visible = 0;
        for (int32 p = 0; p < instance.Controller()->getParameterCount(); ++p) {
            ParameterInfo any{};
            instance.Controller()->getParameterInfo(p, any);
            visible += (any.flags & ParameterInfo::kIsHidden) ? 0 : 1;
        }
        instance.Controller()->getParameterInfo(plugin_parameter::kFirstOutput + 4, info);
        String128 text{};
        instance.Controller()->getParamStringByValue(plugin_parameter::kFirstPan, 0.25, text);
        const uint32 tail = instance.Processor()->getTailSamples();
        std::printf("buses: %d event input, %d audio outputs (main \"%s\", %d channels; %d auxiliary active by default); "
                    "%d parameters, %d shown (\"%s\", %d steps; pan 0.25 reads \"%s\"); tail %s\n",
                    c->getBusCount(kEvent, kInput), c->getBusCount(kAudio, kOutput), Utf16ToUtf8(main.name, 128).c_str(),
                    main.channelCount, activeAux, instance.Controller()->getParameterCount(), visible,
                    Utf16ToUtf8(info.title, 128).c_str(), info.stepCount, Utf16ToUtf8(text, 128).c_str(),
                    tail == kInfiniteTail ? "infinite" : std::to_string(tail).c_str());
        Check(c->getBusCount(kEvent, kInput) == 1 && c->getBusCount(kAudio, kOutput) == 17 && activeAux == 0 &&
                  main.channelCount == 2 && (main.flags & kDefaultActive),
              "one event input, a stereo main output and sixteen inactive auxiliary outputs");
        Check(visible == plugin_parameter::kCount, "the core's parameters are the ones shown");
        IMidiMapping* mapping = nullptr;
        ParamID cc7 = 0;
        instance.Controller()->queryInterface(IMidiMapping::iid.bytes, reinterpret_cast<void**>(&mapping));
        Check(mapping && mapping->getMidiControllerAssignment(0, 9, 7, cc7) == kResultOk, "MIDI controllers are mapped");
        if (mapping) mapping->release();
        Check(tail > 0, "a tail is reported");
        Check(instance.Processor()->canProcessSampleSize(kSample32) == kResultTrue, "32-bit samples");
    }

    // 44100: frame for frame, in every block size, realtime and offline.
    std::vector<float> firstLeft;
    for (int block : {1, 37, 64, 512, 4096}) {
        for (int32 mode : {kRealtime, kOffline}) {
            if (mode == kOffline && block != 512) continue;
            Options o;
            o.block = block;
            o.mode = mode;
            const Run run = Play(factory, kEngineRate, list, frames, o);
            Check(run.made, "instance at 44100");
            const long differing = plugin_host::DifferingFrames(run.left, run.right, refs.reference);
            std::printf("44100 Hz, block %4d, %s: latency %d frames; %lld frames, %ld differ from vandra-render --midi\n", block,
                        mode == kOffline ? "offline " : "realtime", run.latency, static_cast<long long>(frames), differing);
            Check(differing == 0, "44100 Hz equals vandra-render in blocks of " + std::to_string(block));
            if (firstLeft.empty()) firstLeft = run.left;
            Check(run.left == firstLeft, "block " + std::to_string(block) + " gives the same floats as block 1");
        }
    }

    // Other rates: onsets, pitch, level.
    const StereoFloat ref = FloatFromPcm16(refs.reference);
    const StereoFloat tomRef = FloatFromPcm16(refs.tomReference);
    for (double rate : {48000.0, 96000.0}) {
        const auto hostFrames = static_cast<std::int64_t>(std::ceil(static_cast<double>(frames) * rate / kEngineRate));
        const Run run = Play(factory, rate, AtRate(refs.pattern, rate), hostFrames, Options{});
        const Run tone = Play(factory, rate, AtRate(refs.tom, rate), std::llround(rate / 4), Options{});
        Check(run.made && tone.made, "instances at " + std::to_string(rate));
        if (!run.made || !tone.made) continue;
        const plugin_host::RateComparison compared = plugin_host::CompareAtRate(refs.pattern, ref.left, run.left, rate);
        const double cents = plugin_host::TomPitchCents(tomRef.left, tone.left, rate);
        std::printf("%.0f Hz: latency %d frames (%.2f ms); %d hits, worst onset %.3f ms; tom pitch %+.3f cents; level %+.3f dB\n",
                    rate, run.latency, 1000.0 * run.latency / rate, compared.hits, 1000 * compared.worstOnset, cents,
                    compared.levelDb);
        Check(compared.hits > 4 && compared.worstOnset < 0.0005 && std::fabs(cents) < 1.0 && std::fabs(compared.levelDb) < 0.2,
              "onsets, pitch and level within their tolerances at " + std::to_string(rate));
    }

    // State: saved after parameter changes (the host's automation), restored into fresh instances.
    const int slot = 2;
    ParameterChanges moves;
    moves.Add(plugin_parameter::kFirstLevel + slot, 0, 0.25);
    moves.Add(plugin_parameter::kFirstPan + slot, 0, 0.1);
    moves.Add(plugin_parameter::kMaster, 0, 0.8);
    std::string saved, again;
    Options save;
    save.save = &saved;
    save.changes = &moves;
    Play(factory, kEngineRate, {}, 0, save);
    Options plain;
    const Run factoryRun = Play(factory, kEngineRate, list, frames, plain);
    Options restore;
    restore.restore = &saved;
    const Run restoredA = Play(factory, kEngineRate, list, frames, restore);
    restore.block = 64;
    const Run restoredB = Play(factory, kEngineRate, list, frames, restore);
    Options saveAgain;
    saveAgain.restore = &saved;
    saveAgain.save = &again;
    Play(factory, kEngineRate, {}, 0, saveAgain);
    const std::vector<double> connected = ControllerValues(factory, saved, true);
    const std::vector<double> lone = ControllerValues(factory, saved, false);
    const auto valuesOk = [&](const std::vector<double>& v) {
        return v.size() >= plugin_parameter::kCount && std::fabs(v[plugin_parameter::kFirstLevel + slot] - 0.25) < 1e-9 &&
               std::fabs(v[plugin_parameter::kFirstPan + slot] - 0.1) < 1e-9 && std::fabs(v[plugin_parameter::kMaster] - 0.8) < 1e-9;
    };
    std::printf("state: %zu bytes; restored twice: %s; saved again: %s; differs from the factory kit: %s; "
                "controller values (connected, alone): %s, %s\n",
                saved.size(), restoredA.left == restoredB.left ? "identical" : "different",
                again == saved ? "the same" : "changed", restoredA.left != factoryRun.left ? "yes" : "no",
                valuesOk(connected) ? "level 0.25 pan 0.1 master 0.8" : "wrong", valuesOk(lone) ? "the same" : "wrong");
    Check(!saved.empty() && restoredA.left == restoredB.left && again == saved && restoredA.left != factoryRun.left,
          "state round trip");
    Check(valuesOk(connected) && valuesOk(lone), "the controller takes the state's parameter values");

    // A damaged state: the factory kit (and the plugin's log line, which check-vst3.sh reads).
    std::string damaged = saved.substr(0, saved.size() / 3);
    {
        Instance instance(factory, g_componentId);
        MemoryStream stream(damaged);
        const tresult result = instance.Component()->setState(&stream);
        std::printf("damaged state: setState says %s\n", result == kResultOk ? "ok" : "refused");
        Check(result != kResultOk, "a damaged state is refused");
    }
    Options broken;
    broken.restore = &damaged;
    const Run afterDamage = Play(factory, kEngineRate, list, frames, broken);
    std::printf("damaged state: plays the factory kit: %s\n", afterDamage.left == factoryRun.left ? "yes" : "no");
    Check(afterDamage.left == factoryRun.left, "a damaged state gives the factory kit");

    // The auxiliary outputs: every slot on its own output leaves the main mix silent; one slot
    // there takes its sound out of the main mix, and the two together are the all-main mix.
    {
        Options aux;
        aux.aux = true;
        const Run allMain = Play(factory, kEngineRate, list, frames, aux);
        ParameterChanges allOwn;
        for (int s = 0; s < 16; ++s) allOwn.Add(plugin_parameter::kFirstOutput + s, 0, 1.0);
        aux.changes = &allOwn;
        const Run everyOwn = Play(factory, kEngineRate, list, frames, aux);
        int sounding = -1;
        double loudest = 0;
        for (int s = 0; s < 16; ++s) {
            const double rms = Rms(everyOwn.slotLeft[static_cast<size_t>(s)]);
            if (rms > loudest) loudest = rms, sounding = s;
        }
        ParameterChanges oneOwn;
        oneOwn.Add(plugin_parameter::kFirstOutput + std::max(sounding, 0), 0, 1.0);
        aux.changes = &oneOwn;
        const Run one = Play(factory, kEngineRate, list, frames, aux);
        double worst = 0;
        const std::vector<float>& own = one.slotLeft[static_cast<size_t>(std::max(sounding, 0))];
        for (size_t i = 0; i < allMain.left.size() && i < one.left.size() && i < own.size(); ++i)
            worst = std::max(worst, static_cast<double>(std::fabs(one.left[i] + own[i] - allMain.left[i])));
        std::printf("auxiliary outputs: all-main mix rms %.4f; every slot own: main rms %.6f; slot %d own: its output rms "
                    "%.4f, main rms %.4f, main + slot differs from the all-main mix by %.2e at most\n",
                    Rms(allMain.left), Rms(everyOwn.left), sounding + 1, Rms(own), Rms(one.left), worst);
        Check(plugin_host::DifferingFrames(allMain.left, allMain.right, refs.reference) == 0,
              "with the auxiliary outputs active and every slot on Main, the main mix is vandra-render's");
        Check(Rms(everyOwn.left) == 0.0 && sounding >= 0, "every slot on its own output leaves the main mix silent");
        Check(Rms(own) > 1e-3 && one.left != allMain.left && worst < 1e-5,
              "a slot on its own output sounds there and leaves the main mix");
    }

    // Two instances at once: a state and a parameter change in one leave the other as a lone
    // instance plays.
    {
        Instance a(factory, g_componentId), b(factory, g_componentId);
        MemoryStream stream(saved);
        a.Component()->setState(&stream);
        a.Start(kEngineRate, kRealtime, false);
        b.Start(kEngineRate, kRealtime, false);
        ParameterChanges quiet;
        quiet.Add(plugin_parameter::kFirstLevel + 0, 0, 0.0);
        const int latency = static_cast<int>(b.Processor()->getLatencySamples());
        std::vector<float> leftA, leftB;
        size_t nextA = 0, nextB = 0;
        const std::int64_t total = frames + latency;
        for (std::int64_t done = 0; done < total;) {
            const int n = static_cast<int>(std::min<std::int64_t>(256, total - done));
            a.Block(n, list, nextA, done, done == 0 ? &quiet : nullptr);
            b.Block(n, list, nextB, done, nullptr);
            for (int i = 0; i < n; ++i)
                if (done + i >= latency) {
                    leftA.push_back(a.Channel(0, 0)[i]);
                    leftB.push_back(b.Channel(0, 0)[i]);
                }
            done += n;
        }
        a.Controller()->setParamNormalized(plugin_parameter::kFirstLevel, 0.0);
        const double otherValue = b.Controller()->getParamNormalized(plugin_parameter::kFirstLevel);
        std::printf("two instances: the edited one differs from the factory kit: %s; the other plays as a lone instance: %s; "
                    "its controller's level 1 stays %.3f\n",
                    leftA != factoryRun.left ? "yes" : "no", leftB == factoryRun.left ? "yes" : "no", otherValue);
        Check(leftA != factoryRun.left && leftB == factoryRun.left && otherValue > 0.0, "two instances stay apart");
    }

    const int failures = plugin_host::Failures();
    std::printf(failures ? "vandra-vst3-host: %d checks FAILED\n" : "vandra-vst3-host: all checks passed\n", failures);
    return failures ? 1 : 0;
}
