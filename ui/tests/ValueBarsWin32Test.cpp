/*
 * Drives bars and small buttons by sending window messages straight to real child controls, then
 * checks the bound numbers, the mouse capture and the painted pixels. A test first adds a control
 * to the fixture's parent, then a Create function finds it by its id and attaches the behaviour,
 * and from there each message is handled before SendMessageW returns. What the parent hears
 * collects in the fixture, so an empty list proves that the control kept its clicks to itself.
 * Tests that read a control's pixels show the parent first. The solo and mute test draws into a
 * memory bitmap instead.
 */
#include "ui/ValueBarsWin32.h"

#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "ui/tests/ControlHostWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using control_host::kControlId;
using ValueBarsWin32 = control_host::ControlHost;

// A bar as the dialog template makes it: a bordered static with mouse notification.
constexpr DWORD kBarStyle = SS_NOTIFY | WS_BORDER;

// Each coordinate travels in 16 bits, so -80 goes out as 0xFFB0 and comes back as -80 when the
// receiver reads that half as signed. The drag tests rely on this for points above the control.
LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Pending painting is flushed first, so the count sees the current state. The right and bottom
// edges are excluded, as usual for a RECT. GetPixel yields CLR_INVALID for clipped points, which
// equals no RGB colour, so a hidden window counts as zero instead of failing.
int CountPixels(HWND control, const RECT& area, COLORREF colour) {
    UpdateWindow(control);
    HDC dc = GetDC(control);
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (GetPixel(dc, x, y) == colour) ++count;
    ReleaseDC(control, dc);
    return count;
}

// A client rectangle starts at 0,0, so callers can take right and bottom as width and height.
RECT Client(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    return client;
}

}  // namespace

TEST_F(ValueBarsWin32, DragWheelAndClicksWriteTheFieldAndNothingReachesTheParent) {
    HWND control = AddControl(L"STATIC", kBarStyle);
    double level = 0.29;
    // The bar holds the address of the double and writes edits through it, which is why the checks
    // read level and never ask the bar.
    BarControl* bar = CreateFractionBar(parent, kControlId, &level);
    ASSERT_TRUE(bar);
    EXPECT_EQ(FindBar(control), bar);

    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 30));
    EXPECT_EQ(GetCapture(), control);
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, -80));  // above the bar, under capture
    EXPECT_DOUBLE_EQ(level, 1.0);
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, 60));   // below it
    EXPECT_DOUBLE_EQ(level, 0.0);
    // Having been held at 1.0 and then at 0.0, the bar must still give a mid-range value here: the
    // distance overshot at either end may not distort later moves.
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, 0));
    EXPECT_DOUBLE_EQ(level, 0.29);
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, 0));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(control, WM_MOUSEMOVE, 0, Point(5, -80));  // no button: nothing
    EXPECT_DOUBLE_EQ(level, 0.29);

    // One notch up adds 0.01, from 0.29 to 0.30. With Shift a notch is ten times as large, so one
    // down goes from 0.30 to 0.20.
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(30, 30));
    EXPECT_DOUBLE_EQ(level, 0.30);
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA), Point(30, 30));
    EXPECT_DOUBLE_EQ(level, 0.20);
    SendMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(5, 5));
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, 5));
    EXPECT_TRUE(received.empty());  // no STN_CLICKED, no STN_DBLCLK, no message of our own
}

TEST_F(ValueBarsWin32, ADragEndsWhenAnotherWindowTakesTheMouse) {
    HWND control = AddControl(L"STATIC", WS_BORDER);  // a template static without SS_NOTIFY
    double detune = 0.0;
    DetuneBar* bar = CreateDetuneBar(parent, kControlId, &detune);
    ASSERT_TRUE(bar);
    // A static without SS_NOTIFY normally answers HTTRANSPARENT, which would pass real mouse input
    // to the window beneath. The attached bar has to override that answer.
    EXPECT_EQ(SendMessageW(control, WM_NCHITTEST, 0, 0), HTCLIENT);  // it still takes the mouse
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 20));
    // Seven pixels up, from y 20 to 13, raise the detune from 0 to 7.0.
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, 13));
    EXPECT_DOUBLE_EQ(detune, 7.0);
    // SetCapture sends WM_CAPTURECHANGED to the old owner before it returns, so the drag must
    // already be over on the next line. The move that follows still carries MK_LBUTTON, which
    // shows that the button flag alone must not resume a drag.
    SetCapture(OtherWindow());
    EXPECT_FALSE(bar->Model().Dragging());
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, -50));
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, -50));
    EXPECT_DOUBLE_EQ(detune, 7.0);
    EXPECT_EQ(GetCapture(), OtherWindow());  // the late button-up left the new owner alone
    // Capture belongs to the thread and not to the test, so it is given back here before the next
    // test runs.
    ReleaseCapture();
}

TEST_F(ValueBarsWin32, ReBindingMovesEditsToTheNewFieldAndRepaints) {
    HWND control = AddControl(L"STATIC", kBarStyle);
    double resonanceP1 = 1.5, resonanceP2 = 10.0;
    BarControl* bar = CreateResonanceBar(parent, kControlId, &resonanceP1);
    ASSERT_TRUE(bar);
    // Showing and painting first empties the update region. A hidden window gathers none, and an
    // unpainted one would already have one, so only this order ties the rectangle found below to
    // Bind.
    ShowWindow(parent, SW_SHOW);
    UpdateWindow(control);
    bar->Bind(&resonanceP2);
    EXPECT_TRUE(GetUpdateRect(control, nullptr, FALSE));
    // A resonance notch is 0.099: down from 10.0 gives 9.901, and further on, up from 2.08 gives
    // 2.179. The old field must stay at 1.5.
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), Point(30, 30));
    EXPECT_DOUBLE_EQ(resonanceP2, 9.901);
    EXPECT_DOUBLE_EQ(resonanceP1, 1.5);

    // Something else writes the field (a partial copied onto the shown one): after a refresh the
    // next notch starts from the new value.
    resonanceP2 = 2.08;
    bar->Refresh();
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(30, 30));
    EXPECT_DOUBLE_EQ(resonanceP2, 2.179);
}

TEST_F(ValueBarsWin32, BarsPaintTheGreenPartAndTheirValue) {
    struct Case {
        BarKind kind;
        double value;
        POINT green, white;  // as fractions of the client size, in 1/8
    };
    // The sample points keep clear of the edge between green and white. With a one-pixel border
    // the 60 by 48 control has a client area of 58 by 46, so {1, 7} is pixel 7, 40 and {1, 1} is
    // pixel 7, 5. A fraction of 0.25 fills about the lowest 11 rows, from about row 34 down, so
    // the first is green and the second white.
    const Case cases[] = {
        {BarKind::Fraction, 0.25, {1, 7}, {1, 1}},   // a quarter from the bottom
        {BarKind::Pan, 0.25, {1, 1}, {7, 1}},        // a quarter from the left
        {BarKind::Detune, 50.0, {1, 3}, {1, 5}},     // above the centre line
        {BarKind::Detune, -50.0, {1, 5}, {1, 3}},    // below it
        {BarKind::Cutoff, 264.6, {1, 7}, {1, 1}},    // half the height: position 100 of 200
    };
    ShowWindow(parent, SW_SHOW);
    for (const Case& c : cases) {
        HWND control = AddControl(L"STATIC", kBarStyle);
        MoveWindow(control, 10, 10, 60, 48, FALSE);  // room for the cutoff bar's three lines
        // The bar writes through this address, so the variable must live as long as the control.
        // Both end within the same pass of the loop.
        double field = c.value;
        BarControl* bar = nullptr;
        switch (c.kind) {
        case BarKind::Pan: bar = CreatePanBar(parent, kControlId, &field); break;
        case BarKind::Detune: bar = CreateDetuneBar(parent, kControlId, &field); break;
        case BarKind::Cutoff: bar = CreateCutoffBar(parent, kControlId, &field); break;
        // Fraction is the one kind in the table without a case of its own. A new kind added to the
        // table needs a case here, or it is tested as a fraction bar.
        default: bar = CreateFractionBar(parent, kControlId, &field); break;
        }
        ASSERT_TRUE(bar);
        const RECT client = Client(control);
        const int w = client.right, h = client.bottom;
        // RDW_UPDATENOW paints before the call returns, with no message loop running.
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(PixelAfterPaint(control, c.green.x * w / 8, c.green.y * h / 8), kBarGreen) << static_cast<int>(c.kind);
        EXPECT_EQ(PixelAfterPaint(control, c.white.x * w / 8, c.white.y * h / 8), RGB(255, 255, 255))
            << static_cast<int>(c.kind);
        // The device context covers the client area only, so the control's border adds no black
        // pixels to this count.
        EXPECT_GT(CountPixels(control, client, RGB(0, 0, 0)), 10) << static_cast<int>(c.kind);  // the value text
        if (c.kind == BarKind::Detune) {
            // The ticks sit at both side edges on the centre line. The left one is sampled on row
            // h / 2 and the right one on the row above it.
            EXPECT_EQ(PixelAfterPaint(control, 2, h / 2), kDetuneTickRed);
            EXPECT_EQ(PixelAfterPaint(control, w - 3, h / 2 - 1), kDetuneTickRed);
        }
        if (c.kind == BarKind::Cutoff) {
            // Three lines of text: the label above the middle, the frequency below it.
            EXPECT_GT(CountPixels(control, RECT{0, 0, w, h / 3}, RGB(0, 0, 0)), 5);
            EXPECT_GT(CountPixels(control, RECT{0, 2 * h / 3, w, h}, RGB(0, 0, 0)), 5);
        }
        // The same id serves every case, so the old control has to go before the next is added, or
        // the lookup by id could find the wrong one. Destroying the window must also drop its
        // entry from what FindBar searches.
        DestroyWindow(control);
        EXPECT_EQ(FindBar(control), nullptr);
    }
}

TEST_F(ValueBarsWin32, ADragRepaintsAtOnce) {
    HWND control = AddControl(L"STATIC", kBarStyle);
    double level = 0.0;
    ASSERT_TRUE(CreateFractionBar(parent, kControlId, &level));
    ShowWindow(parent, SW_SHOW);
    UpdateWindow(control);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 0));
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, Point(5, -100));
    EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE));  // painted, not merely invalidated
    // The pixel is read without forcing a paint, so green in the top corner can only come from the
    // drag itself, which took the level from 0 to full.
    HDC dc = GetDC(control);
    EXPECT_EQ(GetPixel(dc, 1, 1), kBarGreen);
    ReleaseDC(control, dc);
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, -100));
}

// GoogleTest builds a new fixture for each test, so the module is loaded and the action count
// starts at 0 each time. The module handle can be null, and the tests that need the picture assert
// on it first.
class SmallBitmapButtonWin32 : public control_host::ControlHost {
protected:
    HINSTANCE resources = modal_dialog::LoadProgramResources();
    int actions = 0;
    SmallBitmapButton* Attach(HWND control) {
        // The callback captures the fixture, so the button must not call it after the fixture is
        // gone.
        return CreateSmallBitmapButton(parent, GetDlgCtrlID(control), resources, IDB_ENVELOPE_BUTTON,
                                       [this] { ++actions; });
    }
};

TEST_F(SmallBitmapButtonWin32, PressAndReleaseActOnceAndTheParentHearsNothing) {
    ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests or in their app folder";
    HWND control = AddControl(L"BUTTON", BS_PUSHBUTTON);
    SmallBitmapButton* button = Attach(control);
    ASSERT_TRUE(button);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 5));
    EXPECT_TRUE(button->Pressed());
    EXPECT_EQ(GetCapture(), control);
    EXPECT_EQ(actions, 0);
    // The action belongs to the release: the count is still 0 while the button is down and becomes
    // 1 here.
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, 5));
    EXPECT_FALSE(button->Pressed());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(received.empty());

    // A press abandoned by a switch to another window does nothing.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 5));
    // Losing the capture cancels the press, so the button-up that follows finds nothing to
    // complete and the count stays at 1.
    SetCapture(OtherWindow());
    EXPECT_FALSE(button->Pressed());
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, 5));
    EXPECT_EQ(actions, 1);
    ReleaseCapture();
}

TEST_F(SmallBitmapButtonWin32, PaintsARaisedOrSunkenFrameAndItsPictureFromOneBitmap) {
    ASSERT_NE(resources, nullptr);
    HWND control = AddControl(L"BUTTON", BS_PUSHBUTTON);
    SmallBitmapButton* button = Attach(control);
    ASSERT_TRUE(button);
    const HBITMAP bitmap = button->Bitmap();
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(bitmap, sizeof(info), &info));
    EXPECT_EQ(info.bmWidth, 32);
    EXPECT_EQ(info.bmHeight, 32);

    ShowWindow(parent, SW_SHOW);
    const RECT client = Client(control);
    // Four pixels are cut from each side so that the frame's own colours do not enter the counts
    // of picture and face pixels.
    const RECT inside{4, 4, client.right - 4, client.bottom - 4};
    for (int i = 0; i < 200; ++i) RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(button->Bitmap(), bitmap);  // loaded once, not at every paint
    EXPECT_EQ(PixelAfterPaint(control, 0, 0), GetSysColor(COLOR_3DHILIGHT));
    EXPECT_EQ(PixelAfterPaint(control, 1, 1), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(PixelAfterPaint(control, client.right - 1, client.bottom - 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(PixelAfterPaint(control, client.right - 2, client.bottom - 2), GetSysColor(COLOR_3DSHADOW));
    EXPECT_GT(CountPixels(control, inside, RGB(0, 0, 0)), 30);  // the envelope's lines
    EXPECT_GT(CountPixels(control, inside, GetSysColor(COLOR_BTNFACE)), 300);  // white is transparent

    // Pressing swaps the lighting: the top left corner turns from highlight to dark shadow, and
    // the bottom right from dark shadow to light.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(5, 5));
    EXPECT_EQ(PixelAfterPaint(control, 0, 0), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(PixelAfterPaint(control, 1, 1), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(PixelAfterPaint(control, client.right - 1, client.bottom - 1), GetSysColor(COLOR_3DLIGHT));
    SendMessageW(control, WM_LBUTTONUP, 0, Point(5, 5));

    DestroyWindow(control);
    EXPECT_EQ(GetObjectType(bitmap), 0u);  // freed with the button
}

TEST_F(SmallBitmapButtonWin32, AMissingBitmapLeavesAPlainButton) {
    HWND control = AddControl(L"BUTTON", BS_PUSHBUTTON);
    // The test program itself is searched for an id it does not have. Creation must still succeed,
    // with a null bitmap and the plain face colour painted.
    SmallBitmapButton* button =
        CreateSmallBitmapButton(parent, kControlId, GetModuleHandleW(nullptr), 4321, [this] { ++actions; });
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Bitmap(), nullptr);
    ShowWindow(parent, SW_SHOW);
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(PixelAfterPaint(control, 20, 20), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ValueBarsWin32, SoloAndMuteButtonsColourByState) {
    HWND control = AddControl(L"BUTTON", BS_OWNERDRAW);
    SetWindowTextW(control, L"M");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context because a new memory context holds a one-pixel
    // monochrome bitmap, and one compatible with that would have no colours.
    HBITMAP canvas = CreateCompatibleBitmap(screen, 24, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, canvas);

    struct Case { SoloMuteButton button; bool lit; COLORREF fill; };
    const Case cases[] = {
        {SoloMuteButton::Solo, true, RGB(204, 167, 65)},
        {SoloMuteButton::Mute, true, RGB(255, 0, 0)},
        {SoloMuteButton::Solo, false, GetSysColor(COLOR_BTNFACE)},
        {SoloMuteButton::Mute, false, GetSysColor(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) {
        // Zeroed fields mean no item state such as selected or focused. The structure has no
        // caption field, so the text has to come from the window in hwndItem.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.hwndItem = control;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 24, 20};
        // The canvas is not cleared between cases, so each call must cover what the last one left,
        // as when the unlit solo button follows the red mute one.
        DrawSoloMuteButton(item, c.button, c.lit);
        EXPECT_EQ(SoloMuteColour(c.button, c.lit), c.fill);
        EXPECT_EQ(GetPixel(dc, 2, 2), c.fill);
        EXPECT_EQ(GetPixel(dc, 3, 17), c.fill);
        // On the 24 by 20 canvas the last pixel is 23, 19. White runs along the top and left,
        // black along the bottom and right, with grey just inside the black.
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dc, 0, 10), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(dc, 23, 19), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 12, 19), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, 22, 18), RGB(128, 128, 128));
        EXPECT_EQ(GetPixel(dc, 22, 10), RGB(128, 128, 128));
        int caption = 0;  // the "M", in black inside the frame
        for (int y = 4; y < 16; ++y)
            for (int x = 4; x < 20; ++x)
                if (GetPixel(dc, x, y) == RGB(0, 0, 0)) ++caption;
        EXPECT_GT(caption, 5);
    }
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
}
