// Measurements of a rendered drum sound: pitch, decay time, brightness, noisiness and peakiness.
// Every function takes a mono signal that starts where the sound starts (see SoundOnset) and
// its sample rate. Portable; any thread (each call works on its own data).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A WAV file mixed down to one channel (the mean of its channels), samples in -1..1.
struct MonoSound {
    std::vector<double> samples;
    int rate = 0;
};

// Reads 16-bit PCM or 32-bit float WAV files (also in the extensible format, as Wine writes them).
// False with a reason in error for anything else.
bool ReadWaveFile(const std::string& path, MonoSound& sound, std::string& error);
bool ParseWave(const std::vector<unsigned char>& bytes, MonoSound& sound, std::string& error);

// Index of the first sample whose magnitude reaches 1 % (-40 dB) of the peak; 0 for silence.
std::size_t SoundOnset(const std::vector<double>& x);

// Strongest frequency of the Hann-windowed segment [from, to) seconds, zero-padded to 65536
// samples, refined by a parabola through the log magnitudes around the peak bin. Frequencies
// below 20 Hz are not considered. 0 when the segment is empty or silent.
double PitchHz(const std::vector<double>& x, int rate, double from = 0.05, double to = 0.15);

// The count strongest local maxima of the same spectrum, strongest first, each refined as in
// PitchHz; maxima closer than minimumSpacing Hz to a stronger one are skipped.
std::vector<double> SpectralPeaksHz(const std::vector<double>& x, int rate, double from, double to, int count,
                                    double minimumSpacing = 30.0);

// Pitch of the first seconds from the spacing of the zero crossings (half periods): what the
// ear hears of a fast pitch drop at the attack, where a spectrum has too few periods to resolve.
// The signal is smoothed over 1 ms first, so a noise click does not count. 0 with fewer than two
// crossings.
double EarlyPitchHz(const std::vector<double>& x, int rate, double seconds = 0.01);

// Schroeder energy decay curve in dB (0 at the start, falling), one value per sample.
std::vector<double> EnergyDecayDb(const std::vector<double>& x);

// T60 from the decay curve, extrapolated from its -5 to -25 dB range: 3 × (t(-25) - t(-5)).
// 0 when the curve never reaches -25 dB.
double T60Seconds(const std::vector<double>& x, int rate);

// Centroid of the power spectrum of the first seconds (the segment fades out over its last 10 %
// with a half cosine, so cutting a ringing sound does not smear power upwards).
double CentroidHz(const std::vector<double>& x, int rate, double seconds = 0.2);

// Zero crossings per second counted on 10 ms frames whose energy is within 30 dB of the loudest
// frame's.
double ZeroCrossingsPerSecond(const std::vector<double>& x, int rate);

// Spectral flatness (geometric over arithmetic mean of the power) between 50 Hz and 16 kHz,
// the median over 2048-sample Hann frames within 30 dB of the loudest frame. The power of each
// frame is summed in bands of 16 bins (344 Hz at 44100 Hz) first, so white noise comes out near 1
// rather than at the 0.56 of a raw periodogram.
double SpectralFlatness(const std::vector<double>& x, int rate);

// Peak over RMS in dB, both taken up to where the decay curve reaches -25 dB.
double CrestFactorDb(const std::vector<double>& x);

// Peak magnitude in dB relative to full scale; -inf for silence.
double PeakDb(const std::vector<double>& x);

struct DrumMeasurements {
    double pitchHz = 0;
    double earlyPitchHz = 0;
    std::vector<double> peaksHz;
    double t60 = 0;
    double centroidHz = 0;
    double zeroCrossings = 0;
    double flatness = 0;
    double crestDb = 0;
    double peakDb = 0;
};

// All of the above for a whole sound; the sound is taken from its onset on.
DrumMeasurements MeasureDrum(const MonoSound& sound);
