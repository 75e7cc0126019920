#include "audio/MemoryOutput.h"

#include "model/Diagnostics.h"

#include <algorithm>
#include <new>
#include <system_error>

MemoryOutput::MemoryOutput(StagingBuffer& staging, Options options) : m_staging(staging), m_options(options) {
    m_played.reset(new std::int16_t[m_options.m_capacityFrames * 2]());
}

MemoryOutput::~MemoryOutput() {
    if (!m_thread.joinable()) return;
    if (!Stop()) {
        // The thread is late, but it reaches this object: wait for it whatever it takes.
        m_thread.join();
        m_staging.Release();
    }
}

bool MemoryOutput::Start(const OutputRequest& request) {
    if (IsRunning()) {
        DebugTrace("Memory output: the render thread of the previous run has not ended\n");
        return false;
    }
    const bool named = request.m_settings && request.m_settings->m_output == kDeviceName;
    // Storage for one block: the pull rule keeps the rest of a block at the front.
    if (!named || m_options.m_periodFrames < 1 ||
        !m_staging.Allocate(request.m_blockFrames, static_cast<std::size_t>(request.m_blockFrames) * kBytesPerFrame)) {
        ReportOutputCannotOpen(request.m_owner);
        return false;
    }
    m_blockFrames = request.m_blockFrames;
    m_sampleRate = request.m_sampleRate;
    m_playedFrames.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopRequested = false;
        m_ended = false;
    }
    try {
        m_thread = std::thread(&MemoryOutput::Run, this);
    } catch (const std::system_error&) {
        m_staging.Release();
        ReportOutputCannotOpen(request.m_owner);
        return false;
    }
    return true;
}

bool MemoryOutput::Stop() {
    if (!m_thread.joinable()) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopRequested = true;
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, m_options.m_stopBound, [this] { return m_ended; })) {
        DebugTrace("Memory output: the render thread did not end within %lld ms\n",
                   static_cast<long long>(m_options.m_stopBound.count()));
        return false;
    }
    lock.unlock();
    m_thread.join();
    m_staging.Release();
    return true;
}

// Render thread. Wakes once per period, or at once when the period is 0, and pulls one period
// into the memory; idles once the memory is full. Allocates nothing; waits only for the stop
// request between periods.
void MemoryOutput::Run() {
    const std::size_t capacity = m_options.m_capacityFrames;
    const auto period = static_cast<std::size_t>(m_options.m_periodFrames);
    for (;;) {
        std::size_t kept = m_playedFrames.load(std::memory_order_relaxed);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (kept >= capacity)
                m_changed.wait(lock, [this] { return m_stopRequested; });
            else if (m_options.m_period.count() > 0)
                m_changed.wait_for(lock, m_options.m_period, [this] { return m_stopRequested; });
            if (m_stopRequested) break;
        }
        const std::size_t frames = std::min(period, capacity - kept);
        m_staging.Pull(reinterpret_cast<std::uint8_t*>(m_played.get() + kept * 2), frames * kBytesPerFrame);
        m_playedFrames.store(kept + frames, std::memory_order_release);
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}
