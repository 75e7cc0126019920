/*
 * Plays the host's side of the VST3 calls in plain memory, so that what a plugin reads, writes and
 * reports can be checked. Notes and parameter changes are queued for a block before process() and
 * read back by index with bounds checks, while a stream keeps one position shared by reading,
 * writing and seeking. Edits the plugin reports are logged as text in the order they arrive.
 * TakeFactory is the last step of the platform-specific Load functions.
 */
#include "vst3/host/Vst3HostObjects.h"

#include <algorithm>
#include <cstring>

namespace vst3_host {

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    // The inner min keeps the unsigned subtraction from wrapping when a seek went past the end.
    // With 10 bytes stored, asking for 4 at position 8 gives 2, and at position 12 gives 0. A
    // short read still returns kResultOk, so callers must look at numBytesRead.
    const size_t n = std::min(static_cast<size_t>(numBytes), m_bytes.size() - std::min(m_at, m_bytes.size()));
    if (n) std::memcpy(buffer, m_bytes.data() + m_at, n);
    m_at += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    // A write after a seek past the end fills the gap with zeros: 4 bytes stored and 2 written at
    // position 6 make 8. Inside the stream it overwrites and keeps the bytes after it.
    if (m_at > m_bytes.size()) m_bytes.resize(m_at);
    const size_t n = static_cast<size_t>(numBytes);
    if (m_at + n > m_bytes.size()) m_bytes.resize(m_at + n);
    std::memcpy(&m_bytes[m_at], buffer, n);
    m_at += n;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(m_at) : static_cast<int64>(m_bytes.size());
    // A refused seek leaves the position as it was. There is no upper limit: with 10 bytes stored,
    // -3 from the end gives 7 and +2 gives 12.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    m_at = static_cast<size_t>(base + pos);
    if (result) *result = static_cast<int64>(m_at);
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(m_at);
    return kResultOk;
}

tresult EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= static_cast<int32>(m_events.size())) return kInvalidArgument;
    e = m_events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e) {
    m_events.push_back(e);
    return kResultOk;
}

// Takes note messages only; for others it returns false and queues nothing. Instance::Block sends
// controllers (0xB0) as parameter changes instead.
bool EventList::AddMidi(int32 offset, const std::uint8_t bytes[3]) {
    Event e;
    std::memset(&e, 0, sizeof e);
    e.sampleOffset = offset;
    const int kind = bytes[0] & 0xF0;
    const int16 channel = static_cast<int16>(bytes[0] & 0x0F);
    // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the next branch and
    // gets release velocity 0. Otherwise 0..127 becomes 0..1, for example 64 gives about 0.504.
    // The -1 is VST3's value for a note without an id.
    if (kind == 0x90 && bytes[2] > 0) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {channel, static_cast<int16>(bytes[1]), 0.0f, bytes[2] / 127.0f, 0, -1};
    } else if (kind == 0x80 || kind == 0x90) {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {channel, static_cast<int16>(bytes[1]), kind == 0x80 ? bytes[2] / 127.0f : 0.0f, -1, 0.0f};
    } else {
        return false;
    }
    m_events.push_back(e);
    return true;
}

tresult ValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= static_cast<int32>(m_points.size())) return kInvalidArgument;
    sampleOffset = m_points[static_cast<size_t>(index)].first;
    value = m_points[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult ValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Points stay in the order they are added, without sorting or merging, so the caller must add
    // them by rising offset.
    m_points.emplace_back(sampleOffset, value);
    index = static_cast<int32>(m_points.size() - 1);
    return kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= static_cast<int32>(m_queues.size())) return nullptr;
    return &m_queues[static_cast<size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // One queue per parameter: a second change to the same id in a block becomes another point in
    // the existing queue.
    for (size_t i = 0; i < m_queues.size(); ++i)
        if (m_queues[i].getParameterId() == id) {
            index = static_cast<int32>(i);
            return &m_queues[i];
        }
    m_queues.emplace_back(id);
    index = static_cast<int32>(m_queues.size() - 1);
    return &m_queues.back();
}

void ParameterChanges::Add(ParamID id, int32 offset, ParamValue value) {
    int32 index = 0, point = 0;
    addParameterData(id, index)->addPoint(offset, value, point);
}

tresult ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // The cast picks the IComponentHandler2 part of the object, whose address can differ from that
    // of its other bases. Other ids, and a null obj, go to the base class.
    if (obj != nullptr && SameUid(iid, IComponentHandler2::iid)) {
        *obj = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    return HostObject<IComponentHandler>::queryInterface(iid, obj);
}

tresult ComponentHandler::setDirty(TBool state) {
    // Nonzero and zero states are counted apart, so repeated calls show up in the counts.
    ++(state ? dirtied : cleaned);
    return kResultOk;
}

tresult ComponentHandler::beginEdit(ParamID id) {
    said.push_back("begin " + std::to_string(id));
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    char text[64];
    // Four fixed decimals make the log comparable as text: id 3 at 0.5 reads "perform 3 0.5000".
    std::snprintf(text, sizeof text, "perform %u %.4f", static_cast<unsigned>(id), valueNormalized);
    said.emplace_back(text);
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id) {
    said.push_back("end " + std::to_string(id));
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags) {
    said.push_back("restart " + std::to_string(flags));
    return kResultOk;
}

// Calls get only after the module's entry call succeeded, and writes error only on failure.
bool HostModule::TakeFactory(bool entered, GetFactoryProc get, std::string& error) {
    if (!entered) {
        error = "the module's load call failed: " + m_path;
        return false;
    }
    m_factory = get();
    if (!m_factory) error = "GetPluginFactory gave no factory";
    return m_factory != nullptr;
}

}  // namespace vst3_host
