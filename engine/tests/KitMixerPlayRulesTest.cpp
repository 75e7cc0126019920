// The slots' play rules as they are heard through the mixer: choke groups, the trigger modes
// (one shot, gate, mono) and the slots' polyphony. (That the default rules sound as the engine
// always did is pinned by a checksum in RenderChecksumTest.)
#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "model/DefaultKit.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kCall = 128;

// Renders frames of the kit from a fresh seeded mixer in calls of kCall frames, each with the
// events (frames counted from the start, in order) that fall into it; the left channel (the
// test voices sit in the middle).
std::vector<float> RenderEvents(Kit& kit, const std::vector<EngineEvent>& events, int frames) {
    auto engine = std::make_unique<Engine>(RandomSource::Seed{31});
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(&kit);
    mixer.Enable();
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    std::vector<EngineEvent> call;
    std::size_t next = 0;
    for (int done = 0; done < frames; done += kCall) {
        const int n = std::min(kCall, frames - done);
        call.clear();
        for (; next < events.size() && events[next].frame < done + n; ++next) {
            call.push_back(events[next]);
            call.back().frame -= done;
        }
        mixer.Render(left.data() + done, right.data() + done, n, call.data(), static_cast<int>(call.size()));
    }
    return left;
}

double Rms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

// Whether a and b hold the same samples from `from` on.
bool SameFrom(const std::vector<float>& a, const std::vector<float>& b, int from) {
    return std::equal(a.begin() + from, a.end(), b.begin() + from);
}

// Whether a and b hold the same samples in [from, to).
bool Same(const std::vector<float>& a, const std::vector<float>& b, int from, int to) {
    return std::equal(a.begin() + from, a.begin() + to, b.begin() + from);
}

// Slot 0 and 1: the default saw held until a note-off (then a 50 ms release), at two pitches. The saw reads no random start phases and no noise, so each note sounds the same
// whatever else plays.
std::unique_ptr<Kit> SawKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    for (int slot = 0; slot < 2; ++slot) {
        PartialParam& p = kit->Voice(slot)->m_partialParam1;
        p.m_vcaParam.m_envParam.m_controlPoints.SetPoints(
            {MakePoint(0, 1.0), MakePoint(441, 0.8, 1), MakePoint(441 + 2205, 0.00001, 0, 2205)});
        p.gNoteNo = 48 + 7 * slot;
    }
    return kit;
}

PlayRules RulesOf(TriggerMode trigger, int polyphony = PlayRules::kMaxPolyphony, int chokeGroup = 0,
                  int chokeMs = PlayRules::kDefaultChokeMs) {
    PlayRules rules;
    rules.trigger = trigger;
    rules.polyphony = polyphony;
    rules.chokeGroup = chokeGroup;
    rules.chokeMs = chokeMs;
    return rules;
}

int SamplesOf(int ms) { return ms * kEngineRate / 1000; }

// Two hits of slot 0, 100 ms apart, then two note-offs 200 ms apart. One shot: the note-offs
// change nothing (the notes sound on after them as without them). Gate: both notes sound
// together, the first note-off releases the first note (then the second is heard alone), the
// second note-off the second: silence once the releases are over. Mono: the second hit fades
// the first over the slot's choke time, after which only the second is heard; the first
// note-off releases it as gate does.
TEST(KitMixerPlayRules, EachTriggerModeIsHeard) {
    constexpr int kSecond = 4410, kOff = 13230, kOff2 = kOff + 8820, kFrames = kOff2 + 8000;
    constexpr int kRelease = 2205 + 128;  // the release and the envelope's last step
    const std::vector<EngineEvent> hits = {EngineEvent::NoteOnAt(0, 0, 100), EngineEvent::NoteOnAt(kSecond, 0, 100)};
    std::vector<EngineEvent> withOffs = hits;
    withOffs.push_back(EngineEvent::NoteOffAt(kOff, 0));
    withOffs.push_back(EngineEvent::NoteOffAt(kOff2, 0));
    const std::vector<EngineEvent> secondAlone = {EngineEvent::NoteOnAt(kSecond, 0, 100)};
    const struct {
        TriggerMode mode;
        bool onlySecondHeard;    // after the choke time, until the first note-off
        bool secondAfterFirstOff;  // only the second note heard after the first note-off
        bool soundsAfterOffs;
    } cases[] = {
        {TriggerMode::OneShot, false, false, true},
        {TriggerMode::Gate, false, true, false},
        {TriggerMode::Mono, true, false, false},
    };
    for (const auto& c : cases) {
        const int mode = static_cast<int>(c.mode);
        auto kit = SawKit();
        kit->m_slots[0].SetRules(RulesOf(c.mode, PlayRules::kMaxPolyphony, 0, 20));
        const std::vector<float> played = RenderEvents(*kit, withOffs, kFrames);
        const std::vector<float> noOffs = RenderEvents(*kit, hits, kFrames);
        const std::vector<float> second = RenderEvents(*kit, secondAlone, kFrames);
        ASSERT_GT(Rms(played, kSecond - 441, kSecond), 0.05) << mode;
        const int chokeEnd = kSecond + SamplesOf(20);
        EXPECT_EQ(Same(played, second, chokeEnd, kOff), c.onlySecondHeard) << mode;
        // During the fade (or for good) the first note is still heard.
        EXPECT_FALSE(Same(played, second, kSecond, chokeEnd - 1)) << mode;
        EXPECT_EQ(Same(played, second, kOff + kRelease, kOff2), c.secondAfterFirstOff) << mode;
        EXPECT_EQ(Rms(played, kFrames - 2000, kFrames) > 0.01, c.soundsAfterOffs) << mode;
        EXPECT_EQ(Rms(played, kFrames - 2000, kFrames), c.soundsAfterOffs ? Rms(noOffs, kFrames - 2000, kFrames) : 0.0)
            << mode;
        EXPECT_EQ(SameFrom(played, noOffs, 0), c.mode == TriggerMode::OneShot) << mode;
    }
}

// Four hits of slot 0, 50 ms apart, with the slot's polyphony 1 to 16: once the last hit's
// fades are over, what is heard is the last `polyphony` hits alone.
TEST(KitMixerPlayRules, APolyphonyKeepsTheSlotsNewestNotes) {
    constexpr int kApart = 2205, kHits = 4, kFrames = kHits * kApart + 8000;
    std::vector<EngineEvent> all;
    for (int k = 0; k < kHits; ++k) all.push_back(EngineEvent::NoteOnAt(k * kApart, 0, 100));
    for (int polyphony : {1, 2, 3, 4, 16}) {
        auto kit = SawKit();
        kit->m_slots[0].SetRules(RulesOf(TriggerMode::Gate, polyphony, 0, 5));
        const std::vector<float> played = RenderEvents(*kit, all, kFrames);
        const int kept = std::min(polyphony, kHits);
        const std::vector<EngineEvent> newest(all.end() - kept, all.end());
        const std::vector<float> alone = RenderEvents(*kit, newest, kFrames);
        const int last = (kHits - 1) * kApart;
        EXPECT_TRUE(SameFrom(played, alone, last + SamplesOf(5))) << "polyphony " << polyphony;
        if (kept < kHits) {
            EXPECT_FALSE(SameFrom(played, alone, last)) << "polyphony " << polyphony << ": the oldest fades, not cut";
        }
    }
}

// Slots 0 and 1 in one choke group, slot 2 in another: a hit of slot 1 fades slot 0's note over
// slot 1's choke time (slot 0's own is 500 ms) and leaves slot 2 sounding. Slot 1 is silent (its
// level is 0), so after the fade the mix is slot 2's note alone.
TEST(KitMixerPlayRules, AChokeGroupFadesTheOtherSlotsOfItsGroupOverTheChokingSlotsTime) {
    constexpr int kChoke = 8820, kFrames = kChoke + 6000;
    for (int chokeMs : {1, 10, 60}) {
        auto kit = SawKit();
        copyVoice(*kit->Voice(2), *kit->Voice(0));
        kit->Voice(2)->m_partialParam1.gNoteNo = 60;
        kit->m_slots[0].SetRules(RulesOf(TriggerMode::Gate, 16, 4, 500));
        kit->m_slots[1].SetRules(RulesOf(TriggerMode::Gate, 16, 4, chokeMs));
        kit->m_slots[2].SetRules(RulesOf(TriggerMode::Gate, 16, 5, 10));
        kit->m_slots[1].level.store(0.0);
        const std::vector<EngineEvent> both = {EngineEvent::NoteOnAt(0, 0, 100), EngineEvent::NoteOnAt(0, 2, 100)};
        std::vector<EngineEvent> choked = both;
        choked.push_back(EngineEvent::NoteOnAt(kChoke, 1, 100));
        const std::vector<float> mix = RenderEvents(*kit, choked, kFrames);
        const std::vector<float> unchoked = RenderEvents(*kit, both, kFrames);
        const std::vector<float> slot2 = RenderEvents(*kit, {EngineEvent::NoteOnAt(0, 2, 100)}, kFrames);
        const int end = kChoke + SamplesOf(chokeMs);
        EXPECT_TRUE(std::equal(mix.begin(), mix.begin() + kChoke, unchoked.begin())) << chokeMs << " ms";
        EXPECT_FALSE(std::equal(mix.begin() + kChoke, mix.begin() + end, slot2.begin() + kChoke)) << chokeMs << " ms";
        EXPECT_TRUE(SameFrom(mix, slot2, end)) << chokeMs << " ms";
    }
}

// Every slot in one choke group with the longest choke time, and a note-on every frame: each
// hit chokes the note before it, so the choked notes pile up. They keep their places among the
// sounding notes, the oldest of them are stolen as the pool fills (and end within 5 ms), and no
// note-on is dropped: the newest note is the one left once the fades are over.
TEST(KitMixerPlayRules, ManyChokeFadesKeepThePoolsPlacesAndStealing) {
    auto kit = SawKit();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slot > 1) copyVoice(*kit->Voice(slot), *kit->Voice(0));
        kit->m_slots[slot].SetRules(RulesOf(TriggerMode::Gate, 16, 1, PlayRules::kMaxChokeMs));
    }
    auto engine = std::make_unique<Engine>(RandomSource::Seed{5});
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(kit.get());
    mixer.Enable();
    constexpr int kHits = 300;
    std::vector<EngineEvent> hits;
    for (int n = 0; n < kHits; ++n) hits.push_back(EngineEvent::NoteOnAt(n, n % kSlotCount, 100));
    std::vector<float> left(kHits), right(kHits);
    mixer.Render(left.data(), right.data(), kHits, hits.data(), kHits);
    // 256 sounding (255 of them choked), and the 44 stolen ones still fading: none dropped.
    EXPECT_EQ(mixer.ActiveNoteCount(), kHits);
    std::vector<float> more(kCall), moreRight(kCall);
    for (int done = 0; done < 300; done += kCall) mixer.Render(more.data(), moreRight.data(), kCall);
    EXPECT_EQ(mixer.ActiveNoteCount(), KitMixer::kNotePoolCapacity);
    for (int done = 0; done < SamplesOf(PlayRules::kMaxChokeMs); done += kCall)
        mixer.Render(more.data(), moreRight.data(), kCall);
    EXPECT_EQ(mixer.ActiveNoteCount(), 1);
    // The note left is the last hit's (slot 299 % 16 = 11): a note-off of slot 11 ends it.
    const EngineEvent off = EngineEvent::NoteOffAt(0, (kHits - 1) % kSlotCount);
    mixer.Render(more.data(), moreRight.data(), kCall, &off, 1);
    for (int done = 0; done < 4000; done += kCall) mixer.Render(more.data(), moreRight.data(), kCall);
    EXPECT_EQ(mixer.ActiveNoteCount(), 0);
}

thread_local bool t_rendering = false;

// The play rules' paths inside the render call (a choke group, mono, polyphony, one shot and
// note-offs of each trigger mode, chokes of notes that are stolen later) allocate and free
// nothing.
TEST(KitMixerPlayRules, ThePlayRulesInsideTheRenderCallAllocateNothing) {
    auto kit = SawKit();
    for (int slot = 2; slot < kSlotCount; ++slot) copyVoice(*kit->Voice(slot), *kit->Voice(0));
    kit->m_slots[0].SetRules(RulesOf(TriggerMode::Gate, 16, 2, 3));
    kit->m_slots[1].SetRules(RulesOf(TriggerMode::OneShot, 16, 2, 50));
    kit->m_slots[2].SetRules(RulesOf(TriggerMode::Mono, 16, 0, 7));
    kit->m_slots[3].SetRules(RulesOf(TriggerMode::Gate, 2, 0, 1));
    auto engine = std::make_unique<Engine>(RandomSource::Seed{6});
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(kit.get());
    mixer.Enable();
    std::vector<EngineEvent> events;
    for (int n = 0; n < 600; ++n) {
        events.push_back(EngineEvent::NoteOnAt(n / 5, n % 5, 100));
        if (n % 7 == 0) events.push_back(EngineEvent::NoteOffAt(n / 5, n % 4));
    }
    std::vector<float> left(kCall), right(kCall);
    AllocationWatch watch([](const void*) { return t_rendering; }, nullptr);
    t_rendering = true;
    mixer.Render(left.data(), right.data(), kCall, events.data(), static_cast<int>(events.size()));
    for (int b = 0; b < 200; ++b) {
        const EngineEvent again[] = {EngineEvent::NoteOnAt(3, b % 5, 90), EngineEvent::NoteOffAt(60, b % 4)};
        mixer.Render(left.data(), right.data(), kCall, again, 2);
    }
    t_rendering = false;
    EXPECT_GT(mixer.ActiveNoteCount(), 0);
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Releases(), 0);
}

}  // namespace
