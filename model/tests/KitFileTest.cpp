/*
 * Checks how kit files are read and written: single lines, the file names made from instrument
 * names, and whole loads and saves through KitFiles on real files in a temporary folder. A kit
 * file lists slots from 1, each with an instrument file and optionally note, level and pan. The
 * instrument files lie beside it, and the play rules are in a file of the same name with ".rules"
 * added. The fixture writes v0.prm to v15.prm and then resets the kit, so a voice's name tells
 * which file it came from.
 */
#include "model/KitFileFormat.h"
#include "model/KitRulesFile.h"
#include "model/TextEncoding.h"
#include "model/tests/ArchiveTestSupport.h"
#include "model/tests/FileTestSupport.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

// The slot is read from the start of the line; blanks and a plus sign before it and text after its
// digits are passed over, so "  +7x" is 7. File names keep their blanks. Level and pan are held to
// 0..127 and default to 127 and 64. A note is taken as given, even 200, and stays unset when it is
// no number.
TEST(KitLineParsing, FieldsConversionsAndDefaults) {
    const struct {
        const wchar_t* line;
        KitLineKind kind;
        // Not checked for range by the parser: 0 and -3 still make an instrument line, and the
        // load reports them. A number too large to convert makes the line unreadable.
        int slot;
        const wchar_t* file;
        int note;  // -1: none given
        int level;
        int pan;
    } cases[] = {
        {L"3,LT.prm", KitLineKind::Instrument, 3, L"LT.prm", -1, 127, 64},
        {L"2,SD.prm,38,127,64", KitLineKind::Instrument, 2, L"SD.prm", 38, 127, 64},
        {L"  +7x, my file.prm ,200,5,65", KitLineKind::Instrument, 7, L" my file.prm ", 200, 5, 65},
        {L"1,BD.prm,35,500,-20", KitLineKind::Instrument, 1, L"BD.prm", 35, 127, 0},
        {L"1,BD.prm,36,100,64,x", KitLineKind::Instrument, 1, L"BD.prm", 36, 100, 64},
        {L"1,BD.prm,abc,,z", KitLineKind::Instrument, 1, L"BD.prm", -1, 127, 64},
        {L"0,BD.prm", KitLineKind::Instrument, 0, L"BD.prm", -1, 127, 64},
        {L"-3,BD.prm", KitLineKind::Instrument, -3, L"BD.prm", -1, 127, 64},
        {L"  \t", KitLineKind::Blank, 0, L"", -1, 0, 0},
        {L"x,BD.prm", KitLineKind::Unreadable, 0, L"", -1, 0, 0},
        {L"99999999999,BD.prm", KitLineKind::Unreadable, 0, L"", -1, 0, 0},
        {L"5", KitLineKind::Unreadable, 0, L"", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowForTrace(c.line));
        KitLine line;
        ASSERT_EQ(ParseKitLine(c.line, line), c.kind);
        if (c.kind != KitLineKind::Instrument) continue;
        EXPECT_EQ(line.slotNumber, c.slot);
        EXPECT_EQ(line.fileName, c.file);
        EXPECT_EQ(line.note.value_or(-1), c.note);
        EXPECT_EQ(line.level, c.level);
        EXPECT_EQ(line.pan, c.pan);
    }
}

// The pan has two divisors so that 64 gives exactly 0.5 and 127 exactly 1.0: values up to 64 are
// divided by 128, those above by 127.
TEST(KitLineParsing, PanAndLevelConversions) {
    EXPECT_DOUBLE_EQ(PanFromKitValue(64), 0.5);
    EXPECT_DOUBLE_EQ(PanFromKitValue(65), 65.0 / 127.0);
    EXPECT_DOUBLE_EQ(PanFromKitValue(127), 1.0);
    EXPECT_DOUBLE_EQ(PanFromKitValue(0), 0.0);
    EXPECT_DOUBLE_EQ(LevelFromKitValue(127), 1.0);
    EXPECT_EQ(FormatKitLine(1, L"SD.prm", 38, 1.0, 0.5), L"2,SD.prm,38,127,64");
    // Fractions are cut, not rounded: level 0.5 times 127 is 63.5 and is written as 63. Pan 1.0
    // would come to 128 and is held to 127.
    EXPECT_EQ(FormatKitLine(15, L"MA.prm", 52, 0.5, 1.0), L"16,MA.prm,52,63,127");
}

// A comma separates the fields of a kit line, so it cannot stay in a file name. CON and COM3 are
// device names on Windows, even with an extension, and get an underscore in front. Trailing dots
// and blanks go, since Windows drops them itself. An empty name takes the slot counted from 1, so
// slot 6 gives Inst7.
TEST(InstrumentFileStems, UnsafeNamesBecomeSafeFileNames) {
    const struct {
        const wchar_t* name;
        const wchar_t* stem;
    } cases[] = {
        {L"Kick, big", L"Kick_ big"}, {L"..\\..\\evil", L".._.._evil"}, {L"CON", L"_CON"},
        {L"com3.x", L"_com3.x"},       {L"a:b", L"a_b"},                {L"", L"Inst7"},
        {L"name. ", L"name"},          {L"\u30d0\u30b9", L"\u30d0\u30b9"},
    };
    for (const auto& c : cases) EXPECT_EQ(InstrumentFileStem(c.name, 6), c.stem) << NarrowForTrace(c.name);
}

class KitFileOperations : public ::testing::Test {
protected:
    void SetUp() override {
        initDefaultKit(kit);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            kit.Voice(slot)->m_name = L"v" + std::to_wstring(slot);
            // Each voice is written with the code of its own slot, yet the tests load these files
            // into other slots as well.
            folder.Write("v" + std::to_string(slot) + ".prm", WriteVoiceArchive(*kit.Voice(slot), InstrumentCode[static_cast<size_t>(slot)]));
        }
        FreshKit();
    }
    // The default voices, all named "NO NAME", every note 99; a full mixer in the middle.
    void FreshKit() {
        initDefaultKit(kit);
        for (int slot = 0; slot < kSlotCount; ++slot) kit.Voice(slot)->m_name = L"NO NAME";
        // A 99 that survives shows that a load changed no notes, because a load that goes ahead
        // first gives the slots their default ones.
        for (SlotSettings& slot : kit.m_slots) slot.note = 99;
        kit.ResetMixerValues();
        // New values are assigned to the same objects, since files goes on working with them.
        controls = RecordingControls();
        view = RecordingKitView();
    }
    // Replaces the previous kit.allprm, but messages pile up from call to call until a test clears
    // them.
    bool Load(const std::string& text) {
        folder.Write("kit.allprm", text);
        ScopedMessages scope(messages);
        return files.loadKitFile(folder.Wide("kit.allprm"));
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const UserMessage& m : messages.shown) texts.push_back(m.text);
        return texts;
    }
    Kit kit;
    RecordingKitView view;
    RecordingControls controls;
    KitFiles files{kit, view, controls};
    TemporaryFolder folder;
    RecordingMessages messages;
};

// A load resets what the file leaves out: unlisted slot 8 keeps its voice but gets its default
// note, full level and centre pan. Slot 16, listed without numbers, gets the same defaults. The
// text mixes both kinds of line end and has a blank line, which is passed over in silence.
TEST_F(KitFileOperations, ListedSlotsTakeTheirFilesOthersKeepVoicesAndDefaultNotes) {
    kit.m_slots[7].level = 0.2;  // a slot the file does not list starts over with the rest of the mixer
    kit.m_slots[7].pan = 0.9;
    controls.master = 0.3;
    ASSERT_TRUE(Load("1,v3.prm,36,100,65\r\n\r\n16,v15.prm\n"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(kit.Voice(0)->m_name, L"v3");
    EXPECT_EQ(kit.Voice(15)->m_name, L"v15");
    EXPECT_EQ(kit.Voice(7)->m_name, L"NO NAME");
    EXPECT_EQ(kit.m_slots[0].note.load(), 36);
    EXPECT_EQ(kit.m_slots[7].note.load(), 56);
    EXPECT_DOUBLE_EQ(kit.m_slots[0].level, 100.0 / 127.0);
    EXPECT_DOUBLE_EQ(kit.m_slots[0].pan, 65.0 / 127.0);
    EXPECT_DOUBLE_EQ(kit.m_slots[15].pan, 0.5);
    EXPECT_DOUBLE_EQ(kit.m_slots[7].level, 1.0);
    EXPECT_DOUBLE_EQ(kit.m_slots[7].pan, 0.5);
    EXPECT_DOUBLE_EQ(controls.master, 1.0);
    std::vector<int> everySlot;
    for (int slot = 0; slot < kSlotCount; ++slot) everySlot.push_back(slot);
    EXPECT_EQ(view.knobs, everySlot);
    EXPECT_EQ(view.editorCloses, 1);
    EXPECT_EQ(view.noteLabelUpdates, 1);
    // The kit's name, not that of the last instrument file it loaded.
    EXPECT_EQ(view.title, L"ZovUraravE : kit.allprm");
}

TEST_F(KitFileOperations, BadLinesAreReportedOnceAndSkipped) {
    // The byte order mark is a literal of its own because the 2 after it would otherwise be read
    // as part of the last hex escape.
    ASSERT_TRUE(Load("\xEF\xBB\xBF" "2,v2.prm\nx,v1.prm\n0,v1.prm\n17,v1.prm\n5\n-3,v1.prm,40\n3,v4.prm,abc\n"));
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Read Error : 2 lines of \"" + folder.Wide("kit.allprm") +
                                                      L"\" cannot be read and were skipped: lines 2, 5.",
                                                  L"Read Error : Inst.No. Under1", L"Read Error : Inst.No. Over16",
                                                  L"Read Error : Inst.No. Under1"}));
    EXPECT_EQ(kit.Voice(1)->m_name, L"v2");
    EXPECT_EQ(kit.Voice(2)->m_name, L"v4");
    // "abc" is no number, so the slot takes its default note instead.
    EXPECT_EQ(kit.m_slots[2].note.load(), 41);
    EXPECT_EQ(kit.Voice(0)->m_name, L"NO NAME");
}

// The kit line of a slot 1..16: slot s plays v<15 - s> with note 60 + s, level 100 and pan 30.
std::string KitLineOf(int slot) {
    // Slot 1 gives "1,v14.prm,61,100,30" and slot 15 gives "15,v0.prm,75,100,30". Voices run
    // against the slots, so lines that were shifted or swapped show in the names.
    return std::to_string(slot) + ",v" + std::to_string(15 - slot) + ".prm," + std::to_string(60 + slot) + ",100,30\n";
}

std::string KitLines(int first, int last) {
    std::string text;
    for (int slot = first; slot <= last; ++slot) text += KitLineOf(slot);
    return text;
}

TEST_F(KitFileOperations, ARealKitWithBadLinesLoadsItsGoodLinesAndNamesTheBadOnesOnce) {
    std::string twelveBad;
    for (int i = 0; i < 12; ++i) twelveBad += i % 2 ? "garbage\n" : "x,v1.prm\n";
    const struct {
        const char* name;
        std::string text;
        int lastSlot;       // the good lines name slots 1..lastSlot
        const wchar_t* head;  // the message: head, the quoted path, tail
        const wchar_t* tail;
    } cases[] = {
        {"two bad lines among good ones", KitLineOf(1) + "BD.prm\n" + KitLines(2, 14) + "; a note\n" + KitLineOf(15), 15,
         L"Read Error : 2 lines of ", L" cannot be read and were skipped: lines 2, 16."},
        {"twelve bad lines", KitLines(1, 13) + twelveBad, 13, L"Read Error : 12 lines of ",
         L" cannot be read and were skipped: lines 14, 15, 16, 17, 18 and 7 more."},
        {"one bad line", KitLines(1, 3) + "; the end\n", 3, L"Read Error : line 4 of ",
         L" cannot be read and was skipped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshKit();
        messages.shown.clear();
        ASSERT_TRUE(Load(c.text));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.head + (L"\"" + folder.Wide("kit.allprm") + L"\"") + c.tail);
        EXPECT_EQ(messages.shown[0].caption, L"Message Box");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        // The good lines took their slots; the slots they do not list keep their voices.
        for (int slot = 1; slot <= c.lastSlot; ++slot) {
            const auto index = static_cast<size_t>(slot - 1);
            EXPECT_EQ(kit.Voice(slot - 1)->m_name, L"v" + std::to_wstring(15 - slot));
            EXPECT_EQ(kit.m_slots[index].note.load(), 60 + slot);
            EXPECT_DOUBLE_EQ(kit.m_slots[index].level, 100.0 / 127.0);
            // Pan 30 lies in the lower half, so its divisor is 128, while the level's is 127.
            EXPECT_DOUBLE_EQ(kit.m_slots[index].pan, 30.0 / 128.0);
        }
        EXPECT_EQ(kit.Voice(15)->m_name, L"NO NAME");
        EXPECT_EQ(kit.m_slots[15].note.load(), DefaultNoteMap[15]);
        EXPECT_DOUBLE_EQ(kit.m_slots[15].level, 1.0);
        EXPECT_EQ(view.title, L"ZovUraravE : kit.allprm");
    }
}

// The file is judged as a whole before anything is replaced. With 4 good lines and 5 bad ones it
// is refused, where 12 bad lines among 25 were let through above. The mixer values set first
// differ from the defaults, so even a plain reset would show.
TEST_F(KitFileOperations, AFileThatIsNoKitIsRefusedWithOneMessageAndChangesNothing) {
    const std::string instrument = ReadFileBytes(std::string(VANDRA_SOURCE_DIR) + "/resources/factory/Kick.prm");
    // A short or empty text here would test something other than a real instrument file.
    ASSERT_GT(instrument.size(), 10000u);
    std::string mostlyBad = KitLines(1, 4);
    for (int i = 0; i < 5; ++i) mostlyBad += "not a kit line\n";
    const struct {
        const char* file;
        // The picture's bytes include zeros, so that string is built with an explicit length;
        // otherwise it would end at the first zero.
        std::string bytes;
    } cases[] = {
        {"notes.txt", "Shopping list\r\nmilk, 2 bottles\r\n\r\nbread\r\n"},
        {"Kick.prm", instrument},
        {"mostly bad.allprm", mostlyBad},
        {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00", 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FreshKit();
        kit.Voice(2)->m_name = L"kept";
        kit.m_slots[2].level = 0.25;
        kit.m_slots[2].pan = 0.75;
        controls.master = 0.4;
        RecordingKitView before = view;
        ASSERT_TRUE(folder.Write(c.file, c.bytes));
        RecordingMessages refused;
        {
            ScopedMessages scope(refused);
            EXPECT_FALSE(files.loadKitFile(folder.Wide(c.file)));
        }
        ASSERT_EQ(refused.shown.size(), 1u);
        EXPECT_EQ(refused.shown[0].text, L"\"" + folder.Wide(c.file) + L"\" is not a kit file: nothing was loaded.");
        EXPECT_EQ(refused.shown[0].caption, L"Message Box");
        EXPECT_EQ(refused.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(kit.Voice(2)->m_name, L"kept");
        EXPECT_EQ(kit.Voice(0)->m_name, L"NO NAME");
        for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(kit.m_slots[static_cast<size_t>(slot)].note.load(), 99);
        EXPECT_DOUBLE_EQ(kit.m_slots[2].level, 0.25);
        EXPECT_DOUBLE_EQ(kit.m_slots[2].pan, 0.75);
        EXPECT_DOUBLE_EQ(kit.m_slots[0].level, 1.0);
        EXPECT_DOUBLE_EQ(controls.master, 0.4);
        // Nothing of the window changed either: no knob, no label, no title, the editor stays.
        EXPECT_EQ(view.knobs, before.knobs);
        EXPECT_EQ(view.noteLabelUpdates, before.noteLabelUpdates);
        EXPECT_EQ(view.editorCloses, before.editorCloses);
        EXPECT_EQ(view.title, before.title);
        EXPECT_TRUE(controls.refreshed.empty());
    }
}

TEST_F(KitFileOperations, FailedInstrumentStopsTheLoad) {
    EXPECT_FALSE(Load("1,v1.prm\n2,missing.prm\n3,v3.prm\n"));
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"File Not Existance: " + folder.Wide("missing.prm")});
    EXPECT_EQ(kit.Voice(0)->m_name, L"v1");
    EXPECT_EQ(kit.Voice(2)->m_name, L"NO NAME");
}

TEST_F(KitFileOperations, EmptyAndMissingKitFiles) {
    // An empty file and one of blank lines are treated alike, with a message of their own rather
    // than the one for a file that is no kit. The check comes before the default notes are set.
    for (const char* text : {"", "\r\n  \n\t\n"}) {
        messages.shown.clear();
        EXPECT_FALSE(Load(text));
        EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Read Error : No Inst."});
        EXPECT_EQ(kit.m_slots[4].note.load(), 99);  // nothing was read, nothing changes
        EXPECT_EQ(view.editorCloses, 0);
    }
    messages.shown.clear();
    ScopedMessages scope(messages);
    EXPECT_FALSE(files.loadKitFile(folder.Wide("none.allprm")));
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"File Open Error!!"});
}

// A program folder without default.allprm is an ordinary case: the call returns false and shows
// nothing. Once the file is there a normal load runs, so unlisted slot 1 takes its default note
// 35.
TEST_F(KitFileOperations, StartupKitIsLoadedOnlyWhenPresent) {
    ScopedMessages scope(messages);
    const std::string programFolder = folder.Path("").string();
    EXPECT_FALSE(files.loadStartupKit(std::wstring(programFolder.begin(), programFolder.end())));
    EXPECT_EQ(kit.m_slots[0].note.load(), 99);
    folder.Write("default.allprm", "16,v3.prm,60\n");
    EXPECT_TRUE(files.loadStartupKit(std::wstring(programFolder.begin(), programFolder.end())));
    EXPECT_EQ(kit.Voice(15)->m_name, L"v3");
    EXPECT_EQ(kit.m_slots[15].note.load(), 60);
    EXPECT_EQ(kit.m_slots[0].note.load(), 35);
    EXPECT_TRUE(messages.shown.empty());
}

// Rules unlike the defaults in every slot, so that a slot that fell back to the defaults shows.
KitPlayRules RulesOfEverySlot() {
    // Slot 0 gets {70, 1, 20, OneShot, 1} and slot 9 gets {79, 2, 29, Mono, 10}. The second note
    // differs in every slot, so rules that land in the wrong slot show as well.
    KitPlayRules rules;
    for (int slot = 0; slot < kSlotCount; ++slot)
        rules[static_cast<size_t>(slot)] = {70 + slot, 1 + slot % 8, 20 + slot, slot % 2 ? TriggerMode::Mono : TriggerMode::OneShot,
                                            1 + slot % 16};
    return rules;
}

// Three of the sixteen slots are saved and then loaded into a second kit with its own KitFiles, so
// that nothing left over in the first can pass for loaded data.
TEST_F(KitFileOperations, SavedKitLoadsBackIntoAnotherKit) {
    kit.Voice(3)->m_partialParam2.m_detune = 3.0;
    SetPlayRules(kit, RulesOfEverySlot());
    kit.m_slots[3].note = 77;
    kit.m_slots[3].level = 0.4;
    kit.m_slots[3].pan = 0.7;
    kit.m_slots[4].pan = 1.0;
    KitSaveRequest request;
    request.path = folder.Wide("mine.allprm");
    request.checked[3] = request.checked[4] = request.checked[6] = true;
    request.names[3] = L"\u30d0\u30b9\u30c9\u30e9";  // バスドラ
    request.names[4] = L"Kick, big";
    {
        ScopedMessages scope(messages);
        ASSERT_TRUE(files.saveKitFile(request));
    }
    EXPECT_TRUE(messages.shown.empty());
    std::string expectedName;
    // The kit file holds names in code page 932, where each of these four characters takes two
    // bytes.
    ASSERT_TRUE(EncodeCodePage932(request.names[3], expectedName));
    EXPECT_EQ(expectedName, "\x83\x6f\x83\x58\x83\x68\x83\x89");
    const std::string text = folder.Read("mine.allprm");
    // A two-byte wchar_t stands for Windows here, where lines end in a carriage return and a line
    // feed.
    const std::string lineEnd = sizeof(wchar_t) == 2 ? "\r\n" : "\n";
    // Level 0.4 gives 50.8, cut to 50, and pan 0.7 gives 89.6, cut to 89. The empty name is
    // written as Inst7.prm, but the voice keeps its empty name, as checked below.
    EXPECT_EQ(text, "4," + expectedName + ".prm,77,50,89" + lineEnd + "5,Kick_ big.prm,99,127,127" + lineEnd +
                        "7,Inst7.prm,99,127,64" + lineEnd);
    EXPECT_EQ(kit.Voice(6)->m_name, L"");
    // The rules of all sixteen slots, whichever slots were saved, beside the kit file.
    EXPECT_EQ(folder.Read("mine.allprm.rules"), FormatKitRules(RulesOfEverySlot()));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("mine.allprm.rules.tmp")));
    // The save counts for the whole kit, although thirteen slots were not checked.
    EXPECT_FALSE(files.HasUnsavedChanges());

    Kit other;
    RecordingControls otherControls;
    KitFiles otherFiles(other, view, otherControls);
    ScopedMessages scope(messages);
    ASSERT_TRUE(otherFiles.loadKitFile(request.path));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(other.Voice(3)->m_name, request.names[3]);
    // The name comes from inside the instrument file, so the comma is back although the file name
    // has an underscore.
    EXPECT_EQ(other.Voice(4)->m_name, L"Kick, big");
    EXPECT_EQ(other.Voice(6)->m_name, L"");
    // Both voices are written with the same code, so a difference can come from the voices alone,
    // and everything the archive keeps is compared at once.
    EXPECT_EQ(WriteVoiceArchive(*other.Voice(3), L"MT"), WriteVoiceArchive(*kit.Voice(3), L"MT"));
    EXPECT_EQ(other.m_slots[3].note.load(), 77);
    // 50 / 127 is about 0.394 and 89 / 127 about 0.701, each within one step of the value that was
    // saved.
    EXPECT_NEAR(other.m_slots[3].level, 0.4, 1.0 / 127);
    EXPECT_NEAR(other.m_slots[3].pan, 0.7, 1.0 / 128);
    EXPECT_NEAR(other.m_slots[4].pan, 1.0, 1.0 / 128);
    EXPECT_EQ(PlayRulesOf(other), RulesOfEverySlot());
    EXPECT_EQ(other.SlotForNote(79), 9);  // the second notes play the slots again
    EXPECT_FALSE(otherFiles.HasUnsavedChanges());
}

// Both checks run before anything is written or renamed, so a refusal leaves no kit file, no
// Kick.prm from the first slot and the old voice name. Names that differ in case alone count as
// the same file, and the accented letter has no code in code page 932.
TEST_F(KitFileOperations, SaveRefusesNamesThatCannotBeKept) {
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* message;
    } cases[] = {
        {L"Kick", L"kick", L"Error : Same file name Inst. 1 / Inst. 2"},
        {L"Kick", L"Caf\u00e9", L"Error : Inst. 2 name cannot be written to a kit file"},
    };
    for (const auto& c : cases) {
        KitSaveRequest request;
        request.path = folder.Wide("refused.allprm");
        request.checked[0] = request.checked[1] = true;
        request.names[0] = c.first;
        request.names[1] = c.second;
        RecordingMessages refused;
        ScopedMessages scope(refused);
        EXPECT_FALSE(files.saveKitFile(request));
        ASSERT_EQ(refused.shown.size(), 1u);
        EXPECT_EQ(refused.shown[0].text, c.message);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("refused.allprm")));
        EXPECT_FALSE(std::filesystem::exists(folder.Path("Kick.prm")));
        EXPECT_EQ(kit.Voice(0)->m_name, L"NO NAME");
    }
}

TEST_F(KitFileOperations, EveryMessageOfTheFileOperationsIsTaskModal) {
    // One of each kind of message the load and save operations show.
    Load("");
    // One load gives four messages: the unreadable line, a slot below 1, a slot above 16 and the
    // missing instrument that ends it.
    Load("x,v1.prm\n0,v1.prm\n17,v1.prm\n2,missing.prm\n");
    Load("not a kit\n");
    folder.Write("broken.prm", "not an archive");
    folder.Write("v1.txt", "");
    std::filesystem::create_directory(folder.Path("kick.prm.tmp"));  // the new file cannot be made
    KitSaveRequest unnamed, duplicates;
    duplicates.path = folder.Wide("twice.allprm");
    duplicates.checked[0] = duplicates.checked[1] = true;
    duplicates.names[0] = duplicates.names[1] = L"Same";
    {
        ScopedMessages scope(messages);
        files.loadKitFile(folder.Wide("none.allprm"));
        // broken.prm has the right ending but contents that are no archive, which gives a read
        // error; v1.txt has the wrong ending, which gives a name error.
        files.loadParameterFile(0, folder.Wide("broken.prm"));
        files.loadParameterFile(0, folder.Wide("v1.txt"));
        files.saveInstrumentFile(0, folder.Wide("kick.prm"));
        files.saveKitFile(unnamed);
        files.saveKitFile(duplicates);
    }
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{
                           L"Read Error : No Inst.",
                           L"Read Error : line 1 of \"" + folder.Wide("kit.allprm") + L"\" cannot be read and was skipped.",
                           L"Read Error : Inst.No. Under1", L"Read Error : Inst.No. Over16",
                           L"File Not Existance: " + folder.Wide("missing.prm"),
                           L"\"" + folder.Wide("kit.allprm") + L"\" is not a kit file: nothing was loaded.",
                           L"File Open Error!!", L"File Read Error!!", L"File Name Error!!", L"File Write Error!!",
                           L"Error : No filename!!", L"Error : Same file name Inst. 1 / Inst. 2"}));
    // The messages have no owner window, so being task modal is what keeps the program's other
    // windows from taking input while one is open.
    for (const UserMessage& m : messages.shown) {
        SCOPED_TRACE(NarrowForTrace(m.text));
        EXPECT_TRUE(m.taskModal);
        EXPECT_EQ(m.owner, nullptr);
    }
}

// Rules are taken all or not at all: one damaged line gives all sixteen slots the defaults, with a
// message, and the kit itself still loads. When there is no rules file under the kit's own name,
// the defaults apply in silence.
TEST_F(KitFileOperations, AKitWithoutGoodRulesLoadsWithTheDefaultRules) {
    const std::string kitText = "1,v3.prm,36\n10,v4.prm\n";
    std::string badLine = FormatKitRules(RulesOfEverySlot());
    // Replaces the whole line of LT, from the character after the newline before it up to and
    // including the newline that ends it; the new text brings its own.
    badLine.replace(badLine.find("\nLT ") + 1, badLine.find("\nMT ") - badLine.find("\nLT "), "LT 71 3 22 sometimes 3\n");
    const struct {
        const char* name;
        const char* rulesFile;  // nullptr: no rules file
        std::string rules;
        std::wstring message;  // after the quoted path of the rules file
    } cases[] = {
        {"no rules file", nullptr, "", L""},
        {"a damaged line", "kit.allprm.rules", badLine, L" could not be read (line 4: the trigger mode must be oneshot, gate or mono). Every instrument plays with the default rules."},
        {"cut short", "kit.allprm.rules", FormatKitRules(RulesOfEverySlot()).substr(0, 50),
         L" could not be read (line 3: the line of SD must hold six fields: code, second note, choke group, choke time, trigger mode, polyphony). Every instrument plays with the default rules."},
        {"not a rules file", "kit.allprm.rules", std::string(300, '\xff'),
         L" could not be read (line 1: the first line must be \"Vandra kit rules 1\"). Every instrument plays with the default rules."},
        {"the rules of another kit only", "other.allprm.rules", FormatKitRules(RulesOfEverySlot()), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the rules file of one case away from the next.
        TemporaryFolder kitFolder("vandra-rules");
        for (int slot = 0; slot < kSlotCount; ++slot)
            kitFolder.Write("v" + std::to_string(slot) + ".prm", folder.Read("v" + std::to_string(slot) + ".prm"));
        ASSERT_TRUE(kitFolder.Write("kit.allprm", kitText));
        if (c.rulesFile) {
            ASSERT_TRUE(kitFolder.Write(c.rulesFile, c.rules));
        }
        FreshKit();
        SetPlayRules(kit, RulesOfEverySlot());  // what the kit had before: none of it stays
        messages.shown.clear();
        {
            ScopedMessages scope(messages);
            ASSERT_TRUE(files.loadKitFile(kitFolder.Wide("kit.allprm")));
        }
        EXPECT_EQ(PlayRulesOf(kit), KitPlayRules{});
        EXPECT_EQ(kit.Voice(0)->m_name, L"v3");  // the kit itself loaded
        EXPECT_EQ(kit.Voice(9)->m_name, L"v4");
        EXPECT_EQ(kit.m_slots[0].note.load(), 36);
        // Falling back to the defaults is part of the load, not an edit, so the kit is clean even
        // after the message.
        EXPECT_FALSE(files.HasUnsavedChanges());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty());
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"The play rules in \"" + kitFolder.Wide("kit.allprm.rules") + L"\"" + c.message);
        EXPECT_EQ(messages.shown[0].caption, L"Message Box");
        EXPECT_TRUE(messages.shown[0].taskModal);
    }
}

// The rules are written after the kit and its instruments, so when they fail those files are
// already complete and stay, though the save returns false. New rules go to the .tmp name first,
// which is why the old ones survive.
TEST_F(KitFileOperations, ARulesFileThatCannotBeWrittenLeavesTheSavedKitAndTheOldRules) {
    folder.Write("mine.allprm.rules", "old rules\n");
    std::filesystem::create_directory(folder.Path("mine.allprm.rules.tmp"));  // the new file cannot be made
    SetPlayRules(kit, RulesOfEverySlot());
    KitSaveRequest request;
    request.path = folder.Wide("mine.allprm");
    request.checked[2] = true;
    request.names[2] = L"Tom";
    {
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.saveKitFile(request));
    }
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"File Write Error!! The kit is saved, but its play rules could not be written to \"" +
                                                 folder.Wide("mine.allprm.rules") + L"\"."});
    const std::string lineEnd = sizeof(wchar_t) == 2 ? "\r\n" : "\n";
    EXPECT_EQ(folder.Read("mine.allprm"), "3,Tom.prm,99,127,64" + lineEnd);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("Tom.prm")));
    EXPECT_EQ(folder.Read("mine.allprm.rules"), "old rules\n");
    EXPECT_TRUE(files.HasUnsavedChanges());  // the rules are in no file
}

}  // namespace
