#include "engine/WaveFile.h"

#include "engine/WaveCapture.h"
#include "model/Diagnostics.h"
#include "model/FileSystem.h"

#include <cmath>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t kFmtChunkSize = 18;  // PCM format plus a zero extra size, as mmio writes it
constexpr std::uint64_t kHeaderBytes = 12 + (8 + kFmtChunkSize) + 8;

void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void Put16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

// Starts the file in out: the RIFF header, the format chunk and the data chunk's header, with
// room reserved for dataBytes of samples. False when the memory cannot be obtained or the sizes
// do not fit the 32-bit RIFF fields.
bool StartWaveBytes(std::vector<unsigned char>& out, int channels, int bitsPerSample, int sampleRate,
                    std::uint64_t dataBytes) {
    if (kHeaderBytes + dataBytes > 0xFFFFFFFFull) return false;
    try {
        out.clear();
        out.reserve(static_cast<std::size_t>(kHeaderBytes + dataBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto blockAlign = static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    PutTag(out, "RIFF");
    Put32(out, static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, kFmtChunkSize);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(sampleRate));
    Put32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<std::uint16_t>(bitsPerSample));
    Put16(out, 0);  // extra format bytes
    PutTag(out, "data");
    Put32(out, static_cast<std::uint32_t>(dataBytes));
    return true;
}

int SaveWaveBytes(const std::vector<unsigned char>& bytes, const std::filesystem::path& fileName) {
    return WriteFileSafely(fileName, bytes.data(), bytes.size()) ? kWaveOk : kWaveCannotCreate;
}

double FiniteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

// The 16-bit value of one sample: the factor puts the peak at half scale; values the factor would
// push past full scale (a buffer that changed after the peak was taken) are held at full scale.
std::int16_t ToSample16(double x, double factor) {
    double v = std::trunc(FiniteOrZero(x) * factor);
    if (v > 32767.0) v = 32767.0;
    if (v < -32767.0) v = -32767.0;
    return static_cast<std::int16_t>(v);
}

}  // namespace

int WriteWave(const WaveExport& wave, const std::filesystem::path& fileName) {
    const std::uint32_t count = wave.m_samples && wave.m_sampleCount > 0 ? static_cast<std::uint32_t>(wave.m_sampleCount) : 0;
    const bool pcm16 = wave.m_bitsPerSample == 16;
    std::vector<unsigned char> bytes;
    if (!StartWaveBytes(bytes, wave.m_channels, wave.m_bitsPerSample, wave.m_sampleRate,
                        pcm16 ? std::uint64_t(count) * 2 : 0))
        return kWaveNoMemory;
    if (pcm16) {
        double peak = 0.0;
        for (std::uint32_t i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(FiniteOrZero(wave.m_samples[i])));
        // A silent buffer has no finite factor: it is written as zeros.
        const double factor = peak > 0.0 ? 32767.0 / peak * 0.5 : 0.0;
        for (std::uint32_t i = 0; i < count; ++i)
            Put16(bytes, static_cast<std::uint16_t>(ToSample16(wave.m_samples[i], factor)));
    }
    return SaveWaveBytes(bytes, fileName);
}

int WritePcm16Wave(const std::filesystem::path& fileName, int channels, int sampleRate,
                   const std::vector<std::int16_t>& samples) {
    std::vector<unsigned char> bytes;
    if (!StartWaveBytes(bytes, channels, 16, sampleRate, std::uint64_t(samples.size()) * 2)) return kWaveNoMemory;
    for (std::int16_t sample : samples) Put16(bytes, static_cast<std::uint16_t>(sample));
    return SaveWaveBytes(bytes, fileName);
}

int SaveCaptureAsWave(const WaveCapture& capture, const std::filesystem::path& fileName) {
    if (!capture.Exists()) return kWaveOk;
    // Peak and samples come from one copy, so a note still sounding cannot move the peak between
    // the two.
    std::vector<double> samples;
    int result = kWaveNoMemory;
    if (capture.Snapshot(samples)) {
        WaveExport wave;
        wave.m_bitsPerSample = 16;
        wave.m_channels = 1;
        wave.m_sampleRate = kEngineRate;
        wave.m_sampleCount = static_cast<std::int32_t>(samples.size());
        wave.m_samples = samples.data();
        result = WriteWave(wave, fileName);
    }
    // Task-modal, like the kit-file messages: no other file operation can start meanwhile.
    UserMessage message{L"Wave File Save Complete.  (Normalize 0.5)", L"Message Box", MessageIcon::Information,
                        MessageButtons::Ok, nullptr};
    if (result != kWaveOk) {
        message.text = L"Wave File Save Error!!";
        message.icon = MessageIcon::Error;
    }
    message.taskModal = true;
    ShowUserMessage(message);
    return result;
}
