// One plugin instance as our test host runs it: the component and the controller it names,
// connected, buses active as asked, processing set up for a rate and the longest block, and
// blocks of notes, MIDI controllers (through the controller's MIDI mapping) and parameter
// changes processed into seventeen stereo output pairs. The host's Windows part opens the
// controller's view of the same instance.
//
// Threads: the test host's one thread (it plays the host's main and audio thread in turn).
#pragma once

#include "testsupport/PluginHostChecks.h"
#include "vst3/host/Vst3HostObjects.h"

#include <array>
#include <string>
#include <vector>

namespace vst3_host {

using plugin_host::Message;

constexpr int kMaxBlock = 4096;
constexpr int kBuses = 17;

// One plugin instance as a host runs it: component and controller connected, buses active as
// asked, processing set up for a rate and the longest block.
class Instance {
public:
    // component: the 16 bytes of the component class's id, as the factory lists it.
    Instance(IPluginFactory* factory, const std::string& component) {
        void* obj = nullptr;
        if (component.size() != 16 || factory->createInstance(component.data(), IComponent::iid.bytes, &obj) != kResultOk || !obj)
            return;
        m_component = static_cast<IComponent*>(obj);
        m_component->initialize(&m_context);
        m_component->queryInterface(IAudioProcessor::iid.bytes, reinterpret_cast<void**>(&m_processor));
        TUID controllerId{};
        if (m_component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, IEditController::iid.bytes, &obj) == kResultOk && obj) {
            m_controller = static_cast<IEditController*>(obj);
            m_controller->initialize(&m_context);
            m_controller->setComponentHandler(&handler);
            m_controller->queryInterface(IMidiMapping::iid.bytes, reinterpret_cast<void**>(&m_mapping));
            m_component->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&m_componentPoint));
            m_controller->queryInterface(IConnectionPoint::iid.bytes, reinterpret_cast<void**>(&m_controllerPoint));
            if (m_componentPoint && m_controllerPoint) {
                m_componentPoint->connect(m_controllerPoint);
                m_controllerPoint->connect(m_componentPoint);
            }
        }
        m_buffers.assign(static_cast<size_t>(kBuses) * 2 * kMaxBlock, 0.0f);
        for (int b = 0; b < kBuses; ++b) {
            m_channels[static_cast<size_t>(b)][0] = &m_buffers[static_cast<size_t>(2 * b) * kMaxBlock];
            m_channels[static_cast<size_t>(b)][1] = &m_buffers[static_cast<size_t>(2 * b + 1) * kMaxBlock];
            m_outputs[static_cast<size_t>(b)].numChannels = 2;
            m_outputs[static_cast<size_t>(b)].silenceFlags = 0;
            m_outputs[static_cast<size_t>(b)].channelBuffers32 = m_channels[static_cast<size_t>(b)].data();
        }
    }
    ~Instance() {
        if (m_active) {
            m_processor->setProcessing(0);
            m_component->setActive(0);
        }
        if (m_componentPoint && m_controllerPoint) {
            m_componentPoint->disconnect(m_controllerPoint);
            m_controllerPoint->disconnect(m_componentPoint);
        }
        if (m_componentPoint) m_componentPoint->release();
        if (m_controllerPoint) m_controllerPoint->release();
        if (m_mapping) m_mapping->release();
        if (m_controller) {
            m_controller->terminate();
            m_controller->release();
        }
        if (m_processor) m_processor->release();
        if (m_component) {
            m_component->terminate();
            m_component->release();
        }
    }
    bool Made() const { return m_component && m_processor && m_controller; }
    IComponent* Component() const { return m_component; }
    IEditController* Controller() const { return m_controller; }
    IAudioProcessor* Processor() const { return m_processor; }

    bool Start(double rate, int32 mode, bool aux) {
        for (int b = 1; b < kBuses; ++b) m_component->activateBus(kAudio, kOutput, b, aux ? 1 : 0);
        std::array<SpeakerArrangement, kBuses> arrangement;
        arrangement.fill(kStereo);
        m_processor->setBusArrangements(nullptr, 0, arrangement.data(), kBuses);
        ProcessSetup setup{mode, kSample32, kMaxBlock, rate};
        m_mode = mode;
        if (m_processor->setupProcessing(setup) != kResultOk) return false;
        if (m_component->setActive(1) != kResultOk) return false;
        m_processor->setProcessing(1);
        m_active = true;
        return true;
    }

    // One block: the messages of [at, at + n) as note events, the parameter changes, n frames out.
    // MIDI controllers go as the parameters the controller's MIDI mapping names, as hosts send them.
    void Block(int n, const std::vector<Message>& list, size_t& next, std::int64_t at, ParameterChanges* changes) {
        m_events.Clear();
        m_changes = changes ? *changes : ParameterChanges();
        while (next < list.size() && list[next].frame < at + n) {
            const Message& m = list[next];
            const int32 offset = static_cast<int32>(m.frame - at);
            ParamID id = 0;
            if ((m.bytes[0] & 0xF0) == 0xB0) {
                if (m_mapping && m_mapping->getMidiControllerAssignment(0, m.bytes[0] & 0x0F, m.bytes[1], id) == kResultOk)
                    m_changes.Add(id, offset, m.bytes[2] / 127.0);
            } else {
                m_events.AddMidi(offset, m.bytes);
            }
            ++next;
        }
        ProcessData data{};
        data.processMode = m_mode;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 0;
        data.numOutputs = kBuses;
        data.outputs = m_outputs.data();
        data.inputParameterChanges = &m_changes;
        data.inputEvents = &m_events;
        m_processor->process(data);
    }
    const float* Channel(int bus, int side) const { return m_channels[static_cast<size_t>(bus)][static_cast<size_t>(side)]; }

    ComponentHandler handler;

private:
    HostObject<FUnknown> m_context;
    IComponent* m_component = nullptr;
    IAudioProcessor* m_processor = nullptr;
    IEditController* m_controller = nullptr;
    IConnectionPoint* m_componentPoint = nullptr;
    IConnectionPoint* m_controllerPoint = nullptr;
    bool m_active = false;
    int32 m_mode = kRealtime;
    std::vector<float> m_buffers;
    std::array<std::array<float*, 2>, kBuses> m_channels{};
    std::array<AudioBusBuffers, kBuses> m_outputs{};
    EventList m_events;
    ParameterChanges m_changes;
    IMidiMapping* m_mapping = nullptr;
};

}  // namespace vst3_host
