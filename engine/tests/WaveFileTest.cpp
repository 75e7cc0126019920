/*
 * Checks the writing of WAV files byte by byte, both for floating-point captures, which are
 * normalised to half scale, and for 16-bit frames, which are written unchanged. The tests write
 * into a temporary folder, read the whole file back and decode the fields at fixed offsets behind
 * a 46-byte header. They also check that a failed write leaves no temporary file behind, and that
 * saving a capture tells the user how it ended.
 */
#include "engine/WaveCapture.h"
#include "engine/WaveFile.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The header takes 12 bytes for RIFF and WAVE, 26 for the format chunk and 8 for the data chunk's
// head, so sample 1 starts at byte 48. The low byte comes first, and the cast restores the sign:
// 0x01 0xC0 reads as 0xC001, which is -16383.
int Sample16(const std::vector<unsigned char>& bytes, std::size_t index) {
    const std::size_t at = 46 + 2 * index;
    return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

class WaveFileTest : public ::testing::Test {
protected:
    // The export only points at the caller's samples, so the vector must outlive it. The fields
    // left at their defaults describe mono, 16 bits and 44100 Hz.
    WaveExport Export(const std::vector<double>& samples) const {
        WaveExport wave;
        wave.m_sampleCount = static_cast<std::int32_t>(samples.size());
        wave.m_samples = samples.data();
        return wave;
    }

    TemporaryFolder temporary{"vandra-wave"};
    // Must stay below temporary, because members are initialised in the order of their
    // declaration.
    const fs::path folder = temporary.Root();
};

TEST_F(WaveFileTest, TheCaptureExportHasTheExactRiffLayout) {
    // The header sizes below depend on the full capture length: 88200 samples of 2 bytes are
    // 176400 data bytes.
    std::vector<double> samples(kCaptureLength, 0.0);
    samples[0] = 0.4;
    samples[1] = -0.8;
    samples[2] = 0.2;
    const fs::path file = folder / "capture.wav";
    ASSERT_EQ(WriteWave(Export(samples), file), kWaveOk);

    const std::vector<unsigned char> bytes = ReadAll(file);
    const unsigned char header[46] = {
        'R', 'I', 'F', 'F', 0x36, 0xB1, 0x02, 0x00,  // 176438 = 4 + 26 + 8 + 176400
        'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
        1, 0,                    // PCM
        1, 0,                    // mono
        0x44, 0xAC, 0x00, 0x00,  // 44100 Hz
        0x88, 0x58, 0x01, 0x00,  // 88200 bytes per second
        2, 0, 16, 0,             // block align, bits per sample
        0, 0,                    // extra size
        'd', 'a', 't', 'a', 0x10, 0xB1, 0x02, 0x00,  // 176400 data bytes
    };
    ASSERT_EQ(bytes.size(), 46u + 176400u);
    EXPECT_TRUE(std::equal(header, header + 46, bytes.begin()));
    // The peak (0.8) lands at half scale: factor 32767 / 0.8 * 0.5.
    EXPECT_EQ(Sample16(bytes, 0), 8191);
    // Fractions are dropped towards zero: -16383.5 becomes -16383, just as 8191.75 becomes 8191
    // for the first sample.
    EXPECT_EQ(Sample16(bytes, 1), -16383);
    EXPECT_EQ(Sample16(bytes, 2), 4095);
    EXPECT_EQ(Sample16(bytes, kCaptureLength - 1), 0);
    EXPECT_FALSE(fs::exists(folder / "capture.wav.tmp"));
}

TEST_F(WaveFileTest, SilentAndNonFiniteSamplesBecomeZeros) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> cases = {
        {0.0, 0.0, 0.0, 0.0},
        {nan, 0.0, -0.0, 0.0},
        {INFINITY, 0.5, nan, -0.25},
    };
    // The peak is taken from finite samples only. In the last case it is 0.5, so 0.5 becomes 16383
    // and -0.25 becomes -8191. A peak of zero must not be divided by, so silence stays zero.
    const std::vector<std::vector<int>> expected = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 16383, 0, -8191}};
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const fs::path file = folder / ("case" + std::to_string(c) + ".wav");
        ASSERT_EQ(WriteWave(Export(cases[c]), file), kWaveOk);
        const std::vector<unsigned char> bytes = ReadAll(file);
        ASSERT_EQ(bytes.size(), 46u + 8u);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Sample16(bytes, i), expected[c][i]) << "case " << c << " sample " << i;
    }
}

TEST_F(WaveFileTest, OtherBitDepthsWriteTheHeadersWithoutData) {
    std::vector<double> samples = {0.5, -0.5};
    WaveExport wave = Export(samples);
    wave.m_bitsPerSample = 8;
    wave.m_channels = 2;
    const fs::path file = folder / "eight.wav";
    // The call succeeds although no sample data follows the headers.
    ASSERT_EQ(WriteWave(wave, file), kWaveOk);
    const std::vector<unsigned char> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 46u);
    EXPECT_EQ(bytes[4], 38);               // RIFF size without data
    EXPECT_EQ(bytes[32], 2);               // block align 2 channels x 8 bits
    // 88200 is 0x15888, and these two bytes hold its lower 16 bits.
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 0x5888);  // 88200 bytes per second
    EXPECT_EQ(bytes[34], 8);
    EXPECT_EQ(bytes[42], 0);               // data size
}

// The old file is far longer than the new one, so leftover content would show in the size, which
// must be 46 + 2 bytes. The stream that writes the old file is closed by its own block before the
// replacement starts.
TEST_F(WaveFileTest, AnExistingFileIsReplacedWhole) {
    const fs::path file = folder / "old.wav";
    { std::ofstream(file, std::ios::binary) << std::string(300000, 'x'); }
    std::vector<double> samples = {0.5};
    ASSERT_EQ(WriteWave(Export(samples), file), kWaveOk);
    EXPECT_EQ(fs::file_size(file), 48u);
    EXPECT_FALSE(fs::exists(folder / "old.wav.tmp"));
}

TEST_F(WaveFileTest, AFileThatCannotBeWrittenLeavesNothingBehind) {
    std::vector<double> samples = {0.5};
    // The parent folder does not exist, so the write already fails when the temporary file is to
    // be created.
    EXPECT_EQ(WriteWave(Export(samples), folder / "missing" / "x.wav"), kWaveCannotCreate);
    // A folder in the way: the temporary file is written but cannot replace it.
    fs::create_directories(folder / "taken.wav");
    EXPECT_EQ(WriteWave(Export(samples), folder / "taken.wav"), kWaveCannotCreate);
    // The obstacle itself must survive the failed replacement.
    EXPECT_TRUE(fs::is_directory(folder / "taken.wav"));
    EXPECT_FALSE(fs::exists(folder / "taken.wav.tmp"));
}

TEST_F(WaveFileTest, RenderedSamplesAreWrittenAsGivenInTheSameLayout) {
    // Puts four bytes together with the lowest first, the order of RIFF size fields.
    const auto field32 = [](const std::vector<unsigned char>& b, std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    const fs::path file = folder / "slot1.wav";
    { std::ofstream(file, std::ios::binary) << std::string(1000, 'x'); }
    // The frames include both ends of the 16-bit range: normalising to half scale would turn 32767
    // into about 16383.
    const std::vector<std::int16_t> frames = {1000, -1000, 32767, -32768};  // two stereo frames, not normalised
    ASSERT_EQ(WritePcm16Wave(file, 2, kEngineRate, frames), kWaveOk);
    const std::vector<unsigned char> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 46u + 8u);
    // The RIFF size leaves out its own 8-byte head: 46 + 8 bytes in the file give 46 here.
    EXPECT_EQ(field32(bytes, 4), 38u + 8u);
    EXPECT_EQ(field32(bytes, 16), 18u);  // the format chunk of Save Wave's files
    EXPECT_EQ(bytes[22], 2);
    EXPECT_EQ(field32(bytes, 24), 44100u);
    // Two channels of 2 bytes make 4 bytes per frame.
    EXPECT_EQ(field32(bytes, 28), 44100u * 4);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[34], 16);
    EXPECT_EQ(field32(bytes, 42), 8u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Sample16(bytes, i), frames[i]);
    EXPECT_FALSE(fs::exists(folder / "slot1.wav.tmp"));

    fs::create_directories(folder / "taken.wav");
    EXPECT_EQ(WritePcm16Wave(folder / "taken.wav", 2, kEngineRate, frames), kWaveCannotCreate);
    EXPECT_FALSE(fs::exists(folder / "taken.wav.tmp"));
}

TEST_F(WaveFileTest, SavingTheCaptureReportsTheOutcome) {
    RecordingMessages messages;
    // Must be in place before the first save, so that messages land in the recorder, where the
    // test counts them.
    ScopedMessages scope(messages);
    WaveCapture capture;
    EXPECT_EQ(SaveCaptureAsWave(capture, folder / "none.wav"), kWaveOk);
    EXPECT_TRUE(messages.shown.empty()) << "no buffer: nothing to save, nothing said";
    EXPECT_FALSE(fs::exists(folder / "none.wav"));

    ASSERT_TRUE(capture.Create());
    capture.Arm(true);
    capture.BeginBlock();
    capture.Store(0.3, 0.3);
    ASSERT_EQ(SaveCaptureAsWave(capture, folder / "note.wav"), kWaveOk);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Wave File Save Complete.  (Normalize 0.5)");
    EXPECT_EQ(messages.shown[0].caption, L"Message Box");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    const std::vector<unsigned char> bytes = ReadAll(folder / "note.wav");
    // The whole buffer is written, not just the one frame stored.
    ASSERT_EQ(bytes.size(), 46u + 2u * kCaptureLength);
    // The stored value is 0.6 / 1.41421356, about 0.424. As the only peak it is scaled to half of
    // 32767, whatever its own level.
    EXPECT_EQ(Sample16(bytes, 0), 16383);

    EXPECT_EQ(SaveCaptureAsWave(capture, folder / "missing" / "note.wav"), kWaveCannotCreate);
    // The recorder keeps earlier messages, so the error is the second entry.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, L"Wave File Save Error!!");
    EXPECT_EQ(messages.shown[1].icon, MessageIcon::Error);
    for (const UserMessage& m : messages.shown) {
        EXPECT_TRUE(m.taskModal) << "the main window must not start another file operation meanwhile";
        EXPECT_EQ(m.owner, nullptr);
    }
}

}  // namespace
