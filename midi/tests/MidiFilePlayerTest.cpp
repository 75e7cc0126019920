#include "midi/MidiFilePlayer.h"

#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "midi/tests/MidiFileBytes.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The built-in kit in an engine prepared as the renderer prepares it.
struct DefaultKitEngine {
    Kit kit;
    Engine engine;
    DefaultKitEngine() {
        initDefaultKit(kit);
        KitInstrumentControls controls(kit, engine.Mixer());
        for (int slot = 0; slot < kSlotCount; ++slot) controls.RefreshInstrument(slot);
        engine.Mixer().AttachKit(&kit);
        engine.Mixer().Enable();
    }
};

std::vector<TimedMidiMessage> TempoChangeMessages() {
    const midifile::Bytes file = midifile::TempoChangeFile();
    std::vector<TimedMidiMessage> messages;
    MidiFileError error;
    EXPECT_TRUE(ReadMidiFile(file.data(), file.size(), kEngineRate, messages, error)) << error.text;
    return messages;
}

int Peak(const std::vector<std::int16_t>& samples, std::int64_t frame) {
    const size_t at = static_cast<size_t>(frame) * 2;
    return std::max(std::abs(samples[at]), std::abs(samples[at + 1]));
}

constexpr int kWhisper = 64;
constexpr int kLoud = 1000;

// Frames where the sound rises above a whisper after at least 0.1 s below it.
std::vector<std::int64_t> Onsets(const std::vector<std::int16_t>& samples) {
    constexpr std::int64_t kQuiet = kEngineRate / 10;
    std::vector<std::int64_t> onsets;
    std::int64_t lastHeard = -kQuiet - 1;
    for (std::int64_t frame = 0; frame < static_cast<std::int64_t>(samples.size() / 2); ++frame) {
        if (Peak(samples, frame) < kWhisper) continue;
        if (frame - lastHeard > kQuiet) onsets.push_back(frame);
        lastHeard = frame;
    }
    return onsets;
}

// Frames from a note-on to the first sound of a lone note of the built-in kit rendered straight
// through the mixer: the engine's own start, which the file's notes must keep.
std::int64_t NoteStartDelay() {
    DefaultKitEngine setup;
    setup.engine.Mixer().NoteOn(0, 100);
    std::vector<std::int16_t> samples(2 * 64);
    setup.engine.Mixer().Render(samples.data(), 64);
    for (std::int64_t frame = 0; frame < 64; ++frame)
        if (Peak(samples, frame) >= kWhisper) return frame;
    return -1;
}

struct PlayCase {
    const char* name;
    int channel;  // 0-based, -1 omni
    double tailSeconds;
    std::vector<std::int64_t> onsets;  // frames worked out by hand with the file's bytes
    std::int64_t shortest, longest;    // frames of the output
};

TEST(MidiFilePlayerTest, EachNoteStartsAtItsFrame) {
    const std::vector<TimedMidiMessage> messages = TempoChangeMessages();
    // The built-in kit's notes start loud at once: two silent frames (the engine's start), then
    // at full strength from the first sound.
    const std::int64_t delay = NoteStartDelay();
    ASSERT_GE(delay, 0);
    ASSERT_LE(delay, 2);
    const std::vector<std::int64_t> all = {0, 132300, 264600, 411600};
    const std::vector<PlayCase> cases = {
        // The notes of the built-in kit last about two seconds: the sound ends before the tail.
        {"channel 10, whole tail", 9, 10.0, all, 411600 + kEngineRate, 411600 + 10 * kEngineRate - 1},
        {"omni, half a second of tail", -1, 0.5, all, 411600 + kEngineRate / 2, 411600 + kEngineRate / 2},
        {"no tail: ends at the last message", 9, 0.0, {0, 132300, 264600}, 411600, 411600},
        {"another channel: silence up to the last message", 0, 10.0, {}, 411600, 411600},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultKitEngine setup;
        MidiFilePlayback playback;
        playback.settings.m_inCh = c.channel < 0 ? 9 : c.channel;
        playback.settings.m_inOmni = c.channel < 0 ? 1 : 0;
        playback.tailFrames = static_cast<std::int64_t>(c.tailSeconds * kEngineRate);
        std::vector<std::int16_t> samples;
        PlayMidiMessages(messages, setup.kit, setup.engine, playback, samples);
        const auto frames = static_cast<std::int64_t>(samples.size() / 2);
        EXPECT_GE(frames, c.shortest);
        EXPECT_LE(frames, c.longest);
        const std::vector<std::int64_t> onsets = Onsets(samples);
        ASSERT_EQ(onsets.size(), c.onsets.size());
        for (size_t i = 0; i < onsets.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(onsets[i]), static_cast<double>(c.onsets[i] + delay), 1.0) << "note " << i;
            EXPECT_GE(Peak(samples, onsets[i]), kLoud) << "note " << i;
        }
    }
}

// Render calls are split at the messages, so the largest call changes nothing in the sound; only
// the end, noticed after a render call, may come up to a block later, in silence.
TEST(MidiFilePlayerTest, BlockSizeDoesNotMoveTheNotes) {
    const std::vector<TimedMidiMessage> messages = TempoChangeMessages();
    std::vector<std::int16_t> reference;
    for (int blockFrames : {128, 1000, kMaxRenderFrames}) {
        SCOPED_TRACE(blockFrames);
        DefaultKitEngine setup;
        MidiFilePlayback playback;
        playback.blockFrames = blockFrames;
        std::vector<std::int16_t> samples;
        PlayMidiMessages(messages, setup.kit, setup.engine, playback, samples);
        if (reference.empty()) {
            reference = samples;
            continue;
        }
        const size_t common = std::min(samples.size(), reference.size());
        EXPECT_LT(std::max(samples.size(), reference.size()) - common, size_t{2} * (blockFrames + 128));
        EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(common), reference.begin()));
        const std::vector<std::int16_t>& longer = samples.size() > common ? samples : reference;
        EXPECT_TRUE(std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(common), longer.end(),
                                [](std::int16_t value) { return value == 0; }));
    }
}

}  // namespace
