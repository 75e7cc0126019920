/*
 * Prepares the files a run needs, starts the program and works its windows from outside. Windows
 * are found by listing the visible top-level ones and filtering them, and the waiting functions
 * repeat that search until a match shows or the time is up. Messages whose answer is needed are
 * mostly sent with a timeout, so that a hung program cannot hold up the test, while commands that
 * open a modal window are posted. Title bar clicks go through the real pointer instead, which is
 * moved away after each attempt.
 */
#include "testsupport/ProgramDriverWin32.h"

#include "model/DefaultKit.h"
#include "model/FileSystem.h"
#include "model/InstrumentArchive.h"
#include "model/ParameterDrum.h"
#include "testsupport/Envelopes.h"
#include "testsupport/UserInputWin32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace program_driver {
namespace {

// What a window must match, and the matches so far. Process 0 and empty strings match anything.
struct Search {
    DWORD process;
    std::wstring className;
    std::wstring caption;
    std::vector<HWND> found;
};

// The caption is compared last because reading it sends messages to the window, which can each
// take up to the timeout; process, visibility and class rule out most windows without that. It
// returns TRUE throughout, so the listing runs to its end.
BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[256] = {};
    GetClassNameW(window, cls, 256);
    if ((search->process == 0 || pid == search->process) && IsWindowVisible(window) &&
        (search->className.empty() || search->className == cls) &&
        (search->caption.empty() || search->caption == Text(window)))
        search->found.push_back(window);
    return TRUE;
}

// The texts are joined in the order the children are listed, with nothing between them. The class
// name is compared without regard to case.
BOOL CALLBACK AppendStaticText(HWND child, LPARAM context) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (lstrcmpiW(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(context) += Text(child);
    return TRUE;
}

}  // namespace

// Works per UTF-16 unit, so a character outside the basic plane gives two question marks.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// ---- Set-up ----

bool WriteInstrument(const std::wstring& path, const Kit& kit, int slot, const std::wstring& name) {
    // A copy, so that renaming the voice leaves the kit as it was. The drum only points to the
    // list, and the list to this copy, so both must live until the archive is written. The slot is
    // not checked against the kit's range.
    VoiceParam voice = *kit.m_voices[static_cast<size_t>(slot)];
    voice.m_name = name;
    std::vector<VoiceParam*> list{&voice};
    ParameterDrum drum;
    drum.type = InstrumentCode[static_cast<size_t>(slot)];
    drum.VoiceParam = &list;
    std::ofstream out(path.c_str(), std::ios::binary);
    return out && WriteParameterArchive(out, drum);
}

bool WriteText(const std::wstring& path, const std::string& text) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::wstring LocalAppData() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    // On success n is the length without the terminating null. When the buffer is too small it is
    // the size needed, which is at least MAX_PATH, so that case gives an empty string like a
    // missing variable.
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// The ALSA file device of the run: `file "..."` in $HOME/.asoundrc, as a Windows path. Wine
// hands the Unix home folder over as WINEHOMEDIR ("\??\Z:\...").
std::wstring AudioFile() {
    const char* home = std::getenv("WINEHOMEDIR");
    if (!home) return {};
    std::string folder = home;
    if (folder.rfind("\\??\\", 0) == 0) folder = folder.substr(4);
    std::ifstream rc((folder + "\\.asoundrc").c_str());
    std::stringstream text;
    text << rc.rdbuf();
    std::string s = text.str();
    size_t key = s.find("file \"");
    if (key == std::string::npos) return {};
    // The key is six characters long with its opening quote, so the path starts right behind it.
    // An entry of file "/tmp/a.raw" comes out as Z:\tmp\a.raw.
    size_t start = key + 6, end = s.find('"', start);
    std::string unix = s.substr(start, end - start);
    std::replace(unix.begin(), unix.end(), '/', '\\');
    return L"Z:" + Widen(unix);
}

// ---- Windows of other processes ----

// Asked of the window itself: GetWindowText would give another process's edit boxes and lists
// only the text they were created with. The whole text, however long: its length first.
std::wstring Text(HWND window) {
    DWORD_PTR length = 0;
    // A window that hangs, or does not answer within two seconds, reads as an empty text, the same
    // as one without text.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) || length == 0) return {};
    // One more than the length, since the size passed with WM_GETTEXT counts the terminating null.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    // The text may have changed between the two messages, so the count really copied decides. It
    // stays 0 when the second message fails, which gives an empty text.
    text.resize(std::min<size_t>(static_cast<size_t>(copied), static_cast<size_t>(length)));
    return text;
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

std::vector<HWND> TopWindows(DWORD process, const std::wstring& className, const std::wstring& caption) {
    Search search{process, className, caption, {}};
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND StartProgramWindow(const std::wstring& program, const std::wstring& folder, PROCESS_INFORMATION& process,
                        DWORD milliseconds) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Quoted so that a path with spaces stays one argument. CreateProcessW may write into the
    // command line, so it gets a string of its own and not a constant.
    std::wstring commandLine = L"\"" + program + L"\"";
    process = PROCESS_INFORMATION{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return nullptr;
    // The process handle stays open and is the caller's to close, also when no window shows in
    // time and null is returned.
    CloseHandle(process.hThread);
    HWND main = nullptr;
    WaitFor([&] {
        auto windows = TopWindows(process.dwProcessId, L"ZOVURARAVE");
        main = windows.empty() ? nullptr : windows.front();
        return main != nullptr;
    }, milliseconds);
    return main;
}

// All static texts inside a window (a message box keeps its text in a static).
std::wstring StaticTexts(HWND window) {
    std::wstring all;
    EnumChildWindows(window, &AppendStaticText, reinterpret_cast<LPARAM>(&all));
    return all;
}

// Sends a menu command and waits until the dialog of that caption shows; null when it does not.
HWND OpenDialog(HWND main, int command, DWORD process, const wchar_t* caption) {
    // Posted, because a sent command would not return until the modal dialog had been closed.
    PostMessageW(main, WM_COMMAND, command, 0);
    HWND dialog = nullptr;
    WaitFor([&] {
        auto found = TopWindows(process, L"#32770", caption);
        dialog = found.empty() ? nullptr : found.front();
        return dialog && IsWindowVisible(dialog);
    }, 10000);
    return dialog;
}

// A top-level window of the program with this caption, once it shows; null when none does.
std::vector<std::pair<std::string, bool>> CopyProgramFiles(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, bool>> copied;
    for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder())) {
        const std::wstring file = entry.path().filename().wstring();
        const std::wstring ext = entry.path().extension().wstring();
        // The comparison minds upper and lower case, so "KIT.PRM" would be passed over. A file of
        // the same name already in the folder is overwritten.
        if (file == L"Vandra.exe" || file == L"VandraEdit.exe" || ext == L".prm" || ext == L".allprm" || ext == L".rules")
            copied.emplace_back(Narrow(file),
                                CopyFileW(entry.path().wstring().c_str(), (folder / file).wstring().c_str(), FALSE) != 0);
    }
    return copied;
}

bool WriteClickKit(const std::filesystem::path& folder) {
    Kit kit;
    initDefaultKit(kit);
    PartialParam& click = kit.Voice(0)->m_partialParam1;
    // The envelope falls from full level to almost nothing at frame 1764, and 1764 / 44100 is 0.04
    // s.
    click.m_vcaParam.m_envParam.m_controlPoints.SetPoints({MakePoint(0, 1.0), MakePoint(1764, 0.00001)});
    click.m_vcfParam.m_bThru = true;
    // The voice is number 0 here and the list names it by file, so both names must stay
    // "Click.prm". The list is not written when the instrument could not be.
    return WriteInstrument((folder / "Click.prm").wstring(), kit, 0, L"Click") &&
           WriteText((folder / "default.allprm").wstring(), "1,Click.prm,36,127,64\r\n");
}

// GetActiveWindow would know only the calling thread's windows, so the state is asked of the
// thread that owns this one. The call fails unless cbSize is set first.
HWND ActiveOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndActive;
}

void RestPointer() {
    user_input::MoveTo(POINT{GetSystemMetrics(SM_CXSCREEN) - 4, GetSystemMetrics(SM_CYSCREEN) - 4});
}

bool ClickCaption(HWND window) {
    RECT r = user_input::ScreenRect(window);
    // A point in the left part of the title bar, half way down it: for a window at (100, 100) and
    // a caption height of 20 it is (140, 112). It is worked out once, so all attempts click the
    // same spot.
    const POINT caption{r.left + 40, r.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2};
    for (int attempt = 0; attempt < 3; ++attempt) {
        user_input::Click(caption);
        // Activation takes effect in the other process some time after the click, so each attempt
        // waits up to a second for it.
        const bool active = WaitFor([&] { return ActiveOf(window) == window; }, 1000);
        RestPointer();
        if (active) return true;
        // The lookup goes by the clicked spot, not by the pointer, which has already moved off. It
        // shows whether another window covers the title bar.
        const HWND under = WindowFromPoint(caption);
        std::printf("NOTE a click on the title bar of \"%s\" left \"%s\" active (under the pointer: \"%s\")\n",
                    Narrow(Text(window)).c_str(), Narrow(Text(ActiveOf(window))).c_str(),
                    Narrow(Text(under ? GetAncestor(under, GA_ROOT) : nullptr)).c_str());
    }
    return false;
}

HWND WaitForWindow(DWORD process, const std::wstring& caption, DWORD milliseconds) {
    HWND window = nullptr;
    WaitFor([&] {
        // Only windows of the dialog class are considered, so the program's main window is not
        // found this way.
        auto found = TopWindows(process, L"#32770", caption);
        window = found.empty() ? nullptr : found.front();
        return window != nullptr;
    }, milliseconds);
    return window;
}

// A click on a dialog's button as the user makes it; it returns when the dialog has handled it.
void Click(HWND dialog, int id) {
    DWORD_PTR ignored = 0;
    // The answer comes once the button's handler has returned. A handler that runs a modal window
    // would use up the whole five seconds, which is what PostClick is for.
    SendMessageTimeoutW(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

// A click whose handling opens a modal window: posted, so that the test goes on meanwhile.
void PostClick(HWND dialog, int id) {
    // The dialog gets the notification the button itself would send it: the id in the low word,
    // BN_CLICKED in the high word and the button's handle.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void SetText(HWND dialog, int id, const std::wstring& text) {
    DWORD_PTR ignored = 0;
    // The system carries the text of WM_SETTEXT over to the other process, so a pointer into this
    // one will do.
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
}

// Chooses an entry of a drop-down list the way a user's choice tells the dialog.
void Choose(HWND dialog, int id, int index) {
    HWND list = GetDlgItem(dialog, id);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(list, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    // CB_SETCURSEL does not notify the parent, so the dialog is told separately. The selection
    // must be set first, since a handler would read it from the list.
    SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
}

// CB_ERR, which is -1, when nothing is selected. There is no timeout here, so the call waits as
// long as the dialog takes.
int Chosen(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

// Wheel notches over a value bar (one notch is 120; with Shift a notch moves ten steps).
void Wheel(HWND dialog, int id, int delta, bool shift) {
    DWORD_PTR ignored = 0;
    // The notches go into the high word as a signed 16-bit value, so -120 is sent as 0xFF88. Shift
    // is only a flag in the message; the keyboard's state is not touched.
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_MOUSEWHEEL,
                        MAKEWPARAM(shift ? MK_SHIFT : 0, static_cast<WORD>(static_cast<short>(delta))), 0,
                        SMTO_ABORTIFHUNG, 5000, &ignored);
}

}  // namespace program_driver
