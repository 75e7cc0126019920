/*
 * Checks sample conversion, line routing, buffer sizing, message answers and the buffer-switch
 * stream against expected values worked out by hand. The conversion tests go through Convert,
 * which returns the raw output bytes, and Read, which turns them back into numbers. In the stream
 * tests a counting source feeds a staging buffer, and the stream plays it into plain vectors that
 * take the place of driver buffers. A run keeps one order: Prepare, AddOutput, Start, Switch,
 * StopRendering, EndBuffers, Release.
 */
#include "audio/AsioStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Allots 8 bytes per frame, the widest sample tested here, plus 8 spare bytes, and fills them all
// beforehand so that an untouched byte stays recognisable. Six frames of a 2-byte type give 56
// bytes: the first 12 are written and byte 12 must still hold the fill.
std::vector<std::uint8_t> Convert(AsioSampleType type, const std::vector<std::int16_t>& stereo, int line,
                                  std::uint8_t fill = 0xaa) {
    const int frames = static_cast<int>(stereo.size() / 2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(8) * frames + 8, fill);
    WriteAsioChannel(out.data(), type, stereo.data(), frames, line);
    return out;
}

// The index counts elements of T, not bytes. Copying with memcpy avoids the alignment and aliasing
// trouble of casting the byte pointer to T.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, int index) {
    T value;
    std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
    return value;
}

// Left and right differ in every frame; 0x1280 has the top bit of its low byte set.
const std::vector<std::int16_t> kStereo = {0, 7, 1, -1, -1, 32767, 32767, -32768, -32768, 0x1280, 0x1280, 3};

std::vector<std::int16_t> Channel(int line) {
    std::vector<std::int16_t> out;
    for (std::size_t i = line - 1; i < kStereo.size(); i += 2) out.push_back(kStereo[i]);
    return out;
}

struct TypeCase {
    AsioSampleType type;
    int bytes;
    double scale;  // output value = sample × scale in the type's own number format
};

// Integer scales are 2 to the power of the extra bits over 16: 18 bits give 4, 20 give 16, 24 give
// 256. The floating types map -32768 to -1.0. The order matters, because the 24-bit test picks
// entry 1 by its position.
const TypeCase kConverted[] = {
    {kAsioInt16Lsb, 2, 1.0},       {kAsioInt24Lsb, 3, 256.0},     {kAsioInt32Lsb, 4, 65536.0},
    {kAsioFloat32Lsb, 4, 1 / 32768.0}, {kAsioFloat64Lsb, 8, 1 / 32768.0}, {kAsioInt32Lsb16, 4, 1.0},
    {kAsioInt32Lsb18, 4, 4.0},     {kAsioInt32Lsb20, 4, 16.0},    {kAsioInt32Lsb24, 4, 256.0},
};

// A double holds every 32-bit integer and every float exactly, and the scales are powers of two,
// so callers can compare with EXPECT_EQ and need no tolerance.
double Read(const std::vector<std::uint8_t>& bytes, const TypeCase& c, int index) {
    switch (c.type) {
    case kAsioInt16Lsb: return At<std::int16_t>(bytes, index);
    case kAsioInt24Lsb: {
        const std::uint8_t* p = bytes.data() + 3 * index;
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        // Extends the sign of the 24-bit value by hand. Sample -1 is stored as 0xffff00 =
        // 16776960, and taking away 16777216 leaves -256, which is -1 × 256.
        if (v & 0x800000) v -= 0x1000000;
        return v;
    }
    case kAsioFloat32Lsb: return At<float>(bytes, index);
    case kAsioFloat64Lsb: return At<double>(bytes, index);
    default: return At<std::int32_t>(bytes, index);
    }
}

TEST(AsioConversionTest, EveryLittleEndianTypeCarriesTheChosenLineScaled) {
    for (const TypeCase& c : kConverted) {
        EXPECT_EQ(AsioSampleBytes(c.type), c.bytes) << c.type;
        for (int line : {1, 2}) {
            const auto out = Convert(c.type, kStereo, line);
            const auto expected = Channel(line);
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(Read(out, c, static_cast<int>(i)), expected[i] * c.scale)
                    << "type " << c.type << " line " << line << " frame " << i;
            // Nothing past the last frame.
            EXPECT_EQ(out[expected.size() * c.bytes], 0xaa) << c.type;
        }
    }
}

TEST(AsioConversionTest, LineZeroAndUnknownTypesLeaveTheBufferAlone) {
    for (const TypeCase& c : kConverted) {
        const auto out = Convert(c.type, kStereo, 0);
        EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0xaa)) << c.type;
        // A stored value outside 0..2 routes nowhere either.
        EXPECT_EQ(Convert(c.type, kStereo, 7), out) << c.type;
    }
    // The line and the frame count are valid here, so the type alone has to stop the write. A size
    // of 0 is how an unknown type is told from a known one.
    for (AsioSampleType unknown : {5, 12, 21, 28, -1}) {
        EXPECT_EQ(AsioSampleBytes(unknown), 0);
        const auto out = Convert(unknown, kStereo, 1);
        EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 0xaa)) << unknown;
    }
}

TEST(AsioConversionTest, BigEndianTypesAreSilenceWhateverTheLine) {
    const struct {
        AsioSampleType type;
        int bytes;
    } cases[] = {{kAsioInt16Msb, 2}, {kAsioInt24Msb, 3}, {kAsioInt32Msb, 4}, {kAsioFloat32Msb, 4},
                 {kAsioFloat64Msb, 8}, {kAsioInt32Msb16, 4}, {kAsioInt32Msb18, 4}, {kAsioInt32Msb20, 4},
                 {kAsioInt32Msb24, 4}};
    const int frames = static_cast<int>(kStereo.size() / 2);
    for (const auto& c : cases) {
        EXPECT_EQ(AsioSampleBytes(c.type), c.bytes);
        for (int line : {0, 1, 2}) {
            const auto out = Convert(c.type, kStereo, line);
            for (int i = 0; i < c.bytes * frames; ++i) ASSERT_EQ(out[i], 0) << c.type;
            EXPECT_EQ(out[c.bytes * frames], 0xaa) << c.type;
        }
    }
}

TEST(AsioConversionTest, TwentyFourBitIsAPlainShiftForEverySample) {
    std::vector<std::int16_t> stereo;
    // The counter is an int because a 16-bit one could never exceed 32767, and the loop would not
    // end.
    for (int v = -32768; v <= 32767; ++v) {
        stereo.push_back(static_cast<std::int16_t>(v));
        stereo.push_back(0);
    }
    const auto out = Convert(kAsioInt24Lsb, stereo, 1);
    // Frame i holds sample i - 32768, so frame 0 must read -32768 × 256 = -8388608, the lowest
    // 24-bit value. Entry 1 of the table is the 24-bit type.
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(Read(out, kConverted[1], i), (i - 32768) * 256.0) << "sample " << (i - 32768);
}

TEST(AsioLineMapTest, StoresOnlyRoutesAndStepsThroughThem) {
    AsioLineMap lines;
    // Values other than 0, 1 and 2 are stored as 0, so 7 and -1 both read back as no route.
    lines.Set(0, 7);
    lines.Set(1, -1);
    lines.Set(2, 2);
    lines.Set(64, 1);  // past the map: ignored
    EXPECT_EQ(lines[0], 0);
    EXPECT_EQ(lines[1], 0);
    EXPECT_EQ(lines[2], 2);
    EXPECT_EQ(lines[64], 0);
    EXPECT_STREQ(AsioLineText(lines[0]), L"-");
    EXPECT_STREQ(AsioLineText(7), L"-");
    // Entry 3 was never set and starts at 0, so the steps run 1, 2, 0 and back to 1. The copy
    // checked below relies on the cycle ending at 1.
    const int steps[] = {1, 2, 0, 1};
    for (int expected : steps) EXPECT_EQ(lines.Advance(3), expected);
    EXPECT_STREQ(AsioLineText(1), L"L");
    EXPECT_STREQ(AsioLineText(2), L"R");
    AsioLineMap copy(lines);
    EXPECT_EQ(copy[2], 2);
    EXPECT_EQ(copy[3], 1);
}

// A playable case needs the larger of maximum and preferred, cut to 8192, plus one block: a
// maximum of 100 under a preferred 256 gives 256 + 128 = 384. A capacity of 0 means refused, as
// for a preferred size of 16384, 0 or -5, or a block of 0.
TEST(AsioBufferSizeTest, PreferredSizesThatCannotPlayAreRefused) {
    const struct {
        AsioBufferSizes sizes;
        int block;
        int capacity;
    } cases[] = {
        {{64, 2048, 256, -1}, 128, 2048 + 128},
        {{64, 100, 256, -1}, 128, 256 + 128},       // maximum below preferred
        {{64, 1 << 20, 512, -1}, 128, 8192 + 128},  // an absurd maximum is not allocated
        {{64, 8192, 8192, -1}, 8192, 8192 + 8192},
        {{64, 20000, 16384, -1}, 128, 0},
        {{0, 2048, 0, -1}, 128, 0},
        {{0, 2048, -5, -1}, 128, 0},
        {{64, 2048, 256, -1}, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsioStagingCapacity(c.sizes, c.block), c.capacity) << c.sizes.preferred << " " << c.block;
}

// Selector 1 is tried with ten values because its answer depends on the value. Values 8 and 10 get
// 1 there, yet 8 and 10 sent as selectors get 0.
TEST(AsioMessageTest, AnswersAsTheHostSupports) {
    const struct {
        std::int32_t selector, value, answer;
    } cases[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1}, {1, 9, 0},
                 {1, 10, 1}, {1, 1, 0}, {2, 0, 2}, {3, 0, 1}, {4, 256, 0}, {5, 0, 1}, {6, 0, 1},
                 {7, 0, 1}, {8, 0, 0}, {10, 0, 0}, {99, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AsioMessageAnswer(c.selector, c.value), c.answer) << c.selector << "/" << c.value;
}

// Numbers every rendered frame 1, 2, 3 ... on both channels (the right one negated), so the
// output shows whether frames were lost, repeated or reordered across buffer switches.
struct CountingSource {
    int calls = 0;
    int maxFrames = 0;
    // Starts at 1 so that the first frame differs from silence.
    std::int16_t next = 1;
    // Static, so that it can be passed as a plain function pointer, with the object itself
    // travelling in the context argument.
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<CountingSource*>(context);
        ++self->calls;
        self->maxFrames = std::max(self->maxFrames, frames);
        for (int i = 0; i < frames; ++i) {
            destination[2 * i] = self->next;
            destination[2 * i + 1] = static_cast<std::int16_t>(-self->next);
            ++self->next;
        }
        return frames;
    }
};

// The parameter pair is the preferred buffer size and the render block size. The members are
// declared in the order they depend on each other, so the stream is destroyed before the staging
// buffer, and that before the source.
class AsioStreamTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    CountingSource source;
    StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
    AsioStream stream{staging};
    AsioLineMap lines;
};

TEST_P(AsioStreamTest, SwitchesPlayEveryFrameOnceInOrderOnTheMappedOutputs) {
    const int preferred = GetParam().first;
    const int block = GetParam().second;
    // Output 0 takes the left line, output 1 the right and output 2 none, so the third pair of
    // halves must keep its 99s.
    lines.Set(0, 1);
    lines.Set(1, 2);
    lines.Set(2, 0);
    AsioBufferSizes sizes{preferred, preferred, preferred, 0};
    const int capacity = AsioStagingCapacity(sizes, block);
    ASSERT_TRUE(stream.Prepare(block, preferred, capacity, &lines));
    std::vector<std::int16_t> halves[3][2];
    for (auto& output : halves)
        for (auto& half : output) half.assign(preferred, 99);
    for (int k = 0; k < 3; ++k) stream.AddOutput(halves[k][0].data(), halves[k][1].data(), kAsioInt16Lsb);
    stream.Start();
    int expected = 1;
    for (int n = 0; n < 20; ++n) {
        // Adding 14 leaves the low bit as it was: n = 0 passes 14 and fills half 0, n = 1 passes
        // 15 and fills half 1.
        stream.Switch(n + 2 * 7, nullptr);  // only the low bit picks the half
        const int half = n & 1;
        for (int i = 0; i < preferred; ++i, ++expected) {
            // The count wraps like the 16-bit samples it is written into.
            ASSERT_EQ(halves[0][half][i], static_cast<std::int16_t>(expected)) << "switch " << n;
            ASSERT_EQ(halves[1][half][i], static_cast<std::int16_t>(-static_cast<std::int16_t>(expected)))
                << "switch " << n;
        }
        EXPECT_EQ(halves[2][half], std::vector<std::int16_t>(preferred, 99));
        EXPECT_LE(stream.Leftover(), capacity);
        // Frames must remain staged after each switch, even when the buffer is a whole number of
        // blocks, as with 256 over 128.
        EXPECT_GT(stream.Leftover(), 0);
    }
    // The source must not be asked for the whole staging capacity at once: with 64 and 512 the
    // capacity is 576, but one call may ask for at most 512.
    EXPECT_LE(source.maxFrames, std::max(preferred, block));
    stream.StopRendering();
    stream.EndBuffers();
    stream.Release();
}

// The pairs cover a buffer of two whole blocks, one that does not divide evenly, eight switches to
// a block, the largest size and the smallest. At 8192 the 20 switches play 163840 frames, which
// also carries the count past the 16-bit range.
INSTANTIATE_TEST_SUITE_P(SizesAndBlocks, AsioStreamTest,
                         ::testing::Values(std::make_pair(256, 128), std::make_pair(100, 128),
                                           std::make_pair(64, 512), std::make_pair(8192, 8192),
                                           std::make_pair(1, 1)));

TEST(AsioStreamLateTest, ASwitchAfterStopWritesSilenceAndAfterDisposalTouchesNothing) {
    CountingSource source;
    StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
    AsioStream stream{staging};
    AsioLineMap lines;
    lines.Set(0, 1);
    ASSERT_TRUE(stream.Prepare(64, 32, AsioStagingCapacity({32, 32, 32, 0}, 64), &lines));
    // The marker 5 cannot be mistaken for output: the first frame is 1, scaled to 65536, and
    // silence is 0.
    std::vector<std::int32_t> halves[2] = {std::vector<std::int32_t>(32, 5), std::vector<std::int32_t>(32, 5)};
    stream.AddOutput(halves[0].data(), halves[1].data(), kAsioInt32Lsb);
    stream.Start();
    stream.Switch(0, nullptr);
    const int callsWhilePlaying = source.calls;
    EXPECT_NE(halves[0][0], 5);
    stream.StopRendering();
    stream.Switch(1, nullptr);
    EXPECT_EQ(halves[1], std::vector<std::int32_t>(32, 0));
    // An unchanged call count shows that the silence was written without asking the source for
    // more frames.
    EXPECT_EQ(source.calls, callsWhilePlaying);
    EXPECT_TRUE(stream.Idle());
    stream.EndBuffers();
    stream.Release();
    halves[0].assign(32, 5);
    stream.Switch(0, nullptr);  // the storage is gone: nothing may be read or written
    EXPECT_EQ(halves[0], std::vector<std::int32_t>(32, 5));
    EXPECT_EQ(source.calls, callsWhilePlaying);
}

}  // namespace

namespace {

// A driver thread switching as fast as it can while the GUI thread ends the run the way close
// does: once the stream is idle after each flag, nothing may touch the staging storage or the
// buffers again (AddressSanitizer sees a use after the release; ThreadSanitizer a race).
TEST(AsioStreamConcurrency, SwitchesAfterTheRunEndsNeverTouchReleasedStorage) {
    // A race depends on timing, so the run is repeated, each time with a new source, staging
    // buffer and stream.
    for (int round = 0; round < 20; ++round) {
        CountingSource source;
        StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
        AsioStream stream{staging};
        AsioLineMap lines;
        lines.Set(0, 1);
        // Held on the heap so that the test can free the buffers while the driver thread is still
        // switching. A late write then lands in freed memory, where the sanitizers can see it.
        auto halves = std::make_unique<std::vector<std::int16_t>[]>(2);
        halves[0].assign(64, 0);
        halves[1].assign(64, 0);
        ASSERT_TRUE(stream.Prepare(32, 64, AsioStagingCapacity({64, 64, 64, 0}, 32), &lines));
        stream.AddOutput(halves[0].data(), halves[1].data(), kAsioInt16Lsb);
        stream.Start();
        std::atomic<bool> driverRuns{true};
        std::atomic<int> switches{0};
        // The lambda captures the locals of this round by reference, so the thread must be joined
        // before the round ends.
        std::thread driver([&] {
            for (std::int32_t index = 0; driverRuns.load(); ++index) {
                stream.Switch(index, nullptr);
                switches.fetch_add(1);
            }
        });
        while (switches.load() < 10) std::this_thread::yield();
        // A switch that began before the flag was set may still be using the storage, hence the
        // wait for idle after this flag and again after EndBuffers. Releasing before those waits
        // could free memory in use.
        stream.StopRendering();
        while (!stream.Idle()) std::this_thread::yield();
        stream.EndBuffers();
        while (!stream.Idle()) std::this_thread::yield();
        stream.Release();
        halves.reset();  // the driver's buffers are disposed of
        // Only the first of the ten further switches can have begun before this count was read, so
        // at least nine run entirely after the buffers were freed.
        const int before = switches.load();
        while (switches.load() < before + 10) std::this_thread::yield();
        driverRuns.store(false);
        driver.join();
    }
}

}  // namespace
