/*
 * Renders notes, whole kits and a MIDI file offline and checks the sample buffers or files that
 * come out. A test seeds an OfflineRenderer, may load the factory kit into it, then passes a
 * NoteRender or MidiFilePlayback to a render call. The 16-bit results interleave left and right,
 * while the float results keep a buffer for each side. Seeded renderers draw on one shared
 * sequence, so tests that compare two seeded renders finish with one renderer before creating the
 * next.
 */
#include "offline/OfflineRender.h"

#include "engine/WaveFile.h"
#include "model/DefaultKit.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The empty wide literal joins the macro's narrow one at compile time and makes the whole path
// wide, so the macro must expand to a string literal.
const std::wstring kSourceDir = std::wstring(L"" VANDRA_SOURCE_DIR);
const std::wstring kFactoryKit = kSourceDir + L"/resources/factory/default.allprm";
const std::wstring kPattern = kSourceDir + L"/tools/vandra-render/tests/pattern.mid";

// Level relative to 16-bit full scale: samples all at -32768 give 1.0. An empty buffer gives 0
// instead of dividing by zero.
double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

}  // namespace

// A note lasts exactly the frames asked for, whatever the block size, and a seed repeats it.
TEST(OfflineRender, NoteLastsItsFramesAndASeedRepeatsIt) {
    struct Case {
        int slot, velocity;
        std::int64_t frames;
        int blockFrames;
    };
    // The block sizes cover uneven and extreme splits: 1001 frames in blocks of 37 make 27 full
    // blocks and a last one of 2, 9000 frames fit inside a single block of 100000, and 0 frames
    // must give an empty buffer.
    const Case cases[] = {{0, 127, 4410, 128}, {2, 45, 1001, 37}, {8, 100, 300, 1}, {15, 1, 0, 64},
                          {4, 127, 9000, 100000}};
    for (const Case& c : cases) {
        NoteRender note;
        note.slot = c.slot;
        note.velocity = c.velocity;
        note.frames = c.frames;
        note.blockFrames = c.blockFrames;
        std::vector<std::int16_t> first, second;
        {
            // The inner scope destroys this renderer before the next one is seeded; with both
            // alive, the second seeding would disturb the sequence they share.
            OfflineRenderer renderer(7);
            first = renderer.RenderNotePcm16(note);
        }
        {
            OfflineRenderer renderer(7);
            second = renderer.RenderNotePcm16(note);
        }
        EXPECT_EQ(first.size(), static_cast<size_t>(c.frames) * kOfflineChannels) << "slot " << c.slot;
        EXPECT_EQ(first, second) << "slot " << c.slot << " block " << c.blockFrames;
        // The level is checked just for renders long and loud enough to have one; the 300-frame
        // case and the empty one are left out.
        if (c.frames > 1000 && c.velocity > 1) EXPECT_GT(Rms(first), 0.001) << "slot " << c.slot;
    }
}

// Float buffers carry the very same frames as the 16-bit ones, left and right apart.
TEST(OfflineRender, FloatBuffersAreTheSixteenBitFramesScaled) {
    NoteRender note;
    note.frames = 2000;
    // One seeded renderer at a time: they share the seeded sequence.
    const std::vector<std::int16_t> samples = OfflineRenderer(3).RenderNotePcm16(note);
    const StereoFloat stereo = OfflineRenderer(3).RenderNoteFloat(note);
    ASSERT_EQ(stereo.left.size(), 2000u);
    ASSERT_EQ(stereo.right.size(), 2000u);
    for (size_t i = 0; i < 2000; ++i) {
        // Exact equality is right here: a 16-bit integer divided by 32768, a power of two, fits a
        // float without rounding.
        ASSERT_EQ(stereo.left[i], samples[2 * i] / 32768.0f) << i;
        ASSERT_EQ(stereo.right[i], samples[2 * i + 1] / 32768.0f) << i;
    }
    const StereoFloat extremes = FloatFromPcm16({-32768, 32767, 0, -1, 5});  // an odd sample is no frame
    EXPECT_EQ(extremes.left, (std::vector<float>{-1.0f, 0.0f}));
    EXPECT_EQ(extremes.right, (std::vector<float>{32767 / 32768.0f, -1 / 32768.0f}));
}

// The factory kit replaces the built-in one, whose sixteen instruments all sound alike.
TEST(OfflineRender, FactoryKitFileLoadsItsSixteenSounds) {
    OfflineRenderer renderer(1);
    NoteRender note;
    note.frames = 4410;
    note.slot = 0;
    // This must come before LoadKitFile, while the renderer still holds its built-in kit.
    const std::vector<std::int16_t> builtInKick = renderer.RenderNotePcm16(note);
    note.slot = 1;
    EXPECT_EQ(renderer.RenderNotePcm16(note), builtInKick) << "the built-in kit: every slot the same sound";

    std::vector<std::wstring> messages;
    ASSERT_TRUE(renderer.LoadKitFile(kFactoryKit, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(renderer.GetKit().Voice(0)->m_name, L"Kick");
    EXPECT_EQ(renderer.GetKit().Voice(15)->m_name, L"Maracas");
    note.slot = 0;
    const std::vector<std::int16_t> kick = renderer.RenderNotePcm16(note);
    note.slot = 1;
    const std::vector<std::int16_t> snare = renderer.RenderNotePcm16(note);
    EXPECT_NE(kick, builtInKick);
    EXPECT_NE(kick, snare);
    EXPECT_GT(Rms(kick), 0.001);
    EXPECT_GT(Rms(snare), 0.001);
}

TEST(OfflineRender, KitFilesThatCannotBeReadAreRefusedAndSayWhy) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.Write("broken.allprm", "1,Nowhere.prm,35,127,64\n"));
    struct Case {
        std::wstring path;
        bool messages;  // whether the file operations had something to say
    };
    // A missing kit file fails with no messages, while a kit naming an instrument file that isn't
    // there fails with some. The return value, not the message list, therefore tells failure.
    const Case cases[] = {{folder.Wide("missing.allprm"), false}, {folder.Wide("broken.allprm"), true}};
    for (const Case& c : cases) {
        OfflineRenderer renderer;
        std::vector<std::wstring> messages;
        EXPECT_FALSE(renderer.LoadKitFile(c.path, messages));
        EXPECT_EQ(!messages.empty(), c.messages);
    }
}

TEST(OfflineRender, KitWavesAreOneFilePerSlotAndTheFirstUnwritableOneStops) {
    TemporaryFolder folder;
    OfflineRenderer renderer(5);
    NoteRender note;
    note.frames = 441;
    std::vector<int> announced;
    std::wstring failed;
    // The file name is appended straight to this root, so it has to end in a separator.
    const std::wstring root = folder.Wide("");
    ASSERT_TRUE(renderer.WriteKitWaves(root, note, failed, [&](int slot, const std::wstring&) { announced.push_back(slot); }));
    EXPECT_EQ(announced.size(), static_cast<size_t>(kSlotCount));
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const std::string name = "slot" + std::to_string(slot) + ".wav";
        // The header with its 18-byte "fmt " chunk, then 441 frames of two 16-bit samples.
        EXPECT_EQ(std::filesystem::file_size(folder.Path(name)), 46u + 441u * 4u) << name;
    }
    EXPECT_FALSE(renderer.WriteKitWaves(folder.Wide("no-such-folder/"), note, failed));
    EXPECT_EQ(failed, folder.Wide("no-such-folder/") + L"slot1.wav");
}

// A MIDI file plays through the kit: seeded renders repeat, and float and 16-bit agree.
TEST(OfflineRender, MidiFileRendersRepeatablyThroughTheKit) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    ASSERT_TRUE(ReadMidiFileMessages(kPattern, messages, error)) << error;
    ASSERT_FALSE(messages.empty());
    MidiFilePlayback playback;
    // Both renders use this same block size, since instruments with noise draw it per render call
    // and a different split could change the samples.
    playback.blockFrames = 1000;
    std::vector<std::wstring> kitMessages;
    std::vector<std::int16_t> samples;
    StereoFloat stereo;
    {  // one seeded renderer at a time: they share the seeded sequence
        OfflineRenderer first(9);
        ASSERT_TRUE(first.LoadKitFile(kFactoryKit, kitMessages));
        samples = first.RenderMidiPcm16(messages, playback);
    }
    {
        OfflineRenderer second(9);
        ASSERT_TRUE(second.LoadKitFile(kFactoryKit, kitMessages));
        stereo = second.RenderMidiFloat(messages, playback);
    }
    // More than two seconds of sound, counted in interleaved samples.
    ASSERT_GT(samples.size(), static_cast<size_t>(2 * kEngineRate) * kOfflineChannels);
    EXPECT_GT(Rms(samples), 0.001);
    const StereoFloat expected = FloatFromPcm16(samples);
    EXPECT_EQ(stereo.left, expected.left);
    EXPECT_EQ(stereo.right, expected.right);

    EXPECT_FALSE(ReadMidiFileMessages(kSourceDir + L"/no-such.mid", messages, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}
