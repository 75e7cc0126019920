#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

TEST(Diagnostics, MessagesAndTracesReachTheInstalledRecorders) {
    RecordingMessages messages;
    RecordingTrace trace;
    {
        ScopedMessages m(messages);
        ScopedTrace t(trace);
        messages.answer = MessageResult::No;
        EXPECT_EQ(ShowUserMessage(L"File Read Error!!", L"Message Box", MessageIcon::Error, MessageButtons::YesNo),
                  MessageResult::No);
        DebugTrace("AddPoint(): Undo: %d, Redo: %d\n", 1, 0);
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Message Box");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    ASSERT_EQ(trace.lines().size(), 1u);
    EXPECT_EQ(trace.lines()[0], "AddPoint(): Undo: 1, Redo: 0\n");

    // Once the scopes end nothing more is recorded, and an unanswered question takes its first button.
    EXPECT_EQ(ShowUserMessage(L"x", L"y", MessageIcon::Question, MessageButtons::YesNo), MessageResult::Yes);
    DebugTrace("ignored\n");
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(trace.lines().size(), 1u);
}

TEST(Diagnostics, NarrowsWideTextToUtf8) {
    EXPECT_EQ(NarrowForTrace(L"ZovUraravE"), "ZovUraravE");
    EXPECT_EQ(NarrowForTrace(L"\u30d0\u30b9"), "\xe3\x83\x90\xe3\x82\xb9");
    // Beyond U+FFFF: one wide character natively, a surrogate pair where wchar_t has 16 bits.
    EXPECT_EQ(NarrowForTrace(L"Kick \U0001F941"), "Kick \xf0\x9f\xa5\x81");
}
