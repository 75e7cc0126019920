// The two-second mono capture of the mixed output that the wave display draws and "Save Wave..."
// exports. The audio thread writes it; note-on threads restart it; the GUI and MIDI threads clear
// it. None of this is locked: readers see the buffer as it happens to be, so every sample, the
// write index and the flags are atomics.
#pragma once

#include "model/EngineDimensions.h"

#include <atomic>
#include <memory>
#include <vector>

constexpr int kCaptureLength = 2 * kEngineRate;  // two seconds

// Told from the audio thread that the capture has grown while notes sound (the wave display
// repaints). The object must outlive its installation and may only post or invalidate.
class CaptureObserver {
public:
    virtual ~CaptureObserver() = default;
    virtual void CaptureGrew() = 0;
};

class WaveCapture {
public:
    // Repaint requests are spaced by this many rendered frames (about 30 a second).
    static constexpr int kFramesPerNotification = 1470;

    WaveCapture() = default;
    WaveCapture(const WaveCapture&) = delete;
    WaveCapture& operator=(const WaveCapture&) = delete;

    // GUI thread, at start-up: allocates the zeroed buffer once. False when the memory cannot be
    // obtained; the capture then stays without a buffer and every operation on it does nothing.
    bool Create();
    bool Exists() const { return m_samples.load(std::memory_order_acquire) != nullptr; }
    int Length() const { return Exists() ? kCaptureLength : 0; }

    // Any control thread. Arm: clear, restart at sample 0 and set the enabled flag. Clear: zero
    // every sample, leaving the index and the flag alone.
    void Arm(bool enabled);
    void Clear();
    // Any thread (the render call at a note-on): the next run of frames the audio thread
    // renders starts the capture at sample 0.
    void RequestRestart() { m_restart.store(true, std::memory_order_relaxed); }

    bool Enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    int WriteIndex() const { return m_writeIndex.load(std::memory_order_relaxed); }
    double Sample(int index) const;  // 0 outside the buffer
    // Copies the whole buffer (GUI thread). False without a buffer or when memory runs out.
    bool Snapshot(std::vector<double>& out) const;

    // Installs the repaint observer (nullptr removes it). GUI thread.
    void SetObserver(CaptureObserver* observer) { m_observer.store(observer, std::memory_order_release); }

    // Audio thread only, from the render call: BeginBlock before every run of frames (a restart
    // asked for takes effect there), Store for every frame, EndBlock after the last frame of the
    // call. No allocation, no lock.
    void BeginBlock();
    void Store(double left, double right);
    void EndBlock(int frames, bool notesSounding);

private:
    std::unique_ptr<std::atomic<double>[]> m_storage;  // owned; published through m_samples
    std::atomic<std::atomic<double>*> m_samples{nullptr};
    std::atomic<int> m_writeIndex{0};
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_restart{false};
    std::atomic<CaptureObserver*> m_observer{nullptr};
    int m_framesSinceNotification = 0;  // audio thread only
};
