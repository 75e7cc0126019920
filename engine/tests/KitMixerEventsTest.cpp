// The render call with timed events: each event acts at its own frame, a full note pool steals
// with a short fade, and the event queue hands the control threads' events over in order.
#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "model/DefaultKit.h"
#include "testsupport/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kCall = 128;
constexpr int kFrames = kCall + 4096;

struct Stereo {
    std::vector<float> left = std::vector<float>(kFrames, 0.0f);
    std::vector<float> right = std::vector<float>(kFrames, 0.0f);
};

// Slot 0: the default saw. Slot 1: noise, the second noise source and metallic squares, so that
// a note that starts late must also read the noise and the start phases as it would have then.
std::unique_ptr<Kit> EventKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    VoiceParam& noisy = *kit->Voice(1);
    const OscillatorType types[] = {OSC_WN1, OSC_WN2, OSC_METALLIC};
    for (int k = 0; k < 3; ++k) {
        PartialParam& p = *noisy.Partial(k);
        copyPartial(p, noisy.m_partialParam1);
        p.m_type = types[k];
        p.m_metallic.m_bThru = 0;
    }
    return kit;
}

struct SeededEngine {
    explicit SeededEngine(Kit& kit) {
        engine = std::make_unique<Engine>(RandomSource::Seed{77});
        engine->Mixer().AttachKit(&kit);
        engine->Mixer().Enable();
    }
    KitMixer& Mixer() { return engine->Mixer(); }
    std::unique_ptr<Engine> engine;
};

// Renders from frame `from` to the end in calls of kCall frames.
void RenderRest(KitMixer& mixer, Stereo& out, int from) {
    for (int at = from; at < kFrames; at += kCall)
        mixer.Render(out.left.data() + at, out.right.data() + at, std::min(kCall, kFrames - at));
}

// A note-on at any frame of a call sounds from that frame: the saw is the note of offset 0
// shifted, for all 128 offsets, in one mixer whose pooled notes are used again and again.
TEST(KitMixerEvents, ANoteOnAtEveryOffsetOfACallIsTheNoteOfACallBoundaryShifted) {
    const auto kit = EventKit();
    SeededEngine engine(*kit);
    KitMixer& mixer = engine.Mixer();
    const auto play = [&](int offset, Stereo& out) {
        const EngineEvent on = EngineEvent::NoteOnAt(offset, 0, 100);
        mixer.Render(out.left.data(), out.right.data(), kCall, &on, 1);
        RenderRest(mixer, out, kCall);
        // Cut and let it go before the next one.
        const EngineEvent off = EngineEvent::AllNotesOffAt(0);
        std::vector<float> rest(4096);
        mixer.Render(rest.data(), rest.data(), 4096, &off, 1);
        EXPECT_EQ(mixer.ActiveNoteCount(), 0);
    };
    Stereo atZero;
    play(0, atZero);
    ASSERT_GT(*std::max_element(atZero.left.begin(), atZero.left.end()), 0.1f);
    for (int offset = 0; offset < kCall; ++offset) {
        Stereo timed;
        play(offset, timed);
        EXPECT_TRUE(std::all_of(timed.left.begin(), timed.left.begin() + offset, [](float s) { return s == 0.0f; }));
        for (int i = 0; i + offset < kFrames; ++i) {
            ASSERT_EQ(timed.left[i + offset], atZero.left[i]) << "offset " << offset << " frame " << i;
            ASSERT_EQ(timed.right[i + offset], atZero.right[i]) << "offset " << offset << " frame " << i;
        }
    }
}

// A noisy note that starts inside a call reads the noise and the start phases as a note-on at a
// call boundary there would: the same as a mixer that rendered the frames before in a call of
// their own.
TEST(KitMixerEvents, ANoisyNoteInsideACallSoundsAsOneAtACallBoundary) {
    const auto kit = EventKit();
    for (int offset : {0, 1, 15, 16, 17, 63, 64, 100, 127}) {
        Stereo timed;
        {
            SeededEngine engine(*kit);
            const EngineEvent on = EngineEvent::NoteOnAt(offset, 1, 100);
            engine.Mixer().Render(timed.left.data(), timed.right.data(), kCall, &on, 1);
            RenderRest(engine.Mixer(), timed, kCall);
        }
        Stereo boundary;
        {
            SeededEngine engine(*kit);
            if (offset > 0) engine.Mixer().Render(boundary.left.data(), boundary.right.data(), offset);
            const EngineEvent on = EngineEvent::NoteOnAt(0, 1, 100);
            engine.Mixer().Render(boundary.left.data() + offset, boundary.right.data() + offset, kCall, &on, 1);
            RenderRest(engine.Mixer(), boundary, offset + kCall);
        }
        EXPECT_EQ(timed.left, boundary.left) << "offset " << offset;
        EXPECT_EQ(timed.right, boundary.right) << "offset " << offset;
        EXPECT_TRUE(std::all_of(timed.left.begin(), timed.left.begin() + offset, [](float s) { return s == 0.0f; }));
        EXPECT_GT(*std::max_element(timed.left.begin(), timed.left.end()), 0.05f) << offset;
    }
}

// Level, pan, master, note-off and all notes off act at their frames too: a call with the events
// inside sounds as calls split at the events' frames with the same values set between them.
TEST(KitMixerEvents, EveryKindOfEventActsAtItsFrame) {
    const auto kit = EventKit();
    kit->Voice(0)->m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
    const std::vector<EngineEvent> events = {
        EngineEvent::PanAt(5, 0, 0.1),     EngineEvent::LevelAt(5, 0, 0.7), EngineEvent::NoteOnAt(9, 0, 90),
        EngineEvent::MasterAt(40, 0.5),    EngineEvent::PanAt(41, 0, 0.9),  EngineEvent::NoteOnAt(41, 0, 127),
        EngineEvent::NoteOffAt(77, 0),     EngineEvent::LevelAt(90, 0, 0.2), EngineEvent::NoteOnAt(100, 1, 60),
        EngineEvent::AllNotesOffAt(120)};
    Stereo timed;
    {
        SeededEngine engine(*kit);
        engine.Mixer().Render(timed.left.data(), timed.right.data(), kCall, events.data(), static_cast<int>(events.size()));
        RenderRest(engine.Mixer(), timed, kCall);
    }
    Stereo split;
    {
        SeededEngine engine(*kit);
        KitMixer& mixer = engine.Mixer();
        int at = 0;
        for (size_t i = 0; i < events.size();) {
            const int frame = events[i].frame;
            if (frame > at) mixer.Render(split.left.data() + at, split.right.data() + at, frame - at);
            at = frame;
            size_t end = i;
            while (end < events.size() && events[end].frame == frame) ++end;
            std::vector<EngineEvent> here(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(end));
            for (EngineEvent& e : here) e.frame = 0;
            const int next = end < events.size() ? events[end].frame : kCall;
            mixer.Render(split.left.data() + at, split.right.data() + at, next - at, here.data(), static_cast<int>(here.size()));
            at = next;
            i = end;
        }
        RenderRest(mixer, split, kCall);
    }
    EXPECT_EQ(timed.left, split.left);
    EXPECT_EQ(timed.right, split.right);
    EXPECT_GT(*std::max_element(timed.right.begin(), timed.right.end()), 0.05f);
}

// Events out of order or outside the call act as early as the list lets them: frames below 0 at
// frame 0, frames at or past the end at the last frame, a frame earlier than its predecessor's
// at the predecessor's.
TEST(KitMixerEvents, EventFramesOutsideTheCallOrOutOfOrderAreLimited) {
    const auto kit = EventKit();
    const struct { int given; int acts; } cases[] = {{-5, 0}, {kCall, kCall - 1}, {1000, kCall - 1}, {3, 60}};
    for (const auto& c : cases) {
        Stereo given, expected;
        {
            SeededEngine engine(*kit);
            const EngineEvent events[] = {EngineEvent::MasterAt(c.acts == 60 ? 60 : 0, 1.0), EngineEvent::NoteOnAt(c.given, 0, 100)};
            engine.Mixer().Render(given.left.data(), given.right.data(), kCall, events, 2);
            RenderRest(engine.Mixer(), given, kCall);
        }
        {
            SeededEngine engine(*kit);
            const EngineEvent on = EngineEvent::NoteOnAt(c.acts, 0, 100);
            engine.Mixer().Render(expected.left.data(), expected.right.data(), kCall, &on, 1);
            RenderRest(engine.Mixer(), expected, kCall);
        }
        EXPECT_EQ(given.left, expected.left) << c.given;
    }
}

// A note-on that finds the pool full steals the oldest note: it falls silent within 5 ms, with
// no sample-to-sample step larger than the note's own steps. The other notes are silent ones
// that never end, so the mix is the stolen note alone. A slot plays at most 16 notes at once, so
// the pool is filled with sixteen on every slot: the heard one and fifteen silent ones on slot 0
// (whose voice is made silent once the heard note sounds), sixteen silent ones on each other.
TEST(KitMixerEvents, AStolenNoteFadesOutWithin5MsWithoutAStep) {
    const struct { const char* name; OscillatorType type; int note; } cases[] = {
        {"saw", OSC_SAW, 48}, {"sine", OSC_SINE, 60}, {"high sine", OSC_SINE, 96}};
    for (const auto& c : cases) {
        const auto kit = EventKit();
        VoiceParam& heard = *kit->Voice(0);
        heard.m_partialParam1.m_type = c.type;
        heard.m_partialParam1.gNoteNo = c.note;
        heard.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
        VoiceParam& silent = *kit->Voice(2);
        silent.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
        silent.m_partialParam1.m_partialLevel = 0.0;
        for (int slot = 1; slot < kSlotCount; ++slot)
            if (slot != 2) copyVoice(*kit->Voice(slot), silent);
        SeededEngine engine(*kit);
        KitMixer& mixer = engine.Mixer();
        const EngineEvent heardOn = EngineEvent::NoteOnAt(0, 0, 127);
        constexpr int kBefore = 4096;
        std::vector<float> left(kBefore + 2048), right(left.size());
        mixer.Render(left.data(), right.data(), 1, &heardOn, 1);
        mixer.PublishVoice(0, silent);
        std::vector<EngineEvent> fill;
        for (int n = 1; n < KitMixer::kNotePoolCapacity; ++n) fill.push_back(EngineEvent::NoteOnAt(0, n % kSlotCount, 127));
        mixer.Render(left.data() + 1, right.data() + 1, kBefore - 1, fill.data(), static_cast<int>(fill.size()));
        ASSERT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity) << c.name;
        const EngineEvent steal = EngineEvent::NoteOnAt(0, 2, 127);
        mixer.Render(left.data() + kBefore, right.data() + kBefore, 2048, &steal, 1);

        float ownStep = 0.0f;
        for (int i = kBefore - 2048; i < kBefore; ++i) ownStep = std::max(ownStep, std::fabs(left[i] - left[i - 1]));
        ASSERT_GT(ownStep, 0.0f) << c.name;
        float fadeStep = 0.0f;
        int lastSound = kBefore;
        for (int i = kBefore; i < static_cast<int>(left.size()); ++i) {
            fadeStep = std::max(fadeStep, std::fabs(left[i] - left[i - 1]));
            if (left[i] != 0.0f || right[i] != 0.0f) lastSound = i;
        }
        EXPECT_LE(fadeStep, ownStep) << c.name;
        EXPECT_LE(lastSound - kBefore, 220) << c.name;  // 5 ms at 44100 Hz
        EXPECT_GT(lastSound - kBefore, 100) << c.name;   // a fade, not a cut
        // Slot 2 was full too: its oldest (silent) note faded for the new one.
        EXPECT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity - 1) << c.name;
    }
}

// A flood of note-ons in one call keeps the newest notes it can place and never leaves more
// notes sounding than the pool holds; once the fades are over the pool plays on as before. The
// flood goes to every slot, each of which plays 16 notes at once (the notes beyond fade over the
// slot's choke time, still counted among the sounding ones, and are stolen as those are).
TEST(KitMixerEvents, AFloodOfNoteOnsInOneCallFillsThePoolAndNoMore) {
    const auto kit = EventKit();
    SeededEngine engine(*kit);
    KitMixer& mixer = engine.Mixer();
    std::vector<EngineEvent> flood;
    for (int n = 0; n < 10000; ++n) flood.push_back(EngineEvent::NoteOnAt(n % kCall, n % kSlotCount, 100));
    std::vector<float> left(kCall), right(kCall);
    mixer.Render(left.data(), right.data(), kCall, flood.data(), static_cast<int>(flood.size()));
    EXPECT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity + KitMixer::kFadingPlaces);
    for (int b = 0; b < 4; ++b) mixer.Render(left.data(), right.data(), kCall);
    EXPECT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return std::isfinite(s); }));
}

// The float output is the mix the 16-bit output converts: each 16-bit sample is the float one
// (as a double it is the mix rounded) limited and scaled, within the rounding of the float.
TEST(KitMixerEvents, TheFloatAndThe16BitOutputsCarryTheSameMix) {
    const auto kit = EventKit();
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<std::int16_t> pcm(2 * kFrames);
    for (int output = 0; output < 2; ++output) {
        SeededEngine engine(*kit);
        const EngineEvent events[] = {EngineEvent::NoteOnAt(0, 0, 127), EngineEvent::NoteOnAt(0, 1, 127)};
        if (output == 0)
            engine.Mixer().Render(left.data(), right.data(), kFrames, events, 2);
        else
            engine.Mixer().Render(pcm.data(), kFrames, events, 2);
    }
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_NEAR(pcm[2 * i], std::clamp(left[i], -1.0f, 1.0f) * 32767.0, 1.0) << i;
        ASSERT_NEAR(pcm[2 * i + 1], std::clamp(right[i], -1.0f, 1.0f) * 32767.0, 1.0) << i;
    }
    EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 1000);
}

// Several producers at once: every event that went in comes out once, each producer's in the
// order it pushed them; a full queue refuses more.
TEST(EngineEventQueue, ProducersHandOverEveryEventInTheirOrder) {
    EngineEventQueue queue;
    constexpr int kProducers = 3;
    constexpr int kEach = 1000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(queue.Push(EngineEvent::NoteOnAt(i, p, 1)));
        });
    for (auto& t : producers) t.join();
    std::vector<int> next(kProducers, 0);
    EngineEvent event;
    int taken = 0;
    while (queue.Pop(event)) {
        ASSERT_EQ(event.frame, next[static_cast<size_t>(event.slot)]++);
        ++taken;
    }
    EXPECT_EQ(taken, kProducers * kEach);
    for (size_t i = 0; i < EngineEventQueue::kCapacity; ++i) ASSERT_TRUE(queue.Push(EngineEvent::AllNotesOffAt(0)));
    EXPECT_FALSE(queue.Push(EngineEvent::AllNotesOffAt(0)));
    EXPECT_TRUE(queue.Pop(event));
    EXPECT_TRUE(queue.Push(EngineEvent::AllNotesOffAt(0)));
}

}  // namespace
