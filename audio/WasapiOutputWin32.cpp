#include "audio/WasapiOutputWin32.h"

#include "audio/DeviceObjectsWin32.h"
#include "model/Diagnostics.h"

#include <audioclient.h>
#include <objbase.h>

#include <atomic>

static_assert(kWasapiEventCallback == AUDCLNT_STREAMFLAGS_EVENTCALLBACK, "stream flag value");
static_assert(kWasapiAutoConvertPcm == AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM, "stream flag value");
static_assert(kWasapiSrcDefaultQuality == AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY, "stream flag value");

struct WasapiOutput::Session {
    // Set up by the GUI thread before the render thread starts.
    IAudioClient* m_client = nullptr;  // initialised; released by the GUI thread after the thread ended
    StagingBuffer* m_staging = nullptr;
    const RenderThread* m_thread = nullptr;  // its stop event exists before the thread starts
    HANDLE m_setUpDone = nullptr;  // manual reset; signalled once the client plays or could not be set up
    std::atomic<bool> m_setUpOk{false};
    std::atomic<bool> m_stalled{false};  // the device stopped sending buffer events
    HWND m_owner = nullptr;              // told when the thread ends by itself
    bool m_exclusive = false;
    UINT32 m_bufferFrames = 0;
    MultimediaScheduling::SetCharacteristics m_register = nullptr;
    MultimediaScheduling::RevertCharacteristics m_revert = nullptr;
    // Created and released by the render thread.
    HANDLE m_bufferEvent = nullptr;  // auto reset
    IAudioRenderClient* m_render = nullptr;
    HANDLE m_registration = nullptr;  // the scheduler's handle while the thread is "Pro Audio"

    ~Session() {
        if (m_client) m_client->Release();
        if (m_setUpDone) CloseHandle(m_setUpDone);
    }
};

namespace {

// Render thread. Hands the device `frames` frames from the staging buffer.
void Write(WasapiOutput::Session& s, UINT32 frames) {
    BYTE* data = nullptr;
    if (FAILED(s.m_render->GetBuffer(frames, &data)) || !data) return;
    s.m_staging->Pull(data, static_cast<std::size_t>(frames) * kBytesPerFrame);
    s.m_render->ReleaseBuffer(frames, 0);
}

// Render thread, once per buffer event.
void Fill(WasapiOutput::Session& s) {
    UINT32 queued = 0;
    if (!s.m_exclusive && FAILED(s.m_client->GetCurrentPadding(&queued))) return;
    const UINT32 frames = WasapiFramesToWrite(s.m_exclusive, s.m_bufferFrames, queued);
    if (frames != 0) Write(s, frames);
}

// Render thread. Buffer event, render client, the whole device buffer prefilled, the scheduler
// registration when the scheduler is there, the client started. False when the client does not
// play; the thread then ends without waiting for events that never come.
bool SetUp(WasapiOutput::Session& s) {
    s.m_bufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s.m_bufferEvent) return false;
    if (FAILED(s.m_client->SetEventHandle(s.m_bufferEvent))) return false;
    if (FAILED(s.m_client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&s.m_render))) ||
        !s.m_render) {
        s.m_render = nullptr;
        return false;
    }
    s.m_staging->Discard();
    Write(s, s.m_bufferFrames);
    // Without the registration the thread plays at normal priority, as without "avrt.dll".
    if (s.m_register) {
        DWORD taskIndex = 0;
        s.m_registration = s.m_register("Pro Audio", &taskIndex);
    }
    return SUCCEEDED(s.m_client->Start());
}

// Render thread. Plays until the stop event, or until the device stays silent for the stall
// time (unplugged, disabled): the stop event is watched beside the buffer event, so a stop is
// seen at once however the device behaves. Returns the result of stopping the client.
HRESULT Play(WasapiOutput::Session& s) {
    const HANDLE stop = s.m_thread->StopEvent();
    for (;;) {
        switch (RenderThread::WaitForStopOr(stop, s.m_bufferEvent, kWasapiStallMs)) {
        case RenderThread::Wake::Work:
            Fill(s);
            break;
        case RenderThread::Wake::Stop:
            if (s.m_exclusive) {
                // The device would replay its last buffer until the client stops: a buzz.
                BYTE* data = nullptr;
                if (SUCCEEDED(s.m_render->GetBuffer(s.m_bufferFrames, &data)))
                    s.m_render->ReleaseBuffer(s.m_bufferFrames, AUDCLNT_BUFFERFLAGS_SILENT);
            }
            return s.m_client->Stop();
        default: {
            s.m_stalled = true;
            const HRESULT stopped = s.m_client->Stop();
            PostOutputEnded(s.m_owner);
            return stopped;
        }
        }
    }
}

// Render thread. Releases what the thread created; the client stays for the GUI thread.
void TearDown(WasapiOutput::Session& s) {
    if (s.m_registration && s.m_revert) s.m_revert(s.m_registration);
    s.m_registration = nullptr;
    ReleaseCom(s.m_render);
    if (s.m_bufferEvent) CloseHandle(s.m_bufferEvent);  // the client is stopped, or never started
    s.m_bufferEvent = nullptr;
}

// Render thread entry. Its exit code is the result of stopping the client.
DWORD WINAPI RenderThreadBody(LPVOID parameter) {
    auto& s = *static_cast<WasapiOutput::Session*>(parameter);
    // The client comes from the GUI thread's apartment; this thread joins the free-threaded one.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool ready = SetUp(s);
    s.m_setUpOk = ready;
    SetEvent(s.m_setUpDone);
    HRESULT result = E_FAIL;
    if (ready) result = Play(s);
    TearDown(s);
    if (SUCCEEDED(com)) CoUninitialize();
    return static_cast<DWORD>(result);
}

// GUI thread. Initialises `client` for the stream: shared mode with the block's duration, or
// exclusive mode at the device's minimum period.
HRESULT Initialize(IAudioClient* client, bool exclusive, const WAVEFORMATEX& format, int blockFrames) {
    const DWORD flags = WasapiStreamFlags(exclusive);
    if (!exclusive) {
        // Far below any device period: the audio engine raises it to its minimum.
        const REFERENCE_TIME duration = WasapiSharedDuration(blockFrames, static_cast<int>(format.nSamplesPerSec));
        return client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, &format, nullptr);
    }
    REFERENCE_TIME standard = 0, minimum = 0;
    if (FAILED(client->GetDevicePeriod(&standard, &minimum))) minimum = 0;
    return client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, flags, minimum, minimum, &format, nullptr);
}

}  // namespace

void ReportWasapiCannotOpen(const wchar_t* caption, void* owner) {
    ShowUserMessage(L"Cannot open audio device", caption, MessageIcon::None, MessageButtons::Ok, owner);
}

WasapiOutput::WasapiOutput(StagingBuffer& staging, const MultimediaScheduling& scheduling)
    : m_staging(staging),
      m_scheduling(scheduling),
      m_ownEndpoints(std::make_unique<SystemWasapiEndpoints>()),
      m_endpoints(*m_ownEndpoints) {}

WasapiOutput::WasapiOutput(StagingBuffer& staging, const MultimediaScheduling& scheduling, WasapiEndpoints& endpoints)
    : m_staging(staging), m_scheduling(scheduling), m_endpoints(endpoints) {}

WasapiOutput::~WasapiOutput() {
    if (!Stop()) {
        // A late thread still works on its session and client: leave them, and the endpoint
        // objects behind them, to it.
        m_session.release();
        m_ownEndpoints.release();
        return;
    }
    m_endpoints.Release();
}

std::vector<std::wstring> WasapiOutput::ListDevices() {
    return m_endpoints.List();
}

bool WasapiOutput::Open(const OutputRequest& request, IAudioClient*& client) {
    void* owner = request.m_owner;
    const OutputSettings& settings = *request.m_settings;
    client = nullptr;
    if (!m_endpoints.Select(settings.m_output)) {
        DebugTrace("WASAPI: no endpoint of that name, or no session manager on it\n");
        ReportWasapiCannotOpen(L"Sorry", owner);
        return false;
    }
    if (FAILED(m_endpoints.ActivateClient(&client)) || !client) {
        client = nullptr;
        ReportWasapiCannotOpen(L"Sorry", owner);
        return false;
    }
    const WAVEFORMATEX format = ToWaveFormat(StreamFormatAt(request.m_sampleRate));
    // Asked in shared mode whatever the mode; a refusal is reported and the open goes on.
    WAVEFORMATEX* closest = nullptr;
    const HRESULT check = client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &format, &closest);
    if (closest) CoTaskMemFree(closest);
    if (ReadFormatAnswer(check) == WasapiFormatAnswer::Refused) ReportWasapiCannotOpen(L"Sorry", owner);

    const bool exclusive = settings.m_exclMode != 0;
    HRESULT result = Initialize(client, exclusive, format, request.m_blockFrames);
    if (exclusive && result == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
        // The refused client tells the aligned size; a client initialises once, so a new one
        // takes the aligned duration.
        UINT32 aligned = 0;
        const bool sized = SUCCEEDED(client->GetBufferSize(&aligned)) && aligned != 0;
        ReleaseCom(client);
        if (sized && SUCCEEDED(m_endpoints.ActivateClient(&client)) && client) {
            const REFERENCE_TIME duration = WasapiAlignedDuration(aligned, static_cast<int>(format.nSamplesPerSec));
            result = client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, WasapiStreamFlags(true), duration, duration,
                                        &format, nullptr);
        }
    }
    if (!client || FAILED(result)) {
        DebugTrace("WASAPI: the audio client refused to initialise (0x%08lx)\n", static_cast<unsigned long>(result));
        ReleaseCom(client);
        ReportWasapiCannotOpen(L"Sorry2", owner);
        return false;
    }
    return true;
}

bool WasapiOutput::Start(const OutputRequest& request) {
    void* owner = request.m_owner;
    if (IsRunning()) {
        DebugTrace("WASAPI: the render thread of the previous run has not ended\n");
        return false;
    }
    if (!request.m_settings) {
        ReportWasapiCannotOpen(L"Sorry", owner);
        return false;
    }
    IAudioClient* client = nullptr;
    if (!Open(request, client)) return false;

    auto session = std::make_unique<Session>();
    session->m_client = client;  // from here the session releases it
    session->m_staging = &m_staging;
    session->m_thread = &m_thread;
    session->m_exclusive = request.m_settings->m_exclMode != 0;
    session->m_owner = static_cast<HWND>(owner);
    session->m_register = m_scheduling.m_setCharacteristics;
    session->m_revert = m_scheduling.m_revertCharacteristics;
    session->m_setUpDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    UINT32 frames = 0;
    if (FAILED(client->GetBufferSize(&frames))) frames = 0;
    session->m_bufferFrames = frames;
    m_bufferFrames = frames;
    const std::size_t bytes = WasapiStagingBytes(request.m_blockFrames, frames);
    bool started = false;
    if (session->m_setUpDone && bytes != 0 && m_staging.Allocate(request.m_blockFrames, bytes))
        started = m_thread.Start(&RenderThreadBody, session.get());
    if (!started) {
        DebugTrace("WASAPI: no render thread (device buffer of %u frames)\n", static_cast<unsigned>(frames));
        m_staging.Release();
        ReportWasapiCannotOpen(L"Sorry", owner);
        return false;
    }
    m_session = std::move(session);
    if (!m_thread.WaitForOrEnd(m_session->m_setUpDone, kStopWaitMs)) {
        DebugTrace("WASAPI: the render thread is slow to start the client\n");
        return true;
    }
    if (m_session->m_setUpOk) return true;
    DebugTrace("WASAPI: the render thread could not start the client\n");
    Stop();
    ReportWasapiCannotOpen(L"Sorry", owner);
    return false;
}

bool WasapiOutput::EndedBySelf() const { return m_session && m_session->m_stalled; }

bool WasapiOutput::Stop() {
    if (!m_thread.IsAlive()) return true;
    if (!m_thread.Stop()) return false;  // late: the session, client and storage stay for it
    if (m_session && m_session->m_stalled)
        DebugTrace("WASAPI: the device stopped asking for sound; the render thread had ended\n");
    m_session.reset();
    m_staging.Release();
    return true;
}

void WasapiOutput::ReleaseObjects() {
    if (!IsRunning()) m_endpoints.Release();
}
