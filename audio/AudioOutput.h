// Start output and stop output: the two operations the rest of the program calls, over the
// back ends of the three output paths. Every back end has the same shape (list devices, start,
// stop), so a new path is one more implementation of OutputBackend in its own files.
#pragma once

#include "audio/OutputSettings.h"
#include "audio/StagingBuffer.h"

#include <string>
#include <vector>

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    // GUI thread. Display names of the devices this path can open, in the system's order.
    virtual std::vector<std::wstring> ListDevices() = 0;
    // GUI thread. Opens the device named by `Output` and starts sound (a render thread of the
    // program or the driver's own callbacks). Reports its own failures to the user.
    virtual bool Start(void* owner) = 0;
    // GUI thread. Ends sound, waiting at most this path's bound. Returns false when an audio
    // thread outlived the bound: everything that thread uses stays allocated until a later
    // Stop sees it end. Returns true at once when nothing runs.
    virtual bool Stop() = 0;
    // GUI thread. True while sound runs or a thread outlived its stop bound.
    virtual bool IsRunning() const = 0;
    // GUI thread, after every path has stopped: objects this path keeps between runs.
    virtual void ReleaseObjects() {}
};

// The three paths; a path not built into the program is null and behaves as "cannot open".
struct OutputBackends {
    OutputBackend* m_directSound = nullptr;
    OutputBackend* m_asio = nullptr;
    OutputBackend* m_wasapi = nullptr;
};

class AudioOutput {
public:
    AudioOutput(const OutputSettings& settings, StagingBuffer& staging, OutputBackends backends)
        : m_settings(settings), m_staging(staging), m_backends(backends) {}

    // GUI thread. Starts the path `Mode` selects; 1 on success, 0 on failure (reported to the
    // user). Output that still runs is stopped first; if a thread of an earlier run is still
    // alive past its bound, nothing starts.
    int StartOutput(void* owner);
    // GUI thread. Stops DirectSound, then ASIO, then WASAPI, then releases the staging storage
    // and the objects the paths keep. Returns true when every audio thread has ended; otherwise
    // the staging storage and the late thread's objects stay in place for it.
    bool StopOutput();

    OutputBackend* BackendFor(int mode) const;

private:
    const OutputSettings& m_settings;
    StagingBuffer& m_staging;
    OutputBackends m_backends;
};

// The message every path shows when its device cannot be opened or a late thread blocks it.
void ReportOutputCannotOpen(void* owner);
// The device took another rate than the one asked for; the program runs on at the device's.
void ReportRateRefused(long requested, long actual, void* owner);
