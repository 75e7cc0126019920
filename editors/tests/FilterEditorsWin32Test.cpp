// The biquad filter dialog and the wave shaping editor, driven by messages on the windows a
// voice edit dialog creates on a test kit and engine.
#include "editors/BiquadDialogRules.h"
#include "editors/VoiceEditDialogWin32.h"
#include "editors/WaveShapingEditorWin32.h"
#include "engine/Engine.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/VoiceEditFixtureWin32.h"
#include "ui/GdiWin32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using modal_dialog::Click;
using modal_dialog::Text;
using namespace voice_edit_fixture;

// The fixture opens a voice edit dialog on one kit slot and sends window messages straight to its
// biquad and wave shaping windows. Results are read back from the kit's partials through P(), from
// the controls' texts, or from a note rendered with Note().
class FilterEditorsTest : public VoiceEditFixture {
protected:
    void SetUp() override {
        VoiceEditFixture::SetUp();
        // A fatal assertion only returns from the function it is in, so the base set-up's failure
        // has to be checked before its results are used.
        if (HasFatalFailure()) return;
        // Every partial is silenced before P(0) is made plain, so that measured notes come from
        // one known wave. Note 57 is twelve semitones below 440 Hz, hence 220 Hz.
        for (int k = 0; k < kPartialCount; ++k) P(k).m_partialLevel = 0.0;
        MakePlain(P(0), OSC_SAW, 57);  // 220 Hz
        Open();
    }
    // Hides the base Open() and also fetches the editors' window handles. The tests that change
    // stored values or count windows call it again after Close(), because the handles belong to
    // the dialog just opened.
    void Open() {
        VoiceEditFixture::Open(kSlot);
        if (HasFatalFailure()) return;
        biquad = dialog->Editors().biquad;
        shaping = dialog->Editors().waveShaping;
        ASSERT_NE(biquad, nullptr);
        ASSERT_NE(shaping, nullptr);
        canvas = WaveShapingCanvasOf(shaping);
        ASSERT_NE(canvas, nullptr);
    }
    // What the voice edit dialog's biquad buttons post.
    void ShowBiquad(int which) {
        Click(window, which == 0 ? IDC_VE_SERIAL_BIQUAD1 : IDC_VE_SERIAL_BIQUAD2);
        // The editor window reacts to a posted message, so the queue has to run before a test
        // looks at it.
        Pump(20);
    }
    void ShowShaping() {
        SendMessageW(GetDlgItem(window, IDC_VE_SERIAL_WAVE_SHAPING), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageW(GetDlgItem(window, IDC_VE_SERIAL_WAVE_SHAPING), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        Pump(20);
    }
    // SendMessageW returns only after the dialog has handled the scroll, so values can be checked
    // at once. The position matters for the thumb codes; line and page codes move from where the
    // bar stands.
    void Scroll(int bar, int code, int position = 0) {
        SendMessageW(biquad, WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(GetDlgItem(biquad, bar)));
    }
    // Only the left press carries MK_LBUTTON. Moves carry no button flag, so a drag here depends
    // on the canvas remembering the press.
    void Mouse(UINT message, int x, int y) {
        SendMessageW(canvas, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    }
    PartialParam& P(int k) { return PartialOf(kSlot, k); }
    // One note of the instrument through the engine's mixer, after its onset.
    std::vector<std::int16_t> Note() {
        // Stops what an earlier call left sounding, so that two measured notes don't overlap.
        engine.Mixer().StopAllNotes();
        engine.Mixer().PublishSlot(kSlot);  // the edits, as the voice edit dialog hands them over
        engine.Mixer().NoteOn(kSlot, 127);
        std::vector<std::int16_t> out = Render(12288);
        // Samples are interleaved in pairs, so this drops 4096 frames of attack and leaves 8192
        // for measuring.
        out.erase(out.begin(), out.begin() + 2 * 4096);
        return out;
    }

    static constexpr int kSlot = 4;
    HWND biquad = nullptr, shaping = nullptr, canvas = nullptr;
};

// Sums the harmonics of the 220 Hz note from 2200 to 8800 Hz, well above the cutoff the low-pass
// test sets.
double HighEnergy(const std::vector<std::int16_t>& note) {
    double sum = 0.0;
    for (int harmonic = 10; harmonic <= 40; ++harmonic) sum += EnergyAt(note, 220.0 * harmonic);
    return sum;
}

TEST_F(FilterEditorsTest, ALowPassChosenInTheBiquadDialogIsStoredAndTakesTheHighsAway) {
    // The biquad is switched into the path for the first note too, so both notes pass through it
    // and differ only by its settings.
    P(0).m_biquad1.m_bThru = false;
    P(0).m_biquad1.m_type = BIQUAD_PEAKING;  // flat at gain 1
    P(0).m_biquad1.m_gain = 1.0;
    const std::vector<std::int16_t> before = Note();

    ShowBiquad(0);
    ASSERT_TRUE(IsWindowVisible(biquad));
    EXPECT_EQ(Text(biquad), L"Biquad Dialog (P1-1)");
    Click(biquad, IDC_BQ_LPF);
    // The frequency bar is logarithmic, 20 Hz at 0 and 20000 Hz at 400: 20 * 1000^(186/400) =
    // 496.6.
    Scroll(IDC_BQ_FREQ_BAR, SB_THUMBPOSITION, 186);  // 496.6 Hz
    // The expected Q fits 0.01 * 1000^(position/100), so 60 gives 0.631 and 100 gives 10.
    Scroll(IDC_BQ_Q_BAR, SB_THUMBPOSITION, 60);
    // Gain moves 0.4 dB a step around position 50, so 50 is 0 dB. The parameter stores the linear
    // factor 1.0 while the text shows decibels.
    Scroll(IDC_BQ_GAIN_BAR, SB_THUMBPOSITION, 50);
    EXPECT_EQ(P(0).m_biquad1.m_type, BIQUAD_LPF);
    EXPECT_NEAR(P(0).m_biquad1.m_freq, 496.6, 0.1);
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_FREQ)), L"496.627");
    EXPECT_NEAR(P(0).m_biquad1.m_q, 0.631, 0.001);
    EXPECT_DOUBLE_EQ(P(0).m_biquad1.m_gain, 1.0);
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_GAIN)), L"0.000");
    EXPECT_EQ(P(0).m_biquad2.m_type, BiquadParam().m_type);  // the other biquad untouched

    const std::vector<std::int16_t> after = Note();
    // A second-order low-pass at 496.6 Hz leaves roughly (496.6/2200)^4 = 0.0026 of the power at
    // 2200 Hz and less above it, which fits under the 0.01 limit. The 220 Hz fundamental lies
    // below the cutoff and must mostly survive.
    EXPECT_LT(HighEnergy(after), HighEnergy(before) * 0.01);
    EXPECT_GT(EnergyAt(after, 220.0), EnergyAt(before, 220.0) * 0.5);
}

TEST_F(FilterEditorsTest, BarsStopAtTheirEnds) {
    ShowBiquad(1);
    Scroll(IDC_BQ_FREQ_BAR, SB_THUMBPOSITION, 399);
    // The first step reaches 400, the end of the bar; the second must change nothing.
    Scroll(IDC_BQ_FREQ_BAR, SB_LINEDOWN);
    Scroll(IDC_BQ_FREQ_BAR, SB_LINEDOWN);
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_FREQ)), L"20000.000");
    EXPECT_EQ(GetScrollPos(GetDlgItem(biquad, IDC_BQ_FREQ_BAR), SB_CTL), 400);
    // One past the end at 100, so the position is limited before Q is computed from it.
    Scroll(IDC_BQ_Q_BAR, SB_THUMBPOSITION, 101);
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_Q)), L"10.000");
    Scroll(IDC_BQ_GAIN_BAR, SB_PAGEDOWN);
    Scroll(IDC_BQ_GAIN_BAR, SB_THUMBPOSITION, 100);
    Scroll(IDC_BQ_GAIN_BAR, SB_LINEDOWN);
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_GAIN)), L"20.000");
    // 20 dB is stored as the factor 10^(20/20) = 10.
    EXPECT_NEAR(P(0).m_biquad2.m_gain, 10.0, 1e-9);
    EXPECT_NEAR(P(0).m_biquad2.m_freq, 20000.0, 0.01);
}

TEST_F(FilterEditorsTest, BendingTheShapingCurveAddsHarmonics) {
    P(0).m_type = OSC_SINE;
    P(0).m_waveShaping.m_bThru = false;
    const std::vector<std::int16_t> sine = Note();
    ShowShaping();
    ASSERT_TRUE(IsWindowVisible(shaping));
    // An S: points pulled out towards the corners, by click and drag.
    Mouse(WM_LBUTTONDOWN, 66, 180);
    Mouse(WM_MOUSEMOVE, 66, 251);
    Mouse(WM_LBUTTONUP, 66, 251);
    Mouse(WM_LBUTTONDOWN, 198, 13);
    Mouse(WM_LBUTTONUP, 198, 13);
    // A reference to the live list, so the right clicks further down show up in it too.
    const ControlPointList& curve = P(0).m_waveShaping.m_controlPoints;
    ASSERT_EQ(curve.Points().size(), 4u);
    // The 265 pixel canvas has its centre at 132 and a half width of 132.5: x is (66 - 132) /
    // 132.5 = -0.498 and y is (132 - 251) / 132.5 = -0.898. Points are ordered by x, with the
    // fixed ends at index 0 and 3.
    EXPECT_NEAR(curve.Points()[1]->m_x, -0.498, 0.002);
    EXPECT_NEAR(curve.Points()[1]->m_y, -0.898, 0.002);
    EXPECT_NEAR(curve.Points()[2]->m_y, 0.898, 0.002);
    // The cast truncates towards zero, so the negative x gives -21966, not -21967.
    EXPECT_EQ(curve.Points()[1]->m_sample, static_cast<int>(curve.Points()[1]->m_x * 44100));
    // The readout still shows the dragged point, since the later click at 198 sent no mouse move.
    EXPECT_EQ(Text(GetDlgItem(shaping, IDC_WS_READOUT)), L"X: -0.498, Y: -0.898");

    const std::vector<std::int16_t> shaped = Note();
    // 660 Hz is the third harmonic. The curve is symmetric about the origin and so adds odd
    // harmonics, while a plain sine has almost nothing there.
    const double sineRatio = EnergyAt(sine, 660.0) / EnergyAt(sine, 220.0);
    const double shapedRatio = EnergyAt(shaped, 660.0) / EnergyAt(shaped, 220.0);
    EXPECT_LT(sineRatio, 0.0005);
    EXPECT_GT(shapedRatio, 0.002);
    EXPECT_GT(shapedRatio, sineRatio * 20);

    // Right click: the free point goes, a fixed end point stays.
    Mouse(WM_RBUTTONDOWN, 68, 250);
    Mouse(WM_RBUTTONDOWN, 1, 263);
    EXPECT_EQ(curve.Points().size(), 3u);
}

TEST_F(FilterEditorsTest, ADragEndsWhenTheCaptureIsLost) {
    ShowShaping();
    RECT free{};
    // The clip rectangle before the drag is the reference, which keeps the checks independent of
    // the screen size.
    GetClipCursor(&free);
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_EQ(GetCapture(), canvas);
    RECT confined{};
    GetClipCursor(&confined);
    EXPECT_LT(confined.right - confined.left, free.right - free.left);
    // Windows sends WM_CAPTURECHANGED to the canvas here without any button release, and the drag
    // and cursor clip must end on that alone.
    ReleaseCapture();  // another window takes the mouse
    Pump(10);
    RECT after{};
    GetClipCursor(&after);
    EXPECT_TRUE(EqualRect(&after, &free));
    Mouse(WM_MOUSEMOVE, 150, 40);  // no longer dragging
    const ControlPointList& curve = P(0).m_waveShaping.m_controlPoints;
    // The two fixed ends and the new point, which must keep the pixel position of the press.
    ASSERT_EQ(curve.Points().size(), 3u);
    EXPECT_EQ(curve.Points()[1]->bpPoint.x, 100);
    EXPECT_EQ(curve.Points()[1]->bpPoint.y, 100);
}

TEST_F(FilterEditorsTest, EachEditorFollowsThePartialItIsGivenAndIgnoresOthers) {
    ShowBiquad(0);
    SendMessageW(biquad, kPartialSelectedMessage, 0, 2);
    EXPECT_EQ(Text(biquad), L"Biquad Dialog (P3-1)");
    // Indexes outside the partials, above and below, must leave the editor on P3.
    SendMessageW(biquad, kPartialSelectedMessage, 0, 9);
    SendMessageW(biquad, kPartialSelectedMessage, 0, -1);
    EXPECT_EQ(Text(biquad), L"Biquad Dialog (P3-1)");
    // The dialog's own choice: P4, biquad 2; the voice edit dialog keeps its partial.
    SendDlgItemMessageW(biquad, IDC_BQ_PARTIAL, CB_SETCURSEL, 3, 0);
    // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand.
    SendMessageW(biquad, WM_COMMAND, MAKEWPARAM(IDC_BQ_PARTIAL, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(biquad, IDC_BQ_PARTIAL)));
    Click(biquad, IDC_BQ_BIQUAD2);
    EXPECT_EQ(Text(biquad), L"Biquad Dialog (P4-2)");
    Click(biquad, IDC_BQ_PEAKING);
    Scroll(IDC_BQ_GAIN_BAR, SB_THUMBPOSITION, 80);
    EXPECT_EQ(P(3).m_biquad2.m_type, BIQUAD_PEAKING);
    // Position 80 is (80 - 50) * 0.4 = 12 dB, a factor of about 3.98.
    EXPECT_NEAR(P(3).m_biquad2.m_gain, std::pow(10.0, 12.0 / 20.0), 1e-9);
    EXPECT_DOUBLE_EQ(P(3).m_biquad1.m_gain, 1.0);
    EXPECT_DOUBLE_EQ(P(0).m_biquad2.m_gain, 1.0);
    EXPECT_EQ(dialog->SelectedPartial(), 0);
    // Showing from the voice edit dialog takes its partial again.
    ShowBiquad(1);
    EXPECT_EQ(Text(biquad), L"Biquad Dialog (P1-2)");
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_GAIN)), L"0.000");

    // The wave shaping editor edits the list of the partial it was told of.
    Click(window, IDC_VE_PARTIAL1 + 5);
    Mouse(WM_LBUTTONDOWN, 60, 60);
    Mouse(WM_LBUTTONUP, 60, 60);
    // If this index were taken, the next click would not reach P(5), whose list must end with both
    // new points.
    SendMessageW(shaping, kPartialSelectedMessage, 0, 9);  // ignored
    Mouse(WM_LBUTTONDOWN, 200, 60);
    Mouse(WM_LBUTTONUP, 200, 60);
    EXPECT_EQ(P(5).m_waveShaping.m_controlPoints.Points().size(), 2u);  // the default voice has none
    // Still just its two end points, so neither click went to the first partial.
    EXPECT_EQ(P(0).m_waveShaping.m_controlPoints.Points().size(), 2u);
}

TEST_F(FilterEditorsTest, BadStoredValuesOpenSafelyAndStayAsTheyWere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    P(0).m_biquad1.m_freq = nan;
    P(0).m_biquad1.m_q = 0.0;
    P(0).m_biquad1.m_gain = -1.0;
    P(0).m_biquad2.m_freq = -50.0;
    P(0).m_biquad2.m_type = static_cast<BiquadType>(9);
    P(0).m_waveShaping.m_controlPoints.Points()[1]->m_y = nan;
    // The dialog is reopened so that the editors load the bad values instead of keeping what they
    // read in SetUp().
    Close();
    Open();
    ShowBiquad(0);
    // Forces a pending paint to run now, so the drawing code meets the bad values inside the test.
    UpdateWindow(biquad);
    // The NaN frequency and the negative gain are displayed as the low ends of their bars, 20 Hz
    // and -20 dB. Only the display is adjusted; the stored values must not be written back.
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_FREQ)), L"20.000");
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_Q)), L"0.000");
    EXPECT_EQ(Text(GetDlgItem(biquad, IDC_BQ_GAIN)), L"-20.000");
    EXPECT_TRUE(std::isnan(P(0).m_biquad1.m_freq));
    EXPECT_DOUBLE_EQ(P(0).m_biquad1.m_gain, -1.0);
    ShowBiquad(1);
    UpdateWindow(biquad);
    // Type 9 matches none of the seven type buttons, so none may be checked.
    for (int id = IDC_BQ_TYPE_FIRST; id < IDC_BQ_TYPE_FIRST + 7; ++id)
        EXPECT_EQ(IsDlgButtonChecked(biquad, id), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_DOUBLE_EQ(P(0).m_biquad2.m_freq, -50.0);
    ShowShaping();
    UpdateWindow(canvas);
    EXPECT_TRUE(IsWindow(canvas));
}

TEST_F(FilterEditorsTest, OpeningAndClosingFiftyTimesLeavesNoGdiObjectsOrWindows) {
    Close();
    // Counted with the dialog closed, after SetUp() has already opened it once, so first-use
    // allocations of that opening are not taken for leaks.
    const int gdi = vandra::LiveGdiObjects();
    const int windows = ThreadWindows();
    for (int k = 0; k < 50; ++k) {
        Open();
        ShowBiquad(k % 2);
        ShowShaping();
        Mouse(WM_LBUTTONDOWN, 40 + k, 100);
        Mouse(WM_LBUTTONUP, 40 + k, 100);
        // Painting in each round makes the editors create their drawing objects, which Close()
        // must then release.
        UpdateWindow(biquad);
        UpdateWindow(canvas);
        Close();
    }
    EXPECT_EQ(vandra::LiveGdiObjects(), gdi);
    EXPECT_EQ(ThreadWindows(), windows);
    Open();  // for TearDown
}

TEST_F(FilterEditorsTest, ScreenshotsOfBothEditors) {
    // The screen holds the windows when the tests run in a Wine virtual desktop
    // (tools/wine-run.sh explorer /desktop=name,1280x800 vandra_win32_tests.exe ...).
    BiquadParam& peak = P(0).m_biquad1;
    peak.m_type = BIQUAD_PEAKING;
    // Position 226 is 20 * 1000^(226/400), about 991 Hz.
    peak.m_freq = BiquadFrequencyOfPosition(226);
    peak.m_q = 1.0;
    peak.m_gain = BiquadGainOfPosition(80);  // +12 dB
    BiquadParam& lowPass = P(0).m_biquad2;
    lowPass.m_type = BIQUAD_LPF;
    lowPass.m_freq = 5000.0;
    lowPass.m_q = 0.707;
    lowPass.m_gain = 1.0;
    ShowBiquad(0);
    // Brings the window to the top left corner and shows it for the capture; the zero size is
    // ignored because of SWP_NOSIZE.
    SetWindowPos(biquad, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(SaveWindowPng(biquad, "biquad-dialog-peaking.png", 600));
    ShowBiquad(1);
    SetWindowPos(biquad, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(SaveWindowPng(biquad, "biquad-dialog-lowpass.png", 600));

    ShowShaping();
    Mouse(WM_LBUTTONDOWN, 66, 251);
    Mouse(WM_LBUTTONUP, 66, 251);
    Mouse(WM_LBUTTONDOWN, 198, 13);
    Mouse(WM_MOUSEMOVE, 198, 13);
    Mouse(WM_LBUTTONUP, 198, 13);
    // Placed at x 500, away from the biquad dialog in the corner.
    SetWindowPos(shaping, HWND_TOP, 500, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RECT client{};
    GetClientRect(canvas, &client);
    // The pixel coordinates used for the mouse throughout these tests depend on this canvas size.
    EXPECT_EQ(client.right, 265);
    EXPECT_EQ(client.bottom, 265);
    EXPECT_TRUE(SaveWindowPng(shaping, "wave-shaping-editor.png", 600));
}

}  // namespace
