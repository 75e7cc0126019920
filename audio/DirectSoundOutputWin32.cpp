#include "audio/DirectSoundOutputWin32.h"

#include "audio/DirectSoundLayout.h"
#include "model/Diagnostics.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

struct DirectSoundOutput::Session {
    IDirectSound* m_device = nullptr;
    StagingBuffer* m_staging = nullptr;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_setUpDone = nullptr;  // manual reset; signalled once the buffer plays or could not be set up
    std::atomic<bool> m_setUpOk{false};
    WAVEFORMATEX m_format{};
    DirectSoundLayout m_layout;
    DSBPOSITIONNOTIFY m_table[DirectSoundLayout::kNotifications]{};
    // Created and released by the render thread.
    IDirectSoundBuffer* m_buffer = nullptr;
    IDirectSoundNotify* m_notify = nullptr;
    HANDLE m_positionEvent = nullptr;  // auto reset
    DWORD m_lastPosition = 0;
    DWORD m_writeOffset = 0;

    ~Session() {
        if (m_setUpDone) CloseHandle(m_setUpDone);
    }
};

namespace {

template <class T>
void ReleaseCom(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

void CloseHandleOnce(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

WAVEFORMATEX ToWaveFormat(const StreamFormat& format) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.m_formatTag;
    wave.nChannels = format.m_channels;
    wave.nSamplesPerSec = format.m_samplesPerSec;
    wave.nAvgBytesPerSec = format.m_avgBytesPerSec;
    wave.nBlockAlign = format.m_blockAlign;
    wave.wBitsPerSample = format.m_bitsPerSample;
    wave.cbSize = format.m_extraBytes;
    return wave;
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
    for (int i = 0; i < DirectSoundLayout::kNotifications; ++i) {
        s.m_table[i].dwOffset = s.m_layout.m_positions[i];
        s.m_table[i].hEventNotify = s.m_positionEvent;
    }
    if (FAILED(s.m_notify->SetNotificationPositions(DirectSoundLayout::kNotifications, s.m_table))) return false;
    s.m_buffer->SetCurrentPosition(0);
    s.m_staging->Discard();
    DWORD play = 0, write = 0;
    if (FAILED(s.m_buffer->GetCurrentPosition(&play, &write))) return false;
    s.m_lastPosition = play;
    s.m_writeOffset = write;
    ClearBuffer(s.m_buffer);
    return SUCCEEDED(s.m_buffer->Play(0, 0, DSBPLAY_LOOPING));
}

// Render thread. After another program took the device the buffer is lost; left alone it
// would replay its last ten blocks for ever. Restore it silent and start over from the cursors.
void Recover(DirectSoundOutput::Session& s) {
    if (FAILED(s.m_buffer->Restore())) return;
    ClearBuffer(s.m_buffer);
    DWORD play = 0, write = 0;
    if (FAILED(s.m_buffer->GetCurrentPosition(&play, &write))) return;
    s.m_lastPosition = write;
    s.m_writeOffset = write;
    s.m_staging->Discard();
    s.m_buffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Render thread, once per position event. Writes as many bytes as the write cursor moved since
// the previous wake-up, at the program's own write offset: the data is heard about one buffer
// pass (ten blocks) later.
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
    const DWORD bytes = s.m_layout.m_bufferBytes;
    const DWORD advance = CursorAdvance(write, s.m_lastPosition, bytes);
    s.m_lastPosition = write;
    if (advance == 0) return;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(s.m_buffer->Lock(s.m_writeOffset, advance, &first, &firstBytes, &second, &secondBytes, 0))) {
        // Nothing is written this time, but the offset keeps its distance to the cursor.
        s.m_writeOffset = NextWriteOffset(s.m_writeOffset, advance, bytes);
        return;
    }
    if (first) s.m_staging->Pull(static_cast<std::uint8_t*>(first), firstBytes);
    if (second) s.m_staging->Pull(static_cast<std::uint8_t*>(second), secondBytes);
    s.m_writeOffset = NextWriteOffset(s.m_writeOffset, firstBytes + secondBytes, bytes);
    s.m_buffer->Unlock(first, firstBytes, second, secondBytes);
}

// Render thread entry. Runs at normal priority.
DWORD WINAPI RenderThread(LPVOID parameter) {
    auto& s = *static_cast<DirectSoundOutput::Session*>(parameter);
    const bool ready = SetUp(s);
    s.m_setUpOk = ready;
    SetEvent(s.m_setUpDone);
    if (ready) {
        // The stop event comes first, so it wins when both are signalled.
        HANDLE events[2] = {s.m_stopEvent, s.m_positionEvent};
        while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) Fill(s);
    }
    TearDown(s);
    return 0;
}

}  // namespace

DirectSoundOutput::DirectSoundOutput(OutputSettings& settings, StagingBuffer& staging)
    : m_settings(settings), m_staging(staging) {}

DirectSoundOutput::~DirectSoundOutput() {
    if (!Stop()) {
        // The thread still works on its session and the device: leave them to it.
        m_session.release();
        return;
    }
    CloseHandleOnce(m_stopEvent);
}

std::vector<std::wstring> DirectSoundOutput::ListDevices() {
    std::vector<std::wstring> names;
    if (FAILED(DirectSoundEnumerateW(&CollectDevice, &names))) names.clear();
    return names;
}

bool DirectSoundOutput::Open(void* owner) {
    DeviceSearch search;
    search.m_wanted = &m_settings.m_output;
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
    const WAVEFORMATEX wanted = ToWaveFormat(StreamFormatFor(m_settings));
    primary->SetFormat(&wanted);  // the rate actually taken is read back below
    WAVEFORMATEX actual{};
    DWORD written = 0;
    if (SUCCEEDED(primary->GetFormat(&actual, sizeof actual, &written)) &&
        actual.nSamplesPerSec != wanted.nSamplesPerSec) {
        ReportRateRefused(static_cast<long>(wanted.nSamplesPerSec), static_cast<long>(actual.nSamplesPerSec), owner);
        m_settings.m_samplingRate = static_cast<int>(actual.nSamplesPerSec);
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

bool DirectSoundOutput::Start(void* owner) {
    if (IsRunning()) return false;
    if (m_stopEvent) {
        ResetEvent(m_stopEvent);
    } else {
        m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (!m_stopEvent || (!IsOpen() && !Open(owner))) {
        ReportOutputCannotOpen(owner);
        return false;
    }
    // The stream format keeps the requested rate even when the device corrected it above.
    auto session = std::make_unique<Session>();
    session->m_format = ToWaveFormat(StreamFormatFor(m_settings));
    const int blockFrames = m_settings.EffectiveBufferCount();
    session->m_layout = DirectSoundLayoutFor(blockFrames);
    session->m_device = m_device;
    session->m_staging = &m_staging;
    session->m_stopEvent = m_stopEvent;
    session->m_setUpDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    if (session->m_setUpDone && m_staging.Allocate(blockFrames, session->m_layout.m_bufferBytes))
        thread = CreateThread(nullptr, 0, &RenderThread, session.get(), 0, nullptr);
    if (!thread) {
        m_staging.Release();
        CloseDevice();
        ReportOutputCannotOpen(owner);
        return false;
    }
    m_thread = thread;
    m_session = std::move(session);
    HANDLE waits[2] = {m_session->m_setUpDone, m_thread};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kStopWaitMs);
    if (woke == WAIT_OBJECT_0 && m_session->m_setUpOk) return true;
    if (woke == WAIT_TIMEOUT) {
        DebugTrace("DirectSound: the render thread is slow to set up its buffer\n");
        return true;
    }
    DebugTrace("DirectSound: the sound buffer could not be set up\n");
    Stop();
    ReportOutputCannotOpen(owner);
    return false;
}

bool DirectSoundOutput::Stop() {
    if (!m_thread) return true;
    SetEvent(m_stopEvent);
    if (WaitForSingleObject(m_thread, kStopWaitMs) != WAIT_OBJECT_0) {
        DebugTrace("DirectSound: the render thread did not end within %lu ms\n", kStopWaitMs);
        return false;
    }
    CloseHandleOnce(m_thread);
    m_session.reset();
    CloseDevice();
    m_staging.Release();
    return true;
}
