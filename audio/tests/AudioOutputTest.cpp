#include "audio/AudioOutput.h"

#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A path that records what was asked of it into a shared journal.
class FakeBackend : public OutputBackend {
public:
    FakeBackend(std::string name, std::vector<std::string>& journal) : m_name(std::move(name)), m_journal(journal) {}
    std::vector<std::wstring> ListDevices() override { return {}; }
    bool Start(void*) override {
        m_journal.push_back("start " + m_name);
        m_running = m_startSucceeds;
        return m_startSucceeds;
    }
    bool Stop() override {
        m_journal.push_back("stop " + m_name);
        m_running = m_threadHangs;
        return !m_threadHangs;
    }
    bool IsRunning() const override { return m_running; }
    void ReleaseObjects() override { m_journal.push_back("release " + m_name); }

    bool m_startSucceeds = true;
    bool m_threadHangs = false;
    bool m_running = false;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class AudioOutputTest : public ::testing::Test {
protected:
    AudioOutput Output() { return AudioOutput(settings, staging, OutputBackends{&directSound, &asio, &wasapi}); }
    std::vector<std::string> journal;
    FakeBackend directSound{"ds", journal}, asio{"asio", journal}, wasapi{"wasapi", journal};
    OutputSettings settings;
    StagingBuffer staging;
    RecordingMessages messages;
    ScopedMessages scoped{messages};
};

TEST_F(AudioOutputTest, ModeSelectsThePathAndUnknownModesOpenDirectSound) {
    struct Case { int mode; const char* started; };
    for (Case c : {Case{0, "start ds"}, Case{1, "start asio"}, Case{2, "start wasapi"}, Case{3, "start ds"},
                   Case{-1, "start ds"}}) {
        settings.m_mode = c.mode;
        journal.clear();
        auto output = Output();
        EXPECT_EQ(output.StartOutput(nullptr), 1);
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back(), c.started) << c.mode;
        output.StopOutput();
    }
}

TEST_F(AudioOutputTest, StopWithNothingRunningChangesNothing) {
    ASSERT_TRUE(staging.Allocate(128, 5120));
    auto output = Output();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_EQ(journal, (std::vector<std::string>{"release ds", "release asio", "release wasapi"}));
}

TEST_F(AudioOutputTest, StopsEveryRunningPathInTheFixedOrderThenReleasesStorage) {
    directSound.m_running = asio.m_running = wasapi.m_running = true;
    ASSERT_TRUE(staging.Allocate(128, 5120));
    auto output = Output();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_EQ(journal, (std::vector<std::string>{"stop ds", "stop asio", "stop wasapi", "release ds", "release asio",
                                                 "release wasapi"}));
    EXPECT_FALSE(staging.IsHeld());
}

TEST_F(AudioOutputTest, ALateThreadKeepsItsStorageAndBlocksTheNextStart) {
    auto output = Output();
    ASSERT_EQ(output.StartOutput(nullptr), 1);
    ASSERT_TRUE(staging.Allocate(128, 5120));
    directSound.m_threadHangs = true;
    journal.clear();
    EXPECT_FALSE(output.StopOutput());
    EXPECT_TRUE(staging.IsHeld());
    EXPECT_EQ(journal, (std::vector<std::string>{"stop ds"}));

    EXPECT_EQ(output.StartOutput(nullptr), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");

    directSound.m_threadHangs = false;  // the thread finally ends
    EXPECT_EQ(output.StartOutput(nullptr), 1);
    EXPECT_FALSE(staging.IsHeld());
}

TEST_F(AudioOutputTest, StartingAgainStopsTheRunningOutputFirst) {
    auto output = Output();
    ASSERT_EQ(output.StartOutput(nullptr), 1);
    journal.clear();
    EXPECT_EQ(output.StartOutput(nullptr), 1);
    EXPECT_EQ(journal.front(), "stop ds");
    EXPECT_EQ(journal.back(), "start ds");
}

TEST_F(AudioOutputTest, APathThatIsNotBuiltReportsThatItCannotOpen) {
    settings.m_mode = 2;
    AudioOutput output(settings, staging, OutputBackends{&directSound, nullptr, nullptr});
    EXPECT_EQ(output.StartOutput(nullptr), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
}

TEST_F(AudioOutputTest, AFailedStartReturnsZero) {
    directSound.m_startSucceeds = false;
    auto output = Output();
    EXPECT_EQ(output.StartOutput(nullptr), 0);
    EXPECT_FALSE(directSound.IsRunning());
}

TEST(OutputSettingsLimits, BufferCountOutsideTheRenderRangeUses128) {
    struct Case { int stored; int used; };
    for (Case c : {Case{0, 128}, Case{-5, 128}, Case{99999, 128}, Case{8193, 128}, Case{1, 1}, Case{8192, 8192},
                   Case{256, 256}}) {
        OutputSettings settings;
        settings.m_bufferCount = c.stored;
        EXPECT_EQ(settings.EffectiveBufferCount(), c.used) << c.stored;
        EXPECT_EQ(settings.m_bufferCount, c.stored);
    }
}

TEST(OutputSettingsLimits, RequestedRateAndStreamFormat) {
    struct Case { int stored; std::uint32_t requested; };
    for (Case c : {Case{-1, 44100}, Case{0, 44100}, Case{7, 44100}, Case{1000000000, 44100}, Case{48000, 48000},
                   Case{8000, 8000}, Case{192000, 192000}}) {
        OutputSettings settings;
        settings.m_samplingRate = c.stored;
        StreamFormat format = StreamFormatFor(settings);
        EXPECT_EQ(format.m_samplesPerSec, c.requested) << c.stored;
        EXPECT_EQ(format.m_avgBytesPerSec, c.requested * 4);
        EXPECT_EQ(format.m_formatTag, 1);
        EXPECT_EQ(format.m_channels, 2);
        EXPECT_EQ(format.m_blockAlign, 4);
        EXPECT_EQ(format.m_bitsPerSample, 16);
    }
}

}  // namespace

namespace {

TEST(AudioOutputMessages, RefusedRateNamesBothRates) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    int owner = 0;
    ReportRateRefused(44100, 48000, &owner);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              L"SamplingRateを44100Hzに設定することができませんでした。\r\n48000Hzで動作します。");
    EXPECT_EQ(messages.shown[0].caption, L"AudioDeviceのErrorです");
    EXPECT_EQ(messages.shown[0].owner, &owner);
}

}  // namespace
