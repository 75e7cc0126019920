// The WASAPI path against Wine's own Core Audio: its one endpoint, start/stop cycles, the stop
// bound, exclusive mode refused, and what reaches the ALSA file device of the test prefix.
//
// Wine's shared mode opens the ALSA device in the stream's own format, so what this path plays
// lands in the file as 16-bit stereo at 44100 Hz (DirectSound's mixer writes 32-bit float at
// 48000 Hz instead; testsupport/CapturedAudio reads that one).
#include "audio/AudioSystemWin32.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include "testsupport/CapturedAudio.h"
#include "testsupport/OutputTestsWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <objbase.h>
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


// The left channel of a capture of 16-bit stereo frames, scaled to -1..1.
std::vector<double> ReadSixteenBitLeft(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> left;
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0] / 32768.0);
    return left;
}

// `count` samples from the first one reaching `threshold` in magnitude; empty when none does.
std::vector<double> FromOnset(const std::vector<double>& samples, double threshold, std::size_t count) {
    auto onset = std::find_if(samples.begin(), samples.end(), [&](double v) { return std::fabs(v) >= threshold; });
    if (samples.end() - onset < static_cast<std::ptrdiff_t>(count)) return {};
    return std::vector<double>(onset, onset + static_cast<std::ptrdiff_t>(count));
}

double Rms(const std::vector<double>& samples) {
    double sum = 0;
    for (double v : samples) sum += v * v;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Fundamental frequency (Hz) of a steady tone sampled at `rate`: the first strong maximum of
// the normalised autocorrelation between 20 Hz and 2 kHz, refined by a parabola through it.
double FundamentalHz(const std::vector<double>& x, double rate) {
    const std::size_t minLag = static_cast<std::size_t>(rate / 2000), maxLag = static_cast<std::size_t>(rate / 20);
    if (x.size() < 2 * maxLag) return 0;
    const std::size_t n = x.size() - maxLag;
    auto correlation = [&](std::size_t lag) {
        double sum = 0, a = 0, b = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += x[i] * x[i + lag];
            a += x[i] * x[i];
            b += x[i + lag] * x[i + lag];
        }
        return a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0.0;
    };
    std::vector<double> r(maxLag + 2);
    for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) r[lag] = correlation(lag);
    const double best = *std::max_element(r.begin() + minLag, r.end());
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double denominator = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            const double shift = denominator != 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0;
            return rate / (lag + shift);
        }
    }
    return 0;
}


// The GUI thread's apartment, as the program's entry point sets it up; outlives the path.
struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
};

constexpr const wchar_t* kWineEndpoint = L"Out: default";

class WasapiWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = MakeOwnerWindow();
        settings.m_mode = 2;
        settings.m_output = kWineEndpoint;
        scheduling.Load();
    }
    void TearDown() override {
        if (HANDLE gate = sine.gate.load()) SetEvent(gate);
        output.StopOutput();
        DestroyWindow(owner);
    }

    ComApartment apartment;
    HWND owner = nullptr;
    OutputSettings settings;
    SineSource sine;
    StagingBuffer staging{RenderSource{&SineSource::Render, &sine}};
    MultimediaScheduling scheduling;
    WasapiOutput wasapi{staging, scheduling};
    AudioOutput output{settings, staging, OutputBackendTable{nullptr, nullptr, &wasapi}};
    RecordingMessages messages;
    ScopedMessages scoped{messages};
};

TEST_F(WasapiWineTest, ListsTheActiveRenderEndpoint) {
    const auto names = wasapi.ListDevices();
    EXPECT_NE(std::find(names.begin(), names.end(), kWineEndpoint), names.end());
    EXPECT_TRUE(output.StopOutput());  // the enumerator goes with the endpoint objects
}

TEST_F(WasapiWineTest, StartsStopsAndRestartsByNameAndOnTheDefaultEndpoint) {
    for (const wchar_t* name : {kWineEndpoint, L"", kWineEndpoint, L""}) {
        SCOPED_TRACE(testing::Message() << "Output '" << std::string(name, name + std::wcslen(name)) << "'");
        settings.m_output = name;
        ASSERT_EQ(output.StartOutput(owner), 1);
        EXPECT_TRUE(wasapi.IsRunning());
        EXPECT_EQ(staging.StorageBytes(), std::max(128u, wasapi.BufferFrames()) * 32);
        Sleep(150);
        const DWORD before = GetTickCount();
        EXPECT_TRUE(output.StopOutput());
        EXPECT_LT(GetTickCount() - before, 300u);  // the thread sees the stop event at once
        EXPECT_FALSE(wasapi.IsRunning());
        EXPECT_FALSE(staging.IsHeld());
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WasapiWineTest, ExclusiveModeOnWinesDeviceIsRefusedAndReported) {
    settings.m_exclMode = 1;  // Wine answers that the device is in use
    EXPECT_EQ(output.StartOutput(owner), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Cannot open audio device");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry2");
    EXPECT_FALSE(wasapi.IsRunning());
    EXPECT_FALSE(staging.IsHeld());
    settings.m_exclMode = 0;
    EXPECT_EQ(output.StartOutput(owner), 1);  // shared mode still opens
}

TEST_F(WasapiWineTest, AnUnknownEndpointNameIsReported) {
    settings.m_output = L"No Such Endpoint";
    EXPECT_EQ(output.StartOutput(owner), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Cannot open audio device");
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
    EXPECT_FALSE(wasapi.IsRunning());
}

TEST_F(WasapiWineTest, ALateThreadBlocksTheRestartUntilItEnds) {
    ASSERT_EQ(output.StartOutput(owner), 1);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    sine.gate = gate;  // the next render call holds the render thread past the bound
    Sleep(100);
    const DWORD before = GetTickCount();
    EXPECT_FALSE(output.StopOutput());
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 900u);  // 1000 ms, within the tick's resolution
    EXPECT_LT(waited, 1500u);
    EXPECT_TRUE(wasapi.IsRunning());
    EXPECT_TRUE(staging.IsHeld());
    EXPECT_EQ(output.StartOutput(owner), 0);
    SetEvent(gate);
    EXPECT_TRUE(output.StopOutput());
    EXPECT_FALSE(staging.IsHeld());
    sine.gate = nullptr;
    CloseHandle(gate);
    EXPECT_EQ(output.StartOutput(owner), 1);
}

TEST_F(WasapiWineTest, TheSinePlaysAtItsLevelAndPitch) {
    const std::string captured = CapturedSoundPath();
    ASSERT_FALSE(captured.empty()) << "run under tools/wine-run.sh";
    DeleteFileA(captured.c_str());  // the device starts a new file when it is opened
    ASSERT_EQ(output.StartOutput(owner), 1);
    Sleep(600);
    EXPECT_TRUE(output.StopOutput());
    const std::vector<double> tone = FromOnset(ReadSixteenBitLeft(captured), 0.1, 8192);
    ASSERT_FALSE(tone.empty()) << "nothing played";
    EXPECT_NEAR(Rms(tone), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(FundamentalHz(tone, 44100), 441.0, 0.5);
}

// Plays slot 1 of the built-in kit through `audio`'s current path, which must be `path`.
void PlaySlotOne(AudioSystem& audio, const OutputBackend& path, KitMixer& mixer, HWND owner, const std::string& captured) {
    DeleteFileA(captured.c_str());
    ASSERT_EQ(audio.StartOutput(owner), 1);
    EXPECT_TRUE(path.IsRunning());
    mixer.NoteOn(0, 127);
    Sleep(700);
    EXPECT_TRUE(audio.StopOutput());
    mixer.StopAllNotes();
}

TEST(WasapiKit, SlotOnePlaysAtTheEnginesLevelAndPitchAsThroughDirectSound) {
    const std::string captured = CapturedSoundPath();
    ASSERT_FALSE(captured.empty()) << "run under tools/wine-run.sh";
    ComApartment apartment;
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    Kit kit;
    initDefaultKit(kit);

    // What the engine renders for the note at 44100 Hz, in render blocks of 128 frames.
    std::vector<double> rendered;
    {
        Engine engine;
        engine.Mixer().AttachKit(&kit);
        engine.Mixer().Enable();
        engine.Mixer().NoteOn(0, 127);
        std::int16_t block[128 * 2];
        for (int b = 0; b < 44100 / 2 / 128; ++b) {
            std::fill(std::begin(block), std::end(block), std::int16_t{0});
            RenderKitMixer(&engine.Mixer(), block, 128);
            for (int i = 0; i < 128; ++i) rendered.push_back(block[2 * i] / 32768.0);
        }
    }
    const std::vector<double> reference = FromOnset(rendered, 0.01, 8192);
    ASSERT_FALSE(reference.empty());

    Engine engine;
    KitMixer& mixer = engine.Mixer();
    mixer.AttachKit(&kit);
    mixer.Enable();
    // A settings file that selects WASAPI, as the program reads it at start-up.
    TemporaryFolder folder;
    const SettingsFile file(folder.Root().wstring(), L"Vandra.exe");
    CreateDirectoryW(file.Folder().c_str(), nullptr);
    std::ofstream(file.Path().c_str(), std::ios::binary) << "[Audio]\r\nMode=2\r\nOutput=Out: default\r\n";
    AudioSystem audio(RenderSource{&RenderKitMixer, &mixer}, file);
    ASSERT_EQ(audio.ReadSettings(), 1);
    HWND owner = MakeOwnerWindow();

    PlaySlotOne(audio, audio.m_wasapi, mixer, owner, captured);
    const std::vector<double> wasapi = FromOnset(ReadSixteenBitLeft(captured), 0.01, 8192);

    audio.m_settings.m_audio.m_mode = 0;
    PlaySlotOne(audio, audio.m_directSound, mixer, owner, captured);
    const CapturedAudio directSoundCapture = CapturedAudio::Read(captured);
    const FrameSpan sound = directSoundCapture.FindSound(0.01, 0);
    std::vector<double> directSound;
    for (std::size_t f = sound.first; f < sound.end && directSound.size() < 8192 * 48000 / 44100; ++f)
        directSound.push_back(directSoundCapture.Sample(f, 0));

    EXPECT_TRUE(messages.shown.empty());
    ASSERT_FALSE(wasapi.empty()) << "nothing played through WASAPI";
    const double pitch = FundamentalHz(reference, 44100);
    ASSERT_GT(pitch, 20.0);
    EXPECT_NEAR(FundamentalHz(wasapi, 44100) / pitch, 1.0, 0.002);
    EXPECT_NEAR(FundamentalHz(directSound, 48000) / pitch, 1.0, 0.002);
    EXPECT_NEAR(Rms(wasapi) / Rms(reference), 1.0, 0.02);
    RecordProperty("EnginePitchHz", std::to_string(pitch));
    RecordProperty("WasapiPitchHz", std::to_string(FundamentalHz(wasapi, 44100)));
    RecordProperty("DirectSoundPitchHz", std::to_string(FundamentalHz(directSound, 48000)));
    RecordProperty("EngineRms", std::to_string(Rms(reference)));
    RecordProperty("WasapiRms", std::to_string(Rms(wasapi)));
    DestroyWindow(owner);
}

}  // namespace
