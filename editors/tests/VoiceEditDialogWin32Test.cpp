/*
 * Drives the voice edit dialog with window messages, button clicks and queued key strokes, then
 * checks what reached the kit's partials, the mixer, the audition record and the recorded message
 * boxes. All tests but the last share a fixture that opens the dialog on one slot; the last builds
 * kit, file loader and editor host itself to follow a voice being replaced under an open dialog.
 * Several tests write straight into the model first and then select a partial or reopen the
 * dialog, so that the controls start from those values. Services have to be filled in before the
 * dialog is opened, which is why one test closes and reopens it.
 */
#include "editors/VoiceEditDialogWin32.h"
#include "engine/Engine.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/UserInputWin32.h"
#include "testsupport/VoiceEditFixtureWin32.h"
#include "ui/KeyboardRoutingWin32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using modal_dialog::Click;
using modal_dialog::Text;
using namespace voice_edit_fixture;

// Opens the dialog on kSlot before each test and adds the few input gestures the tests repeat.
// P(k) refers to the live partial in the kit, so a check through it sees what the dialog wrote,
// not a copy.
class VoiceEditDialogTest : public VoiceEditFixture {
protected:
    void SetUp() override {
        VoiceEditFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check Open
        // would run on a half-built fixture.
        if (HasFatalFailure()) return;
        services.showName = [this](int slot, const std::wstring& name) { shownNames.push_back(name); };
        Open(kSlot);
    }
    HWND Item(int id) const { return GetDlgItem(window, id); }
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand. The type value doubles as the list index, so the combo box entries
    // have to stay in the order of the OSC_ values.
    void SelectType(int type) {
        SendMessageW(Item(IDC_VE_TYPE), CB_SETCURSEL, static_cast<WPARAM>(type), 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_VE_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(IDC_VE_TYPE)));
    }
    // WM_MOUSEWHEEL carries screen coordinates, hence GetWindowRect rather than client
    // coordinates. The delta sits in the high word as a signed 16-bit number, so negative notches
    // survive the packing.
    void Wheel(int id, int notches) {
        RECT r;
        GetWindowRect(Item(id), &r);
        SendMessageW(Item(id), WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA), MAKELPARAM(r.left + 2, r.top + 2));
    }
    PartialParam& P(int k) { return PartialOf(kSlot, k); }

    // Slots count from 0 while the caption counts from 1, so slot 2 has to show as "Edit Dialog:
    // 3".
    static constexpr int kSlot = 2;
    std::vector<std::wstring> shownNames;
};

TEST_F(VoiceEditDialogTest, OpensWithCaptionFirstPartialAndAuditionRecord) {
    EXPECT_EQ(Text(window), L"Edit Dialog: 3");
    EXPECT_EQ(dialog->SelectedPartial(), 0);
    EXPECT_EQ(Text(Item(IDC_VE_DURATION)), L"1000");
    EXPECT_EQ(Text(Item(IDC_VE_VELOCITY)), L"127");
    EXPECT_EQ(Text(Item(IDC_VE_NAME)), kit.Voice(kSlot)->m_name);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_VE_PARTIAL1), static_cast<UINT>(BST_CHECKED));
    // The metallic editor is created along with the dialog but stays hidden until its button is
    // clicked.
    EXPECT_NE(dialog->Editors().metallic, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog->Editors().metallic));
}

TEST_F(VoiceEditDialogTest, TypeChangesSetTheModelAndTheMButton) {
    // A level other than 0 makes it visible that choosing OSC_OFF clears it.
    P(0).m_partialLevel = 0.6;
    SelectType(OSC_METALLIC);
    EXPECT_EQ(P(0).m_type, OSC_METALLIC);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_VE_METALLIC)));
    // The flag follows the type: 0 while the partial is metallic, 1 once it becomes a square.
    EXPECT_EQ(P(0).m_metallic.m_bThru, 0);
    SelectType(OSC_SQUARE);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_VE_METALLIC)));
    EXPECT_EQ(P(0).m_metallic.m_bThru, 1);
    SelectType(OSC_OFF);
    EXPECT_DOUBLE_EQ(P(0).m_partialLevel, 0.0);
    // One notch is worth 0.01. A bar still holding the old level would give 0.61 here instead of
    // 0.01.
    Wheel(IDC_VE_PARTIAL_LEVEL1, 1);  // the level bar starts again from 0
    EXPECT_NEAR(P(0).m_partialLevel, 0.01, 1e-9);
}

TEST_F(VoiceEditDialogTest, BarsWriteTheSelectedPartialAndFollowTheSelection) {
    P(0).m_duty = 0.5;
    // Partial 3 gets its own values before it is selected, so the later steps show whether the
    // bars moved over to it: 0.2 less two notches is 0.18, whereas a bar still on partial 0 would
    // start from 0.51.
    P(3).m_duty = 0.2;
    P(3).m_detune = 0.0;
    Wheel(IDC_VE_DUTY, 1);
    EXPECT_NEAR(P(0).m_duty, 0.51, 1e-9);
    // The partial buttons have consecutive ids, so adding the index to the first id picks the
    // button. The solo and mute buttons are addressed in the same way.
    Click(window, IDC_VE_PARTIAL1 + 3);
    EXPECT_EQ(dialog->SelectedPartial(), 3);
    Wheel(IDC_VE_DUTY, -2);
    EXPECT_NEAR(P(3).m_duty, 0.18, 1e-9);
    EXPECT_NEAR(P(0).m_duty, 0.51, 1e-9);
    Wheel(IDC_VE_DETUNE, 3);
    EXPECT_NE(P(3).m_detune, 0.0);
    EXPECT_EQ(P(0).m_detune, 0.0);
    Click(window, IDC_VE_PARTIAL1);
    // Back on partial 0 the bar continues from that partial's own 0.51, untouched by the work on
    // partial 3.
    Wheel(IDC_VE_DUTY, 1);
    EXPECT_NEAR(P(0).m_duty, 0.52, 1e-9);
}

TEST_F(VoiceEditDialogTest, ConnectionRadiosAndThruBoxes) {
    // Partials 1 and 2 are prepared while partial 0 is selected; the clicks below then have to
    // load these settings into the radios and boxes.
    P(1).m_filterConnection = FILTER_SERIAL;
    P(1).m_biquad1.m_bThru = false;
    P(2).m_filterConnection = FILTER_PARALLEL;
    Click(window, IDC_VE_PARTIAL1 + 1);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_VE_BIQUAD1_THRU)));
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_VE_BIQUAD1_THRU), static_cast<UINT>(BST_UNCHECKED));
    Click(window, IDC_VE_BIQUAD1_THRU);
    EXPECT_TRUE(P(1).m_biquad1.m_bThru);
    Click(window, IDC_VE_PARTIAL1 + 2);  // serial -> parallel partial: boxes disabled
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_VE_BIQUAD1_THRU)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_VE_BIQUAD2_THRU)));
    // The thru boxes follow the connection at once, without selecting the partial again: enabled
    // for serial, disabled for parallel.
    Click(window, IDC_VE_SERIAL);
    EXPECT_EQ(P(2).m_filterConnection, FILTER_SERIAL);
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_VE_BIQUAD2_THRU)));
    Click(window, IDC_VE_PARALLEL);
    EXPECT_EQ(P(2).m_filterConnection, FILTER_PARALLEL);
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_VE_BIQUAD2_THRU)));
    // The starting value is not set by this test, so it is remembered and the click only has to
    // flip it. The partial is parallel at this point, which shows that the VCF box still works
    // when the biquad boxes are disabled.
    const bool vcf = P(2).m_vcfParam.m_bThru;
    Click(window, IDC_VE_VCF_THRU);
    EXPECT_NE(P(2).m_vcfParam.m_bThru, vcf);
}

TEST_F(VoiceEditDialogTest, SoloAndMuteSetTheFlags) {
    Click(window, IDC_VE_SOLO1 + 1);
    Click(window, IDC_VE_SOLO1 + 2);
    // Solo is additive: with 1 and 2 lit, those two have flag 0 and every other partial is muted.
    for (int k = 0; k < kPartialCount; ++k) EXPECT_EQ(P(k).m_mute, k == 1 || k == 2 ? 0 : 1) << k;
    Click(window, IDC_VE_MUTE1 + 2);  // muting a soloed partial clears its solo
    EXPECT_FALSE(dialog->SoloMute().SoloLit(2));
    EXPECT_EQ(P(2).m_mute, 1);
    // Partial 1 is still soloed, so taking partial 2 out must not mute it.
    EXPECT_EQ(P(1).m_mute, 0);
}

TEST_F(VoiceEditDialogTest, MutedPartialShowsMutedWhenTheDialogOpensAgain) {
    Click(window, IDC_VE_MUTE1 + 1);
    // The second Open has nothing but the voice's m_mute to show for the earlier click. The last
    // click then proves that the restored button toggles the flag back instead of setting it
    // again.
    Close();
    Open(kSlot);
    EXPECT_TRUE(dialog->SoloMute().MuteLit(1));
    EXPECT_EQ(P(1).m_mute, 1);
    Click(window, IDC_VE_MUTE1 + 1);
    EXPECT_EQ(P(1).m_mute, 0);
}

TEST_F(VoiceEditDialogTest, NameEditWritesTheVoiceAndTheNameButton) {
    // Setting the text of a single-line edit raises EN_CHANGE, so the name is stored as it
    // changes, with no Enter or loss of focus needed.
    SetWindowTextW(Item(IDC_VE_NAME), L"Kick 2");
    EXPECT_EQ(kit.Voice(kSlot)->m_name, L"Kick 2");
    // Calling back() on an empty vector is undefined, so the test has to stop here if no name was
    // reported.
    ASSERT_FALSE(shownNames.empty());
    EXPECT_EQ(shownNames.back(), L"Kick 2");
}

TEST_F(VoiceEditDialogTest, NoteNumberStaysWithin0To127) {
    // Sends the notification an up-down control gives its parent before its position changes. The
    // sign is reversed against the note: iDelta -1 raises it by one and +1 lowers it.
    auto spin = [this](int delta) {
        NMUPDOWN change{};
        change.hdr.hwndFrom = Item(IDC_VE_NOTE_SPIN);
        change.hdr.idFrom = IDC_VE_NOTE_SPIN;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        SendMessageW(window, WM_NOTIFY, IDC_VE_NOTE_SPIN, reinterpret_cast<LPARAM>(&change));
    };
    P(0).gNoteNo = 126;
    Click(window, IDC_VE_PARTIAL1);
    spin(-1);
    // The first step goes from 126 to 127; this one would reach 128 and is held at 127.
    spin(-1);
    EXPECT_EQ(P(0).gNoteNo, 127);
    EXPECT_EQ(Text(Item(IDC_VE_NOTE)), L"127");
    spin(1);
    EXPECT_EQ(P(0).gNoteNo, 126);
    SetWindowTextW(Item(IDC_VE_NOTE), L"300");
    // Typed text takes effect on Enter, delivered to the edit as a character. 300 is cut to 127,
    // and "12ab" is read up to its first non-digit, after which the edit is rewritten to show the
    // 12 that was stored.
    SendMessageW(Item(IDC_VE_NOTE), WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(P(0).gNoteNo, 127);
    SetWindowTextW(Item(IDC_VE_NOTE), L"12ab");
    SendMessageW(Item(IDC_VE_NOTE), WM_CHAR, VK_RETURN, 0);
    EXPECT_EQ(P(0).gNoteNo, 12);
    EXPECT_EQ(Text(Item(IDC_VE_NOTE)), L"12");
}

TEST_F(VoiceEditDialogTest, MetallicDialogTakesOkRefusesBadNAndHidesOnPartialSwitch) {
    SelectType(OSC_METALLIC);
    HWND metallic = dialog->Editors().metallic;
    Click(window, IDC_VE_METALLIC);
    Pump(30);
    ASSERT_TRUE(IsWindowVisible(metallic));
    EXPECT_EQ(Text(GetDlgItem(metallic, IDC_METALLIC_COUNT)), L"6");
    // 33 is one past the largest accepted count. The refusal has to leave the editor open and the
    // stored count at 6.
    SetWindowTextW(GetDlgItem(metallic, IDC_METALLIC_COUNT), L"33");
    SetWindowTextW(GetDlgItem(metallic, IDC_METALLIC_FREQUENCY_H), L"2000");
    Click(metallic, IDOK);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Metallic N Error : 1 <= N <= 32");
    EXPECT_TRUE(IsWindowVisible(metallic));
    EXPECT_EQ(P(0).m_metallic.m_num, 6);
    // Only the count is typed again. The 2000 entered before the refusal must still be in its
    // field and be stored by this OK.
    SetWindowTextW(GetDlgItem(metallic, IDC_METALLIC_COUNT), L"12");
    Click(metallic, IDOK);
    EXPECT_FALSE(IsWindowVisible(metallic));
    EXPECT_EQ(P(0).m_metallic.m_num, 12);
    EXPECT_DOUBLE_EQ(P(0).m_metallic.m_freqencyH, 2000.0);

    Click(window, IDC_VE_METALLIC);
    Pump(30);
    // This 20 is never confirmed, so switching the partial has to drop it and leave 12 in the
    // model.
    SetWindowTextW(GetDlgItem(metallic, IDC_METALLIC_COUNT), L"20");
    Click(window, IDC_VE_PARTIAL1 + 1);
    Pump(30);
    EXPECT_FALSE(IsWindowVisible(metallic));
    EXPECT_EQ(P(0).m_metallic.m_num, 12);
}

TEST_F(VoiceEditDialogTest, CopyRefreshesTheBarsAndMuteFlagsFollowTheButtons) {
    P(1).m_duty = 0.3;
    P(1).m_mute = 1;  // P2's flag, not shown by any button
    P(0).m_duty = 0.9;
    // The copy command opens a modal dialog, so its SendMessageW returns only once that dialog has
    // closed. The first callback therefore fills in and confirms the dialog while the call is
    // still running, and the result is asserted because the checks below mean nothing if it never
    // ran.
    const bool acted = modal_dialog::Drive(
        L"Copy Partial Parameter",
        [](HWND copy) {
            // The list indexes are partial indexes: P(1) is copied onto P(0).
            SendDlgItemMessageW(copy, IDC_COPY_PARTIAL_SOURCE, CB_SETCURSEL, 1, 0);
            SendDlgItemMessageW(copy, IDC_COPY_PARTIAL_DESTINATION, CB_SETCURSEL, 0, 0);
            Click(copy, IDOK);
        },
        [this] { SendMessageW(window, WM_COMMAND, IDM_VE_COPY, 0); });
    ASSERT_TRUE(acted);
    EXPECT_DOUBLE_EQ(P(0).m_duty, 0.3);
    EXPECT_EQ(P(0).m_mute, 0);  // its M button is not lit
    // The bar must have picked up the copied 0.3, which gives 0.31; a bar left on the old value
    // would write 0.91.
    Wheel(IDC_VE_DUTY, 1);
    EXPECT_NEAR(P(0).m_duty, 0.31, 1e-9);
}

// Answers the file dialogs as the user would and remembers the name the save dialog offered.
class AnsweringFileDialogs : public VoiceEditFileDialogs {
public:
    std::wstring answer;
    // Both calls report acceptance even while answer is empty, so an empty path gets through to
    // the dialog's own check.
    std::wstring offered;
    bool AskOpenInstrument(HWND, std::wstring& path) override {
        path = answer;
        return true;
    }
    bool AskSaveInstrument(HWND, const std::wstring& initialName, std::wstring& path) override {
        offered = initialName;
        path = answer;
        return true;
    }
};

TEST_F(VoiceEditDialogTest, SaveOffersAFileNameStemAndEmptyPathsAreRefused) {
    AnsweringFileDialogs fileDialogs;
    // The dialog opened by SetUp is closed first, so that the one under test is opened with the
    // recording file dialogs in place.
    Close();
    services.fileDialogs = &fileDialogs;
    Open(kSlot);
    SetWindowTextW(Item(IDC_VE_NAME), L"a:b");
    SendMessageW(window, WM_COMMAND, IDM_VE_SAVE, 0);
    // A colon may not appear in a Windows file name, so the suggested name has an underscore
    // there.
    EXPECT_EQ(fileDialogs.offered, L"a_b");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"File Name Error!!");
    EXPECT_EQ(messages.shown[0].caption, L"Message Box");
    SendMessageW(window, WM_COMMAND, IDM_VE_LOAD, 0);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, L"File Name Error!!");
    // A refused load must not tear down the dialog, as a successful one into the shown slot does.
    EXPECT_FALSE(destroyed);

    TemporaryFolder folder;
    fileDialogs.answer = folder.Wide("new.prm");  // a file that does not exist yet
    SendMessageW(window, WM_COMMAND, IDM_VE_SAVE, 0);
    // Still the two earlier refusals: saving to a fresh path raises no message.
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(std::ifstream(folder.Path("new.prm")).good());
}

TEST_F(VoiceEditDialogTest, MenuCloseCloses) {
    // A zero high word and a zero lParam make this a menu command. Enter typed into the name edit
    // must not have the same effect, which the next test checks.
    SendMessageW(window, WM_COMMAND, IDOK, 0);  // from the menu
    EXPECT_TRUE(destroyed);
}

// Keys typed into the dialog, through the system's input queue and the program's keyboard
// routing: Tab walks the controls, Enter in the name edit closes nothing, Esc closes the dialog.
TEST_F(VoiceEditDialogTest, TabMovesTheFocusEnterClosesNothingAndEscCloses) {
    // Handed to every pump below, so each queued message passes through the program's own keyboard
    // routing before it is dispatched.
    const user_input::Router route = [](MSG& msg) { return RouteKeyboardMessage(msg, nullptr, nullptr); };
    ShowWindow(window, SW_SHOW);
    // Queued key strokes go to the foreground window, so the dialog has to be shown and brought
    // forward first.
    SetForegroundWindow(window);
    user_input::Pump(200, route);
    user_input::ClickControl(Item(IDC_VE_NAME));
    // Tab presses sent before the focus has arrived would start from an unknown control, so the
    // test stops if it does not arrive.
    ASSERT_TRUE(user_input::PumpUntil([&] { return GetFocus() == Item(IDC_VE_NAME); }, 2000, route));
    std::vector<HWND> visited{GetFocus()};
    for (int press = 0; press < 4; ++press) {
        user_input::Key(VK_TAB);
        user_input::Pump(100, route);
        visited.push_back(GetFocus());
    }
    // Entry 0 is the name edit; each later entry is compared with the one before it. A null focus,
    // or one outside the dialog, fails the second check.
    for (size_t k = 1; k < visited.size(); ++k) {
        EXPECT_NE(visited[k], visited[k - 1]) << "Tab press " << k << " left the focus where it was";
        EXPECT_TRUE(visited[k] && IsChild(window, visited[k])) << "Tab press " << k;
    }
    // Four Tab presses have moved the focus on, so it is put back into the name edit before Enter.
    user_input::ClickControl(Item(IDC_VE_NAME));
    user_input::Key(VK_RETURN);
    // Nothing signals that a close did not happen, so the test allows a fixed time for a wrong one
    // to show.
    user_input::Pump(300, route);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(IsWindowVisible(window));
    user_input::Key(VK_ESCAPE);
    EXPECT_TRUE(user_input::PumpUntil([&] { return destroyed; }, 2000, route));
}

TEST_F(VoiceEditDialogTest, PlayClampsTheFormAndRepeatTicksFromOneThreadOnly) {
    // The count covers all dialogs, so the checks are made relative to its value at the start.
    const int baseline = VoiceEditDialog::RunningRepeatThreads();
    SetWindowTextW(Item(IDC_VE_DURATION), L"100");
    SetWindowTextW(Item(IDC_VE_VELOCITY), L"300");
    Click(window, IDC_VE_PLAY);
    EXPECT_EQ(Text(Item(IDC_VE_DURATION)), L"500");
    EXPECT_EQ(Text(Item(IDC_VE_VELOCITY)), L"127");
    EXPECT_FALSE(dialog->RepeatPlaying());
    Render(1);  // the note-on reaches the mixer in its next render call (a silent note ends at 16 frames)
    EXPECT_EQ(engine.Mixer().ActiveNoteCount(), 1);
    Click(window, IDC_VE_STOP);

    Click(window, IDC_VE_REPEAT);
    Click(window, IDC_VE_PLAY);
    EXPECT_TRUE(dialog->RepeatPlaying());
    EXPECT_EQ(VoiceEditDialog::RunningRepeatThreads(), baseline + 1);
    Click(window, IDC_VE_PLAY);  // ignored while repeating
    EXPECT_EQ(VoiceEditDialog::RunningRepeatThreads(), baseline + 1);
    // Lets the first repeat thread get into its wait, so that Stop and the next Play fall inside
    // one interval. The old thread has to end rather than wake up and tick beside the new one.
    Pump(100);
    Click(window, IDC_VE_STOP);
    Click(window, IDC_VE_PLAY);  // within the old thread's interval
    Pump(100);
    EXPECT_EQ(VoiceEditDialog::RunningRepeatThreads(), baseline + 1);
    // Ticks: one per interval from the one live thread.
    engine.Mixer().StopAllNotes();
    int ticks = 0;
    const DWORD end = GetTickCount() + 1600;
    // The signed difference stays right even if GetTickCount wraps to 0 during the loop.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Ticks are counted as they leave the queue and still dispatched, so the dialog plays
            // as usual.
            if (message.message == kRepeatTickMessage && message.hwnd == window) ++ticks;
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    // Two to four ticks in 1600 ms fit an interval of 400 to 800 ms; a second live thread would
    // roughly double the count.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 4);
    Close();  // mid-interval
    Pump(50);
    EXPECT_EQ(VoiceEditDialog::RunningRepeatThreads(), baseline);
    // The record keeps the clamped 500, not the 100 that was typed.
    EXPECT_EQ(auditions.At(kSlot).repeat, 1);
    EXPECT_EQ(auditions.At(kSlot).duration, 500);
}

TEST_F(VoiceEditDialogTest, PlayDurationEndsTheNoteWhenTheCaptureIsLost) {
    HWND button = Item(IDC_VE_PLAY_DURATION);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(dialog->Audition().held, 1);
    Render(1);  // the note-on reaches the mixer in its next render call (a silent note ends at 16 frames)
    EXPECT_EQ(engine.Mixer().ActiveNoteCount(), 1);
    // Windows tells the button about the loss with WM_CAPTURECHANGED, and that alone has to end
    // the held note. The button-up that follows finds nothing held and must change nothing.
    ReleaseCapture();  // another window takes the mouse
    Pump(10);
    EXPECT_EQ(dialog->Audition().held, 0);
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
    EXPECT_EQ(dialog->Audition().held, 0);
}

TEST_F(VoiceEditDialogTest, SquareAddsOddHarmonicsAndAMutedPartialIsGone) {
    // Silences every partial so that only the one set up next is heard.
    for (int k = 0; k < kPartialCount; ++k) P(k).m_partialLevel = 0.0;
    MakePlain(P(0), OSC_SINE, 57);  // 220 Hz
    Close();
    Open(kSlot);
    // Stops the notes and renders once to let them die away, then plays and discards 2048 frames,
    // so the returned block holds the steady part of the new note.
    auto play = [this] {
        engine.Mixer().StopAllNotes();
        Render(4096);
        Click(window, IDC_VE_PLAY);
        Render(2048);
        return Render(8192);
    };
    const std::vector<std::int16_t> sine = play();
    SelectType(OSC_SQUARE);
    const std::vector<std::int16_t> square = play();
    // 660 Hz is the third harmonic of 220 Hz. Dividing by the fundamental makes the comparison
    // independent of loudness.
    const double sineRatio = EnergyAt(sine, 660.0) / EnergyAt(sine, 220.0);
    const double squareRatio = EnergyAt(square, 660.0) / EnergyAt(square, 220.0);
    EXPECT_GT(EnergyAt(sine, 220.0), 0.0);
    EXPECT_LT(sineRatio, 0.001);
    EXPECT_GT(squareRatio, 0.05);  // a square's third harmonic: 1/9 of the fundamental's energy

    Click(window, IDC_VE_MUTE1);
    const std::vector<std::int16_t> muted = play();
    EXPECT_LT(EnergyAt(muted, 220.0), EnergyAt(square, 220.0) * 1e-6);
}

TEST_F(VoiceEditDialogTest, ScreenshotOfTheDialog) {
    // The screen holds the dialog when the tests run in a Wine virtual desktop
    // (tools/wine-run.sh explorer /desktop=name,1280x800 vandra_win32_tests.exe ...).
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    // The picture is not compared with anything; the test asks only that it could be saved.
    EXPECT_TRUE(SaveWindowPng(window, "voice-edit-dialog.png", 600));
}

// Loading an instrument file into the open dialog's slot while Repeat runs: the host tears the
// dialog down before the voice is replaced and reopens it on the new voice.
TEST(VoiceEditorHostTest, InstrumentLoadIntoTheShownSlotReopensOnTheNewVoice) {
    HINSTANCE resources = modal_dialog::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    Kit kit;
    Engine engine;
    engine.Mixer().AttachKit(&kit);
    engine.Mixer().Enable();
    RecordingMessages messages;
    ScopedMessages scope(messages);
    InstrumentControls controls;

    // Never shown: it only gives the reopen notice a window to be posted to.
    HWND main = CreateWindowW(L"STATIC", L"main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    VoiceEditServices services;
    services.kit = &kit;
    services.engine = &engine;
    services.resources = resources;
    services.mainWindow = main;
    // KitFiles needs a view, the services need KitFiles, the host needs the services and the view
    // needs the host. The pointer breaks this circle and has to be set before any file is loaded.
    struct ForwardView : KitView {
        VoiceEditorHost* host = nullptr;
        void VoicesReplacing(int slot) override { host->Tracker().VoicesReplacing(slot); }
        void VoicesReplaced(int slot) override { host->Tracker().VoicesReplaced(slot); }
    } view;
    KitFiles files(kit, view, controls);
    services.files = &files;
    VoiceEditorHost host(services);
    view.host = &host;

    TemporaryFolder folder;
    kit.Voice(6)->m_name = L"Six";
    ASSERT_TRUE(files.saveInstrumentFile(6, folder.Wide("six.prm")));
    const int baseline = VoiceEditDialog::RunningRepeatThreads();
    host.Tracker().NameButtonClicked(3);
    ASSERT_NE(host.Dialog(), nullptr);
    HWND first = host.Dialog()->Handle();
    Click(first, IDC_VE_REPEAT);
    Click(first, IDC_VE_PLAY);
    EXPECT_TRUE(host.Dialog()->RepeatPlaying());

    ASSERT_TRUE(files.loadParameterFile(3, folder.Wide("six.prm")));
    // By the time the load returns, the old window is gone and no new one exists. Reopening waits
    // for the posted notice.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(host.Dialog(), nullptr);
    MSG reopen;
    // The equal lower and upper limits take only the reopen notice from the queue. The static
    // window would do nothing with it, so the test makes the call that answers it.
    ASSERT_TRUE(PeekMessageW(&reopen, main, kReopenEditorNotice, kReopenEditorNotice, PM_REMOVE));
    host.Tracker().ReopenRequested();
    ASSERT_NE(host.Dialog(), nullptr);
    EXPECT_EQ(modal_dialog::Text(GetDlgItem(host.Dialog()->Handle(), IDC_VE_NAME)), L"Six");
    Pump(50);
    // The repeat was never stopped by hand, so its thread must have ended with the old dialog.
    EXPECT_EQ(VoiceEditDialog::RunningRepeatThreads(), baseline);
    host.Tracker().CloseEditor();
    EXPECT_EQ(host.Dialog(), nullptr);
    DestroyWindow(main);
    engine.Mixer().StopAllNotes();
    engine.Mixer().AttachKit(nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
