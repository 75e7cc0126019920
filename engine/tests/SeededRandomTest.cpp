#include "engine/SeededRandom.h"

#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The sound of the first instrument: its metallic start phases and the second noise buffer come
// from the system's random source unless the engine is given another.
std::vector<std::int16_t> RenderRandomSounds(Kit& kit, bool seeded, std::uint64_t seed) {
    if (seeded) SeedRandomSource(seed);
    Engine engine(seeded ? &ReadSeededRandom : nullptr);
    KitMixer& mixer = engine.Mixer();
    mixer.RefreshInstrument(*kit.Voice(0), 0);
    mixer.AttachKit(&kit);
    mixer.Enable();
    mixer.NoteOn(0, 127);
    std::vector<std::int16_t> samples(2 * 4096);
    mixer.Render(samples.data(), 4096);
    return samples;
}

}  // namespace

TEST(SeededRandom, TheSameSeedGivesTheSameNoiseAndMetallicSound) {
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
