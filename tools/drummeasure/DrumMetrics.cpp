/*
 * Turns the bytes of a WAV file into one channel of doubles and derives pitch, decay, brightness,
 * noisiness and level figures from it. ParseWave fills a MonoSound; MeasureDrum cuts it at the
 * onset and hands the same trimmed samples to the measuring functions, which share no state and
 * can also be called alone. The spectral ones go through PowerSpectrum, while T60 and crest factor
 * both read the energy decay curve. Where there is nothing to measure, most results fall back to
 * 0, so a 0 can mean "not found".
 */
#include "tools/drummeasure/DrumMetrics.h"

#include "engine/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::uint32_t Read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Gives 1 for n = 0 and n itself when it already is a power of two: 5 becomes 8, 8 stays 8.
size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Power spectrum (bins 0..size/2) of the given samples, zero-padded to size (a power of two).
std::vector<double> PowerSpectrum(const std::vector<double>& segment, size_t size) {
    std::vector<double> re(size, 0.0), im(size, 0.0);
    // A segment longer than size is cut off here, so callers choose size at least as large as the
    // segment.
    std::copy(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(std::min(segment.size(), size)), re.begin());
    ForwardFft(re, im);
    std::vector<double> power(size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = re[k] * re[k] + im[k] * im[k];
    return power;
}

// The window fades both ends to zero, so that the cut edges do not smear energy across the
// spectrum. The range is clipped to the sound; one starting past its end gives an empty result.
std::vector<double> HannSegment(const std::vector<double>& x, size_t begin, size_t end) {
    end = std::min(end, x.size());
    if (begin >= end) return {};
    const size_t n = end - begin;
    std::vector<double> segment(n);
    for (size_t i = 0; i < n; ++i) {
        // A single sample gets weight 1, because n - 1 would be a division by zero.
        const double w = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1)) : 1.0;
        segment[i] = x[begin + i] * w;
    }
    return segment;
}

// Zero-padding to this length makes the bins narrow even for a short window: 44100 / 65536 is
// about 0.67 Hz. It does not separate tones that the window itself is too short to resolve.
constexpr size_t kPitchFftSize = 65536;

// Peak bin refined by a parabola through the log magnitudes of its neighbours, in bins.
double RefinedBin(const std::vector<double>& power, size_t k) {
    if (k == 0 || k + 1 >= power.size()) return static_cast<double>(k);
    // Keeps the logarithm finite for a bin with no power.
    const double tiny = 1e-300;
    const double a = std::log(power[k - 1] + tiny), b = std::log(power[k] + tiny), c = std::log(power[k + 1] + tiny);
    const double denominator = a - 2.0 * b + c;
    // At a true peak the parabola opens downwards and the denominator is negative; otherwise the
    // bin stays unrefined. With logs 0, 2, 1 the denominator is -3 and the shift 0.5 * (0 - 1) /
    // -3 = +0.17, towards the stronger neighbour.
    if (denominator >= 0.0) return static_cast<double>(k);
    return static_cast<double>(k) + 0.5 * (a - c) / denominator;
}

std::vector<double> PitchSpectrum(const std::vector<double>& x, int rate, double from, double to) {
    const auto begin = static_cast<size_t>(std::max(0.0, from * rate));
    const auto end = static_cast<size_t>(std::max(0.0, to * rate));
    const std::vector<double> segment = HannSegment(x, begin, end);
    if (segment.empty()) return {};
    return PowerSpectrum(segment, std::max(kPitchFftSize, NextPowerOfTwo(segment.size())));
}

}  // namespace

// Walks the RIFF chunks and stops at the first data chunk, so the format chunk has to come before
// it. Use sound only after a true result: a failure further on can leave the new rate already
// stored.
bool ParseWave(const std::vector<unsigned char>& bytes, MonoSound& sound, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        const std::uint32_t size = Read32(chunk + 4);
        const size_t body = pos + 8;
        // Since body never exceeds the file size here, the subtraction cannot wrap, whereas adding
        // an untested size to body could where size_t has 32 bits.
        if (size > bytes.size() - body) {
            error = "chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = Read16(chunk + 8);
            channels = Read16(chunk + 10);
            sound.rate = static_cast<int>(Read32(chunk + 12));
            bits = Read16(chunk + 22);
            // The extensible format keeps its real code in the sub-format, 24 bytes into the chunk
            // body, hence chunk + 32. The size test makes sure those bytes belong to the chunk.
            if (format == 0xFFFE && size >= 40) format = Read16(chunk + 32);  // the sub-format's first word
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat || channels < 1 || sound.rate <= 0) {
                error = "no usable format before the data";
                return false;
            }
            const bool pcm16 = format == 1 && bits == 16;
            const bool float32 = format == 3 && bits == 32;
            if (!pcm16 && !float32) {
                error = "only 16-bit PCM and 32-bit float samples are read";
                return false;
            }
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // Integer division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2
            // frames of 4 bytes.
            const size_t frames = size / frameBytes;
            sound.samples.assign(frames, 0.0);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c) {
                    const unsigned char* p = bytes.data() + body + f * frameBytes + static_cast<size_t>(c) * (bits / 8);
                    if (pcm16) {
                        // The cast restores the sign: 0x8000 becomes -32768 and so exactly -1.0,
                        // while the largest positive value stays just below 1.0.
                        sum += static_cast<std::int16_t>(Read16(p)) / 32768.0;
                    } else {
                        const std::uint32_t word = Read32(p);
                        float value;
                        // Copying the bits reinterprets the word as a float without breaking the
                        // aliasing rules.
                        std::memcpy(&value, &word, sizeof value);
                        sum += value;
                    }
                }
                // The mean keeps the level of identical channels unchanged; channels of opposite
                // sign cancel out.
                sound.samples[f] = sum / channels;
            }
            return true;
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: after a
        // 5-byte body the next chunk starts 6 bytes on.
        pos = body + size + (size & 1u);
    }
    error = "no data chunk";
    return false;
}

bool ReadWaveFile(const std::string& path, MonoSound& sound, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseWave(bytes, sound, error);
}

// Index of the first sample within 40 dB of the peak. The threshold follows the peak, so the
// sound's overall level does not matter. Silence and an empty sound give 0.
std::size_t SoundOnset(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    if (peak == 0.0) return 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= 0.01 * peak) return i;
    return 0;
}

double PitchHz(const std::vector<double>& x, int rate, double from, double to) {
    const std::vector<double> peaks = SpectralPeaksHz(x, rate, from, to, 1);
    return peaks.empty() ? 0.0 : peaks.front();
}

// Returns at most count frequencies, ordered by strength and not by pitch, and an empty list if
// the window lies beyond the sound.
std::vector<double> SpectralPeaksHz(const std::vector<double>& x, int rate, double from, double to, int count,
                                    double minimumSpacing) {
    const std::vector<double> power = PitchSpectrum(x, rate, from, to);
    if (power.size() < 3) return {};
    // Recovers the FFT length from the number of bins: 32769 bins mean (32769 - 1) * 2 = 65536.
    const double binHz = static_cast<double>(rate) / static_cast<double>((power.size() - 1) * 2);
    // Bins below 20 Hz are left out, which keeps a constant offset or slow drift from passing as a
    // pitch.
    const auto lowest = static_cast<size_t>(std::ceil(20.0 / binHz));
    std::vector<size_t> maxima;
    for (size_t k = std::max<size_t>(lowest, 1); k + 1 < power.size(); ++k)
        if (power[k] > 0.0 && power[k] >= power[k - 1] && power[k] > power[k + 1]) maxima.push_back(k);
    // Strongest first, because the spacing test below compares a candidate with the peaks already
    // accepted; in another order a weak side peak could displace the main one.
    std::sort(maxima.begin(), maxima.end(), [&](size_t a, size_t b) { return power[a] > power[b]; });
    std::vector<double> peaks;
    for (size_t k : maxima) {
        if (static_cast<int>(peaks.size()) >= count) break;
        const double f = RefinedBin(power, k) * binHz;
        const bool nearStronger = std::any_of(peaks.begin(), peaks.end(), [&](double p) { return std::fabs(p - f) < minimumSpacing; });
        if (!nearStronger) peaks.push_back(f);
    }
    return peaks;
}

// Estimates the pitch from zero crossings instead of a spectrum, so that a very short stretch is
// enough. Fewer than two crossings give 0.
double EarlyPitchHz(const std::vector<double>& x, int rate, double seconds) {
    const size_t end = std::min(x.size(), static_cast<size_t>(seconds * rate));
    // A 1 ms moving average first: a noise click on top of the tone would add crossings of its own.
    const auto width = std::max<size_t>(1, static_cast<size_t>(rate) / 1000);
    std::vector<double> smooth(end, 0.0);
    double sum = 0.0;
    for (size_t i = 0; i < end; ++i) {
        sum += x[i];
        if (i >= width) sum -= x[i - width];
        smooth[i] = sum / static_cast<double>(width);
    }
    std::vector<double> crossings;
    // Starts at width because smooth[width - 1] is the first average over a full window.
    for (size_t i = width; i < end; ++i) {
        const bool up = smooth[i - 1] < 0.0 && smooth[i] >= 0.0;
        const bool down = smooth[i - 1] >= 0.0 && smooth[i] < 0.0;
        // Places the crossing between the two samples by linear interpolation: from -0.2 to 0.6 it
        // lies 0.25 of a sample after i - 1. The signs differ, so the divisor is not zero.
        if (up || down) crossings.push_back(static_cast<double>(i - 1) + smooth[i - 1] / (smooth[i - 1] - smooth[i]));
    }
    if (crossings.size() < 2) return 0.0;
    const double span = (crossings.back() - crossings.front()) / rate;
    // Neighbouring crossings are half a period apart: 5 crossings spanning 0.02 s make 4 half
    // periods, hence 4 / 0.04 = 100 Hz.
    return static_cast<double>(crossings.size() - 1) / (2.0 * span);
}

// Entry i is the energy from sample i to the end, relative to the total. Summing backwards gives a
// curve that starts at 0 dB and never rises, however much the waveform oscillates. Samples {1, 1}
// give 0 and about -3 dB; trailing silence gives minus infinity.
std::vector<double> EnergyDecayDb(const std::vector<double>& x) {
    std::vector<double> decay(x.size(), -std::numeric_limits<double>::infinity());
    double sum = 0.0;
    for (size_t i = x.size(); i-- > 0;) {
        sum += x[i] * x[i];
        decay[i] = sum;
    }
    const double total = x.empty() ? 0.0 : decay[0];
    for (double& d : decay) d = total > 0.0 && d > 0.0 ? 10.0 * std::log10(d / total) : -std::numeric_limits<double>::infinity();
    return decay;
}

namespace {

// First index where the decay curve has fallen to the level (dB), interpolated between samples;
// -1 when it never does.
double DecayTime(const std::vector<double>& decay, double level) {
    for (size_t i = 0; i < decay.size(); ++i) {
        if (decay[i] <= level) {
            // There is no earlier point at index 0, and minus infinity cannot be interpolated, so
            // the index itself is returned.
            if (i == 0 || !std::isfinite(decay[i])) return static_cast<double>(i);
            const double a = decay[i - 1], b = decay[i];
            // The previous value lies above the level, so a - b is positive. From -4 to -6 dB, the
            // level -5 falls half a sample after i - 1.
            return static_cast<double>(i - 1) + (a - level) / (a - b);
        }
    }
    return -1.0;
}

}  // namespace

// Measures the 20 dB between -5 and -25 dB and extends them to 60 dB, leaving out the attack and
// the faint tail. If those levels lie 0.2 s apart, the result is 0.6 s.
double T60Seconds(const std::vector<double>& x, int rate) {
    const std::vector<double> decay = EnergyDecayDb(x);
    const double t5 = DecayTime(decay, -5.0), t25 = DecayTime(decay, -25.0);
    if (t5 < 0.0 || t25 < 0.0) return 0.0;
    return 3.0 * (t25 - t5) / rate;
}

double CentroidHz(const std::vector<double>& x, int rate, double seconds) {
    const size_t n = std::min(x.size(), static_cast<size_t>(seconds * rate));
    if (n < 2) return 0.0;
    std::vector<double> segment(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    // Only the last tenth is faded, reaching zero at the final sample. The cut therefore adds no
    // false high frequencies, and the attack at the start keeps its full weight.
    const size_t taper = std::max<size_t>(1, n / 10);
    for (size_t i = 0; i < taper; ++i) {
        const double u = static_cast<double>(i + 1) / static_cast<double>(taper);
        segment[n - taper + i] *= 0.5 + 0.5 * std::cos(kPi * u);
    }
    const size_t size = NextPowerOfTwo(2 * n);
    const std::vector<double> power = PowerSpectrum(segment, size);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        weighted += static_cast<double>(k) * power[k];
        total += power[k];
    }
    // The power-weighted mean is a bin number; rate / size converts it to Hz.
    return total > 0.0 ? weighted / total * rate / static_cast<double>(size) : 0.0;
}

// Counts sign changes in 10 ms frames and divides by the duration of the frames used. Both
// directions count, so a steady tone gives about twice its frequency.
double ZeroCrossingsPerSecond(const std::vector<double>& x, int rate) {
    const size_t frame = static_cast<size_t>(rate) / 100;
    if (frame == 0 || x.size() < frame) return 0.0;
    const size_t frames = x.size() / frame;
    std::vector<double> energy(frames, 0.0);
    for (size_t f = 0; f < frames; ++f)
        for (size_t i = 0; i < frame; ++i) energy[f] += x[f * frame + i] * x[f * frame + i];
    const double loudest = *std::max_element(energy.begin(), energy.end());
    if (loudest <= 0.0) return 0.0;
    size_t crossings = 0, used = 0;
    for (size_t f = 0; f < frames; ++f) {
        // Frames more than 30 dB below the loudest are skipped, so neither their crossings nor
        // their time dilute the rate. The loudest frame itself passes, which keeps used above
        // zero.
        if (energy[f] < loudest * 1e-3) continue;
        ++used;
        for (size_t i = f * frame + 1; i < (f + 1) * frame; ++i)
            if ((x[i - 1] < 0.0) != (x[i] < 0.0)) ++crossings;
    }
    return static_cast<double>(crossings) / (static_cast<double>(used * frame) / rate);
}

// Geometric mean of the band powers divided by their arithmetic mean: near 1 when the bands are
// equally strong, near 0 when a few dominate. Sounds shorter than one 2048-sample frame give 0.
double SpectralFlatness(const std::vector<double>& x, int rate) {
    constexpr size_t kFrame = 2048;
    constexpr size_t kBand = 16;
    const size_t frames = x.size() / kFrame;
    if (frames == 0) return 0.0;
    std::vector<double> energy(frames, 0.0);
    for (size_t f = 0; f < frames; ++f)
        for (size_t i = 0; i < kFrame; ++i) energy[f] += x[f * kFrame + i] * x[f * kFrame + i];
    const double loudest = *std::max_element(energy.begin(), energy.end());
    if (loudest <= 0.0) return 0.0;
    const double binHz = static_cast<double>(rate) / kFrame;
    const auto first = static_cast<size_t>(std::ceil(50.0 / binHz));
    const auto last = std::min(kFrame / 2, static_cast<size_t>(16000.0 / binHz));
    std::vector<double> values;
    for (size_t f = 0; f < frames; ++f) {
        if (energy[f] < loudest * 1e-3) continue;
        const std::vector<double> power = PowerSpectrum(HannSegment(x, f * kFrame, (f + 1) * kFrame), kFrame);
        double logSum = 0.0, sum = 0.0;
        size_t bands = 0;
        // Only whole bands are used. At 44100 Hz, first is 3 and last is 743, which makes 46 bands
        // ending at bin 738.
        for (size_t k = first; k + kBand <= last + 1; k += kBand) {
            double band = 0.0;
            for (size_t j = 0; j < kBand; ++j) band += power[k + j];
            // Averaging 16 bins evens out the random scatter between single noise bins, and the
            // small floor keeps the logarithm finite for an empty band.
            band = band / kBand + 1e-30;
            logSum += std::log(band);
            sum += band;
            ++bands;
        }
        if (bands == 0 || sum <= 0.0) continue;
        values.push_back(std::exp(logSum / static_cast<double>(bands)) / (sum / static_cast<double>(bands)));
    }
    if (values.empty()) return 0.0;
    // The median keeps one unusual frame, such as the attack, from shifting the result.
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

// Peak over RMS, taken up to the point where the decay curve reaches -25 dB. A long quiet tail
// would otherwise lower the RMS and make the figure depend on the length of the recording.
double CrestFactorDb(const std::vector<double>& x) {
    const std::vector<double> decay = EnergyDecayDb(x);
    const double t25 = DecayTime(decay, -25.0);
    const size_t end = t25 < 0.0 ? x.size() : std::max<size_t>(1, static_cast<size_t>(std::ceil(t25)));
    double peak = 0.0, energy = 0.0;
    for (size_t i = 0; i < end && i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        energy += x[i] * x[i];
    }
    if (energy <= 0.0) return 0.0;
    return 20.0 * std::log10(peak / std::sqrt(energy / static_cast<double>(end)));
}

// Relative to an amplitude of 1.0, so 0.5 gives about -6 dB. Silence gives minus infinity here,
// not 0, since 0 dB is a valid peak.
double PeakDb(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

DrumMeasurements MeasureDrum(const MonoSound& sound) {
    const size_t onset = SoundOnset(sound.samples);
    // Cutting at the onset makes the time windows below count from the hit, whatever silence
    // precedes it in the file.
    const std::vector<double> x(sound.samples.begin() + static_cast<std::ptrdiff_t>(onset), sound.samples.end());
    DrumMeasurements m;
    m.pitchHz = PitchHz(x, sound.rate);
    m.earlyPitchHz = EarlyPitchHz(x, sound.rate);
    // Up to three peaks from 50 to 150 ms after the onset; the list is shorter when fewer are
    // found.
    m.peaksHz = SpectralPeaksHz(x, sound.rate, 0.05, 0.15, 3);
    m.t60 = T60Seconds(x, sound.rate);
    m.centroidHz = CentroidHz(x, sound.rate);
    m.zeroCrossings = ZeroCrossingsPerSecond(x, sound.rate);
    m.flatness = SpectralFlatness(x, sound.rate);
    m.crestDb = CrestFactorDb(x);
    m.peakDb = PeakDb(x);
    return m;
}
