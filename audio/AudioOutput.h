// Start output and stop output: the two operations the rest of the program calls, over the
// table of output paths (audio/OutputBackend.h states what a path guarantees and may assume).
#pragma once

#include "audio/OutputBackend.h"
#include "audio/OutputStatus.h"
#include "audio/StagingBuffer.h"

class AudioOutput {
public:
    AudioOutput(const OutputSettings& settings, StagingBuffer& staging, const OutputBackendTable& backends)
        : m_settings(settings), m_staging(staging), m_backends(backends) {}

    // GUI thread. Starts the path `Mode` selects; 1 on success, 0 on failure (reported to the
    // user). Output that still runs is stopped first; if a thread of an earlier run is still
    // alive past its bound, nothing starts.
    int StartOutput(void* owner);
    // GUI thread. Start output as above; when the chosen device cannot open, the first DirectSound
    // device plays in its place for this run (the settings keep the user's choice). The paths'
    // own messages of a failed attempt are held back: the result carries one notice naming the
    // device that failed and what plays instead, for the caller to show. Messages of the attempt
    // that plays (a refused rate) are shown as usual.
    OutputStart StartOrFallBack(void* owner);
    // GUI thread. Stops DirectSound, then ASIO, then WASAPI, then releases the staging storage
    // and the objects the paths keep. Returns true when every audio thread has ended; otherwise
    // the staging storage and the late thread's objects stay in place for it.
    bool StopOutput();

    OutputBackend* BackendFor(int mode) const { return m_backends.ForSetting(mode); }
    // GUI thread. True when a path's audio thread ended by itself and output was not stopped since.
    bool EndedBySelf() const;

private:
    const OutputSettings& m_settings;
    StagingBuffer& m_staging;
    OutputBackendTable m_backends;
    // What the fallback device plays with; the path may read it while it runs.
    OutputSettings m_fallback;
};
