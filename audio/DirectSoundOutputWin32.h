// The DirectSound output path: a looping secondary buffer of at least ten render blocks and at
// least a quarter second, refilled by a render thread of the program that wakes at notification
// positions every half block (or every few half blocks) and keeps its sound a safety margin
// ahead of the play cursor (audio/DirectSoundLayout.h says why).
//
// Ownership: the GUI thread opens and releases the device object and allocates and frees the
// staging storage, and frees them only after the render thread has ended; RenderThread keeps the
// stop event and the thread handle by the same rule. The render thread creates and releases the
// sound buffer, its notification interface and the position event. A thread that outlives the
// stop bound keeps all of it.
#pragma once

#include "audio/OutputBackend.h"
#include "audio/RenderThreadWin32.h"
#include "audio/StagingBuffer.h"

#include <atomic>
#include <memory>

struct IDirectSound;
struct IDirectSoundBuffer;

// The one device call whose answer decides the rate: the format set on the primary buffer and
// what the device took instead. Tests put a device here that refuses the rate asked for.
class DirectSoundPrimaryFormat {
public:
    virtual ~DirectSoundPrimaryFormat() = default;
    // GUI thread. Asks `primary` for `wanted` and returns the sample rate the device runs at
    // afterwards, or 0 when it cannot be read back.
    virtual unsigned long Apply(IDirectSoundBuffer* primary, const StreamFormat& wanted) = 0;
};
// SetFormat, then GetFormat, on the real primary buffer.
DirectSoundPrimaryFormat& SystemPrimaryFormat();

class DirectSoundOutput : public OutputBackend {
public:
    static constexpr unsigned long kStopWaitMs = 2000;

    explicit DirectSoundOutput(StagingBuffer& staging, DirectSoundPrimaryFormat& primaryFormat = SystemPrimaryFormat());
    ~DirectSoundOutput() override;
    DirectSoundOutput(const DirectSoundOutput&) = delete;
    DirectSoundOutput& operator=(const DirectSoundOutput&) = delete;

    std::vector<std::wstring> ListDevices() override;
    bool Start(const OutputRequest& request) override;
    bool Stop() override;
    bool IsRunning() const override { return m_thread.IsAlive(); }
    bool IsOpen() const { return m_open.load(); }
    // GUI thread. The rate the device said it runs at when it refused the one asked for at the
    // last open; 0 when it took it. The sound buffer keeps the asked rate either way: the engine
    // renders 44100, and the device's mixer converts.
    unsigned long RefusedRate() const { return m_refusedRate; }

    struct Session;  // what the render thread works on

private:
    bool Open(const OutputRequest& request);
    void CloseDevice();

    StagingBuffer& m_staging;
    DirectSoundPrimaryFormat& m_primaryFormat;
    IDirectSound* m_device = nullptr;
    std::atomic<bool> m_open{false};
    unsigned long m_refusedRate = 0;
    RenderThread m_thread{kStopWaitMs};
    std::unique_ptr<Session> m_session;
};
