// The VST3 component and controller in-process, through their interfaces as a host calls them.
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Text.h"
#include "vst3/host/Vst3HostObjects.h"

#include "testsupport/AllocationWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vst3;
using namespace vst3_host;

// Asks the factory for a class by its id and for the given interface on it. The cast from void* is
// valid only because the same Interface supplies the iid. The caller owns the returned reference
// and must release it. A failed creation is recorded but doesn't stop the test, so a caller that
// goes on would use a null pointer.
template <typename Interface>
Interface* Create(const Uid& cid) {
    void* obj = nullptr;
    EXPECT_EQ(Factory()->createInstance(cid.bytes, Interface::iid.bytes, &obj), kResultOk);
    return static_cast<Interface*>(obj);
}

// A component set up and processing, with all seventeen output pairs given.
struct Processing {
    // Follows the order a host must keep: initialize, choose buses, set up, activate, then start
    // processing. Setup has to come before setActive(1), since the component refuses
    // setupProcessing while active.
    explicit Processing(double rate, bool aux = true) : component(Create<IComponent>(kComponentClass)) {
        component->initialize(nullptr);
        component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&processor));
        // Starts at bus 1 and leaves bus 0 as the component set it. With aux false the other buses
        // are switched off, though Process still hands over their buffers.
        for (int32 b = 1; b < kOutputBusCount; ++b) component->activateBus(kAudio, kOutput, b, aux ? 1 : 0);
        ProcessSetup setup{kRealtime, kSample32, 4096, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        component->setActive(1);
        processor->setProcessing(1);
        // Sized once, before any address is taken, because a later resize would move the storage
        // and leave the channel pointers dangling. Each channel has 4096 floats in a row: bus 3
        // has its left channel at 2 * 3 * 4096 = 24576 and its right at 28672.
        samples.assign(static_cast<size_t>(kOutputBusCount) * 2 * 4096, 7.0f);
        for (int b = 0; b < kOutputBusCount; ++b) {
            pointers[static_cast<size_t>(b)] = {&samples[static_cast<size_t>(2 * b) * 4096], &samples[static_cast<size_t>(2 * b + 1) * 4096]};
            buses[static_cast<size_t>(b)].numChannels = 2;
            buses[static_cast<size_t>(b)].channelBuffers32 = pointers[static_cast<size_t>(b)].data();
        }
    }
    // Undoes the constructor in reverse. The processor interface is a reference of its own from
    // queryInterface, so it is released separately from the component.
    ~Processing() {
        processor->setProcessing(0);
        component->setActive(0);
        processor->release();
        component->terminate();
        component->release();
    }
    // Runs one block. The frame count must not exceed 4096, the length of each channel. Passing
    // fewer outputs lowers only the count the component sees; the bus array behind it stays whole.
    // Null events or changes stand for a block without any.
    tresult Process(int32 frames, IEventList* events, IParameterChanges* changes, int32 outputs = kOutputBusCount) {
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numOutputs = outputs;
        data.outputs = buses.data();
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        return processor->process(data);
    }
    // Looks at the first frames of every pair, including buses that were not passed to process().
    // Those still hold the 7.0 fill, which is finite, so they don't disturb the result.
    bool AllFinite(int32 frames) const {
        for (const auto& pair : pointers)
            for (float* channel : pair)
                for (int32 i = 0; i < frames; ++i)
                    if (!std::isfinite(channel[i])) return false;
        return true;
    }

    IComponent* component;
    IAudioProcessor* processor = nullptr;
    std::vector<float> samples;
    // The buses point into this array, and this array points into samples. A copied Processing
    // would still refer to the first one's memory and would release its interfaces twice, so use
    // it only in place.
    std::array<std::array<float*, 2>, kOutputBusCount> pointers{};
    std::array<AudioBusBuffers, kOutputBusCount> buses{};
};

// Builds a note event, treating any type other than note-on as note-off. Channel and pitch are
// cast but not limited, so tests can pass values such as channel 40 or pitch 300. The two structs
// order their fields differently: velocity is fourth in noteOn and third in noteOff. The -1 is the
// note id, meaning none is given.
Event Note(Event::EventTypes type, int32 offset, int channel, int pitch, float velocity) {
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    if (type == Event::kNoteOnEvent) e.noteOn = {static_cast<int16>(channel), static_cast<int16>(pitch), 0.0f, velocity, 0, -1};
    else e.noteOff = {static_cast<int16>(channel), static_cast<int16>(pitch), velocity, -1, 0.0f};
    return e;
}

// Raised only around process(). Being thread-local, it marks just the thread that makes the call.
thread_local bool t_processing = false;

}  // namespace

// The identifiers' bytes as hosts compare them: a GUID's layout on Windows, four big-endian
// words elsewhere.
TEST(Vst3Abi, IdentifiersHaveThePlatformsByteOrder) {
    struct Case {
        // Both layouts are listed and the platform picks one. The first word E831FF31 is stored as
        // 31 FF 31 E8 on Windows and as E8 31 FF 31 elsewhere; the last eight bytes are the same
        // in both.
        Uid uid;
        unsigned char windows[16];
        unsigned char others[16];
    };
    const Case cases[] = {
        {FUnknown::iid,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46},
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {IComponent::iid,
         {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02},
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {IEditController::iid,
         {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E},
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
    };
    for (const Case& c : cases) {
#if defined(_WIN32)
        const unsigned char* expected = c.windows;
#else
        const unsigned char* expected = c.others;
#endif
        EXPECT_EQ(std::memcmp(c.uid.bytes, expected, 16), 0);
    }
}

TEST(Vst3Text, Utf16RoundTripsAndCutsAtWholeCharacters) {
    // The second value is the capacity given to the copy. Decoding is told 128 units even when the
    // capacity was 4, and the rest of the buffer is uninitialised, so the round trip depends on
    // the terminator being written.
    const std::pair<std::string, int> cases[] = {
        {"Level 1", 128}, {"\xE3\x83\x89\xE3\x83\xA9\xE3\x83\xA0", 128}, {"a\xF0\x9F\xA5\x81z", 128}, {"", 4}};
    for (const auto& c : cases) {
        char16 text[128];
        CopyUtf8ToUtf16(c.first, text, c.second);
        EXPECT_EQ(Utf16ToUtf8(text, 128), c.first);
    }
    // Three units would hold "a" and both surrogates but leave no room for the terminator, so the
    // whole pair must go, not half of it.
    char16 small[3];
    CopyUtf8ToUtf16("a\xF0\x9F\xA5\x81", small, 3);  // the surrogate pair does not fit after "a"
    EXPECT_EQ(Utf16ToUtf8(small, 3), "a");
    // A high surrogate without its partner becomes U+FFFD, and the character after it is kept.
    const char16 lone[] = {0xD800, 'x', 0};
    EXPECT_EQ(Utf16ToUtf8(lone, 3), "\xEF\xBF\xBDx");
}

// process() allocates and frees nothing: notes, MIDI controllers, parameter changes (own
// outputs, levels) at their offsets, at the engine's rate and converted, in small and large blocks.
TEST(Vst3Component, ProcessAllocatesNothing) {
    for (double rate : {44100.0, 48000.0}) {
        Processing p(rate);
        EventList events;
        for (int i = 0; i < 200; ++i) {
            // Offsets rise by 17 per note, up to 199 * 17 = 3383, and a note-off comes 5 frames
            // after its note-on, before the next note. The list is therefore in time order and
            // fits within the 4096-frame block.
            Event on = Note(Event::kNoteOnEvent, i * 17 % 4000, i % 16, 35 + i % 20, 0.8f);
            Event off = Note(Event::kNoteOffEvent, i * 17 % 4000 + 5, i % 16, 35 + i % 20, 0.0f);
            events.addEvent(on);
            if (i % 3 == 0) events.addEvent(off);
        }
        ParameterChanges changes;
        for (int s = 0; s < 16; ++s) changes.Add(plugin_parameter::kFirstOutput + s, s * 100, s % 2);
        // Two points for one parameter in the same block, so the level changes again partway
        // through.
        changes.Add(plugin_parameter::kFirstLevel + 3, 10, 0.3);
        changes.Add(plugin_parameter::kFirstLevel + 3, 3000, 0.9);
        changes.Add(kFirstControllerParameter + 91, 50, 0.5);
        changes.Add(kFirstControllerParameter + 123, 3990, 1.0);
        // Created after the component and both lists are built, and it counts only while the flag
        // is up, so the allocations of the setup and of the test itself stay out.
        AllocationWatch watch([](const void*) { return t_processing; }, nullptr);
        for (int round = 0; round < 12; ++round) {
            // Rounds 0, 3, 6 and 9 are full blocks that replay the same events and changes; the
            // others are 37 frames with no input.
            const bool big = round % 3 == 0;
            t_processing = true;
            p.Process(big ? 4096 : 37, big ? &events : nullptr, big ? &changes : nullptr);
            t_processing = false;
        }
        EXPECT_EQ(watch.Count(), 0) << rate;
        EXPECT_EQ(watch.Releases(), 0) << rate;
        // The last round, 11, is a small one, so 37 frames is exactly what it was asked to fill.
        EXPECT_TRUE(p.AllFinite(37));
    }
}

// Whatever the host passes, the output stays finite and nothing is written out of bounds.
TEST(Vst3Component, HostileInputsGiveFiniteOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row gives one note and one parameter change, together with the block length and the
    // number of buses passed.
    struct Case {
        const char* what;
        Event event;
        ParamID parameter;
        int32 offset;
        double value;
        int32 frames;
        int32 outputs;
    };
    const Case cases[] = {
        {"note past the block", Note(Event::kNoteOnEvent, 100000, 9, 36, 1.0f), 0, 0, 0.5, 64, kOutputBusCount},
        {"negative offsets", Note(Event::kNoteOnEvent, -50, 9, 36, 1.0f), 3, -9, 0.5, 64, kOutputBusCount},
        {"channel and pitch out of range", Note(Event::kNoteOnEvent, 0, 40, 300, 1.0f), 16, 0, 0.5, 64, kOutputBusCount},
        {"not finite velocity and value", Note(Event::kNoteOnEvent, 0, 9, 36, std::numeric_limits<float>::quiet_NaN()), 32, 0, nan, 64, kOutputBusCount},
        {"infinite value, unknown parameter", Note(Event::kNoteOffEvent, 3, 9, 36, -4.0f), 999999, 0, inf, 64, kOutputBusCount},
        {"controller out of range", Note(Event::kNoteOnEvent, 1, 9, 38, 2.0f), kFirstControllerParameter + 7, 2, 55.0, 64, kOutputBusCount},
        {"no frames", Note(Event::kNoteOnEvent, 0, 9, 36, 1.0f), 32, 0, 0.2, 0, kOutputBusCount},
        {"fewer buses", Note(Event::kNoteOnEvent, 0, 9, 36, 1.0f), 40, 0, 1.0, 64, 3},
    };
    for (const Case& c : cases) {
        Processing p(48000.0);
        EventList events;
        Event e = c.event;
        events.addEvent(e);
        ParameterChanges changes;
        changes.Add(c.parameter, c.offset, c.value);
        EXPECT_EQ(p.Process(c.frames, &events, &changes, c.outputs), kResultOk) << c.what;
        // Another 1280 frames without input, so a bad value kept in the component's state would
        // show up later. For the row with no frames, these are the first blocks that ask for
        // sound.
        for (int i = 0; i < 20; ++i) p.Process(64, nullptr, nullptr, c.outputs);
        EXPECT_TRUE(p.AllFinite(64)) << c.what;
    }
    // 64-bit samples are refused, not misread.
    Processing p(44100.0);
    EXPECT_EQ(p.processor->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup{kRealtime, kSample32, 512, 96000.0};
    EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse);  // not while active
    setup.sampleRate = nan;
    // The component must be inactive here, or the refusals below would come from its being active
    // and say nothing about the sample rate.
    p.processor->setProcessing(0);
    p.component->setActive(0);
    EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse);
    setup.sampleRate = 1.0;
    EXPECT_EQ(p.processor->setupProcessing(setup), kResultFalse);
}

namespace {

// Keeps the controller's calls in order, so tests can check their number as well as their values.
struct Listener : Vst3ViewListener {
    void ParameterChangedByHost(int parameter, double value) override { heard.emplace_back(parameter, value); }
    std::vector<std::pair<int, double>> heard;
};

// A component and a controller as two separate objects, initialized but left unconnected so that
// tests can look at the state before Connect.
struct Pair {
    Pair() : component(Create<IComponent>(kComponentClass)), controller(Create<IEditController>(kControllerClass)) {
        component->initialize(nullptr);
        controller->initialize(nullptr);
        component->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&componentPoint));
        controller->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&controllerPoint));
        controller->setComponentHandler(&handler);
        // The C++ side the editor uses: the controller object behind the interface.
        self = static_cast<Vst3Controller*>(controller);
    }
    // Links both directions. Tests call it again without a disconnect in between, so connecting
    // twice has to work.
    void Connect() {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    ~Pair() {
        // Runs even if the test never connected or has already disconnected, so disconnect must
        // accept both.
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        controller->release();
        component->terminate();
        component->release();
    }
    IComponent* component;
    IEditController* controller;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    // The controller is given this member's address. Members are destroyed after the destructor's
    // body, so the handler is still there when the controller is terminated and released.
    ComponentHandler handler;
    Vst3Controller* self = nullptr;
};

}  // namespace

// A knob moved in the editor reaches the host as a gesture: begin, perform (limited), end.
TEST(Vst3Controller, EditorEditsReachTheHostAsGestures) {
    Pair pair;
    pair.self->BeginEditFromView(5);
    pair.self->EditFromView(5, 0.25);
    pair.self->EditFromView(5, 2.0);
    // Not a number is dropped without a call to the host, and the value stays at the 1.0 that 2.0
    // was limited to.
    pair.self->EditFromView(5, std::numeric_limits<double>::quiet_NaN());
    pair.self->EndEditFromView(5);
    // A single call makes a whole gesture: begin, perform and end.
    pair.self->SetFromView(plugin_parameter::kMaster, 0.5);
    pair.self->SetFromView(plugin_parameter::kCount, 0.5);  // no such parameter: nothing said
    pair.self->KitChangedInView();                          // the host reads every value again
    // The 4 in the last entry is VST3's restart flag for changed parameter values.
    const std::vector<std::string> expected = {"begin 5",  "perform 5 0.2500", "perform 5 1.0000", "end 5",
                                               "begin 32", "perform 32 0.5000", "end 32", "restart 4"};
    EXPECT_EQ(pair.handler.said, expected);
    EXPECT_DOUBLE_EQ(pair.controller->getParamNormalized(5), 1.0);
}

// The host's changes move the editor's knobs: automation, and a project's component state.
TEST(Vst3Controller, HostChangesReachTheEditor) {
    Pair pair;
    pair.Connect();
    Listener listener;
    pair.self->SetViewListener(&listener);
    pair.controller->setParamNormalized(20, 0.75);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], std::make_pair(20, 0.75));

    // A state where slot 4's level is 0.125: the component restores it, the controller follows.
    Pair other;
    ParameterChanges changes;
    changes.Add(plugin_parameter::kFirstLevel + 3, 0, 0.125);
    {
        Processing p(44100.0, false);
        // The level change goes in with the first block only; getState must then report it from
        // the component's own state.
        for (int i = 0; i < 3; ++i) p.Process(256, nullptr, i == 0 ? &changes : nullptr);
        MemoryStream saved;
        p.component->getState(&saved);
        // Two streams over the same bytes, so the controller's reading does not depend on where
        // the component's stopped.
        MemoryStream forComponent(saved.Bytes()), forController(saved.Bytes());
        EXPECT_EQ(pair.component->setState(&forComponent), kResultOk);
        // Drops the earlier automation entry, so the count below covers setComponentState alone:
        // one call per parameter.
        listener.heard.clear();
        pair.controller->setComponentState(&forController);
    }
    EXPECT_EQ(listener.heard.size(), static_cast<size_t>(plugin_parameter::kCount));
    EXPECT_DOUBLE_EQ(pair.controller->getParamNormalized(plugin_parameter::kFirstLevel + 3), 0.125);
    // A damaged state gives the factory kit's values, as the component then plays it.
    MemoryStream damaged("vandra-plugin-state 1\nslot 1 ");
    pair.controller->setComponentState(&damaged);
    ParameterInfo info{};
    pair.controller->getParameterInfo(plugin_parameter::kFirstLevel + 3, info);
    EXPECT_DOUBLE_EQ(pair.controller->getParamNormalized(plugin_parameter::kFirstLevel + 3), info.defaultNormalizedValue);
    // Makes sure the check above means something: were the default 0.125 too, a controller that
    // ignored the damaged state would pass.
    EXPECT_NE(info.defaultNormalizedValue, 0.125);
    // The listener is declared after the pair and so destroyed before it; the controller must let
    // go of it first.
    pair.self->SetViewListener(nullptr);
    pair.controller->setParamNormalized(20, 0.5);
    // One full set of calls from the good state and one from the damaged one. The change made
    // after the listener was removed adds none.
    EXPECT_EQ(listener.heard.size(), static_cast<size_t>(2 * plugin_parameter::kCount));
}

// The controller reaches its own component's core once connected, loses it on disconnect, and
// takes no address from a message another process or module could have sent.
TEST(Vst3Controller, ReachesOnlyItsOwnComponentsCore) {
    Pair pair;
    EXPECT_EQ(pair.self->Core(), nullptr);
    EXPECT_EQ(pair.controller->createView(kEditorViewName), nullptr);  // no core, no editor
    pair.Connect();
    auto* component = static_cast<Vst3Component*>(pair.component);
    EXPECT_EQ(pair.self->Core(), &component->Core());
    // The same message from another process, or from another module in this one.
    Vst3CoreMessage own(&component->Core());
    int64 process = 0, module = 0;
    own.getInt("process", process);
    own.getInt("module", module);
    // Each case alters one of the two values and keeps the true core address, so only the origin
    // can be the reason for the refusal.
    for (const std::pair<int64, int64>& from : {std::make_pair(process + 1, module), std::make_pair(process, module + 16)}) {
        // Allocated with new because release() gives up the creator's reference; the object on the
        // stack above must not be released that way.
        auto* foreign = new Vst3CoreMessage(&component->Core(), from.first, from.second);
        pair.controllerPoint->notify(foreign);
        foreign->release();
        // A foreign message does more than go unused: the core reached before is dropped as well,
        // which is why the loop connects again.
        EXPECT_EQ(pair.self->Core(), nullptr) << from.first << " " << from.second;
        pair.Connect();
        EXPECT_EQ(pair.self->Core(), &component->Core());
    }
    // Disconnecting from the component's side alone is enough for the controller to lose the core.
    pair.componentPoint->disconnect(pair.controllerPoint);
    EXPECT_EQ(pair.self->Core(), nullptr);
}

// Every parameter's text reads back as its value (to the text's precision).
TEST(Vst3Controller, ParameterTextsReadBack) {
    Pair pair;
    const std::pair<ParamID, double> cases[] = {
        {0, 0.0}, {7, 0.5}, {15, 1.0}, {16, 0.0}, {20, 0.5}, {31, 0.87}, {32, 0.333}, {33, 0.0}, {48, 1.0},
        {kFirstControllerParameter + 7, 100 / 127.0}};
    for (const auto& c : cases) {
        String128 text{};
        ASSERT_EQ(pair.controller->getParamStringByValue(c.first, c.second, text), kResultOk) << c.first;
        // Starts outside the 0 to 1 range, so a call that reports success without writing a value
        // fails the comparison.
        double back = -1;
        ASSERT_EQ(pair.controller->getParamValueByString(c.first, text, back), kResultOk) << Utf16ToUtf8(text, 128);
        // The tolerance allows for text rounded to hundredths: 0.333 read back as 0.33 is off by
        // 0.003.
        EXPECT_NEAR(back, c.second, 0.006) << c.first << " " << Utf16ToUtf8(text, 128);
    }
    String128 text{};
    CopyUtf8ToUtf16("nonsense", text, 128);
    double value = 0;
    EXPECT_EQ(pair.controller->getParamValueByString(3, text, value), kResultFalse);
    EXPECT_EQ(pair.controller->getParamValueByString(40, text, value), kResultFalse);
}
