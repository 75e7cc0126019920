// Reads the sound Wine plays (32-bit float stereo at 48000 Hz) from a named pipe that the ALSA
// file device writes into, at the pace of the clock, as a sound card would take it; the pipe
// holds at most a few kilobytes, so an hour of sound never lands on the disk. On SIGTERM or
// SIGINT it prints what it saw, dropouts inside sounding notes included; with a second argument
// it also keeps everything it read in that file (raw 32-bit float stereo at 48000 Hz):
//   capture-check <fifo> [copy.raw]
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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: capture-check <fifo> [copy.raw]\n");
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
    std::FILE* copy = argc == 3 ? std::fopen(argv[2], "wb") : nullptr;
    if (argc == 3 && !copy) {
        std::fprintf(stderr, "capture-check: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    constexpr int kRate = 48000;
    constexpr int kChannels = 2;
    constexpr std::size_t kFramesPerRead = 480;  // 10 ms
    std::vector<float> samples(kFramesPerRead * kChannels);
    std::vector<unsigned char> pending;
    CaptureStats stats;
    // The clock the reading keeps to. When the pipe had nothing to give for a while (the program
    // not started yet, its device closed and opened again) the clock starts again from now, as a
    // sound card starts a new stream, instead of taking what piled up faster than it plays.
    auto start = std::chrono::steady_clock::now();
    std::uint64_t frames = 0;
    while (!g_stop) {
        unsigned char bytes[kFramesPerRead * kChannels * sizeof(float)];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) continue;  // interrupted: the loop condition decides
        if (copy) std::fwrite(bytes, 1, static_cast<std::size_t>(n), copy);
        pending.insert(pending.end(), bytes, bytes + n);
        const std::size_t whole = pending.size() / sizeof(float);
        std::memcpy(samples.data(), pending.data(), whole * sizeof(float));
        stats.Feed(samples.data(), whole);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole * sizeof(float)));
        frames = stats.Samples() / kChannels;
        const auto due = start + std::chrono::microseconds(frames * 1000000 / kRate);
        const auto now = std::chrono::steady_clock::now();
        if (now > due + std::chrono::milliseconds(100)) start += now - due;
        std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / kRate));
    }
    std::printf("capture: %.1f s of sound, %llu non-zero samples, peak %.3f, %llu non-finite samples, longest run of "
                "one non-zero value %llu samples\n",
                static_cast<double>(frames) / kRate, static_cast<unsigned long long>(stats.NonZero()), stats.Peak(),
                static_cast<unsigned long long>(stats.NonFinite()),
                static_cast<unsigned long long>(stats.LongestStuckRun()));
    std::printf("capture: %llu dropouts (runs of %llu to %llu zero frames inside sound), longest %llu frames; %llu "
                "sample-to-sample jumps above %.1f; %llu sounds after silences\n",
                static_cast<unsigned long long>(stats.Dropouts()),
                static_cast<unsigned long long>(CaptureStats::kDropoutMinFrames),
                static_cast<unsigned long long>(CaptureStats::kDropoutMaxFrames),
                static_cast<unsigned long long>(stats.LongestDropout()), static_cast<unsigned long long>(stats.Jumps()),
                static_cast<double>(CaptureStats::kJumpLimit), static_cast<unsigned long long>(stats.Sounds()));
    for (std::size_t i = 0; i < stats.RecordedCount(); ++i) {
        const CaptureStats::Dropout& d = stats.RecordedDropouts()[i];
        std::printf("capture: dropout at %.3f s: %llu frames, %.1f ms into the sound\n",
                    static_cast<double>(d.startFrame) / kRate, static_cast<unsigned long long>(d.frames),
                    1000.0 * static_cast<double>(d.intoSound) / kRate);
    }
    if (copy) std::fclose(copy);
    close(fd);
    return 0;
}
