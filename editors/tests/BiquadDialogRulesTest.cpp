/*
 * Checks the arithmetic behind a biquad filter dialog without opening a window: how bar positions
 * map to frequency, Q and gain, how stored parameters load into a form, and how the response plot
 * is laid out. Values travel both ways: LoadBiquadForm turns a BiquadParam into positions and
 * texts, while the SetBiquad functions take a position and write the parameter and the form
 * together. The plot tests go from axes and grid lines to whole curves, with expected rows and
 * columns worked out for a plot 300 pixels wide and 200 high. The tests share no state; each
 * builds its own parameter and form.
 */
#include "editors/BiquadDialogRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The bars are logarithmic: 400 frequency steps span three decades from 20 Hz, so position 226
// gives 20 * 10^(3 * 226 / 400) = 990.9 Hz. Gain runs evenly in dB from -20 to +20, which makes
// position 50 a factor of 1.
TEST(BiquadDialogRulesTest, PositionsStandForTheirValues) {
    struct Case {
        double value, expected;
    } cases[] = {
        {BiquadFrequencyOfPosition(0), 20.0},     {BiquadFrequencyOfPosition(226), 990.9},
        {BiquadFrequencyOfPosition(400), 20000.0}, {BiquadQOfPosition(0), 0.01},
        {BiquadQOfPosition(100), 10.0},            {BiquadGainDbOfPosition(0), -20.0},
        {BiquadGainDbOfPosition(50), 0.0},         {BiquadGainDbOfPosition(100), 20.0},
        {BiquadGainOfPosition(50), 1.0},           {BiquadGainOfPosition(100), 10.0},
        {BiquadGainOfPosition(0), 0.1},            {BiquadQOfPosition(101), 10.0},  // beyond the end: clamped
    };
    // The tolerance is relative because the values range from 0.01 to 20000; the added 1e-12 keeps
    // it above zero for the 0 dB case.
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, std::fabs(c.expected) * 1e-4 + 1e-12);
    EXPECT_EQ(BiquadValueText(BiquadFrequencyOfPosition(226)), L"990.900");
    EXPECT_EQ(BiquadValueText(BiquadFrequencyOfPosition(400)), L"20000.000");
}

// Loading truncates: 1000 Hz lies at log10(1000 / 20) * 400 / 3 = 226.5 and loads as 226, and a Q
// of 0.707 lies at 61.6 and loads as 61. NaN differs from itself, so the check that the frequency
// is unchanged needs its own isnan branch.
TEST(BiquadDialogRulesTest, StoredValuesLoadIntoTruncatedPositionsAndBadOnesIntoZero) {
    struct Case {
        double freq, q, gain;
        int freqPosition, qPosition, gainPosition;
    } cases[] = {
        {1000.0, 0.707, 1.0, 226, 61, 50},
        {20.0, 0.01, 0.1, 0, 0, 0},
        {20001.0, 10.0, 10.0, 400, 100, 100},
        {1e12, 1e6, 1e9, 400, 100, 100},  // far beyond the ends: the ends
        {0.0, 0.0, -1.0, 0, 0, 0},        // not positive
        {-5.0, -0.5, 0.0, 0, 0, 0},
        {kNaN, kNaN, kNaN, 0, 0, 0},      // not finite
        {kInf, kInf, -kInf, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BiquadParam biquad;
        biquad.m_freq = c.freq;
        biquad.m_q = c.q;
        biquad.m_gain = c.gain;
        const BiquadForm form = LoadBiquadForm(biquad);
        EXPECT_EQ(form.frequencyPosition, c.freqPosition) << c.freq;
        EXPECT_EQ(form.qPosition, c.qPosition) << c.q;
        EXPECT_EQ(form.gainPosition, c.gainPosition) << c.gain;
        // Loading never writes the model.
        EXPECT_TRUE(biquad.m_freq == c.freq || (std::isnan(c.freq) && std::isnan(biquad.m_freq)));
    }
}

// Truncation makes the shown frequency differ from the stored one: 1000 Hz loads as position 226
// and reads 990.900. Q keeps its stored value in the text, although its bar also stands at a
// truncated position.
TEST(BiquadDialogRulesTest, TheFormShowsThePositionsValueForFrequencyAndGainAndTheStoredQ) {
    BiquadParam biquad;
    biquad.m_freq = 1000.0;
    biquad.m_q = 0.707;
    biquad.m_gain = 1.0;
    const BiquadForm form = LoadBiquadForm(biquad);
    EXPECT_EQ(form.frequencyText, L"990.900");
    EXPECT_EQ(form.qText, L"0.707");
    EXPECT_EQ(form.gainText, L"0.000");
    EXPECT_DOUBLE_EQ(biquad.m_freq, 1000.0);
}

// Since loading truncates, a value that rounding leaves a hair below its position would come back
// as p - 1, and the bar would creep down each time the dialog opened. The loops cover the full
// range of the three bars to rule that out.
TEST(BiquadDialogRulesTest, EveryPositionABarWritesLoadsBackToItself) {
    for (int p = 0; p <= kBiquadFrequencyPositions; ++p) {
        BiquadParam biquad;
        BiquadForm form;
        SetBiquadFrequency(biquad, form, p);
        EXPECT_EQ(BiquadFrequencyPosition(biquad.m_freq), p);
    }
    for (int p = 0; p <= kBiquadQPositions; ++p) {
        BiquadParam biquad;
        BiquadForm form;
        SetBiquadQ(biquad, form, p);
        EXPECT_EQ(BiquadQPosition(biquad.m_q), p);
    }
    for (int p = 0; p <= kBiquadGainPositions; ++p) {
        BiquadParam biquad;
        BiquadForm form;
        SetBiquadGain(biquad, form, p);
        EXPECT_EQ(BiquadGainPosition(biquad.m_gain), p);
    }
}

// The gain text is in dB while the model holds a factor: position 100 shows 20.000 and stores 10.
TEST(BiquadDialogRulesTest, MovingABarWritesItsFieldAndText) {
    BiquadParam biquad;
    BiquadForm form = LoadBiquadForm(biquad);
    SetBiquadGain(biquad, form, 50);
    EXPECT_DOUBLE_EQ(biquad.m_gain, 1.0);
    EXPECT_EQ(form.gainText, L"0.000");
    SetBiquadGain(biquad, form, 100);
    EXPECT_EQ(form.gainText, L"20.000");
    EXPECT_NEAR(biquad.m_gain, 10.0, 1e-12);
    SetBiquadQ(biquad, form, 100);
    EXPECT_EQ(form.qText, L"10.000");
    SetBiquadFrequency(biquad, form, 400);
    EXPECT_EQ(form.frequencyText, L"20000.000");
}

// A page moves by one step, just like an arrow, so PageUp from 5 gives 4. Thumb positions outside
// the bar are clamped, and an unrelated scroll code leaves the position alone even when it carries
// a thumb value.
TEST(BiquadDialogRulesTest, ArrowsPagesAndThumbStayWithinZeroToTheMaximum) {
    struct Case {
        int position, maximum;
        BarScroll scroll;
        int thumb, expected;
    } cases[] = {
        {399, 400, BarScroll::LineDown, 0, 400}, {400, 400, BarScroll::LineDown, 0, 400},
        {400, 400, BarScroll::PageDown, 0, 400}, {0, 100, BarScroll::LineUp, 0, 0},
        {5, 100, BarScroll::PageUp, 0, 4},       {5, 100, BarScroll::Thumb, 101, 100},
        {5, 100, BarScroll::Thumb, -3, 0},       {5, 100, BarScroll::Thumb, 37, 37},
        {5, 100, BarScroll::Bottom, 0, 100},     {5, 100, BarScroll::Top, 0, 0},
        {5, 100, BarScroll::Other, 90, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrolledPosition(c.position, c.maximum, c.scroll, c.thumb), c.expected) << c.position;
}

TEST(BiquadDialogRulesTest, TypeButtonsCaptionAndTexts) {
    // The last two buttons are in the opposite order to their type numbers: button 5 selects type
    // 6 and button 6 selects type 5. The texts below are indexed by type, not by button.
    const int types[] = {0, 1, 2, 3, 4, 6, 5};
    for (int button = 0; button < 7; ++button) {
        EXPECT_EQ(BiquadTypeOfButton(button), types[button]);
        EXPECT_EQ(BiquadButtonOfType(types[button]), button);
    }
    // Seven is one past the end in both directions, and -1 reports that there is no match.
    EXPECT_EQ(BiquadButtonOfType(7), -1);
    EXPECT_EQ(BiquadTypeOfButton(7), -1);
    EXPECT_STREQ(BiquadTypeText[5], L"Hgh Shelving");
    EXPECT_STREQ(BiquadTypeText[6], L"Low Shelving");
    EXPECT_STREQ(BiquadTypeText[3], L"Band Pass");
    // Both arguments count from zero and are shown counting from one, so 2 and 1 become P3-2.
    EXPECT_EQ(BiquadCaption(2, 1), L"Biquad Dialog (P3-2)");
}

// The frequency axis covers three decades, so on a width of 300 each decade takes 100 columns:
// column 100 is 200 Hz and column 200 is 2000 Hz.
TEST(BiquadDialogRulesTest, PlotAxes) {
    EXPECT_NEAR(PlotFrequencyOfColumn(0, 300), 20.0, 1e-9);
    EXPECT_NEAR(PlotFrequencyOfColumn(100, 300), 200.0, 1e-9);
    EXPECT_NEAR(PlotFrequencyOfColumn(300, 300), 20000.0, 1e-6);
    EXPECT_NEAR(PlotColumnOfFrequency(2000.0, 300), 200.0, 1e-9);

    // Grid positions are truncated to whole pixels: 10 kHz falls at 269.9 and is drawn at 269.
    const std::vector<PlotGridLine> grid = PlotFrequencyGrid(300);
    ASSERT_EQ(grid.size(), 12u);
    EXPECT_EQ(grid.front().label, L"30");
    EXPECT_EQ(grid[7].label, L"1K");
    EXPECT_EQ(grid[7].position, 169);  // (3 - log10 20) / 3 * 300
    EXPECT_EQ(grid.back().label, L"10K");
    EXPECT_EQ(grid.back().position, 269);

    // Type 0 uses the wide scale from +20 to -80 dB, so 200 rows give one line for each 10 dB, 20
    // rows apart.
    const std::vector<PlotGridLine> wide = PlotLevelGrid(0, 200);
    ASSERT_EQ(wide.size(), 11u);
    const wchar_t* wideLabels[] = {L"+20", L"+10", L"  0", L"-10", L"-20", L"-30",
                                   L"-40", L"-50", L"-60", L"-70", L"-80"};
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(wide[k].label, wideLabels[k]);
        EXPECT_EQ(wide[k].position, 20 * k);
    }
    // Types 4 to 6 can boost as well as cut, so their scale is +20 to -20 dB with 0 dB in the
    // middle, at row 100.
    for (int type : {4, 5, 6}) {
        const std::vector<PlotGridLine> narrow = PlotLevelGrid(type, 200);
        ASSERT_EQ(narrow.size(), 5u);
        EXPECT_EQ(narrow[2].label, L"  0");
        EXPECT_EQ(narrow[2].position, 100);
        EXPECT_EQ(narrow[4].label, L"-20");
        EXPECT_EQ(narrow[4].position, 200);
    }
}

// Height of the curve at the column nearest a frequency (the columns are all drawn here).
int RowAt(const std::vector<PixelPoint>& curve, double hz, int width) {
    const int column = static_cast<int>(PlotColumnOfFrequency(hz, width));
    for (const PixelPoint& p : curve)
        if (p.x == column) return p.y;
    // A value-returning function cannot use the ASSERT macros, so the failure is recorded here and
    // -1 goes back to the caller's own comparison.
    ADD_FAILURE() << "no column " << column;
    return -1;
}

// The type is a plain number so that tests can loop over types and also pass one outside the known
// range, such as 9.
BiquadParam Biquad(int type, double freq, double q, double gain) {
    BiquadParam b;
    b.m_type = static_cast<BiquadType>(type);
    b.m_freq = freq;
    b.m_q = q;
    b.m_gain = gain;
    return b;
}

// Expected rows come from the scale: at 2 rows per dB the 3 dB loss at the cutoff is row 40 + 6 =
// 46, and halving the gain costs 6 dB or 12 rows. The narrow scale has 5 rows per dB, so a shelf
// gain of 4, about 12 dB, rises 60 rows above row 100.
TEST(BiquadDialogRulesTest, ResponseCurvesFollowTheEnginesDesign) {
    const int w = 300, h = 200;  // types 0..3: 2 pixels per dB, 0 dB at row 40
    const std::vector<PixelPoint> lowPass = BiquadResponseCurve(Biquad(0, 1000.0, 0.7071, 1.0), w, h);
    ASSERT_EQ(lowPass.size(), static_cast<size_t>(w));
    EXPECT_EQ(lowPass.front().x, 0);
    EXPECT_NEAR(lowPass.front().y, 40, 1);                  // unity at low frequencies
    EXPECT_NEAR(RowAt(lowPass, 1000.0, w), 46, 1);          // -3 dB at the cutoff
    EXPECT_GT(RowAt(lowPass, 10000.0, w), 40 + 2 * 35);     // far down at 10 kHz

    // The gain of types 0..3 acts as an output level: 0.5 drops the whole curve by 6 dB.
    const std::vector<PixelPoint> half = BiquadResponseCurve(Biquad(0, 1000.0, 0.7071, 0.5), w, h);
    EXPECT_NEAR(half.front().y - lowPass.front().y, 12, 1);

    // Peaking and shelving: +20 .. -20 dB, from column 1.
    const std::vector<PixelPoint> flat = BiquadResponseCurve(Biquad(4, 1000.0, 1.0, 1.0), w, h);
    ASSERT_EQ(flat.size(), static_cast<size_t>(w - 1));
    EXPECT_EQ(flat.front().x, 1);
    for (const PixelPoint& p : flat) EXPECT_NEAR(p.y, 100, 1);
    const std::vector<PixelPoint> treble = BiquadResponseCurve(Biquad(5, 1000.0, 0.7071, 4.0), w, h);
    EXPECT_NEAR(treble.back().y, 100 - 60, 2);  // +12 dB
    EXPECT_NEAR(treble[1].y, 100, 2);
}

// The logarithm of a zero magnitude has no finite value, so such a column has to be dropped rather
// than turned into a pixel row.
TEST(BiquadDialogRulesTest, NotchZeroAndBadValuesLeaveColumnsOutInsteadOfFaulting) {
    const int w = 300, h = 200;
    // A notch exactly on a column: |H| is 0 there.
    const double onColumn = PlotFrequencyOfColumn(170, w);
    const std::vector<PixelPoint> notch = BiquadResponseCurve(Biquad(2, onColumn, 10.0, 1.0), w, h);
    EXPECT_LT(notch.size(), static_cast<size_t>(w));
    // The notch may cost only the columns around it; this bound catches a curve that is cut off at
    // the first dropped column.
    EXPECT_GT(notch.size(), static_cast<size_t>(w / 2));
    for (const PixelPoint& p : notch) {
        EXPECT_NE(p.x, 170);
        EXPECT_LT(p.y, h);
    }
    // Far below -80 dB at the top for a low-pass: those columns are left out.
    const std::vector<PixelPoint> steep = BiquadResponseCurve(Biquad(0, 30.0, 0.7071, 1.0), w, h);
    EXPECT_LT(steep.size(), static_cast<size_t>(w));
    for (size_t k = 1; k < steep.size(); ++k) EXPECT_GT(steep[k].x, steep[k - 1].x);

    // An unknown type and a plot of one pixel both give an empty curve rather than a partial one.
    EXPECT_TRUE(BiquadResponseCurve(Biquad(9, 1000.0, 1.0, 1.0), w, h).empty());
    EXPECT_TRUE(BiquadResponseCurve(Biquad(0, 1000.0, 1.0, 1.0), 1, 1).empty());
    // An empty curve passes here; the bounds apply to the points that are returned. They may lie
    // above the plot, but by no more than eight plot heights, which keeps the row numbers small
    // enough to draw.
    for (double bad : {kNaN, kInf, -1.0, 0.0}) {
        for (int type = 0; type < 7; ++type) {
            for (const PixelPoint& p : BiquadResponseCurve(Biquad(type, bad, bad, bad), w, h)) {
                EXPECT_LT(p.y, h);
                EXPECT_GE(p.y, -8 * h);
            }
        }
    }
}

}  // namespace
