// An output path without a sound card: its render thread pulls sound through the staging buffer
// like a device would, in device-sized periods, and keeps what it played in memory. It serves
// tests and headless runs, and keeps the same contract as the device paths, bounded stop and
// late thread included.
#pragma once

#include "audio/OutputBackend.h"
#include "audio/StagingBuffer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class MemoryOutput : public OutputBackend {
public:
    static constexpr const wchar_t* kDeviceName = L"Memory";

    struct Options {
        std::size_t m_capacityFrames = 44100;  // frames kept; when they are full the thread idles
        int m_periodFrames = 441;              // frames the "device" takes per wake-up
        std::chrono::milliseconds m_period{0};  // pause between wake-ups; 0 pulls as fast as it can
        std::chrono::milliseconds m_stopBound{2000};
    };

    explicit MemoryOutput(StagingBuffer& staging) : MemoryOutput(staging, Options{}) {}
    MemoryOutput(StagingBuffer& staging, Options options);
    // Waits for the thread without a bound: an instance must outlive its late thread.
    ~MemoryOutput() override;
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    // GUI thread: the OutputBackend contract. The one device is "Memory".
    std::vector<std::wstring> ListDevices() override { return {kDeviceName}; }
    bool Start(const OutputRequest& request) override;
    bool Stop() override;
    bool IsRunning() const override { return m_thread.joinable(); }

    // GUI thread, after Stop returned true (or while running, for a glance at the count):
    // interleaved 16-bit stereo frames played by the last run, at most the capacity.
    std::size_t PlayedFrames() const { return m_playedFrames.load(std::memory_order_acquire); }
    const std::int16_t* Played() const { return m_played.get(); }
    // What the last successful Start was asked for.
    int BlockFrames() const { return m_blockFrames; }
    int SampleRate() const { return m_sampleRate; }

private:
    void Run();  // the render thread

    StagingBuffer& m_staging;
    const Options m_options;
    std::unique_ptr<std::int16_t[]> m_played;  // capacity × 2 samples, allocated once
    std::atomic<std::size_t> m_playedFrames{0};
    int m_blockFrames = 0;
    int m_sampleRate = 0;

    std::thread m_thread;
    std::mutex m_mutex;               // guards the two flags below and the condition
    std::condition_variable m_changed;
    bool m_stopRequested = false;
    bool m_ended = false;
};
