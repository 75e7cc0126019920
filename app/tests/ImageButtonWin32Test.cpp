/*
 * Sends mouse messages straight to knob and pad controls and compares what their parent window
 * receives. The control tests build on ControlHost, which creates the parent; CreateKnob or
 * AttachPad then works on a plain child control in it. ParentProc appends knob messages and
 * WM_COMMAND to the fixture's vector through g_received, and Values picks out the wParams of one
 * message in arrival order. The last test needs no window and only tries to load a bitmap
 * resource.
 */
#include "app/GdiPlusBitmapWin32.h"
#include "app/ImageButtonWin32.h"
#include "app/MainWindowWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr UINT kKnobMessage = WM_APP + 7;
constexpr int kControlId = 1000;

// Links the plain window procedure to the running test's vector; while it is null, ParentProc
// records nothing.
std::vector<std::pair<UINT, WPARAM>>* g_received = nullptr;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_received && (message == kKnobMessage || message == WM_COMMAND)) g_received->emplace_back(message, wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A parent window with one control of the given class, recording what the control reports.
class ControlHost : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VandraTestParent";
        // The class outlives the test, so a later call here fails and CreateWindowW uses the class
        // already registered.
        RegisterClassW(&wc);
        parent = CreateWindowW(L"VandraTestParent", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_TRUE(parent);
        g_received = &received;
    }
    void TearDown() override {
        // Cleared before the window goes, since destruction still sends messages to ParentProc and
        // the vector dies with the fixture.
        g_received = nullptr;
        DestroyWindow(parent);
    }
    HWND AddControl(const wchar_t* cls, DWORD style) {
        return CreateWindowW(cls, L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 40, 40, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlId)), GetModuleHandleW(nullptr),
                             nullptr);
    }
    std::vector<WPARAM> Values(UINT message) const {
        std::vector<WPARAM> values;
        for (const auto& r : received)
            if (r.first == message) values.push_back(r.second);
        return values;
    }
    HWND parent = nullptr;
    std::vector<std::pair<UINT, WPARAM>> received;
};

using KnobWin32 = ControlHost;
using PadWin32 = ControlHost;

}  // namespace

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
    // The press reports the current 0, the two drags 79 and 46. The wheel then works from 46: a
    // notch up with Shift adds 10, a notch down without it takes off 1. The move after the release
    // adds no entry.
    EXPECT_EQ(Values(kKnobMessage), (std::vector<WPARAM>{0, 79, 46, 56, 55}));
    EXPECT_EQ(knob->Value(), 55);
}

TEST_F(KnobWin32, WheelStopsAtTheEndsAndModelValuesAreClamped) {
    HWND control = AddControl(L"STATIC", SS_NOTIFY);
    ImageButton* knob = CreateKnob(parent, kControlId, KnobKind::Pan, kKnobMessage, KnobImage{});
    ASSERT_TRUE(knob);
    knob->SetValue(0.95);
    // A shifted notch from 95 would reach 105 and stops at 100. The list holds only that value, so
    // SetValue itself tells the parent nothing.
    SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WHEEL_DELTA), MAKELPARAM(30, 30));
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
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    DestroyWindow(control);
    EXPECT_EQ(FindComponent(control), nullptr);
    // The id no longer names a child of the parent, so there is no control for a knob and null
    // comes back.
    EXPECT_EQ(CreateKnob(parent, kControlId, KnobKind::Master, kKnobMessage, KnobImage{}), nullptr);
}

TEST_F(PadWin32, PlaysOnReleaseOnlyAfterAPressOnThePad) {
    HWND pad = AddControl(L"BUTTON", BS_PUSHBUTTON);
    InstrumentColumn column{L"BD", kControlId, 0, 0, 0, 0, 0, {255, 0, 0}};
    AttachPad(pad, 0, column);
    SendMessageW(pad, WM_LBUTTONUP, 0, 0);                         // a drag from elsewhere
    SendMessageW(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(500, 500));       // released far away
    SendMessageW(pad, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // Three releases give two clicks: the first had no press before it, the second counts although
    // it lands outside the pad, and the third follows a double-click, which serves as a press.
    EXPECT_EQ(Values(WM_COMMAND), (std::vector<WPARAM>{MAKEWPARAM(kControlId, BN_CLICKED),
                                                       MAKEWPARAM(kControlId, BN_CLICKED)}));
    DestroyWindow(pad);
}

TEST(GdiPlusBitmapWin32, AMissingPngResourceGivesNoBitmap) {
    GdiPlusSession gdiplus;
    ASSERT_TRUE(gdiplus.Started());
    EXPECT_EQ(CGdiPlusBitmapResource::Load(GetModuleHandleW(nullptr), 159), nullptr);
}
