/*
 * Runs the real file dialogs and checks the file types they offer, the name they show and the path
 * they return. The Ask functions block while their dialog is open, so each test first creates a
 * DialogAnswer, whose thread waits for the dialog, reads it and presses a button. The test then
 * reads what the thread saw through accessors that join it first.
 */
#include "ui/FileDialogsWin32.h"

#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FindDialog {
    DWORD process;
    HWND found;
};

// EnumWindows goes on while this returns TRUE and stops at FALSE, so the first visible dialog of
// the process (#32770 is the system's dialog class) is the one taken.
BOOL CALLBACK TakeDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<FindDialog*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (process != search->process || std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Answers the next file dialog of this program from a second thread, as a user would: it reads
// the file-type list and the name the box shows, types `name` into the file-name box and presses
// OK (or Cancel when `name` is empty; OK with the shown name when keepShownName).
class DialogAnswer {
public:
    explicit DialogAnswer(std::wstring name, bool keepShownName = false)
        : m_name(std::move(name)), m_keep(keepShownName), m_thread([this] { Run(); }) {}
    // The thread uses the members, and destroying a joinable std::thread ends the program, so it
    // is joined here even when no accessor was called.
    ~DialogAnswer() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Joining first means that the list is complete and that no other thread is still writing it.
    std::vector<std::wstring> FileTypes() {
        if (m_thread.joinable()) m_thread.join();
        return m_types;
    }
    std::wstring ShownName() {
        if (m_thread.joinable()) m_thread.join();
        return m_shown;
    }

private:
    void Run() {
        FindDialog search{GetCurrentProcessId(), nullptr};
        // Waits at most 200 * 50 ms = 10 s. If no dialog appears, the thread ends and the lists
        // stay empty.
        for (int tries = 0; tries < 200 && !search.found; ++tries) {
            Sleep(50);
            EnumWindows(&TakeDialog, reinterpret_cast<LPARAM>(&search));
        }
        if (!search.found) return;
        HWND dialog = search.found;
        HWND types = GetDlgItem(dialog, cmb1);
        const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[128] = {};
            // A text of up to 126 characters fits with its terminator; a longer one is recorded as
            // an empty entry.
            if (SendMessageW(types, CB_GETLBTEXTLEN, i, 0) < 127)
                SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            m_types.emplace_back(text);
        }
        HWND box = GetDlgItem(dialog, cmb13);
        // The name box is either a combo box (cmb13) or a plain edit field (edt1), depending on
        // the dialog's style.
        if (!box) box = GetDlgItem(dialog, edt1);
        wchar_t shown[MAX_PATH] = {};
        SendMessageW(box, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(shown));
        m_shown = shown;
        int button = IDCANCEL;
        if (m_keep) {
            button = IDOK;
        } else if (!m_name.empty()) {
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_name.c_str()));
            button = IDOK;
        }
        // Posted, not sent, so this thread does not wait while the dialog handles the button.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    }

    std::wstring m_name;
    bool m_keep;
    std::wstring m_shown;
    std::vector<std::wstring> m_types;
    // Must stay the last member: members are initialised in this order, and Run starts using the
    // others at once.
    std::thread m_thread;
};

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

}  // namespace

TEST(FileDialogsWin32, SaveWaveOffersWaveFilesAndAddsTheExtension) {
    const std::wstring folder = TempFolder();
    std::wstring path = L"untouched";
    DialogAnswer answer(folder + L"vandra-capture");
    ASSERT_TRUE(AskSaveWavePath(nullptr, path));
    EXPECT_EQ(answer.FileTypes(), (std::vector<std::wstring>{L"Wave File(*.wav)", L"すべてのファイル(*.*)"}));
    EXPECT_EQ(path, folder + L"vandra-capture.wav");
}

TEST(FileDialogsWin32, OpenKitOffersKitFilesAndACancelLeavesThePath) {
    const std::wstring kit = TempFolder() + L"vandra-dialog-test.allprm";
    HANDLE file = CreateFileW(kit.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The handle was opened without sharing, so it must be closed before anything else can open
    // the file.
    CloseHandle(file);
    std::wstring path;
    {
        DialogAnswer answer(kit);
        ASSERT_TRUE(AskOpenKitPath(nullptr, path));
        EXPECT_EQ(answer.FileTypes(),
                  (std::vector<std::wstring>{L"Parameters File(*.allprm)", L"すべてのファイル(*.*)"}));
    }
    EXPECT_EQ(path, kit);
    DeleteFileW(kit.c_str());

    path = L"untouched";
    // An empty name makes the thread press Cancel, and the path must then keep its old value.
    DialogAnswer cancel(L"");
    EXPECT_FALSE(AskOpenKitPath(nullptr, path));
    EXPECT_EQ(path, L"untouched");
}

// The voice edit dialog names an instrument file to save with the instrument's name shown first.
TEST(FileDialogsWin32, SaveInstrumentStartsWithTheGivenNameAndAddsTheExtension) {
    const std::wstring folder = TempFolder();
    std::wstring path;
    {
        // The name is empty, but keepShownName is checked first, so OK is pressed on the name the
        // dialog proposes.
        DialogAnswer answer(L"", true);
        ASSERT_TRUE(AskSaveInstrumentPath(nullptr, folder + L"vandra-snare", path));
        EXPECT_EQ(answer.FileTypes(), (std::vector<std::wstring>{L"Inst. Parameter File(*.prm)"}));
        EXPECT_NE(answer.ShownName().find(L"vandra-snare"), std::wstring::npos) << "shown: " << answer.ShownName().c_str();
    }
    EXPECT_EQ(path, folder + L"vandra-snare.prm");

    path = L"untouched";
    DialogAnswer cancel(L"");
    EXPECT_FALSE(AskSaveInstrumentPath(nullptr, L"Kick", path));
    EXPECT_EQ(path, L"untouched");
}
