/*
 * Plays the drum engine inside a plugin, kLatencyFrames behind the host. Process queues the host's
 * messages with their frames and copies out finished sound, calling RenderSegment whenever the
 * last segment is used up; RenderSegment turns changed parameters and due messages into engine
 * events through CallEvents and has the mixer render up to the next message. Whole kits come and
 * go through Apply, SaveState and LoadKitFile, which run one at a time under m_kitWork, a lock
 * Process and RenderSegment do not take. The two sides meet in the kit, the mixer and the atomic
 * flags of m_own.
 */
#include "plugin/PluginCore.h"

#include "midi/MidiRouting.h"
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/InstrumentArchive.h"
#include "model/KitFileFormat.h"
#include "model/KitFiles.h"
#include "model/KitRulesFile.h"
#include "model/ParameterDrum.h"
#include "model/TextEncoding.h"
#include "plugin/EmbeddedFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Audio thread: what the routed messages of one process call do, as that call's timed events,
// in a buffer allocated once.
class CallEvents : public MidiTarget {
public:
    CallEvents(const Kit& kit, EngineEvent* events, int capacity) : m_kit(kit), m_events(events), m_capacity(capacity) {}
    void At(int frame) { m_frame = frame; }
    // A full buffer drops further events instead of growing, since this runs on the audio thread.
    // Parameter changes are added before messages, so they get their place first.
    void Add(const EngineEvent& event) {
        if (m_count < m_capacity) m_events[m_count++] = event;
    }
    int Count() const { return m_count; }

    int SlotForNote(int note) const override { return m_kit.SlotForNote(note); }
    void ClearCapture() override {}
    void NoteOn(int slot, int velocity) override { Add(EngineEvent::NoteOnAt(m_frame, slot, velocity)); }
    void NoteOff(int slot) override { Add(EngineEvent::NoteOffAt(m_frame, slot)); }
    void StopAllNotes() override { Add(EngineEvent::AllNotesOffAt(m_frame)); }
    void SetMasterLevel(double level) override { Add(EngineEvent::MasterAt(m_frame, level)); }
    void SetInstrumentLevel(int slot, double level) override { Add(EngineEvent::LevelAt(m_frame, slot, level)); }
    void SetInstrumentPan(int slot, double pan) override { Add(EngineEvent::PanAt(m_frame, slot, pan)); }

private:
    const Kit& m_kit;
    EngineEvent* m_events;
    int m_capacity;
    int m_count = 0;
    int m_frame = 0;
};

// What the file operations say while a kit file loads goes to the log instead of a message
// box. The sink is the process's: one kit load at a time in the whole process.
std::mutex g_messageSinkLock;

class LoggedMessages : public UserMessageSink {
public:
    // Takes the process's sink over and keeps the one before it, which the destructor puts back.
    // The object must live inside a hold of g_messageSinkLock, or two loads could restore each
    // other's sinks in the wrong order.
    explicit LoggedMessages(std::vector<std::string>& texts) : m_texts(texts), m_previous(SetUserMessageSink(this)) {}
    ~LoggedMessages() override { SetUserMessageSink(m_previous); }
    // Answers at once, so loading goes on without anyone to ask. The text is more than a log line:
    // LoadKitFile counts a load with any message as incomplete.
    MessageResult Show(const UserMessage& message) override {
        m_texts.push_back(EncodeUtf8(message.text));
        return MessageResult::Ok;
    }

private:
    std::vector<std::string>& m_texts;
    UserMessageSink* m_previous;
};

// Null when no embedded file has exactly this name; callers check for it.
const EmbeddedFile* FindFactoryFile(const std::string& name) {
    for (int i = 0; i < kFactoryKitFilesCount; ++i)
        if (name == kFactoryKitFiles[i].name) return &kFactoryKitFiles[i];
    return nullptr;
}

// The length comes from size, so a zero byte inside the data does not cut the string short.
std::string Bytes(const EmbeddedFile& file) { return std::string(reinterpret_cast<const char*>(file.data), file.size); }

// The voice an instrument archive holds, or null with error set.
std::unique_ptr<VoiceParam> ReadVoice(const std::string& archive, std::string& error) {
    std::istringstream in(archive);
    ParameterDrum drum;
    if (!ReadParameterArchive(in, drum, error)) return nullptr;
    // From here on, every return releases what the archive loaded. The drum itself is on the
    // stack, so the guard's function releases its contents and does not delete it.
    std::unique_ptr<ParameterDrum, void (*)(ParameterDrum*)> release(&drum, [](ParameterDrum* d) { ReleaseLoadedObjects(*d); });
    // The tests run in this order so that front() is reached only with a list that exists and is
    // not empty.
    if (drum.type == L"ALL" || drum.type == L"METALLIC" || !drum.VoiceParam || drum.VoiceParam->empty() ||
        !drum.VoiceParam->front()) {
        error = "the archive holds no instrument";
        return nullptr;
    }
    auto voice = std::make_unique<VoiceParam>();
    // The voice is copied because the guard releases the drum's own one when this function
    // returns.
    copyVoice(*voice, *drum.VoiceParam->front());
    ClearHistories(*voice);
    return voice;
}

double Limit01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

PluginState FactoryKitState() {
    PluginState state;
    // Every slot starts with its default note, so a slot the kit file does not name still has one,
    // as does every slot when the list is missing.
    for (int slot = 0; slot < kSlotCount; ++slot) state.slots[static_cast<size_t>(slot)].note = DefaultNoteMap[static_cast<size_t>(slot)];
    const EmbeddedFile* list = FindFactoryFile("default.allprm");
    if (!list) return state;
    for (const KitLine& line : ParseKitFile(Bytes(*list)).lines) {
        // Slot numbers count from 1 in the kit file: line number 1 fills slots[0]. Numbers outside
        // the range are skipped, which keeps the index below within the array.
        if (line.slotNumber < 1 || line.slotNumber > kSlotCount) continue;
        PluginSlotState& slot = state.slots[static_cast<size_t>(line.slotNumber - 1)];
        // A line without a note takes the slot's default; a note outside MIDI's range is moved to
        // its nearest end, so 130 becomes 127.
        slot.note = std::clamp(line.note.value_or(DefaultNoteMap[static_cast<size_t>(line.slotNumber - 1)]), 0, 127);
        slot.level = LevelFromKitValue(line.level);
        slot.pan = PanFromKitValue(line.pan);
        if (const EmbeddedFile* file = FindFactoryFile(EncodeUtf8(line.fileName))) slot.archive = Bytes(*file);
    }
    // The rules the factory kit ships with, in the file beside its kit file.
    KitPlayRules rules{};
    // The rules are copied only when the whole file parses; otherwise the slots keep those they
    // were made with.
    KitRulesError error;
    if (const EmbeddedFile* file = FindFactoryFile("default.allprm.rules"))
        if (ParseKitRules(Bytes(*file), rules, error))
            for (size_t s = 0; s < kSlotCount; ++s) state.slots[s].rules = rules[s];
    return state;
}

PluginCore::PluginCore(LogFunction log, int seed)
    : m_log(std::move(log)),
      m_engine(seed >= 0 ? std::make_unique<Engine>(RandomSource::Seed{static_cast<std::uint64_t>(seed)})
                         : std::make_unique<Engine>()),
      m_controls(m_kit, m_engine->Mixer()),
      m_pending(new Pending[kMaxPendingMessages]),
      m_segment(new float[static_cast<size_t>(kChannels) * kSegmentFrames]()),
      m_events(new EngineEvent[kMaxEventsPerCall]) {
    // Notes of every channel play; note-offs reach the slots, whose trigger modes decide.
    m_midi.m_inOmni.store(1);
    // The kit gets its defaults before the controls are refreshed and the mixer is attached to it,
    // so neither works on an unfilled kit. The factory kit comes last, through the same Apply as a
    // restored state.
    m_midi.m_noteOffEnable.store(1);
    initDefaultKit(m_kit);
    for (int slot = 0; slot < kSlotCount; ++slot) m_controls.RefreshInstrument(slot);
    KitMixer& mixer = m_engine->Mixer();
    mixer.PrepareSlotOutputs();
    mixer.AttachKit(&m_kit);
    mixer.Enable();
    for (auto& own : m_own) own.store(false);
    // A host parameter acts when it moves away from where it stands: at first, each stands at
    // its default, so a host's untouched control cannot undo a restored kit.
    for (int p = 0; p < plugin_parameter::kCount; ++p)
        m_host[static_cast<size_t>(p)] = p < plugin_parameter::kFirstPan     ? 1.0
                                         : p < plugin_parameter::kMaster     ? 0.5
                                         : p == plugin_parameter::kMaster    ? 1.0
                                                                             : 0.0;
    // With both arrays equal, the first segment finds no parameter to send.
    m_applied = m_host;
    LoadFactoryKit();
}

// The mixer holds a pointer to m_kit, so it is detached before the members are destroyed.
PluginCore::~PluginCore() { m_engine->Mixer().AttachKit(nullptr); }

void PluginCore::Log(const std::string& text) const {
    if (m_log) m_log(text);
}

// Audio thread.
void PluginCore::SetParameter(int parameter, double value) {
    // A NaN would pass through the clamp and, being unequal even to itself, would look like a
    // change in every segment.
    if (parameter < 0 || parameter >= plugin_parameter::kCount || !std::isfinite(value)) return;
    // Only stored here; RenderSegment compares it at the next segment. Of several changes in
    // between, just the last one acts.
    m_host[static_cast<size_t>(parameter)] = Limit01(value);
}

double PluginCore::Parameter(int parameter) const {
    using namespace plugin_parameter;
    // Levels, pans and the master are read from the mixer, not from m_host, so the host also sees
    // what MIDI or a loaded kit has set.
    const KitMixer& mixer = m_engine->Mixer();
    if (parameter >= kFirstLevel && parameter < kFirstLevel + kSlotCount) return mixer.InstrumentLevel(parameter - kFirstLevel);
    if (parameter >= kFirstPan && parameter < kFirstPan + kSlotCount) return mixer.InstrumentPan(parameter - kFirstPan);
    if (parameter == kMaster) return mixer.MasterLevel();
    if (parameter >= kFirstOutput && parameter < kCount)
        return m_own[static_cast<size_t>(parameter - kFirstOutput)].load(std::memory_order_relaxed) ? 1.0 : 0.0;
    return 0.0;
}

// Audio thread. The call hands out the engine's frames kLatencyFrames behind the host's: frames
// the last segment left over first, then new segments, each rendered once every message that can
// end it is known (a segment starting at engine frame R ends by R + kSegmentFrames, and the host
// has told every message before its own frame R + kLatencyFrames + frames of this call).
void PluginCore::Process(int frames, const PluginMidiEvent* midi, int count, const PluginOutputs& outputs) {
    if (frames <= 0) return;
    std::int64_t previous = m_hostFrame;
    for (int e = 0; midi && e < count; ++e) {
        const PluginMidiEvent& event = midi[e];
        // Only short messages fit the packed form below. Longer or empty ones are skipped, and so
        // is everything that comes while the ring is full.
        if (event.size < 1 || event.size > 3 || m_pendingCount == kMaxPendingMessages) continue;
        // The status byte goes lowest: the bytes 0x90, 60, 100 become 0x643C90.
        const std::uint32_t message = static_cast<std::uint32_t>(event.bytes[0]) |
                                      (event.size > 1 ? static_cast<std::uint32_t>(event.bytes[1]) << 8 : 0u) |
                                      (event.size > 2 ? static_cast<std::uint32_t>(event.bytes[2]) << 16 : 0u);
        // In frame order, as the host must send them; a message out of order acts with the one before.
        const std::int64_t frame = std::max(previous, m_hostFrame + std::clamp(event.frame, 0, frames - 1));
        // Keeps the ring sorted by frame, which RenderSegment needs because it looks only at the
        // first entry. Messages at 20 and then 10 in one block both act at 20.
        previous = frame;
        m_pending[static_cast<size_t>((m_pendingFirst + m_pendingCount) % kMaxPendingMessages)] = {frame, message};
        ++m_pendingCount;
    }
    float* const destinations[kChannels] = {
        outputs.mainLeft,        outputs.mainRight,       outputs.slotLeft[0],     outputs.slotRight[0],
        outputs.slotLeft[1],     outputs.slotRight[1],    outputs.slotLeft[2],     outputs.slotRight[2],
        outputs.slotLeft[3],     outputs.slotRight[3],    outputs.slotLeft[4],     outputs.slotRight[4],
        outputs.slotLeft[5],     outputs.slotRight[5],    outputs.slotLeft[6],     outputs.slotRight[6],
        outputs.slotLeft[7],     outputs.slotRight[7],    outputs.slotLeft[8],     outputs.slotRight[8],
        outputs.slotLeft[9],     outputs.slotRight[9],    outputs.slotLeft[10],    outputs.slotRight[10],
        outputs.slotLeft[11],    outputs.slotRight[11],   outputs.slotLeft[12],    outputs.slotRight[12],
        outputs.slotLeft[13],    outputs.slotRight[13],   outputs.slotLeft[14],    outputs.slotRight[14],
        outputs.slotLeft[15],    outputs.slotRight[15]};
    static_assert(kChannels == 34, "the list above names every channel");
    // Each pass fills n frames from one source, silence or the current segment, so a block may
    // span several segments and a segment several blocks.
    for (int done = 0; done < frames;) {
        const std::int64_t host = m_hostFrame + done;
        int n = 0;
        if (host < kLatencyFrames) {  // before the engine's first frame
            n = static_cast<int>(std::min<std::int64_t>(frames - done, kLatencyFrames - host));
            for (float* to : destinations)
                if (to) std::fill(to + done, to + done + n, 0.0f);
        } else {
            // A new segment is rendered only once the last is fully read. Rendering earlier could
            // pass a frame for which the host has not sent its messages yet.
            if (m_segmentRead == m_segmentFrames) RenderSegment();
            n = std::min(frames - done, m_segmentFrames - m_segmentRead);
            // A null output is skipped, but the read position moves on for all channels together,
            // so they stay aligned.
            for (int c = 0; c < kChannels; ++c)
                if (destinations[c]) std::copy_n(SegmentChannel(c) + m_segmentRead, n, destinations[c] + done);
            m_segmentRead += n;
        }
        done += n;
    }
    // Moved only after the loop, which counts its frames from the block's start.
    m_hostFrame += frames;
}

// Audio thread: the next segment from the engine's frame on, with the messages of that frame
// and the host's parameter changes as its events.
void PluginCore::RenderSegment() {
    using namespace plugin_parameter;
    // All events of the call stand at frame 0. The segment before ended where the next message is
    // due, so no message needs an offset inside a segment.
    CallEvents call(m_kit, m_events.get(), kMaxEventsPerCall);
    for (int p = 0; p < kCount; ++p) {
        const size_t i = static_cast<size_t>(p);
        const double value = m_host[i];
        // The comparison is with the value last sent, not with the mixer's. A level set by MIDI or
        // by a loaded kit therefore stays until the host moves its own control.
        if (value == m_applied[i]) continue;
        m_applied[i] = value;
        if (p < kFirstPan)
            call.Add(EngineEvent::LevelAt(0, p - kFirstLevel, value));
        else if (p < kMaster)
            call.Add(EngineEvent::PanAt(0, p - kFirstPan, value));
        else if (p == kMaster)
            call.Add(EngineEvent::MasterAt(0, value));
        else
            m_own[static_cast<size_t>(p - kFirstOutput)].store(value >= 0.5, std::memory_order_relaxed);
    }
    // Messages come after the parameter changes, so they follow them in the event list when both
    // touch the same level.
    while (m_pendingCount > 0 && m_pending[static_cast<size_t>(m_pendingFirst)].frame <= m_engineFrame) {
        RouteShortMessage(m_pending[static_cast<size_t>(m_pendingFirst)].message, m_midi, call);
        m_pendingFirst = (m_pendingFirst + 1) % kMaxPendingMessages;
        --m_pendingCount;
    }
    std::int64_t end = m_engineFrame + kSegmentFrames;
    // The messages due by now were taken above, so the first one left lies later and the segment
    // has at least one frame; with none, Process would never advance. With the engine at 1000 and
    // a message at 1010, the segment ends at 1010 unless kSegmentFrames ends it sooner.
    if (m_pendingCount > 0) end = std::min(end, m_pending[static_cast<size_t>(m_pendingFirst)].frame);
    const int frames = static_cast<int>(end - m_engineFrame);
    MixerOutputs mix;
    mix.left = SegmentChannel(0);
    mix.right = SegmentChannel(1);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const size_t s = static_cast<size_t>(slot);
        mix.slotLeft[s] = SegmentChannel(2 + 2 * slot);
        mix.slotRight[s] = SegmentChannel(3 + 2 * slot);
        if (m_own[s].load(std::memory_order_relaxed)) {
            // One bit per slot: slot 3 sets the value 8.
            mix.own |= 1u << slot;
        } else {  // a slot on the main mix leaves its own pair silent
            // The buffer still holds the segment before, which would sound again if it were not
            // cleared.
            std::fill_n(mix.slotLeft[s], frames, 0.0f);
            std::fill_n(mix.slotRight[s], frames, 0.0f);
        }
    }
    m_engine->Mixer().Render(mix, frames, m_events.get(), call.Count());
    m_engineFrame = end;
    m_segmentFrames = frames;
    m_segmentRead = 0;
}

// ---- other threads ----

bool PluginCore::Apply(const PluginState& state, std::string& error) {
    // Every archive is read before the kit is touched: a state is taken whole or not at all.
    std::array<std::unique_ptr<VoiceParam>, kSlotCount> voices;
    // The caller holds m_kitWork. This loop only reads, so a return from it leaves the kit, the
    // path and the watcher untouched.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        voices[static_cast<size_t>(slot)] = ReadVoice(state.slots[static_cast<size_t>(slot)].archive, error);
        if (!voices[static_cast<size_t>(slot)]) {
            // The message counts instruments from 1, as kit files do.
            error = "instrument " + std::to_string(slot + 1) + ": " + error;
            return false;
        }
    }
    if (m_watcher) m_watcher->KitReplacing();
    // As a kit file loads: note map and mixer start over, then the slots' values and voices.
    m_kit.ResetNoteMap();
    m_engine->Mixer().SetMasterLevel(Limit01(state.master));
    m_kit.ResetMixerValues();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const size_t s = static_cast<size_t>(slot);
        const PluginSlotState& values = state.slots[s];
        SlotSettings& settings = m_kit.m_slots[s];
        settings.note.store(values.note, std::memory_order_relaxed);
        settings.level.store(Limit01(values.level), std::memory_order_relaxed);
        settings.pan.store(Limit01(values.pan), std::memory_order_relaxed);
        settings.SetRules(values.rules);
        // Stored straight into the flag without touching m_host, so the restored choice holds
        // until the host's output control changes.
        m_own[s].store(values.ownOutput, std::memory_order_relaxed);
    }
    // The settings are in place before the voices change, and each slot is refreshed only after
    // its new voice is in.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        m_kit.ReplaceVoice(slot, std::move(voices[static_cast<size_t>(slot)]));
        m_controls.RefreshInstrument(slot);
    }
    m_kitPath = state.kitPath;
    if (m_watcher) m_watcher->KitReplaced();
    return true;
}

void PluginCore::LoadFactoryKit() {
    // The lock is not recursive, so no caller may hold it already; RestoreState leaves its locked
    // block before it calls this.
    const std::lock_guard<std::mutex> hold(m_kitWork);
    std::string error;
    // A failure is only logged, and the kit stays as it was before the call.
    if (!Apply(FactoryKitState(), error)) Log("Vandra: the built-in factory kit cannot be read: " + error);
}

std::string PluginCore::SaveState() {
    const std::lock_guard<std::mutex> hold(m_kitWork);
    PluginState state;
    state.master = m_engine->Mixer().MasterLevel();
    state.kitPath = m_kitPath;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const size_t s = static_cast<size_t>(slot);
        const SlotSettings& settings = m_kit.m_slots[s];
        PluginSlotState& values = state.slots[s];
        values.note = std::clamp(settings.note.load(std::memory_order_relaxed), 0, 127);
        values.level = Limit01(settings.level.load(std::memory_order_relaxed));
        values.pan = Limit01(settings.pan.load(std::memory_order_relaxed));
        values.rules = settings.Rules();
        values.ownOutput = m_own[s].load(std::memory_order_relaxed);
        VoiceParam copy;
        // A slot whose voice cannot be copied is still saved with its note, mixer values and
        // rules, but its archive stays empty.
        if (!m_kit.CopyVoice(slot, copy)) continue;
        // The drum only borrows the list and the copy. Both live until the end of this pass, past
        // the writing of the archive.
        std::vector<VoiceParam*> list{&copy};
        ParameterDrum drum;
        drum.type = InstrumentCode[s];
        drum.ManualOffsetNote = false;
        drum.VoiceParam = &list;
        std::ostringstream out;
        WriteParameterArchive(out, drum);
        values.archive = out.str();
    }
    return FormatPluginState(state);
}

bool PluginCore::RestoreState(const std::string& text) {
    PluginState state;
    std::string error;
    bool taken = false;
    {
        const std::lock_guard<std::mutex> hold(m_kitWork);
        // Apply runs only on a state that parsed, and error holds the reason from whichever of the
        // two refused.
        taken = ParsePluginState(text, state, error) && Apply(state, error);
    }
    if (taken) return true;
    Log("Vandra: the saved state was refused (" + error + "); the factory kit plays instead");
    LoadFactoryKit();
    // False even when the factory kit loaded well: the result says whether the given state was
    // taken.
    return false;
}

bool PluginCore::LoadKitFile(const std::string& utf8Path) {
    std::wstring path;
    // A path that is not valid UTF-8 is widened character by character instead of being refused
    // here.
    if (!DecodeUtf8(utf8Path, path)) path.assign(utf8Path.begin(), utf8Path.end());
    std::vector<std::string> messages;
    bool loaded = false;
    {
        const std::lock_guard<std::mutex> hold(m_kitWork);
        // Taken after m_kitWork and before the collector is made. Destruction runs in reverse, so
        // the old sink is back before another load can get this lock.
        const std::lock_guard<std::mutex> sink(g_messageSinkLock);
        LoggedMessages collect(messages);
        KitView noWindow;
        KitFiles files(m_kit, noWindow, m_controls);
        // The loader works on m_kit directly and may stop partway, so the watcher is told before
        // and after even when the load fails.
        if (m_watcher) m_watcher->KitReplacing();
        // A missing file is never handed to the loader, and a single collected message is enough
        // to make the load count as failed.
        loaded = FileExists(path) && files.loadKitFile(path) && messages.empty();
        // Only a complete load changes the remembered path; after a failed one, SaveState still
        // writes the path from before.
        if (loaded) m_kitPath = utf8Path;
        if (m_watcher) m_watcher->KitReplaced();
    }
    // Logged after both locks are released, so the log function does not run while they are held.
    for (const std::string& text : messages) Log("Vandra: " + text);
    if (!loaded) Log("Vandra: the kit file " + utf8Path + " could not be read completely");
    return loaded;
}

void PluginCore::SetKitWatcher(PluginKitWatcher* watcher) {
    // Waiting for the lock means the watcher cannot change in the middle of a load, so
    // KitReplacing and KitReplaced of one load go to the same watcher.
    const std::lock_guard<std::mutex> hold(m_kitWork);
    m_watcher = watcher;
}

std::string PluginCore::KitPath() {
    // A load may replace the string on another thread, so it is copied for the caller under the
    // lock.
    const std::lock_guard<std::mutex> hold(m_kitWork);
    return m_kitPath;
}
