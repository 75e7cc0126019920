/*
 * Checks the kit that holds sixteen voices and their slot settings: its defaults, lookup by note
 * or code, replacement and copying of voices, and the locking and announcing of edits. Edits run
 * inside transactions that hold the kit, so another thread copying a voice sees a state before or
 * after an edit. When the outermost transaction ends, the slots it changed are passed to a hook.
 * The last test covers the root object filled by a file reader, whose objects are released by a
 * separate call.
 */
#include "model/Kit.h"
#include "model/ParameterDrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(Kit, ANewKitHoldsSixteenDefaultVoicesAndTheDefaultNoteMap) {
    const Kit kit;
    ASSERT_EQ(kit.m_voices.size(), 16u);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ASSERT_NE(kit.Voice(slot), nullptr);
        EXPECT_EQ(kit.Voice(slot)->m_name, L"NO NAME");
        EXPECT_EQ(kit.Voice(slot)->m_voiceNo, -1);
        if (slot > 0) {
            EXPECT_NE(kit.Voice(slot), kit.Voice(slot - 1));
        }
    }
    const int notes[kSlotCount] = {35, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42, 43, 47, 50, 51, 52};
    for (int slot = 0; slot < kSlotCount; ++slot) EXPECT_EQ(kit.m_slots[static_cast<size_t>(slot)].note.load(), notes[slot]);
    // The opposite of the default in ParameterDrum, which starts with this flag false.
    EXPECT_TRUE(kit.ManualOffsetNote);

    ASSERT_NE(kit.m_noiseGenerator, nullptr);
    const auto& metallic = kit.m_noiseGenerator->Metallic;
    ASSERT_EQ(metallic.size(), 32u);
    EXPECT_NE(metallic[0], metallic[31]);
    EXPECT_EQ(metallic[31]->m_freqencyH, 1202.0);
    EXPECT_EQ(metallic[31]->m_num, 6);
}

TEST(Kit, InstrumentCodesNameTheSlotsInOrder) {
    const wchar_t* codes[kSlotCount] = {L"BD", L"SD", L"LT", L"MT", L"HT", L"RS", L"CP", L"CB",
                                        L"CY", L"OH", L"CH", L"LC", L"MC", L"HC", L"CL", L"MA"};
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_STREQ(InstrumentCode[static_cast<size_t>(slot)], codes[slot]);
        EXPECT_EQ(SlotOfInstrumentCode(codes[slot]), slot);
    }
    // Only slot codes are matched, and by exact case, so "ALL" and "bd" both give -1.
    EXPECT_EQ(SlotOfInstrumentCode(L"ALL"), -1);
    EXPECT_EQ(SlotOfInstrumentCode(L"bd"), -1);
}

TEST(Kit, SlotForNoteFindsTheLowestSlotWithThatNote) {
    Kit kit;
    EXPECT_EQ(kit.SlotForNote(42), 10);
    // Slots 0 and 12 now share note 35 and the lower one wins. Once slot 0 moves to 200, the same
    // search reaches slot 12. The 200 is found as well, so the lookup does not limit notes to
    // 0..127.
    kit.m_slots[12].note = 35;
    EXPECT_EQ(kit.SlotForNote(35), 0);
    kit.m_slots[0].note = 200;
    EXPECT_EQ(kit.SlotForNote(35), 12);
    EXPECT_EQ(kit.SlotForNote(200), 0);
    EXPECT_EQ(kit.SlotForNote(36), -1);
    kit.ResetNoteMap();
    EXPECT_EQ(kit.SlotForNote(35), 0);
}

TEST(Kit, SlotAccessAndReplacementStayWithinTheSixteenSlots) {
    Kit kit;
    EXPECT_EQ(kit.Voice(-1), nullptr);
    EXPECT_EQ(kit.Voice(16), nullptr);

    auto voice = std::make_unique<VoiceParam>();
    voice->m_name = L"Snare";
    // The pointer is kept because `voice` is empty after the move; it shows that the kit holds
    // this very object and not a copy.
    VoiceParam* const raw = voice.get();
    EXPECT_TRUE(kit.ReplaceVoice(1, std::move(voice)));
    EXPECT_EQ(kit.Voice(1), raw);

    VoiceParam* const before = kit.Voice(2);
    EXPECT_FALSE(kit.ReplaceVoice(16, std::make_unique<VoiceParam>()));
    EXPECT_FALSE(kit.ReplaceVoice(-1, std::make_unique<VoiceParam>()));
    // A null voice is refused, so a replacement cannot leave a slot empty.
    EXPECT_FALSE(kit.ReplaceVoice(2, nullptr));
    EXPECT_EQ(kit.Voice(2), before);
    EXPECT_EQ(kit.m_voices.size(), 16u);

    // With no voices at all, access and replacement fail even for slot 0; EnsureVoices has to
    // restore the sixteen first.
    kit.m_voices.clear();
    EXPECT_EQ(kit.Voice(0), nullptr);
    EXPECT_FALSE(kit.ReplaceVoice(0, std::make_unique<VoiceParam>()));
    kit.EnsureVoices();
    EXPECT_EQ(kit.m_voices.size(), 16u);
}

TEST(Kit, CopyVoiceGivesANoteItsOwnDeepCopy) {
    Kit kit;
    VoiceParam& kept = *kit.Voice(4);
    kept.m_name = L"Hi Tom";
    kept.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.AddPoint(2.0, 0.00001, 0, 1);

    VoiceParam note;
    ASSERT_TRUE(kit.CopyVoice(4, note));
    EXPECT_EQ(note.m_name, L"Hi Tom");
    ControlPointList& copied = note.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints;
    ASSERT_EQ(copied.Points().size(), 1u);
    // Different addresses mean that the note owns its points, so later edits to the kit's curve
    // cannot change a note that is already playing.
    EXPECT_NE(copied.Points()[0], kept.m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.Points()[0]);
    // AddPoint was given 2.0, which is stored as a sample position: 2.0 * 44100 = 88200.
    EXPECT_EQ(copied.Points()[0]->m_sample, 88200);

    note.m_name = L"untouched";
    EXPECT_FALSE(kit.CopyVoice(16, note));
    EXPECT_FALSE(kit.CopyVoice(-1, note));
    EXPECT_EQ(note.m_name, L"untouched");
}

// The GUI thread edits a voice under the kit lock while a note-on thread copies it. The GUI keeps
// the name equal to the number of points of one list; a copy taken halfway through an edit would
// break that, and a torn vector would crash or be caught by the sanitizers.
TEST(KitConcurrency, NoteOnCopiesSeeOnlyWholeEdits) {
    Kit kit;
    VoiceParam& voice = *kit.Voice(0);
    ControlPointList& curve = voice.m_partialParam1.m_oscVcaParam.m_controlPoints;
    constexpr int kEdits = 400;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The name must match the empty list before the thread starts, or its first copy would count
    // as torn.
    voice.m_name = L"0";

    std::thread noteOn([&] {
        VoiceParam note;
        int copies = 0;
        // The second condition forces at least one copy, even if all edits are over before this
        // thread gets to run.
        while (!done.load() || copies == 0) {
            kit.CopyVoice(0, note);
            ++copies;
            const size_t points = note.m_partialParam1.m_oscVcaParam.m_controlPoints.Points().size();
            if (note.m_name != std::to_wstring(points)) ++torn;
        }
    });

    for (int i = 0; i < kEdits; ++i) {
        // The transaction lasts to the end of the loop body, so the curve and the name change
        // under one hold. Ending it before the name is set would let a copy see a new count beside
        // an old name.
        const Kit::Transaction edit(kit, 0);
        if (i % 3 == 2) {
            curve.Undo();
        } else {
            curve.AddPoint(i, i);
            curve.SortAndMark();
        }
        voice.m_name = std::to_wstring(curve.Points().size());
    }
    done = true;
    noteOn.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_FALSE(curve.Points().empty());
}

// The slots a kit announced, in the order of the announcements.
std::vector<int> Announced(Kit& kit, const std::function<void(Kit&)>& edits) {
    std::vector<int> slots;
    kit.SetSlotChangedHook([&slots](int slot) { slots.push_back(slot); });
    edits(kit);
    // The hook refers to the local `slots`, so it is removed before this function returns.
    kit.SetSlotChangedHook(nullptr);
    return slots;
}

TEST(KitTransaction, ChangedSlotsAreAnnouncedOnceWhenTheOutermostEditEnds) {
    const struct {
        const char* what;
        std::function<void(Kit&)> edits;
        std::vector<int> announced;
    } cases[] = {
        {"one edit", [](Kit& kit) { kit.Edit(3, [&] { kit.Voice(3)->m_name = L"x"; }); }, {3}},
        {"a reading", [](Kit& kit) { kit.Read([&] { return kit.Voice(3)->m_name; }); }, {}},
        {"a slot outside the kit", [](Kit& kit) { const Kit::Transaction edit(kit, 16); }, {}},
        {"nested edits, each slot once, in slot order",
         [](Kit& kit) {
             // The inner transactions end while `outer` is still open and announce nothing
             // themselves. Their slots are collected, so 9, named twice, appears once, and the
             // result is sorted: 2, 5, 9.
             Kit::Transaction outer(kit, 9);
             { const Kit::Transaction inner(kit, 2); }
             { const Kit::Transaction again(kit, 9); }
             outer.Changed(5);
         },
         {2, 5, 9}},
        {"a kit-wide edit", [](Kit& kit) { const Kit::Transaction edit(kit, Kit::kAllSlots); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"two edits one after the other",
         [](Kit& kit) {
             // The empty bodies show that naming a slot is enough to have it announced. Repeats
             // are merged only within one outermost edit, so two separate ones give slot 1 twice.
             kit.Edit(1, [] {});
             kit.Edit(1, [] {});
         },
         {1, 1}},
        {"a replaced voice", [](Kit& kit) { kit.ReplaceVoice(7, std::make_unique<VoiceParam>()); }, {7}},
        {"a refused replacement", [](Kit& kit) { kit.ReplaceVoice(7, nullptr); }, {}},
    };
    for (const auto& c : cases) {
        Kit kit;
        EXPECT_EQ(Announced(kit, c.edits), c.announced) << c.what;
    }
}

// The hook runs with the kit still held and sees the edit; what it edits itself is announced
// after it, by the same end, not by a recursion into the hook.
TEST(KitTransaction, TheHookSeesTheEditAndItsOwnEditsAreAnnouncedInTurn) {
    Kit kit;
    std::vector<std::wstring> seen;
    int depth = 0, deepest = 0;
    kit.SetSlotChangedHook([&](int slot) {
        deepest = std::max(deepest, ++depth);
        seen.push_back(kit.Voice(slot)->m_name);
        // The condition ends the chain: the call for slot 0 edits slot 4, and the call for slot 4
        // edits nothing. That second call comes after the first has returned, so `depth` never
        // passes 1.
        if (slot == 0) kit.Edit(4, [&] { kit.Voice(4)->m_name = L"from the hook"; });
        --depth;
    });
    kit.Edit(0, [&] { kit.Voice(0)->m_name = L"edited"; });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"edited", L"from the hook"}));
    EXPECT_EQ(deepest, 1);
}

TEST(Kit, SlotOfFindsTheSlotHoldingAVoice) {
    Kit kit;
    EXPECT_EQ(kit.SlotOf(*kit.Voice(0)), 0);
    EXPECT_EQ(kit.SlotOf(*kit.Voice(15)), 15);
    // This voice has the same default contents as those in the kit, so the lookup must go by
    // identity and not by value.
    const VoiceParam stranger;
    EXPECT_EQ(kit.SlotOf(stranger), Kit::kNoSlot);
}

TEST(ParameterDrum, ANewRootCarriesNoObjectsAndReleasesOnlyWhatWasLoaded) {
    ParameterDrum drum;
    EXPECT_EQ(drum.type, L"ALL");
    EXPECT_FALSE(drum.ManualOffsetNote);
    EXPECT_EQ(drum.VoiceParam, nullptr);
    EXPECT_EQ(drum.NoiseGeneratorParam, nullptr);
    ReleaseLoadedObjects(drum);

    // What a reader gets from a file that names one voice twice and holds a missing entry.
    auto* twice = new VoiceParam;
    // The root owns what it points to, and the release must cope with this list: freeing `twice`
    // once for each entry would be a double free, and the null entry has to be passed over. Both
    // members must be null afterwards, so that no pointer to a released object remains.
    drum.VoiceParam = new std::vector<VoiceParam*>{twice, nullptr, twice, new VoiceParam};
    drum.NoiseGeneratorParam = new NoiseGeneratorParam;
    ReleaseLoadedObjects(drum);
    EXPECT_EQ(drum.VoiceParam, nullptr);
    EXPECT_EQ(drum.NoiseGeneratorParam, nullptr);
}
