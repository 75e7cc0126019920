// Integration test of the real Vandra.exe: run under wine64 in a private prefix and a virtual
// desktop (tools/wine-run.sh). It places the program, the stand-in "VandraEdit.exe", a
// "default.allprm" with two instruments and a settings file naming the sound device, starts the
// program and drives it with window messages:
//   VandraAppTest <screenshot.png>
// The sound goes to the ALSA file device named in $HOME/.asoundrc; the test reads it back.
#include "model/DefaultKit.h"
#include "model/InstrumentArchive.h"
#include "model/Kit.h"
#include "tools/knobgen/PngWriter.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts the failed checks of the whole run; main turns it into the closing line and the exit
// code.
int g_failures = 0;

// A failed check is counted and the run goes on, so one run reports every problem it reaches.
// Steps that cannot continue without their result must return by themselves, as main does when the
// program does not start.
void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
    // Flushed line by line so that the results so far survive if the test hangs or is killed.
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    // Only for printing: characters outside ASCII become '?', so the result must not be used as a
    // path.
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Copies char by char without a code page, so it is right for ASCII text only.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Keeps the trailing backslash, so a file name can be appended directly. Without a backslash
// find_last_of gives npos, npos + 1 wraps to 0 and the result is empty.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

std::wstring ModulePath() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, n);
}

// Polls every 50 ms and returns as soon as the predicate holds. Only the sleeps are counted, not
// the time the predicate takes, so the real wait can be longer than the limit. With 5000 the loop
// tests 101 times, and the last return tests once more after the final sleep.
template <class Predicate>
bool WaitFor(Predicate done, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// ---- Set-up ----

bool WriteInstrument(const std::wstring& path, const Kit& kit, int slot, const std::wstring& name) {
    // A copy, so that renaming the voice leaves the kit as it was.
    VoiceParam voice = *kit.m_voices[static_cast<size_t>(slot)];
    voice.m_name = name;
    // The archive structure holds only pointers to the list and the voice; both locals must live
    // until WriteParameterArchive returns.
    std::vector<VoiceParam*> list{&voice};
    ParameterDrum drum;
    drum.type = InstrumentCode[static_cast<size_t>(slot)];
    drum.VoiceParam = &list;
    std::ofstream out(path.c_str(), std::ios::binary);
    return out && WriteParameterArchive(out, drum);
}

bool WriteText(const std::wstring& path, const std::string& text) {
    // Binary mode keeps the "\r\n" in the texts as written; text mode would turn it into "\r\r\n".
    std::ofstream out(path.c_str(), std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::wstring LocalAppData() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, which is at least MAX_PATH,
    // and the buffer is not usable. That case and a missing variable both give an empty string.
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// ---- Captured sound ----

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
    // The search key has six characters, so the path begins at key + 6 and runs up to the closing
    // quote.
    size_t start = key + 6, end = s.find('"', start);
    std::string unix = s.substr(start, end - start);
    std::replace(unix.begin(), unix.end(), '/', '\\');
    // Wine's drive Z: stands for the Unix root, so "/tmp/a.raw" becomes "Z:\tmp\a.raw".
    return L"Z:" + Widen(unix);
}

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The size comes in two 32-bit halves; the high one is widened before the shift, so files over
    // 4 GB are measured correctly. A file that cannot be queried gives -1.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct Peaks {
    double left = 0, right = 0;
};

// Peaks of the signed 32-bit stereo frames written since `from` (Wine's mixer opens the file
// device as S32 stereo).
Peaks PeaksSince(const std::wstring& path, long long from) {
    Peaks peaks;
    std::ifstream in(path.c_str(), std::ios::binary);
    // A frame is two 4-byte samples. Rounding down to a multiple of 8 keeps left and right from
    // being swapped or split: 1003 becomes 1000.
    in.seekg(from - from % 8);
    int32_t frame[2];
    // A frame only partly written at the end of the file makes the read fail and is left out.
    while (in.read(reinterpret_cast<char*>(frame), sizeof(frame))) {
        // Dividing by 2^31 scales the samples so that full scale is 1.0.
        peaks.left = std::max(peaks.left, std::fabs(frame[0] / 2147483648.0));
        peaks.right = std::max(peaks.right, std::fabs(frame[1] / 2147483648.0));
    }
    return peaks;
}

// Sound of one pad command: what the device got during the following second and a half, after
// the notes before it have died away (the default instruments decay over two seconds).
Peaks PlayPad(HWND main, const std::wstring& audio, int padId) {
    Sleep(3000);
    // Measured before the command is posted, so the start of the note cannot be missed.
    long long before = FileSize(audio);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(padId, BN_CLICKED), 0);
    Sleep(1500);
    return PeaksSince(audio, before);
}

// ---- Windows of other processes ----

std::wstring Text(HWND window) {
    // Zeroed, so a null window or a failed call gives an empty string. WaitFor predicates rely on
    // this while controls do not exist yet. Text beyond 511 characters is cut.
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ItemText(HWND dialog, int id) { return Text(GetDlgItem(dialog, id)); }

// Filter and result of one window enumeration. Process 0, an empty class name or an empty caption
// matches anything.
struct Search {
    DWORD process;
    std::wstring className;
    std::wstring caption;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[256] = {};
    GetClassNameW(window, cls, 256);
    // Hidden windows are skipped, so a window counts as present only once it is shown. The caption
    // is fetched last, and only when the filter asks for one.
    if ((search->process == 0 || pid == search->process) && IsWindowVisible(window) &&
        (search->className.empty() || search->className == cls) &&
        (search->caption.empty() || search->caption == Text(window)))
        search->found.push_back(window);
    // TRUE keeps the enumeration going, so all matches are gathered and callers can count them.
    return TRUE;
}

std::vector<HWND> TopWindows(DWORD process, const std::wstring& className, const std::wstring& caption = L"") {
    Search search{process, className, caption, {}};
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK AppendStaticText(HWND child, LPARAM context) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    // Window class names ignore case, so the comparison does too. The texts are joined without a
    // separator.
    if (lstrcmpiW(cls, L"Static") == 0) *reinterpret_cast<std::wstring*>(context) += Text(child);
    return TRUE;
}

// All static texts inside a window (a message box keeps its text in a static).
std::wstring StaticTexts(HWND window) {
    std::wstring all;
    EnumChildWindows(window, &AppendStaticText, reinterpret_cast<LPARAM>(&all));
    return all;
}

// ---- Screenshot ----

bool SaveScreenshot(HWND window, const std::string& path) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row of the
    // window.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its calls; the flush makes sure the copy has finished before the pixels are
    // read directly.
    GdiFlush();
    Image image(w, h, Rgb{});
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // At 32 bits a row has no padding, so its length is w * 4 bytes. With w = 100, pixel x
            // = 2, y = 1 starts at byte 408. The bytes are in the order blue, green, red, hence
            // p[2] first below.
            const uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            image.at(x, y) = Rgb{double(p[2]), double(p[1]), double(p[0])};
        }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return WriteFile(path, EncodePng(image));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string screenshot = argc > 1 ? argv[1] : "vandra-main-window.png";
    const std::wstring buildFolder = FolderOf(ModulePath());

    // A fresh program folder with the two programs and the default kit.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"vandra-app-test\\";
    // The folder may remain from an earlier run; the failure is then ignored, and the copies and
    // files below overwrite what is there.
    CreateDirectoryW(folder.c_str(), nullptr);
    Check(CopyFileW((buildFolder + L"Vandra.exe").c_str(), (folder + L"Vandra.exe").c_str(), FALSE) &&
              CopyFileW((buildFolder + L"VandraEdit.exe").c_str(), (folder + L"VandraEdit.exe").c_str(), FALSE),
          "programs copied to a fresh folder");
    Kit kit;
    initDefaultKit(kit);
    Check(WriteInstrument(folder + L"KickA.prm", kit, 0, L"KickA") &&
              WriteInstrument(folder + L"SnareB.prm", kit, 2, L"SnareB") &&
              WriteText(folder + L"default.allprm", "1,KickA.prm,36,127,64\r\n3,SnareB.prm,40,127,64\r\n"),
          "default.allprm with two instruments written");
    const std::wstring settingsFolder = LocalAppData() + L"\\Vandra";
    CreateDirectoryW(settingsFolder.c_str(), nullptr);
    Check(WriteText(settingsFolder + L"\\Vandra.ini", "[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=128\r\n"),
          "settings file names the Wine sound device");
    const std::wstring audio = AudioFile();
    Check(!audio.empty(), "captured sound file: " + Narrow(audio));

    // Start the program from another current folder.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a modifiable string. The quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" + folder + L"Vandra.exe\"";
    if (!CreateProcessW((folder + L"Vandra.exe").c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        temp, &startup, &process)) {
        Check(false, "Vandra.exe started");
        return 1;
    }
    // Only the process handle is needed later, for the wait and the exit code.
    CloseHandle(process.hThread);
    HWND main = nullptr;
    WaitFor([&] {
        auto windows = TopWindows(process.dwProcessId, L"ZOVURARAVE");
        main = windows.empty() ? nullptr : windows.front();
        return main != nullptr;
    }, 30000);
    Check(main != nullptr, "main window of class ZOVURARAVE appears");
    // Message boxes have the class "#32770". They are looked for even when no main window came, so
    // the reason is printed before the test gives up.
    auto boxes = TopWindows(process.dwProcessId, L"#32770");
    for (HWND box : boxes)
        if (box != main) Check(false, "unexpected message at start-up: " + Narrow(Text(box) + L": " + StaticTexts(box)));
    if (!main) {
        TerminateProcess(process.hProcess, 1);
        return 1;
    }

    // The default kit: names on the name buttons, notes under them.
    // The kit loads its lines one after the other: wait until the last one has arrived.
    WaitFor([&] { return ItemText(main, 1215) == L"KickA" && ItemText(main, 1221) == L"SnareB"; }, 10000);
    Check(ItemText(main, 1215) == L"KickA", "slot 1 name button shows KickA (" + Narrow(ItemText(main, 1215)) + ")");
    Check(ItemText(main, 1221) == L"SnareB", "slot 3 name button shows SnareB (" + Narrow(ItemText(main, 1221)) + ")");
    // The name buttons' ids do not run evenly with the slots: slots 1, 2 and 3 have 1215, 1220 and
    // 1221.
    Check(ItemText(main, 1220) == L"NO NAME", "slot 2 keeps NO NAME");
    // The note labels do run evenly, 1325 + slot number: slot 3 is 1328 and slot 16 is 1341.
    Check(ItemText(main, 1326) == L"36" && ItemText(main, 1328) == L"40", "note numbers of slots 1 and 3 are 36 and 40");
    Check(ItemText(main, 1327) == L"38" && ItemText(main, 1341) == L"52", "other slots keep their default notes");
    Check(ItemText(main, 1310) == L"1" && ItemText(main, 1325) == L"16", "column numbers 1 .. 16");
    Check(SaveScreenshot(main, screenshot), "screenshot saved to " + screenshot);

    // Sound: silence before, the note after a pad command; pan and level from knob messages.
    Sleep(1000);
    // Looks at the last 96000 bytes, which are 12000 frames of 8 bytes; max keeps the start at 0
    // when the file is shorter.
    Peaks quiet = PeaksSince(audio, std::max(0LL, FileSize(audio) - 48000 * 8 / 4));
    Check(quiet.left < 1e-4 && quiet.right < 1e-4, "silence before any pad");
    Peaks centre = PlayPad(main, audio, 142);
    Check(centre.left > 0.01 && centre.right > 0.01, "pad 1 command is heard on both channels (" +
                                                         std::to_string(centre.left) + ", " +
                                                         std::to_string(centre.right) + ")");
    // Posted messages from one thread arrive in order, so the knob value is in place before
    // PlayPad's command is handled.
    PostMessageW(main, 32978, 0, 0);  // pan knob of slot 1: hard left
    Peaks left = PlayPad(main, audio, 142);
    // The silent side is measured against the loud one: with a left peak of 0.3 the right must
    // stay below 0.003. The check therefore does not depend on how loud the instrument is.
    Check(left.left > 0.01 && left.right < left.left * 0.01, "pan knob 0 puts slot 1 on the left only (" +
                                                                 std::to_string(left.left) + ", " +
                                                                 std::to_string(left.right) + ")");
    PostMessageW(main, 32978, 100, 0);  // hard right
    Peaks right = PlayPad(main, audio, 142);
    Check(right.right > 0.01 && right.left < right.right * 0.01, "pan knob 100 puts slot 1 on the right only");
    PostMessageW(main, 32769, 0, 0);  // level knob of slot 1: silent
    Peaks silent = PlayPad(main, audio, 142);
    Check(silent.left < 1e-4 && silent.right < 1e-4, "level knob 0 silences slot 1");
    // Shows that the silence before came from slot 1's own level and not from an output that had
    // stopped.
    Peaks other = PlayPad(main, audio, 144);
    Check(other.left > 0.01, "slot 3 still plays");

    // Sequencer twice: one stand-in, one warning.
    PostMessageW(main, WM_COMMAND, 32816, 0);
    // Process 0 searches all processes, since the sequencer is started by the program and its
    // process id is not known here.
    bool sequencer = WaitFor([] { return !TopWindows(0, L"VandraEditStandIn").empty(); }, 10000);
    Check(sequencer, "Sequencer starts VandraEdit.exe");
    PostMessageW(main, WM_COMMAND, 32816, 0);
    std::vector<HWND> warnings;
    WaitFor([&] {
        warnings = TopWindows(process.dwProcessId, L"#32770", L"Message");
        return !warnings.empty();
    }, 5000);
    // Gives a surplus second box time to appear; the list is then read again, because the wait
    // above stops at the first one.
    Sleep(500);
    warnings = TopWindows(process.dwProcessId, L"#32770", L"Message");
    Check(warnings.size() == 1, "one warning box");
    if (!warnings.empty()) {
        // Compared letter by letter with what the program shows, so the spelling here must follow
        // the program's text.
        Check(StaticTexts(warnings[0]).find(L"VandraEdit alrady active. Multiple activation is not possible.") !=
                  std::wstring::npos,
              "warning text");
        // Answers the box as its OK button would, and waits until it is gone before the test goes
        // on to Exit.
        PostMessageW(warnings[0], WM_COMMAND, IDOK, 0);
        WaitFor([&] { return TopWindows(process.dwProcessId, L"#32770", L"Message").empty(); }, 5000);
    }
    Check(TopWindows(0, L"VandraEditStandIn").size() == 1, "still one sequencer");

    // Exit ends the program, and the sequencer with it.
    PostMessageW(main, WM_COMMAND, 105, 0);
    DWORD waited = WaitForSingleObject(process.hProcess, 5000);
    Check(waited == WAIT_OBJECT_0, "Exit ends the process within 5 s");
    // Starts at 1 so that a failed query cannot pass as success. A process still running reports
    // 259 and fails the check as well.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    Check(code == 0, "exit code 0");
    // A program that did not end by itself is stopped here, so that it does not outlive the test.
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    // The sequencer is a separate process that is only asked to close, so it may vanish a little
    // after the program has ended; hence the wait.
    Check(WaitFor([] { return TopWindows(0, L"VandraEditStandIn").empty(); }, 5000), "the sequencer was asked to close");

    std::printf("%s: %d failure(s)\n", g_failures ? "FAILED" : "PASSED", g_failures);
    return g_failures ? 1 : 0;
}
