// What the export tests read back: the 24-bit WAV files the export writes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reads an exported WAV file back into doubles and finds its peak, so that tests can compare the
// file on disk with what the export reported.
struct Wave24 {
    int channels = 0, rate = 0, bits = 0;
    std::vector<double> samples;  // interleaved, -1..1
};

// Samples are appended, so pass a fresh Wave24. After false its header fields may already be set.
inline bool ReadWave24(const std::filesystem::path& path, Wave24& wave) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The fixed offsets need a 16-byte fmt chunk with the data chunk right behind it; the size
    // check keeps every header read inside the buffer.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ")
        return false;
    const auto u16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return static_cast<std::uint32_t>(u16(at) | (u16(at + 2) << 16)); };
    wave.channels = u16(22);
    wave.rate = static_cast<int>(u32(24));
    wave.bits = u16(34);
    if (std::string(b.begin() + 36, b.begin() + 40) != "data") return false;
    const std::uint32_t bytes = u32(40);
    if (44 + static_cast<size_t>(bytes) > b.size() || wave.bits != 24) return false;
    for (size_t at = 44; at + 3 <= 44 + static_cast<size_t>(bytes); at += 3) {
        std::int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
        // Sign extension from bit 23: FF FF FF reads as 0xFFFFFF, and less 0x1000000 that is -1.
        if (v & 0x800000) v -= 0x1000000;
        wave.samples.push_back(v / 8388607.0);
    }
    return true;
}

inline double PeakOf(const std::vector<double>& samples) {
    double peak = 0.0;
    for (const double s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

