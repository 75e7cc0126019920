#include "midi/MidiFilePlayer.h"

#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "midi/MidiRouting.h"

#include <algorithm>

std::int64_t LongestPlayback(const std::vector<TimedMidiMessage>& messages, std::int64_t tailFrames) {
    // A negative tail counts as none.
    return (messages.empty() ? 0 : messages.back().frame) + std::max<std::int64_t>(tailFrames, 0);
}

namespace {

// What the routed messages of one render call do, as that call's timed events.
class CallEvents : public MidiTarget {
public:
    CallEvents(const Kit& kit, Engine& engine) : m_routing(kit, engine, m_noKnobs) {}
    void Begin() {
        m_events.clear();
        m_frame = 0;
        m_startsNote = false;
    }
    void At(int frame) { m_frame = frame; }
    const std::vector<EngineEvent>& Events() const { return m_events; }
    bool StartsNote() const { return m_startsNote; }

    int SlotForNote(int note) const override { return m_routing.SlotForNote(note); }
    void ClearCapture() override { m_routing.ClearCapture(); }
    void NoteOn(int slot, int velocity) override {
        m_events.push_back(EngineEvent::NoteOnAt(m_frame, slot, velocity));
        m_startsNote = true;
    }
    void NoteOff(int slot) override { m_events.push_back(EngineEvent::NoteOffAt(m_frame, slot)); }
    void StopAllNotes() override { m_events.push_back(EngineEvent::AllNotesOffAt(m_frame)); }
    void SetMasterLevel(double level) override { m_events.push_back(EngineEvent::MasterAt(m_frame, level)); }
    void SetInstrumentLevel(int slot, double level) override {
        m_events.push_back(EngineEvent::LevelAt(m_frame, slot, level));
    }
    void SetInstrumentPan(int slot, double pan) override { m_events.push_back(EngineEvent::PanAt(m_frame, slot, pan)); }

private:
    MidiKnobView m_noKnobs;
    EngineMidiTarget m_routing;
    std::vector<EngineEvent> m_events;
    int m_frame = 0;
    bool m_startsNote = false;
};

}  // namespace

// A render call covers spans of at most blockFrames frames; a span that ends at a message goes
// on in the same call with the message as an event at its frame, so the calls are split where
// the messages are and every message sounds at its own frame. The call ends before the frame of
// the last message, so that the end of the sound is judged with that message's notes known.
void PlayMidiMessages(const std::vector<TimedMidiMessage>& messages, const Kit& kit, Engine& engine,
                      const MidiFilePlayback& playback, std::vector<std::int16_t>& samples,
                      const std::function<void(std::int64_t, std::int64_t)>& progress) {
    KitMixer& mixer = engine.Mixer();
    CallEvents call(kit, engine);
    const int blockFrames = std::clamp(playback.blockFrames, 1, kMaxRenderFrames);
    const std::int64_t lastFrame = messages.empty() ? 0 : messages.back().frame;
    const std::int64_t end = LongestPlayback(messages, playback.tailFrames);
    std::vector<std::int16_t> block(static_cast<size_t>(kMaxRenderFrames) * 2);
    std::int64_t done = 0;
    std::int64_t reported = 0;
    size_t next = 0;
    const auto routeUntil = [&](std::int64_t frame) {
        while (next < messages.size() && messages[next].frame <= frame)
            RouteShortMessage(messages[next++].message, playback.settings, call);
    };
    for (;;) {
        call.Begin();
        routeUntil(done);
        if (next == messages.size() &&
            (done >= end || (done >= lastFrame && mixer.ActiveNoteCount() == 0 && !call.StartsNote())))
            break;
        int frames = 0;
        for (;;) {
            const std::int64_t at = done + frames;
            const std::int64_t until = next < messages.size() ? messages[next].frame : end;
            const int span = static_cast<int>(std::min<std::int64_t>(blockFrames, until - at));
            frames += span;
            if (at + span != until || next == messages.size() || frames + blockFrames > kMaxRenderFrames) break;
            size_t due = next;
            while (due < messages.size() && messages[due].frame <= until) ++due;
            if (due == messages.size()) break;
            call.At(frames);
            routeUntil(until);
        }
        const std::vector<EngineEvent>& events = call.Events();
        const int written = mixer.Render(block.data(), frames, events.data(), static_cast<int>(events.size()));
        samples.insert(samples.end(), block.begin(), block.begin() + 2 * static_cast<std::ptrdiff_t>(written));
        done += frames;
        if (progress && done - reported >= kEngineRate) {
            progress(done, end);
            reported = done;
        }
    }
    if (progress) progress(done, end);
}
