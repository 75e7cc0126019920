#include "audio/AudioSystemWin32.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include "testsupport/CaptureStats.h"
#include "testsupport/CapturedAudio.h"
#include "testsupport/OutputTestsWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Loudest sample (0..1) on either channel of the captured file.
double CapturedPeak(const std::string& path) {
    const CapturedAudio audio = CapturedAudio::Read(path);
    return std::max(audio.Levels(0).peak, audio.Levels(1).peak);
}

// Median distance in frames between rising zero crossings of the captured left channel: the
// period of a steady tone at Wine's 48000 Hz, robust against a gap at the start or the end.
double CapturedPeriodFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> left;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
    std::vector<double> periods;
    std::size_t last = 0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        if (!(left[i - 1] < 0 && left[i] >= 0)) continue;
        if (last != 0) periods.push_back(static_cast<double>(i - last));
        last = i;
    }
    if (periods.empty()) return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return periods[periods.size() / 2];
}


// Wine's device when it is there, else the first one listed; empty when there is none.
std::wstring PlayableDevice(DirectSoundOutput& directSound) {
    auto devices = directSound.ListDevices();
    auto wine = std::find(devices.begin(), devices.end(), L"Out: default");
    return wine != devices.end() ? *wine : devices.empty() ? std::wstring() : devices.front();
}

class DirectSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = MakeOwnerWindow();
        ASSERT_NE(owner, nullptr);
        settings.m_output = PlayableDevice(directSound);
        ASSERT_FALSE(settings.m_output.empty()) << "no DirectSound device";
        staging.SetSource(RenderSource{&SineSource::Render, &sine});
    }
    void TearDown() override {
        output.StopOutput();
        DestroyWindow(owner);
    }
    HWND owner = nullptr;
    OutputSettings settings;
    SineSource sine;
    StagingBuffer staging;
    DirectSoundOutput directSound{staging};
    AudioOutput output{settings, staging, OutputBackendTable{&directSound, nullptr, nullptr}};
    RecordingMessages messages;
    ScopedMessages scoped{messages};
};

TEST_F(DirectSoundOutputTest, ListsOnlyDevicesWithAnIdentity) {
    for (const auto& name : directSound.ListDevices()) EXPECT_NE(name, L"Primary Sound Driver");
}

TEST_F(DirectSoundOutputTest, PlaysTheRenderedSoundAndStopsWithinItsBound) {
    const std::string captured = CapturedSoundPath();
    ASSERT_FALSE(captured.empty()) << "run under tools/wine-run.sh";
    settings.m_bufferCount = 0;  // unusable: the output path must get 128
    DeleteFileA(captured.c_str());  // the device starts a new file when it is opened
    ASSERT_EQ(output.StartOutput(owner), 1);
    EXPECT_TRUE(directSound.IsRunning());
    EXPECT_EQ(staging.BlockFrames(), 128);
    EXPECT_EQ(staging.StorageBytes(), 45056u);  // as large as the sound buffer: a quarter second at least
    Sleep(600);
    EXPECT_TRUE(output.StopOutput());  // the thread ended within its 2000 ms
    EXPECT_FALSE(directSound.IsRunning());
    EXPECT_FALSE(directSound.IsOpen());
    EXPECT_FALSE(staging.IsHeld());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_GT(CapturedPeak(captured), 0.25);  // the sine plays at 0.5
    // Without a gap: no run of zeros inside the tone, no step but where the stop cut it off.
    const CapturedAudio audio = CapturedAudio::Read(captured);
    CaptureStats stats;
    for (std::size_t f = 0; f < audio.Frames(); ++f) {
        const float frame[] = {audio.Sample(f, 0), audio.Sample(f, 1)};
        stats.Feed(frame, 2);
    }
    EXPECT_GT(stats.Frames(), 24000u);
    EXPECT_EQ(stats.Dropouts(), 0u);
    EXPECT_LE(stats.Jumps(), 2u);  // one a channel at the cut
}

TEST_F(DirectSoundOutputTest, WithoutADeviceNameNothingStarts) {
    for (const wchar_t* name : {L"", L"No Such Device"}) {
        messages.shown.clear();
        settings.m_output = name;
        EXPECT_EQ(output.StartOutput(owner), 0);
        EXPECT_FALSE(directSound.IsRunning());
        EXPECT_FALSE(staging.IsHeld());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
        EXPECT_EQ(messages.shown[0].caption, L"Sorry");
        EXPECT_EQ(messages.shown[0].owner, owner);
    }
}

TEST_F(DirectSoundOutputTest, StopWithNothingRunningReturnsAtOnce) {
    EXPECT_TRUE(output.StopOutput());
    EXPECT_FALSE(directSound.IsRunning());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DirectSoundOutputTest, AThreadThatOutlivesItsBoundKeepsItsStorageUntilItEnds) {
    ASSERT_EQ(output.StartOutput(owner), 1);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    sine.gate = gate;  // the next render call blocks the render thread
    Sleep(100);
    EXPECT_FALSE(output.StopOutput());
    EXPECT_TRUE(directSound.IsRunning());
    EXPECT_TRUE(staging.IsHeld());
    EXPECT_EQ(output.StartOutput(owner), 0);  // refused while the late thread lives
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
    SetEvent(gate);
    EXPECT_TRUE(output.StopOutput());
    EXPECT_FALSE(staging.IsHeld());
    sine.gate = nullptr;
    CloseHandle(gate);
    EXPECT_EQ(output.StartOutput(owner), 1);
}

// A device that runs at 48000 Hz whatever it is asked for; it remembers every rate asked.
class Fixed48000Device : public DirectSoundPrimaryFormat {
public:
    unsigned long Apply(IDirectSoundBuffer* primary, const StreamFormat& wanted) override {
        requested.push_back(wanted.m_samplesPerSec);
        SystemPrimaryFormat().Apply(primary, wanted);
        return 48000;
    }
    std::vector<unsigned long> requested;
};

TEST(DirectSoundRefusedRate, ShowsTheDeviceRateYetPlaysAndAsksAtTheRequestedRate) {
    const std::string captured = CapturedSoundPath();
    ASSERT_FALSE(captured.empty()) << "run under tools/wine-run.sh";
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    OutputSettings settings;
    SineSource sine;
    StagingBuffer staging(RenderSource{&SineSource::Render, &sine});
    Fixed48000Device device;
    DirectSoundOutput directSound(staging, device);
    AudioOutput output(settings, staging, OutputBackendTable(&directSound, nullptr, nullptr));
    settings.m_output = PlayableDevice(directSound);
    HWND owner = MakeOwnerWindow();
    DeleteFileA(captured.c_str());
    ASSERT_EQ(output.StartOutput(owner), 1);
    Sleep(600);
    EXPECT_TRUE(output.StopOutput());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"SamplingRateを44100Hzに設定することができませんでした。\r\n48000Hzで動作します。");
    EXPECT_EQ(messages.shown[0].caption, L"AudioDeviceのErrorです");
    // The sine's 100-frame period at 44100 Hz lasts 108.8 frames at Wine's 48000 Hz; a sound
    // buffer built at the device's rate would play it sharp, in 100 frames.
    EXPECT_NEAR(CapturedPeriodFrames(captured), 48000.0 / 441, 1.5);
    EXPECT_EQ(settings.m_samplingRate, 44100);
    EXPECT_EQ(directSound.RefusedRate(), 48000u);
    ASSERT_EQ(output.StartOutput(owner), 1);
    EXPECT_TRUE(output.StopOutput());
    EXPECT_EQ(device.requested, (std::vector<unsigned long>{44100, 44100}));
    DestroyWindow(owner);
}

TEST(AudioSystemScheduling, LoadedForOutputAndKeptWhileALateThreadLives) {
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    SineSource sine;
    AudioSystem audio(RenderSource{&SineSource::Render, &sine}, SettingsFile(L"", L""));
    audio.m_settings.m_audio.m_output = PlayableDevice(audio.m_directSound);
    HWND owner = MakeOwnerWindow();
    ASSERT_EQ(audio.StartOutput(owner), 1);
    EXPECT_NE(audio.m_scheduling.Module(), nullptr);
    EXPECT_NE(audio.m_scheduling.m_setCharacteristics, nullptr);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    sine.gate = gate;  // the next render call holds the render thread past the 2000 ms bound
    Sleep(100);
    EXPECT_FALSE(audio.StopOutput());
    EXPECT_NE(audio.m_scheduling.Module(), nullptr);  // the late thread may still be registered
    SetEvent(gate);
    EXPECT_TRUE(audio.StopOutput());
    EXPECT_EQ(audio.m_scheduling.Module(), nullptr);
    sine.gate = nullptr;
    CloseHandle(gate);
    EXPECT_TRUE(messages.shown.empty());
    DestroyWindow(owner);
}

// A first start has no settings file and so no device name: DirectSound's first device plays
// instead of an error. Once a file exists, what it says stands, an empty name too.
TEST(AudioSystemFirstStart, ChoosesTheFirstDirectSoundDeviceOnlyWithoutASettingsFile) {
    TemporaryFolder folder("vandra-first-start");
    SineSource sine;
    AudioSystem audio(RenderSource{&SineSource::Render, &sine}, SettingsFile(folder.Root().wstring(), L"Vandra.exe"));
    const std::vector<std::wstring> devices = audio.m_directSound.ListDevices();
    ASSERT_FALSE(devices.empty());
    ASSERT_FALSE(audio.m_file.Exists());
    EXPECT_EQ(audio.ReadSettings(), 1);
    EXPECT_EQ(audio.m_settings.m_audio.m_output, devices.front());
    HWND owner = MakeOwnerWindow();
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    EXPECT_EQ(audio.StartOutput(owner), 1);
    EXPECT_TRUE(audio.StopOutput());
    EXPECT_TRUE(messages.shown.empty());
    DestroyWindow(owner);

    audio.m_settings.m_audio.m_output.clear();
    ASSERT_EQ(audio.WriteSettings(), 1);
    AudioSystem again(RenderSource{&SineSource::Render, &sine}, SettingsFile(folder.Root().wstring(), L"Vandra.exe"));
    EXPECT_EQ(again.ReadSettings(), 1);
    EXPECT_EQ(again.m_settings.m_audio.m_output, L"");
}

TEST(AudioSystemNote, StartsOutputPlaysANoteOfTheDefaultInstrumentAndStops) {
    const std::string captured = CapturedSoundPath();
    ASSERT_FALSE(captured.empty()) << "run under tools/wine-run.sh";
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    Kit kit;
    initDefaultKit(kit);
    Engine engine;
    KitMixer& mixer = engine.Mixer();
    mixer.AttachKit(&kit);
    mixer.Enable();
    AudioSystem audio(RenderSource{&RenderKitMixer, &mixer}, SettingsFile(L"", L""));
    audio.m_settings.m_audio.m_output = PlayableDevice(audio.m_directSound);
    HWND owner = MakeOwnerWindow();
    DeleteFileA(captured.c_str());
    ASSERT_EQ(audio.StartOutput(owner), 1);
    mixer.NoteOn(0, 127);
    Sleep(600);
    EXPECT_TRUE(audio.StopOutput());  // the render thread ended within its 2000 ms
    EXPECT_FALSE(audio.m_directSound.IsRunning());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_GT(CapturedPeak(captured), 0.1);  // measured here: peak 0.68, RMS 0.11
    DestroyWindow(owner);
}

}  // namespace
