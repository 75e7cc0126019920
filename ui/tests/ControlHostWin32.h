// Test fixture for subclassed controls: a parent window with one child control, recording the
// knob message, the knob's drag notices and the commands that the control sends to it. Shared by the tests of ui/ and
// app/ (one window class for the whole test program, hence the inline definitions).
#pragma once

#include "ui/ImageButtonWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace control_host {

constexpr UINT kKnobMessage = WM_APP + 7;
constexpr int kControlId = 1000;

inline std::vector<std::pair<UINT, WPARAM>>* g_received = nullptr;

inline LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_received && (message == kKnobMessage || message == WM_COMMAND ||
                       (message == kKnobGestureMessage && static_cast<UINT>(lParam) == kKnobMessage)))
        g_received->emplace_back(message, wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

class ControlHost : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &ParentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VandraTestParent";
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassW(&wc);
        parent = CreateWindowW(L"VandraTestParent", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_TRUE(parent);
        g_received = &received;
    }
    void TearDown() override {
        g_received = nullptr;
        DestroyWindow(parent);
    }
    HWND AddControl(const wchar_t* cls, DWORD style, int id = kControlId) {
        return CreateWindowW(cls, L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 40, 40, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }
    std::vector<WPARAM> Values(UINT message) const {
        std::vector<WPARAM> values;
        for (const auto& r : received)
            if (r.first == message) values.push_back(r.second);
        return values;
    }
    // A second top-level window of the test, to switch to in the middle of a drag.
    HWND OtherWindow() {
        if (!other)
            other = CreateWindowW(L"VandraTestParent", L"other", WS_OVERLAPPEDWINDOW, 300, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        return other;
    }
    // Colour of a client pixel of a shown control, after any pending paint.
    static COLORREF PixelAfterPaint(HWND control, int x, int y) {
        UpdateWindow(control);
        HDC dc = GetDC(control);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(control, dc);
        return colour;
    }

    HWND parent = nullptr;
    HWND other = nullptr;
    std::vector<std::pair<UINT, WPARAM>> received;

public:
    ~ControlHost() override {
        if (other) DestroyWindow(other);
    }
};

}  // namespace control_host
