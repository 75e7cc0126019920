// Reads the sound Wine plays (32-bit float stereo at 48000 Hz) from a named pipe that the ALSA
// file device writes into, at the pace of the clock, as a sound card would take it; the pipe
// holds at most a few kilobytes, so an hour of sound never lands on the disk. On SIGTERM or
// SIGINT it prints what it saw:
//   capture-check <fifo>
#include "testsupport/CaptureStats.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: capture-check <fifo>\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = Stop;  // no SA_RESTART: a blocked read returns on the signal
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Opened for reading and writing, so the pipe never reports its end while the program
    // closes and reopens its sound device.
    const int fd = open(argv[1], O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "capture-check: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    constexpr int kRate = 48000;
    constexpr int kChannels = 2;
    constexpr std::size_t kFramesPerRead = 480;  // 10 ms
    std::vector<float> samples(kFramesPerRead * kChannels);
    std::vector<unsigned char> pending;
    CaptureStats stats;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t frames = 0;
    while (!g_stop) {
        unsigned char bytes[kFramesPerRead * kChannels * sizeof(float)];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) continue;  // interrupted: the loop condition decides
        pending.insert(pending.end(), bytes, bytes + n);
        const std::size_t whole = pending.size() / sizeof(float);
        std::memcpy(samples.data(), pending.data(), whole * sizeof(float));
        stats.Feed(samples.data(), whole);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(float)));
        frames = stats.Samples() / kChannels;
        std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / kRate));
    }
    std::printf("capture: %.1f s of sound, %llu non-zero samples, peak %.3f, %llu non-finite samples, longest run of "
                "one non-zero value %llu samples\n",
                static_cast<double>(frames) / kRate, static_cast<unsigned long long>(stats.NonZero()), stats.Peak(),
                static_cast<unsigned long long>(stats.NonFinite()),
                static_cast<unsigned long long>(stats.LongestStuckRun()));
    close(fd);
    return 0;
}
