/*
 * Checks the rules behind the voice edit dialog without opening a window: text goes in, and
 * limited numbers, flags or a refusal come out. Much of it is written as tables of cases, with the
 * failing input printed where it helps. The parsers differ on bad text: audition values fall back
 * to a limit or default, note numbers use the leading digits, and a metallic count is refused as a
 * whole. The partial and solo tests check what is written back into the parameters as well as what
 * the controls should show.
 */
#include "editors/VoiceEditRules.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AuditionForm, VelocityAndDurationAreParsedAndLimited) {
    struct Case {
        const wchar_t* text;
        int velocity;
        int duration;
    };
    // Each text goes through both parsers. A velocity outside 1 to 127 becomes 127 even when it is
    // too low, so "0" and "-5" give 127. A duration below 500 becomes 500, so "499" gives 500
    // while "2500" stays.
    const Case cases[] = {
        {L"", 127, 500},       {L"0", 127, 500},   {L"300", 127, 500},  {L"-5", 127, 500},
        {L"64", 64, 500},      {L"1", 1, 500},     {L"127", 127, 500},  {L"100", 100, 500},
        {L"499", 127, 500},    {L"500", 127, 500}, {L"1000", 127, 1000}, {L"12ab", 12, 500},
        {L"abc", 127, 500},    {L" 90", 90, 500},  {L"2500", 127, 2500},
    };
    for (const Case& c : cases) {
        // A narrow stream cannot print wide text, so a failure shows the length of the text
        // instead.
        EXPECT_EQ(AuditionVelocity(c.text), c.velocity) << std::wstring(c.text).size();
        EXPECT_EQ(AuditionDuration(c.text), c.duration) << std::wstring(c.text).size();
    }
}

TEST(AuditionSettings, VoiceNumberPicksTheRecordAndOutsideValuesFallBackToTheSlot) {
    struct Case {
        int voiceNo, slot, index;
    };
    // A voice number from 0 to 15 picks the record itself, as 3 does with slot 7. Outside that
    // range the slot decides, and when both are outside, record 0 is used.
    const Case cases[] = {{3, 7, 3}, {0, 15, 0}, {15, 2, 15}, {-1, 7, 7}, {99, 4, 4}, {16, 0, 0}, {-1, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(AuditionSettings::RecordIndex(c.voiceNo, c.slot), c.index) << c.voiceNo;

    AuditionSettings settings;
    EXPECT_EQ(settings.For(-1, 5).duration, 1000);
    EXPECT_EQ(settings.For(-1, 5).velocity, 127);
    // For hands out a reference, so this writes into the stored record. The numbers -1 and 99 both
    // fall back to slot 5 and therefore reach the same one.
    settings.For(-1, 5).duration = 2000;
    settings.For(99, 5).repeat = 1;
    EXPECT_EQ(settings.At(5).duration, 2000);
    EXPECT_EQ(settings.At(5).repeat, 1);
    EXPECT_EQ(settings.For(5, 9).duration, 2000);  // a voice made for slot 5, edited in 9
    EXPECT_EQ(settings.At(9).duration, 1000);
}

TEST(NoteNumber, UpDownStepsTypedAndPastedTextStayWithin0To127) {
    // The sign is turned round, as an up-down control reports its up arrow as -1: 60 - (-1) = 61.
    EXPECT_EQ(StepNoteNumber(60, -1), 61);  // up arrow
    EXPECT_EQ(StepNoteNumber(60, 1), 59);
    EXPECT_EQ(StepNoteNumber(127, -1), 127);
    EXPECT_EQ(StepNoteNumber(0, 1), 0);
    struct Case {
        const wchar_t* text;
        int note;
    };
    // Reading stops at the first character that is not a digit, so "60.9" gives 60. Text without
    // leading digits gives 0, and a number too long for an int still ends at 127.
    const Case cases[] = {{L"12ab", 12}, {L"60", 60}, {L"60.9", 60}, {L"128", 127},
                          {L"99999999999999", 127}, {L"", 0}, {L"ab", 0}, {L"007", 7}};
    for (const Case& c : cases) EXPECT_EQ(ParseNoteNumber(c.text), c.note);
    // The control codes are backspace, tab, Enter and Ctrl+C, Ctrl+V and Ctrl+X, which reach an
    // edit as characters and have to pass for editing to work.
    for (wchar_t ok : {L'0', L'9', L'.', wchar_t(8), wchar_t(9), wchar_t(13), wchar_t(3), wchar_t(22), wchar_t(24)})
        EXPECT_TRUE(NoteNumberCharAccepted(ok)) << int(ok);
    for (wchar_t no : {L'a', L'-', L' ', L'+', wchar_t(1), wchar_t(26)}) EXPECT_FALSE(NoteNumberCharAccepted(no)) << int(no);
}

TEST(OscillatorType, ChangesSetLevelMetallicThruAndTheMButton) {
    struct Case {
        int type;
        bool mEnabled;
        int metallicThru;
        double level;
    };
    const Case cases[] = {{OSC_OFF, false, 1, 0.0},  {OSC_SINE, false, 1, 0.7},     {OSC_SQUARE, false, 1, 0.7},
                          {OSC_METALLIC, true, 0, 0.7}, {OSC_WN2, false, 1, 0.7}};
    for (const Case& c : cases) {
        PartialParam p;
        p.m_partialLevel = 0.7;
        // Starts from the opposite flag, so the check passes only if the call really writes it.
        p.m_metallic.m_bThru = c.metallicThru ? 0 : 1;
        EXPECT_EQ(ApplyOscillatorType(p, c.type), c.mEnabled) << c.type;
        EXPECT_EQ(p.m_type, c.type);
        EXPECT_EQ(p.m_metallic.m_bThru, c.metallicThru);
        EXPECT_DOUBLE_EQ(p.m_partialLevel, c.level);
    }
    PartialParam p;
    p.m_type = OSC_SINE;
    // Numbers outside the known types are turned down and leave the type as it was.
    EXPECT_FALSE(ApplyOscillatorType(p, 8));
    EXPECT_FALSE(ApplyOscillatorType(p, -1));
    EXPECT_EQ(p.m_type, OSC_SINE);
}

TEST(PartialSelection, ShowsConnectionThruBoxesAndSetsMetallicThru) {
    PartialParam serial;
    serial.m_filterConnection = FILTER_SERIAL;
    serial.m_type = OSC_METALLIC;
    // Deliberately at odds with the type. Selecting the partial has to correct it, to 0 for
    // metallic and 1 for other types, so SelectPartial changes its argument as well as describing
    // it.
    serial.m_metallic.m_bThru = 1;
    serial.m_biquad1.m_bThru = false;
    serial.m_biquad2.m_bThru = true;
    serial.m_vcfParam.m_bThru = false;
    serial.m_waveShaping.m_bThru = true;
    PartialSelectionView v = SelectPartial(serial);
    EXPECT_TRUE(v.serial);
    EXPECT_TRUE(v.biquadThruEnabled);
    EXPECT_FALSE(v.biquad1Thru);
    EXPECT_TRUE(v.biquad2Thru);
    EXPECT_FALSE(v.vcfThru);
    EXPECT_TRUE(v.waveShapingThru);
    EXPECT_TRUE(v.metallicEnabled);
    EXPECT_EQ(serial.m_metallic.m_bThru, 0);

    PartialParam parallel;
    parallel.m_filterConnection = FILTER_PARALLEL;
    parallel.m_type = OSC_SAW;
    parallel.m_metallic.m_bThru = 0;
    v = SelectPartial(parallel);
    EXPECT_FALSE(v.serial);
    // The biquad boxes can be used only in a serial connection.
    EXPECT_FALSE(v.biquadThruEnabled);
    EXPECT_FALSE(v.metallicEnabled);
    EXPECT_EQ(parallel.m_metallic.m_bThru, 1);
}

TEST(SoloMuteFlags, RecordsStartFromTheVoiceAndWriteEveryPartial) {
    VoiceParam voice;
    voice.Partial(1)->m_mute = 1;
    SoloMuteModel model;
    LoadMuteRecords(model, voice);
    EXPECT_TRUE(model.MuteLit(1));
    EXPECT_FALSE(model.MuteLit(0));
    model.ClickSolo(2);  // P3 solo: every partial but P3 silent
    ApplyMuteFlags(model, voice);
    // A solo overrides the mute records without erasing them, which is why partial 1 is muted
    // again after the release.
    for (int k = 0; k < kPartialCount; ++k) EXPECT_EQ(voice.Partial(k)->m_mute, k == 2 ? 0 : 1) << k;
    model.ClickSolo(2);  // released: P2 stays muted by the user
    ApplyMuteFlags(model, voice);
    for (int k = 0; k < kPartialCount; ++k) EXPECT_EQ(voice.Partial(k)->m_mute, k == 1 ? 1 : 0) << k;
}

TEST(MetallicForm, FormatsAndTakesTheFourValues) {
    MetallicParam m;
    m.m_freqencyH = 1202.0;
    // Frequencies are rounded to two decimals, so 400.126 shows as 400.13, and the duty has three.
    m.m_freqencyL = 400.126;
    m.m_duty = 0.5;
    m.m_num = 6;
    const MetallicForm form = FormatMetallic(m);
    EXPECT_EQ(form.frequencyH, L"1202.00");
    EXPECT_EQ(form.frequencyL, L"400.13");
    EXPECT_EQ(form.duty, L"0.500");
    EXPECT_EQ(form.count, L"6");

    RecordingMessages messages;
    ScopedMessages scope(messages);
    m.m_bVandraSet = true;
    EXPECT_TRUE(TakeMetallicForm({L"abc", L"300.5", L"0.25", L"12"}, m));
    // Text that is no number is taken as 0 here and raises no message, unlike a bad count.
    EXPECT_DOUBLE_EQ(m.m_freqencyH, 0.0);
    EXPECT_DOUBLE_EQ(m.m_freqencyL, 300.5);
    EXPECT_DOUBLE_EQ(m.m_duty, 0.25);
    EXPECT_EQ(m.m_num, 12);
    EXPECT_FALSE(m.m_bVandraSet);
    EXPECT_TRUE(messages.shown.empty());

    m.m_bVandraSet = true;
    EXPECT_TRUE(TakeMetallicForm(FormatMetallic(m), m));  // OK without changes still clears the flag
    EXPECT_FALSE(m.m_bVandraSet);
}

TEST(MetallicForm, CountOutside1To32IsRefusedWithAMessageAndNothingTaken) {
    // The whole text has to be a count: "6.5" and "6x" are refused although they begin with a
    // valid 6, and a number too large for an int is refused too.
    for (const wchar_t* count : {L"0", L"33", L"abc", L"", L"-3", L"6.5", L"6x", L"1000000000000"}) {
        // A new recorder for each count, so the size of 1 below speaks for this count alone.
        RecordingMessages messages;
        ScopedMessages scope(messages);
        MetallicParam m;
        m.m_bVandraSet = true;
        EXPECT_FALSE(TakeMetallicForm({L"5000", L"10", L"0.1", count}, m)) << std::wstring(count).size();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"Metallic N Error : 1 <= N <= 32");
        EXPECT_EQ(messages.shown[0].caption, L"Message Box");
        // A new MetallicParam starts with 1202 and 6, so these values show that the 5000 in the
        // form was not stored.
        EXPECT_DOUBLE_EQ(m.m_freqencyH, 1202.0);
        EXPECT_EQ(m.m_num, 6);
        EXPECT_TRUE(m.m_bVandraSet);
    }
    // Both limits are allowed, and so are blanks around the number.
    for (const wchar_t* count : {L"1", L"32", L" 6 "}) {
        MetallicParam m;
        EXPECT_TRUE(TakeMetallicForm({L"1", L"1", L"0.5", count}, m));
    }
}

}  // namespace
