#include "app/MainWindowWin32.h"
#include "ui/tests/ControlHostWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using control_host::kControlId;
using PadWin32 = control_host::ControlHost;

const InstrumentColumn kColumn{L"BD", kControlId, 0, 0, 0, 0, 0, 0, {255, 0, 0}};

WPARAM Click() { return MAKEWPARAM(kControlId, BN_CLICKED); }

}  // namespace

TEST_F(PadWin32, PlaysOnReleaseOnlyAfterAPressOnThePad) {
    HWND pad = AddControl(L"BUTTON", BS_PUSHBUTTON);
    ASSERT_TRUE(AttachPad(pad, 0, kColumn));
    SendMessageW(pad, WM_LBUTTONUP, 0, 0);                         // a drag from elsewhere
    SendMessageW(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(500, 500));       // released far away
    // Windows sends a double-click message in place of the second button-down of a quick pair, so
    // it has to count as a press.
    SendMessageW(pad, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Three button-ups give two commands, since the first had no press before it.
    EXPECT_EQ(Values(WM_COMMAND), (std::vector<WPARAM>{Click(), Click()}));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(pad);
}

TEST_F(PadWin32, APressEndsWhenAnotherWindowTakesTheMouse) {
    HWND pad = AddControl(L"BUTTON", BS_PUSHBUTTON);
    ASSERT_TRUE(AttachPad(pad, 0, kColumn));
    ShowWindow(parent, SW_SHOW);
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    ASSERT_EQ(PixelAfterPaint(pad, 0, 0), white);  // raised

    SendMessageW(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(IsPadPressed(pad));
    EXPECT_EQ(PixelAfterPaint(pad, 0, 0), black);  // sunk
    // Taking the capture makes Windows send WM_CAPTURECHANGED to the pad, which is its only notice
    // that the press is over.
    SetCapture(OtherWindow());  // the user switched windows with the button still down
    EXPECT_FALSE(IsPadPressed(pad));
    EXPECT_EQ(PixelAfterPaint(pad, 0, 0), white);
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // a late button-up does not play
    EXPECT_TRUE(Values(WM_COMMAND).empty());
    EXPECT_EQ(GetCapture(), OtherWindow());  // left with the window that took it
    ReleaseCapture();

    // The next press plays as usual.
    SendMessageW(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(Values(WM_COMMAND), std::vector<WPARAM>{Click()});
    DestroyWindow(pad);
}
