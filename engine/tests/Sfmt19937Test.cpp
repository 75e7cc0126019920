/*
 * Compares the generator's 32-bit outputs with a stored reference list and its scalar and vector
 * regeneration with each other. The parameterised tests run once per regeneration mode, and those
 * reading the list first require exactly 1000 values. The sequence depends on the key and on the
 * number of values drawn, so each comparison starts from a new or reseeded generator.
 */
#include "engine/Sfmt19937.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// Reading stops at the first failed extraction. A file that cannot be opened therefore gives an
// empty list, which the callers catch by asserting the size; without that their loops would pass
// without comparing anything.
std::vector<uint32_t> ReferenceOutputs() {
    std::ifstream in(std::string(VANDRA_SOURCE_DIR) + "/engine/tests/data/sfmt19937-init-by-array-1000.txt");
    std::vector<uint32_t> values;
    unsigned long value = 0;
    while (in >> value) values.push_back(static_cast<uint32_t>(value));
    return values;
}

class Sfmt19937Reference : public ::testing::TestWithParam<Sfmt19937::Regeneration> {};

TEST_P(Sfmt19937Reference, MatchesTheFirstThousandOutputsOfTheProgramKey) {
    // Only the explicit Vector mode is skipped; Automatic still has to match the reference in a
    // build without SSE2.
    if (GetParam() == Sfmt19937::Regeneration::Vector && !Sfmt19937::VectorRegenerationAvailable())
        GTEST_SKIP() << "this build has no SSE2 regeneration";
    const std::vector<uint32_t> expected = ReferenceOutputs();
    ASSERT_EQ(expected.size(), 1000u);
    Sfmt19937 generator(GetParam());
    // The state holds 624 words, so 1000 outputs also reach into the second regeneration.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(generator.Next32(), expected[i]) << "output " << i;
}

TEST_P(Sfmt19937Reference, ReseedingWithTheSameKeyRestartsTheSequence) {
    Sfmt19937 generator(GetParam());
    const uint32_t first = generator.Next32();
    for (int i = 0; i < 5000; ++i) generator.Next32();
    // A new generator is already seeded with this key, so the first output must come back however
    // far the state has advanced.
    generator.InitByArray(Sfmt19937::kProgramKey, 4);
    EXPECT_EQ(generator.Next32(), first);
}

// Inside larger objects the generator may lie at any multiple of 4 bytes (a large object from new
// on 32-bit Windows is only 8-byte aligned); the vector regeneration still gives the reference.
TEST_P(Sfmt19937Reference, MatchesTheReferenceAtAnyFourByteBoundary) {
    const std::vector<uint32_t> expected = ReferenceOutputs();
    ASSERT_EQ(expected.size(), 1000u);
    // The 16 spare bytes leave room for the largest offset, 12, and the aligned base ensures that
    // none of the three offsets falls on a 16-byte boundary.
    alignas(16) unsigned char room[sizeof(Sfmt19937) + 16];
    for (std::size_t offset : {4u, 8u, 12u}) {
        Sfmt19937* generator = new (room + offset) Sfmt19937(GetParam());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(generator->Next32(), expected[i]) << "offset " << offset << ", output " << i;
        // Placement new does not own the storage, so the object is destroyed by hand before the
        // next one is built over it.
        generator->~Sfmt19937();
    }
}

INSTANTIATE_TEST_SUITE_P(BothRegenerations, Sfmt19937Reference,
                         ::testing::Values(Sfmt19937::Regeneration::Scalar, Sfmt19937::Regeneration::Vector,
                                           Sfmt19937::Regeneration::Automatic));

TEST(Sfmt19937, ScalarAndVectorAgreeOverManyRegenerationsAndOtherKeys) {
    if (!Sfmt19937::VectorRegenerationAvailable()) GTEST_SKIP() << "this build has no SSE2 regeneration";
    Sfmt19937 scalar(Sfmt19937::Regeneration::Scalar);
    Sfmt19937 vector(Sfmt19937::Regeneration::Vector);
    ASSERT_FALSE(scalar.UsesVectorRegeneration());
    ASSERT_TRUE(vector.UsesVectorRegeneration());
    const uint32_t key[7] = {1, 2, 3, 0xFFFFFFFFU, 5, 6, 7};
    scalar.InitByArray(key, 7);
    vector.InitByArray(key, 7);
    // 624 × 20 = 12480 outputs compare twenty full regenerations.
    for (int i = 0; i < 624 * 20; ++i) ASSERT_EQ(scalar.Next32(), vector.Next32()) << "output " << i;
}

TEST(Sfmt19937, DifferentKeysGiveDifferentSequences) {
    Sfmt19937 a;
    Sfmt19937 b;
    const uint32_t key[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF1};
    b.InitByArray(key, 4);
    int equal = 0;
    for (int i = 0; i < 1000; ++i) equal += a.Next32() == b.Next32();
    // Unrelated sequences can agree by chance, at odds of one in 2^32 per output, so a few matches
    // are tolerated.
    EXPECT_LT(equal, 3);
}

}  // namespace
