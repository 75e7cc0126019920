/*
 * Runs the kit dialogs for real on a default kit in a temporary folder, and checks the files, the
 * voices and the notifications they leave. `modal_dialog::Drive` opens each dialog and lets a
 * callback work its controls by id. The system's file and folder choosers block their caller, so a
 * second thread finds and answers those. Messages go to a recorder, except in the tests that put a
 * real message box in its place for a while. Later tests cover which windows are disabled during a
 * modal dialog and the question about unsaved changes.
 */
#include "app/DiagnosticsWin32.h"
#include "app/KitDialogsWin32.h"
#include "model/DefaultKit.h"
#include "model/KitDialogRules.h"
#include "model/KitFiles.h"
#include "model/tests/FileTestSupport.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TemporaryFolder.h"
#include "ui/DialogTextWin32.h"
#include "ui/FileDialogsWin32.h"
#include "ui/ModalScopeWin32.h"

#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using modal_dialog::Click;
using modal_dialog::Text;

void SetItem(HWND dialog, int id, const std::wstring& text) { SetDlgItemTextW(dialog, id, text.c_str()); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// `CB_SETCURSEL` sends no notification, so `CBN_SELCHANGE` follows by hand. The save dialog relies
// on it to propose the new slot's file name.
void Select(HWND dialog, int id, int index) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The dialog as drawn, as a PNG in the folder named by VANDRA_DIALOG_SHOTS (none: no picture).
// The screen holds the dialog only in a Wine virtual desktop
// (tools/wine-run.sh explorer /desktop=name,1024x768 vandra_win32_tests.exe ...).
void SaveScreenshot(HWND window, const std::string& name) {
    const char* folder = std::getenv("VANDRA_DIALOG_SHOTS");
    // An unset variable and an empty one are treated alike: no picture is written.
    if (folder && *folder) SaveWindowPng(window, std::string(folder) + "/" + name, 400);
}

// Passed through the single LPARAM of `EnumWindows`: `except` goes in as the window to skip, and
// `found` comes back, staying null if nothing matched.
struct FindFileDialog {
    HWND except;
    HWND found;
};

// Returning TRUE continues the enumeration and FALSE ends it at the first match. A match is a
// visible standard dialog of this process that has the `cmb1` control. The calling dialog has to
// be skipped by handle, since it can have the same window class.
BOOL CALLBACK TakeFileDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<FindFileDialog*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Fifteen characters are enough: a longer class name arrives cut short and cannot equal
    // "#32770".
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (window == search->except || process != GetCurrentProcessId() || std::wstring(cls) != L"#32770" ||
        !IsWindowVisible(window) || !GetDlgItem(window, cmb1))
        return TRUE;
    search->found = window;
    return FALSE;
}

// Answers the next common file dialog from a second thread: types `name` and presses OK.
void AnswerFileDialog(HWND except, std::wstring name) {
    FindFileDialog search{except, nullptr};
    // Waits 50 ms before each of at most 200 searches, so it gives up after about ten seconds and
    // returns without answering.
    for (int tries = 0; tries < 200 && !search.found; ++tries) {
        Sleep(50);
        EnumWindows(&TakeFileDialog, reinterpret_cast<LPARAM>(&search));
    }
    if (!search.found) return;
    // The file name box is a combo box or a plain edit control depending on the dialog's style, so
    // both ids are tried.
    HWND box = GetDlgItem(search.found, cmb13);
    if (!box) box = GetDlgItem(search.found, edt1);
    // The text is sent, so it is in place before OK is pressed. OK is posted, so this thread does
    // not wait while the dialog closes.
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// `files` and `context` are built from `kit`, `view` and `controls`, so those have to stay
// declared above them. The message recorder is installed for the fixture's whole lifetime.
class KitDialogsWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests or in their app folder";
        initDefaultKit(kit);
        // Takes the default kit as the saved state. `HasUnsavedChanges` is judged from here, so a
        // change made later in a test counts as unsaved.
        files.RememberKit();
    }
    void TearDown() override {
        if (resources) FreeLibrary(resources);
    }
    std::wstring Wide(const std::string& name) const { return folder.Wide(name); }
    // Gathers the message texts in the order shown, so a test can compare the number and the
    // wording in one step.
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> texts;
        for (const UserMessage& m : messages.shown) texts.push_back(m.text);
        return texts;
    }

    HINSTANCE resources = modal_dialog::LoadProgramResources();
    Kit kit;
    RecordingKitView view;
    RecordingControls controls;
    KitFiles files{kit, view, controls};
    KitDialogContext context{resources, kit, files, view};
    TemporaryFolder folder;
    RecordingMessages messages;
    ScopedMessages scope{messages};
};

}  // namespace

// Clears all sixteen boxes, ticks the fifth and renames it. The result must be a list with one
// line, one instrument file beside it, and a kit that counts as saved.
TEST_F(KitDialogsWin32, SaveAllWithOnlyBoxFiveCheckedWritesOneLineAndItsFile) {
    kit.m_slots[0].note = 36;
    std::vector<std::wstring> names, notes;
    bool allChecked = true;
    bool saved = false;
    std::wstring label;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Save Parameters",
        [&](HWND dialog) {
            SaveScreenshot(dialog, "kit-save-all.png");
            // Reads the initial state of all rows before the clicks below change it.
            for (int slot = 0; slot < kSlotCount; ++slot) {
                allChecked = allChecked && Checked(dialog, IDC_SAVE_ALL_CHECK_FIRST + slot);
                names.push_back(ItemText(dialog, IDC_SAVE_ALL_NAME_FIRST + slot));
                notes.push_back(ItemText(dialog, IDC_SAVE_ALL_NOTE_FIRST + slot));
            }
            label = ItemText(dialog, IDC_SAVE_ALL_CHECK_FIRST + 15);
            Click(dialog, IDC_SAVE_ALL_OFF);
            // The boxes were just switched off, so this click turns box five on; control ids and
            // slots count from 0.
            Click(dialog, IDC_SAVE_ALL_CHECK_FIRST + 4);
            SetItem(dialog, IDC_SAVE_ALL_NAME_FIRST + 4, L"HT");
            SetItem(dialog, IDC_SAVE_ALL_PATH, Wide("kit.allprm"));
            Click(dialog, IDOK);
        },
        [&] { saved = RunSaveAllDialog(context, nullptr); }));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(allChecked);
    EXPECT_EQ(label, L"16");
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], SaveAllNameText(kit.Voice(0)->m_name, 0));
    EXPECT_EQ(notes[0], L"36");
    EXPECT_EQ(notes[15], L"52");
    EXPECT_TRUE(messages.shown.empty());
    // Slot index 4 is written as 5. The name typed in the dialog gives the file name, and 48 is
    // the note of that row.
    EXPECT_EQ(folder.Read("kit.allprm"), "5,HT.prm,48,127,64\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder.Path("HT.prm")));
    // A fresh iterator that differs from the end iterator means the folder is not empty.
    EXPECT_EQ(std::filesystem::directory_iterator(folder.Root()) == std::filesystem::directory_iterator(), false);
    EXPECT_EQ(kit.Voice(4)->m_name, L"HT");
    EXPECT_GE(view.noteLabelUpdates, 1);
    EXPECT_FALSE(files.HasUnsavedChanges());
}

// Notes are taken row by row up to the first bad one: "040" becomes 40, "200" is reported for
// instrument 2, and the "60" in row 7 is no longer taken. Saving still goes ahead, so the file
// holds slot 7's old note, 39.
TEST_F(KitDialogsWin32, SaveAllReportsTheFirstBadNoteRowAndSavesOn) {
    kit.Voice(6)->m_name = L"Clap";
    HWND shown = nullptr;
    bool saved = false;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Save Parameters",
        [&](HWND dialog) {
            // Kept to compare with the message's owner afterwards; the handle is not used as a
            // window once the dialog is gone.
            shown = dialog;
            Click(dialog, IDC_SAVE_ALL_OFF);
            Click(dialog, IDC_SAVE_ALL_CHECK_FIRST + 6);
            SetItem(dialog, IDC_SAVE_ALL_NAME_FIRST + 6, L"");
            SetItem(dialog, IDC_SAVE_ALL_NOTE_FIRST + 0, L"040");
            SetItem(dialog, IDC_SAVE_ALL_NOTE_FIRST + 1, L"200");
            SetItem(dialog, IDC_SAVE_ALL_NOTE_FIRST + 6, L"60");
            SetItem(dialog, IDC_SAVE_ALL_PATH, Wide("kit.allprm"));
            Click(dialog, IDOK);
        },
        [&] { saved = RunSaveAllDialog(context, nullptr); }));
    EXPECT_TRUE(saved);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Inst. 2\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(messages.shown[0].caption, L"Note Number Error");
    EXPECT_EQ(messages.shown[0].owner, shown);
    EXPECT_EQ(kit.m_slots[0].note.load(), 40);
    EXPECT_EQ(kit.m_slots[1].note.load(), 38);
    EXPECT_EQ(kit.m_slots[6].note.load(), 39);
    // An emptied name gives the file name "Inst7" from the slot number, while the voice itself
    // keeps the empty name.
    EXPECT_EQ(folder.Read("kit.allprm"), "7,Inst7.prm,39,127,64\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder.Path("Inst7.prm")));
    EXPECT_EQ(kit.Voice(6)->m_name, L"");
}

// Covers the ways to stay in the dialog: OK without a path, the two buttons for all boxes, and the
// file chooser. Cancel ends it.
TEST_F(KitDialogsWin32, SaveAllButtonsAndAnEmptyPathKeepTheDialogOpen) {
    std::vector<bool> afterOff, afterOn;
    // `saved` starts true, so the false expected at the end has to come from the dialog.
    bool openAfterOk = false, saved = true;
    std::wstring picked;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Save Parameters",
        [&](HWND dialog) {
            Click(dialog, IDOK);  // no path yet
            openAfterOk = IsWindow(dialog) && IsWindowVisible(dialog);
            Click(dialog, IDC_SAVE_ALL_OFF);
            for (int slot = 0; slot < kSlotCount; ++slot) afterOff.push_back(Checked(dialog, IDC_SAVE_ALL_CHECK_FIRST + slot));
            Click(dialog, IDC_SAVE_ALL_ON);
            for (int slot = 0; slot < kSlotCount; ++slot) afterOn.push_back(Checked(dialog, IDC_SAVE_ALL_CHECK_FIRST + slot));
            // The thread has to be started first, because the click on the file button does not
            // return until the chooser is closed. It is told to skip this dialog.
            std::thread answer(AnswerFileDialog, dialog, Wide("picked"));
            Click(dialog, IDC_SAVE_ALL_FILE);
            // Joined before the path is read and before the thread object goes out of scope, as
            // destroying a joinable thread ends the program.
            answer.join();
            picked = ItemText(dialog, IDC_SAVE_ALL_PATH);
            Click(dialog, IDCANCEL);
        },
        [&] { saved = RunSaveAllDialog(context, nullptr); }));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Error : No filename!!"});
    EXPECT_EQ(afterOff, std::vector<bool>(16, false));
    EXPECT_EQ(afterOn, std::vector<bool>(16, true));
    // The typed "picked" gains the list extension. Choosing a name writes nothing, so the file
    // must not exist.
    EXPECT_EQ(picked, Wide("picked.allprm"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("picked.allprm")));
}

// Saves a changed voice from slot 1, resets the kit, and loads the file into slot 3. The name and
// the detune of 5.0 must arrive there and leave slot 1 alone.
TEST_F(KitDialogsWin32, LoadInstrumentIntoSlotThree) {
    kit.Voice(0)->m_name = L"Loaded";
    kit.Voice(0)->m_partialParam2.m_detune = 5.0;
    ASSERT_TRUE(files.saveInstrumentFile(0, Wide("one.prm")));
    initDefaultKit(kit);
    kit.Voice(0)->m_name = L"NO NAME";
    std::wstring label, firstSlot;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Load Inst. Parameter",
        [&](HWND dialog) {
            SaveScreenshot(dialog, "kit-load-instrument.png");
            label = ItemText(dialog, IDC_INSTRUMENT_FILE_LABEL);
            firstSlot = ItemText(dialog, IDC_INSTRUMENT_FILE_SLOT);
            SetItem(dialog, IDC_INSTRUMENT_FILE_PATH, Wide("one.prm"));
            // Entries count from 0, so index 2 is the one for slot 3.
            Select(dialog, IDC_INSTRUMENT_FILE_SLOT, 2);
            Click(dialog, IDOK);
        },
        [&] { RunLoadInstrumentDialog(context, nullptr); }));
    EXPECT_EQ(label, L"Load Inst. -->");
    EXPECT_EQ(firstSlot, L"1");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(kit.Voice(2)->m_name, L"Loaded");
    EXPECT_DOUBLE_EQ(kit.Voice(2)->m_partialParam2.m_detune, 5.0);
    EXPECT_NE(kit.Voice(0)->m_name, L"Loaded");
}

// Covers the proposed names, the refusal of an empty one, and a round trip: the saved file is
// loaded into slot 10 and compared there.
TEST_F(KitDialogsWin32, SaveInstrumentWritesALoadableFile) {
    kit.Voice(0)->m_name = L"NO NAME";
    kit.Voice(1)->m_name = L"Snare";
    kit.Voice(1)->m_partialParam1.m_duty = 0.25;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // The dialog proposes a bare name such as "Snare.prm", which is resolved against the current
    // directory. Pointing that at the temporary folder puts the file where the test looks for it.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.Wide("").c_str()));
    std::wstring title, label, first, second;
    bool emptyKeptOpen = false;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Save Inst. Parameter",
        [&](HWND dialog) {
            SaveScreenshot(dialog, "kit-save-instrument.png");
            label = ItemText(dialog, IDC_INSTRUMENT_FILE_LABEL);
            first = ItemText(dialog, IDC_INSTRUMENT_FILE_PATH);
            SetItem(dialog, IDC_INSTRUMENT_FILE_PATH, L"");
            Click(dialog, IDOK);
            emptyKeptOpen = IsWindowVisible(dialog) != FALSE;
            // Changing the slot fills the path again from that slot's voice name, which replaces
            // the empty text refused just before.
            Select(dialog, IDC_INSTRUMENT_FILE_SLOT, 1);
            second = ItemText(dialog, IDC_INSTRUMENT_FILE_PATH);
            Click(dialog, IDOK);
        },
        [&] { RunSaveInstrumentDialog(context, nullptr); }));
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(label, L"Save Inst.-->");
    EXPECT_EQ(first, L"NO NAME.prm");
    EXPECT_TRUE(emptyKeptOpen);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"File Name Error!!"});
    EXPECT_EQ(second, L"Snare.prm");
    ASSERT_TRUE(std::filesystem::exists(folder.Path("Snare.prm")));
    ASSERT_TRUE(files.loadParameterFile(9, Wide("Snare.prm")));
    EXPECT_EQ(kit.Voice(9)->m_name, L"Snare");
    EXPECT_DOUBLE_EQ(kit.Voice(9)->m_partialParam1.m_duty, 0.25);
}

// Copies slot 1 to slot 6 and checks that the view and the controls are each told exactly once,
// and only about index 5. A second notification would make a recorded list longer and fail the
// comparison.
TEST_F(KitDialogsWin32, CopyParameterCopiesAndRefreshesTheDestination) {
    kit.Voice(0)->m_name = L"Kick";
    kit.Voice(0)->m_partialParam3.m_detune = 3.0;
    std::wstring source, destination;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Copy Parameter",
        [&](HWND dialog) {
            SaveScreenshot(dialog, "kit-copy-parameter.png");
            source = ItemText(dialog, IDC_COPY_SOURCE);
            destination = ItemText(dialog, IDC_COPY_DESTINATION);
            // Both lists start at "1", so only the destination needs choosing.
            Select(dialog, IDC_COPY_DESTINATION, 5);
            Click(dialog, IDOK);
        },
        [&] { EXPECT_TRUE(RunCopyParameterDialog(context, nullptr)); }));
    EXPECT_EQ(source, L"1");
    EXPECT_EQ(destination, L"1");
    EXPECT_EQ(kit.Voice(5)->m_name, L"Kick");
    EXPECT_DOUBLE_EQ(kit.Voice(5)->m_partialParam3.m_detune, 3.0);
    EXPECT_EQ(view.replacing, std::vector<int>{5});
    EXPECT_EQ(view.replaced, std::vector<int>{5});
    EXPECT_EQ(controls.refreshed, std::vector<int>{5});
    EXPECT_EQ(view.pads, std::vector<int>{5});
}

// OK takes rows in order and stops at the first bad one. With 60, 61, 128 and 62 entered, the
// first two are stored while the third and fourth slots keep 41 and 45. Once the third row is
// corrected, a second OK stores the rest and closes.
TEST_F(KitDialogsWin32, NoteMapStaysOpenAtABadRowWithTheRowsBeforeItTaken) {
    HWND shown = nullptr;
    bool openAfterBad = false, closed = false;
    std::wstring firstRow;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Inst. # <- Note#",
        [&](HWND dialog) {
            shown = dialog;
            SaveScreenshot(dialog, "kit-note-map.png");
            firstRow = ItemText(dialog, IDC_NOTE_MAP_FIRST);
            SetItem(dialog, IDC_NOTE_MAP_FIRST + 0, L"60");
            SetItem(dialog, IDC_NOTE_MAP_FIRST + 1, L"61");
            SetItem(dialog, IDC_NOTE_MAP_FIRST + 2, L"128");
            SetItem(dialog, IDC_NOTE_MAP_FIRST + 3, L"62");
            Click(dialog, IDOK);
            openAfterBad = IsWindowVisible(dialog) != FALSE;
            // Checked while the dialog is still open, since the second OK overwrites these slots.
            EXPECT_EQ(kit.m_slots[1].note.load(), 61);
            EXPECT_EQ(kit.m_slots[2].note.load(), 41);
            EXPECT_EQ(kit.m_slots[3].note.load(), 45);
            // Leading zeros are accepted: "007" is stored as 7.
            SetItem(dialog, IDC_NOTE_MAP_FIRST + 2, L"007");
            Click(dialog, IDOK);
        },
        [&] { closed = RunNoteMapDialog(context, nullptr); }));
    EXPECT_EQ(firstRow, L"35");
    EXPECT_TRUE(openAfterBad);
    EXPECT_TRUE(closed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Inst. 3\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(messages.shown[0].caption, L"Note Number Error");
    EXPECT_EQ(messages.shown[0].owner, shown);
    EXPECT_EQ(kit.m_slots[0].note.load(), 60);
    EXPECT_EQ(kit.m_slots[2].note.load(), 7);
    EXPECT_EQ(kit.m_slots[3].note.load(), 62);
    // One update for each press of OK, including the refused one, because that press had already
    // changed two notes.
    EXPECT_EQ(view.noteLabelUpdates, 2);
    EXPECT_TRUE(files.HasUnsavedChanges());
}

namespace {

// The window has no owner, is visible and belongs to the calling thread, so it stands for another
// window of the program. The caller destroys it.
HWND MakeTopLevelWindow(const wchar_t* title) {
    HWND window = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

// A kit view that asks as the program does: the real question box, and "Save ALL" for Yes.
class AskingView : public RecordingKitView {
public:
    explicit AskingView(std::function<bool()> saveAll) : m_saveAll(std::move(saveAll)) {}
    // Runs `m_saveAll` only when the answer is Yes; the integer argument is not used.
    bool MayDiscardChanges(int) override { return AskToSaveChanges(m_saveAll); }

private:
    std::function<bool()> m_saveAll;
};

}  // namespace

// Uses two windows to check both halves of the rule: an enabled one is disabled while the dialog
// runs and enabled again after it, and one that was already disabled stays so. The end of the
// scope must not enable windows it did not disable itself.
TEST_F(KitDialogsWin32, OtherTopLevelWindowsTakeNoInputWhileAKitDialogRuns) {
    HWND editor = MakeTopLevelWindow(L"editor");
    HWND disabledBefore = MakeTopLevelWindow(L"disabled");
    ASSERT_TRUE(editor && disabledBefore);
    EnableWindow(disabledBefore, FALSE);
    bool editorEnabledDuring = true;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Copy Parameter",
        [&](HWND dialog) {
            editorEnabledDuring = IsWindowEnabled(editor) != FALSE;
            Click(dialog, IDCANCEL);
        },
        [&] { RunCopyParameterDialog(context, nullptr); }));
    EXPECT_FALSE(editorEnabledDuring);
    EXPECT_TRUE(IsWindowEnabled(editor));
    EXPECT_FALSE(IsWindowEnabled(disabledBefore));
    {
        ThreadWindowsDisabled scope(editor);  // the owner is left to the dialog
        EXPECT_TRUE(IsWindowEnabled(editor));
    }
    DestroyWindow(editor);
    DestroyWindow(disabledBefore);
}

TEST_F(KitDialogsWin32, AMessageWithoutOwnerDisablesTheProgramsWindows) {
    HWND editor = MakeTopLevelWindow(L"editor");
    ASSERT_TRUE(editor);
    MessageBoxSink sink;
    // Replaces the fixture's recorder so that a real box appears. The old sink is put back below,
    // before the local one goes out of scope.
    UserMessageSink* previous = SetUserMessageSink(&sink);
    bool enabledDuring = true;
    ASSERT_TRUE(modal_dialog::Drive(
        L"Message Box",
        [&](HWND box) {
            enabledDuring = IsWindowEnabled(editor) != FALSE;
            // Sends the box the command its OK button would send, which closes it.
            SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        [&] { ShowUserMessage(L"File Open Error!!", L"Message Box", MessageIcon::Error); }));
    SetUserMessageSink(previous);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(IsWindowEnabled(editor));
    DestroyWindow(editor);
}

// Each case edits a fresh kit, asks through a real question box and, for Yes, goes on to a real
// Save ALL dialog. Cancelling that dialog counts as not saved: the kit may not be discarded and
// stays changed.
TEST_F(KitDialogsWin32, TheExitQuestionsThreeAnswers) {
    // Yes (then Save ALL cancelled, then saved), No, Cancel: whether the kit may go, and the save.
    const struct {
        int answer;
        int saveButton;  // 0: Save ALL is not expected
        bool mayGo;
        bool cleanAfter;
    } cases[] = {
        {IDYES, IDCANCEL, false, false},
        {IDYES, IDOK, true, true},
        {IDNO, 0, true, false},
        {IDCANCEL, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Removes the list file an earlier case may have written, so its existence afterwards
        // tells about this case alone.
        std::filesystem::remove(folder.Path("exit.allprm"));
        Kit edited;
        initDefaultKit(edited);
        int saveDialogs = 0;
        // The view needs the kit files for its save dialog, and the kit files need the view when
        // they are built. The pointer breaks this circle: it is filled in below, before any
        // question can be asked.
        KitFiles* filesOfCase = nullptr;
        AskingView asking([&] {
            ++saveDialogs;
            bool saved = false;
            // This drive is nested in the outer one, as the save dialog opens while
            // `MayDiscardKit` is still waiting for its answer.
            modal_dialog::Drive(
                L"Save Parameters",
                [&](HWND dialog) {
                    // The path is typed even when Cancel follows, so a missing file shows that
                    // Cancel stopped the save.
                    SetItem(dialog, IDC_SAVE_ALL_PATH, Wide("exit.allprm"));
                    Click(dialog, c.saveButton);
                },
                [&] { saved = RunSaveAllDialog(KitDialogContext{resources, edited, *filesOfCase, view}, nullptr); });
            return saved;
        });
        KitFiles caseFiles(edited, asking, controls);
        filesOfCase = &caseFiles;
        caseFiles.RememberKit();
        // Made after `RememberKit`, so the kit counts as changed and the question is asked.
        edited.Voice(2)->m_partialParam1.m_detune = 1.5;
        MessageBoxSink sink;
        UserMessageSink* previous = SetUserMessageSink(&sink);
        std::wstring text;
        // Starts as the opposite of the expected answer, so a call that never ran cannot pass.
        bool mayGo = !c.mayGo;
        ASSERT_TRUE(modal_dialog::Drive(
            L"Vandra",
            [&](HWND box) {
                SaveScreenshot(box, "kit-unsaved-question.png");
                text = Text(GetDlgItem(box, 0xFFFF));
                SendMessageW(box, WM_COMMAND, MAKEWPARAM(c.answer, BN_CLICKED), 0);
            },
            [&] { mayGo = caseFiles.MayDiscardKit(); }));
        SetUserMessageSink(previous);
        EXPECT_EQ(mayGo, c.mayGo);
        EXPECT_EQ(saveDialogs, c.saveButton ? 1 : 0);
        EXPECT_EQ(caseFiles.HasUnsavedChanges(), !c.cleanAfter);
        EXPECT_EQ(std::filesystem::exists(folder.Path("exit.allprm")), c.saveButton == IDOK);
        EXPECT_EQ(text, L"The kit has unsaved changes. Save them first?");
    }
}

// The name consists of format specifiers, so it would come out changed if it were used as a format
// string. The message must show it unaltered, and the edit field must be empty afterwards.
TEST(FolderChooserWin32, ATypedNameIsShownVerbatimAndCleared) {
    HWND browser = CreateWindowExW(0, L"STATIC", L"browser", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"Edit", L"%s%s%n", WS_CHILD, 0, 0, 100, 20, browser, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(browser && edit);
    RecordingMessages messages;
    ScopedMessages scope(messages);
    // For the folder chooser's validation callback, a nonzero result keeps the chooser open.
    EXPECT_EQ(RejectTypedFolderName(browser, L"%s%s%n"), 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"%s%s%n");
    EXPECT_EQ(messages.shown[0].caption, L"無効なフォルダー名が入力されました");
    EXPECT_EQ(messages.shown[0].owner, browser);
    EXPECT_EQ(messages.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(Text(edit), L"");
    DestroyWindow(browser);
}

namespace {

struct FindBrowser {
    HWND found;
};

// A visible window of this process with a tree view as a direct child is taken as the folder
// chooser; the search stops at the first one.
BOOL CALLBACK TakeBrowser(HWND window, LPARAM data) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
        !FindWindowExW(window, nullptr, L"SysTreeView32", nullptr))
        return TRUE;
    reinterpret_cast<FindBrowser*>(data)->found = window;
    return FALSE;
}

BOOL CALLBACK CollectTexts(HWND child, LPARAM data) {
    reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(Text(child));
    return TRUE;
}

}  // namespace

// `AskFolder` blocks this thread, so a second one waits for the chooser, reads its texts and
// cancels it. The folder string passed in must keep its old value.
TEST(FolderChooserWin32, ShowsItsTitleAndACancelChoosesNothing) {
    std::vector<std::wstring> texts;
    std::thread answer([&] {
        FindBrowser search{nullptr};
        for (int tries = 0; tries < 200 && !search.found; ++tries) {
            Sleep(50);
            EnumWindows(&TakeBrowser, reinterpret_cast<LPARAM>(&search));
        }
        if (!search.found) return;
        // Leaves the chooser time to finish drawing before the picture and the texts are taken.
        Sleep(300);
        SaveScreenshot(search.found, "kit-folder-chooser.png");
        EnumChildWindows(search.found, &CollectTexts, reinterpret_cast<LPARAM>(&texts));
        PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    std::wstring folder = L"untouched";
    EXPECT_FALSE(AskFolder(nullptr, folder));
    // `texts` is filled by the other thread, so it may be read only after this.
    answer.join();
    EXPECT_EQ(folder, L"untouched");
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::wstring(L"フォルダの選択")), texts.end());
}
