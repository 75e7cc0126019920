/*
 * Checks the two buffers that one Fill call writes: buffer 0 has to reproduce the Sfmt19937
 * sequence exactly, while buffer 1 draws on a random source that the constructor lets a test
 * replace. Each test owns its generators and fills them before it compares samples.
 */
#include "engine/NoiseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool FailingSource(uint32_t*, size_t) { return false; }

TEST(NoiseGenerator, BufferZeroIsTheProgramSequenceScaledToMinusOneToOne) {
    NoiseGenerator noise;
    Sfmt19937 reference;
    noise.Fill(300);
    // A draw of 0 gives -1.0, 2^31 gives 0.0 and 2^32 - 1 ends just below 1.0. A double holds each
    // of these results exactly, so the comparison needs no tolerance.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(noise.Buffer(0)[i], reference.Next32() * 0x1p-31 - 1.0);
    noise.Fill(200);  // the next block continues the sequence
    for (int i = 0; i < 200; ++i) ASSERT_EQ(noise.Buffer(0)[i], reference.Next32() * 0x1p-31 - 1.0);
}

TEST(NoiseGenerator, ProgramSourceRepeatsAcrossInstancesAndSystemSourceDoesNot) {
    NoiseGenerator first;
    NoiseGenerator second;
    first.Fill(512);
    second.Fill(512);
    int sameA = 0, sameB = 0, sameAB = 0;
    for (int i = 0; i < 512; ++i) {
        sameA += first.Buffer(0)[i] == second.Buffer(0)[i];
        sameB += first.Buffer(1)[i] == second.Buffer(1)[i];
        sameAB += first.Buffer(0)[i] == first.Buffer(1)[i];
        ASSERT_GE(first.Buffer(1)[i], -1.0);
        ASSERT_LT(first.Buffer(1)[i], 1.0);
    }
    EXPECT_EQ(sameA, 512);
    // Independent 32-bit draws hardly ever coincide, so up to two chance matches in 512 are
    // tolerated.
    EXPECT_LT(sameB, 3);
    EXPECT_LT(sameAB, 3);
    EXPECT_FALSE(first.UsedFallback());
}

TEST(NoiseGenerator, FailingSystemSourceFallsBackToItsOwnStream) {
    RandomSource failing(&FailingSource);
    NoiseGenerator noise(&failing);
    noise.Fill(1024);
    EXPECT_TRUE(noise.UsedFallback());
    double mean = 0.0, energy = 0.0;
    int sameAsA = 0;
    for (int i = 0; i < 1024; ++i) {
        const double v = noise.Buffer(1)[i];
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 1.0);
        mean += v / 1024;
        energy += v * v / 1024;
        sameAsA += v == noise.Buffer(0)[i];
    }
    // The mean of 1024 uniform values scatters by about 0.577 / 32 = 0.018, so 0.1 leaves more
    // than five deviations.
    EXPECT_NEAR(mean, 0.0, 0.1);
    EXPECT_NEAR(energy, 1.0 / 3.0, 0.05);  // uniform on -1..1
    EXPECT_LT(sameAsA, 3);
}

TEST(NoiseGenerator, FrameCountsOutsideTheCapacityAreLimited) {
    NoiseGenerator noise;
    noise.Fill(0);
    noise.Fill(-5);
    EXPECT_EQ(noise.Buffer(0)[0], 0.0);  // nothing drawn yet
    noise.Fill(NoiseGenerator::kCapacity + 1000);
    EXPECT_NE(noise.Buffer(0)[NoiseGenerator::kCapacity - 1], 0.0);
    EXPECT_NE(noise.Buffer(1)[NoiseGenerator::kCapacity - 1], 0.0);
}

}  // namespace
