#include "engine/RandomSource.h"

#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The sound of the first instrument: its metallic start phases and the second noise buffer come
// from the engine's random source, the system's unless the engine is given a seed.
std::vector<std::int16_t> RenderRandomSounds(Engine& engine, Kit& kit) {
    KitMixer& mixer = engine.Mixer();
    mixer.RefreshInstrument(*kit.Voice(0), 0);
    mixer.AttachKit(&kit);
    mixer.Enable();
    mixer.NoteOn(0, 127);
    std::vector<std::int16_t> samples(2 * 4096);
    mixer.Render(samples.data(), 4096);
    return samples;
}

std::vector<std::int16_t> RenderRandomSounds(Kit& kit, bool seeded, std::uint64_t seed) {
    auto engine = seeded ? std::make_unique<Engine>(RandomSource::Seed{seed}) : std::make_unique<Engine>();
    return RenderRandomSounds(*engine, kit);
}

bool FailingSource(std::uint32_t*, std::size_t) { return false; }

}  // namespace

TEST(RandomSource, TheSameSeedGivesTheSameNoiseAndMetallicSound) {
    Kit kit;
    initDefaultKit(kit);
    for (const OscillatorType type : {OSC_METALLIC, OSC_WN2}) {
        kit.Voice(0)->Partial(0)->m_type = type;
        const std::vector<std::int16_t> first = RenderRandomSounds(kit, true, 1);
        ASSERT_NE(first, std::vector<std::int16_t>(first.size(), 0)) << type;
        EXPECT_EQ(RenderRandomSounds(kit, true, 1), first) << type;
        EXPECT_NE(RenderRandomSounds(kit, true, 2), first) << type;
        EXPECT_NE(RenderRandomSounds(kit, false, 0), RenderRandomSounds(kit, false, 0)) << type;
    }
}

// Two engines seeded alike play alike however their renders interleave: neither reads the
// other's sequence.
TEST(RandomSource, EachEngineHasASequenceOfItsOwn) {
    Kit kit;
    initDefaultKit(kit);
    kit.Voice(0)->Partial(0)->m_type = OSC_METALLIC;
    const std::vector<std::int16_t> alone = RenderRandomSounds(kit, true, 7);
    Engine first(RandomSource::Seed{7});
    Engine second(RandomSource::Seed{7});
    Engine other(RandomSource::Seed{8});
    const std::vector<std::int16_t> a = RenderRandomSounds(first, kit);
    RenderRandomSounds(other, kit);
    const std::vector<std::int16_t> b = RenderRandomSounds(second, kit);
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

TEST(RandomSource, SeededWordsFollowTheSplitMixSequenceAcrossReads) {
    RandomSource source(RandomSource::Seed{5});
    std::uint32_t words[5] = {};
    ASSERT_TRUE(source.Read(words, 2));
    ASSERT_TRUE(source.Read(words + 2, 3));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(words[i], MixedWord(5 + (i + 1) * kMixedWordStep)) << i;
}

// A failing source reports the failure to Read, and ReadOrFallback still gives words that change
// from call to call.
TEST(RandomSource, AFailingSourceFallsBackToItsOwnCounter) {
    RandomSource failing(&FailingSource);
    std::uint32_t words[4] = {};
    EXPECT_FALSE(failing.Read(words, 4));
    std::uint32_t first[4] = {}, second[4] = {};
    failing.ReadOrFallback(first, 4);
    failing.ReadOrFallback(second, 4);
    int same = 0;
    for (int i = 0; i < 4; ++i) same += first[i] == second[i];
    EXPECT_LT(same, 2);
    EXPECT_NE(first[0], first[1]);
}
