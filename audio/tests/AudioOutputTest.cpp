/*
 * Drives AudioOutput against in-memory paths in the places of DirectSound, ASIO and WASAPI, and
 * checks which path starts, in what order running paths stop and what the user is told. A start
 * goes from the stored settings through the backend table to a journaling wrapper and on to a
 * MemoryOutput, whose render thread pulls numbered frames through the staging buffer. The source
 * can hold that thread inside a render call, which is how a thread that misses its stop bound is
 * produced. The last tests start no thread and check the table, the settings limits and the
 * refused-rate message.
 */
#include "audio/AudioOutput.h"
#include "audio/MemoryOutput.h"

#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Frames numbered 0, 1, 2 ... in both channels; the next render call can be held at a gate.
struct CountingSource {
    // Counted outside the mutex, so a test may reset it only while no render thread runs.
    std::int16_t next = 0;
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    bool holding = false;  // a render call waits at the gate

    // Passes the gate first and numbers the frames afterwards, so a held call has written nothing
    // yet. The lock is dropped before the loop, which leaves Hold and Open free to run while
    // frames are being written.
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<CountingSource*>(context);
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            // With the gate open this stores false and the wait below returns at once. With it
            // held, the notification wakes WaitUntilCaught, which can go on once the wait has
            // given up the mutex.
            self->holding = self->held;
            self->opened.notify_all();
            self->opened.wait(lock, [self] { return !self->held; });
            self->holding = false;
        }
        for (int i = 0; i < frames; ++i, ++self->next) destination[2 * i] = destination[2 * i + 1] = self->next;
        return frames;
    }
    // Takes effect at the next render call; a call already past the gate finishes normally.
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    // Needs an earlier Hold: `holding` becomes true only while the gate is held, so without one
    // this would wait forever.
    void WaitUntilCaught() {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return holding; });
    }
    // Harmless when nothing is held, so the fixture can call it on the way out of any test. One
    // condition variable serves both directions, hence notify_all.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        opened.notify_all();
    }
};

// Records what was asked of a real path, in one journal shared by the three paths: the order
// of the calls across paths is what these tests look at.
class JournaledPath : public OutputBackend {
public:
    JournaledPath(std::string name, OutputBackend& path, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_path(path), m_journal(journal) {}
    std::vector<std::wstring> ListDevices() override { return m_path.ListDevices(); }
    // The entry is written before the call is passed on, so a start that fails is in the journal
    // too.
    bool Start(const OutputRequest& request) override {
        m_journal.push_back("start " + m_name);
        return m_path.Start(request);
    }
    bool Stop() override {
        m_journal.push_back("stop " + m_name);
        return m_path.Stop();
    }
    bool IsRunning() const override { return m_path.IsRunning(); }
    // Journaled but not passed on to the path, unlike Start and Stop.
    void ReleaseObjects() override { m_journal.push_back("release " + m_name); }

private:
    std::string m_name;
    OutputBackend& m_path;
    std::vector<std::string>& m_journal;
};

// The capacity of 4096 frames is the length the playback test waits for and compares. The 300 ms
// stop bound keeps the late-thread tests short, well inside the one second they allow.
MemoryOutput::Options Short() {
    MemoryOutput::Options options;
    options.m_capacityFrames = 4096;
    options.m_stopBound = 300ms;
    return options;
}

// Member order matters: the source and the staging buffer are declared before the paths that use
// them, so they are destroyed after them. The three paths share one staging buffer, so a test that
// runs several at once has to bring its own buffers.
class AudioOutputTest : public ::testing::Test {
protected:
    // Without a device name that the memory path knows, the start fails, as
    // ADeviceThatIsNotThereFailsTheStartAndHoldsNothing shows.
    AudioOutputTest() { settings.m_output = MemoryOutput::kDeviceName; }
    // A failed check must not leave a render thread at the gate: the paths join it on the way out.
    ~AudioOutputTest() override { source.Open(); }
    // The output follows later changes to `settings`:
    // ALateThreadKeepsItsStorageAndBlocksTheNextStart changes the mode after this call and the
    // next start uses the new one.
    AudioOutput Output() { return AudioOutput(settings, staging, OutputBackendTable(&ds, &asio, &wasapi)); }
    CountingSource source;
    StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
    MemoryOutput dsPath{staging, Short()}, asioPath{staging, Short()}, wasapiPath{staging, Short()};
    std::vector<std::string> journal;
    JournaledPath ds{"ds", dsPath, journal}, asio{"asio", asioPath, journal}, wasapi{"wasapi", wasapiPath, journal};
    OutputSettings settings;
    RecordingMessages messages;
    ScopedMessages scoped{messages};
};

// Modes 3 and -1 name no path and end at DirectSound, just as mode 0 does.
TEST_F(AudioOutputTest, ModeSelectsThePathAndUnknownModesOpenDirectSound) {
    struct Case { int mode; const char* started; };
    for (Case c : {Case{0, "start ds"}, Case{1, "start asio"}, Case{2, "start wasapi"}, Case{3, "start ds"},
                   Case{-1, "start ds"}}) {
        settings.m_mode = c.mode;
        journal.clear();
        auto output = Output();
        EXPECT_EQ(output.StartOutput(nullptr), 1);
        ASSERT_FALSE(journal.empty());
        // Only the last entry is compared, because a start first goes through a stop, which
        // journals its own entries.
        EXPECT_EQ(journal.back(), c.started) << c.mode;
        EXPECT_TRUE(output.BackendFor(c.mode)->IsRunning());
        EXPECT_TRUE(output.StopOutput());
    }
}

TEST_F(AudioOutputTest, ThePathGetsTheLimitedBlockSizeAndTheResolvedRateAndPlaysThePulledSound) {
    // Stored block sizes 0 and 9000 lie outside 1 to 8192 and become 128, while both limits are
    // used as they are. Rates -1 and 0 become 44100.
    struct Case { int stored; int frames; int rate; int used; };
    for (Case c : {Case{0, 128, -1, 44100}, Case{9000, 128, 48000, 48000}, Case{1, 1, 0, 44100},
                   Case{8192, 8192, 96000, 96000}}) {
        settings.m_bufferCount = c.stored;
        settings.m_samplingRate = c.rate;
        // Allowed here because the StopOutput of the previous round returned true, so no render
        // thread is counting any more.
        source.next = 0;
        auto output = Output();
        ASSERT_EQ(output.StartOutput(nullptr), 1);
        EXPECT_EQ(dsPath.BlockFrames(), c.frames) << c.stored;
        EXPECT_EQ(dsPath.SampleRate(), c.used) << c.rate;
        EXPECT_EQ(staging.BlockFrames(), c.frames);
        while (dsPath.PlayedFrames() < 4096) std::this_thread::sleep_for(1ms);
        // The played frames are read after this stop, when the render thread has ended.
        EXPECT_TRUE(output.StopOutput());
        EXPECT_FALSE(staging.IsHeld());
        // Periods of 441 frames pulled through blocks of any size: one unbroken count.
        for (int i = 0; i < 4096; ++i) {
            // With blocks of 128, the first period of 441 frames takes three whole blocks and 57
            // frames of a fourth; the other 71 belong to the next period. A remainder dropped or
            // played twice would break the count here.
            ASSERT_EQ(dsPath.Played()[2 * i], static_cast<std::int16_t>(i)) << "frame " << i << ", block " << c.frames;
            ASSERT_EQ(dsPath.Played()[2 * i + 1], static_cast<std::int16_t>(i));
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

// No path is asked to stop, yet all three are asked to release their objects.
TEST_F(AudioOutputTest, StopWithNothingRunningChangesNothing) {
    auto output = Output();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_EQ(journal, (std::vector<std::string>{"release ds", "release asio", "release wasapi"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AudioOutputTest, StopsEveryRunningPathInTheFixedOrderThenReleasesStorage) {
    // Only one path runs in the program; here each runs on a staging buffer of its own, so
    // that all three can be caught running at once.
    StagingBuffer own[3];
    // The paths are started as wasapi, ds, asio, which differs from the expected stop order, so
    // the journal shows that the order of starting plays no part.
    MemoryOutput first(own[0], Short()), second(own[1], Short()), third(own[2], Short());
    JournaledPath w{"wasapi", first, journal}, d{"ds", second, journal}, a{"asio", third, journal};
    const OutputRequest request = MakeOutputRequest(settings, nullptr);
    for (OutputBackend* path : {static_cast<OutputBackend*>(&w), static_cast<OutputBackend*>(&d),
                                static_cast<OutputBackend*>(&a)})
        ASSERT_TRUE(path->Start(request));
    // None of the three paths uses the fixture's buffer. It is filled by hand so that the IsHeld
    // check below shows StopOutput itself releasing it.
    ASSERT_TRUE(staging.Allocate(128, 5120));
    journal.clear();
    AudioOutput output(settings, staging, OutputBackendTable(&d, &a, &w));
    EXPECT_TRUE(output.StopOutput());
    EXPECT_EQ(journal, (std::vector<std::string>{"stop ds", "stop asio", "stop wasapi", "release ds", "release asio",
                                                 "release wasapi"}));
    EXPECT_FALSE(staging.IsHeld());
    for (MemoryOutput* path : {&first, &second, &third}) EXPECT_FALSE(path->IsRunning());
}

TEST_F(AudioOutputTest, ALateThreadKeepsItsStorageAndBlocksTheNextStart) {
    auto output = Output();
    // Has to come before the start, or the first render call could slip through the gate.
    source.Hold();  // the render thread will wait inside its first render call
    ASSERT_EQ(output.StartOutput(nullptr), 1);
    // Without this wait the stop could arrive before the thread reaches the gate, and the thread
    // might then end in time.
    source.WaitUntilCaught();
    journal.clear();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(output.StopOutput());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);  // bounded
    EXPECT_TRUE(dsPath.IsRunning());
    EXPECT_TRUE(staging.IsHeld());
    // After a failed stop nothing is released: the late thread may still use the objects and the
    // storage.
    EXPECT_EQ(journal, (std::vector<std::string>{"stop ds"}));
    EXPECT_FALSE(dsPath.Start(MakeOutputRequest(settings, nullptr)));  // the path itself refuses too

    settings.m_mode = 2;  // no path starts, whichever is chosen
    // The start first has to stop the late DirectSound thread, fails again and gives up before it
    // reaches the WASAPI path.
    EXPECT_EQ(output.StartOutput(nullptr), 0);
    EXPECT_FALSE(wasapiPath.IsRunning());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
    EXPECT_TRUE(staging.IsHeld());

    source.Open();  // the thread finally ends
    // The stop inside this start now succeeds, so the old storage is given back and the WASAPI
    // path can start.
    EXPECT_EQ(output.StartOutput(nullptr), 1);
    EXPECT_FALSE(dsPath.IsRunning());
    EXPECT_TRUE(wasapiPath.IsRunning());
    EXPECT_TRUE(output.StopOutput());
    EXPECT_FALSE(staging.IsHeld());
}

TEST_F(AudioOutputTest, StartingAgainStopsTheRunningOutputFirst) {
    auto output = Output();
    ASSERT_EQ(output.StartOutput(nullptr), 1);
    journal.clear();
    EXPECT_EQ(output.StartOutput(nullptr), 1);
    // The old run is stopped and all objects are released before the new start, even though the
    // same path is used again.
    EXPECT_EQ(journal, (std::vector<std::string>{"stop ds", "release ds", "release asio", "release wasapi", "start ds"}));
    EXPECT_TRUE(dsPath.IsRunning());
}

// StartOutput does not fall back: DirectSound is in the table, but the missing WASAPI path gives 0
// and one message.
TEST_F(AudioOutputTest, APathThatIsNotBuiltReportsThatItCannotOpen) {
    settings.m_mode = 2;
    AudioOutput output(settings, staging, OutputBackendTable(&ds, nullptr, nullptr));
    EXPECT_EQ(output.StartOutput(nullptr), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
}

TEST_F(AudioOutputTest, ADeviceThatIsNotThereFailsTheStartAndHoldsNothing) {
    // Only its address is used, to check that the message gets the owner handed to StartOutput.
    int owner = 0;
    for (const wchar_t* name : {L"", L"No Such Device"}) {
        messages.shown.clear();
        settings.m_output = name;
        auto output = Output();
        EXPECT_EQ(output.StartOutput(&owner), 0);
        EXPECT_FALSE(dsPath.IsRunning());
        EXPECT_FALSE(staging.IsHeld());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
        EXPECT_EQ(messages.shown[0].owner, &owner);
    }
}

// A chosen device that cannot open: the first DirectSound device plays in its place, with the
// same block size, and the one notice says so; the settings keep the user's choice. When the
// DirectSound device is the one that failed, or fails too, the notice says there is no sound.
TEST_F(AudioOutputTest, AChosenDeviceThatCannotOpenFallsBackToTheFirstDirectSoundDeviceAndSaysSoOnce) {
    MemoryOutput::Options broken = Short();
    broken.m_periodFrames = 0;  // this "device" never opens
    MemoryOutput brokenPath{staging, broken};
    // `directSoundWorks` chooses between the working path and the broken one for the DirectSound
    // slot. `noticeEnd` is compared with the end of the notice only.
    struct Case {
        int mode;
        const wchar_t* output;
        bool directSoundWorks;
        bool plays;
        const wchar_t* status;
        const wchar_t* noticeEnd;
    } cases[] = {
        {1, L"Gone", true, true, L"DirectSound: Memory (in place of ASIO: Gone, which could not open)",
         L"ASIO: Gone\r\n\r\nPlaying through DirectSound: Memory instead."},
        {0, L"Unplugged", true, true, L"DirectSound: Memory (in place of DirectSound: Unplugged, which could not open)",
         L"DirectSound: Unplugged\r\n\r\nPlaying through DirectSound: Memory instead."},
        {2, L"", true, true, L"DirectSound: Memory (in place of WASAPI: (no device chosen), which could not open)",
         L"Playing through DirectSound: Memory instead."},
        {1, L"Gone", false, false, L"No sound: ASIO: Gone could not open, nor could DirectSound: Memory",
         L"DirectSound: Memory could not open either: there is no sound."},
        {0, L"Memory", false, false, L"No sound: DirectSound: Memory could not open",
         L"No other device can play: there is no sound."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << std::string(c.output, c.output + wcslen(c.output)));
        messages.shown.clear();
        settings.m_mode = c.mode;
        settings.m_output = c.output;
        settings.m_exclMode = 0;
        settings.m_bufferCount = 256;
        // In the last case the chosen device is already DirectSound's "Memory", so there is
        // nothing else to try and the status names one failure instead of two.
        OutputBackend& directSound = c.directSoundWorks ? static_cast<OutputBackend&>(ds) : brokenPath;
        AudioOutput output(settings, staging, OutputBackendTable(&directSound, &asio, &wasapi));
        const OutputStart start = output.StartOrFallBack(nullptr);
        EXPECT_TRUE(messages.shown.empty()) << "the paths' own messages are held back";
        EXPECT_EQ(start.m_status.m_playing, c.plays);
        EXPECT_EQ(OutputStatusText(start.m_status), c.status);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(start.m_notice.rfind(L"Audio Device Cannot Open\r\n\r\n", 0), 0u);
        const std::wstring end = c.noticeEnd;
        // The min keeps the start position from wrapping below zero: a notice of 10 characters
        // against an ending of 40 is compared whole and fails the check, where substr would
        // otherwise throw.
        EXPECT_EQ(start.m_notice.substr(start.m_notice.size() - std::min(end.size(), start.m_notice.size())), end);
        EXPECT_EQ(settings.m_mode, c.mode);
        EXPECT_EQ(settings.m_output, c.output);
        // Wherever sound plays in this table it comes from DirectSound, whichever mode was chosen.
        EXPECT_EQ(dsPath.IsRunning(), c.plays);
        if (c.plays) EXPECT_EQ(dsPath.BlockFrames(), 256);
        EXPECT_FALSE(asioPath.IsRunning() || wasapiPath.IsRunning() || brokenPath.IsRunning());
        EXPECT_TRUE(output.StopOutput());
        EXPECT_FALSE(staging.IsHeld());
    }
}

// A device that opens plays with nothing to tell; a late thread of an earlier run blocks the
// fallback as it blocks every start.
TEST_F(AudioOutputTest, AStartThatPlaysTellsNothingAndALateThreadBlocksTheFallbackToo) {
    settings.m_mode = 2;
    auto output = Output();
    source.Hold();  // the render thread will wait inside its first render call
    // Returns while the render thread is on its way to the gate; a start does not wait for the
    // first sound.
    OutputStart start = output.StartOrFallBack(nullptr);
    EXPECT_TRUE(start.m_notice.empty());
    EXPECT_EQ(OutputStatusText(start.m_status), L"WASAPI: Memory");
    EXPECT_TRUE(wasapiPath.IsRunning());

    source.WaitUntilCaught();
    settings.m_mode = 1;
    settings.m_output = L"Gone";
    start = output.StartOrFallBack(nullptr);
    EXPECT_FALSE(start.m_status.m_playing);
    EXPECT_FALSE(dsPath.IsRunning());
    EXPECT_TRUE(messages.shown.empty());
    // The text lacks "nor could DirectSound: Memory", which it has when the fallback was tried and
    // failed.
    EXPECT_EQ(OutputStatusText(start.m_status), L"No sound: ASIO: Gone could not open");
    // The gate must open before the stop, which would otherwise run into its bound and return
    // false.
    source.Open();
    EXPECT_TRUE(output.StopOutput());
}

// The index operator takes a mode, while ForSetting takes the stored number and answers
// DirectSound for numbers that name no mode. The paths are never started; only their addresses are
// compared.
TEST(OutputBackendTable, IndexedByModeWithTheFixedStopOrder) {
    StagingBuffer staging;
    MemoryOutput a(staging), b(staging), c(staging);
    OutputBackendTable table(&a, &b, &c);
    EXPECT_EQ(table[OutputMode::DirectSound], &a);
    EXPECT_EQ(table[OutputMode::Asio], &b);
    EXPECT_EQ(table[OutputMode::Wasapi], &c);
    for (int mode : {0, 3, -1, 100}) EXPECT_EQ(table.ForSetting(mode), &a) << mode;
    EXPECT_EQ(table.ForSetting(1), &b);
    EXPECT_EQ(table.ForSetting(2), &c);
    EXPECT_EQ(OutputBackendTable::kStopOrder,
              (std::array<OutputMode, 3>{OutputMode::DirectSound, OutputMode::Asio, OutputMode::Wasapi}));
}

// A value outside 1 to 8192 is replaced, not moved to the nearest limit: 8193 gives 128, not 8192.
// The stored number itself stays as it was.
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

// Rates such as 7 or 1000000000 become 44100, while 8000 and 192000 pass. Two channels of 16 bits
// make 4 bytes a frame, so 48000 Hz gives 192000 bytes per second.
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

// The first argument is the rate that could not be set, the second the rate the device runs at;
// swapping them would still compile.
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
