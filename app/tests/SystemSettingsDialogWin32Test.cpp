/*
 * Runs the real System Settings dialog from the program's resources, clicks its boxes and buttons,
 * and compares the settings before and after. Each case gives the starting values, the boxes to
 * click, the closing button and the expected result. A modal dialog blocks its caller, so the
 * controls are read and clicked from a callback while it is up, and the checks follow once it has
 * closed.
 */
#include "app/SystemSettingsDialogWin32.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SystemSettingsDialogWin32 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests or in their app folder"; }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, so the module may be null here.
        if (resources) FreeLibrary(resources);
    }
    HINSTANCE resources = modal_dialog::LoadProgramResources();
};

}  // namespace

TEST_F(SystemSettingsDialogWin32, ShowsTheTemplateAndStoresTheBoxesOnlyOnOk) {
    const struct {
        SystemSettingsValues start;
        std::vector<int> clicks;
        int button;
        bool ok;
        SystemSettingsValues after;
    } cases[] = {
        {{false, false}, {IDC_WAVE_MONITOR}, IDOK, true, {false, true}},
        {{true, true}, {IDC_ENABLE_NOTE_OFF}, IDOK, true, {false, true}},
        {{true, false}, {}, IDOK, true, {true, false}},
        {{true, false}, {IDC_ENABLE_NOTE_OFF, IDC_WAVE_MONITOR}, IDCANCEL, false, {true, false}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, since the dialog writes its result into it. In the last case
        // both boxes are clicked, yet Cancel must leave {true, false}.
        SystemSettingsValues values = c.start;
        std::vector<std::wstring> texts;
        bool startNoteOff = false, startWaveMonitor = false, ok = false;
        const bool acted = modal_dialog::Drive(
            L"System Settings",
            [&](HWND dialog) {
                for (int id : {IDC_ENABLE_NOTE_OFF, IDC_WAVE_MONITOR, IDOK, IDCANCEL})
                    texts.push_back(modal_dialog::Text(GetDlgItem(dialog, id)));
                // Read before any click, so these show what the dialog made of the starting
                // values.
                startNoteOff = IsDlgButtonChecked(dialog, IDC_ENABLE_NOTE_OFF) == BST_CHECKED;
                startWaveMonitor = IsDlgButtonChecked(dialog, IDC_WAVE_MONITOR) == BST_CHECKED;
                for (int id : c.clicks) modal_dialog::Click(dialog, id);
                modal_dialog::Click(dialog, c.button);
            },
            [&] { ok = RunSystemSettingsDialog(resources, nullptr, values); });
        ASSERT_TRUE(acted);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Enable Note Off ", L"Wave Monitor", L"OK", L"キャンセル"}));
        EXPECT_EQ(startNoteOff, c.start.noteOffEnabled);
        EXPECT_EQ(startWaveMonitor, c.start.waveMonitor);
        EXPECT_EQ(values.noteOffEnabled, c.after.noteOffEnabled);
        EXPECT_EQ(values.waveMonitor, c.after.waveMonitor);
    }
}
