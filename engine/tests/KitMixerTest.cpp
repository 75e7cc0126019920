/*
 * Drives the kit mixer through note-ons, note-offs, control changes and parameter edits, renders
 * the result and judges it by channel peaks, active note counts or sample-for-sample comparison. A
 * fixture owns one kit and one engine, and tests that need an untouched mixer build further
 * engines on the same kit. Exact comparisons rely on default-constructed engines sounding alike
 * when given the same input. A mixer stays silent until it is enabled, and edits to the kit's
 * voices are published before the notes that should use them.
 */
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Block = std::vector<std::int16_t>;

// Largest absolute sample of one channel (0 left, 1 right) of frames [from, to).
int Peak(const Block& block, int channel, std::size_t from = 0, std::size_t to = std::numeric_limits<std::size_t>::max()) {
    int peak = 0;
    // Blocks are interleaved stereo, so a block holds size() / 2 frames; the default `to` and any
    // value past the end are limited to that. Widening the sample to int lets abs take -32768 as
    // well.
    for (std::size_t f = from; f < std::min(to, block.size() / 2); ++f)
        peak = std::max(peak, std::abs(static_cast<int>(block[2 * f + channel])));
    return peak;
}

// Fixture with a default kit attached to a mixer that is not yet enabled. Its constructor body
// runs after the members are initialised, so `mixer` already refers to the engine's mixer when
// ResetKit attaches the kit.
class KitMixerTest : public ::testing::Test {
protected:
    KitMixerTest() { ResetKit(); }

    // A new default kit (initDefaultKit adds its points to lists, so it cannot reset a kit).
    void ResetKit() {
        // The old kit is destroyed here, before the new one is attached, so nothing may render in
        // between. Loops that call ResetKit declare their engine holder afterwards, inside the
        // loop body, so no engine from an earlier round outlives its kit.
        kit = std::make_unique<Kit>();
        initDefaultKit(*kit);
        mixer.AttachKit(kit.get());
    }
    // Makes an enabled mixer on the fixture's kit. The caller's `holder` owns the engine, so the
    // returned reference is valid only as long as the holder keeps it.
    KitMixer& NewMixer(std::unique_ptr<Engine>& holder) {
        holder = std::make_unique<Engine>();
        KitMixer& fresh = holder->Mixer();
        fresh.AttachKit(kit.get());
        fresh.Enable();
        return fresh;
    }

    static Block Render(KitMixer& target, int frames) {
        // The buffer starts out filled with 12345, so a frame the mixer failed to write would show
        // up as sound in the silence checks.
        Block out(2 * static_cast<std::size_t>(frames), 12345);
        EXPECT_EQ(target.Render(out.data(), frames), frames);
        return out;
    }
    Block Render(int frames) { return Render(mixer, frames); }
    VoiceParam& Voice(int slot) { return *kit->Voice(slot); }

    // Declared before the engine and therefore destroyed after it, so the attached kit pointer
    // stays valid for the engine's whole life. The two references below must likewise follow
    // `engine`, which they are initialised from.
    std::unique_ptr<Kit> kit;
    Engine engine;
    WaveCapture& capture = engine.Capture();
    KitMixer& mixer = engine.Mixer();
};

TEST_F(KitMixerTest, SilenceWithoutNotesForAnyFrameCount) {
    mixer.Enable();
    for (int frames : {1, 128, 8192, 20000}) {
        const Block out = Render(frames);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; })) << frames;
    }
    // A zero or negative frame count or a null buffer renders nothing and returns 0; the fill
    // value 7 proves that the buffer was not written.
    Block untouched(4, 7);
    EXPECT_EQ(mixer.Render(untouched.data(), 0), 0);
    EXPECT_EQ(mixer.Render(untouched.data(), -5), 0);
    EXPECT_EQ(mixer.Render(nullptr, 128), 0);
    EXPECT_EQ(untouched, Block(4, 7));
}

TEST_F(KitMixerTest, NotesWaitSilentlyForEnableAndThenSoundFromTheirStart) {
    mixer.NoteOn(0, 127);
    // The waiting note counts as active, but these three blocks must not advance it: the
    // comparison below would fail if its first 384 frames had been used up in silence.
    for (int block = 0; block < 3; ++block) EXPECT_EQ(Peak(Render(128), 0), 0);
    EXPECT_EQ(mixer.ActiveNoteCount(), 1);
    mixer.Enable();
    const Block late = Render(256);

    std::unique_ptr<Engine> holder;
    KitMixer& fresh = NewMixer(holder);
    fresh.NoteOn(0, 127);
    EXPECT_EQ(late, Render(fresh, 256));
    EXPECT_GT(Peak(late, 0), 1000);
}

TEST_F(KitMixerTest, ANoteOnSoundsInTheNextBlockAndBadArgumentsAreIgnored) {
    mixer.Enable();
    EXPECT_EQ(Peak(Render(128), 0), 0);
    // Slot numbers outside 0 to 15 start no note, and a note-off for such a slot has no effect.
    mixer.NoteOn(16, 100);
    mixer.NoteOn(-1, 100);
    mixer.NoteOff(99);
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
    mixer.NoteOn(3, 200);  // velocity limited to 127
    const Block loud = Render(128);
    EXPECT_GT(Peak(loud, 0), 1000);
    EXPECT_GT(Peak(loud, 1), 1000);

    std::unique_ptr<Engine> holder;
    KitMixer& reference = NewMixer(holder);
    reference.NoteOn(3, 127);
    EXPECT_EQ(loud, Render(reference, 128));
}

TEST_F(KitMixerTest, NoteOffTakesTheOldestNoteAndOfEqualAgesTheLaterOne) {
    // The first note sounds on the left only, the second on the right only; whichever channel
    // falls silent tells which note the note-off cut.
    const struct { int blocksBetween; int silentChannel; } cases[] = {{1, 0}, {0, 1}};
    // With one block between them the left note is 128 frames older and is cut, so channel 0 falls
    // silent. With none, both start in the same call at equal age and the later, right one goes,
    // so channel 1 does.
    for (const auto& c : cases) {
        std::unique_ptr<Engine> holder;
        KitMixer& target = NewMixer(holder);
        // Pan is taken at note-on, so the change to 1.0 further down leaves the first note on the
        // left.
        target.SetInstrumentPan(0, 0.0);
        target.NoteOn(0, 127);
        for (int b = 0; b < c.blocksBetween; ++b) Render(target, 128);
        target.SetInstrumentPan(0, 1.0);
        target.NoteOn(0, 127);
        Render(target, 128);
        target.NoteOff(0);
        Render(target, 2048);  // the cut fades out within 40 ms
        const Block after = Render(target, 128);
        EXPECT_EQ(Peak(after, c.silentChannel), 0) << "blocks between " << c.blocksBetween;
        EXPECT_GT(Peak(after, 1 - c.silentChannel), 100) << "blocks between " << c.blocksBetween;
        EXPECT_EQ(target.ActiveNoteCount(), 1);
    }
}

// A note stops holding the moment its release is asked for, so a second note-off that comes
// before the audio thread has rendered anything cuts it instead of asking for the release again.
TEST_F(KitMixerTest, NoteOffReleasesAHeldSustainAndCutsOtherwise) {
    const struct { bool sustain; int noteOffs; bool soundsAfter; int notesAfter; } cases[] = {
        {true, 1, true, 1}, {false, 1, false, 0}, {true, 2, false, 0}};
    for (const auto& c : cases) {
        ResetKit();
        if (c.sustain) {
            Voice(0).m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
        }
        std::unique_ptr<Engine> holder;
        KitMixer& target = NewMixer(holder);
        target.NoteOn(0, 127);
        Render(target, 2048);
        for (int k = 0; k < c.noteOffs; ++k) target.NoteOff(0);
        const Block after = Render(target, 4410);
        // Only the last 128 of the 4410 frames are measured: by then a cut has faded out, while a
        // released note is still sounding and still counted.
        EXPECT_EQ(Peak(after, 0, 4410 - 128) > 100, c.soundsAfter) << "sustain " << c.sustain << ", " << c.noteOffs;
        EXPECT_EQ(target.ActiveNoteCount(), c.notesAfter) << "sustain " << c.sustain << ", " << c.noteOffs;
    }
}

// Set only around render calls, so the watch ignores what the test itself allocates, such as when
// publishing a slot. Being per thread, it does not mark other threads as rendering.
thread_local bool t_rendering = false;

// Everything a render call does with notes and snapshots comes from the pool and from what the
// GUI thread prepared: starting notes (more than the pool holds, so that the oldest are stolen),
// releasing and cutting them, and taking up snapshots published between the calls.
TEST_F(KitMixerTest, NotesAndSnapshotsInsideTheRenderCallAllocateNothing) {
    mixer.Enable();
    std::vector<EngineEvent> events;
    for (int n = 0; n < KitMixer::kNotePoolCapacity + 4; ++n) events.push_back(EngineEvent::NoteOnAt(n % 128, n % kSlotCount, 100));
    events.push_back(EngineEvent::NoteOffAt(127, 3));
    std::vector<float> left(128), right(128);
    std::vector<std::int16_t> block(2 * 256);
    AllocationWatch watch([](const void*) { return t_rendering; }, nullptr);
    const auto render = [&](auto&& call) {
        t_rendering = true;
        call();
        t_rendering = false;
    };
    render([&] { mixer.Render(left.data(), right.data(), 128, events.data(), static_cast<int>(events.size())); });
    // The four stolen notes are still fading at the end of this short call, so they count on top
    // of a full pool.
    EXPECT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity + 4);
    for (int round = 0; round < 4; ++round) {
        Voice(round).m_voicePan = 0.25 * round;
        mixer.PublishSlot(round);
        mixer.NoteOn(round, 90);
        mixer.NoteOff(5);
        render([&] { mixer.Render(block.data(), 256); });
    }
    // The 40 calls below give 10240 frames, enough for the fades of all stopped notes to end and
    // the count to reach 0.
    mixer.StopAllNotes();
    render([&] {
        for (int b = 0; b < 40; ++b) mixer.Render(block.data(), 256);
    });
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Releases(), 0);
}

TEST_F(KitMixerTest, TheNoteAndTheMixAreEachClipped) {
    Voice(0).m_voiceLevel = 1000.0;
    mixer.PublishSlot(0);
    mixer.Enable();
    mixer.NoteOn(0, 127);
    // One note: its mono signal is clipped to 1 before panning, so a centred note peaks at
    // 32767 * cos(pi / 4).
    EXPECT_EQ(Peak(Render(2048), 0), 23169);
    // The first note is still sounding, so two clipped notes can add up to about 2 * 23169 =
    // 46338, which the mix limits to 32767. The lower limit is -32767, not -32768, as the clipping
    // is symmetric.
    mixer.NoteOn(0, 127);
    const Block two = Render(2048);
    EXPECT_EQ(Peak(two, 0), 32767);
    EXPECT_EQ(*std::min_element(two.begin(), two.end()), -32767);
}

TEST_F(KitMixerTest, AnyFrameCountGivesTheSameSound) {
    mixer.Enable();
    mixer.NoteOn(0, 100);
    const Block whole = Render(20000);

    std::unique_ptr<Engine> holder;
    KitMixer& pieces = NewMixer(holder);
    pieces.NoteOn(0, 100);
    Block joined;
    const int sizes[] = {128, 1, 8192, 4096, 3, 7580};  // 20000 frames
    for (int frames : sizes) {
        const Block part = Render(pieces, frames);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(whole, joined);
    EXPECT_GT(Peak(whole, 0, 19000), 100);
}

// The default note falls silent after about 1.5 s and is dropped a little after two: each of
// these happens inside a long call of one run and at other places of the other. Later two notes start
// in the same call and a note-off finds the later of them.
TEST_F(KitMixerTest, AnyFrameCountGivesTheSameSoundWhenANoteEndsInsideACall) {
    // Plays one script in calls of the given sizes. The running totals must hit 95000 and 100000
    // exactly, or the later notes and the note-off are skipped; a count left at -1 reveals the
    // former.
    auto play = [this](KitMixer& target, const std::vector<int>& sizes, int& countAt95000) {
        target.NoteOn(0, 100);
        Block joined;
        int done = 0;
        for (int frames : sizes) {
            if (done == 95000) {
                countAt95000 = target.ActiveNoteCount();
                target.NoteOn(0, 80);
                target.NoteOn(0, 60);
            }
            if (done == 100000) target.NoteOff(0);
            const Block part = Render(target, frames);
            joined.insert(joined.end(), part.begin(), part.end());
            done += frames;
        }
        return joined;
    };
    std::unique_ptr<Engine> first, second;
    int countWhole = -1, countPieces = -1;
    // The totals pass 57344, 70424, 78616, 95000 and 100000, against 60000, 87000, 90000, 95000
    // and 100000 in the other run. The fall into silence near frame 66000 is thus inside a call of
    // both, at different offsets, and both end at 108192.
    const Block whole = play(NewMixer(first), {8192, 8192, 8192, 8192, 8192, 8192, 8192, 13080, 8192, 16384, 5000, 8192},
                             countWhole);
    const Block pieces = play(NewMixer(second), {60000, 27000, 3000, 5000, 5000, 8192}, countPieces);
    ASSERT_EQ(whole.size(), pieces.size());
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(countWhole, 0);
    EXPECT_EQ(countPieces, 0);
    EXPECT_GT(Peak(whole, 0, 60000, 66000), 0);
    EXPECT_EQ(Peak(whole, 0, 66000, 95000), 0);
    EXPECT_GT(Peak(whole, 0, 95000), 100);
}

TEST_F(KitMixerTest, InstrumentControlsActAtNoteOnAndMasterAtTheNextBlock) {
    mixer.Enable();
    mixer.SetInstrumentPan(0, 0.0);
    mixer.NoteOn(0, 127);
    // These changes come after the note-on but before any rendering, and must still not reach the
    // note: it stays on the left at full level.
    mixer.SetInstrumentPan(0, 1.0);
    mixer.SetInstrumentLevel(0, 0.0);
    const Block left = Render(128);
    EXPECT_GT(Peak(left, 0), 1000);
    EXPECT_EQ(Peak(left, 1), 0);

    mixer.SetMasterLevel(0.0);
    EXPECT_EQ(Peak(Render(128), 0), 0);
    // The note kept running while the master was at 0, so raising it brings the same note back
    // without a new note-on.
    mixer.SetMasterLevel(1.0);
    EXPECT_GT(Peak(Render(128), 0), 1000);

    mixer.SetMasterLevel(0.25);
    // Restores every instrument's level and pan to their defaults, yet leaves the master level
    // alone.
    mixer.ResetInstrumentControls();
    EXPECT_EQ(mixer.InstrumentLevel(0), 1.0);
    EXPECT_EQ(mixer.InstrumentPan(0), 0.5);
    EXPECT_EQ(mixer.MasterLevel(), 0.25);
}

TEST_F(KitMixerTest, OutsideValuesNeverCrashOrLeaveTheirRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `left` and `right` say which channels must sound. Pans beyond the range act as the nearest
    // end, a NaN pan as the centre, and a level that is NaN or infinite silences the note instead
    // of being clipped to full volume.
    const struct {
        const char* name;
        std::function<void(VoiceParam&, KitMixer&)> edit;
        bool left, right;
    } cases[] = {
        {"voice pan 1.5", [](VoiceParam& v, KitMixer&) { v.m_voicePan = 1.5; }, false, true},
        {"voice pan -0.2", [](VoiceParam& v, KitMixer&) { v.m_voicePan = -0.2; }, true, false},
        {"voice pan NaN", [nan](VoiceParam& v, KitMixer&) { v.m_voicePan = nan; }, true, true},
        {"voice level NaN", [nan](VoiceParam& v, KitMixer&) { v.m_voiceLevel = nan; }, false, false},
        {"voice level infinite", [](VoiceParam& v, KitMixer&) { v.m_voiceLevel = INFINITY; }, false, false},
        {"modulation source 9", [](VoiceParam& v, KitMixer&) { v.m_partialParam1.m_ampModSource = 9; }, false, false},
        {"instrument level NaN", [nan](VoiceParam&, KitMixer& m) { m.SetInstrumentLevel(0, nan); }, false, false},
        {"instrument pan NaN", [nan](VoiceParam&, KitMixer& m) { m.SetInstrumentPan(0, nan); }, true, true},
        {"master level -1", [](VoiceParam&, KitMixer& m) { m.SetMasterLevel(-1.0); }, false, false},
    };
    for (const auto& c : cases) {
        ResetKit();
        std::unique_ptr<Engine> holder;
        KitMixer& target = NewMixer(holder);
        c.edit(Voice(0), target);
        // Edits of the voice need publishing before the note-on, while the instrument and master
        // controls are set on the mixer directly.
        target.PublishSlot(0);
        target.NoteOn(0, 127);
        const Block out = Render(target, 1024);
        EXPECT_EQ(Peak(out, 0) > 100, c.left) << c.name;
        EXPECT_EQ(Peak(out, 1) > 100, c.right) << c.name;
    }
}

TEST_F(KitMixerTest, ANoteWithoutActivePartialsIsDroppedAfterItsFirstBlock) {
    for (int k = 0; k < kPartialCount; ++k) Voice(5).Partial(k)->m_type = OSC_OFF;
    mixer.PublishSlot(5);
    mixer.Enable();
    // The note starts at frame 64 and is gone when its first span ends; the capture restarts
    // at its start, which tells that it was played at all.
    ASSERT_TRUE(capture.Create());
    capture.Arm(true);
    std::vector<float> left(128), right(128);
    const EngineEvent noteOn = EngineEvent::NoteOnAt(64, 5, 127);
    mixer.Render(left.data(), right.data(), 128, &noteOn, 1);
    // The index counts from the note's start at frame 64, so 128 - 64 = 64 frames were captured;
    // without a restart it would be 128.
    EXPECT_EQ(capture.WriteIndex(), 64);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
}

TEST_F(KitMixerTest, TheCaptureFollowsTheMixAndRestartsAtEachNoteOn) {
    ASSERT_TRUE(capture.Create());
    capture.Arm(true);
    mixer.Enable();
    mixer.NoteOn(0, 127);
    const Block out = Render(256);
    EXPECT_EQ(capture.WriteIndex(), 256);
    for (int i = 0; i < 256; ++i) {
        // A centred note puts cos(pi / 4) of the mono signal on each side, so left plus right is
        // the captured sample times the square root of 2. For a sample of 0.5 that is 23169.8,
        // against 11584 + 11584 = 23168 after each side loses its fraction, hence the tolerance of
        // 2.
        const double folded = capture.Sample(i) * 1.41421356 * 32767.0;
        EXPECT_NEAR(folded, out[2 * i] + out[2 * i + 1], 2.0) << "frame " << i;
    }
    mixer.NoteOn(1, 127);
    Render(64);
    // A note of another slot restarts the capture too, even while the first still sounds;
    // otherwise the index would stand at 256 + 64 = 320.
    EXPECT_EQ(capture.WriteIndex(), 64);
}

}  // namespace
