#include "audio/DirectSoundOutputWin32.h"

#include "audio/DeviceObjectsWin32.h"
#include "audio/DirectSoundLayout.h"
#include "model/Diagnostics.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>
#include <vector>

struct DirectSoundOutput::Session {
    IDirectSound* m_device = nullptr;
    StagingBuffer* m_staging = nullptr;
    const RenderThread* m_thread = nullptr;  // its stop event exists before the thread starts
    HANDLE m_setUpDone = nullptr;  // manual reset; signalled once the buffer plays or could not be set up
    std::atomic<bool> m_setUpOk{false};
    WAVEFORMATEX m_format{};
    DirectSoundLayout m_layout;
    std::vector<DSBPOSITIONNOTIFY> m_table;  // allocated with the session, on the GUI thread
    std::unique_ptr<DirectSoundWriteAhead> m_writeAhead;
    // Created and released by the render thread.
    IDirectSoundBuffer* m_buffer = nullptr;
    IDirectSoundNotify* m_notify = nullptr;
    HANDLE m_positionEvent = nullptr;  // auto reset

    ~Session() {
        if (m_setUpDone) CloseHandle(m_setUpDone);
    }
};

namespace {

void CloseHandleOnce(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

struct DeviceSearch {
    const std::wstring* m_wanted = nullptr;
    bool m_found = false;
    GUID m_guid{};
};

// The primary-driver entry has no GUID and is never listed or opened. Enumeration goes on
// after a match, so of several equal descriptions the last one wins.
BOOL CALLBACK FindDevice(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
    auto* search = static_cast<DeviceSearch*>(context);
    if (guid && description && *search->m_wanted == description) {
        search->m_guid = *guid;
        search->m_found = true;
    }
    return TRUE;
}

BOOL CALLBACK CollectDevice(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
    if (guid && description) static_cast<std::vector<std::wstring>*>(context)->push_back(description);
    return TRUE;
}

// Render thread. Zeroes the whole sound buffer.
void ClearBuffer(IDirectSoundBuffer* buffer) {
    void* region = nullptr;
    DWORD bytes = 0;
    if (SUCCEEDED(buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        if (region) std::memset(region, 0, bytes);
        buffer->Unlock(region, bytes, nullptr, 0);
    }
}

// Render thread. Releases what the thread created, in reverse order.
void TearDown(DirectSoundOutput::Session& s) {
    if (s.m_buffer) s.m_buffer->Stop();
    ReleaseCom(s.m_notify);
    ReleaseCom(s.m_buffer);
    CloseHandleOnce(s.m_positionEvent);
}

// Render thread. Creates and starts the looping buffer. False when any piece is missing:
// without the buffer nothing may be locked, and without notifications the loop would wait for
// events that never come.
bool SetUp(DirectSoundOutput::Session& s) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLPOSITIONNOTIFY;
    desc.dwBufferBytes = s.m_layout.m_bufferBytes;
    desc.lpwfxFormat = &s.m_format;
    if (FAILED(s.m_device->CreateSoundBuffer(&desc, &s.m_buffer, nullptr))) {
        s.m_buffer = nullptr;
        return false;
    }
    s.m_positionEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s.m_positionEvent) return false;
    if (FAILED(s.m_buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&s.m_notify)))) {
        s.m_notify = nullptr;
        return false;
    }
    for (int i = 0; i < s.m_layout.m_notifications; ++i) {
        s.m_table[static_cast<std::size_t>(i)].dwOffset = s.m_layout.Position(i);
        s.m_table[static_cast<std::size_t>(i)].hEventNotify = s.m_positionEvent;
    }
    if (FAILED(s.m_notify->SetNotificationPositions(static_cast<DWORD>(s.m_table.size()), s.m_table.data())))
        return false;
    s.m_buffer->SetCurrentPosition(0);
    s.m_staging->Discard();
    DWORD play = 0, write = 0;
    if (FAILED(s.m_buffer->GetCurrentPosition(&play, &write))) return false;
    s.m_writeAhead->Start(play, write);
    ClearBuffer(s.m_buffer);
    return SUCCEEDED(s.m_buffer->Play(0, 0, DSBPLAY_LOOPING));
}

// Render thread. After another program took the device the buffer is lost; left alone it
// would replay its last pass for ever. Restore it silent and start over from the cursors.
void Recover(DirectSoundOutput::Session& s) {
    if (FAILED(s.m_buffer->Restore())) return;
    ClearBuffer(s.m_buffer);
    DWORD play = 0, write = 0;
    if (FAILED(s.m_buffer->GetCurrentPosition(&play, &write))) return;
    s.m_writeAhead->Start(play, write);
    s.m_staging->Discard();
    s.m_buffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Render thread. Locks `bytes` bytes at `offset` (one or two regions when they wrap) and hands
// the regions to `fill`; nothing is touched when the lock fails.
template <class Fill>
void WithRegions(IDirectSoundBuffer* buffer, DWORD offset, DWORD bytes, Fill fill) {
    if (bytes == 0) return;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return;
    if (first) fill(static_cast<std::uint8_t*>(first), firstBytes);
    if (second) fill(static_cast<std::uint8_t*>(second), secondBytes);
    buffer->Unlock(first, firstBytes, second, secondBytes);
}

// Render thread, once per position event. Clears what the device played since the last
// wake-up and writes new sound up to the safety margin ahead of the play cursor
// (DirectSoundWriteAhead); a failed lock loses that piece of sound, never the distance to the
// cursor.
void Fill(DirectSoundOutput::Session& s) {
    if (!s.m_staging->IsHeld()) return;
    DWORD status = 0;
    if (FAILED(s.m_buffer->GetStatus(&status))) return;
    if (status & DSBSTATUS_BUFFERLOST) {
        Recover(s);
        return;
    }
    DWORD play = 0, write = 0;
    if (FAILED(s.m_buffer->GetCurrentPosition(&play, &write))) return;
    const WriteAheadStep step = s.m_writeAhead->Next(play, write);
    WithRegions(s.m_buffer, step.m_clearOffset, step.m_clearBytes,
                [](std::uint8_t* region, DWORD bytes) { std::memset(region, 0, bytes); });
    WithRegions(s.m_buffer, step.m_writeOffset, step.m_writeBytes,
                [&s](std::uint8_t* region, DWORD bytes) { s.m_staging->Pull(region, bytes); });
}

// Render thread entry. Runs at normal priority. Position events come as long as the buffer
// plays; the stop event is watched beside them, so a buffer that stops notifying cannot keep
// the thread from ending.
DWORD WINAPI RenderThreadBody(LPVOID parameter) {
    auto& s = *static_cast<DirectSoundOutput::Session*>(parameter);
    const bool ready = SetUp(s);
    s.m_setUpOk = ready;
    SetEvent(s.m_setUpDone);
    if (ready) {
        const HANDLE stop = s.m_thread->StopEvent();
        while (RenderThread::WaitForStopOr(stop, s.m_positionEvent, INFINITE) == RenderThread::Wake::Work) Fill(s);
    }
    TearDown(s);
    return 0;
}

class SystemPrimary : public DirectSoundPrimaryFormat {
public:
    unsigned long Apply(IDirectSoundBuffer* primary, const StreamFormat& wanted) override {
        const WAVEFORMATEX format = ToWaveFormat(wanted);
        primary->SetFormat(&format);  // its result says nothing reliable: the read-back decides
        WAVEFORMATEX actual{};
        DWORD written = 0;
        if (FAILED(primary->GetFormat(&actual, sizeof actual, &written))) return 0;
        return actual.nSamplesPerSec;
    }
};

}  // namespace

DirectSoundPrimaryFormat& SystemPrimaryFormat() {
    static SystemPrimary primary;
    return primary;
}

DirectSoundOutput::DirectSoundOutput(StagingBuffer& staging, DirectSoundPrimaryFormat& primaryFormat)
    : m_staging(staging), m_primaryFormat(primaryFormat) {}

DirectSoundOutput::~DirectSoundOutput() {
    // A late thread still works on its session and the device: leave them to it.
    if (!Stop()) m_session.release();
}

std::vector<std::wstring> DirectSoundOutput::ListDevices() {
    std::vector<std::wstring> names;
    if (FAILED(DirectSoundEnumerateW(&CollectDevice, &names))) names.clear();
    return names;
}

bool DirectSoundOutput::Open(const OutputRequest& request) {
    if (!request.m_settings) return false;
    void* owner = request.m_owner;
    DeviceSearch search;
    search.m_wanted = &request.m_settings->m_output;
    if (FAILED(DirectSoundEnumerateW(&FindDevice, &search)) || !search.m_found) return false;
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(&search.m_guid, &device, nullptr)) || !device) return false;
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(device->SetCooperativeLevel(static_cast<HWND>(owner), DSSCL_EXCLUSIVE)) ||
        FAILED(device->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) {
        device->Release();
        return false;
    }
    const StreamFormat wanted = StreamFormatAt(request.m_sampleRate);
    const unsigned long actual = m_primaryFormat.Apply(primary, wanted);
    m_refusedRate = 0;
    if (actual != 0 && actual != wanted.m_samplesPerSec) {
        // Only the message and RefusedRate() carry the device's rate: the settings keep what
        // the settings file asked for, so every later start asks for it again.
        ReportRateRefused(static_cast<long>(wanted.m_samplesPerSec), static_cast<long>(actual), owner);
        m_refusedRate = actual;
    }
    primary->Release();
    m_device = device;
    m_open = true;
    return true;
}

void DirectSoundOutput::CloseDevice() {
    ReleaseCom(m_device);
    m_open = false;
}

bool DirectSoundOutput::Start(const OutputRequest& request) {
    void* owner = request.m_owner;
    if (IsRunning()) {
        DebugTrace("DirectSound: the render thread of the previous run has not ended\n");
        return false;
    }
    if (!IsOpen() && !Open(request)) {
        ReportOutputCannotOpen(owner);
        return false;
    }
    // The sound buffer plays at the rate asked for, whatever the primary buffer took.
    auto session = std::make_unique<Session>();
    session->m_format = ToWaveFormat(StreamFormatAt(request.m_sampleRate));
    session->m_layout = DirectSoundLayoutFor(request.m_blockFrames, session->m_format.nSamplesPerSec);
    session->m_table.resize(static_cast<std::size_t>(session->m_layout.m_notifications));
    session->m_writeAhead = std::make_unique<DirectSoundWriteAhead>(session->m_layout);
    session->m_device = m_device;
    session->m_staging = &m_staging;
    session->m_thread = &m_thread;
    session->m_setUpDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool started = false;
    if (session->m_setUpDone && m_staging.Allocate(request.m_blockFrames, session->m_layout.m_bufferBytes))
        started = m_thread.Start(&RenderThreadBody, session.get());
    if (!started) {
        m_staging.Release();
        CloseDevice();
        ReportOutputCannotOpen(owner);
        return false;
    }
    m_session = std::move(session);
    if (!m_thread.WaitForOrEnd(m_session->m_setUpDone, kStopWaitMs)) {
        DebugTrace("DirectSound: the render thread is slow to set up its buffer\n");
        return true;
    }
    if (m_session->m_setUpOk) return true;
    DebugTrace("DirectSound: the sound buffer could not be set up\n");
    Stop();
    ReportOutputCannotOpen(owner);
    return false;
}

bool DirectSoundOutput::Stop() {
    if (!m_thread.IsAlive()) return true;
    if (!m_thread.Stop()) return false;  // late: the session, device and storage stay for it
    m_session.reset();
    CloseDevice();
    m_staging.Release();
    return true;
}
