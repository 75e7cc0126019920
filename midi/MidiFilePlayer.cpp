/*
 * Alternates between routing the messages that are due and rendering up to the next one, so
 * rendering stops exactly where a message must take effect. Messages must be sorted by frame,
 * since the last one is taken as the latest.
 */
#include "midi/MidiFilePlayer.h"

#include "engine/Engine.h"
#include "midi/MidiRouting.h"

#include <algorithm>

std::int64_t LongestPlayback(const std::vector<TimedMidiMessage>& messages, std::int64_t tailFrames) {
    // A negative tail counts as none.
    return (messages.empty() ? 0 : messages.back().frame) + std::max<std::int64_t>(tailFrames, 0);
}

void PlayMidiMessages(const std::vector<TimedMidiMessage>& messages, const Kit& kit, Engine& engine,
                      const MidiFilePlayback& playback, std::vector<std::int16_t>& samples,
                      const std::function<void(std::int64_t, std::int64_t)>& progress) {
    KitMixer& mixer = engine.Mixer();
    MidiKnobView noKnobs;
    EngineMidiTarget target(kit, engine, noKnobs);
    const int blockFrames = std::clamp(playback.blockFrames, 1, kMaxRenderFrames);
    const std::int64_t lastFrame = messages.empty() ? 0 : messages.back().frame;
    const std::int64_t end = LongestPlayback(messages, playback.tailFrames);
    std::vector<std::int16_t> block(static_cast<size_t>(blockFrames) * 2);
    std::int64_t done = 0;
    std::int64_t reported = 0;
    size_t next = 0;
    for (;;) {
        // Messages that share a frame are all routed before any more sound is rendered.
        while (next < messages.size() && messages[next].frame <= done)
            RouteShortMessage(messages[next++].message, playback.settings, target);
        if (next == messages.size() && (done >= end || (done >= lastFrame && mixer.ActiveNoteCount() == 0))) break;
        // A render call never runs past the next message, so that it sounds at its own frame.
        const std::int64_t until = next < messages.size() ? messages[next].frame : end;
        // Until lies beyond done here, so each pass renders at least one frame and the loop
        // advances. At frame 100 with a message at 150, a block of 128 is cut to 50.
        const int frames = static_cast<int>(std::min<std::int64_t>(blockFrames, until - done));
        const int written = mixer.Render(block.data(), frames);
        samples.insert(samples.end(), block.begin(), block.begin() + 2 * static_cast<std::ptrdiff_t>(written));
        done += frames;
        mixer.DestroyFinishedNotes();
        if (progress && done - reported >= kEngineRate) {
            progress(done, end);
            reported = done;
        }
    }
    if (progress) progress(done, end);
}
