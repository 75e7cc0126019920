/*
 * Converts between the stored fields of a biquad and what the dialog shows, without window calls
 * and without state kept between calls. Loading runs from field to truncated bar position to text
 * and leaves the biquad untouched; the three setters run the other way, from a position to the
 * field and the text. The plot functions share one logarithmic frequency axis, so grid lines and
 * curve points agree when given the same width, and one test of the type that picks the level
 * span.
 */
#include "editors/BiquadDialogRules.h"

#include "engine/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Both directions of the frequency scale must use the same figure. The exact logarithm is about
// 4.3e-9 smaller, or 6e-7 of a step; used only for writing, it would exceed the allowance in
// PositionOf and load a bar back one position low.
constexpr double kLog20 = 1.30103;  // log10 20 as the scales write it
constexpr double kFrequencyStep = 0.0075;
constexpr double kQStep = 0.03;
constexpr double kGainStep = 0.4;

// (int) of a scale position computed in double, clamped first so that no value converts out of
// range. The small allowance makes a value that a bar wrote load back to the same position even
// when the logarithm lands a rounding error below it.
int PositionOf(double exact, int maximum) {
    // std::clamp would let a NaN through, and converting that to int is undefined.
    if (!std::isfinite(exact)) return 0;
    exact = std::clamp(exact + 1e-9, 0.0, static_cast<double>(maximum));
    return static_cast<int>(exact);
}

// Guards the logarithms: log10 of zero is minus infinity, of a negative number NaN. A NaN input
// fails here too.
bool Usable(double value) { return std::isfinite(value) && value > 0.0; }

// A pixel row computed in double, converted only once it is known to be finite; rows far above
// the plot are held where GDI still clips them.
int Row(double y, int height) { return static_cast<int>(std::max(y, -8.0 * height)); }

}  // namespace

double BiquadFrequencyOfPosition(int position) {
    position = std::clamp(position, 0, kBiquadFrequencyPositions);
    // 400 steps of 0.0075 make three decades: position 0 is 20 Hz, 226 about 990.9 Hz, 400 is 20
    // kHz.
    return std::pow(10.0, kFrequencyStep * position + kLog20);
}

double BiquadQOfPosition(int position) {
    position = std::clamp(position, 0, kBiquadQPositions);
    return std::pow(10.0, kQStep * position - 2.0);
}

double BiquadGainDbOfPosition(int position) {
    position = std::clamp(position, 0, kBiquadGainPositions);
    return kGainStep * position - 20.0;
}

double BiquadGainOfPosition(int position) { return std::pow(10.0, BiquadGainDbOfPosition(position) / 20.0); }

int BiquadFrequencyPosition(double frequency) {
    if (!Usable(frequency)) return 0;
    // 1000 Hz gives 1.69897 / 0.0075 = 226.5, so position 226, which stands for about 990.9 Hz.
    return PositionOf((std::log10(frequency) - kLog20) / kFrequencyStep, kBiquadFrequencyPositions);
}

int BiquadQPosition(double q) {
    if (!Usable(q)) return 0;
    return PositionOf((std::log10(q) + 2.0) / kQStep, kBiquadQPositions);
}

int BiquadGainPosition(double gain) {
    if (!Usable(gain)) return 0;
    // A stored factor of 2 is 6.02 dB; 26.02 / 0.4 = 65.05 gives position 65, shown as 6.000.
    return PositionOf((20.0 * std::log10(gain) + 20.0) / kGainStep, kBiquadGainPositions);
}

int ScrolledPosition(int position, int maximum, BarScroll scroll, int thumb) {
    switch (scroll) {
    case BarScroll::LineDown:
    case BarScroll::PageDown:
        position += 1;
        break;
    case BarScroll::LineUp:
    case BarScroll::PageUp:
        position -= 1;
        break;
    case BarScroll::Thumb:
        position = thumb;
        break;
    case BarScroll::Top:
        position = 0;
        break;
    case BarScroll::Bottom:
        position = maximum;
        break;
    case BarScroll::Other:
        break;
    }
    // Clamping comes last, so a step past either end and a thumb value beyond the range both stop
    // at the end.
    return std::clamp(position, 0, maximum);
}

std::wstring BiquadValueText(double value) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%.3lf", value);
    return text;
}

// Never writes the biquad, so a value between two steps survives loading: 1000 Hz stays stored
// while the box shows about 990.9.
BiquadForm LoadBiquadForm(const BiquadParam& biquad) {
    BiquadForm form;
    form.frequencyPosition = BiquadFrequencyPosition(biquad.m_freq);
    form.qPosition = BiquadQPosition(biquad.m_q);
    form.gainPosition = BiquadGainPosition(biquad.m_gain);
    form.frequencyText = BiquadValueText(BiquadFrequencyOfPosition(form.frequencyPosition));
    // The stored Q as it is; a value that is no number shows what its bar stands for.
    form.qText = BiquadValueText(std::isfinite(biquad.m_q) ? biquad.m_q : BiquadQOfPosition(form.qPosition));
    form.gainText = BiquadValueText(BiquadGainDbOfPosition(form.gainPosition));
    return form;
}

// The field and the text both come from the clamped position, so the three agree even when the
// position passed in is out of range.
void SetBiquadFrequency(BiquadParam& biquad, BiquadForm& form, int position) {
    form.frequencyPosition = std::clamp(position, 0, kBiquadFrequencyPositions);
    biquad.m_freq = BiquadFrequencyOfPosition(form.frequencyPosition);
    form.frequencyText = BiquadValueText(biquad.m_freq);
}

void SetBiquadQ(BiquadParam& biquad, BiquadForm& form, int position) {
    form.qPosition = std::clamp(position, 0, kBiquadQPositions);
    biquad.m_q = BiquadQOfPosition(form.qPosition);
    form.qText = BiquadValueText(biquad.m_q);
}

void SetBiquadGain(BiquadParam& biquad, BiquadForm& form, int position) {
    form.gainPosition = std::clamp(position, 0, kBiquadGainPositions);
    // The field takes the linear factor and the box the decibels: position 65 stores about 1.995
    // and shows 6.000.
    biquad.m_gain = BiquadGainOfPosition(form.gainPosition);
    form.gainText = BiquadValueText(BiquadGainDbOfPosition(form.gainPosition));
}

const std::array<const wchar_t*, 7> BiquadTypeText = {L"LPF",     L"HPF",          L"Notch",       L"Band Pass",
                                                      L"Peaking", L"Hgh Shelving", L"Low Shelving"};

namespace {
// Indexed by button, holding the type. The last two are crossed: button 5 sets type 6, and type 5
// belongs to button 6.
constexpr std::array<int, 7> kTypeOfButton = {0, 1, 2, 3, 4, 6, 5};
}

int BiquadTypeOfButton(int button) {
    return button >= 0 && button < static_cast<int>(kTypeOfButton.size()) ? kTypeOfButton[button] : -1;
}

int BiquadButtonOfType(int type) {
    for (size_t k = 0; k < kTypeOfButton.size(); ++k)
        if (kTypeOfButton[k] == type) return static_cast<int>(k);
    return -1;
}

std::wstring BiquadCaption(int partial, int biquad) {
    wchar_t text[64];
    std::swprintf(text, 64, L"Biquad Dialog (P%d-%d)", partial + 1, biquad + 1);
    return text;
}

double PlotFrequencyOfColumn(double column, int width) {
    // At a width of 300 each decade takes 100 pixels, so column 100 is 200 Hz. The width must not
    // be zero.
    return std::pow(10.0, 3.0 * column / width + std::log10(20.0));
}

double PlotColumnOfFrequency(double frequency, int width) {
    return (std::log10(frequency) - std::log10(20.0)) / 3.0 * width;
}

std::vector<PlotGridLine> PlotFrequencyGrid(int width) {
    static const struct {
        double hz;
        const wchar_t* label;
    } kLines[] = {{30, L"30"},    {50, L"50"},    {70, L"70"},    {100, L"100"},  {300, L"300"},  {500, L"500"},
                  {700, L"700"},  {1000, L"1K"},  {3000, L"3K"},  {5000, L"5K"},  {7000, L"7K"},  {10000, L"10K"}};
    std::vector<PlotGridLine> lines;
    for (const auto& line : kLines)
        lines.push_back({static_cast<int>(PlotColumnOfFrequency(line.hz, width)), line.label});
    return lines;
}

namespace {
bool PeakingOrShelving(int type) { return type >= 4 && type <= 6; }
}  // namespace

std::vector<PlotGridLine> PlotLevelGrid(int type, int height) {
    std::vector<PlotGridLine> lines;
    // Lines lie 10 dB apart in both cases; five of them end at -20 dB, eleven at -80 dB.
    const int count = PeakingOrShelving(type) ? 5 : 11;
    for (int k = 0; k < count; ++k) {
        const int db = 20 - 10 * k;
        wchar_t label[16];
        if (db > 0)
            std::swprintf(label, 16, L"+%d", db);
        else if (db == 0)
            std::swprintf(label, 16, L"  0");
        else
            std::swprintf(label, 16, L"%d", db);
        // Multiplying first spreads the rounding over the lines and puts the last one exactly at
        // height: with 205 rows and eleven lines, k = 1 gives 20 and k = 10 gives 205.
        lines.push_back({k * height / (count - 1), label});
    }
    return lines;
}

std::vector<PixelPoint> BiquadResponseCurve(const BiquadParam& biquad, int width, int height) {
    std::vector<PixelPoint> curve;
    const int type = static_cast<int>(biquad.m_type);
    BiquadCoefficients c;
    if (width < 2 || height < 2 || !DesignBiquad(type, biquad.m_freq, biquad.m_gain, biquad.m_q, c)) return curve;
    const bool level = PeakingOrShelving(type);
    // The factor the engine applies to the output of types 0..3; the plot shows magnitudes.
    const double output = std::fabs(BiquadOutputGain(type, biquad.m_gain));
    curve.reserve(static_cast<size_t>(width));
    for (int j = level ? 1 : 0; j < width; ++j) {
        const double magnitude = BiquadMagnitude(c, PlotFrequencyOfColumn(j, width));
        double y;
        // In a plot 200 high a magnitude of 2 gives 100 - 30.1 = 69.9, row 69, for types 4..6. For
        // the others, with an output factor of 1, it gives (20 - 6.02) * 2 = 27.96, row 27.
        if (level)
            y = height / 2.0 - std::log10(magnitude) * height / 2.0;
        else
            y = (20.0 - 20.0 * std::log10(magnitude * output)) * height / 100.0;
        // A magnitude of zero makes y plus infinity. Points above the top edge are kept, so the
        // joined line still leaves through that edge.
        if (!std::isfinite(y) || y >= height) continue;
        curve.push_back({j, Row(y, height)});
    }
    return curve;
}
