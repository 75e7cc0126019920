#include "audio/AudioSystemWin32.h"
#include "audio/WasapiOutputWin32.h"

#include "testsupport/OutputTestsWin32.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>
#include <audioclient.h>
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// A stand-in for the device side of the WASAPI path: audio clients whose mix format is 48 kHz
// float and that take another format only when the stream asks the audio engine to convert,
// as Windows' shared mode does. The test drives the buffer events itself.
namespace {

constexpr UINT32 kAlignedFrames = 448;

bool IsMixFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.nSamplesPerSec == 48000 && format.nChannels == 2 &&
           format.wBitsPerSample == 32;
}

WAVEFORMATEX* NewMixFormat() {
    auto* mix = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    *mix = WAVEFORMATEX{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 48000 * 8, 8, 32, 0};
    return mix;
}

// What the fake device does and what it saw; shared by its clients and the test.
struct FakeDevice {
    // Behaviour.
    bool noEndpoint = false;
    bool activationFails = false;
    bool exclusiveInUse = false;  // as Wine's file device and a device another program holds
    bool needsAlignment = false;  // exclusive mode: only a buffer of kAlignedFrames initialises
    HRESULT formatCheck = S_FALSE;  // answer to a format other than the mix format (with a close match)
    UINT32 sharedFrames = 1323;     // 30 ms at 44100, as Wine gives
    UINT32 exclusiveFrames = 441;
    std::atomic<UINT32> queued{0};  // frames still queued, the shared client's padding

    // What happened.
    struct Init {
        AUDCLNT_SHAREMODE mode;
        DWORD flags;
        REFERENCE_TIME duration, periodicity;
        WAVEFORMATEX format;
        HRESULT result;
    };
    std::mutex mutex;
    std::vector<Init> inits;
    std::vector<std::string> calls;                // "Start", "Stop", "silent" in order
    std::vector<std::pair<UINT32, DWORD>> buffers;  // frames and flags of every released buffer
    std::vector<std::int16_t> written;              // samples of every buffer not flagged silent
    std::atomic<int> liveObjects{0};                // clients and render clients not yet released
    std::atomic<HANDLE> event{nullptr};
    std::atomic<int> formatChecks{0};
    // The COM apartment of the thread that asked for the render client.
    HRESULT apartmentResult = E_FAIL;
    APTTYPE apartment = APTTYPE_CURRENT;
    APTTYPEQUALIFIER apartmentQualifier = APTTYPEQUALIFIER_NONE;

    void Record(const std::string& call) {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
    std::size_t BufferCount() {
        std::lock_guard<std::mutex> hold(mutex);
        return buffers.size();
    }
    // Signals the buffer event and waits until the render thread released one more buffer.
    bool Tick() {
        const std::size_t before = BufferCount();
        SetEvent(event.load());
        for (int i = 0; i < 200; ++i, Sleep(5))
            if (BufferCount() > before) return true;
        return false;
    }
};

template <class Interface>
class FakeCom : public Interface {
public:
    explicit FakeCom(FakeDevice& device) : m_device(device) { ++m_device.liveObjects; }
    virtual ~FakeCom() { --m_device.liveObjects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

protected:
    FakeDevice& m_device;

private:
    std::atomic<ULONG> m_references{1};
};

class FakeRenderClient : public FakeCom<IAudioRenderClient> {
public:
    FakeRenderClient(FakeDevice& device, UINT32 frames) : FakeCom(device), m_data(frames * 4u) {}
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
        if (frames * 4u > m_data.size()) return AUDCLNT_E_BUFFER_TOO_LARGE;
        *data = m_data.data();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD flags) override {
        std::lock_guard<std::mutex> hold(m_device.mutex);
        m_device.buffers.emplace_back(frames, flags);
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
            m_device.calls.push_back("silent");
        } else {
            const auto* samples = reinterpret_cast<const std::int16_t*>(m_data.data());
            m_device.written.insert(m_device.written.end(), samples, samples + 2 * frames);
        }
        return S_OK;
    }

private:
    std::vector<BYTE> m_data;
};

class FakeAudioClient : public FakeCom<IAudioClient> {
public:
    using FakeCom::FakeCom;
    HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                         REFERENCE_TIME periodicity, const WAVEFORMATEX* format, LPCGUID) override {
        HRESULT result = S_OK;
        if (m_initialized) {
            result = AUDCLNT_E_ALREADY_INITIALIZED;
        } else if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
            if (m_device.exclusiveInUse) {
                result = AUDCLNT_E_DEVICE_IN_USE;
            } else if (m_device.needsAlignment && duration != WasapiAlignedDuration(kAlignedFrames, 44100)) {
                m_frames = kAlignedFrames;
                result = AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
            } else {
                m_frames = m_device.needsAlignment ? kAlignedFrames : m_device.exclusiveFrames;
            }
        } else if (!IsMixFormat(*format) && !(flags & AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM)) {
            result = AUDCLNT_E_UNSUPPORTED_FORMAT;
        } else {
            m_frames = m_device.sharedFrames;
        }
        m_initialized = SUCCEEDED(result);
        std::lock_guard<std::mutex> hold(m_device.mutex);
        m_device.inits.push_back(FakeDevice::Init{mode, flags, duration, periodicity, *format, result});
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
        *frames = m_frames;
        return m_frames ? S_OK : AUDCLNT_E_NOT_INITIALIZED;
    }
    HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override {
        *latency = 100000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* frames) override {
        *frames = m_device.queued;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX* format,
                                                WAVEFORMATEX** closest) override {
        ++m_device.formatChecks;
        *closest = nullptr;
        if (IsMixFormat(*format)) return S_OK;
        if (m_device.formatCheck == S_FALSE) *closest = NewMixFormat();
        return m_device.formatCheck;
    }
    HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
        *format = NewMixFormat();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* standard, REFERENCE_TIME* minimum) override {
        *standard = 100000;
        *minimum = 30000;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override {
        m_device.Record("Start");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        m_device.Record("Stop");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
        m_device.event = event;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetService(REFIID riid, void** service) override {
        if (riid != __uuidof(IAudioRenderClient)) return E_NOINTERFACE;
        m_device.apartmentResult = CoGetApartmentType(&m_device.apartment, &m_device.apartmentQualifier);
        *service = static_cast<IAudioRenderClient*>(new FakeRenderClient(m_device, m_frames));
        return S_OK;
    }

private:
    bool m_initialized = false;
    UINT32 m_frames = 0;
};

class FakeEndpoints : public WasapiEndpoints {
public:
    explicit FakeEndpoints(FakeDevice& device) : m_device(device) {}
    std::vector<std::wstring> List() override { return {L"Fake Speakers", L"Fake Headphones"}; }
    bool Select(const std::wstring& name) override {
        selected.push_back(name);
        const auto names = List();
        return !m_device.noEndpoint && (name.empty() || std::find(names.begin(), names.end(), name) != names.end());
    }
    HRESULT ActivateClient(IAudioClient** client) override {
        ++activations;
        *client = m_device.activationFails ? nullptr : new FakeAudioClient(m_device);
        return m_device.activationFails ? E_NOINTERFACE : S_OK;
    }
    void Release() override { ++releases; }

    std::vector<std::wstring> selected;
    int activations = 0;
    int releases = 0;

private:
    FakeDevice& m_device;
};

// Frame n of the sound holds the sample n on both channels, so what reached the device shows
// where it came from; can be held at its next call until released.
struct CountingSource {
    int next = 0;
    std::atomic<HANDLE> gate{nullptr};
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<CountingSource*>(context);
        if (HANDLE gate = self->gate.load()) WaitForSingleObject(gate, INFINITE);
        for (int i = 0; i < frames; ++i, self->next = (self->next + 1) % 30000)
            destination[2 * i] = destination[2 * i + 1] = static_cast<std::int16_t>(self->next);
        return frames;
    }
};

// True when samples hold the counting sound from frame `from` on, both channels.
::testing::AssertionResult CountsFrom(const std::vector<std::int16_t>& samples, int from) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int expected = static_cast<int>((from + i / 2) % 30000);
        if (samples[i] != expected)
            return ::testing::AssertionFailure() << "sample " << i << " is " << samples[i] << ", not " << expected;
    }
    return ::testing::AssertionSuccess();
}

// The scheduler as a test sets it: entry points that record the calls.
struct SchedulerLog {
    static inline std::atomic<int> registrations{0};
    static inline std::atomic<int> reverts{0};
    static inline std::atomic<HANDLE> reverted{nullptr};
    static inline std::string task;
    static inline HANDLE answer = nullptr;
    static HANDLE WINAPI Set(LPCSTR name, LPDWORD index) {
        task = name;
        *index = 1;
        ++registrations;
        return answer;
    }
    static BOOL WINAPI Revert(HANDLE handle) {
        ++reverts;
        reverted = handle;
        return TRUE;
    }
    static void Reset(HANDLE answerWith) {
        registrations = 0;
        reverts = 0;
        reverted = nullptr;
        task.clear();
        answer = answerWith;
    }
};

class WasapiFakeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = MakeOwnerWindow();
        settings.m_mode = 2;
        settings.m_output = L"Fake Speakers";
    }
    void TearDown() override {
        if (source.gate) SetEvent(source.gate);
        output.StopOutput();
        DestroyWindow(owner);
    }
    void ExpectOneMessage(const wchar_t* caption) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"Cannot open audio device");
        EXPECT_EQ(messages.shown[0].caption, caption);
        EXPECT_EQ(messages.shown[0].owner, owner);
    }
    // Nothing of a failed start stays: no thread, no staging storage, no client.
    void ExpectNothingHeld() {
        EXPECT_FALSE(wasapi.IsRunning());
        EXPECT_FALSE(staging.IsHeld());
        EXPECT_EQ(device.liveObjects, 0);
    }

    HWND owner = nullptr;
    FakeDevice device;
    FakeEndpoints endpoints{device};
    OutputSettings settings;
    CountingSource source;
    StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
    MultimediaScheduling scheduling;  // not loaded: the thread runs unregistered
    WasapiOutput wasapi{staging, scheduling, endpoints};
    AudioOutput output{settings, staging, OutputBackendTable{nullptr, nullptr, &wasapi}};
    RecordingMessages messages;
    ScopedMessages scoped{messages};
};

TEST_F(WasapiFakeDeviceTest, SharedModeAsksTheAudioEngineToConvertAndPlaysTheStagedSound) {
    settings.m_bufferCount = 128;
    ASSERT_EQ(output.StartOutput(owner), 1);
    EXPECT_TRUE(messages.shown.empty());  // the close match offered for 44100 Hz is no refusal
    EXPECT_EQ(device.formatChecks, 1);
    ASSERT_EQ(device.inits.size(), 1u);
    const FakeDevice::Init& init = device.inits[0];
    EXPECT_EQ(init.mode, AUDCLNT_SHAREMODE_SHARED);
    EXPECT_EQ(init.flags, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                              AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY);
    EXPECT_EQ(init.duration, 29);
    EXPECT_EQ(init.periodicity, 0);
    EXPECT_EQ(init.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(init.format.nSamplesPerSec, 44100u);
    EXPECT_EQ(init.format.wBitsPerSample, 16);
    EXPECT_EQ(init.format.nBlockAlign, 4);
    EXPECT_EQ(wasapi.BufferFrames(), 1323u);
    EXPECT_EQ(staging.StorageBytes(), 1323u * 32);

    // The prefill gave the whole device buffer; each event fills only what is free.
    device.queued = 882;
    ASSERT_TRUE(device.Tick());
    device.queued = 0;
    ASSERT_TRUE(device.Tick());
    const int releasesBefore = endpoints.releases;
    EXPECT_TRUE(output.StopOutput());
    ExpectNothingHeld();
    EXPECT_EQ(device.buffers, (std::vector<std::pair<UINT32, DWORD>>{{1323, 0}, {441, 0}, {1323, 0}}));
    EXPECT_TRUE(CountsFrom(device.written, 0));
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Start", "Stop"}));
    // The render thread joined the free-threaded apartment itself, not by chance.
    EXPECT_EQ(device.apartmentResult, S_OK);
    EXPECT_EQ(device.apartment, APTTYPE_MTA);
    EXPECT_EQ(device.apartmentQualifier, APTTYPEQUALIFIER_NONE);
    EXPECT_EQ(endpoints.selected, std::vector<std::wstring>{L"Fake Speakers"});
    EXPECT_EQ(endpoints.releases, releasesBefore + 1);  // stop output drops the endpoint objects
}

TEST_F(WasapiFakeDeviceTest, AnExclusiveDeviceInUseIsReportedAndNothingStaysHeld) {
    settings.m_exclMode = 1;
    device.exclusiveInUse = true;
    EXPECT_EQ(output.StartOutput(owner), 0);
    ExpectOneMessage(L"Sorry2");
    ExpectNothingHeld();
    ASSERT_EQ(device.inits.size(), 1u);
    EXPECT_EQ(device.inits[0].mode, AUDCLNT_SHAREMODE_EXCLUSIVE);
    EXPECT_EQ(device.inits[0].flags, static_cast<DWORD>(AUDCLNT_STREAMFLAGS_EVENTCALLBACK));
    EXPECT_EQ(device.inits[0].duration, 30000);  // the device's minimum period
    EXPECT_EQ(device.inits[0].periodicity, 30000);
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(WasapiFakeDeviceTest, WhatEndsAnOpenBeforeTheClientInitialisesIsReported) {
    struct Case {
        const char* what;
        bool noEndpoint, activationFails;
        int activations;
    };
    for (Case c : {Case{"no endpoint of that name", true, false, 0}, Case{"no audio client", false, true, 1}}) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        endpoints.activations = 0;
        device.noEndpoint = c.noEndpoint;
        device.activationFails = c.activationFails;
        EXPECT_EQ(output.StartOutput(owner), 0);
        ExpectOneMessage(L"Sorry");
        ExpectNothingHeld();
        EXPECT_EQ(endpoints.activations, c.activations);
        EXPECT_TRUE(device.inits.empty());
    }
}

TEST_F(WasapiFakeDeviceTest, AFormatCheckErrorIsReportedAndTheClientIsStillInitialised) {
    device.formatCheck = AUDCLNT_E_UNSUPPORTED_FORMAT;
    ASSERT_EQ(output.StartOutput(owner), 1);
    ExpectOneMessage(L"Sorry");
    EXPECT_EQ(device.inits.size(), 1u);
    EXPECT_TRUE(wasapi.IsRunning());
}

TEST_F(WasapiFakeDeviceTest, WithoutANameTheDefaultEndpointOpens) {
    settings.m_output.clear();
    ASSERT_EQ(output.StartOutput(owner), 1);
    EXPECT_EQ(endpoints.selected, std::vector<std::wstring>{L""});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WasapiFakeDeviceTest, ExclusiveModeRealignsItsBufferRefillsItWholeAndEndsSilent) {
    settings.m_exclMode = 1;
    device.needsAlignment = true;
    device.queued = 300;  // never asked in exclusive mode
    ASSERT_EQ(output.StartOutput(owner), 1);
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(device.inits.size(), 2u);
    EXPECT_EQ(device.inits[0].result, AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED);
    EXPECT_EQ(device.inits[1].duration, 101587);  // 448 frames at 44100 Hz
    EXPECT_EQ(device.inits[1].periodicity, 101587);
    EXPECT_EQ(endpoints.activations, 2);  // a refused client cannot initialise again
    ASSERT_TRUE(device.Tick());
    const DWORD before = GetTickCount();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_LT(GetTickCount() - before, 400u);  // no pause before the client stops
    ExpectNothingHeld();
    EXPECT_EQ(device.buffers, (std::vector<std::pair<UINT32, DWORD>>{
                                  {448, 0}, {448, 0}, {448, static_cast<DWORD>(AUDCLNT_BUFFERFLAGS_SILENT)}}));
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Start", "silent", "Stop"}));
}

TEST_F(WasapiFakeDeviceTest, ADeviceThatStopsSendingEventsEndsTheThreadWhichStopsTheClient) {
    // Stopped while it waits for an event that does not come: the stop is seen at once.
    ASSERT_EQ(output.StartOutput(owner), 1);
    Sleep(200);
    DWORD before = GetTickCount();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_LT(GetTickCount() - before, 400u);
    device.calls.clear();

    MSG notice;
    EXPECT_FALSE(PeekMessageW(&notice, owner, kOutputEndedMessage, kOutputEndedMessage, PM_REMOVE))
        << "a stop that was asked for is no news";
    EXPECT_FALSE(output.EndedBySelf());

    // Left alone, it gives up after the stall time, stops the client itself and tells the owner.
    ASSERT_EQ(output.StartOutput(owner), 1);
    Sleep(kWasapiStallMs + 500);
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Start", "Stop"}));
    EXPECT_EQ(device.liveObjects, 1);  // the client waits for the GUI thread
    EXPECT_TRUE(PeekMessageW(&notice, owner, kOutputEndedMessage, kOutputEndedMessage, PM_REMOVE));
    EXPECT_TRUE(output.EndedBySelf());
    before = GetTickCount();
    EXPECT_TRUE(output.StopOutput());
    EXPECT_LT(GetTickCount() - before, 400u);
    ExpectNothingHeld();
    EXPECT_FALSE(output.EndedBySelf());
    ASSERT_EQ(output.StartOutput(owner), 1);  // the next start plays again
    EXPECT_TRUE(device.Tick());
}

TEST_F(WasapiFakeDeviceTest, ALateThreadKeepsItsClientAndStorageWithinTheStopBound) {
    ASSERT_EQ(output.StartOutput(owner), 1);
    const int releasesBefore = endpoints.releases;
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    source.gate = gate;  // the next render call holds the render thread
    SetEvent(device.event.load());
    Sleep(100);
    const DWORD before = GetTickCount();
    EXPECT_FALSE(output.StopOutput());
    const DWORD waited = GetTickCount() - before;
    EXPECT_GE(waited, 900u);
    EXPECT_LT(waited, 1500u);
    EXPECT_TRUE(wasapi.IsRunning());
    EXPECT_TRUE(staging.IsHeld());
    EXPECT_EQ(device.liveObjects, 2);  // the client and the thread's render client
    EXPECT_EQ(endpoints.releases, releasesBefore);  // nothing is released under the thread
    EXPECT_EQ(output.StartOutput(owner), 0);  // refused while the late thread lives
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Audio Device Cannot Open");
    SetEvent(gate);
    EXPECT_TRUE(output.StopOutput());
    ExpectNothingHeld();
    source.gate = nullptr;
    CloseHandle(gate);
    EXPECT_EQ(output.StartOutput(owner), 1);
}

TEST_F(WasapiFakeDeviceTest, TheThreadRegistersAsProAudioAndPlaysAlsoWhenRegistrationFails) {
    scheduling.m_setCharacteristics = &SchedulerLog::Set;
    scheduling.m_revertCharacteristics = &SchedulerLog::Revert;
    HANDLE registration = reinterpret_cast<HANDLE>(0x1234);
    for (HANDLE answer : {registration, HANDLE(nullptr)}) {
        SchedulerLog::Reset(answer);
        ASSERT_EQ(output.StartOutput(owner), 1);
        EXPECT_TRUE(device.Tick());  // it plays either way
        EXPECT_TRUE(output.StopOutput());
        EXPECT_EQ(SchedulerLog::registrations, 1);
        EXPECT_EQ(SchedulerLog::task, "Pro Audio");
        EXPECT_EQ(SchedulerLog::reverts, answer ? 1 : 0);
        EXPECT_EQ(SchedulerLog::reverted.load(), answer);
    }
    scheduling.m_setCharacteristics = nullptr;
    scheduling.m_revertCharacteristics = nullptr;
}

}  // namespace
