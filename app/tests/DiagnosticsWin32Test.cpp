/*
 * Checks how a message's buttons, icon and owner become MessageBox style bits, and that a trace of
 * Japanese text goes through a sink that is swapped in and out.
 */
#include "app/DiagnosticsWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(DiagnosticsWin32, MessageStylesMatchTheRequestedButtonsAndIcon) {
    struct Case { MessageButtons buttons; MessageIcon icon; unsigned int style; };
    const Case cases[] = {
        {MessageButtons::Ok, MessageIcon::Error, MB_OK | MB_ICONERROR},
        {MessageButtons::OkCancel, MessageIcon::Warning, MB_OKCANCEL | MB_ICONWARNING},
        {MessageButtons::YesNo, MessageIcon::Question, MB_YESNO | MB_ICONQUESTION},
        {MessageButtons::YesNoCancel, MessageIcon::Information, MB_YESNOCANCEL | MB_ICONINFORMATION},
        {MessageButtons::Ok, MessageIcon::None, MB_OK},
    };
    // An owned box is modal to its owner; a box without one is task-modal.
    HWND owner = GetDesktopWindow();
    for (const Case& c : cases) {
        UserMessage m{L"text", L"Sorry", c.icon, c.buttons, owner};
        EXPECT_EQ(MessageBoxSink::StyleFor(m), c.style);
        m.owner = nullptr;
        // Clearing the owner only adds a bit: OkCancel with Warning goes from 0x31 to 0x2031.
        EXPECT_EQ(MessageBoxSink::StyleFor(m), c.style | MB_TASKMODAL);
    }
    UserMessage fileMessage{L"File Read Error!!", L"Message Box", MessageIcon::Error, MessageButtons::Ok, nullptr};
    fileMessage.taskModal = true;
    EXPECT_EQ(MessageBoxSink::StyleFor(fileMessage), static_cast<unsigned int>(MB_OK | MB_ICONERROR | MB_TASKMODAL));
}

TEST(DiagnosticsWin32, TraceSinkAcceptsNonAsciiText) {
    OutputDebugStringSink sink;
    TraceSink* previous = SetTraceSink(&sink);
    DebugTrace("%s\n", NarrowForTrace(L"\u30d0\u30b9\u30c9\u30e9\u30e0").c_str());
    // The swap hands back the sink it replaces, so this both proves the local sink was still
    // installed and removes it before it goes out of scope.
    EXPECT_EQ(SetTraceSink(previous), &sink);
}
