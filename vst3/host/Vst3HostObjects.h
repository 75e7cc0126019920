// What our VST3 test host gives the plugin: a memory stream for states, the event list and
// parameter changes of a block, a component handler that records the controller's edits, and
// the loading of the module (dlopen natively, LoadLibrary on Windows: Vst3HostModule*.cpp).
// The objects belong to the host; their reference counts only satisfy the interface.
//
// Threads: the test host's one thread.
#pragma once

#include "vst3/Vst3Abi.h"

#include <string>
#include <vector>

namespace vst3_host {

using namespace vst3;

// A host-owned object: counting changes nothing about its life.
template <typename Interface>
class HostObject : public Interface {
public:
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (SameUid(iid, FUnknown::iid) || SameUid(iid, Interface::iid)) {
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VANDRA_VST3_CALL addRef() override { return 1; }
    uint32 VANDRA_VST3_CALL release() override { return 1; }
};

class MemoryStream final : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    tresult VANDRA_VST3_CALL read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult VANDRA_VST3_CALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult VANDRA_VST3_CALL seek(int64 pos, int32 mode, int64* result) override;
    tresult VANDRA_VST3_CALL tell(int64* pos) override;
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

class EventList final : public HostObject<IEventList> {
public:
    int32 VANDRA_VST3_CALL getEventCount() override { return static_cast<int32>(m_events.size()); }
    tresult VANDRA_VST3_CALL getEvent(int32 index, Event& e) override;
    tresult VANDRA_VST3_CALL addEvent(Event& e) override;
    void Clear() { m_events.clear(); }
    // A three-byte MIDI note message as the VST3 note event a host makes of it (others: false).
    bool AddMidi(int32 offset, const std::uint8_t bytes[3]);

private:
    std::vector<Event> m_events;
};

class ValueQueue final : public HostObject<IParamValueQueue> {
public:
    explicit ValueQueue(ParamID id) : m_id(id) {}
    ParamID VANDRA_VST3_CALL getParameterId() override { return m_id; }
    int32 VANDRA_VST3_CALL getPointCount() override { return static_cast<int32>(m_points.size()); }
    tresult VANDRA_VST3_CALL getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult VANDRA_VST3_CALL addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

private:
    ParamID m_id;
    std::vector<std::pair<int32, ParamValue>> m_points;
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    int32 VANDRA_VST3_CALL getParameterCount() override { return static_cast<int32>(m_queues.size()); }
    IParamValueQueue* VANDRA_VST3_CALL getParameterData(int32 index) override;
    IParamValueQueue* VANDRA_VST3_CALL addParameterData(const ParamID& id, int32& index) override;
    // One point: the parameter's value from the offset on.
    void Add(ParamID id, int32 offset, ParamValue value);
    void Clear() { m_queues.clear(); }

private:
    std::vector<ValueQueue> m_queues;
};

// What the controller told the host, in order ("begin 3", "perform 3 0.25", "end 3", "restart 4").
// The host's side of the controller's edits; as a host that asks "save changes?" it also takes
// IComponentHandler2, and counts the times it is told the project changed.
class ComponentHandler final : public HostObject<IComponentHandler>, public IComponentHandler2 {
public:
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override;
    uint32 VANDRA_VST3_CALL addRef() override { return 1; }
    uint32 VANDRA_VST3_CALL release() override { return 1; }
    tresult VANDRA_VST3_CALL beginEdit(ParamID id) override;
    tresult VANDRA_VST3_CALL performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult VANDRA_VST3_CALL endEdit(ParamID id) override;
    tresult VANDRA_VST3_CALL restartComponent(int32 flags) override;
    tresult VANDRA_VST3_CALL setDirty(TBool state) override;
    tresult VANDRA_VST3_CALL requestOpenEditor(FIDString) override { return kNotImplemented; }
    tresult VANDRA_VST3_CALL startGroupEdit() override { return kNotImplemented; }
    tresult VANDRA_VST3_CALL finishGroupEdit() override { return kNotImplemented; }
    std::vector<std::string> said;
    int dirtied = 0;  // setDirty(1) calls
    int cleaned = 0;  // setDirty(0) calls
};

// The loaded module. Load takes the bundle folder (Vandra.vst3) or the module file itself.
class HostModule {
public:
    HostModule() = default;
    ~HostModule();
    HostModule(const HostModule&) = delete;
    HostModule& operator=(const HostModule&) = delete;
    bool Load(const std::string& bundleOrFile, std::string& error);
    IPluginFactory* Factory() const { return m_factory; }
    std::string Path() const { return m_path; }

private:
    // The platform's load call has run (entered: what it answered); takes the factory.
    bool TakeFactory(bool entered, GetFactoryProc get, std::string& error);

    void* m_handle = nullptr;
    IPluginFactory* m_factory = nullptr;
    std::string m_path;
};

// The module's file in a bundle folder for this platform's architecture.
std::string ModuleInBundle(const std::string& bundle);

}  // namespace vst3_host
