// The VST3 instrument: a processor component (the plugin core behind IComponent and
// IAudioProcessor) and a separate edit controller (the host's parameters and the editor), the
// two classes hosts expect of an instrument. The host connects them through IConnectionPoint;
// the component then hands the controller its core, so the editor (Vandra's main window on
// Windows) shows and edits the kit the component plays. Every instance has its own core: nothing
// is shared between instances but the stateless factory.
//
// Threads, as VST3 hosts call: everything on the host's main (UI) thread, except the
// component's process() (and the calls process() reaches), which the host's audio thread makes.
// getState/setState may also come from a host worker thread, never at the same time as another
// main-thread call on the same object.
#pragma once

#include "plugin/PluginCore.h"
#include "vst3/Vst3Abi.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class HostRateInstrument;

namespace vst3 {

// The classes this module makes.
constexpr Uid kComponentClass = MakeUid(0x56414E44, 0x52414331, 0x9E3B4C27, 0x8D51A0F2);
constexpr Uid kControllerClass = MakeUid(0x56414E44, 0x52414332, 0x7C14E6A9, 0x3B2F58D0);
constexpr const char* kVendor = "Vandra";
constexpr const char* kClassName = "Vandra";
constexpr const char* kControllerName = "Vandra Controller";
constexpr const char* kSubCategories = "Instrument|Drum";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kSdkVersion = "VST 3.7.0";

// The buses: one event input; the main pair, then one pair per slot (inactive until the host
// activates it; a slot on its Own output sounds there and leaves the main mix).
constexpr int32 kAuxBusCount = 16;
constexpr int32 kOutputBusCount = 1 + kAuxBusCount;

// The message the component sends the controller on connect, with the core's address as an
// integer attribute (both live in the same process: hosts create them side by side).
constexpr const char* kCoreMessageId = "VandraCore";
constexpr const char* kCoreAttribute = "core";

// MIDI controllers: the host sends controller c of any channel as the hidden parameter
// kFirstControllerParameter + c (value / 127); process() plays it as that controller message, as
// the program's MIDI input does (level, pan and master controllers, all notes off).
constexpr ParamID kFirstControllerParameter = 1000;
constexpr int kControllerParameters = 128;

// What the editor hears of the host's parameter changes (automation, a restored project, a
// generic control moved). Main thread.
class Vst3ViewListener {
public:
    virtual ~Vst3ViewListener() = default;
    // parameter: 0..plugin_parameter::kCount-1; value 0..1 (Output: 0 Main, 1 Own).
    virtual void ParameterChangedByHost(int parameter, double value) = 0;
    // The component took a state from the host (a project loaded, a preset): the editor's
    // windows that point into the old kit let go of it and every control shows the new one.
    virtual void KitReplacedByHost() {}
};

// A small reference-counting base for the objects of this module (component, controller,
// messages, streams of the test host): counts are atomic, the last release deletes.
class RefCounted {
public:
    virtual ~RefCounted() = default;
    uint32 AddRef() { return ++m_refs; }
    uint32 Release() {
        const uint32 left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<uint32> m_refs{1};
};

// The message itself: the core's address and where it is valid (the process and the module that
// sent it; the controller takes the address only from its own process and module).
class Vst3CoreMessage final : public IMessage, public IAttributeList, public RefCounted {
public:
    explicit Vst3CoreMessage(PluginCore* core);  // this process's and module's; nullptr: the core goes
    Vst3CoreMessage(PluginCore* core, int64 process, int64 module);

    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 VANDRA_VST3_CALL addRef() override { return AddRef(); }
    uint32 VANDRA_VST3_CALL release() override { return Release(); }
    FIDString VANDRA_VST3_CALL getMessageID() override { return kCoreMessageId; }
    void VANDRA_VST3_CALL setMessageID(FIDString) override {}
    IAttributeList* VANDRA_VST3_CALL getAttributes() override { return this; }
    tresult VANDRA_VST3_CALL setInt(AttrID, int64) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL getInt(AttrID id, int64& value) override;
    tresult VANDRA_VST3_CALL setFloat(AttrID, double) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL getFloat(AttrID, double&) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL getString(AttrID, TChar*, uint32) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    int64 m_core, m_process, m_module;
};

class Vst3Component final : public IComponent, public IAudioProcessor, public IConnectionPoint, public RefCounted {
public:
    Vst3Component();
    ~Vst3Component() override;

    // FUnknown
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 VANDRA_VST3_CALL addRef() override { return AddRef(); }
    uint32 VANDRA_VST3_CALL release() override { return Release(); }
    // IPluginBase
    tresult VANDRA_VST3_CALL initialize(FUnknown* context) override;
    tresult VANDRA_VST3_CALL terminate() override;
    // IComponent
    tresult VANDRA_VST3_CALL getControllerClassId(TUID classId) override;
    tresult VANDRA_VST3_CALL setIoMode(IoMode mode) override;
    int32 VANDRA_VST3_CALL getBusCount(MediaType type, BusDirection dir) override;
    tresult VANDRA_VST3_CALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult VANDRA_VST3_CALL getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult VANDRA_VST3_CALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult VANDRA_VST3_CALL setActive(TBool state) override;
    tresult VANDRA_VST3_CALL setState(IBStream* state) override;
    tresult VANDRA_VST3_CALL getState(IBStream* state) override;
    // IAudioProcessor
    tresult VANDRA_VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                int32 numOuts) override;
    tresult VANDRA_VST3_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult VANDRA_VST3_CALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 VANDRA_VST3_CALL getLatencySamples() override;
    tresult VANDRA_VST3_CALL setupProcessing(ProcessSetup& setup) override;
    tresult VANDRA_VST3_CALL setProcessing(TBool state) override;
    tresult VANDRA_VST3_CALL process(ProcessData& data) override;
    uint32 VANDRA_VST3_CALL getTailSamples() override;
    // IConnectionPoint
    tresult VANDRA_VST3_CALL connect(IConnectionPoint* other) override;
    tresult VANDRA_VST3_CALL disconnect(IConnectionPoint* other) override;
    tresult VANDRA_VST3_CALL notify(IMessage* message) override;

    PluginCore& Core();

private:
    void ApplyParameterChanges(IParameterChanges* changes, int32 from, int32 to);

    std::shared_ptr<PluginCore> m_core;
    std::unique_ptr<HostRateInstrument> m_instrument;  // the core at the host's rate
    int32 m_maxBlock = 0;
    bool m_active = false;  // main thread: between setActive(true) and setActive(false)
    std::array<bool, kOutputBusCount> m_busActive{};
    IConnectionPoint* m_peer = nullptr;
    struct Realtime;  // what process() uses, reserved before processing starts
    std::unique_ptr<Realtime> m_rt;
};

class Vst3Controller final : public IEditController, public IConnectionPoint, public IMidiMapping, public RefCounted {
public:
    Vst3Controller();
    ~Vst3Controller() override;

    // ---- For the editor (main thread) ----
    // A knob of the editor moved: the host hears the gesture as begin, perform (any number) and
    // end edit, and passes the value to the component's process(). parameter as
    // plugin_parameter; value 0..1 (limited; not finite is ignored).
    void BeginEditFromView(int parameter);
    void EditFromView(int parameter, double value);
    void EndEditFromView(int parameter);
    // The whole gesture at once (a click that sets a value).
    void SetFromView(int parameter, double value);
    // The listener the host's changes go to; nullptr when the editor closes.
    void SetViewListener(Vst3ViewListener* listener);
    // The component's core (kit, engine), once the host connected the two; nullptr before.
    PluginCore* Core() const { return m_core; }
    // The editor changed the kit itself (loaded a kit file, edited a voice): the controller
    // takes the parameter values from the core again and tells the host they and the project
    // changed.
    void KitChangedInView();
    // The editor changed the kit in ways no parameter shows (a voice edited): the host is told
    // only that the project changed.
    void MarkProjectChanged();
    // The value the controller holds for the parameter (0..1).
    double Value(int parameter) const;

    // FUnknown
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 VANDRA_VST3_CALL addRef() override { return AddRef(); }
    uint32 VANDRA_VST3_CALL release() override { return Release(); }
    // IPluginBase
    tresult VANDRA_VST3_CALL initialize(FUnknown* context) override;
    tresult VANDRA_VST3_CALL terminate() override;
    // IEditController
    tresult VANDRA_VST3_CALL setComponentState(IBStream* state) override;
    tresult VANDRA_VST3_CALL setState(IBStream* state) override;
    tresult VANDRA_VST3_CALL getState(IBStream* state) override;
    int32 VANDRA_VST3_CALL getParameterCount() override;
    tresult VANDRA_VST3_CALL getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult VANDRA_VST3_CALL getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult VANDRA_VST3_CALL getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue VANDRA_VST3_CALL normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue VANDRA_VST3_CALL plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue VANDRA_VST3_CALL getParamNormalized(ParamID id) override;
    tresult VANDRA_VST3_CALL setParamNormalized(ParamID id, ParamValue value) override;
    tresult VANDRA_VST3_CALL setComponentHandler(IComponentHandler* handler) override;
    IPlugView* VANDRA_VST3_CALL createView(FIDString name) override;
    // IConnectionPoint
    tresult VANDRA_VST3_CALL connect(IConnectionPoint* other) override;
    tresult VANDRA_VST3_CALL disconnect(IConnectionPoint* other) override;
    tresult VANDRA_VST3_CALL notify(IMessage* message) override;
    // IMidiMapping
    tresult VANDRA_VST3_CALL getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                         ParamID& id) override;

private:
    std::array<double, plugin_parameter::kCount> m_values{};  // 0..1
    std::array<double, kControllerParameters> m_controllers{};  // the last controller values the host sent
    IComponentHandler* m_handler = nullptr;
    Vst3ViewListener* m_listener = nullptr;
    PluginCore* m_core = nullptr;
    IConnectionPoint* m_peer = nullptr;
};

// The module's factory (stateless: one object for the whole process).
IPluginFactory3* Factory();

}  // namespace vst3
