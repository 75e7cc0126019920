// hitcompare: the drum pattern that the SoundFont check plays, and the hit-by-hit comparison of
// two renders of it (vandra-render's and a sampler's), so a sampler playing the exported kit can
// be held to sounding like Vandra: onset, energy and brightness of every hit, and a closed hat
// cutting the open one.
//
//   hitcompare midi FILE.mid                        writes the pattern (channel 10)
//   hitcompare compare VANDRA.wav SAMPLER.wav GAIN [PLACEMENT_FRAMES]
//                                                    prints every figure; exit 1 when one is out
//
// GAIN is the sampler's own output gain (FluidSynth plays at 0.2), taken out before comparing.
// PLACEMENT_FRAMES: how closely the sampler places a note at its time, when not to the sample.
#include "tools/drummeasure/DrumMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Hit {
    const char* name;
    int note, velocity;
    double time;  // seconds
    bool held;    // false: between two layers' top velocities, printed only
};

// The export under test has 4 layers, rendered at their top velocities 32, 64, 95 and 127: soft,
// middle and loud hits at 32, 64 and 127 are held to Vandra's sound. Between two tops a sampler
// plays the upper top's hit (louder and brighter than Vandra at that velocity, by the format's
// design); 30 and 120 show by how much. First an open hat that a closed hat cuts 125 ms later,
// while nothing else rings; then kick, snare, closed hat, open hat and crash, each hit alone,
// the crash last as it rings longest.
constexpr int kOpenHat = 46, kClosedHat = 42, kChokeVelocity = 64;
constexpr double kChokeAt = 0.25, kChokeDelay = 0.125;
const std::vector<Hit>& Pattern() {
    static const std::vector<Hit> hits = [] {
        std::vector<Hit> h;
        double t = kChokeAt + 1.0;
        const auto add = [&](const char* name, int note, double spacing) {
            for (const int v : {32, 64, 127, 30, 120}) {
                h.push_back({name, note, v, t, v == 32 || v == 64 || v == 127});
                t += spacing;
            }
        };
        add("kick", 35, 1.0);
        add("snare", 38, 1.0);
        add("closed hat", kClosedHat, 0.5);
        add("open hat", kOpenHat, 1.5);
        add("crash", 49, 2.5);
        return h;
    }();
    return hits;
}
double EndOfPattern() { return Pattern().back().time + 2.5; }

// 480 ticks a quarter at 120 bpm: one tick is 1/960 s.
constexpr int kTicksPerSecond = 960;

void VariableLength(std::vector<unsigned char>& out, unsigned value) {
    unsigned char bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n-- > 0) out.push_back(static_cast<unsigned char>(bytes[n] | (n > 0 ? 0x80 : 0)));
}

bool WriteMidi(const std::string& path) {
    struct Event {
        double time;
        int note, velocity;
    };
    std::vector<Event> events = {{kChokeAt, kOpenHat, kChokeVelocity},
                                 {kChokeAt + kChokeDelay, kClosedHat, kChokeVelocity}};
    for (const Hit& h : Pattern()) events.push_back({h.time, h.note, h.velocity});
    // The player's volume control at its top first: Vandra has none, and a SoundFont player
    // attenuates by its default (100 of 127) otherwise, 4.2 dB in FluidSynth.
    std::vector<unsigned char> track = {0x00, 0xB9, 0x07, 0x7F};
    long at = 0;
    for (const Event& e : events) {
        const long tick = std::lround(e.time * kTicksPerSecond);
        VariableLength(track, static_cast<unsigned>(tick - at));
        track.insert(track.end(), {0x99, static_cast<unsigned char>(e.note), static_cast<unsigned char>(e.velocity)});
        VariableLength(track, 48);  // note-off 50 ms later: a drum player ignores it
        track.insert(track.end(), {0x89, static_cast<unsigned char>(e.note), 0});
        at = tick + 48;
    }
    VariableLength(track, static_cast<unsigned>(std::lround(EndOfPattern() * kTicksPerSecond) - at));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const size_t size = track.size();
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

std::vector<double> Segment(const MonoSound& s, double from, double to) {
    const auto index = [&](double t) {
        return std::clamp<size_t>(static_cast<size_t>(std::max(0.0, t) * s.rate), 0, s.samples.size());
    };
    return {s.samples.begin() + static_cast<std::ptrdiff_t>(index(from)),
            s.samples.begin() + static_cast<std::ptrdiff_t>(index(to))};
}

double Energy(const std::vector<double>& x, size_t from = 0) {
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i) e += x[i] * x[i];
    return e;
}

// The first sample at a tenth (-20 dB) of the segment's peak: what rings on from an earlier hit
// stays below it.
double OnsetSeconds(const std::vector<double>& x, int rate) {
    double peak = 0.0;
    for (const double v : x) peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < x.size(); ++i)
        if (peak > 0.0 && std::fabs(x[i]) >= 0.1 * peak) return static_cast<double>(i) / rate;
    return -1.0;
}

double Db(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -999.0; }

struct HitFigures {
    double onsetA = -1, onsetB = -1, db = 0, centroidA = 0, centroidB = 0;
    bool sampled = false;  // the sampler's hit was found (its onset may be before the note's time)
};

// A player starts a note at the start of one of its processing blocks, 64 frames (1.45 ms at
// 44100 Hz) in FluidSynth, and a block later it is heard: its own lag, taken as the median of
// every hit's, is taken out of the onsets, and must itself stay under two such blocks.
constexpr double kPlayerLagLimitMs = 2 * 64 * 1000.0 / 44100.0;
constexpr double kOnsetLimitMs = 1.0;

// coarseFrames > 0: the player places a note only to within that many frames of its time,
// earlier or later (DrumGizmo's command line playing a MIDI file, whose notes start on its own
// processing grid): each hit is looked for that much earlier too, its lag and every onset are held
// to that placement instead of 1 ms, and the hits' sound is compared from each one's own onset.
int Compare(const std::string& vandraPath, const std::string& samplerPath, double gain, int coarseFrames) {
    MonoSound vandra, sampler;
    std::string error;
    if (!ReadWaveFile(vandraPath, vandra, error) || !ReadWaveFile(samplerPath, sampler, error)) {
        std::printf("FAIL: %s\n", error.c_str());
        return 1;
    }
    if (vandra.rate != sampler.rate || !(gain > 0.0) || coarseFrames < 0) {
        std::printf("FAIL: rates %d and %d, gain %g, placement %d frames\n", vandra.rate, sampler.rate, gain, coarseFrames);
        return 1;
    }
    const double placementMs = coarseFrames * 1000.0 / sampler.rate;
    const double onsetLimitMs = coarseFrames > 0 ? placementMs : kOnsetLimitMs;
    if (coarseFrames > 0)
        std::printf("the sampler places notes to within %d frames (%.2f ms): onsets and its lag are held to that\n",
                    coarseFrames, placementMs);
    for (double& v : sampler.samples) v /= gain;
    bool ok = true;
    constexpr double kBefore = 0.02, kWindow = 0.4;
    // Searched from two placements early: the grid's own offset comes on top of a note's rounding.
    const double early = 2.0 * placementMs / 1000.0;
    std::vector<HitFigures> figures;
    std::vector<double> lags;
    for (const Hit& h : Pattern()) {
        HitFigures f;
        const std::vector<double> a = Segment(vandra, h.time - kBefore, h.time + kWindow);
        const std::vector<double> b = Segment(sampler, h.time - kBefore - early, h.time + kWindow);
        f.onsetA = OnsetSeconds(a, vandra.rate);
        const double found = OnsetSeconds(b, sampler.rate);
        f.onsetB = found - early;
        // A hit already sounding where the search starts came earlier than it looks for.
        if (f.onsetA >= 0.0 && found >= 0.0 && (coarseFrames == 0 || found > 0.0)) {
            const double fromA = h.time - kBefore + f.onsetA, fromB = h.time - kBefore + f.onsetB;
            // A sampler's hit placed earlier is measured over the same length after its onset.
            const double toB = coarseFrames > 0 ? fromB + (h.time + kWindow - fromA) : h.time + kWindow;
            f.db = coarseFrames > 0 ? Db(Energy(Segment(sampler, fromB, toB)) / Energy(Segment(vandra, fromA, h.time + kWindow)))
                                    : Db(Energy(b) / Energy(a));
            f.centroidA = CentroidHz(Segment(vandra, fromA, h.time + kWindow), vandra.rate);
            f.centroidB = CentroidHz(Segment(sampler, fromB, toB), sampler.rate);
            lags.push_back((f.onsetB - f.onsetA) * 1000.0);
            f.sampled = true;
        }
        figures.push_back(f);
    }
    if (lags.empty()) {
        std::printf("FAIL: no hit sounds in both\n");
        return 1;
    }
    std::sort(lags.begin(), lags.end());
    const double lag = lags[lags.size() / 2];
    const bool lagGood = coarseFrames > 0 ? std::fabs(lag) <= placementMs : lag >= 0.0 && lag <= kPlayerLagLimitMs;
    std::printf("player lag (median onset difference): %.2f ms%s\n", lag, lagGood ? "" : "  FAIL");
    ok = lagGood;
    std::printf("%-10s %3s %10s %8s %7s %9s %9s %7s\n", "hit", "vel", "onset ms", "diff ms", "dB", "centroid",
                "sampler", "diff %");
    for (size_t i = 0; i < Pattern().size(); ++i) {
        const Hit& h = Pattern()[i];
        const HitFigures& f = figures[i];
        if (f.onsetA < 0.0 || !f.sampled) {
            std::printf("FAIL: %s at %d is silent (%s)\n", h.name, h.velocity, f.onsetA < 0.0 ? "Vandra" : "sampler");
            ok = false;
            continue;
        }
        const double onsetDiff = (f.onsetB - f.onsetA) * 1000.0 - lag;
        const double centroidDiff = 100.0 * (f.centroidB - f.centroidA) / f.centroidA;
        const bool good = std::fabs(onsetDiff) <= onsetLimitMs && std::fabs(f.db) <= 1.5 && std::fabs(centroidDiff) <= 10.0;
        std::printf("%-10s %3d %10.2f %8.2f %7.2f %9.0f %9.0f %7.1f%s\n", h.name, h.velocity,
                    (h.time - kBefore + f.onsetA) * 1000.0, onsetDiff, f.db, f.centroidA, f.centroidB, centroidDiff,
                    !h.held ? "  (between layer tops: shown)" : good ? "" : "  FAIL");
        if (h.held) ok = ok && good;
    }
    // The choke: 80 to 120 ms after the closed hat, what is left against the open hat ringing
    // alone at the same time after its onset (the pattern's open hat at the same velocity). A
    // SoundFont player ends a voice its exclusive class cuts with its own release, not the file's
    // (FluidSynth: about 100 dB in 0.9 s, where Vandra is silent within 60 ms), so the cut is
    // held to half the amplitude of ringing on, not to Vandra's silence.
    const auto alone = std::find_if(Pattern().begin(), Pattern().end(),
                                    [](const Hit& h) { return h.note == kOpenHat && h.velocity == kChokeVelocity; });
    const double from = kChokeDelay + 0.08, to = kChokeDelay + 0.12;
    const auto left = [&](const MonoSound& s) {
        return Db(Energy(Segment(s, kChokeAt + from, kChokeAt + to)) /
                  Energy(Segment(s, alone->time + from, alone->time + to)));
    };
    const double cutSampler = left(sampler), cutVandra = left(vandra);
    const bool choked = cutSampler <= -6.0;
    std::printf("choke: 80-120 ms after the closed hat the open hat is %.1f dB from ringing alone in the "
                "sampler (at most -6), %.1f dB in Vandra%s\n",
                cutSampler, cutVandra, choked ? "" : "  FAIL");
    return ok && choked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "midi" && argc == 3) return WriteMidi(argv[2]) ? 0 : 1;
    if (mode == "compare" && (argc == 5 || argc == 6))
        return Compare(argv[2], argv[3], std::atof(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0);
    std::fprintf(stderr, "usage: hitcompare midi FILE.mid | compare VANDRA.wav SAMPLER.wav GAIN [PLACEMENT_FRAMES]\n");
    return 2;
}
