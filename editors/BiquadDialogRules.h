// What the biquad filter dialog decides, apart from any window: the scroll-bar scales of
// frequency, Q and gain, how a stored biquad loads into them, the edit box texts, the type
// buttons, and the response plot (axes, grid, and the magnitude curve computed with the
// engine's own design). The Win32 dialog only moves positions, clicks and pixels.
//
// Threads: GUI thread only.
#pragma once

#include "model/ControlPointList.h"
#include "model/VoiceParam.h"

#include <array>
#include <string>
#include <vector>

// ---- Scroll bars ----

// Largest position of each bar; every input (arrows, pages, thumb, loading) is clamped to
// 0..maximum. Q stops at 100, where it is 10.
constexpr int kBiquadFrequencyPositions = 400;
constexpr int kBiquadQPositions = 100;
constexpr int kBiquadGainPositions = 100;

// Values the positions stand for: 20 Hz .. 20 kHz logarithmically, Q 0.01 .. 10
// logarithmically, gain -20 .. +20 dB in 0.4 dB steps.
double BiquadFrequencyOfPosition(int position);
double BiquadQOfPosition(int position);
double BiquadGainDbOfPosition(int position);
// The linear factor stored in m_gain: 10^(dB / 20).
double BiquadGainOfPosition(int position);

// Positions of stored values, truncated. A value that is not a positive finite number (files
// may hold anything) gives position 0; the stored field is left as it is.
int BiquadFrequencyPosition(double frequency);
int BiquadQPosition(double q);
int BiquadGainPosition(double gain);

// Where a scroll-bar message leaves a bar: line and page steps of one, the thumb where it was
// dragged; other codes keep the position. Always within 0..maximum.
enum class BarScroll { LineDown, LineUp, PageDown, PageUp, Thumb, Top, Bottom, Other };
int ScrolledPosition(int position, int maximum, BarScroll scroll, int thumb);

// The dialog's state of the three bars and what the edit boxes show ("%.3lf"): the frequency
// and gain boxes show the value of their bar's position, the Q box the stored Q.
struct BiquadForm {
    int frequencyPosition = 226;
    int qPosition = 0;
    int gainPosition = 50;
    std::wstring frequencyText;
    std::wstring qText;
    std::wstring gainText;
};
BiquadForm LoadBiquadForm(const BiquadParam& biquad);
std::wstring BiquadValueText(double value);

// Moving a bar writes its field and the box text.
void SetBiquadFrequency(BiquadParam& biquad, BiquadForm& form, int position);
void SetBiquadQ(BiquadParam& biquad, BiquadForm& form, int position);
void SetBiquadGain(BiquadParam& biquad, BiquadForm& form, int position);

// ---- Type buttons and caption ----

// Texts of the types 0..6 in m_type order, as the buttons read.
extern const std::array<const wchar_t*, 7> BiquadTypeText;
// The buttons stand in the order LPF, HPF, Notch, Band Pass, Peaking, Low Shelving, Hgh
// Shelving, which is m_type 0, 1, 2, 3, 4, 6, 5.
int BiquadTypeOfButton(int button);
// Button of a type, -1 for a type outside 0..6.
int BiquadButtonOfType(int type);
// "Biquad Dialog (P%d-%d)" for partial 0..7 and biquad 0..1.
std::wstring BiquadCaption(int partial, int biquad);

// ---- Response plot ----

// Frequency of pixel column j of a plot w pixels wide: three decades from 20 Hz.
double PlotFrequencyOfColumn(double column, int width);
// Column of a frequency (not truncated).
double PlotColumnOfFrequency(double frequency, int width);

struct PlotGridLine {
    int position = 0;  // pixel column or row inside the plot
    std::wstring label;
};
// Vertical lines at 30 Hz … 10 kHz, labelled "30" … "10K".
std::vector<PlotGridLine> PlotFrequencyGrid(int width);
// Horizontal lines: every tenth of the height from +20 to -80 dB for types 0..3 (and any
// unknown type), every quarter from +20 to -20 dB for peaking and shelving.
std::vector<PlotGridLine> PlotLevelGrid(int type, int height);

// The magnitude curve of a biquad as the points to join, column by column, from the engine's
// design. Types 0..3 include the output gain and span +20 .. -80 dB, types 4..6 +20 .. -20 dB
// and start at column 1. A column whose height is not a finite number (a notch's zero) or lies
// at or below the bottom edge is left out; the line goes on from the last drawn column. No
// curve for a plot smaller than 2 x 2 or a type outside 0..6.
std::vector<PixelPoint> BiquadResponseCurve(const BiquadParam& biquad, int width, int height);
