// The "Kit Settings" dialog and the note dialog's second field as a person uses them: mouse
// clicks at the controls' centres and keys through the system's input queue, on the 1280 x 800
// desktop that tools/run.sh gives. The dialog runs its own modal loop on the test's thread (so
// that Tab, Enter and Esc go through the dialog manager as they do in the program); a second
// thread plays the person.
//
// Only a Wine virtual desktop of that size holds the windows as a person sees them, so these
// tests run in the ctest entry kit_settings_on_screen and skip in the plain run.
#include "app/KitDialogsWin32.h"
#include "model/DefaultKit.h"
#include "model/KitDialogRules.h"
#include "model/KitFiles.h"
#include "model/KitSettingsRules.h"
#include "model/tests/FileTestSupport.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/UserInputWin32.h"
#include "ui/DialogTextWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

// Drives the Kit Settings and note dialogs with mouse and keyboard input, then checks what the
// screen showed and what reached the kit. Each test goes through WithPerson: the modal call blocks
// the test's thread while a second thread finds the window by its caption and acts on it. That
// thread also has to get the dialog closed, or the modal call would not return. What it sees is
// mostly kept in locals of the test and checked after the threads have joined. The fixture
// supplies the kit, its files, the recorded messages and the owner window.
constexpr int kDesktopWidth = 1280, kDesktopHeight = 800;

// Polls from the person's thread (the dialog's thread is busy in its modal loop).
bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    // Only the sleeps are counted, not the time spent in done(). The condition is tested before
    // the first sleep and once more at the limit, so 2000 ms means up to 101 tests, at 0, 20, ...
    // 2000.
    for (DWORD waited = 0;; waited += 20) {
        if (done()) return true;
        if (waited >= milliseconds) return false;
        Sleep(20);
    }
}

// Travels through EnumWindows as its LPARAM: the caption goes in, the window comes back in found,
// which stays null until there is a match.
struct FindDialog {
    const wchar_t* caption;
    HWND found;
};

// Called by EnumWindows for the top-level windows in turn; TRUE goes on to the next one, FALSE
// ends the search.
BOOL CALLBACK TakeDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<FindDialog*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // The process check passes over another program's window with the same caption. The visibility
    // check keeps a dialog that exists but is not yet shown from being taken too early.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
        modal_dialog::Text(window) != search->caption)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND WaitForDialog(const wchar_t* caption) {
    FindDialog search{caption, nullptr};
    WaitUntil([&] {
        // The result is not used, because EnumWindows also returns FALSE when the callback stops
        // it on a match; found is the answer. If nothing matches within five seconds, the caller
        // gets null.
        EnumWindows(&TakeDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

using user_input::ClickUntil;

HWND FocusOn(HWND dialog) { return user_input::FocusOf(dialog); }

std::wstring TextOf(HWND dialog, int id) { return modal_dialog::Text(GetDlgItem(dialog, id)); }

class KitSettingsOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // GoogleTest calls TearDown after a skip too. The owner is still null then, but the
        // resources were already loaded when the fixture was constructed, hence the two separate
        // checks there.
        if (GetSystemMetrics(SM_CXSCREEN) != kDesktopWidth || GetSystemMetrics(SM_CYSCREEN) != kDesktopHeight)
            GTEST_SKIP() << "needs the 1280 x 800 virtual desktop of the ctest entry kit_settings_on_screen";
        ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests or in their app folder";
        initDefaultKit(kit);
        // Comes after initDefaultKit, so that HasUnsavedChanges answers for what the dialog does
        // and not for the filling of the kit.
        files.RememberKit();
        // Where the program's main window lies: at the top of the screen, the width of its pads.
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1089, 330, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override {
        if (owner) DestroyWindow(owner);
        if (resources) FreeLibrary(resources);
    }

    // Runs the dialog here while `person` acts on it from a second thread; person's failures
    // are recorded by GoogleTest from that thread.
    template <class Run>
    void WithPerson(const wchar_t* caption, const std::function<void(HWND)>& person, Run run) {
        // Capturing by reference is sound because the thread is joined before this function
        // returns.
        std::thread acting([&] {
            HWND dialog = WaitForDialog(caption);
            if (!dialog) {
                ADD_FAILURE() << "the dialog appears";
                return;
            }
            Sleep(300);  // drawn and taking input
            person(dialog);
        });
        // Blocks until the dialog closes. It has to run on this thread, which also created the
        // owner window, while the other one is already waiting for the caption.
        run();
        // Once joined, the locals that the person wrote can be read by the test without a lock.
        acting.join();
    }

    static void Retype(HWND dialog, int id, const std::wstring& text) {
        EXPECT_TRUE(user_input::Retype(GetDlgItem(dialog, id), text)) << "typed into " << id;
    }

    static void Choose(HWND dialog, int id, int index) {
        EXPECT_TRUE(user_input::ChooseFromList(GetDlgItem(dialog, id), index)) << "choice " << index << " of " << id;
    }

    // Does nothing unless VANDRA_DIALOG_SHOTS names a folder, so an ordinary run writes no
    // pictures.
    static void SaveScreenshot(HWND window, const std::string& name) {
        const char* folder = std::getenv("VANDRA_DIALOG_SHOTS");
        if (folder && *folder) SaveWindowPng(window, std::string(folder) + "/" + name, 400);
    }

    // The order of these members matters, as they are initialised from top to bottom: files and
    // context refer to the kit and the recorders above them, and context takes the value of
    // resources.
    HINSTANCE resources = modal_dialog::LoadProgramResources();
    Kit kit;
    RecordingKitView view;
    RecordingControls controls;
    KitFiles files{kit, view, controls};
    KitDialogContext context{resources, kit, files, view};
    RecordingMessages messages;
    // Declared after messages, so it is destroyed first and does not outlive the recorder it
    // refers to.
    ScopedMessages scope{messages};
    HWND owner = nullptr;
};

// Slots count from 0, and a row's control id is the column's first id plus the slot. The messages
// count from 1, so slot 3 appears as "Inst. 4".
constexpr int kOpenHat = 9, kClosedHat = 10;

}  // namespace

TEST_F(KitSettingsOnScreen, ClicksAndTypingSetTheHatsChokeGroupAndEnterAppliesThem) {
    bool inside = false, tabMovedOn = false, closed = false;
    std::wstring code, name, group, trigger;
    WithPerson(L"Kit Settings", [&](HWND dialog) {
        inside = user_input::Inside(user_input::ScreenRect(dialog), user_input::WorkAreaOf(dialog));
        // These four are read before anything is typed, so they show what the dialog filled in
        // from the kit.
        code = TextOf(dialog, IDC_KIT_SETTINGS_CODE_FIRST + kOpenHat);
        name = TextOf(dialog, IDC_KIT_SETTINGS_NAME_FIRST + kOpenHat);
        group = TextOf(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + kOpenHat);
        trigger = TextOf(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + kOpenHat);
        Choose(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + kOpenHat, 1);
        Choose(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + kClosedHat, 1);
        Choose(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + kOpenHat, 2);  // Mono
        Retype(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + kClosedHat, L"44");
        Retype(dialog, IDC_KIT_SETTINGS_CHOKE_MS_FIRST + kClosedHat, L"300");
        Retype(dialog, IDC_KIT_SETTINGS_POLYPHONY_FIRST + kOpenHat, L"2");
        SaveScreenshot(dialog, "kit-settings.png");
        // Tab from the closed hat's choke time goes on to its trigger mode.
        HWND chokeMs = GetDlgItem(dialog, IDC_KIT_SETTINGS_CHOKE_MS_FIRST + kClosedHat);
        // The click puts the focus on a known field first; otherwise the Tab below would start
        // from wherever the last Retype left it.
        ClickUntil(user_input::Centre(chokeMs), [&] { return FocusOn(dialog) == chokeMs; });
        user_input::Key(VK_TAB);
        // Keys pass through the input queue and are handled on the dialog's thread, so the focus
        // moves some time after Key returns and has to be polled.
        tabMovedOn = WaitUntil(
            [&] { return FocusOn(dialog) == GetDlgItem(dialog, IDC_KIT_SETTINGS_TRIGGER_FIRST + kClosedHat); }, 2000);
        // Back into an edit, where Enter is the default button's.
        HWND firstNote = GetDlgItem(dialog, IDC_KIT_SETTINGS_NOTE_FIRST + 0);
        ClickUntil(user_input::Centre(firstNote), [&] { return FocusOn(dialog) == firstNote; });
        user_input::Key(VK_RETURN);
        closed = WaitUntil([&] { return !IsWindow(dialog); });
        // If Enter did not close the dialog, Cancel is posted so that the modal call returns and
        // the test fails instead of hanging.
        if (!closed) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }, [&] { EXPECT_TRUE(RunKitSettingsDialog(context, owner)); });
    EXPECT_TRUE(inside) << "the dialog lies wholly inside the work area";
    EXPECT_EQ(code, L"OH");
    EXPECT_EQ(name, kit.Voice(kOpenHat)->m_name);
    EXPECT_EQ(group, L"None");
    EXPECT_EQ(trigger, L"Gate");
    EXPECT_TRUE(tabMovedOn);
    EXPECT_TRUE(closed) << "Enter is OK";
    EXPECT_TRUE(messages.shown.empty());
    const PlayRules open = kit.m_slots[kOpenHat].Rules(), closedHat = kit.m_slots[kClosedHat].Rules();
    EXPECT_EQ(open.chokeGroup, 1);
    EXPECT_EQ(open.trigger, TriggerMode::Mono);
    EXPECT_EQ(open.polyphony, 2);
    // Only the fields that were edited may differ: the open hat got no second note, and the closed
    // hat's trigger below is still Gate.
    EXPECT_EQ(open.secondNote, PlayRules::kNoSecondNote);
    EXPECT_EQ(closedHat.chokeGroup, 1);
    EXPECT_EQ(closedHat.secondNote, 44);
    EXPECT_EQ(closedHat.chokeMs, 300);
    EXPECT_EQ(closedHat.trigger, TriggerMode::Gate);
    // Slots 8 and 11 lie right beside the two hats, so a row read with an index one off would show
    // up here.
    for (int slot : {0, 8, 11, 15}) EXPECT_EQ(kit.m_slots[static_cast<size_t>(slot)].Rules(), PlayRules{}) << slot;
    // The 44 typed as second note must not replace the pad's first note.
    EXPECT_EQ(kit.m_slots[kClosedHat].note.load(), DefaultNoteMap[kClosedHat]);
    EXPECT_GE(view.noteLabelUpdates, 1) << "the pads' labels are shown again";
    EXPECT_TRUE(files.HasUnsavedChanges()) << "the rules count as an edit";
}

TEST_F(KitSettingsOnScreen, ABadFieldIsNamedAndNothingIsTakenAndEscLeavesTheKitAsItWas) {
    const PlayRules before = kit.m_slots[3].Rules();
    bool openAfterBad = false, closed = false;
    HWND shown = nullptr, focusAfterBad = nullptr, badEdit = nullptr;
    WithPerson(L"Kit Settings", [&](HWND dialog) {
        shown = dialog;
        badEdit = GetDlgItem(dialog, IDC_KIT_SETTINGS_POLYPHONY_FIRST + 3);
        Choose(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + 0, 2);  // a good row before the bad one
        Retype(dialog, IDC_KIT_SETTINGS_POLYPHONY_FIRST + 3, L"17");
        user_input::Key(VK_RETURN);
        // The message is recorded, with no box to close, so the next key goes straight to the
        // dialog.
        WaitUntil([&] { return !messages.shown.empty(); }, 3000);
        // The message can be recorded before its handler has finished, so the pause lets the focus
        // settle before it is read.
        Sleep(200);
        openAfterBad = IsWindowVisible(dialog) != FALSE;
        focusAfterBad = FocusOn(dialog);
        user_input::Key(VK_ESCAPE);
        closed = WaitUntil([&] { return !IsWindow(dialog); });
        if (!closed) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }, [&] { EXPECT_FALSE(RunKitSettingsDialog(context, owner)); });
    ASSERT_EQ(messages.shown.size(), 1u);
    // Slot 3 is reported as number 4 with its code and the column's name; 17 is one above the
    // highest polyphony allowed.
    EXPECT_EQ(messages.shown[0].text, L"Inst. 4 (MT) Polyphony\r\n Error: 1 <= Polyphony <= 16");
    EXPECT_EQ(messages.shown[0].caption, L"Kit Settings Error");
    EXPECT_EQ(messages.shown[0].owner, shown);
    EXPECT_TRUE(openAfterBad);
    // Both windows are gone by now; the handles are only compared as values.
    EXPECT_EQ(focusAfterBad, badEdit) << "the field to correct has the focus";
    EXPECT_TRUE(closed) << "Esc is Cancel";
    // Rules are stored only when the whole dialog is valid: row 0 had a valid group 2 chosen, yet
    // the 17 in row 3 kept it out of the kit.
    EXPECT_EQ(kit.m_slots[0].Rules(), PlayRules{}) << "the good row was not taken either";
    EXPECT_EQ(kit.m_slots[3].Rules(), before);
    EXPECT_FALSE(files.HasUnsavedChanges());
}

TEST_F(KitSettingsOnScreen, TheNoteDialogsSecondFieldTakesASecondNoteAndNamesABadOne) {
    bool openAfterBad = false, closed = false;
    std::wstring firstSecond;
    WithPerson(L"Inst. # <- Note#", [&](HWND dialog) {
        firstSecond = TextOf(dialog, IDC_NOTE_MAP_SECOND_FIRST + 0);
        // Row 1 gets a valid note and row 4 one above 127, so the first Enter has to be refused
        // because of row 4 alone.
        Retype(dialog, IDC_NOTE_MAP_SECOND_FIRST + 1, L"40");
        Retype(dialog, IDC_NOTE_MAP_SECOND_FIRST + 4, L"200");
        SaveScreenshot(dialog, "kit-note-map-second-notes.png");
        user_input::Key(VK_RETURN);
        WaitUntil([&] { return !messages.shown.empty(); }, 3000);
        Sleep(200);
        openAfterBad = IsWindowVisible(dialog) != FALSE;
        // An empty field is valid and means no second note, so the next Enter can close the
        // dialog.
        Retype(dialog, IDC_NOTE_MAP_SECOND_FIRST + 4, L"");
        user_input::Key(VK_RETURN);
        closed = WaitUntil([&] { return !IsWindow(dialog); });
        if (!closed) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }, [&] { RunNoteMapDialog(context, owner); });
    EXPECT_EQ(firstSecond, L"") << "no second note: an empty field";
    // Exactly one message: the first Enter was refused, the second went through without another.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Inst. 5\r\n Error: 2nd Note: empty (none) or 0 <= Note No. <= 127");
    EXPECT_EQ(messages.shown[0].caption, L"Note Number Error");
    EXPECT_TRUE(openAfterBad);
    EXPECT_TRUE(closed);
    // The 40 was typed once, before the refusal. It stayed in its field and was taken by the
    // second Enter.
    EXPECT_EQ(kit.m_slots[1].secondNote.load(), 40);
    EXPECT_EQ(kit.m_slots[4].secondNote.load(), PlayRules::kNoSecondNote);
    EXPECT_EQ(kit.m_slots[1].note.load(), DefaultNoteMap[1]);
}

TEST_F(KitSettingsOnScreen, FillGmNotesShowsTheSecondNotesAndOkTakesThem) {
    std::wstring bassDrum, snare, closedHatAfter, openHatAfter;
    bool closed = false;
    // Read before the dialog opens, to be compared while it is open and already filled.
    const int unchanged = kit.m_slots[0].secondNote.load();
    WithPerson(L"Kit Settings", [&](HWND dialog) {
        Retype(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + kClosedHat, L"42");  // a person's own choice stays
        HWND fill = GetDlgItem(dialog, IDC_KIT_SETTINGS_FILL_GM);
        HWND bass = GetDlgItem(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + 0);
        // The bass drum's field starts out empty, so text in it is the sign that the fill has
        // happened and the other fields can be read.
        ClickUntil(user_input::Centre(fill), [&] { return !modal_dialog::Text(bass).empty(); });
        bassDrum = modal_dialog::Text(bass);
        snare = TextOf(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + 1);
        closedHatAfter = TextOf(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + kClosedHat);
        openHatAfter = TextOf(dialog, IDC_KIT_SETTINGS_SECOND_FIRST + kOpenHat);
        // Nothing is taken before OK.
        EXPECT_EQ(kit.m_slots[0].secondNote.load(), unchanged);
        ClickUntil(user_input::Centre(GetDlgItem(dialog, IDOK)), [&] { return !IsWindow(dialog); });
        closed = !IsWindow(dialog);
        if (!closed) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }, [&] { EXPECT_TRUE(RunKitSettingsDialog(context, owner)); });
    EXPECT_EQ(bassDrum, L"36");
    EXPECT_EQ(snare, L"40");
    // The fill leaves a field that already has text alone: the 42 typed beforehand is still there,
    // while the empty fields of the bass drum and snare got 36 and 40.
    EXPECT_EQ(closedHatAfter, L"42");
    EXPECT_EQ(openHatAfter, L"") << "46 is the open hat's own note";
    EXPECT_TRUE(closed) << "a click on OK";
    EXPECT_EQ(kit.m_slots[0].secondNote.load(), 36);
    EXPECT_EQ(kit.m_slots[1].secondNote.load(), 40);
    EXPECT_EQ(kit.m_slots[kClosedHat].secondNote.load(), 42);
    // This row was not read on screen; the stored value shows that the fill and OK reached it as
    // well.
    EXPECT_EQ(kit.m_slots[15].secondNote.load(), 70);
    EXPECT_TRUE(files.HasUnsavedChanges()) << "the rules count as an edit";
}
