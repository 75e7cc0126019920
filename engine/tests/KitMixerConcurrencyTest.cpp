#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "engine/NoteInstance.h"
#include "model/DefaultKit.h"
#include "model/InstrumentArchive.h"
#include "model/KitFiles.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/Envelopes.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local bool t_rendering = false;  // set by the test's audio thread for itself

// The default kit, played by an engine of its own.
struct PlayedKit {
    PlayedKit() {
        initDefaultKit(kit);
        mixer.AttachKit(&kit);
        mixer.Enable();
    }
    Kit kit;
    Engine engine;
    KitMixer& mixer = engine.Mixer();
};

// Lets the threads run for a while, then stops and joins them.
void RunFor(std::chrono::seconds time, std::atomic<bool>& stop, std::vector<std::thread>& threads) {
    std::this_thread::sleep_for(time);
    stop.store(true);
    for (auto& t : threads) t.join();
}

// Every note is cut and dropped within the fade, whatever state the threads left it in.
void CutEveryNote(KitMixer& mixer) {
    mixer.StopAllNotes();
    std::vector<std::int16_t> out(2 * 128);
    for (int b = 0; b < 200 && mixer.ActiveNoteCount() > 0; ++b) mixer.Render(out.data(), 128);
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
}

// Two control threads play, release and stop notes and move levels and pans while a third
// renders and a fourth edits the kit under its lock and reloads instruments through the kit
// operations, for a few seconds. Run under ThreadSanitizer as well.
TEST(KitMixerConcurrency, NoteEventsKitEditsAndRenderingRunTogether) {
    PlayedKit played;
    Kit& kit = played.kit;
    KitMixer& mixer = played.mixer;
    WaveCapture& capture = played.engine.Capture();
    ASSERT_TRUE(capture.Create());
    capture.Arm(true);
    // An instrument file to reload, written from the kit's own first voice.
    TemporaryFolder folder;
    const std::wstring instrument = folder.Path("Kick.prm").wstring();
    {
        VoiceParam voice = *kit.Voice(0);
        std::vector<VoiceParam*> voices{&voice};
        ParameterDrum drum;
        drum.type = L"BD";
        drum.VoiceParam = &voices;
        std::ofstream out(folder.Path("Kick.prm"), std::ios::binary);
        ASSERT_TRUE(WriteParameterArchive(out, drum));
    }
    KitView view;
    KitInstrumentControls controls(kit, mixer);
    KitFiles files(kit, view, controls);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> noteOns{0};
    auto player = [&](int firstSlot) {
        long seenBlocks = -1;
        for (unsigned i = 0; !stop.load(); ++i) {
            const int slot = (firstSlot + int(i)) % kSlotCount;
            // The count moves only when a render call has taken the queued note-ons: one note-on
            // per rendered block keeps the notes few, as on a machine where calls are slow.
            if (mixer.ActiveNoteCount() < 8 && blocks.load() != seenBlocks) {
                seenBlocks = blocks.load();
                mixer.NoteOn(slot, int(i % 128));
                noteOns.fetch_add(1);
            }
            if (i % 3 == 0) mixer.NoteOff(slot);
            if (i % 50 == 0) mixer.StopAllNotes();
            if (i % 7 == 0) capture.Clear();
            mixer.SetInstrumentPan(slot, (i % 11) / 10.0);
            mixer.SetInstrumentLevel(slot, (i % 5) / 4.0);
            mixer.SetMasterLevel(0.5 + (i % 3) / 4.0);
            std::this_thread::yield();
        }
    };
    auto renderer = [&] {
        std::vector<std::int16_t> out(2 * 1024);
        const int sizes[] = {128, 64, 441, 1024, 1};
        t_rendering = true;
        for (unsigned i = 0; !stop.load(); ++i) {
            mixer.Render(out.data(), sizes[i % 5]);
            blocks.fetch_add(1);
        }
        t_rendering = false;  // the test's own buffer goes after this
    };
    std::atomic<long> reloads{0};
    auto editor = [&] {
        for (unsigned i = 0; !stop.load(); ++i) {
            std::this_thread::yield();
            if (i % 20 == 0 && files.loadParameterFile(int(i / 20 % kSlotCount), instrument)) reloads.fetch_add(1);
            const Kit::Transaction edit(kit, int(i % kSlotCount));
            VoiceParam& voice = *kit.Voice(int(i % kSlotCount));
            voice.m_name = (i % 2) ? L"バスドラム" : L"a much longer name than any short-string buffer holds";
            ControlPointList& vca = voice.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints;
            ControlPointPtr added = vca.AddPoint(0.5, 0.25, 0, 0);
            vca.DeletePoint(added);
            voice.m_voicePan = (i % 3) / 2.0;
        }
    };

    // The audio thread never allocates or frees, however the other threads play, stop, edit and
    // reload.
    AllocationWatch rendering([](const void*) { return t_rendering; }, nullptr);
    std::vector<std::thread> threads;
    threads.emplace_back(player, 0);
    threads.emplace_back(player, 5);
    threads.emplace_back(renderer);
    threads.emplace_back(editor);
    RunFor(std::chrono::seconds(3), stop, threads);

    EXPECT_GT(blocks.load(), 50);
    EXPECT_GT(noteOns.load(), 20);
    EXPECT_GT(reloads.load(), 5);
    EXPECT_EQ(rendering.Count(), 0);
    EXPECT_EQ(rendering.Releases(), 0);
    CutEveryNote(mixer);
}

// For ten seconds the GUI thread edits voices under the kit lock and publishes each edit as a
// snapshot, a MIDI thread plays, releases and stops notes and moves levels, pans and master
// through the queue and the setters, and the audio thread renders float and 16-bit calls with
// timed events of its own, stealing from the full pool. The audio thread allocates nothing, and
// once it stops every replaced snapshot is freed. Run under ThreadSanitizer as well.
TEST(KitMixerConcurrency, SnapshotsEventsAndRenderingStormTogether) {
    PlayedKit played;
    Kit& kit = played.kit;
    KitMixer& mixer = played.mixer;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, publishes{0}, events{0};
    auto gui = [&] {
        for (unsigned i = 0; !stop.load(); ++i) {
            const int slot = int(i % kSlotCount);
            {
                const Kit::Transaction hold(kit, slot);
                VoiceParam& voice = *kit.Voice(slot);
                voice.m_voicePan = (i % 5) / 4.0;
                ControlPointList& vca = voice.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints;
                if (i % 2) vca.DeletePoint(vca.AddPoint(0.25, 0.5, 0, 0));
            }
            if (i % 64 == 63)
                mixer.PublishKit();
            else
                mixer.PublishSlot(slot);
            publishes.fetch_add(1);
            std::this_thread::yield();
        }
    };
    auto midi = [&] {
        long seenBlocks = -1;
        for (unsigned i = 0; !stop.load(); ++i) {
            const int slot = int(i * 7 % kSlotCount);
            // One note-on per rendered block; the audio thread's own events fill the pool.
            if (blocks.load() != seenBlocks && mixer.NoteOn(slot, int(i % 128))) {
                seenBlocks = blocks.load();
                events.fetch_add(1);
            }
            if (i % 3 == 0) mixer.NoteOff(slot);
            if (i % 97 == 0) mixer.StopAllNotes();
            mixer.SetInstrumentLevel(slot, (i % 5) / 4.0);
            mixer.SetInstrumentPan(slot, (i % 11) / 10.0);
            mixer.SetMasterLevel(0.5 + (i % 3) / 4.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    auto audio = [&] {
        std::vector<float> left(512), right(512);
        std::vector<std::int16_t> pcm(2 * 512);
        std::vector<EngineEvent> timed;
        for (int n = 0; n < 300; ++n) timed.push_back(EngineEvent::NoteOnAt(n % 512, n % kSlotCount, 100));
        timed.push_back(EngineEvent::LevelAt(300, 2, 0.5));
        timed.push_back(EngineEvent::NoteOffAt(400, 1));
        timed.push_back(EngineEvent::AllNotesOffAt(500));
        t_rendering = true;
        for (unsigned i = 0; !stop.load(); ++i) {
            if (i % 50 == 0)
                mixer.Render(left.data(), right.data(), 512, timed.data(), static_cast<int>(timed.size()));
            else if (i % 2)
                mixer.Render(left.data(), right.data(), 256);
            else
                mixer.Render(pcm.data(), 512);
            blocks.fetch_add(1);
        }
        t_rendering = false;
    };
    AllocationWatch rendering([](const void*) { return t_rendering; }, nullptr);
    std::vector<std::thread> threads;
    threads.emplace_back(gui);
    threads.emplace_back(midi);
    threads.emplace_back(audio);
    RunFor(std::chrono::seconds(10), stop, threads);

    // Enough of each to meet the others many times, also on a slow emulated machine.
    EXPECT_GT(blocks.load(), 40);
    EXPECT_GT(publishes.load(), 40);
    EXPECT_GT(events.load(), 20);
    EXPECT_EQ(rendering.Count(), 0);
    EXPECT_EQ(rendering.Releases(), 0);
    CutEveryNote(mixer);
    mixer.ReclaimSnapshots();
    EXPECT_EQ(mixer.ReplacedSnapshotCount(), 0);
}

// A note-off that arrives while the audio thread renders a long block takes hold within that
// block, at the note's next 16-sample step, not only at the next render call.
TEST(KitMixerConcurrency, AReleaseAskedDuringARenderTakesHoldWithinIt) {
    Kit kit;
    initDefaultKit(kit);
    VoiceParam& voice = *kit.Voice(0);
    voice.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
    // Eight sounding partials make the block long enough to be caught while it renders.
    for (int k = 1; k < kPartialCount; ++k) copyPartial(*voice.Partial(k), voice.m_partialParam1);
    constexpr int kBlock = PartialVoice::kMaxBlockFrames;
    std::vector<double> scratch(kBlock), left(kBlock), right(kBlock);
    // A loaded machine may deschedule the watcher for a whole block, so the test keeps trying
    // for a while instead of a fixed number of times.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        const VoiceSnapshot snapshot(voice, 0, PartialContext{});
        auto note = std::make_unique<NoteInstance>(PartialContext{});
        note->Start(snapshot, 127, 1.0, 0.5);
        for (int done = 0; done < 2048; done += kBlock) note->Render(kBlock, 1.0, scratch.data(), left.data(), right.data());
        ASSERT_EQ(note->m_partials[0].m_vca.m_player.GetState(), EnvelopePlayer::Sustain);

        std::atomic<std::int64_t> askedAt{-1};
        std::atomic<bool> watching{false};
        std::thread control([&] {
            watching.store(true);
            while (note->Position() <= 2048) {
            }
            note->NoteOff();
            askedAt.store(note->Position());
        });
        while (!watching.load()) std::this_thread::yield();
        note->Render(kBlock, 1.0, scratch.data(), left.data(), right.data());
        control.join();
        if (askedAt.load() > 2048 + kBlock - 2 * kEnvelopeStep) continue;  // asked too late to tell
        EXPECT_NE(note->m_partials[0].m_vca.m_player.GetState(), EnvelopePlayer::Sustain);
        EXPECT_NE(note->m_partials[0].m_vca.m_player.GetState(), EnvelopePlayer::ReleaseRequested);
        return;
    }
    FAIL() << "the note-off never arrived while a block was rendering";
}

}  // namespace
