/*
 * Runs the load and save operations of KitFiles on real files in a temporary folder and checks the
 * kit, the view, the controls and the user messages afterwards. The fixture turns voice 0 into one
 * good archive text. Many tests damage that text in one place and pass it to ExpectRefused, which
 * writes it to disk, loads it and demands exactly one error message and an unchanged kit. The
 * other tests cover good loads into a slot or the whole kit, saving, and freeing what a refused
 * file had already built.
 */
#include "model/ArchiveSchema.h"
#include "model/tests/ArchiveTestSupport.h"
#include "model/tests/FileTestSupport.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Reports (and counts as a failure) every block no longer reachable, where LeakSanitizer runs.
bool NothingLeakedSoFar() {
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
    // The recoverable check reports leaks and lets the process go on, so its result can become an
    // ordinary test failure; zero means nothing was found.
    return __lsan_do_recoverable_leak_check() == 0;
#else
    // Without LeakSanitizer the answer is true unchecked, so the caller then proves only the
    // refusals and not the freeing.
    return true;
#endif
}

// Replaces the first occurrence only. A missing from fails the test, because the text would
// otherwise stay good and a refusal case would test nothing. With "<count>1</count>" just the
// first count of 1 changes, later ones stay.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws when the position is npos, so a failed search returns the text
    // as it came.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Cuts the first such element from its start tag to its end tag, with everything between. The
// element must occur in text and have no attributes, since the search is for the bare start tag.
std::string Without(const std::string& text, const std::string& element) {
    const size_t begin = text.find("<" + element + ">");
    const std::string close = "</" + element + ">";
    // The search starts at begin so that an end tag further up in the text is not taken for this
    // element's.
    const size_t end = text.find(close, begin);
    return text.substr(0, begin) + text.substr(end + close.size());
}

// Every test gets its own kit, recorders and folder. Voice 0 is given a name, a pan and a detune
// of its own, so that its data can be told from the defaults in the slot it is loaded into.
class InstrumentFiles : public ::testing::Test {
protected:
    void SetUp() override {
        initDefaultKit(kit);
        kit.Voice(0)->m_name = L"Kick";
        kit.Voice(0)->m_voicePan = 0.25;
        kit.Voice(0)->m_partialParam2.m_detune = 7.0;
        slotOne = WriteVoiceArchive(*kit.Voice(0), L"BD");
        // The flag does not go into slotOne, as WriteVoiceArchive is given only a voice and a
        // code. A load into one slot has to leave it true; the whole-kit test expects it to become
        // false.
        kit.ManualOffsetNote = true;
    }
    // Loads text as a file into a slot and checks that the kit refused it as it was.
    void ExpectRefused(const std::string& text, int slot = 2, const char* fileName = "broken.prm") {
        folder.Write(fileName, text);
        // Slot 2 is watched whatever slot was asked for. Comparing the address catches a voice
        // that was swapped, and comparing the name catches one overwritten in place.
        const VoiceParam* before = kit.Voice(2);
        RecordingMessages messages;
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadParameterFile(slot, folder.Wide(fileName)));
        // A fatal assertion leaves only this helper, not the calling test, and keeps shown[0] from
        // being read when there was no message.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"File Read Error!!");
        EXPECT_EQ(messages.shown[0].caption, L"Message Box");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(kit.Voice(2), before);
        EXPECT_EQ(kit.Voice(2)->m_name, L"NO NAME");
        // This holds only while no load has succeeded in the same test, so a test that mixes both
        // must do its refusals first.
        EXPECT_TRUE(view.title.empty());
        EXPECT_TRUE(view.pads.empty());
    }
    Kit kit;
    RecordingKitView view;
    RecordingControls controls;
    // files is constructed from the three members above it, and members are initialised in the
    // order of their declaration, so those must stay ahead of it.
    KitFiles files{kit, view, controls};
    TemporaryFolder folder;
    // Archive text of voice 0 with the code BD, the good starting point for the damaged cases.
    std::string slotOne;
};

// The target comes from the call and not from the file: slots count from 0, so index 2 is the
// third slot, although the archive was made from voice 0.
TEST_F(InstrumentFiles, FileOfSlotOneLoadsIntoSlotThree) {
    // The extension is matched without regard to case, and the title must show the name as it was
    // given.
    folder.Write("kick.PrM", slotOne);
    RecordingMessages messages;
    ScopedMessages scope(messages);
    ASSERT_TRUE(files.loadParameterFile(2, folder.Wide("kick.PrM")));
    const VoiceParam& voice = *kit.Voice(2);
    EXPECT_EQ(voice.m_name, L"Kick");
    EXPECT_EQ(voice.m_voiceNo, 0);
    EXPECT_DOUBLE_EQ(voice.m_voicePan, 0.25);
    EXPECT_DOUBLE_EQ(voice.m_partialParam2.m_detune, 7.0);
    // Writing the loaded voice again must give the same text, which covers each field the archive
    // holds without naming them here.
    EXPECT_EQ(WriteVoiceArchive(*kit.Voice(2), L"BD"), slotOne);
    EXPECT_TRUE(kit.ManualOffsetNote);
    EXPECT_EQ(view.title, L"ZovUraravE : kick.PrM");
    EXPECT_EQ(view.pads, std::vector<int>{2});
    EXPECT_EQ(view.replacing, std::vector<int>{2});
    EXPECT_EQ(controls.refreshed, std::vector<int>{2});
    EXPECT_TRUE(messages.shown.empty());
    // Reading a curve's points must not leave undo steps, or undo could go back to a state before
    // the load.
    EXPECT_EQ(kit.Voice(2)->m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.UndoCount(), 0);
}

TEST_F(InstrumentFiles, MissingFileAndWrongExtensionsAreNamed) {
    // Both files exist and hold a good archive, so only the name can be the cause of the refusal.
    // In kit.prm.bak the last extension decides, not the .prm inside the name.
    folder.Write("kit.prm.bak", slotOne);
    folder.Write("kit", slotOne);
    // The name holds printf conversions, and the message must show them as typed, so a path may
    // not be used as a format string.
    const std::wstring missing = folder.Wide("a%s%n.prm");
    const struct {
        std::wstring path;
        std::wstring message;
    } cases[] = {
        {missing, L"File Not Existance: " + missing},
        {folder.Wide("kit.prm.bak"), L"File Name Error!!"},
        {folder.Wide("kit"), L"File Name Error!!"},
    };
    for (const auto& c : cases) {
        RecordingMessages messages;
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadParameterFile(2, c.path));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.message);
    }
    EXPECT_EQ(kit.Voice(2)->m_name, L"NO NAME");
}

TEST_F(InstrumentFiles, BrokenArchivesAreRefusedWithTheKitUntouched) {
    const size_t half = slotOne.size() / 2;
    // Each entry carries one defect, and the number in a failure trace is its index here, from 0
    // for the empty text. The + 7 keeps the seven characters of the closing Root tag and drops
    // what follows. The binary case needs an explicit length because its first byte is zero.
    // Versions are one above those written, a count of 4000000000 promises far more items than the
    // text has, and 1e999 is beyond the range of a double.
    const std::string cases[] = {
        std::string(),
        slotOne.substr(0, half),
        slotOne.substr(0, slotOne.find("</Root>") + 7),
        std::string("\x00\xff\x13garbage\x89PNG\r\n\x1a\n", 16) + std::string(500, '\xcd'),
        Replaced(slotOne, "serialization::archive", "serialization::archivf"),
        Replaced(slotOne, "signature=\"serialization::archive\" version=\"19\"",
                 "signature=\"serialization::archive\" version=\"20\""),
        Replaced(slotOne, "<Root class_id=\"0\" tracking_level=\"0\" version=\"1\"",
                 "<Root class_id=\"0\" tracking_level=\"0\" version=\"2\""),
        Replaced(slotOne, "class_id=\"2\" tracking_level=\"1\" version=\"1\"", "class_id=\"2\" tracking_level=\"1\" version=\"2\""),
        Replaced(slotOne, "class_id=\"13\" tracking_level=\"0\" version=\"1\"",
                 "class_id=\"13\" tracking_level=\"0\" version=\"2\""),
        Replaced(slotOne, "<count>1</count>", "<count>4000000000</count>"),
        Replaced(slotOne, "<count>2</count>", "<count>4000000000</count>"),
        Replaced(slotOne, "<count>1</count>", "<count>0</count>"),
        Without(slotOne, "m_bON"),
        Without(slotOne, "m_q"),
        Without(slotOne, "X"),
        Replaced(slotOne, "<m_detune>", "<m_detune>abc"),
        Replaced(slotOne, "<m_gain>1.00000000000000000e+00", "<m_gain>nan"),
        Replaced(slotOne, "<m_gain>1.00000000000000000e+00", "<m_gain>1e999"),
        Replaced(slotOne, "<m_name>Kick", "<m_name>\xff\xfe"),
        Replaced(slotOne, "class_id=\"10\"", "class_id=\"40\""),
        Replaced(slotOne, "class_id_reference=\"9\"", "class_id_reference=\"-7\""),
        Replaced(slotOne, "<type>BD</type>", "<type>ALL</type>"),
        // Bytes above 127 are name characters to the archive: an end tag this long once made it
        // read past the name it compares with.
        Replaced(slotOne, "</m_pitchEnv>", "</m_pitc" + std::string(90, '\xef') + "hEnv>"),
        Replaced(slotOne, "<m_detune>", "<m_" + std::string(80, '\xc3') + ">"),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ExpectRefused(cases[i]);
    }
}

TEST_F(InstrumentFiles, ReferencesToObjectsOfAnotherKindAreRefused) {
    // The first point names the voice as its object; the voice list names the metallic block.
    const std::string point = "class_id=\"9\" tracking_level=\"1\" version=\"1\" object_id=\"_3\"";
    // Only the object id changes, so the text stays well formed. Id _1 belongs to the class 2
    // object replaced in the next call, while this element is of class 9.
    ExpectRefused(Replaced(slotOne, point, "class_id=\"9\" tracking_level=\"1\" version=\"1\" object_id=\"_1\""));
    ExpectRefused(Replaced(slotOne, "class_id=\"2\" tracking_level=\"1\" version=\"1\" object_id=\"_1\"",
                           "class_id=\"2\" tracking_level=\"1\" version=\"1\" object_id_reference=\"_0\""));
}

// The reader takes the next start tag for whatever element it wants; the names are compared only
// at the end tag. Renamed elements and object elements without their class attributes once made
// it build an object of one class where another belonged.
TEST_F(InstrumentFiles, RenamedElementsAndObjectsWithoutTheirClassAreRefused) {
    const std::string list = "<VoiceParam class_id=\"1\" tracking_level=\"1\" version=\"0\" object_id=\"_0\">";
    // Stops the test early if the writer's tags no longer read exactly like this, before the cases
    // below are built from them.
    ASSERT_NE(slotOne.find(list), std::string::npos);
    const std::string secondPoint = "<px class_id_reference=\"9\" object_id=\"_4\">";
    ASSERT_NE(slotOne.find(secondPoint), std::string::npos);
    // In most entries the start and end tags are renamed together, so they still match each other
    // and only a comparison with the wanted name can find the change. The last entry renames a
    // start tag alone.
    const std::string cases[] = {
        Replaced(Replaced(slotOne, list, "<VoicePar>"), "</VoiceParam>", "</VoicePar>"),
        Replaced(slotOne, list, "<VoiceParam>"),
        Replaced(slotOne, secondPoint, "<px>"),
        Replaced(Replaced(slotOne, "<m_detune>", "<m_duty>"), "</m_detune>", "</m_duty>"),
        Replaced(Replaced(slotOne, "<m_biquad1>", "<m_biquad2>"), "</m_biquad1>", "</m_biquad2>"),
        Replaced(slotOne, "<item_version>", "<item_versio>"),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ExpectRefused(cases[i]);
    }
    // The structural check already stops a pointer that does not name its class.
    std::vector<ArchiveClass> classes;
    std::string error;
    // The undamaged text must pass first, so that the failure below can only come from the missing
    // class.
    EXPECT_TRUE(DeclaredArchiveClasses(slotOne, classes, error)) << error;
    // cases[2] is the point with the bare px tag. The index is tied to the order of the table, and
    // another entry could give another error text.
    EXPECT_FALSE(DeclaredArchiveClasses(cases[2], classes, error));
    EXPECT_EQ(error, "object pointer without its class");
}

TEST_F(InstrumentFiles, GuardedBlocksTraceTheirOwnName) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    // With the first m_q gone, the trace has to name the block that lacks it and must not name
    // VCFParam as well.
    ExpectRefused(Without(slotOne, "m_q"));
    EXPECT_TRUE(trace.Contains("BiquadParam Error!!"));
    EXPECT_FALSE(trace.Contains("VCFParam Error!!"));
}

// A slot of -1 asks for the whole kit, so an archive that is good but holds one voice is refused
// there.
TEST_F(InstrumentFiles, InstrumentFileNeedsARealSlot) { ExpectRefused(slotOne, -1); }

TEST_F(InstrumentFiles, WholeKitFileNeedsSixteenVoices) {
    std::vector<VoiceParam*> voices;
    for (int slot = 0; slot < kSlotCount; ++slot) voices.push_back(kit.Voice(slot));
    kit.Voice(9)->m_name = L"Open hat";
    ParameterDrum drum;
    // drum points at the local vector, so the pop_back below shortens what the second writing
    // sees. The voices themselves still belong to the kit.
    drum.VoiceParam = &voices;
    std::ostringstream full;
    ASSERT_TRUE(WriteParameterArchive(full, drum));
    voices.pop_back();
    std::ostringstream fifteen;
    ASSERT_TRUE(WriteParameterArchive(fifteen, drum));
    // Runs before the good load because ExpectRefused demands an untouched slot 2 and an empty
    // view.
    ExpectRefused(fifteen.str(), -1);

    folder.Write("kit.prm", full.str());
    // Changed after writing, so the old name can only come back from the file.
    kit.Voice(9)->m_name = L"changed";
    ASSERT_TRUE(files.loadParameterFile(-1, folder.Wide("kit.prm")));
    EXPECT_EQ(kit.Voice(9)->m_name, L"Open hat");
    EXPECT_FALSE(kit.ManualOffsetNote);
    EXPECT_EQ(view.pads.size(), 16u);
    EXPECT_EQ(controls.refreshed.size(), 16u);
    // A whole-kit load announces itself once with -1, while pads and controls are refreshed for
    // all sixteen slots.
    EXPECT_EQ(view.replacing, std::vector<int>{-1});
}

TEST_F(InstrumentFiles, SaveWritesTheSlotWithItsCode) {
    // An offset below 10 goes into the file unchanged and is raised to 10 in memory by the save,
    // as the checks below show.
    kit.Voice(4)->m_partialParam3.m_vcfParam.m_offsetFreq = 4.0;
    ASSERT_TRUE(files.saveInstrumentFile(4, folder.Wide("ht.prm")));
    const std::string text = folder.Read("ht.prm");
    EXPECT_NE(text.find("<type>HT</type>"), std::string::npos);
    EXPECT_NE(text.find("<ManualOffsetNote>0</ManualOffsetNote>"), std::string::npos);
    EXPECT_NE(text.find("<m_offsetFreq>4.00000000000000000e+00</m_offsetFreq>"), std::string::npos);
    EXPECT_DOUBLE_EQ(kit.Voice(4)->m_partialParam3.m_vcfParam.m_offsetFreq, 10.0);
    // The temporary file beside the target must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("ht.prm.tmp")));
}

TEST_F(InstrumentFiles, FailedSaveKeepsTheOldFileAndSaysSo) {
    folder.Write("kick.prm", "old contents");
    std::filesystem::create_directory(folder.Path("kick.prm.tmp"));  // the new file cannot be made
    RecordingMessages messages;
    ScopedMessages scope(messages);
    EXPECT_FALSE(files.saveInstrumentFile(0, folder.Wide("kick.prm")));
    // A second cause of failure: the target's folder does not exist. Both causes give the same
    // message.
    EXPECT_FALSE(files.saveInstrumentFile(0, folder.Wide("no-such-folder/kick.prm")));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, L"File Write Error!!");
    // The save goes through the .tmp name first, so a failure there leaves the existing file as it
    // was.
    EXPECT_EQ(folder.Read("kick.prm"), "old contents");
}

TEST_F(InstrumentFiles, RefusedOlderFilesFreeWhatTheyRead) {
    const std::string older = ReadFileBytes(std::string(VANDRA_SOURCE_DIR) + "/model/tests/data/version0.prm");
    const std::string metallicEnd = "<m_bVandraSet>0</m_bVandraSet></px>";
    const std::string noise = "<NoiseGeneratorParam class_id=\"14\" tracking_level=\"1\" version=\"1\" object_id=\"_34\">";
    // Each entry breaks off the read after some objects have been created through pointers, and
    // these are the ones a refusal has to free.
    const std::string cases[] = {
        // A block read through a pointer, then an element where its end should be.
        Replaced(older, metallicEnd, "<m_bVandraSet>0</m_bVandraSet><m_spare>1</m_spare></px>"),
        // A damaged field inside that block.
        Replaced(older, "object_id=\"_35\"><m_bThru>1<", "object_id=\"_35\"><m_bThru>x<"),
        // A pointer whose class is one of another kind (a partial where the generator belongs).
        Replaced(older, noise, "<NoiseGeneratorParam class_id_reference=\"3\">"),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        ExpectRefused(cases[i]);
    }
    // Runs after the loop and looks at the whole process so far, so a leak is not tied to one
    // case, and a block lost by an earlier test would fail here too.
    EXPECT_TRUE(NothingLeakedSoFar());
}

}  // namespace
