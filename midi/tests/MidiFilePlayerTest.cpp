#include "midi/MidiFilePlayer.h"

#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "midi/tests/MidiFileBytes.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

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

// Frames where the sound rises above a whisper after at least 0.1 s below it.
std::vector<std::int64_t> Onsets(const std::vector<std::int16_t>& samples) {
    constexpr int kWhisper = 64;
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

struct PlayCase {
    const char* name;
    int channel;  // 0-based, -1 omni
    double tailSeconds;
    std::vector<std::int64_t> onsets;  // frames worked out by hand with the file's bytes
    std::int64_t shortest, longest;    // frames of the output
};

TEST(MidiFilePlayerTest, EachNoteStartsAtItsFrame) {
    const std::vector<TimedMidiMessage> messages = TempoChangeMessages();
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
            EXPECT_NEAR(static_cast<double>(onsets[i]), static_cast<double>(c.onsets[i]), 1.0) << "note " << i;
            // The built-in kit's notes start loud at once: within a frame of the onset.
            EXPECT_GE(std::max(Peak(samples, onsets[i]), Peak(samples, onsets[i] + 1)), 1000) << "note " << i;
        }
    }
}

// Render calls are split at the messages, so the largest call changes nothing in the sound.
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
        if (reference.empty())
            reference = samples;
        else
            EXPECT_TRUE(samples == reference);
    }
}

}  // namespace
