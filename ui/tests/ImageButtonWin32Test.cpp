/*
 * Drives knobs on real child controls and checks what the parent window receives, what is painted
 * and what the tooltip says. Most tests send mouse messages straight to the control, which handles
 * them before SendMessageW returns, and then compare the messages recorded by the ControlHost
 * fixture. The tooltip tests instead move the real cursor through user_input and pump messages
 * until the effect shows, because that input arrives later. The last test is separate and covers
 * loading a bitmap from a resource.
 */
#include "ui/GdiPlusBitmapWin32.h"
#include "ui/ImageButtonWin32.h"
#include "ui/tests/ControlHostWin32.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using control_host::kControlId;
using control_host::kKnobMessage;
using KnobWin32 = control_host::ControlHost;

// What the knob's tooltip says, and whether it is on the screen.
std::wstring TooltipText(const ImageButton& knob) {
    wchar_t text[80] = L"";
    TOOLINFOW info{};
    // The V2 size leaves out the structure's last field; version 5 of the common controls rejects
    // the full size.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // A tooltip finds a tool by its window and id together, so both are copied from the knob's own
    // registration.
    info.hwnd = knob.m_toolInfo.hwnd;
    info.uId = knob.m_toolInfo.uId;
    info.lpszText = text;
    SendMessageW(knob.m_tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return text;
}

}  // namespace

// The control is 40 by 40, so its centre is (20, 20): the point (40, 20) lies directly right of it
// and (20, 0) directly above. Wheel messages need no press before them.
TEST_F(KnobWin32, PressDragAndWheelReportValuesToTheParent) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    EXPECT_EQ(FindComponent(control), knob);

    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));  // unchanged value, once
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));  // right horizontal
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 0));   // straight up
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(40, 20));           // not dragging: no report
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WHEEL_DELTA), MAKELPARAM(30, 30));
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(30, 30));
    // The press reports 0 and the two moves 79 and 46; the move after the button-up adds nothing.
    // A Shift notch up adds ten (56) and a plain notch down takes one (55).
    EXPECT_EQ(Values(kKnobMessage), (std::vector<WPARAM>{0, 79, 46, 56, 55}));
    EXPECT_EQ(knob->Value(), 55);
}

TEST_F(KnobWin32, WheelStopsAtTheEndsAndModelValuesAreClamped) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Pan, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    // Setting the value from the model sends no report, which is why the list below holds the
    // wheel's entry alone.
    knob->SetValue(0.95);
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WHEEL_DELTA), MAKELPARAM(30, 30));
    // From 95, a Shift notch of ten would give 105; the report is held at 100.
    EXPECT_EQ(Values(kKnobMessage), std::vector<WPARAM>{100});
    knob->SetValue(1.5);
    EXPECT_EQ(knob->Value(), 100);
    knob->SetValue(-3.0);
    EXPECT_EQ(knob->Value(), 0);
}

TEST_F(KnobWin32, AKnobWithoutImagePaintsAndIsDetachedWhenDestroyed) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ASSERT_TRUE(CreateKnob(parent, kControlId, KnobKind::Master, kKnobMessage, KnobImage{}));
    ShowWindow(parent, SW_SHOW);
    // RDW_UPDATENOW paints before the call returns, so drawing without an image is really
    // exercised before the control is destroyed.
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    DestroyWindow(control);
    EXPECT_EQ(FindComponent(control), nullptr);
    // The control no longer exists, so there is nothing to attach a knob to and the result is
    // null.
    EXPECT_EQ(CreateKnob(parent, kControlId, KnobKind::Master, kKnobMessage, KnobImage{}), nullptr);
}

TEST_F(KnobWin32, ADragEndsWhenAnotherWindowTakesTheMouse) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(GetCapture(), control);
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));
    // Moving the capture makes the system send WM_CAPTURECHANGED to the control, the one sign it
    // gets that its drag is over.
    SetCapture(OtherWindow());  // the user switched windows with the button still down
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(20, 0));   // back over the knob: no drag
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));   // a late button-up changes nothing
    SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(0, 20));
    // The press gives 0 and the first move 79; the two moves after the capture was lost add
    // nothing.
    EXPECT_EQ(Values(kKnobMessage), (std::vector<WPARAM>{0, 79}));
    EXPECT_EQ(knob->Value(), 79);
    EXPECT_FALSE(knob->m_dragging);
    EXPECT_EQ(GetCapture(), OtherWindow());  // the late button-up left the new owner alone
    // The other window still holds the mouse here, so the test gives it back.
    ReleaseCapture();
}

TEST_F(KnobWin32, ItsOwnButtonUpEndsTheDragOnce) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(knob->m_dragging);
    // A second press works as the first did.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 0));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));
    // The first press reports the unchanged 0 and its button-up nothing; the second press reports
    // 0 again and the move straight up 46.
    EXPECT_EQ(Values(kKnobMessage), (std::vector<WPARAM>{0, 0, 46}));
}

// Every message of the knob in order: (1, 0) a drag begins, (0, 0) it ends, (2, value) a report.
std::vector<std::pair<int, WPARAM>> Sequence(const std::vector<std::pair<UINT, WPARAM>>& received) {
    std::vector<std::pair<int, WPARAM>> out;
    // The fixture records WM_COMMAND as well; it matches neither branch and is dropped.
    for (const auto& [message, wParam] : received)
        if (message == kKnobGestureMessage)
            out.emplace_back(static_cast<int>(wParam), 0);
        else if (message == kKnobMessage)
            out.emplace_back(2, wParam);
    return out;
}

TEST_F(KnobWin32, ADragIsFramedByItsBeginAndEndAndTheWheelIsNot) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ASSERT_TRUE(CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{}));
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 0));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));  // a late button-up ends nothing
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(30, 30));
    // A drag that another window ends is ended for the parent too, once.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SetCapture(OtherWindow());
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 0));
    ReleaseCapture();
    // First drag: begin, the press's report of 0, the move's 46, end. The late button-up adds
    // nothing, and the wheel reports 47 with no frame around it. Second drag: begin, the press's
    // report of 47, then the end, caused by SetCapture and not repeated by the button-up after it.
    EXPECT_EQ(Sequence(received), (std::vector<std::pair<int, WPARAM>>{
                                      {1, 0}, {2, 0}, {2, 46}, {0, 0}, {2, 47}, {1, 0}, {2, 47}, {0, 0}}));
}

TEST_F(KnobWin32, HighResolutionWheelStepsAddUp) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    knob->SetValue(0.5);
    // Four steps of 30 make one WHEEL_DELTA of 120. Each message sends a report, but the value
    // moves from 50 to 51 only when the fourth completes the notch.
    for (int i = 0; i < 4; ++i) SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, 30), MAKELPARAM(30, 30));
    EXPECT_EQ(Values(kKnobMessage), (std::vector<WPARAM>{50, 50, 50, 51}));
}

TEST_F(KnobWin32, AKnobWithoutItsFilmStripShowsItsValueAsText) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    ShowWindow(parent, SW_SHOW);
    knob->SetValue(0.88);
    // Paints at once, so the pixels read below already show 88.
    UpdateWindow(control);
    const COLORREF background = RGB(54, 56, 48);
    int drawn = 0;
    HDC dc = GetDC(control);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (GetPixel(dc, x, y) != background) ++drawn;
    const COLORREF corner = GetPixel(dc, 0, 0);
    ReleaseDC(control, dc);
    // The corner must be plain background, so a control filled with some other colour can't pass
    // on the pixel count alone.
    EXPECT_EQ(corner, background);
    EXPECT_GT(drawn, 10);  // the digits
}

// MIDI controllers move knobs from the MIDI system's thread: the value shows (clamped), the knob
// is repainted, and nothing is reported back to the parent, which would echo it to MIDI out.
TEST_F(KnobWin32, AValueShownFromAnotherThreadRepaintsWithoutAReport) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Level, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    ShowWindow(parent, SW_SHOW);
    UpdateWindow(control);
    // Nothing may be waiting to be painted here, or the update region found after the thread has
    // run would not prove that ShowValue caused it.
    ASSERT_FALSE(GetUpdateRect(control, nullptr, FALSE));
    std::thread midi([knob] {
        knob->ShowValue(250);
        knob->ShowValue(63);
    });
    // This thread pumps no messages while it waits, so ShowValue must not need an answer from it;
    // a message sent synchronously to the control would hang the test here.
    midi.join();
    EXPECT_EQ(knob->Value(), 63);
    EXPECT_TRUE(GetUpdateRect(control, nullptr, FALSE));
    knob->ShowValue(-4);
    EXPECT_EQ(knob->Value(), 0);
    // Delivers whatever was posted, so a report that was queued instead of sent would also reach
    // the parent and be counted below.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_TRUE(Values(kKnobMessage).empty());
}

// The mouse rests on the knob and the wheel turns it: the value moves with the cursor standing
// still, and the tooltip a user reads says the new value at once, notch by notch.
TEST_F(KnobWin32, TheTooltipFollowsAWheelTurnWithTheMouseStandingStill) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Pan, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    knob->SetValue(0.5);
    ShowWindow(parent, SW_SHOW);
    SetForegroundWindow(parent);
    UpdateWindow(parent);
    const POINT over = user_input::Centre(control);
    // Going to a point three pixels aside first makes sure the cursor really moves, even if it
    // already rested on the centre.
    user_input::MoveTo(POINT{over.x - 3, over.y});
    user_input::MoveTo(over);
    // A tooltip appears only after a delay, hence the wait of up to three seconds.
    ASSERT_TRUE(user_input::PumpUntil([&] { return IsWindowVisible(knob->m_tooltip) != FALSE; }, 3000));
    EXPECT_EQ(TooltipText(*knob), L"Cent");

    struct Turn {
        int delta;
        const wchar_t* shown;
    };
    // Starting at 50, the turns lead to 51, 52 and, with three notches down in one event, 49.
    // Right of the centre the text counts from 50, while 49 is expected as L49.
    const Turn turns[] = {{WHEEL_DELTA, L"R1"}, {WHEEL_DELTA, L"R2"}, {-3 * WHEEL_DELTA, L"L49"}};
    for (const Turn& turn : turns) {
        const int before = knob->Value();
        user_input::WheelAt(over, turn.delta);
        // The wheel event passes through the system's input queue, so the test waits for the value
        // to differ from the one before the turn.
        EXPECT_TRUE(user_input::PumpUntil([&] { return knob->Value() != before; }, 3000)) << turn.shown;
        // Gives the tooltip a little more time to take the new text before it is read.
        user_input::Pump(100);
        EXPECT_EQ(TooltipText(*knob), turn.shown);
        EXPECT_TRUE(IsWindowVisible(knob->m_tooltip));
    }
    EXPECT_EQ(knob->Value(), 49);
}

// A knob turned with a drag shows its value while the mouse is on it, and not after the mouse
// has gone elsewhere: the tip of every knob once dragged must not stay on the screen.
TEST_F(KnobWin32, TheTooltipGoesWhenTheMouseLeavesAfterADrag) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Pan, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    knob->SetValue(0.5);
    ShowWindow(parent, SW_SHOW);
    SetForegroundWindow(parent);
    UpdateWindow(parent);
    RECT r;
    GetWindowRect(control, &r);
    const POINT centre = user_input::Centre(control);
    user_input::MoveTo(POINT{centre.x - 3, centre.y});
    // The drag runs from just inside the bottom edge to just inside the top left corner, a large
    // change of direction around the centre, so the value must leave 50.
    user_input::Drag(POINT{centre.x, r.bottom - 2}, POINT{r.left + 2, r.top + 2});
    ASSERT_TRUE(user_input::PumpUntil([&] { return knob->Value() != 50; }, 3000)) << "the drag turns the knob";
    EXPECT_TRUE(IsWindowVisible(knob->m_tooltip)) << "the value shows while the mouse is on the knob";
    user_input::MoveTo(POINT{r.right + 80, r.bottom + 80});
    user_input::MoveTo(POINT{r.right + 90, r.bottom + 90});
    // Hiding is awaited as well, since the knob learns that the mouse has left through messages
    // that must be pumped.
    EXPECT_TRUE(user_input::PumpUntil([&] { return !IsWindowVisible(knob->m_tooltip); }, 3000))
        << "the tooltip stays after the mouse has left the knob";
}

TEST(GdiPlusBitmapWin32, AMissingPngResourceGivesNoBitmap) {
    GdiPlusSession gdiplus;
    // Checked first, so that a null bitmap below can't be put down to GDI+ not having started.
    ASSERT_TRUE(gdiplus.Started());
    EXPECT_EQ(CGdiPlusBitmapResource::Load(GetModuleHandleW(nullptr), 159), nullptr);
}
