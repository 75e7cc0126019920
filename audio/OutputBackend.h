// What an output path (back end) is, what it may take for granted and what it must check for
// itself; and the table, indexed by the output mode, through which start and stop output reach
// the paths. A new path is one more OutputBackend in its own files and one entry in the table.
//
// Threads
//   Every member of OutputBackend is called on the GUI thread only. A path's audio thread (a
//   render thread of the program, or a driver's own thread calling the path's callbacks) calls
//   the render routine and the staging buffer, and nothing else of the program; it touches its
//   own device objects. At most one audio thread exists in the whole program.
//
// What the caller (AudioOutput) guarantees before Start
//   - Output is stopped: Stop returned true on every path (so no audio thread of any path is
//     alive) and the staging storage is released.
//   - OutputRequest::m_blockFrames is already limited to 1..8192, whatever the settings file or
//     a dialog held: the pull rule never ends with blocks of 0 frames, and one render call holds
//     at most 8192 frames.
//   - OutputRequest::m_sampleRate is the rate to ask the device for, already resolved (-1 and
//     values no device offers become 44100). The engine renders 44100 whatever the device takes.
//   - The settings do not change while the path runs: the GUI thread changes them only while
//     output is stopped.
//
// What every path must still check itself
//   - That the device named by `Output` exists and opens; a name may have gone since it was
//     chosen. Failures are reported to the user by the path ("Audio Device Cannot Open" /
//     "Sorry" unless the path says otherwise) and Start returns false with nothing left held.
//   - What the device answers: a rate other than the one asked (reported, never written back
//     into the settings: later starts ask again for what the settings file says), a driver's own
//     block size (limited to 1..8192 like the settings' one), formats it cannot play.
//   - Every allocation and every object its audio thread sets up; an audio thread whose set-up
//     failed ends by itself and never uses a missing object.
//   - That its own audio thread has ended before a new Start: a thread that outlived its stop
//     bound blocks the path (Start returns false).
//
// Stop and the late thread
//   Stop signals the audio thread and waits at most the path's bound (DirectSound 2000 ms,
//   WASAPI 1000 ms, ASIO's long pause). If the thread ended, the path frees what it allocated
//   for the run (its staging storage included), and Stop returns true; Stop returns true at
//   once when nothing runs. If the thread is late, Stop returns false and releases nothing the
//   thread may still use: its staging storage, device objects, events and thread handle stay,
//   IsRunning stays true, and a later Stop that sees the thread ended frees them.
#pragma once

#include "audio/OutputSettings.h"

#include <array>
#include <string>
#include <vector>

// The values a path starts with; made by the caller from the output settings.
struct OutputRequest {
    void* m_owner = nullptr;                   // window owning messages and exclusive device use
    const OutputSettings* m_settings = nullptr;  // `Output`, `ExclMode`, line map; read during Start
    int m_blockFrames = kFallbackBufferCount;  // frames per render block, 1..8192
    int m_sampleRate = kEngineRate;            // rate asked of the device, never -1
};

// GUI thread. The request for `settings`, with the block size and the rate resolved.
OutputRequest MakeOutputRequest(const OutputSettings& settings, void* owner);

class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    // Display names of the devices this path can open, in the system's order.
    virtual std::vector<std::wstring> ListDevices() = 0;
    // Opens the device and starts sound. True when sound runs; false when it could not start
    // (already reported to the user) or when a late thread of this path is still alive.
    virtual bool Start(const OutputRequest& request) = 0;
    // Ends sound within this path's bound; see "Stop and the late thread" above.
    virtual bool Stop() = 0;
    // True while sound runs or a thread outlived its stop bound.
    virtual bool IsRunning() const = 0;
    // True when this path's audio thread ended by itself (the device stalled or went away) and
    // no Stop has seen it yet. The thread posted kOutputEndedMessage to the request's owner.
    virtual bool EndedBySelf() const { return false; }
    // After every path has stopped and its threads have ended: objects this path keeps between
    // runs (device enumerators, session sinks).
    virtual void ReleaseObjects() {}
};

// The paths by output mode; a path not built into the program is null and cannot open.
class OutputBackendTable {
public:
    static constexpr std::size_t kCount = 3;
    // Stop output stops the paths in this order, whichever runs.
    static constexpr std::array<OutputMode, kCount> kStopOrder{OutputMode::DirectSound, OutputMode::Asio,
                                                               OutputMode::Wasapi};

    OutputBackendTable() = default;
    OutputBackendTable(OutputBackend* directSound, OutputBackend* asio, OutputBackend* wasapi);

    OutputBackend*& operator[](OutputMode mode) { return m_entries[static_cast<std::size_t>(mode)]; }
    OutputBackend* operator[](OutputMode mode) const { return m_entries[static_cast<std::size_t>(mode)]; }
    // The path a `Mode` setting selects: 1 ASIO, 2 WASAPI, anything else DirectSound.
    OutputBackend* ForSetting(int mode) const { return (*this)[OutputModeFromSetting(mode)]; }

private:
    std::array<OutputBackend*, kCount> m_entries{};
};

// Posted to the owner window by an audio thread that ends without being asked to (the device
// stalled or went away), so the user hears why the sound stopped. Beside the main window's own
// messages (32769 .. 32993).
constexpr unsigned kOutputEndedMessage = 33000;

// GUI thread. The message every path shows when its device cannot be opened or a late thread
// blocks it: "Audio Device Cannot Open" / "Sorry".
void ReportOutputCannotOpen(void* owner);
// GUI thread. The device took `actual` instead of the `requested` rate.
void ReportRateRefused(long requested, long actual, void* owner);
