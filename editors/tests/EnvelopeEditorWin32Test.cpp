#include "editors/EnvelopeEditorRules.h"
#include "editors/EnvelopeEditorWin32.h"
#include "editors/WaveDisplayRules.h"
#include "editors/VoiceEditDialogWin32.h"
#include "editors/WaveDisplayWin32.h"
#include "engine/Engine.h"
#include "model/Kit.h"
#include "model/KitChanges.h"
#include "model/KitFiles.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/UserInputWin32.h"
#include "testsupport/VoiceEditFixtureWin32.h"
#include "ui/GdiWin32.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using envelope::PaneMapping;
using namespace voice_edit_fixture;

// A sine partial at A4 whose filters are bypassed; every other partial is silent.
void MakeSine(VoiceParam& voice) {
    // Silences partial 0 as well; its level is set back to 1 below.
    for (int k = 0; k < kPartialCount; ++k) voice.Partial(k)->m_partialLevel = 0.0;
    PartialParam& p = *voice.Partial(0);
    p.m_type = OSC_SINE;
    p.gNoteNo = 69;
    p.m_detune = 0.0;
    p.m_partialLevel = 1.0;
    SetPoints(p.m_pitchEnv, {{0.0, 1.0, 1, 0}});
    SetPoints(p.m_oscVcaParam, {{0.0, 1.0, 1, 0}});
    SetPoints(p.m_vcfParam.m_VCFFcEnv, {{0.0, 1.0, 1, 0}});
    SetPoints(p.m_vcaParam.m_envParam, {{0.0, 1.0, 1, 0}, {0.5, 1.0, 0, 0}, {1.0, 1.0, 0, 1}});
    p.m_vcfParam.m_bThru = true;
    p.m_biquad1.m_bThru = true;
    p.m_biquad2.m_bThru = true;
    p.m_waveShaping.m_bThru = true;
    p.m_filterConnection = FILTER_SERIAL;
    voice.m_voiceLevel = 1.0;
}

// Reads the first channel of each stereo pair, scaled to the range -1 to 1. The end must lie
// beyond first, since the sum is divided by their difference.
double Rms(const std::vector<std::int16_t>& stereo, int first, int end) {
    double sum = 0.0;
    for (int i = first; i < end; ++i) {
        const double s = stereo[static_cast<size_t>(i) * 2] / 32768.0;
        sum += s * s;
    }
    return std::sqrt(sum / (end - first));
}

// Values are compared exactly, with no tolerance, because undo has to bring back the same numbers
// and not merely close ones.
struct PointState {
    int sample, relSample, fixedX, fixedY, sustain, release, attack;
    double value;
    bool operator==(const PointState& o) const {
        return sample == o.sample && relSample == o.relSample && fixedX == o.fixedX && fixedY == o.fixedY &&
               sustain == o.sustain && release == o.release && attack == o.attack && value == o.value;
    }
};

std::vector<PointState> StateOf(const ControlPointList& list) {
    std::vector<PointState> out;
    for (const auto& p : list.Points())
        out.push_back({p->m_sample, p->m_relSample, p->bFixedX, p->bFixedY, p->Sustain, p->Release, p->AttackArea, p->m_y});
    return out;
}

class EnvelopeEditorTest : public VoiceEditFixture {
protected:
    void SetUp() override {
        VoiceEditFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(engine.Capture().Create());
        engine.Capture().SetObserver(&observer);
        MakeSine(*kit.Voice(kSlot));
        services.waveMonitor = [] { return true; };
        services.waveObserver = &observer;
        Open();
    }
    void TearDown() override {
        VoiceEditFixture::TearDown();
        engine.Capture().SetObserver(nullptr);
    }
    void Open() {
        VoiceEditFixture::Open(kSlot);
        if (HasFatalFailure()) return;
        editor = dialog->Editors().envelope;
        ASSERT_NE(editor, nullptr);
        upper = GetDlgItem(editor, IDC_ENV_UPPER_PANE);
        lower = GetDlgItem(editor, IDC_ENV_LOWER_PANE);
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
    }
    // What an envelope button of the voice edit dialog does.
    void ShowEditor() {
        SendMessageW(editor, kShowEnvelopeEditor, 0, 0);
        UpdateWindow(editor);
    }
    // The same choice of envelopes through the radio buttons, the editor left hidden: the panes
    // edit alike, and Wine without a window manager takes about two seconds to hide a shown
    // window again, which the tests that do not need it are spared.
    void ChoosePitchAndVca() {
        CheckRadioButton(editor, IDC_ENV_PITCH, IDC_ENV_VCF, IDC_ENV_PITCH);
        Command(IDC_ENV_PITCH);
        CheckRadioButton(editor, IDC_ENV_OSC_AMP, IDC_ENV_VCA, IDC_ENV_VCA);
        Command(IDC_ENV_VCA);
    }
    PaneMapping MappingOf(HWND pane, envelope::ValueRange range, double scale = 2.0, int offset = 0) {
        RECT client{};
        GetClientRect(pane, &client);
        PaneMapping m;
        EXPECT_TRUE(m.Update(client.right, client.bottom, scale, offset, range));
        return m;
    }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    void Drag(HWND pane, int x0, int y0, int x1, int y1, WPARAM keys = 0) {
        SendMessageW(pane, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x0, y0));
        SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON | keys, At((x0 + x1) / 2, (y0 + y1) / 2));
        SendMessageW(pane, WM_MOUSEMOVE, MK_LBUTTON | keys, At(x1, y1));
        SendMessageW(pane, WM_LBUTTONUP, keys, At(x1, y1));
    }
    void Command(int id, int code = BN_CLICKED) {
        SendMessageW(editor, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(editor, id)));
    }
    std::vector<std::int16_t> PlayNote(int frames) {
        engine.Mixer().StopAllNotes();
        engine.Capture().Arm(true);
        engine.Mixer().PublishSlot(kSlot);  // the edits, as the voice edit dialog hands them over
        engine.Mixer().NoteOn(kSlot, 127);
        std::vector<std::int16_t> out = Render(frames);
        engine.Mixer().StopAllNotes();
        return out;
    }
    // The editor shown as its envelope buttons show it, in front at the top left of the screen
    // and active, so that the mouse and the keys reach it as they reach a user's.
    void Present() {
        ShowEditor();
        SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
        SetForegroundWindow(editor);
        user_input::Pump(200);
    }
    static POINT OnScreen(HWND pane, int x, int y) {
        POINT p{x, y};
        ClientToScreen(pane, &p);
        return p;
    }
    // A pane's pixel of a point given by its time in samples and its value.
    static POINT PanePoint(const PaneMapping& m, double sample, double value) {
        return {static_cast<int>(std::lround(m.SampleToX(sample))), static_cast<int>(std::lround(m.ValueToY(value)))};
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(editor, id)) != FALSE; }
    PartialParam& P(int k) { return PartialOf(kSlot, k); }
    ControlPointList& Vca(int k = 0) { return P(k).m_vcaParam.m_envParam.m_controlPoints; }
    ControlPointList& Pitch(int k = 0) { return P(k).m_pitchEnv.m_controlPoints; }

    static constexpr int kSlot = 1;
    WaveDisplayObserver observer;
    HWND editor = nullptr;
    HWND upper = nullptr;
    HWND lower = nullptr;
};

TEST_F(EnvelopeEditorTest, CreatedHiddenBesideTheDialogAndShownWithPitchAndVca) {
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(modal_dialog::Text(editor), L"Envelope Editor");
    // Beside the voice edit dialog where it fits on the screen; otherwise wholly on the screen and
    // clear of the dialog's PLAY button.
    const ScreenRect dialogRect = ScreenRectOf(window), editorRect = ScreenRectOf(editor);
    const ScreenRect work = MonitorWorkArea(window);
    const ScreenRect beside = RectAt(RightOf(dialogRect), editorRect.Width(), editorRect.Height());
    if (Contains(work, beside)) {
        EXPECT_EQ(editorRect.left, dialogRect.right);
        EXPECT_EQ(editorRect.top, dialogRect.top);
    } else {
        EXPECT_TRUE(Contains(work, editorRect)) << editorRect.left << ", " << editorRect.top;
        EXPECT_EQ(OverlapArea(editorRect, ScreenRectOf(GetDlgItem(window, IDC_VE_PLAY))), 0);
    }
    // Nothing stored in the instrument files changes before the editor is shown.
    EXPECT_EQ(Pitch().m_envID, CURVE_NONE);
    EXPECT_FALSE(Vca().m_bActive);
    for (int id : {IDC_ENV_UPPER_UNDO, IDC_ENV_UPPER_REDO, IDC_ENV_LOWER_UNDO, IDC_ENV_LOWER_REDO})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, id))) << id;
    ShowEditor();
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_PITCH), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_VCA), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(Pitch().m_bActive);
    EXPECT_TRUE(Vca().m_bActive);
    EXPECT_EQ(Pitch().m_envID, CURVE_PITCH);
    EXPECT_EQ(Vca().m_color, envelope::kCoolColour);
    EXPECT_FALSE(P(0).m_oscVcaParam.m_controlPoints.m_bActive);
    EXPECT_EQ(observer.Published(), GetDlgItem(editor, IDC_ENV_WAVE));
}

// Neither the hidden editor the voice edit dialog creates nor the editor on screen changes what
// the kit's change check counts, so looking at an instrument does not ask to save the kit.
TEST_F(EnvelopeEditorTest, OpeningTheVoiceEditDialogLeavesTheVoiceAsItsFileWouldHoldIt) {
    Close();
    MakeSine(*kit.Voice(kSlot));  // lists as a file gives them, untouched by any editor
    const std::string before = VoiceFingerprint(kit, kSlot);
    Open();
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the list moves without the editor hearing of it. The
    // dialog's own button command below is what selects partial 5.
    SendDlgItemMessageW(editor, IDC_ENV_PARTIALS, LB_SETCURSEL, 4, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_VE_PARTIAL1 + 4, BN_CLICKED), 0);
    UpdateWindow(editor);
    EXPECT_EQ(VoiceFingerprint(kit, kSlot), before);
    ShowEditor();
    // Shown, it marks and colours the lists: display, which the change check does not count.
    EXPECT_EQ(VoiceFingerprint(kit, kSlot), before);
}

TEST_F(EnvelopeEditorTest, DraggingAVcaPointDownMovesItAndTheNextNoteDecaysFaster) {
    const auto before = PlayNote(44100);
    ChoosePitchAndVca();
    EXPECT_TRUE(Vca().m_bActive);
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
    const int x = static_cast<int>(std::lround(m.SampleToX(22050)));
    const int y = static_cast<int>(std::lround(m.ValueToY(1.0)));
    const int down = static_cast<int>(std::lround(m.ValueToY(0.01)));
    Drag(lower, x, y, x, down);
    ASSERT_EQ(Vca().Points().size(), 3u);
    double expected = 0.0;
    ASSERT_TRUE(m.YToValue(down, expected));
    EXPECT_DOUBLE_EQ(Vca().Points()[1]->m_y, expected);
    EXPECT_NEAR(Vca().Points()[1]->m_y, 0.01, 0.002);
    EXPECT_EQ(Vca().Points()[1]->m_sample % 16, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_UNDO)));

    const auto after = PlayNote(44100);
    const double rmsBefore = Rms(before, 20000, 24000), rmsAfter = Rms(after, 20000, 24000);
    EXPECT_GT(rmsBefore, 0.05);
    EXPECT_LT(rmsAfter, rmsBefore * 0.05);
}

TEST_F(EnvelopeEditorTest, AnInsertedPitchPointRaisesTheNotesPitch) {
    ChoosePitchAndVca();
    const PaneMapping m = MappingOf(upper, envelope::kUpperDefaultRange);
    const int x = static_cast<int>(std::lround(m.SampleToX(4410)));
    const int y = static_cast<int>(std::lround(m.ValueToY(2.0)));
    SendMessageW(upper, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    SendMessageW(upper, WM_LBUTTONUP, 0, At(x, y));
    ASSERT_EQ(Pitch().Points().size(), 2u);
    const double factor = Pitch().Points()[1]->m_y;
    EXPECT_NEAR(factor, 2.0, 0.2);
    EXPECT_EQ(Pitch().Points()[1]->m_sample % 16, 0);

    const auto note = PlayNote(22050);
    const double raised = EnergyAt(note, 440.0 * factor, 8820, 17640);
    const double base = EnergyAt(note, 440.0, 8820, 17640);
    EXPECT_GT(raised, 100.0 * base);
}

TEST_F(EnvelopeEditorTest, UndoRestoresTheListExactlyAndRedoRepeatsTheEdit) {
    ChoosePitchAndVca();
    const auto original = StateOf(Vca());
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
    const int x = static_cast<int>(std::lround(m.SampleToX(22050)));
    Drag(lower, x, static_cast<int>(std::lround(m.ValueToY(1.0))), x + 20, static_cast<int>(std::lround(m.ValueToY(0.1))));
    const auto edited = StateOf(Vca());
    ASSERT_FALSE(edited == original);
    Command(IDC_ENV_LOWER_UNDO);
    EXPECT_EQ(StateOf(Vca()), original);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_UNDO)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_REDO)));
    Command(IDC_ENV_LOWER_REDO);
    EXPECT_EQ(StateOf(Vca()), edited);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_UNDO)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_REDO)));
    // A right-click deletes the free point; Undo brings it back.
    const int px = static_cast<int>(std::lround(m.SampleToX(Vca().Points()[1]->m_sample)));
    const int py = static_cast<int>(std::lround(m.ValueToY(Vca().Points()[1]->m_y)));
    SendMessageW(lower, WM_RBUTTONDOWN, MK_RBUTTON, At(px, py));
    EXPECT_EQ(Vca().Points().size(), 2u);
    Command(IDC_ENV_LOWER_UNDO);
    EXPECT_EQ(StateOf(Vca()), edited);
    // Showing the editor (as hiding it) forgets both histories.
    ShowEditor();
    EXPECT_EQ(Vca().UndoCount(), 0);
    EXPECT_EQ(Vca().RedoCount(), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, IDC_ENV_LOWER_UNDO)));
}

TEST_F(EnvelopeEditorTest, TheWheelStepsTheTimeScaleAndStopsAtBothEnds) {
    ChoosePitchAndVca();
    HWND waveWindow = GetDlgItem(editor, IDC_ENV_WAVE);
    WaveDisplay* wave = WaveDisplay::FromWindow(waveWindow);
    ASSERT_NE(wave, nullptr);
    RECT client{};
    GetClientRect(waveWindow, &client);
    EXPECT_DOUBLE_EQ(wave->SamplesPerPixel(), 2.0 * 44100 / client.right);
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_SCALE_FIRST + 10), static_cast<UINT>(BST_CHECKED));
    EXPECT_DOUBLE_EQ(wave->SamplesPerPixel(), 1.0 * 44100 / client.right);
    for (int i = 0; i < 20; ++i) SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_SCALE_FIRST), static_cast<UINT>(BST_CHECKED));
    EXPECT_DOUBLE_EQ(wave->SamplesPerPixel(), 0.0005 * 44100 / client.right);
    for (int i = 0; i < 20; ++i) SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_SCALE_FIRST + 13), static_cast<UINT>(BST_CHECKED));
    EXPECT_DOUBLE_EQ(wave->SamplesPerPixel(), 10.0 * 44100 / client.right);
    // At 10 s a click lands on the coarser grid of that scale.
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange, 10.0);
    const int x = static_cast<int>(std::lround(m.SampleToX(0.75 * 44100)));
    SendMessageW(lower, WM_LBUTTONDOWN, MK_LBUTTON, At(x, 100));
    SendMessageW(lower, WM_LBUTTONUP, 0, At(x, 100));
    ASSERT_EQ(Vca().Points().size(), 4u);
    EXPECT_EQ(Vca().Points()[2]->m_sample, m.XToStoredSample(x));
}

TEST_F(EnvelopeEditorTest, ScrollBarStopsAtTheLastFullPageAndMovesTheWaveDisplay) {
    ChoosePitchAndVca();
    WaveDisplay* wave = WaveDisplay::FromWindow(GetDlgItem(editor, IDC_ENV_WAVE));
    HWND bar = GetDlgItem(editor, IDC_ENV_SCROLL);
    // Twelve pages overshoot the end on purpose; the position has to stop at 79380, from where one
    // line step moves back by a single sample.
    for (int i = 0; i < 12; ++i) SendMessageW(editor, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(wave->Offset(), 79380);
    SendMessageW(editor, WM_HSCROLL, SB_LINELEFT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(wave->Offset(), 79379);
    SendMessageW(editor, WM_HSCROLL, SB_LEFT, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(wave->Offset(), 0);
    // Each press doubles the vertical zoom from 1, so three give 8, and zooming out halves it
    // again.
    Command(IDC_ENV_ZOOM_IN);
    Command(IDC_ENV_ZOOM_IN);
    Command(IDC_ENV_ZOOM_IN);
    EXPECT_EQ(wave->Zoom(), 8.0);
    Command(IDC_ENV_ZOOM_OUT);
    EXPECT_EQ(wave->Zoom(), 4.0);
}

TEST_F(EnvelopeEditorTest, ItsPartialListSelectsThePartialEverywhere) {
    SetPoints(P(3).m_vcaParam.m_envParam, {{0.0, 1.0, 1, 0}, {1.0, 0.001, 0, 1}});
    ShowEditor();
    SendDlgItemMessageW(editor, IDC_ENV_PARTIALS, LB_SETCURSEL, 3, 0);
    Command(IDC_ENV_PARTIALS, LBN_SELCHANGE);
    EXPECT_EQ(dialog->SelectedPartial(), 3);
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_VE_PARTIAL1 + 3), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(Vca(3).m_bActive);
    // A click in the lower pane now edits partial 4's amplifier envelope.
    const size_t p4 = Vca(3).Points().size(), p1 = Vca(0).Points().size();
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
    SendMessageW(lower, WM_LBUTTONDOWN, MK_LBUTTON, At(static_cast<int>(m.SampleToX(300)), 100));
    SendMessageW(lower, WM_LBUTTONUP, 0, At(0, 0));
    EXPECT_EQ(Vca(3).Points().size(), p4 + 1);
    EXPECT_EQ(Vca(0).Points().size(), p1);
    // The voice edit dialog's own P buttons move the editor's list on its next repaint.
    modal_dialog::Click(window, IDC_VE_PARTIAL1 + 5);
    UpdateWindow(editor);
    EXPECT_EQ(SendDlgItemMessageW(editor, IDC_ENV_PARTIALS, LB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(P(6).m_vcfParam.m_VCFFcEnv.m_controlPoints.m_envID, CURVE_NONE);
    SendDlgItemMessageW(editor, IDC_ENV_PARTIALS, LB_SETCURSEL, 6, 0);
    Command(IDC_ENV_PARTIALS, LBN_SELCHANGE);
    EXPECT_EQ(P(6).m_vcfParam.m_VCFFcEnv.m_controlPoints.m_envID, CURVE_VCF_CUTOFF);
}

TEST_F(EnvelopeEditorTest, EscEnterAndTheCloseBoxHideItWithoutDestroyingIt) {
    // Esc and Enter reach a dialog as the commands IDCANCEL and IDOK. The editor is shown again in
    // each round, since the round before has hidden it.
    for (UINT how : {0u, 1u, 2u}) {
        ShowEditor();
        ASSERT_TRUE(IsWindowVisible(editor));
        if (how == 0) Command(IDCANCEL);
        if (how == 1) Command(IDOK);
        if (how == 2) SendMessageW(editor, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(editor)) << how;
        EXPECT_TRUE(IsWindow(editor)) << how;
    }
    // Closing the voice edit dialog destroys it.
    Close();
    EXPECT_FALSE(IsWindow(editor));
    // The wave display must withdraw its window from the observer when it goes, or the capture
    // would keep reporting to a dead handle.
    EXPECT_EQ(observer.Published(), nullptr);
}

TEST_F(EnvelopeEditorTest, LosingTheMouseMidDragEndsTheDragAndFreesTheCursor) {
    ChoosePitchAndVca();
    RECT full{};
    GetClipCursor(&full);
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
    const int x = static_cast<int>(std::lround(m.SampleToX(22050)));
    const int y = static_cast<int>(std::lround(m.ValueToY(1.0)));
    SendMessageW(lower, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    EXPECT_EQ(GetCapture(), lower);
    RECT confined{};
    GetClipCursor(&confined);
    EXPECT_LT(confined.right - confined.left, full.right - full.left);
    // Another window takes the mouse (Alt+Tab, a message box): no button-up follows.
    SetCapture(window);
    ReleaseCapture();
    RECT after{};
    GetClipCursor(&after);
    EXPECT_EQ(after.right - after.left, full.right - full.left);
    const double value = Vca().Points()[1]->m_y;
    SendMessageW(lower, WM_MOUSEMOVE, MK_LBUTTON, At(x, y + 40));
    EXPECT_EQ(Vca().Points()[1]->m_y, value);
}

TEST_F(EnvelopeEditorTest, ThePitchLimitBandCannotBeEntered) {
    P(0).gNoteNo = 127;  // limit: 1 × the base frequency
    ChoosePitchAndVca();
    const PaneMapping m = MappingOf(upper, envelope::kUpperDefaultRange);
    EXPECT_EQ(envelope::PitchLimitY(m, envelope::PitchLimit(127, 0.0)), static_cast<int>(std::lround(m.ValueToY(1.0))));
    const int x = static_cast<int>(std::lround(m.SampleToX(0)));
    Drag(upper, x, static_cast<int>(std::lround(m.ValueToY(1.0))), x, static_cast<int>(std::lround(m.ValueToY(5.0))));
    EXPECT_LE(Pitch().Points()[0]->m_y, 1.0);
    const int half = static_cast<int>(std::lround(m.ValueToY(0.5)));
    Drag(upper, x, static_cast<int>(std::lround(m.ValueToY(1.0))), x, half);
    double expected = 0.0;
    ASSERT_TRUE(m.YToValue(half, expected));
    EXPECT_DOUBLE_EQ(Pitch().Points()[0]->m_y, expected);
}

// Every object a paint, a tooltip, an edit and the wave display make goes with its window: a few
// rounds of the voice edit dialog with the editor on the screen and painted by message, then
// fifty rounds of the editor alone as the dialog creates it (a round of the whole voice edit
// dialog takes seconds under Wine, and a shown window two more to hide without a window
// manager).
TEST_F(EnvelopeEditorTest, OpeningAndClosingFiftyTimesLeavesNoGdiObjectOrWindow) {
    // One full round before counting, so that objects created once and kept are part of the
    // baseline and do not look like leaks.
    ShowEditor();
    Close();
    const int gdi = vandra::LiveGdiObjects();
    const int windows = ThreadWindows();
    const auto exercise = [this](HWND shown) {
        HWND upperPane = GetDlgItem(shown, IDC_ENV_UPPER_PANE), lowerPane = GetDlgItem(shown, IDC_ENV_LOWER_PANE);
        // Sent directly, since hidden windows get no paint messages of their own.
        for (HWND pane : {upperPane, lowerPane, GetDlgItem(shown, IDC_ENV_WAVE)}) SendMessageW(pane, WM_PAINT, 0, 0);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = IDC_ENV_WAVE_LABELS;
        item.hwndItem = GetDlgItem(shown, IDC_ENV_WAVE_LABELS);
        // The drawing context is borrowed and given back below; without that the test would itself
        // add to the count.
        item.hDC = GetDC(item.hwndItem);
        GetClientRect(item.hwndItem, &item.rcItem);
        SendMessageW(shown, WM_DRAWITEM, IDC_ENV_WAVE_LABELS, reinterpret_cast<LPARAM>(&item));
        ReleaseDC(item.hwndItem, item.hDC);
        // A move without a button is plain hovering, while the click that follows goes through
        // capture, edit and release.
        SendMessageW(lowerPane, WM_MOUSEMOVE, 0, At(100, 100));
        SendMessageW(lowerPane, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 100));
        SendMessageW(lowerPane, WM_LBUTTONUP, 0, At(300, 100));
        SendMessageW(lowerPane, WM_PAINT, 0, 0);
    };
    for (bool onScreen : {true, true, false, false, false}) {
        Open();
        if (onScreen) ShowEditor();
        exercise(editor);
        Close();
    }
    // Checked once here for the full dialog and again after the loop, so a failure tells whether
    // the dialog or the editor alone leaves something behind.
    EXPECT_EQ(vandra::LiveGdiObjects(), gdi);
    EXPECT_EQ(ThreadWindows(), windows);

    // Stands in for what the dialog supplies. The callbacks refer to this test's kit, engine and
    // observer, which outlive each editor because it is destroyed within its own round.
    EnvelopeEditorServices alone;
    alone.kit = &kit;
    alone.selected = [this] { return &P(0); };
    alone.selectedIndex = [] { return 0; };
    alone.capture = &engine.Capture();
    alone.waveMonitor = [] { return true; };
    alone.observer = &observer;
    for (int i = 0; i < 50; ++i) {
        HWND created = CreateEnvelopeEditor(resources, alone);
        ASSERT_NE(created, nullptr);
        exercise(created);
        DestroyWindow(created);
    }
    EXPECT_EQ(vandra::LiveGdiObjects(), gdi);
    EXPECT_EQ(ThreadWindows(), windows);
    EXPECT_EQ(observer.Published(), nullptr);
    Open();
}

// The editor with a real instrument and the wave display showing its last note, as PNG files in
// the folder named by VANDRA_DIALOG_SHOTS (none: no picture). The screen holds the windows only
// in a Wine virtual desktop (tools/wine-run.sh explorer /desktop=name,1280x1024 ...).
TEST_F(EnvelopeEditorTest, ShowsARealInstrumentAndItsLastNote) {
    // A kick-like partial: a fast pitch sweep from 4 × down to 1 × and an amplifier decay.
    PartialParam& p = P(0);
    p.gNoteNo = 45;
    SetPoints(p.m_pitchEnv, {{0.0, 4.0, 1, 0}, {0.04, 1.5, 0, 0}, {0.3, 1.0, 0, 0}});
    SetPoints(p.m_vcfParam.m_VCFFcEnv, {{0.0, 20.0, 1, 0}, {0.5, 2.0, 0, 0}});
    SetPoints(p.m_oscVcaParam, {{0.0, 1.0, 1, 0}, {0.8, 0.5, 0, 0}});
    SetPoints(p.m_vcaParam.m_envParam, {{0.0, 1.0, 1, 0}});
    ControlPointList& amplifier = p.m_vcaParam.m_envParam.m_controlPoints;
    amplifier.AddPoint(0.25, 0.3, 0, 0, true);
    amplifier.AddPoint(1.2, 0.001, 0, 1, false);
    amplifier.ClearHistory();
    PlayNote(88200);
    double loudest = 0.0;
    for (int i = 0; i < 88200; ++i) loudest = std::max(loudest, std::fabs(engine.Capture().Sample(i)));
    EXPECT_GT(loudest, 0.2);
    ShowEditor();
    SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    const char* folder = std::getenv("VANDRA_DIALOG_SHOTS");
    const std::string shots = folder && *folder ? std::string(folder) + "/" : std::string();
    if (!shots.empty()) {
        EXPECT_TRUE(SaveWindowPng(editor, shots + "envelope-editor.png", 800));
    }
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    SendMessageW(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    CheckRadioButton(editor, IDC_ENV_LOWER_LOG, IDC_ENV_LOWER_LINEAR, IDC_ENV_LOWER_LINEAR);
    Command(IDC_ENV_LOWER_LINEAR);
    Command(IDC_ENV_ZOOM_OUT);
    EXPECT_EQ(IsDlgButtonChecked(editor, IDC_ENV_SCALE_FIRST + 8), static_cast<UINT>(BST_CHECKED));
    if (!shots.empty()) {
        EXPECT_TRUE(SaveWindowPng(editor, shots + "envelope-editor-0.2s-linear.png", 800));
    }
}


struct TooltipSearch {
    HWND pane;
    HWND found;
};

BOOL CALLBACK FindPaneTooltip(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TooltipSearch*>(data);
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, TOOLTIPS_CLASSW) != 0) return TRUE;
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    if (SendMessageW(window, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)) && info.hwnd == search.pane) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The tooltip window of a pane (it belongs to the editor's thread and names the pane as its tool).
HWND PaneTooltip(HWND pane) {
    TooltipSearch search{pane, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindPaneTooltip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TipText(HWND tooltip, HWND pane) {
    wchar_t text[80] = L"";
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = pane;
    info.uId = 1;
    info.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    return text;
}

// The mouse rests on a point and its tooltip shows; a right-click deletes the point, and the
// tooltip goes with it instead of naming a point that is no longer there.
TEST_F(EnvelopeEditorTest, ThePointsTooltipGoesWithThePointARightClickDeletes) {
    Present();
    HWND tooltip = PaneTooltip(lower);
    ASSERT_NE(tooltip, nullptr);
    const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
    const POINT at = PanePoint(m, 22050, 0.5);
    Vca().Points()[1]->m_y = 0.5;  // clear of the plot's top line
    InvalidateRect(lower, nullptr, FALSE);
    user_input::MoveTo(OnScreen(lower, at.x - 4, at.y));
    user_input::MoveTo(OnScreen(lower, at.x, at.y));
    const std::wstring named = L"0.5000, 0.5000";
    ASSERT_TRUE(user_input::PumpUntil([&] { return IsWindowVisible(tooltip) && TipText(tooltip, lower) == named; }, 4000))
        << "no tooltip over the point";

    user_input::Click(OnScreen(lower, at.x, at.y), true);
    ASSERT_TRUE(user_input::PumpUntil([&] { return Vca().Points().size() == 2u; }, 2000));
    EXPECT_TRUE(Enabled(IDC_ENV_LOWER_UNDO));
    // Long enough for a tooltip's show delay to pass again with the mouse standing still.
    user_input::Pump(1500);
    EXPECT_FALSE(IsWindowVisible(tooltip) && TipText(tooltip, lower) == named);
    EXPECT_EQ(TipText(tooltip, lower), L"");
}

// After an Undo, Redo offers the undone edit; a new edit (a point added, moved or deleted) makes
// that edit's redo meaningless, so Redo turns grey and a click on it changes nothing.
TEST_F(EnvelopeEditorTest, ANewEditTurnsRedoOff) {
    struct Case {
        const char* name;
        void (*edit)(HWND pane, const PaneMapping&);
        size_t points;  // in the VCA list after the edit
    };
    const Case cases[] = {
        {"a point added by a click",
         [](HWND pane, const PaneMapping& m) {
             const POINT p = PanePoint(m, 33075, 0.1);
             user_input::Click(OnScreen(pane, p.x, p.y));
         },
         4},
        {"a point moved by a drag",
         [](HWND pane, const PaneMapping& m) {
             const POINT from = PanePoint(m, 22050, 1.0), to = PanePoint(m, 22050, 0.01);
             user_input::Drag(OnScreen(pane, from.x, from.y + 2), OnScreen(pane, to.x, to.y));
         },
         3},
        {"a point deleted by a right-click",
         [](HWND pane, const PaneMapping& m) {
             const POINT p = PanePoint(m, 22050, 1.0);
             user_input::Click(OnScreen(pane, p.x, p.y + 2), true);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSine(*kit.Voice(kSlot));
        Present();
        const PaneMapping m = MappingOf(lower, envelope::kLowerDefaultRange);
        const POINT first = PanePoint(m, 11025, 0.1);
        user_input::Click(OnScreen(lower, first.x, first.y));
        ASSERT_TRUE(user_input::PumpUntil([&] { return Vca().Points().size() == 4u; }, 2000));
        user_input::ClickControl(GetDlgItem(editor, IDC_ENV_LOWER_UNDO));
        ASSERT_TRUE(user_input::PumpUntil([&] { return Enabled(IDC_ENV_LOWER_REDO); }, 2000));
        ASSERT_EQ(Vca().Points().size(), 3u);

        c.edit(lower, m);
        EXPECT_TRUE(user_input::PumpUntil([&] { return !Enabled(IDC_ENV_LOWER_REDO); }, 2000));
        EXPECT_TRUE(Enabled(IDC_ENV_LOWER_UNDO));
        const auto edited = StateOf(Vca());
        EXPECT_EQ(edited.size(), c.points);
        user_input::ClickControl(GetDlgItem(editor, IDC_ENV_LOWER_REDO));
        user_input::Pump(200);
        EXPECT_EQ(StateOf(Vca()), edited);  // the undone point does not come back
        Command(IDCANCEL);
        user_input::Pump(100);
    }
}

// The factory kick's oscillator level is one point at 1.1, held for the whole note: above the
// lower pane's usual top of 1. Chosen with the "OSC Amp" button, the pane lifts its top so that
// the point and its level are on the plot, and draws the level across the plot.
TEST_F(EnvelopeEditorTest, TheFactoryKicksOscillatorLevelIsDrawnWithItsPoint) {
    Close();
    ASSERT_TRUE(files.loadParameterFile(kSlot, std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/Kick.prm"));
    Open();
    const ControlPointList& osc = P(0).m_oscVcaParam.m_controlPoints;
    ASSERT_EQ(osc.Points().size(), 1u);
    ASSERT_DOUBLE_EQ(osc.Points()[0]->m_y, 1.1);
    Present();
    user_input::ClickControl(GetDlgItem(editor, IDC_ENV_OSC_AMP));
    ASSERT_TRUE(user_input::PumpUntil([&] { return IsDlgButtonChecked(editor, IDC_ENV_OSC_AMP) == BST_CHECKED; }, 2000));
    user_input::MoveTo(POINT{5, 5});  // no tooltip or hand cursor over the plot
    user_input::Pump(300);
    UpdateWindow(lower);

    wchar_t top[16] = L"";
    GetDlgItemTextW(editor, IDC_ENV_LOWER_TOP, top, 16);
    EXPECT_STREQ(top, L"2");
    RECT client{};
    GetClientRect(lower, &client);
    PaneMapping m;
    ASSERT_TRUE(m.Update(client.right, client.bottom, 2.0, 0, {0.00001, 2.0, true}));
    const POINT point = PanePoint(m, 0, 1.1);
    EXPECT_GT(point.y, envelope::kPlotTop + 3);  // inside the plot, clear of its frame

    HDC dc = GetDC(lower);
    int green = 0;
    for (int y = point.y - 3; y <= point.y + 3; ++y)
        for (int x = point.x - 3; x <= point.x + 3; ++x) green += GetPixel(dc, x, y) == RGB(0, 255, 0);
    // The level as a line of the envelope's colour from the point to the plot's right edge.
    int covered = 0;
    const COLORREF warm = envelope::kWarmColour;
    for (int x = point.x + 5; x < m.PlotRight(); ++x) {
        bool found = false;
        for (int y = point.y - 2; y <= point.y + 2 && !found; ++y) found = GetPixel(dc, x, y) == warm;
        covered += found;
    }
    ReleaseDC(lower, dc);
    EXPECT_EQ(green, 25);  // the marker's 5 x 5 inside
    EXPECT_GT(covered, (m.PlotRight() - point.x - 5) * 9 / 10);
    const char* folder = std::getenv("VANDRA_DIALOG_SHOTS");
    if (folder && *folder) EXPECT_TRUE(SaveWindowPng(editor, std::string(folder) + "/envelope-editor-kick-osc-amp.png", 300));
}

// With Wave Monitor off nothing is captured; the display says so and where to switch it on,
// where it would otherwise stay empty without a word.
TEST_F(EnvelopeEditorTest, TheWaveDisplaySaysWhenWaveMonitorIsOff) {
    bool monitor = false;
    Close();
    services.waveMonitor = [&monitor] { return monitor; };
    Open();
    Present();
    HWND wave = GetDlgItem(editor, IDC_ENV_WAVE);
    auto centre = [wave] {
        RECT client{};
        GetClientRect(wave, &client);
        UpdateWindow(wave);
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(wave);
        for (int y = client.bottom / 2 - 8; y <= client.bottom / 2 + 8; ++y)
            for (int x = client.right / 2 - 100; x <= client.right / 2 + 100; ++x) pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(wave, dc);
        return pixels;
    };
    auto text = [wave] {
        wchar_t buffer[128] = L"";
        GetWindowTextW(wave, buffer, 128);
        return std::wstring(buffer);
    };
    const std::vector<COLORREF> off = centre();
    const char* folder = std::getenv("VANDRA_DIALOG_SHOTS");
    if (folder && *folder) EXPECT_TRUE(SaveWindowPng(editor, std::string(folder) + "/envelope-editor-wave-monitor-off.png", 300));
    EXPECT_EQ(text(), L"Wave Monitor is off (Settings -> System...)");
    EXPECT_EQ(text(), wave_display::StatusText(false));

    monitor = true;
    InvalidateRect(wave, nullptr, FALSE);
    const std::vector<COLORREF> on = centre();
    EXPECT_EQ(text(), L"");
    int differing = 0;
    for (size_t i = 0; i < off.size(); ++i) differing += off[i] != on[i];
    EXPECT_GT(differing, 40);  // the words, drawn only while it is off
}

}  // namespace
