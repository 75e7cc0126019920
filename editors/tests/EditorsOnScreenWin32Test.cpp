// The real program on the 1280 x 800 desktop that tools/run.sh gives, driven as a person drives
// it: mouse clicks through the system's input queue at the centres of the controls. The voice
// edit dialog and each of its editor windows must open wholly inside the work area, and a click
// on PLAY must leave every editor window above the voice edit dialog.
//
// Only a Wine virtual desktop of exactly that size holds the windows as a person sees them, so
// these tests run in the ctest entry editors_on_screen (explorer /desktop=...,1280x800) and skip
// in the plain run of the Windows tests.
#include "resources/resource.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/UserInputWin32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using program_driver::ItemText;
using program_driver::Narrow;
using program_driver::Text;
using program_driver::TopWindows;

constexpr int kDesktopWidth = 1280, kDesktopHeight = 800;
constexpr DWORD kShowTimeout = 10000;

std::string Describe(const RECT& r) {
    std::ostringstream text;
    text << "(" << r.left << ", " << r.top << ") .. (" << r.right << ", " << r.bottom << ")";
    return text.str();
}

// The folder of this test program; Vandra.exe and the factory kit are built into app\ below it.
std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self(path);
    return self.substr(0, self.find_last_of(L"\\/") + 1);
}

// A file's bytes, kept so that the test leaves the shared prefix's settings as it found them.
struct SavedFile {
    std::wstring path;
    bool existed = false;
    std::string bytes;

    static SavedFile Take(const std::wstring& path) {
        SavedFile saved;
        saved.path = path;
        std::ifstream in(path.c_str(), std::ios::binary);
        saved.existed = static_cast<bool>(in);
        if (saved.existed) saved.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return saved;
    }
    void Restore() const {
        if (existed)
            program_driver::WriteText(path, bytes);
        else
            DeleteFileW(path.c_str());
    }
};

// A visible top-level window of the process whose caption begins with `prefix`.
HWND WindowStartingWith(DWORD process, const std::wstring& prefix) {
    for (HWND window : TopWindows(process, L"#32770"))
        if (Text(window).compare(0, prefix.size(), prefix) == 0) return window;
    return nullptr;
}

HWND WaitForWindowStartingWith(DWORD process, const std::wstring& prefix) {
    HWND found = nullptr;
    user_input::PumpUntil([&] { return (found = WindowStartingWith(process, prefix)) != nullptr; }, kShowTimeout);
    return found;
}

// True when `upper` lies above `lower` in the z-order of the top-level windows.
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(lower, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (w == upper) return true;
    return false;
}

class EditorsOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetSystemMetrics(SM_CXSCREEN) != kDesktopWidth || GetSystemMetrics(SM_CYSCREEN) != kDesktopHeight)
            GTEST_SKIP() << "needs the 1280 x 800 virtual desktop of the ctest entry editors_on_screen";
        // The program's first start plays through DirectSound's first device; a settings file that
        // an earlier test left in the prefix could name another one.
        const std::wstring folder = program_driver::LocalAppData() + L"\\Vandra";
        CreateDirectoryW(folder.c_str(), nullptr);
        m_settings = SavedFile::Take(folder + L"\\Vandra.ini");
        ASSERT_TRUE(program_driver::WriteText(m_settings.path, "[Audio]\r\nMode=0\r\nOutput=Out: default\r\n"));
        m_restoreSettings = true;

        const std::wstring programFolder = OwnFolder() + L"app\\";
        const std::wstring exe = programFolder + L"Vandra.exe";
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   programFolder.c_str(), &startup, &m_process))
            << Narrow(exe);
        CloseHandle(m_process.hThread);
        m_process.hThread = nullptr;
        user_input::PumpUntil([&] {
            auto windows = TopWindows(m_process.dwProcessId, L"ZOVURARAVE");
            m_main = windows.empty() ? nullptr : windows.front();
            return m_main != nullptr;
        }, 30000);
        ASSERT_NE(m_main, nullptr) << "the main window appears";
        // The factory kit beside the program names slot 9 "Cymbal"; its first partial is metallic.
        ASSERT_TRUE(user_input::PumpUntil([&] { return ItemText(m_main, IDC_NAME_CY) == L"Cymbal"; }, 15000))
            << "the factory kit is loaded (" << Narrow(ItemText(m_main, IDC_NAME_CY)) << ")";
        m_work = user_input::WorkAreaOf(m_main);
    }

    void TearDown() override {
        if (m_process.hProcess) {
            // The program's own exit could ask questions; nothing of this run needs keeping.
            TerminateProcess(m_process.hProcess, 0);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
        }
        if (m_restoreSettings) m_settings.Restore();
    }

    // A click as a person makes it, on a control the person can see: the control is enabled and
    // no other window lies over its centre.
    void ClickVisible(HWND dialog, int id, const char* what) {
        HWND control = GetDlgItem(dialog, id);
        ASSERT_NE(control, nullptr) << what;
        ASSERT_TRUE(IsWindowVisible(control) && IsWindowEnabled(control)) << what << " is visible and enabled";
        const POINT centre = user_input::Centre(control);
        // Asked from another process, WindowFromPoint does not see through group boxes; what counts
        // is that no other window covers the control.
        HWND there = GetAncestor(WindowFromPoint(centre), GA_ROOT);
        ASSERT_EQ(there, GetAncestor(control, GA_ROOT))
            << what << " at (" << centre.x << ", " << centre.y << ") lies under \"" << Narrow(Text(there)) << "\" "
            << Describe(user_input::ScreenRect(there));
        // As a person does: the mouse arrives, rests a moment, then clicks; the window shown by the
        // click before has settled by then.
        user_input::MoveTo(centre);
        user_input::Pump(250);
        user_input::Click(centre);
    }

    void ExpectInsideTheWorkArea(HWND window, const char* what) {
        const RECT r = user_input::ScreenRect(window);
        std::printf("%s: %s\n", what, Describe(r).c_str());  // for the reader of the log
        EXPECT_TRUE(user_input::Inside(r, m_work))
            << what << " at " << Describe(r) << " lies outside the work area " << Describe(m_work);
    }

    void OpenVoiceEditDialog() {
        SetForegroundWindow(m_main);
        ASSERT_NO_FATAL_FAILURE(ClickVisible(m_main, IDC_NAME_CY, "the name button \"Cymbal\""));
        voice = WaitForWindowStartingWith(m_process.dwProcessId, L"Edit Dialog: 9");
        ASSERT_NE(voice, nullptr) << "a click on \"Cymbal\" opens its voice edit dialog";
        ExpectInsideTheWorkArea(voice, "the voice edit dialog");
    }

    void OpenMetallicDialog() {
        ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_METALLIC, "\"M\""));
        metallic = WaitForWindowStartingWith(m_process.dwProcessId, L"Metallic Edit");
        ASSERT_NE(metallic, nullptr) << "\"M\" shows the metallic dialog";
        ExpectInsideTheWorkArea(metallic, "the metallic dialog");
        for (int id : {IDOK, IDCANCEL})
            ExpectInsideTheWorkArea(GetDlgItem(metallic, id), id == IDOK ? "its OK button" : "its CANCEL button");
    }

    // The name button, then the "M", wave shaping, biquad and envelope buttons of the voice edit
    // dialog, each clicked where the user sees it; every window checked on the screen as it opens.
    void OpenEveryEditor() {
        ASSERT_NO_FATAL_FAILURE(OpenVoiceEditDialog());
        // The envelope editor is opened last: on this desktop it cannot open clear of the dialog
        // and covers the buttons of the other editors (but never PLAY).
        ASSERT_NO_FATAL_FAILURE(OpenMetallicDialog());
        ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_SERIAL_WAVE_SHAPING, "the wave shaping button"));
        shaping = WaitForWindowStartingWith(m_process.dwProcessId, L"Wave Shaping");
        ASSERT_NE(shaping, nullptr) << "the wave shaping button shows the wave shaping editor";
        ExpectInsideTheWorkArea(shaping, "the wave shaping editor");

        ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_SERIAL_BIQUAD1, "the biquad button \"1\""));
        biquad = WaitForWindowStartingWith(m_process.dwProcessId, L"Biquad Dialog");
        ASSERT_NE(biquad, nullptr) << "the biquad button shows the biquad dialog";
        ExpectInsideTheWorkArea(biquad, "the biquad dialog");

        ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_PITCH_ENV, "the pitch envelope button"));
        envelope = WaitForWindowStartingWith(m_process.dwProcessId, L"Envelope Editor");
        ASSERT_NE(envelope, nullptr) << "the envelope button shows the envelope editor";
        ExpectInsideTheWorkArea(envelope, "the envelope editor");
    }

    std::vector<std::pair<HWND, const char*>> Editors() const {
        return {{envelope, "the envelope editor"},
                {shaping, "the wave shaping editor"},
                {biquad, "the biquad dialog"},
                {metallic, "the metallic dialog"}};
    }

    PROCESS_INFORMATION m_process{};
    HWND m_main = nullptr;
    RECT m_work{};
    SavedFile m_settings;
    bool m_restoreSettings = false;
    HWND voice = nullptr, envelope = nullptr, shaping = nullptr, biquad = nullptr, metallic = nullptr;
};

TEST_F(EditorsOnScreen, TheVoiceEditDialogAndEveryEditorOpenWhollyInsideTheWorkArea) {
    EXPECT_EQ(m_work.right - m_work.left, kDesktopWidth);
    ASSERT_NO_FATAL_FAILURE(OpenEveryEditor());
    ExpectInsideTheWorkArea(m_main, "the main window");

    // Everything as the user sees it, before anything is brought to the front for a picture.
    EXPECT_TRUE(SaveWindowPng(GetDesktopWindow(), "editors-on-screen.png"));
    for (const auto& [window, what] : Editors()) ExpectInsideTheWorkArea(window, what);
}

TEST_F(EditorsOnScreen, MPutsTheMetallicDialogBackOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(OpenVoiceEditDialog());
    ASSERT_NO_FATAL_FAILURE(OpenMetallicDialog());
    // The user drags the dialog by its title bar almost off the screen, then presses "M" again:
    // it comes back to its place, wholly on the screen.
    const RECT before = user_input::ScreenRect(metallic);
    const auto draggedAway = [&] { return !user_input::Inside(user_input::ScreenRect(metallic), m_work); };
    // Under a loaded desktop a press can reach the title bar before the window is ready to be
    // moved, and nothing moves: a person would take hold of the title bar again.
    for (int attempt = 0; attempt < 2 && !draggedAway(); ++attempt) {
        if (attempt) std::printf("the dialog stayed where it was: dragged again\n");
        const RECT now = user_input::ScreenRect(metallic);
        const POINT title{now.left + 40, now.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2};
        user_input::Drag(title, POINT{kDesktopWidth - 20, kDesktopHeight - 20});
        user_input::PumpUntil(draggedAway, 3000);
    }
    EXPECT_FALSE(user_input::Inside(user_input::ScreenRect(metallic), m_work))
        << "the drag moved the dialog off the screen (" << Describe(user_input::ScreenRect(metallic)) << ")";
    ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_METALLIC, "\"M\""));
    user_input::PumpUntil([&] { return user_input::Inside(user_input::ScreenRect(metallic), m_work); }, 3000);
    ExpectInsideTheWorkArea(metallic, "the metallic dialog shown again");
    EXPECT_EQ(user_input::ScreenRect(metallic).left, before.left) << "in its place again";
    EXPECT_EQ(user_input::ScreenRect(metallic).top, before.top) << "in its place again";
}

TEST_F(EditorsOnScreen, PlayLeavesEveryEditorAboveTheVoiceEditDialog) {
    ASSERT_NO_FATAL_FAILURE(OpenEveryEditor());
    ASSERT_NO_FATAL_FAILURE(ClickVisible(voice, IDC_VE_PLAY, "PLAY"));
    // The click has activated the voice edit dialog and PLAY has been handled.
    user_input::PumpUntil([&] { return GetForegroundWindow() == voice; }, 3000);
    EXPECT_EQ(GetForegroundWindow(), voice) << "the click on PLAY made the voice edit dialog active";
    user_input::Pump(500);
    for (const auto& [window, what] : Editors()) {
        EXPECT_TRUE(IsWindowVisible(window)) << what << " is still shown";
        EXPECT_TRUE(Above(window, voice)) << what << " lies above the voice edit dialog";
        EXPECT_EQ(GetWindow(window, GW_OWNER), voice) << what << " is owned by the voice edit dialog";
    }
    EXPECT_TRUE(SaveWindowPng(GetDesktopWindow(), "editors-after-play.png"));
}

}  // namespace
