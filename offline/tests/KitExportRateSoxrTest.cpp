// The export at 48000 Hz: the hits converted by the plugin core's resampler, which keeps their
// timing, level and pitch, and every format's files written at the rate the hits have.
#include "offline/ExportFormats.h"
#include "offline/KitExport.h"
#include "offline/tests/ExportTestSupport.h"
#include "plugin/HostRateSoxr.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The empty wide literal makes the joined literal wide, so VANDRA_SOURCE_DIR has to be a string
// literal. The kit's file name, default, is what the tests below expect in default.sfz and
// default.sf2.
const std::wstring kFactoryKit = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/default.allprm";

// Converts each wide character by itself with no encoding step, so only ASCII text comes through
// unchanged.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Binary mode keeps the bytes as they are, which the SoundFont offsets below depend on. A file
// that cannot be opened gives an empty string, so the searches in it fail.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends a known signal through the converter at two higher rates and one lower. The sine shows
// level by its RMS and pitch by its zero crossings, the click shows timing, and each is measured
// on its own channel.
TEST(KitExportRate, ConversionKeepsLengthTimingLevelAndPitch) {
    constexpr double kPi = 3.14159265358979323846;
    for (const double rate : {48000.0, 96000.0, 32000.0}) {
        // One second of stereo: a 1 kHz sine at half scale on the left, one click on the right.
        std::vector<float> in(2 * 44100, 0.0f), out;
        for (int i = 0; i < 44100; ++i) in[static_cast<size_t>(2 * i)] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * i / 44100.0));
        // The right sample of frame 22050, half a second in. At 48000 Hz the click should
        // therefore peak at frame 24000.
        in[2 * 22050 + 1] = 1.0f;
        ASSERT_TRUE(ConvertFromEngineRate(in, 2, rate, out)) << rate;
        const int frames = static_cast<int>(out.size() / 2);
        EXPECT_EQ(frames, static_cast<int>(std::lround(rate))) << rate;
        double energy = 0.0;
        int crossings = 0, clickAt = 0;
        float clickPeak = 0.0f;
        // At 48000 Hz this is frames 12000 to 36000, with the click in the middle. Starting past
        // frame 0 also keeps the look back at the previous frame inside the buffer.
        const int from = frames / 4, to = 3 * frames / 4;  // clear of the converter's edges
        for (int i = from; i < to; ++i) {
            const float x = out[static_cast<size_t>(2 * i)];
            energy += static_cast<double>(x) * x;
            // Zero counts as positive, so a sample that lands exactly on zero between two half
            // waves still gives one crossing, not two.
            if ((x >= 0.0f) != (out[static_cast<size_t>(2 * i - 2)] >= 0.0f)) ++crossings;
            if (std::fabs(out[static_cast<size_t>(2 * i + 1)]) > clickPeak) {
                clickPeak = std::fabs(out[static_cast<size_t>(2 * i + 1)]);
                clickAt = i;
            }
        }
        const double rms = std::sqrt(energy / (to - from));
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so an unchanged level
        // reads 0 dB.
        EXPECT_NEAR(20.0 * std::log10(rms / (0.5 / std::sqrt(2.0))), 0.0, 0.05) << rate;
        // Two crossings a cycle: at 48000 Hz the window is 24000 frames or half a second, which
        // makes 500 cycles and 1000 crossings.
        EXPECT_NEAR(crossings, 2 * 1000 * (to - from) / rate, 2.0) << rate;  // 1000 Hz still
        EXPECT_NEAR(clickAt, 0.5 * rate, 1.0) << rate;                        // the click still at 0.5 s
    }
    std::vector<float> out;
    EXPECT_FALSE(ConvertFromEngineRate(std::vector<float>(3, 0.0f), 2, 48000.0, out));  // half a frame
    EXPECT_FALSE(ConvertFromEngineRate(std::vector<float>(4, 0.0f), 0, 48000.0, out));
    EXPECT_FALSE(ConvertFromEngineRate(std::vector<float>(4, 0.0f), 2, 1000.0, out));
    // NaN compares false with every bound, so a check that only asks whether the rate is too low
    // or too high would let it pass.
    EXPECT_FALSE(ConvertFromEngineRate(std::vector<float>(4, 0.0f), 2, std::nan(""), out));
}

struct RateExport {
    KitExport kit;
    KitExportResult result = KitExportResult::Failed;
    std::wstring error;
};

// Runs the whole export with every format's writer and returns what the writers were handed.
// Without the converter, options.convert stays empty, which serves the 44100 Hz baseline and
// provokes the failure in the last test.
RateExport ExportAt(const std::wstring& folder, int rate, bool withConverter) {
    RateExport e;
    KitExportOptions options;
    options.layers = 2;
    options.roundRobins = 1;
    options.rate = rate;
    if (withConverter)
        options.convert = [](const std::vector<float>& in, int channels, int to, std::vector<float>& out) {
            return ConvertFromEngineRate(in, channels, to, out);
        };
    // This writer only keeps a copy of the kit for the caller. It must return true, since a writer
    // that returns false makes the export fail.
    std::vector<KitExportWriter> writers = {[&e](const KitExport& k, const std::wstring&) {
        e.kit = k;
        return true;
    }};
    for (const ExportFormat& format : kExportFormats) writers.push_back(format.write);
    e.result = ExportKit(kFactoryKit, folder, options, writers, {}, e.error);
    return e;
}

// Exports the kit at both rates and compares the files hit by hit, then looks for the new rate in
// the text or header of the formats' own files.
TEST(KitExportRate, At48000EveryHitAndEveryFormatHasTheRateAndTheHitsKeepTheirLevel) {
    TemporaryFolder temp("vandra-export-rate");
    const RateExport base = ExportAt(temp.Wide("k44100"), 44100, false);
    const RateExport high = ExportAt(temp.Wide("k48000"), 48000, true);
    ASSERT_EQ(base.result, KitExportResult::Done) << Narrow(base.error);
    ASSERT_EQ(high.result, KitExportResult::Done) << Narrow(high.error);
    ASSERT_EQ(high.kit.rate, 48000);
    ASSERT_EQ(high.kit.slots.size(), base.kit.slots.size());
    double worstDb = 0.0;
    for (size_t s = 0; s < high.kit.slots.size(); ++s)
        for (size_t l = 0; l < high.kit.slots[s].layers.size(); ++l) {
            const ExportHit& a = base.kit.slots[s].layers[l].hits.at(0);
            const ExportHit& b = high.kit.slots[s].layers[l].hits.at(0);
            Wave24 wave, original;
            ASSERT_TRUE(ReadWave24(temp.Root() / "k48000" / Narrow(b.file), wave)) << Narrow(b.file);
            ASSERT_TRUE(ReadWave24(temp.Root() / "k44100" / Narrow(a.file), original)) << Narrow(a.file);
            EXPECT_EQ(wave.rate, 48000);
            EXPECT_EQ(wave.channels, 2);
            EXPECT_EQ(static_cast<std::int64_t>(wave.samples.size() / 2), b.frames);
            // For example, a hit of 44100 frames should become 48000, give or take one for
            // rounding.
            EXPECT_NEAR(static_cast<double>(b.frames), a.frames * 48000.0 / 44100.0, 1.0) << Narrow(b.file);
            EXPECT_EQ(wave.samples.back(), 0.0) << Narrow(b.file);  // faded at the new rate
            // The same seeds play the same hit: converted, its energy (per second of sound) stays.
            const auto energy = [](const Wave24& w) {
                double e = 0.0;
                for (const double x : w.samples) e += x * x;
                // The sum of squares grows with the number of samples. Without this division the
                // 48000 Hz file would read about 0.37 dB higher for the same sound.
                return e / w.rate;
            };
            // Near silence the ratio says little, and a silent original would divide by zero.
            if (a.peak > 1e-3) {
                const double db = 10.0 * std::log10(energy(wave) / energy(original));
                EXPECT_NEAR(db, 0.0, 0.1) << Narrow(b.file);
                worstDb = std::max(worstDb, std::fabs(db));
            }
        }
    std::printf("48000 Hz export: %zu slots, hits' energy within %.4f dB of the 44100 Hz ones\n",
                high.kit.slots.size(), worstDb);
    const std::filesystem::path folder = temp.Root() / "k48000";
    EXPECT_NE(ReadText(folder / "drumgizmo-kit.xml").find("samplerate=\"48000\""), std::string::npos);
    EXPECT_NE(ReadText(folder / "default.sfz").find("at 48000 Hz"), std::string::npos);
    // The SoundFont's first sample header: its rate follows the 20-byte name and four positions.
    const std::string bank = ReadText(folder / "default.sf2");
    const size_t shdr = bank.find("shdr");
    ASSERT_NE(shdr, std::string::npos);
    const auto byte = [&](size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bank[at])); };
    // 8 skips the chunk's id and size, 36 the name and the four 4-byte positions.
    const size_t at = shdr + 8 + 36;
    EXPECT_EQ(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24, 48000u);
    // Hydrogen's release, a stopped note's fade, is in frames of the hits' rate.
    for (const ExportSlot& slot : high.kit.slots)
        if (slot.rules.chokeGroup != PlayRules::kNoChokeGroup) {
            const std::string drumkit = ReadText(folder / "drumkit.xml");
            // 48 frames make a millisecond at 48000 Hz, so a 50 ms fade is written as 2400. The
            // first slot with a choke group is enough.
            const std::string release = "<Release>" + std::to_string(ExportChokeFadeMs(high.kit, slot) * 48) + "</Release>";
            EXPECT_NE(drumkit.find(release), std::string::npos) << release;
            break;
        }
}

TEST(KitExportRate, ARateWithoutItsConverterOrOutsideTheListFailsAndLeavesNothing) {
    TemporaryFolder temp("vandra-export-rate");
    // The first case has a listed rate but nothing to convert with; the other two have the
    // converter but a rate the export does not offer.
    const struct { int rate; bool converter; } cases[] = {{48000, false}, {22050, true}, {0, true}};
    for (const auto& c : cases) {
        const RateExport e = ExportAt(temp.Wide("kit"), c.rate, c.converter);
        EXPECT_EQ(e.result, KitExportResult::Failed) << c.rate;
        EXPECT_NE(e.error.find(std::to_wstring(c.rate) + L" Hz"), std::wstring::npos) << Narrow(e.error);
        EXPECT_FALSE(std::filesystem::exists(temp.Root() / "kit")) << c.rate;
        EXPECT_FALSE(std::filesystem::exists(temp.Root() / "kit.export-tmp")) << c.rate;
    }
}

}  // namespace
