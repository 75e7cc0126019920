// One home for what the tests of the voice edit dialog and its editor windows share: a test kit
// and engine of their own, the services the dialog is created with, a message pump, a window
// count for leak checks and a tone meter for what a note sounds like. Each test builds its own.
#pragma once

#include "editors/VoiceEditDialogWin32.h"
#include "engine/Engine.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace voice_edit_fixture {

// Handles this thread's messages for the given time, as the program's loop would.
inline void Pump(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

inline BOOL CALLBACK CountChildWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

inline BOOL CALLBACK CountTopLevelWindow(HWND window, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(window, &CountChildWindow, count);
    return TRUE;
}

// Every window of this thread, children included.
inline int ThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountTopLevelWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Energy of the left channel at one frequency over frames [first, end) (Goertzel); end -1 is the
// last frame.
inline double EnergyAt(const std::vector<std::int16_t>& stereo, double hz, int first = 0, int end = -1) {
    if (end < 0) end = static_cast<int>(stereo.size() / 2);
    const double w = 2.0 * 3.14159265358979 * hz / 44100.0, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = first; i < end; ++i) {
        const double s = stereo[static_cast<size_t>(i) * 2] / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Replaces an envelope's points; each is {seconds, value, fixed x, fixed y}.
inline void SetPoints(EnvParam& env, std::initializer_list<std::array<double, 4>> points) {
    env.m_controlPoints = ControlPointList();
    env.m_controlPoints.m_bEnvelope = true;
    for (const auto& p : points)
        env.m_controlPoints.AddPoint(p[0], p[1], static_cast<int>(p[2]), static_cast<int>(p[3]), false);
    env.m_controlPoints.ClearHistory();
}

// A partial whose envelopes hold 1.0 and whose filters are bypassed: its oscillator is heard as
// is. The wave shaping curve is the straight line, so switching the shaper on changes nothing.
inline void MakePlain(PartialParam& p, int type, int note) {
    p.m_type = static_cast<OscillatorType>(type);
    p.gNoteNo = note;
    p.m_partialLevel = 1.0;
    for (EnvParam* env : {&p.m_pitchEnv, &p.m_oscVcaParam, &p.m_vcaParam.m_envParam, &p.m_vcfParam.m_VCFFcEnv})
        SetPoints(*env, {{0.0, 1.0, 0, 0}});
    p.m_vcfParam.m_bThru = true;
    p.m_biquad1.m_bThru = true;
    p.m_biquad2.m_bThru = true;
    p.m_waveShaping.m_bThru = true;
    p.m_filterConnection = FILTER_SERIAL;
    ControlPointList& curve = p.m_waveShaping.m_controlPoints;
    curve = ControlPointList();
    curve.AddPoint(-1.0, -1.0, 1, 0);
    curve.AddPoint(1.0, 1.0, 1, 0);
    curve.ClearHistory();
}

// A test kit played by a test engine, and a voice edit dialog on one of its slots. SetUp leaves
// the services filled and no dialog open; a test class adds what it needs, then calls Open.
class VoiceEditFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resources = modal_dialog::LoadProgramResources();
        ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests";
        INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&common);
        engine.Mixer().AttachKit(&kit);
        engine.Mixer().Enable();
        services.kit = &kit;
        services.engine = &engine;
        services.files = &files;
        services.auditions = &auditions;
        services.resources = resources;
    }
    void TearDown() override {
        Close();
        engine.Mixer().StopAllNotes();
        engine.Mixer().AttachKit(nullptr);
    }
    void Open(int slot) {
        destroyed = false;
        dialog = VoiceEditDialog::Create(services, slot, [this] { destroyed = true; });
        ASSERT_NE(dialog, nullptr);
        window = dialog->Handle();
    }
    void Close() {
        if (!destroyed && IsWindow(window)) SendMessageW(window, WM_CLOSE, 0, 0);
        Pump(20);
    }
    // What the engine plays for the given frames, in blocks of 512 as an output would ask.
    std::vector<std::int16_t> Render(int frames) {
        std::vector<std::int16_t> out(static_cast<size_t>(frames) * 2);
        for (int done = 0; done < frames; done += 512)
            engine.Mixer().Render(out.data() + done * 2, std::min(512, frames - done));
        return out;
    }
    PartialParam& PartialOf(int slot, int k) { return *kit.Voice(slot)->Partial(k); }

    HINSTANCE resources = nullptr;
    Kit kit;
    Engine engine;
    InstrumentControls controls;
    KitView view;
    KitFiles files{kit, view, controls};
    AuditionSettings auditions;
    RecordingMessages messages;
    ScopedMessages scope{messages};
    VoiceEditServices services;
    VoiceEditDialog* dialog = nullptr;
    HWND window = nullptr;
    bool destroyed = false;
};

}  // namespace voice_edit_fixture
