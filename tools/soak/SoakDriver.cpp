// Soak run of the real Vandra.exe under wine64 (tools/soak/soak.sh starts it):
//   VandraSoak <seconds>
// and the dropout measurement of tools/soak/dropouts.sh (kick hits at one Buffer Size):
//   VandraSoak --kicks <buffer frames> [hits]
// It sets up a program folder with a four-instrument default kit, starts the program and, for the
// given time, plays a storm of pad notes with level moves and all-notes-off between them, loads
// instruments through Load Inst. Parameter and the kit through the kit file dialog, restarts the
// sound output from Device Settings and opens
// and closes the voice edit dialog with its editor windows shown. After a warm-up and at the end
// it counts the program's kernel handles (from the system's handle table, which Wine keeps),
// the GDI objects its drawing code holds (asked of the main window) and its windows; then it
// closes the program. Lines starting with "SOAK" report; the last says PASSED or FAILED.
#include "app/MainWindowLayout.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/TemporaryFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace program_driver;

// The system's handle table as NtQuerySystemInformation gives it (information class 16).
struct HandleEntry {
    ULONG ownerProcess;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Kernel handles the process holds; -1 when the table cannot be read.
int KernelHandles(DWORD process) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (int attempt = 0; attempt < 12; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) {  // the table is larger than the buffer
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        int count = 0;
        for (ULONG i = 0; i < table->count; ++i)
            if (table->entries[i].ownerProcess == process) ++count;
        return count;
    }
    return -1;
}

struct WindowCount {
    DWORD process;
    int count;
};

BOOL CALLBACK CountChild(HWND, LPARAM context) {
    ++reinterpret_cast<WindowCount*>(context)->count;
    return TRUE;
}

BOOL CALLBACK CountTop(HWND window, LPARAM context) {
    auto* windows = reinterpret_cast<WindowCount*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != windows->process) return TRUE;
    ++windows->count;
    EnumChildWindows(window, &CountChild, context);
    return TRUE;
}

// Every window of the process, hidden ones and children included.
int Windows(DWORD process) {
    WindowCount windows{process, 0};
    EnumWindows(&CountTop, reinterpret_cast<LPARAM>(&windows));
    return windows.count;
}

struct Resources {
    int handles = -1;
    int gdiObjects = -1;
    int windows = -1;
    int heapKb = -1;  // the program's live allocations, to tell them from resident memory
};

Resources Measure(HWND main, DWORD process) {
    Resources r;
    r.handles = KernelHandles(process);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(main, kLiveGdiObjectsQuery, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer))
        r.gdiObjects = static_cast<int>(answer);
    r.windows = Windows(process);
    if (SendMessageTimeoutW(main, kHeapInUseQuery, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer))
        r.heapKb = static_cast<int>(answer);
    return r;
}

void Report(const char* when, const Resources& r) {
    std::printf("SOAK %s: %d kernel handles, %d GDI objects, %d windows, %d kB in use on the heaps\n", when, r.handles,
                r.gdiObjects, r.windows, r.heapKb);
    std::fflush(stdout);
}

bool IsUnsavedQuestion(HWND box) {
    return StaticTexts(box).find(L"The kit has unsaved changes. Save them first?") != std::wstring::npos;
}

// The storm's level moves are unsaved changes of the kit, so a kit or instrument load asks
// about them first: the soak answers No and goes on. True when it answered.
bool AnswerUnsavedQuestion(DWORD process) {
    bool any = false;
    for (HWND box : TopWindows(process, L"#32770")) {
        if (!IsUnsavedQuestion(box)) continue;
        PostMessageW(box, WM_COMMAND, IDNO, 0);
        any = true;
    }
    return any;
}

// Answers whatever other question or message the program shows (beside its main window) with
// No or OK, and says what it was; true when there was one.
bool DismissBoxes(HWND main, DWORD process) {
    AnswerUnsavedQuestion(process);
    bool any = false;
    for (HWND box : TopWindows(process, L"#32770")) {
        if (box == main || Text(box).rfind(L"Edit Dialog", 0) == 0) continue;
        if (IsUnsavedQuestion(box)) continue;
        std::printf("SOAK note: a window \"%s\" said \"%s\"\n", Narrow(Text(box)).c_str(),
                    Narrow(StaticTexts(box)).c_str());
        PostMessageW(box, WM_COMMAND, GetDlgItem(box, IDNO) ? IDNO : IDOK, 0);
        any = true;
    }
    return any;
}

class Storm {
public:
    explicit Storm(HWND main) : m_main(main) {}
    int Notes() const { return m_notes.load(); }
    // One pad note, and now and then a level move or all notes off; true after all notes off.
    bool Step() {
        const int slot = static_cast<int>(Next() % kInstrumentCount);
        PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(kInstrumentColumns[static_cast<size_t>(slot)].padId, BN_CLICKED), 0);
        ++m_notes;
        if (m_notes % 7 == 0) PostMessageW(m_main, LevelKnobMessage(slot), 40 + Next() % 61, 0);
        if (m_notes % 97 != 0) return false;
        PostMessageW(m_main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
        return true;
    }

private:
    std::uint32_t Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    HWND m_main;
    std::uint32_t m_state = 12345;
    std::atomic<int> m_notes{0};
};

// Starts the program and waits for its main window; null when it does not show.
HWND StartProgram(const std::wstring& exe, PROCESS_INFORMATION& process) { return StartProgramWindow(exe, L"", process); }

// Closes the program, answering its questions; true when it ended with exit code 0.
bool CloseProgram(HWND main, PROCESS_INFORMATION& process, DWORD& exitCode) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    const bool ended = WaitFor([&] {
        DismissBoxes(main, process.dwProcessId);
        return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    }, 20000);
    exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return ended && exitCode == 0;
}

// The dropout measurement (tools/soak/dropouts.sh): the program from the build folder with its
// factory kit, through DirectSound at the given Buffer Size, plays kick hits from the pad one
// second apart and is closed again. The sound itself is judged by capture-check.
int KickRun(int blockFrames, int hits) {
    const std::wstring settingsFolder = LocalAppData() + L"\\Vandra";
    CreateDirectoryW(settingsFolder.c_str(), nullptr);
    if (!WriteText(settingsFolder + L"\\Vandra.ini", "[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=" +
                                                          std::to_string(blockFrames) + "\r\n")) {
        std::printf("SOAK FAIL the settings file cannot be written\n");
        return 1;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = self;
    exe.erase(exe.find_last_of(L'\\') + 1);
    exe += L"Vandra.exe";
    PROCESS_INFORMATION process{};
    HWND main = StartProgram(exe, process);
    if (!main) {
        std::printf("SOAK FAIL the main window does not appear\n");
        return 1;
    }
    Sleep(2000);  // the output settles
    const int pad = kInstrumentColumns[0].padId;
    for (int i = 0; i < hits; ++i) {
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(pad, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, pad)));
        Sleep(1000);
    }
    Sleep(500);
    DWORD exitCode = 1;
    const bool clean = CloseProgram(main, process, exitCode);
    std::printf("SOAK %d kick hits at Buffer Size %d; the program %s (exit code %lu)\n", hits, blockFrames,
                clean ? "exited cleanly" : "did not exit cleanly", static_cast<unsigned long>(exitCode));
    return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--kicks") {
        const int frames = argc > 2 ? std::atoi(argv[2]) : 0;
        const int hits = argc > 3 ? std::atoi(argv[3]) : 6;
        if (frames < 16 || frames > 8192 || hits < 1) {
            std::printf("usage: VandraSoak --kicks <buffer frames 16..8192> [hits]\n");
            return 2;
        }
        return KickRun(frames, hits);
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds < 20) {
        std::printf("usage: VandraSoak <seconds, at least 20> | VandraSoak --kicks <buffer frames> [hits]\n");
        return 2;
    }
    int failures = 0;
    auto Check = [&](bool ok, const std::string& what) {
        std::printf("SOAK %s %s\n", ok ? "PASS" : "FAIL", what.c_str());
        std::fflush(stdout);
        if (!ok) ++failures;
        return ok;
    };

    // The program folder: Vandra.exe from beside this driver and a kit of four instruments.
    TemporaryFolder program("vandra-soak");
    const auto inProgram = [&](const char* name) { return program.Path(name).wstring(); };
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring buildFolder = self;
    buildFolder.erase(buildFolder.find_last_of(L'\\') + 1);
    Kit kit;
    initDefaultKit(kit);
    bool ready = CopyFileW((buildFolder + L"Vandra.exe").c_str(), inProgram("Vandra.exe").c_str(), FALSE);
    const char* const names[] = {"Kick", "Snare", "Tom", "Hat"};
    const int slots[] = {0, 1, 2, 10};
    std::string kitText;
    for (int i = 0; i < 4; ++i) {
        const std::string file = std::string(names[i]) + ".prm";
        ready &= WriteInstrument(inProgram(file.c_str()), kit, slots[i], Widen(names[i]));
        kitText += std::to_string(slots[i] + 1) + "," + file + "," + std::to_string(36 + i) + ",127,64\r\n";
    }
    ready &= program.Write("default.allprm", kitText);
    const std::wstring settingsFolder = LocalAppData() + L"\\Vandra";
    CreateDirectoryW(settingsFolder.c_str(), nullptr);
    ready &= WriteText(settingsFolder + L"\\Vandra.ini",
                       "[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=128\r\n[Wave Monitor]\r\nMode=1\r\n");
    if (!Check(ready, "program folder set up in " + program.Root().string())) return 1;

    PROCESS_INFORMATION process{};
    HWND main = StartProgram(inProgram("Vandra.exe"), process);
    if (!Check(main != nullptr, "Vandra.exe started and the main window appears")) return 1;
    const DWORD pid = process.dwProcessId;
    std::printf("SOAK program process %lu\n", static_cast<unsigned long>(pid));

    Storm storm(main);
    int reloads = 0, restarts = 0, editors = 0, boxes = 0;
    const auto reloadKit = [&] {
        HWND open = OpenDialog(main, IDM_LOAD_KIT, pid, L"Open");
        if (!open) return false;
        SetText(open, 0x47c, inProgram("default.allprm"));  // the file name box of the common dialog
        PostClick(open, IDOK);
        const bool closed = WaitFor([&] { return !IsWindow(open); }, 10000);
        if (closed) ++reloads;
        return closed;
    };
    // An instrument file through the program's own dialog into the slot it came from.
    int instrumentLoads = 0;
    const auto reloadInstrument = [&] {
        HWND load = OpenDialog(main, IDM_LOAD_INSTRUMENT, pid, L"Load Inst. Parameter");
        if (!load) return false;
        const int k = instrumentLoads % 4;
        SetText(load, IDC_INSTRUMENT_FILE_PATH, inProgram((std::string(names[k]) + ".prm").c_str()));
        Choose(load, IDC_INSTRUMENT_FILE_SLOT, slots[k]);
        PostClick(load, IDOK);
        const bool closed = WaitFor([&] {
            AnswerUnsavedQuestion(pid);
            return !IsWindow(load);
        }, 10000);
        if (closed) ++instrumentLoads;
        return closed;
    };
    // The storm goes on from its own thread while dialogs open and close. It falls silent when
    // asked: it cuts every note and plays none until released. A cut and a restart of the output
    // silence the sound in the middle of notes, which the sound check would count as dropouts;
    // so they happen only in silent spells longer than any dropout it counts (0.25 s).
    constexpr DWORD kSilentSpellMs = 600;
    std::atomic<bool> storming{true};
    std::atomic<bool> silenceWanted{false};
    std::atomic<bool> silent{false};
    std::thread stormThread([&] {
        while (storming.load()) {
            if (silenceWanted.load()) {
                if (!silent.load()) {
                    PostMessageW(main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
                    silent.store(true);
                }
                Sleep(15);
                continue;
            }
            silent.store(false);
            Sleep(storm.Step() ? kSilentSpellMs : 15);
        }
    });
    const auto silently = [&](auto action) {
        silent.store(false);  // what a previous spell left: the storm says it again after its cut
        silenceWanted.store(true);
        WaitFor([&] { return silent.load(); }, 5000);
        Sleep(kSilentSpellMs / 2);
        const auto result = action();
        Sleep(kSilentSpellMs / 2);
        silenceWanted.store(false);
        return result;
    };
    const auto restartOutput = [&] {
        return silently([&] {
            HWND dialog = OpenDialog(main, IDM_DEVICE, pid, L"Device Settings");
            if (!dialog) return false;
            PostClick(dialog, IDOK);
            const bool closed = WaitFor([&] { return !IsWindow(dialog); }, 10000);
            if (closed) ++restarts;
            return closed;
        });
    };
    const auto openAndCloseEditor = [&] {
        const int slot = slots[editors % 4];
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(kInstrumentColumns[static_cast<size_t>(slot)].nameButtonId, BN_CLICKED), 0);
        HWND editor = WaitForWindow(pid, L"Edit Dialog: " + std::to_wstring(slot + 1), 10000);
        if (!editor) return false;
        for (int button : {IDC_VE_PITCH_ENV, IDC_VE_SERIAL_BIQUAD1, IDC_VE_SERIAL_WAVE_SHAPING})
            PostMessageW(editor, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(editor, button)));
        PostMessageW(editor, WM_COMMAND, ID_SHOW_METALLIC, 0);
        Sleep(300);
        PostMessageW(editor, WM_CLOSE, 0, 0);
        const bool closed = WaitFor([&] { return !IsWindow(editor); }, 10000);
        if (closed) ++editors;
        return closed;
    };
    const auto runFor = [&](DWORD milliseconds) {
        const DWORD start = GetTickCount();
        DWORD lastReload = start, lastRestart = start, lastEditor = start, lastInstrument = start;
        while (GetTickCount() - start < milliseconds) {
            Sleep(100);
            const DWORD now = GetTickCount();
            if (now - lastEditor >= 5000) {
                Check(openAndCloseEditor(), "the voice edit dialog opens and closes");
                lastEditor = now;
            }
            if (now - lastInstrument >= 10000) {
                Check(reloadInstrument(), "an instrument reloads through Load Inst. Parameter");
                lastInstrument = now;
            }
            if (now - lastReload >= 30000) {
                Check(reloadKit(), "the kit reloads through the kit file dialog");
                lastReload = now;
            }
            if (now - lastRestart >= 30000) {
                Check(restartOutput(), "Device Settings restarts the output");
                lastRestart = now;
            }
            if (DismissBoxes(main, pid)) ++boxes;
        }
    };
    // Every kind of action once, so that whatever the program makes on first use exists before
    // the first count.
    Check(openAndCloseEditor() && reloadInstrument() && reloadKit() && restartOutput(),
          "every action works once before the first count");
    const int reloadsBeforeCount = reloads;
    // A kit reload asks its question after the file dialog has gone: no question may still be up
    // (with its windows) when the program is measured.
    const auto settle = [&](DWORD milliseconds) {
        for (DWORD waited = 0; waited < milliseconds; waited += 100) {
            AnswerUnsavedQuestion(pid);
            Sleep(100);
        }
    };
    settle(5000);
    const Resources first = silently([&] {
        PostMessageW(main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
        settle(1000);
        return Measure(main, pid);
    });
    Report("start", first);

    const DWORD soakMilliseconds = static_cast<DWORD>(seconds - 10) * 1000;
    const DWORD soakStart = GetTickCount();
    while (GetTickCount() - soakStart < soakMilliseconds) {
        runFor(std::min<DWORD>(60000, soakMilliseconds - (GetTickCount() - soakStart)));
        const Resources now = Measure(main, pid);
        std::printf("SOAK after %lu s: %d notes, %d instrument loads, %d kit reloads, %d output restarts, %d edit "
                    "dialogs; %d handles, %d GDI objects, %d kB in use on the heaps\n",
                    static_cast<unsigned long>((GetTickCount() - soakStart) / 1000), storm.Notes(), instrumentLoads,
                    reloads, restarts, editors, now.handles, now.gdiObjects, now.heapKb);
        std::fflush(stdout);
    }
    storming.store(false);
    stormThread.join();
    PostMessageW(main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
    settle(1000);
    const Resources last = Measure(main, pid);
    Report("end", last);
    // Wine's common file dialog keeps one kernel handle each time it is shown, in any program (a
    // bare GetOpenFileNameW does the same), so each kit reload through it is allowed one.
    const int fileDialogs = reloads - reloadsBeforeCount;
    Check(first.handles > 0 && last.handles <= first.handles + fileDialogs + 16,
          "kernel handles stay flat: " + std::to_string(first.handles) + " -> " + std::to_string(last.handles) +
              " (" + std::to_string(fileDialogs) + " of them allowed for Wine's file dialog)");
    Check(first.gdiObjects >= 0 && last.gdiObjects == first.gdiObjects,
          "GDI objects stay flat: " + std::to_string(first.gdiObjects) + " -> " + std::to_string(last.gdiObjects));
    Check(last.windows == first.windows,
          "windows stay flat: " + std::to_string(first.windows) + " -> " + std::to_string(last.windows));
    Check(boxes == 0, "no unexpected message box during the run");

    DWORD exitCode = 1;
    const bool clean = CloseProgram(main, process, exitCode);
    Check(clean, "the program exits cleanly (exit code " + std::to_string(exitCode) + ")");
    std::printf("SOAK %d notes, %d instrument loads, %d kit reloads, %d output restarts, %d edit dialogs in %d s\n",
                storm.Notes(), instrumentLoads, reloads, restarts, editors, seconds);
    std::printf("SOAK %s\n", failures == 0 ? "PASSED" : "FAILED");
    return failures == 0 ? 0 : 1;
}
