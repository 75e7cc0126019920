// The WASAPI output path: an event-driven audio client on the endpoint named by `Output`, in
// shared or exclusive mode (`ExclMode`), fed by a render thread of the program that registers
// with the multimedia scheduler as "Pro Audio".
//
// Ownership: the GUI thread selects the endpoint, activates and initialises the audio client,
// allocates the staging storage, and releases the client and frees the storage only after the
// render thread has ended; RenderThread keeps the stop event and the thread handle by the same
// rule. The render thread initialises COM for itself and creates and releases the buffer event
// and the render client. A thread that outlives the stop bound keeps all of it. The endpoint
// objects and the session sink stay between runs until ReleaseObjects.
#pragma once

#include "audio/MultimediaSchedulingWin32.h"
#include "audio/OutputBackend.h"
#include "audio/RenderThreadWin32.h"
#include "audio/StagingBuffer.h"
#include "audio/WasapiEndpointsWin32.h"
#include "audio/WasapiFormat.h"

#include <memory>

class WasapiOutput : public OutputBackend {
public:
    static constexpr unsigned long kStopWaitMs = kWasapiStopWaitMs;

    // Plays through the system's endpoints.
    WasapiOutput(StagingBuffer& staging, const MultimediaScheduling& scheduling);
    // Plays through `endpoints` (tests), which must outlive this path.
    WasapiOutput(StagingBuffer& staging, const MultimediaScheduling& scheduling, WasapiEndpoints& endpoints);
    ~WasapiOutput() override;
    WasapiOutput(const WasapiOutput&) = delete;
    WasapiOutput& operator=(const WasapiOutput&) = delete;

    std::vector<std::wstring> ListDevices() override;
    bool Start(const OutputRequest& request) override;
    bool Stop() override;
    bool IsRunning() const override { return m_thread.IsAlive(); }
    void ReleaseObjects() override;

    // GUI thread. The device buffer, in frames, of the client that plays or played last.
    unsigned BufferFrames() const { return m_bufferFrames; }

    bool EndedBySelf() const override;
    struct Session;  // what the render thread works on

private:
    bool Open(const OutputRequest& request, IAudioClient*& client);

    StagingBuffer& m_staging;
    const MultimediaScheduling& m_scheduling;
    std::unique_ptr<WasapiEndpoints> m_ownEndpoints;
    WasapiEndpoints& m_endpoints;
    unsigned m_bufferFrames = 0;
    RenderThread m_thread{kStopWaitMs};
    std::unique_ptr<Session> m_session;
};

// GUI thread. "Cannot open audio device" with `caption` ("Sorry", or "Sorry2" when the client
// refused to initialise).
void ReportWasapiCannotOpen(const wchar_t* caption, void* owner);
