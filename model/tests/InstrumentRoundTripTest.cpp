/*
 * Checks that a voice written to an archive, read back and written again gives the same text.
 * GiveEveryFieldAValue fills one voice with values unlike the defaults, and ExpectSameAfterReading
 * makes the round trip and compares the two texts, so a field changed on the way shows up without
 * a check of its own. The other tests look at the text itself: the encoding of names, plain
 * numbers under a locale that groups digits, and the lower limit of the filter offset.
 */
#include "model/tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace {

// Gives every persisted field of a voice a value of its own, so that a field lost or swapped on
// the way through a file shows up in the second writing.
void GiveEveryFieldAValue(VoiceParam& voice) {
    voice.m_name = L"\u30d0\u30b9\u30c9\u30e9\u30e0 <&\"'> \U0001F941";  // バスドラム, XML specials, a drum
    voice.m_bON = true;
    voice.m_voiceNo = 7;
    voice.m_voiceLevel = 0.625;
    voice.m_voicePan = 0.3125;
    voice.m_noteOffAction = 7;
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& p = *voice.Partial(k);
        // Counts from 1, so values scaled by it are not zero in the first partial and differ
        // between partials: the detune is -12.5, then -25, and so on.
        const double s = k + 1;
        p.gNoteNo = 40 + k;
        p.m_detune = -12.5 * s;
        // The remainder keeps the value within the oscillator types however many partials there
        // are.
        p.m_type = static_cast<OscillatorType>(k % kOscillatorTypeCount);
        p.m_metallicNo = k;
        p.m_duty = 0.1 * s;
        p.m_InitPhase = 0.01 * s;
        p.m_metallic = MetallicParam{0, 3000.0 + s, 300.0 + s, 3 + k, 0.2, k % 2 == 0};
        p.m_filterConnection = k % 2 ? FILTER_PARALLEL : FILTER_SERIAL;
        p.m_biquadLevel1 = 0.5 + s;
        p.m_biquadLevel2 = 0.25 + s;
        p.m_biquad1 = BiquadParam{BIQUAD_PEAKING, 48000.0, 2000.0 + s, 2.0, 1.5, false};
        p.m_biquad2 = BiquadParam{BIQUAD_LOW_SHELVING, 44100.0, 80.0 + s, 0.5, 0.9, k % 2 == 1};
        p.m_vcfParam.m_fc = 1500.0 + s;
        p.m_vcfParam.m_fs = 22050;
        p.m_vcfParam.m_resonance = 3.5;
        p.m_vcfParam.m_bThru = k % 2 == 0;
        // Must stay at 10 or above. A smaller offset is written as it is but raised to 10 when
        // read, so the second text would differ from the first.
        p.m_vcfParam.m_offsetFreq = 250.0 + s;
        p.m_vcfParam.m_velocityDepth = 0.75;
        p.m_partialLevel = 0.05 * s;
        p.m_amdModDCOffset = 0.125;
        p.m_ampModSource = k % 8;
        p.m_pitchEnv.m_envDepth = 0.5;
        p.m_waveShaping.m_level = 0.8;
        p.m_waveShaping.m_bThru = false;
        for (ControlPointList* curve : p.Curves()) {
            curve->m_color = 0x00FF8040u + static_cast<unsigned>(k);
            curve->m_activeAlpha = 200;
            curve->m_inactiveAlpha = 60;
            curve->m_bActive = true;
            curve->m_partial = static_cast<CurvePartial>(k);
            curve->m_envID = CURVE_VCA;
            ControlPointPtr point = curve->AddPoint(0.5 + s, -0.25 * s, 1, 1);
            // The x value is negative so that a lost sign would show.
            point->bpPoint = PixelPoint{-5 - k, 300 + k};
            point->Sustain = 1;
            point->AttackArea = 1;
            point->Release = 1;
            point->m_relSample = 99;
            point->bmpWidth = 9;
            point->Type = 32;
        }
    }
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        initDefaultKit(kit);
        // Only voice 4 is filled. Other tests use voices 0 and 1 with their default values.
        GiveEveryFieldAValue(*kit.Voice(4));
    }
    // Writes the voice, reads it back and writes what was read: the two texts must be equal.
    void ExpectSameAfterReading(VoiceParam& voice) {
        const std::string first = WriteVoiceArchive(voice, L"HT");
        ParameterDrum drum;
        std::string why;
        ASSERT_TRUE(ReadArchiveString(first, drum, &why)) << why;
        ASSERT_EQ(drum.VoiceParam->size(), 1u);
        EXPECT_EQ(drum.VoiceParam->front()->m_name, voice.m_name);
        EXPECT_EQ(WriteVoiceArchive(*drum.VoiceParam->front(), L"HT"), first);
        // What the reader created is freed by hand, so this has to follow the last use of the
        // voices in drum.
        ReleaseLoadedObjects(drum);
    }
    Kit kit;
};

TEST_F(RoundTrip, EveryPersistedFieldComesBackInTheClassicLocale) {
    std::setlocale(LC_ALL, "C");
    ExpectSameAfterReading(*kit.Voice(4));
}

TEST_F(RoundTrip, NameIsUtf8InTheFile) {
    const std::string text = WriteVoiceArchive(*kit.Voice(4), L"HT");
    // The five XML special characters must come out as entities, and the remaining characters as
    // plain UTF-8 bytes.
    EXPECT_NE(text.find(u8"<m_name>\u30d0\u30b9\u30c9\u30e9\u30e0 &lt;&amp;&quot;&apos;&gt; \U0001F941</m_name>"),
              std::string::npos);
}

// A locale whose numbers group digits in threes, as some installed locales do.
class GroupingPunctuation : public std::numpunct<char> {
protected:
    char do_thousands_sep() const override { return ','; }
    // The string holds group sizes as character values, so "\3" means groups of three and 88200
    // would print as 88,200.
    std::string do_grouping() const override { return "\3"; }
    char do_decimal_point() const override { return ','; }
};

TEST_F(RoundTrip, NumbersStayPlainUnderALocaleThatGroupsDigits) {
    // Streams take the global locale when they are created, so the writer and the reader meet this
    // one unless they set their own. The locale object owns the facet and deletes it.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    const std::string text = WriteVoiceArchive(*kit.Voice(0), L"BD");
    EXPECT_NE(text.find("<m_sample>88200</m_sample>"), std::string::npos);
    EXPECT_NE(text.find("<m_freqencyH>1.20200000000000000e+03</m_freqencyH>"), std::string::npos);
    // Repeats the round trip here so that reading is tested under this locale as well as writing.
    ExpectSameAfterReading(*kit.Voice(4));
    // The global locale belongs to the whole process and would otherwise reach later tests. This
    // line also runs when the helper above fails, since a fatal assertion there leaves only the
    // helper.
    std::locale::global(previous);
}

TEST_F(RoundTrip, OffsetBelowTenIsWrittenAsIsAndRaisedInMemory) {
    VoiceParam& voice = *kit.Voice(1);
    voice.m_partialParam2.m_vcfParam.m_offsetFreq = 5.0;
    const std::string text = WriteVoiceArchive(voice, L"SD");
    EXPECT_NE(text.find("<m_offsetFreq>5.00000000000000000e+00</m_offsetFreq>"), std::string::npos);
    // Writing itself raises the value in the voice that was written, after 5 has gone into the
    // text; reading the 5 back gives 10 too.
    EXPECT_DOUBLE_EQ(voice.m_partialParam2.m_vcfParam.m_offsetFreq, 10.0);
    ParameterDrum drum;
    ASSERT_TRUE(ReadArchiveString(text, drum));
    EXPECT_DOUBLE_EQ(drum.VoiceParam->front()->m_partialParam2.m_vcfParam.m_offsetFreq, 10.0);
    ReleaseLoadedObjects(drum);
}

}  // namespace
