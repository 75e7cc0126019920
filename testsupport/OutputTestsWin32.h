// What the tests of the Windows output paths share: the file Wine's sound goes to, a test tone
// that can be held inside its render call, and a window to own the paths' messages. Windows test
// programs only.
#pragma once

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Where the ALSA file device of the test prefix writes what Wine plays (see tools/wine-run.sh);
// empty outside it.
inline std::string CapturedSoundPath() {
    if (const char* out = std::getenv("VANDRA_AUDIO_OUT")) return std::string("Z:") + out;
    if (const char* root = std::getenv("VANDRA_WINE_ROOT")) return std::string("Z:") + root + "/audio.raw";
    return {};
}

// A 441 Hz sine at half of full scale (100 frames a period at 44100 Hz); can be held at its
// next call until released.
struct SineSource {
    int phase = 0;
    std::atomic<HANDLE> gate{nullptr};  // when set, the render call waits for it
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<SineSource*>(context);
        if (HANDLE gate = self->gate.load()) WaitForSingleObject(gate, INFINITE);
        for (int i = 0; i < frames; ++i, self->phase = (self->phase + 1) % 100) {
            auto sample = static_cast<std::int16_t>(16384 * std::sin(2 * 3.14159265358979323846 * self->phase / 100));
            destination[2 * i] = destination[2 * i + 1] = sample;
        }
        return frames;
    }
};

inline HWND MakeOwnerWindow() {
    return CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}
