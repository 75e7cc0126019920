/*
 * Pins the wording and the choices made around opening an output. Most tests hand plain values to
 * free functions and compare whole strings, so no device is opened and one changed word or line
 * break fails here. The labels checked first are the form in which the status cases name their
 * devices; from one such status come both a short line and a longer notice. Only the last test
 * works on shared state, the sink behind ShowUserMessage: ScopedMessages and HeldMessages each
 * take it over while they live, so they have to nest.
 */
#include "audio/OutputStatus.h"

#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(OutputStatus, LabelsNameThePathAndTheDevice) {
    struct Case {
        int mode;
        // Counts only together with mode 2: the case with mode 7 sets it to 1 and still gets the
        // plain DirectSound label.
        int exclusive;
        std::wstring output;
        const wchar_t* label;
    } cases[] = {
        {0, 0, L"Out: default", L"DirectSound: Out: default"},
        {7, 1, L"Out: default", L"DirectSound: Out: default"},  // unknown modes play DirectSound
        {1, 0, L"Vandra Test Driver", L"ASIO: Vandra Test Driver"},
        {2, 0, L"Speakers", L"WASAPI: Speakers"},
        {2, 1, L"Speakers", L"WASAPI exclusive: Speakers"},
        {1, 0, L"", L"ASIO: (no device chosen)"},
    };
    for (const Case& c : cases) {
        OutputSettings settings;
        settings.m_mode = c.mode;
        settings.m_exclMode = c.exclusive;
        settings.m_output = c.output;
        EXPECT_EQ(OutputDeviceLabel(settings), c.label);
    }
    OutputSettings longName;
    longName.m_output = std::wstring(600, L'x');
    // The limit applies to the device name alone: of the 600 characters kMaxNameLength remain, and
    // the prefix is added on top.
    EXPECT_EQ(OutputDeviceLabel(longName).size(), std::wstring(L"DirectSound: ").size() + kMaxNameLength);
}

TEST(OutputStatus, StatusLineAndNoticeForEveryOutcome) {
    struct Case {
        // Filled by position: whether sound plays, the label of what plays, the label that failed
        // to open, the label tried in its place, and why output stopped.
        OutputStatus status;
        const wchar_t* line;
        // Empty unless a device failed to open: a stop with a reason, or a default status, changes
        // the line only.
        const wchar_t* notice;
    } cases[] = {
        {{true, L"DirectSound: Out: default", L"", L"", L""}, L"DirectSound: Out: default", L""},
        {{true, L"DirectSound: Out: default", L"ASIO: Gone", L"DirectSound: Out: default", L""},
         L"DirectSound: Out: default (in place of ASIO: Gone, which could not open)",
         L"Audio Device Cannot Open\r\n\r\nASIO: Gone\r\n\r\nPlaying through DirectSound: Out: default instead."},
        {{false, L"", L"ASIO: Gone", L"DirectSound: Out: default", L""},
         L"No sound: ASIO: Gone could not open, nor could DirectSound: Out: default",
         L"Audio Device Cannot Open\r\n\r\nASIO: Gone\r\n\r\nDirectSound: Out: default could not open either: "
         L"there is no sound."},
        {{false, L"", L"DirectSound: Out: default", L"", L""}, L"No sound: DirectSound: Out: default could not open",
         L"Audio Device Cannot Open\r\n\r\nDirectSound: Out: default\r\n\r\nNo other device can play: there is no sound."},
        {{false, L"", L"", L"", L"the output device stopped"}, L"No sound: the output device stopped", L""},
        {{}, L"No sound: output is stopped", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputStatusText(c.status), c.line);
        EXPECT_EQ(OutputFailureNotice(c.status), c.notice);
    }
}

TEST(OutputStatus, TheFallbackIsTheFirstDirectSoundDeviceUnlessThatOneFailed) {
    OutputSettings chosen;
    chosen.m_mode = 2;
    chosen.m_exclMode = 1;
    chosen.m_output = L"Speakers";
    chosen.m_bufferCount = 512;
    chosen.m_samplingRate = 48000;
    OutputSettings fallback;
    // With no DirectSound device listed there is nothing to fall back to, whatever was chosen.
    EXPECT_FALSE(FallbackSettings(chosen, {}, fallback));
    ASSERT_TRUE(FallbackSettings(chosen, {L"Primary Sound Driver", L"Out: default"}, fallback));
    EXPECT_EQ(fallback.m_mode, 0);
    EXPECT_EQ(fallback.m_exclMode, 0);
    EXPECT_EQ(fallback.m_output, L"Primary Sound Driver");
    // Buffer count and rate carry over from the chosen settings; only the mode, the exclusive flag
    // and the device are replaced.
    EXPECT_EQ(fallback.m_bufferCount, 512);
    EXPECT_EQ(fallback.m_samplingRate, 48000);
    EXPECT_EQ(chosen.m_output, L"Speakers");

    chosen.m_mode = 0;
    chosen.m_output = L"Primary Sound Driver";  // it has just failed
    // Only the first device is a candidate: "Out: default" is listed too, yet it is not tried once
    // the first has failed.
    EXPECT_FALSE(FallbackSettings(chosen, {L"Primary Sound Driver", L"Out: default"}, fallback));
    chosen.m_output = L"Out: default";  // a later device failed: the first one may still play
    EXPECT_TRUE(FallbackSettings(chosen, {L"Primary Sound Driver", L"Out: default"}, fallback));
    EXPECT_EQ(fallback.m_output, L"Primary Sound Driver");
}

TEST(OutputStatus, AnAsioDriverThatDoesNotOpenIsToldInOneTextThatSaysWhy) {
    const std::vector<std::wstring> installed{L"Vandra Test Driver"};
    const std::wstring head = L"ASIO Driver : Could not Open\r\n\r\n";
    // The checks run from general to particular: an empty list is reported even though a driver is
    // named, then an empty name, then a name missing from the list.
    EXPECT_EQ(AsioDriverNotOpenedText(L"Vandra Test Driver", {}, L""), head + L"No ASIO driver is installed.");
    EXPECT_EQ(AsioDriverNotOpenedText(L"", installed, L""), head + L"No ASIO driver is chosen.");
    EXPECT_EQ(AsioDriverNotOpenedText(L"Out: default", installed, L""),
              head + L"\"Out: default\" is not an installed ASIO driver.");
    EXPECT_EQ(AsioDriverNotOpenedText(L"Vandra Test Driver", installed, L""),
              head + L"The driver \"Vandra Test Driver\" could not be started.");
    // The driver's own words get a line of their own, which is left out when they are empty, as in
    // the case before.
    EXPECT_EQ(AsioDriverNotOpenedText(L"Vandra Test Driver", installed, L"no hardware"),
              head + L"The driver \"Vandra Test Driver\" could not be started.\r\nIt says: no hardware");
}

// Held messages are answered at once and never reach the user, unless passed on after the hold.
TEST(OutputStatus, HeldMessagesReachTheUserOnlyWhenPassedOn) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    {
        HeldMessages held;
        EXPECT_EQ(ShowUserMessage(L"first", L"Sorry"), MessageResult::Ok);
        // A held question is answered Yes without being shown, so the caller carries on as if the
        // user had agreed.
        EXPECT_EQ(ShowUserMessage(L"ask", L"Q", MessageIcon::Question, MessageButtons::YesNo), MessageResult::Yes);
        EXPECT_EQ(held.Kept().size(), 2u);
    }
    // Ending a hold without a release drops what it kept.
    EXPECT_TRUE(messages.shown.empty());
    ShowUserMessage(L"after", L"Sorry");
    ASSERT_EQ(messages.shown.size(), 1u) << "the hold put the previous sink back";
    {
        HeldMessages held;
        ShowUserMessage(L"rate", L"AudioDevice");
        // Passes on what was kept and ends the holding early: "later" gets through although held
        // is still in scope.
        held.Release(true);
        ShowUserMessage(L"later", L"Sorry");
    }
    // "after" from before, then "rate" and "later", in the order they were raised.
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[1].text, L"rate");
    EXPECT_EQ(messages.shown[2].text, L"later");
}
