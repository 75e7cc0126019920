/*
 * Records the rendered output as mono samples in a fixed buffer shared without locks. Create
 * zeroes the buffer before publishing its pointer, so methods that touch samples find either null
 * or a ready buffer. Control threads only request a restart; BeginBlock carries it out on the
 * audio thread, which alone moves the write index.
 */
#include "engine/WaveCapture.h"

#include <cmath>
#include <new>

bool WaveCapture::Create() {
    if (Exists()) return true;
    std::unique_ptr<std::atomic<double>[]> storage(new (std::nothrow) std::atomic<double>[kCaptureLength]);
    if (!storage) return false;
    for (int i = 0; i < kCaptureLength; ++i) storage[i].store(0.0, std::memory_order_relaxed);
    m_storage = std::move(storage);
    // The release store pairs with the acquire loads: a thread that sees the pointer also sees the
    // zeroed samples.
    m_samples.store(m_storage.get(), std::memory_order_release);
    return true;
}

void WaveCapture::Arm(bool enabled) {
    Clear();
    m_restart.store(true, std::memory_order_relaxed);
    m_enabled.store(enabled, std::memory_order_relaxed);
}

void WaveCapture::Clear() {
    std::atomic<double>* samples = m_samples.load(std::memory_order_acquire);
    if (!samples) return;
    for (int i = 0; i < kCaptureLength; ++i) samples[i].store(0.0, std::memory_order_relaxed);
}

double WaveCapture::Sample(int index) const {
    std::atomic<double>* samples = m_samples.load(std::memory_order_acquire);
    if (!samples || index < 0 || index >= kCaptureLength) return 0.0;
    return samples[index].load(std::memory_order_relaxed);
}

bool WaveCapture::Snapshot(std::vector<double>& out) const {
    std::atomic<double>* samples = m_samples.load(std::memory_order_acquire);
    if (!samples) return false;
    try {
        out.resize(kCaptureLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int i = 0; i < kCaptureLength; ++i) out[i] = samples[i].load(std::memory_order_relaxed);
    return true;
}

// Audio thread.
void WaveCapture::BeginBlock() {
    // Reads and clears the request in one step, so several requests before a block cause a single
    // restart.
    if (m_restart.exchange(false, std::memory_order_relaxed)) m_writeIndex.store(0, std::memory_order_relaxed);
}

// Audio thread, once per frame.
void WaveCapture::Store(double left, double right) {
    if (!m_enabled.load(std::memory_order_relaxed)) return;
    std::atomic<double>* samples = m_samples.load(std::memory_order_acquire);
    if (!samples) return;
    // With 0.5 on both sides this gives about 0.707; 0.8 on both gives about 1.13, which is
    // clipped to 1 below.
    double v = (left + right) / 1.41421356;
    if (!std::isfinite(v)) v = 0.0;
    v = v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
    int index = m_writeIndex.load(std::memory_order_relaxed);
    samples[index].store(v, std::memory_order_relaxed);
    // Once the buffer is full every further sample lands in the last slot.
    m_writeIndex.store(index + 1 >= kCaptureLength ? kCaptureLength - 1 : index + 1, std::memory_order_relaxed);
}

// Audio thread.
void WaveCapture::EndBlock(int frames, bool notesSounding) {
    if (!m_enabled.load(std::memory_order_relaxed) || !notesSounding) return;
    m_framesSinceNotification += frames;
    if (m_framesSinceNotification < kFramesPerNotification) return;
    // The excess is dropped: with 512-frame blocks the third reaches 1536 and notifies, and the
    // extra 66 frames are not carried over.
    m_framesSinceNotification = 0;
    if (CaptureObserver* observer = m_observer.load(std::memory_order_acquire)) observer->CaptureGrew();
}
