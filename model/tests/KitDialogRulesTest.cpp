/*
 * Checks the text rules of the note and save dialogs, then how KitFiles tells whether a kit has
 * unsaved changes and when it must ask before dropping them. The KitChangeTracking tests share one
 * kit, a recording view and recording controls. RememberKit and a successful whole-kit save or
 * load set the state to compare with, a test then edits the kit directly, and HasUnsavedChanges
 * compares the two. Questions go to the view, which answers as the test has set and notes the slot
 * it was asked about.
 */
#include "model/DefaultKit.h"
#include "model/KitDialogRules.h"
#include "model/KitFiles.h"
#include "model/tests/FileTestSupport.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The whole text must be one to three ASCII digits worth at most 127. Length counts as well as
// value: "007" gives 7, but "0127" is rejected although it reads as 127.
TEST(KitDialogRules, NoteEditsTakeOneToThreeDigitsUpTo127) {
    const struct {
        const wchar_t* text;
        int note;  // -1: rejected
    } cases[] = {
        {L"0", 0},     {L"7", 7},      {L"007", 7},   {L"127", 127}, {L"35", 35},  {L"128", -1}, {L"-1", -1},
        {L"1000", -1}, {L"0127", -1},  {L"", -1},     {L" 5", -1},   {L"5 ", -1},  {L"+5", -1},  {L"1e2", -1},
        {L"\uFF15", -1},  // a full-width digit is not a decimal digit here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowForTrace(c.text));
        // A rejected text must leave the caller's number alone; no case expects 99 as a result, so
        // a write on the failing path would show.
        int note = 99;
        EXPECT_EQ(ParseNoteNumber(c.text, note), c.note >= 0);
        EXPECT_EQ(note, c.note >= 0 ? c.note : 99);
    }
    // Slots count from 0 in the code and from 1 in the message, so slot 15 is Inst. 16.
    EXPECT_EQ(NoteNumberErrorText(0), L"Inst. 1\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(NoteNumberErrorText(15), L"Inst. 16\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(std::wstring(kNoteNumberErrorCaption), L"Note Number Error");
}

// ApplyNoteRows works from slot 0 up, returns the first invalid slot or -1, and does not undo the
// rows before it. With slot 4 empty, slots 0 to 3 take notes 60 to 63 and slots 4 to 15 keep their
// default notes, although rows 5 to 15 are valid.
TEST(KitDialogRules, NoteRowsAreTakenUpToTheFirstInvalidRow) {
    const struct {
        int badSlot;        // -1: every row valid
        const wchar_t* bad;
    } cases[] = {{-1, L""}, {0, L"128"}, {4, L""}, {15, L"abc"}};
    for (const auto& c : cases) {
        Kit kit;
        std::array<std::wstring, kSlotCount> rows;
        for (int slot = 0; slot < kSlotCount; ++slot) rows[static_cast<size_t>(slot)] = std::to_wstring(60 + slot);
        if (c.badSlot >= 0) rows[static_cast<size_t>(c.badSlot)] = c.bad;
        EXPECT_EQ(ApplyNoteRows(kit, rows), c.badSlot);
        const int taken = c.badSlot < 0 ? kSlotCount : c.badSlot;
        for (int slot = 0; slot < kSlotCount; ++slot)
            EXPECT_EQ(kit.m_slots[static_cast<size_t>(slot)].note.load(),
                      slot < taken ? 60 + slot : DefaultNoteMap[static_cast<size_t>(slot)])
                << "bad row " << c.badSlot << ", slot " << slot;
    }
}

// SaveAllNameText appends the slot, counted from 0, when the name is exactly "NO NAME" in
// capitals; other names, the empty one included, come back unchanged.
TEST(KitDialogRules, NamesAndInstrumentSavePaths) {
    EXPECT_EQ(SaveAllNameText(L"NO NAME", 0), L"NO NAME0");
    EXPECT_EQ(SaveAllNameText(L"NO NAME", 15), L"NO NAME15");
    EXPECT_EQ(SaveAllNameText(L"Kick", 3), L"Kick");
    EXPECT_EQ(SaveAllNameText(L"no name", 3), L"no name");
    EXPECT_EQ(SaveAllNameText(L"", 6), L"");

    // A separator is added unless the folder is empty or already ends in one. An empty name
    // becomes Inst and the slot counted from 1, so slot 6 gives Inst7. Colons and backslashes
    // become underscores, which keeps the name a single file name in the chosen folder.
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        int slot;
        const wchar_t* path;
    } paths[] = {
        {L"", L"NO NAME", 0, L"NO NAME.prm"},
        {L"C:\\kits", L"Kick", 0, L"C:\\kits\\Kick.prm"},
        {L"C:\\", L"Kick", 0, L"C:\\Kick.prm"},
        {L"C:\\kits", L"", 6, L"C:\\kits\\Inst7.prm"},
        {L"", L"a:b", 2, L"a_b.prm"},
        {L"D:\\x", L"..\\..\\evil", 2, L"D:\\x\\.._.._evil.prm"},
        {L"D:\\x", L"%s%n", 2, L"D:\\x\\%s%n.prm"},
    };
    for (const auto& p : paths) EXPECT_EQ(InstrumentSavePathText(p.folder, p.name, p.slot), p.path);

    // The ending is compared without regard to case, and the typed case is kept. Only the end of
    // the text counts, so "kick.prm.bak" gets another ending, as does "prm", which has no dot.
    const struct {
        const wchar_t* typed;
        const wchar_t* path;
    } extensions[] = {
        {L"NO NAME", L"NO NAME.prm"}, {L"kick.prm", L"kick.prm"}, {L"kick.PrM", L"kick.PrM"},
        {L"kick.prm.bak", L"kick.prm.bak.prm"}, {L"prm", L"prm.prm"}, {L".prm", L".prm"},
    };
    for (const auto& e : extensions) EXPECT_EQ(WithParameterExtension(e.typed), e.path);
}

namespace {

// A view that answers the unsaved-changes question as told and records which slots it was asked about.
class AskingKitView : public RecordingKitView {
public:
    // Called before edits are dropped; false stops the operation. The slot is -1 when the question
    // is about the whole kit.
    bool MayDiscardChanges(int slot) override {
        asked.push_back(slot);
        return answer;
    }
    bool answer = true;
    std::vector<int> asked;
};

class KitChangeTracking : public ::testing::Test {
protected:
    void SetUp() override {
        initDefaultKit(kit);
        files.RememberKit();
        // An instrument file that differs from every slot of the default kit.
        kit.Voice(0)->m_name = L"Other";
        kit.Voice(0)->m_partialParam3.m_duty = 0.3;
        {
            ScopedMessages scope(messages);
            ASSERT_TRUE(files.saveInstrumentFile(0, folder.Wide("other.prm")));
        }
        // The edits to slot 0 were for the file alone. Setting and remembering the defaults again
        // lets each test begin with a clean kit.
        initDefaultKit(kit);
        files.RememberKit();
    }
    // "Save ALL" of every slot under the names the dialog shows.
    KitSaveRequest WholeKitSave(const char* name) const {
        KitSaveRequest request;
        request.path = folder.Wide(name);
        request.checked.fill(true);
        // A save refuses two checked slots with the same file name; the number added to unnamed
        // slots keeps them apart.
        for (int slot = 0; slot < kSlotCount; ++slot)
            request.names[static_cast<size_t>(slot)] = SaveAllNameText(kit.Voice(slot)->m_name, slot);
        return request;
    }
    bool LoadIntoSlot(int slot) {
        ScopedMessages scope(messages);
        return files.loadParameterFile(slot, folder.Wide("other.prm"));
    }
    Kit kit;
    AskingKitView view;
    RecordingControls controls;
    // Works on the three objects above, not on copies, so it must be declared after them: members
    // are constructed in order of declaration and destroyed in reverse.
    KitFiles files{kit, view, controls};
    TemporaryFolder folder;
    RecordingMessages messages;
};

}  // namespace

// Edits are found by comparing values with the remembered kit, not by a flag set at the first
// change, so undoing an edit by hand makes the kit clean again.
TEST_F(KitChangeTracking, AFieldEditedAndEditedBackAndTheNoteMap) {
    EXPECT_FALSE(files.HasUnsavedChanges());
    const double duty = kit.Voice(5)->m_partialParam4.m_duty;
    kit.Voice(5)->m_partialParam4.m_duty = duty + 0.01;
    EXPECT_TRUE(files.HasUnsavedChanges());
    // The stored value is put back rather than 0.01 subtracted, as floating-point arithmetic need
    // not return to the same double.
    kit.Voice(5)->m_partialParam4.m_duty = duty;
    EXPECT_FALSE(files.HasUnsavedChanges());

    VoiceParam saved;
    copyVoice(saved, *kit.Voice(9));
    kit.Voice(9)->m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.AddPoint(100, 50);
    EXPECT_TRUE(files.HasUnsavedChanges());
    copyVoice(*kit.Voice(9), saved);
    EXPECT_FALSE(files.HasUnsavedChanges());

    kit.m_slots[2].note = 60;
    EXPECT_TRUE(files.HasUnsavedChanges());
    kit.m_slots[2].note = DefaultNoteMap[2];
    EXPECT_FALSE(files.HasUnsavedChanges());

    // Run-time state is not an edit, nor is what an editor marks on a list to show it.
    kit.Voice(1)->m_partialParam2.m_mute = 1;
    EXPECT_FALSE(files.HasUnsavedChanges());
    // These fields concern how an editor draws the list. If the comparison took them in, merely
    // showing an envelope would make the kit look edited.
    ControlPointList& shown = kit.Voice(3)->m_partialParam7.m_vcfParam.m_VCFFcEnv.m_controlPoints;
    shown.m_color = 0xFFBF00;
    shown.m_bActive = true;
    shown.m_activeAlpha = 200;
    shown.m_inactiveAlpha = 100;
    shown.m_partial = CURVE_PARTIAL_P7;
    shown.m_envID = CURVE_VCF_CUTOFF;
    kit.Voice(3)->m_partialParam7.m_waveShaping.m_controlPoints.m_bActive = true;
    kit.Voice(3)->m_partialParam7.m_waveShaping.m_controlPoints.Points().front()->bpPoint = PixelPoint{17, 250};
    EXPECT_FALSE(files.HasUnsavedChanges());
    EXPECT_TRUE(files.MayDiscardKit());
    EXPECT_TRUE(view.asked.empty());
}

TEST_F(KitChangeTracking, SavingOrLoadingTheWholeKitMakesItClean) {
    kit.Voice(4)->m_name = L"Tom";
    kit.m_slots[4].note = 70;
    ASSERT_TRUE(files.HasUnsavedChanges());
    view.answer = false;
    EXPECT_FALSE(files.MayDiscardKit());
    EXPECT_EQ(view.asked, std::vector<int>{-1});

    const KitSaveRequest request = WholeKitSave("kit.allprm");
    {
        ScopedMessages scope(messages);
        ASSERT_TRUE(files.saveKitFile(request));
    }
    EXPECT_FALSE(files.HasUnsavedChanges());

    kit.Voice(4)->m_partialParam1.m_detune = 2.0;
    ASSERT_TRUE(files.HasUnsavedChanges());
    view.asked.clear();
    view.answer = false;  // Cancel: the kit stays as it is
    {
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadKitFile(request.path));
    }
    EXPECT_EQ(view.asked, std::vector<int>{-1});
    EXPECT_DOUBLE_EQ(kit.Voice(4)->m_partialParam1.m_detune, 2.0);
    // The question comes before the editor is closed or a voice is touched, so a cancel leaves the
    // window alone too.
    EXPECT_EQ(view.editorCloses, 0);

    view.answer = true;  // No: the load goes on and the loaded kit is clean
    {
        ScopedMessages scope(messages);
        EXPECT_TRUE(files.loadKitFile(request.path));
    }
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(view.asked, (std::vector<int>{-1, -1}));  // once for the kit, never per slot
    // The file was saved before detune went to 2.0, so the load brings back 0.0. Note 70 was set
    // before the save and returns from the kit line.
    EXPECT_DOUBLE_EQ(kit.Voice(4)->m_partialParam1.m_detune, 0.0);
    EXPECT_EQ(kit.m_slots[4].note.load(), 70);
    EXPECT_FALSE(files.HasUnsavedChanges());
}

// Each case must move its rule away from the value the slot starts with, or there would be no edit
// to find. Rules are read and written as a set: a copy is changed and handed back to SetRules.
TEST_F(KitChangeTracking, EachPlayRuleIsAnEditUntilSavedAndEditedBackIsNone) {
    const struct {
        const char* rule;
        int slot;
        void (*edit)(PlayRules&);
    } cases[] = {
        {"second note", 0, [](PlayRules& r) { r.secondNote = 36; }},
        {"choke group", 9, [](PlayRules& r) { r.chokeGroup = 1; }},
        {"choke time", 10, [](PlayRules& r) { r.chokeMs = 11; }},
        {"trigger mode", 8, [](PlayRules& r) { r.trigger = TriggerMode::Mono; }},
        {"polyphony", 15, [](PlayRules& r) { r.polyphony = 15; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        SlotSettings& settings = kit.m_slots[static_cast<size_t>(c.slot)];
        const PlayRules before = settings.Rules();
        PlayRules edited = before;
        c.edit(edited);
        settings.SetRules(edited);
        EXPECT_TRUE(files.HasUnsavedChanges());
        settings.SetRules(before);
        EXPECT_FALSE(files.HasUnsavedChanges());
    }
    // Saved, the edited rules are the kit's.
    PlayRules hat = kit.m_slots[10].Rules();
    hat.chokeGroup = 1;
    kit.m_slots[10].SetRules(hat);
    ASSERT_TRUE(files.HasUnsavedChanges());
    {
        ScopedMessages scope(messages);
        ASSERT_TRUE(files.saveKitFile(WholeKitSave("rules.allprm")));
    }
    EXPECT_FALSE(files.HasUnsavedChanges());
    // Slot 10 was saved with choke group 1, so now the default rules are the edit.
    kit.m_slots[10].SetRules(PlayRules{});
    EXPECT_TRUE(files.HasUnsavedChanges());
}

// An instrument load replaces one slot, so only that slot's edits matter: the edit in slot 7
// raises no question when slot 2 is loaded.
TEST_F(KitChangeTracking, AnInstrumentLoadAsksOnlyWhenItsSlotWasEdited) {
    kit.Voice(7)->m_partialParam1.m_detune = 1.0;  // another slot edited
    ASSERT_TRUE(LoadIntoSlot(2));
    EXPECT_TRUE(view.asked.empty());
    EXPECT_EQ(kit.Voice(2)->m_name, L"Other");

    kit.Voice(3)->m_partialParam1.m_detune = 1.0;
    view.answer = false;  // Cancel
    // The address is kept as well, since a cancelled load must not put another voice object in the
    // slot.
    const VoiceParam* before = kit.Voice(3);
    EXPECT_FALSE(LoadIntoSlot(3));
    EXPECT_EQ(view.asked, std::vector<int>{3});
    EXPECT_EQ(kit.Voice(3), before);
    EXPECT_DOUBLE_EQ(kit.Voice(3)->m_partialParam1.m_detune, 1.0);
    EXPECT_TRUE(messages.shown.empty());

    view.answer = true;
    EXPECT_TRUE(LoadIntoSlot(3));
    EXPECT_EQ(view.asked, (std::vector<int>{3, 3}));
    EXPECT_EQ(kit.Voice(3)->m_name, L"Other");
}

// Levels and pans are compared as the whole numbers a kit file holds: level times 127, pan times
// 128 but at most 127, fractions dropped. Pan 0.5 gives 64 and 0.501 gives 64.128, again 64, so
// that move is no edit. Level 126 / 127 gives 126 instead of 127 and is one.
TEST_F(KitChangeTracking, LevelsAndPansCountAsTheKitFileKeepsThem) {
    const struct {
        const char* move;
        int slot;
        double level, pan;
        bool unsaved;
    } cases[] = {
        {"level down", 4, 0.5, 0.5, true},
        {"level a step down", 4, 126.0 / 127.0, 0.5, true},
        {"pan left", 9, 1.0, 0.0, true},
        {"pan right", 15, 1.0, 1.0, true},
        {"pan within the file's step", 9, 1.0, 0.501, false},  // both write 64
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        kit.ResetMixerValues();
        files.RememberKit();
        kit.m_slots[static_cast<size_t>(c.slot)].level = c.level;
        kit.m_slots[static_cast<size_t>(c.slot)].pan = c.pan;
        EXPECT_EQ(files.HasUnsavedChanges(), c.unsaved);
        view.asked.clear();
        view.answer = false;
        EXPECT_EQ(files.MayDiscardKit(), !c.unsaved);
        EXPECT_EQ(view.asked.size(), c.unsaved ? 1u : 0u);
    }
    kit.ResetMixerValues();
    files.RememberKit();
    controls.master = 0.2;  // no file keeps the master
    EXPECT_FALSE(files.HasUnsavedChanges());

    // Saved, the moved levels are the kit's; loaded back, they are clean again.
    kit.m_slots[4].level = 0.5;
    kit.m_slots[9].pan = 0.25;
    const KitSaveRequest request = WholeKitSave("levels.allprm");
    {
        ScopedMessages scope(messages);
        ASSERT_TRUE(files.saveKitFile(request));
    }
    EXPECT_FALSE(files.HasUnsavedChanges());
    kit.m_slots[4].level = 1.0;
    ASSERT_TRUE(files.HasUnsavedChanges());
    view.answer = true;
    {
        ScopedMessages scope(messages);
        ASSERT_TRUE(files.loadKitFile(request.path));
    }
    // Level 0.5 was written as 63 and comes back as 63 / 127, about 0.496, hence the tolerance of
    // one step. The kit is clean because the state is remembered with that loaded value.
    EXPECT_NEAR(kit.m_slots[4].level, 0.5, 1.0 / 127);
    EXPECT_FALSE(files.HasUnsavedChanges());
}

// The level moved in slot 3 is the edit at stake. A file that is no kit is refused without
// touching it, while a kit that fails halfway has already replaced part of the old one.
TEST_F(KitChangeTracking, AFailedKitLoadLeavesTheKitUnsaved) {
    kit.m_slots[3].level = 0.3;
    folder.Write("text.allprm", "This is\nnot a kit\n");
    folder.Write("missing.allprm", "1,other.prm\n2,gone.prm\n");
    view.answer = true;
    {
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadKitFile(folder.Wide("text.allprm")));
    }
    EXPECT_TRUE(view.asked.empty());  // refused before the question
    EXPECT_TRUE(files.HasUnsavedChanges());
    EXPECT_DOUBLE_EQ(kit.m_slots[3].level, 0.3);
    {
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadKitFile(folder.Wide("missing.allprm")));
    }
    EXPECT_EQ(view.asked, std::vector<int>{-1});
    EXPECT_EQ(kit.Voice(0)->m_name, L"Other");
    EXPECT_TRUE(files.HasUnsavedChanges());  // the half-loaded kit is in no file
    view.answer = false;
    EXPECT_FALSE(files.MayDiscardKit());
    EXPECT_EQ(view.asked, (std::vector<int>{-1, -1}));
}

// Starting the mixer over would lose the level of slot 6, so the question is about the whole kit,
// -1, although slot 2 itself has no edits.
TEST_F(KitChangeTracking, AnInstrumentLoadThatStartsTheMixerOverAsksForTheLevelsItThrowsAway) {
    kit.m_slots[6].level = 0.4;
    controls.master = 0.5;
    view.answer = false;  // Cancel: nothing changes
    {
        ScopedMessages scope(messages);
        EXPECT_FALSE(files.loadParameterFileStartingMixerOver(2, folder.Wide("other.prm")));
    }
    EXPECT_EQ(view.asked, std::vector<int>{-1});
    EXPECT_DOUBLE_EQ(kit.m_slots[6].level, 0.4);
    EXPECT_DOUBLE_EQ(controls.master, 0.5);
    EXPECT_NE(kit.Voice(2)->m_name, L"Other");

    view.answer = true;
    {
        ScopedMessages scope(messages);
        EXPECT_TRUE(files.loadParameterFileStartingMixerOver(2, folder.Wide("other.prm")));
        // A file that is not taken starts nothing over.
        kit.m_slots[6].level = 0.4;
        // Slot 6 was moved anew after the load that worked, and a missing file must leave it at
        // 0.4. The master of 1.0 below comes from that first load.
        EXPECT_FALSE(files.loadParameterFileStartingMixerOver(2, folder.Wide("none.prm")));
    }
    EXPECT_EQ(kit.Voice(2)->m_name, L"Other");
    EXPECT_DOUBLE_EQ(kit.m_slots[6].level, 0.4);
    EXPECT_DOUBLE_EQ(controls.master, 1.0);
    EXPECT_EQ(view.title, L"ZovUraravE : other.prm");
}

// AskToSaveChanges runs the save on Yes alone and then returns what the save reports, so backing
// out of the save dialog stops the operation as Cancel does.
TEST(KitChangeQuestion, YesSavesNoGoesOnCancelStops) {
    const struct {
        MessageResult answer;
        bool saved;  // what the save dialog reports
        bool goOn;
        int saves;
    } cases[] = {
        {MessageResult::Yes, true, true, 1},
        {MessageResult::Yes, false, false, 1},
        {MessageResult::No, true, true, 0},
        {MessageResult::Cancel, true, false, 0},
    };
    for (const auto& c : cases) {
        RecordingMessages messages;
        messages.answer = c.answer;
        ScopedMessages scope(messages);
        int saves = 0;
        EXPECT_EQ(AskToSaveChanges([&] { ++saves; return c.saved; }), c.goOn);
        EXPECT_EQ(saves, c.saves);
        ASSERT_EQ(messages.shown.size(), 1u);
        const UserMessage& m = messages.shown[0];
        EXPECT_EQ(m.text, L"The kit has unsaved changes. Save them first?");
        EXPECT_EQ(m.caption, L"Vandra");
        EXPECT_EQ(m.icon, MessageIcon::Question);
        EXPECT_EQ(m.buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(m.owner, nullptr);
    }
}

// The view hears of the replacement before and after it, and the controls and the pad are
// refreshed, all for the destination; the source slot gets none of these calls.
TEST_F(KitChangeTracking, CopyingAnInstrumentRefreshesTheDestinationAroundTheCopy) {
    kit.Voice(0)->m_name = L"Kick";
    kit.Voice(0)->m_partialParam2.m_detune = 4.0;
    VoiceParam* destination = kit.Voice(5);
    ASSERT_TRUE(files.copyInstrument(0, 5));
    EXPECT_EQ(kit.Voice(5), destination);  // copied in place: windows pointing into it stay valid
    EXPECT_EQ(kit.Voice(5)->m_name, L"Kick");
    EXPECT_DOUBLE_EQ(kit.Voice(5)->m_partialParam2.m_detune, 4.0);
    EXPECT_EQ(view.replacing, std::vector<int>{5});
    EXPECT_EQ(view.replaced, std::vector<int>{5});
    EXPECT_EQ(controls.refreshed, std::vector<int>{5});
    EXPECT_EQ(view.pads, std::vector<int>{5});
    EXPECT_TRUE(files.HasUnsavedChanges());
    // Slots run from 0 to 15. A copy from or to another number returns false and reaches no pad,
    // so the list still holds the one entry from above.
    EXPECT_FALSE(files.copyInstrument(0, 16));
    EXPECT_FALSE(files.copyInstrument(-1, 3));
    EXPECT_EQ(view.pads, std::vector<int>{5});
}
