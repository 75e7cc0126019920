#include "app/SystemSettingsDialogWin32.h"
#include "resources/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The dialog is modal: a thread timer, dispatched by the dialog's own message loop, plays the
// user's part once the dialog is up.
struct UserActions {
    std::vector<int> clicks;  // check boxes, in order
    int button = IDOK;        // how the dialog ends
    bool seen = false;
    std::wstring caption;
    std::vector<std::wstring> texts;  // of 1364, 1205, OK and Cancel
    bool startNoteOff = false, startWaveMonitor = false;
};
UserActions* g_actions = nullptr;

BOOL CALLBACK FindSystemSettings(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

std::wstring Text(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

void CALLBACK ActAsUser(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindSystemSettings, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(nullptr, timer);
    UserActions& user = *g_actions;
    user.seen = true;
    user.caption = Text(dialog);
    for (int id : {IDC_ENABLE_NOTE_OFF, IDC_WAVE_MONITOR, IDOK, IDCANCEL}) user.texts.push_back(Text(GetDlgItem(dialog, id)));
    user.startNoteOff = IsDlgButtonChecked(dialog, IDC_ENABLE_NOTE_OFF) == BST_CHECKED;
    user.startWaveMonitor = IsDlgButtonChecked(dialog, IDC_WAVE_MONITOR) == BST_CHECKED;
    for (int id : user.clicks) SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dialog, user.button), BM_CLICK, 0, 0);
}

// The program's own template, read from the Vandra.exe the build made with the tests.
class SystemSettingsDialogWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring program(path);
        const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
        for (const wchar_t* place : {L"Vandra.exe", L"app\\Vandra.exe"}) {
            if (!resources) resources = LoadLibraryExW((folder + place).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        }
        ASSERT_NE(resources, nullptr) << "Vandra.exe beside the tests or in their app folder";
    }
    void TearDown() override {
        if (resources) FreeLibrary(resources);
        g_actions = nullptr;
    }
    bool Run(UserActions& user, SystemSettingsValues& values) {
        g_actions = &user;
        SetTimer(nullptr, 0, 20, &ActAsUser);
        return RunSystemSettingsDialog(resources, nullptr, values);
    }
    HINSTANCE resources = nullptr;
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
        UserActions user;
        user.clicks = c.clicks;
        user.button = c.button;
        SystemSettingsValues values = c.start;
        EXPECT_EQ(Run(user, values), c.ok);
        ASSERT_TRUE(user.seen);
        EXPECT_EQ(user.caption, L"System Settings");
        EXPECT_EQ(user.texts, (std::vector<std::wstring>{L"Enable Note Off ", L"Wave Monitor", L"OK", L"キャンセル"}));
        EXPECT_EQ(user.startNoteOff, c.start.noteOffEnabled);
        EXPECT_EQ(user.startWaveMonitor, c.start.waveMonitor);
        EXPECT_EQ(values.noteOffEnabled, c.after.noteOffEnabled);
        EXPECT_EQ(values.waveMonitor, c.after.waveMonitor);
    }
}
