// The DirectSound output path: a looping secondary buffer of ten render blocks, refilled by a
// render thread of the program at twenty notification positions per pass.
//
// Ownership: the GUI thread creates and closes the stop event, opens and releases the device
// object and allocates and frees the staging storage, and frees them only after the render
// thread has ended. The render thread creates and releases the sound buffer, its notification
// interface and the position event. A thread that outlives the stop bound keeps all of it.
#pragma once

#include "audio/AudioOutput.h"

#include <atomic>
#include <memory>

struct IDirectSound;

class DirectSoundOutput : public OutputBackend {
public:
    static constexpr unsigned long kStopWaitMs = 2000;

    // `settings` must outlive this object; a rate the device refuses is corrected in it.
    DirectSoundOutput(OutputSettings& settings, StagingBuffer& staging);
    ~DirectSoundOutput() override;
    DirectSoundOutput(const DirectSoundOutput&) = delete;
    DirectSoundOutput& operator=(const DirectSoundOutput&) = delete;

    std::vector<std::wstring> ListDevices() override;
    bool Start(void* owner) override;
    bool Stop() override;
    bool IsRunning() const override { return m_thread != nullptr; }
    bool IsOpen() const { return m_open.load(); }

    struct Session;  // what the render thread works on

private:
    bool Open(void* owner);
    void CloseDevice();

    OutputSettings& m_settings;
    StagingBuffer& m_staging;
    IDirectSound* m_device = nullptr;
    std::atomic<bool> m_open{false};
    void* m_stopEvent = nullptr;  // manual reset
    void* m_thread = nullptr;
    std::unique_ptr<Session> m_session;
};
