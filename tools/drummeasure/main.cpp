// drummeasure: prints the measurements of drum sounds in WAV files (16-bit PCM or 32-bit float,
// what vandra-render and Wine's capture write), so a sound can be compared with what its
// instrument should do, and optionally draws its waveform.
//
//   drummeasure [--tsv] [--waveform PICTURE.pgm] FILE.wav...
#include "tools/drummeasure/DrumMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: drummeasure [--tsv] [--waveform PICTURE.pgm] FILE.wav...\n"
    "  prints pitch (50-150 ms), early pitch (first 10 ms), the three strongest peaks, T60,\n"
    "  power centroid (first 200 ms), zero crossings per second, spectral flatness, crest factor\n"
    "  and peak level of each file\n"
    "  --tsv        one tab-separated line per file: file pitch early peak1 peak2 peak3 t60\n"
    "               centroid zcr flatness crest peak\n"
    "  --waveform   draws the (last) file's waveform as a 600 x 120 grey picture\n";

// Minimum and maximum of every column, dark on white, with a grey centre line.
bool WriteWaveform(const std::string& path, const std::vector<double>& x) {
    constexpr int kWidth = 600, kHeight = 120;
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight, 255);
    const int centre = kHeight / 2;
    for (int c = 0; c < kWidth; ++c) pixels[static_cast<size_t>(centre) * kWidth + c] = 200;
    const size_t n = x.size();
    for (int c = 0; c < kWidth && n > 0; ++c) {
        // Each column takes its share of the samples: of 44100, column 0 covers 0 to 72 and column
        // 1 covers 73 to 146. With fewer samples than columns a share can be empty, so the end is
        // pushed at least one past the start; of 300 samples, each then fills two neighbouring
        // columns.
        const size_t begin = n * static_cast<size_t>(c) / kWidth;
        const size_t end = std::max(begin + 1, n * static_cast<size_t>(c + 1) / kWidth);
        // Both start at 0, so a bar reaches the centre line even where the column's samples all
        // have one sign.
        double low = 0.0, high = 0.0;
        for (size_t i = begin; i < end && i < n; ++i) {
            low = std::min(low, x[i]);
            high = std::max(high, x[i]);
        }
        const auto row = [&](double v) {
            // Rows count downwards: 1.0 lands on row 1, -1.0 on row 119. The clamp keeps float
            // samples beyond full scale from being drawn outside the picture.
            return std::clamp(static_cast<int>(std::lround(centre - v * (kHeight / 2 - 1))), 0, kHeight - 1);
        };
        // high has the smaller row number, so the loop starts there; a silent column still gets
        // one dark pixel, on row 60.
        for (int r = row(high); r <= row(low); ++r) pixels[static_cast<size_t>(r) * kWidth + c] = 40;
    }
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << kWidth << ' ' << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

}  // namespace

// Reads the whole command line before measuring, so an unknown option ends with 2 before any file
// is opened. After that the result is 1 if a file could not be read or the picture not written,
// else 0.
int main(int argc, char** argv) {
    bool tsv = false;
    std::string waveform;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tsv") {
            tsv = true;
        } else if (arg == "--waveform" && i + 1 < argc) {
            // The increment keeps the loop from taking the picture's path for a sound file. As the
            // last argument, --waveform has no path to take and is reported below as an unknown
            // option.
            waveform = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "drummeasure: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int status = 0;
    for (const std::string& file : files) {
        MonoSound sound;
        std::string error;
        if (!ReadWaveFile(file, sound, error)) {
            std::fprintf(stderr, "drummeasure: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
            continue;
        }
        const DrumMeasurements m = MeasureDrum(sound);
        // A sound may have fewer than three peaks; zeros fill the gap so that a line keeps its
        // twelve columns.
        const auto peak = [&](size_t k) { return k < m.peaksHz.size() ? m.peaksHz[k] : 0.0; };
        if (tsv) {
            std::printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.3f\t%.0f\t%.0f\t%.4f\t%.1f\t%.1f\n", file.c_str(), m.pitchHz,
                        m.earlyPitchHz, peak(0), peak(1), peak(2), m.t60, m.centroidHz, m.zeroCrossings, m.flatness,
                        m.crestDb, m.peakDb);
        } else {
            std::printf("%s: pitch %.1f Hz, early pitch %.1f Hz, peaks %.0f/%.0f/%.0f Hz, T60 %.3f s, centroid %.0f Hz, "
                        "zero crossings %.0f/s, flatness %.4f, crest %.1f dB, peak %.1f dBFS\n",
                        file.c_str(), m.pitchHz, m.earlyPitchHz, peak(0), peak(1), peak(2), m.t60, m.centroidHz,
                        m.zeroCrossings, m.flatness, m.crestDb, m.peakDb);
        }
        // Comparing addresses, not names, draws the picture once even when the same file is listed
        // twice.
        if (!waveform.empty() && &file == &files.back() && !WriteWaveform(waveform, sound.samples)) {
            std::fprintf(stderr, "drummeasure: cannot write %s\n", waveform.c_str());
            status = 1;
        }
    }
    return status;
}
