// The walk: the real Vandra.exe as a new user meets it, driven only by real input. It starts the
// program on a first start (no settings file) with the factory kit, in a 1280 x 800 Wine desktop,
// and then clicks every visible button, pad, knob and value bar of the main window and of every
// window opened from it, opens every menu item, Tabs through every dialog and closes it with Esc,
// gives a text file and an instrument file as kit files, and ends with File -> Exit. Every click
// and key goes through the system's input queue (SendInput), so a disabled control, a window off
// the screen or one hidden under another fails here as it fails a person.
//   VandraWalkTest <folder for the screenshots>
// The screenshots of every step are written into that folder as walk-NN-what.png.
#include "app/MainWindowLayout.h"
#include "model/FileSystem.h"
#include "resources/resource.h"
#include "testsupport/CapturedAudio.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ProgramSteps.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace program_driver;
using user_input::Centre;
using user_input::Inside;

std::string Describe(const RECT& r) {
    char text[80];
    std::snprintf(text, sizeof text, "(%ld, %ld)..(%ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// The program's windows a person sees as windows: visible, top-level, with a caption (tooltips,
// menus and the desktop's own windows are left out).
std::vector<HWND> CaptionedWindows(DWORD process) {
    std::vector<HWND> out;
    for (HWND w : TopWindows(process, L""))
        if ((GetWindowLongPtrW(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) out.push_back(w);
    return out;
}

std::vector<HWND> NewWindows(const std::vector<HWND>& before, const std::vector<HWND>& now) {
    std::vector<HWND> added;
    for (HWND w : now)
        if (std::find(before.begin(), before.end(), w) == before.end()) added.push_back(w);
    return added;
}

// The visible child controls of a window that a person can act on: buttons of every kind, and
// the program's knobs and value bars (statics that ask for clicks).
struct Control {
    HWND window;
    int id;
    std::wstring text;
    bool button;  // a Button; otherwise a knob or bar
};

BOOL CALLBACK CollectControl(HWND child, LPARAM context) {
    auto* out = reinterpret_cast<std::vector<Control>*>(context);
    if (!IsWindowVisible(child)) return TRUE;
    const std::wstring cls = ClassOf(child);
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        if ((style & BS_TYPEMASK) != BS_GROUPBOX) out->push_back({child, GetDlgCtrlID(child), Text(child), true});
    } else if (lstrcmpiW(cls.c_str(), L"Static") == 0 && (style & SS_NOTIFY)) {
        out->push_back({child, GetDlgCtrlID(child), Text(child), false});
    }
    return TRUE;
}

std::vector<Control> Controls(HWND window) {
    std::vector<Control> out;
    EnumChildWindows(window, &CollectControl, reinterpret_cast<LPARAM>(&out));
    return out;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// A person closes a window that is in the way with its close box. Where the box lies is asked of
// the window itself, along its title bar from the right; false when it has none.
bool ClickCloseBox(HWND window) {
    const RECT r = user_input::ScreenRect(window);
    const LONG y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    LONG right = 0, left = 0;
    for (LONG x = r.right - 1; x > r.right - 80; --x) {
        DWORD_PTR hit = 0;
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 1000, &hit);
        if (hit == HTCLOSE) {
            if (!right) right = x;
            left = x;
        } else if (right) {
            break;
        }
    }
    if (!right) return false;
    // The middle of the box; a second click when the first went unheeded.
    for (int attempt = 0; attempt < 2; ++attempt) {
        user_input::Click(POINT{(left + right) / 2, y});
        const bool closed = WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 2000);
        RestPointer();
        if (closed) return true;
        std::printf("NOTE the close box of \"%s\" was clicked again\n", Narrow(Text(window)).c_str());
    }
    return false;
}

// True when `upper` lies above `lower` in the z-order of the screen.
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper) return true;
        if (w == lower) return false;
    }
    return false;
}

class Walk {
public:
    Walk(Steps& steps, std::string shots) : m_steps(steps), m_shots(std::move(shots)) {}

    bool Check(bool ok, const std::string& what) { return m_steps.Check(ok, what); }

    void Shot(HWND window, const std::string& what) {
        char name[160];
        std::snprintf(name, sizeof name, "%s/walk-%02d-%s.png", m_shots.c_str(), ++m_shotNumber, what.c_str());
        if (!SaveWindowPng(window, name, 300)) Check(false, std::string("screenshot ") + name);
    }

    bool OnScreen(HWND window, const std::string& what) {
        const RECT r = user_input::ScreenRect(window), area = user_input::WorkAreaOf(window);
        return Check(Inside(r, area), what + " at " + Describe(r) + " lies inside the work area " + Describe(area));
    }

    // Tab presses move the focus from control to control inside the window; Shift+Tab comes back.
    void TabThrough(HWND window, const std::string& what, size_t atLeast) {
        ClickCaption(window);
        std::set<HWND> seen;
        bool stayed = true;
        for (int press = 0; press < 40; ++press) {
            user_input::Key(VK_TAB);
            HWND focus = nullptr;
            WaitFor([&] { return (focus = FocusOf(window)) != nullptr; }, 300);
            if (focus && !IsChild(window, focus) && focus != window) stayed = false;
            if (focus) seen.insert(focus);
        }
        const HWND last = FocusOf(window);
        user_input::Chord({VK_SHIFT}, VK_TAB);
        Sleep(150);
        Check(seen.size() >= atLeast, what + ": 40 Tab presses reach " + std::to_string(seen.size()) +
                                          " controls (at least " + std::to_string(atLeast) + ")");
        Check(stayed, what + ": the focus stays inside the window");
        Check(FocusOf(window) != last || seen.size() < 2, what + ": Shift+Tab moves the focus back");
    }

    // Esc closes the window (hides or destroys it).
    bool EscCloses(HWND window, const std::string& what) {
        // Esc goes to the active window: pressed only once this one is. A window the program has
        // meanwhile opened anew under the same caption (a voice edit dialog that comes back) is
        // the one a person sees and closes.
        const std::wstring caption = Text(window);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        bool front = ClickCaption(window);
        if (!front && !IsWindow(window) && !caption.empty()) {
            std::printf("NOTE [%s] the window was opened anew\n", what.c_str());
            window = WaitForWindow(process, caption, 3000);
            front = window && ClickCaption(window);
        }
        if (!Check(front, what + ": its title bar brings it to the front")) return false;
        user_input::Key(VK_ESCAPE);
        return Check(WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 3000),
                     what + ": Esc closes it");
    }

    // Whatever a click opened: on the screen, looked at, walked with Tab and closed with Esc.
    void LookAtAndClose(const std::vector<HWND>& opened, const std::string& what) {
        for (HWND w : opened) {
            const std::string name = what + " -> \"" + Narrow(Text(w)) + "\"";
            OnScreen(w, name);
            Shot(w, Slug(what + "-" + Narrow(Text(w))));
            std::string greyed;
            for (const Control& c : Controls(w))
                if (!IsWindowEnabled(c.window)) greyed += " \"" + Narrow(c.text) + "\"";
            if (!greyed.empty()) std::printf("NOTE [%s] greyed:%s\n", name.c_str(), greyed.c_str());
            TabThrough(w, name, 1);
            EscCloses(w, name);
        }
    }

    static std::string Slug(const std::string& text) {
        std::string out;
        for (char c : text) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '-');
        return out.substr(0, 60);
    }

    // Clicks the control and waits for what a person would see: a window opening, the control or
    // the window changing on the screen, or a sound. Returns the windows that opened.
    std::vector<HWND> ClickAndSee(DWORD process, HWND owner, const Control& control, const std::string& what) {
        const std::vector<HWND> before = CaptionedWindows(process);
        // What a person sees of the program: the owner and every window it has open.
        RECT area = user_input::ScreenRect(owner);
        for (HWND w : before) {
            const RECT r = user_input::ScreenRect(w);
            UnionRect(&area, &area, &r);
        }
        const std::uint64_t looked = ScreenHash(area);
        const std::uint64_t sound = m_audio.empty() ? 0 : CapturedAudio::FileBytes(m_audio);
        const RECT r = user_input::ScreenRect(control.window);
        const POINT centre = Centre(control.window);
        const LONG height = r.bottom - r.top;
        // What a person tries, in turn, until something happens.
        std::vector<std::function<void()>> tries;
        if (control.button) {
            // The pointer rests on the control a moment before the click. Wine's desktop now and
            // then loses a click that comes right after another window was active: a person
            // clicks again.
            tries.push_back([&] {
                user_input::MoveTo(centre);
                Sleep(80);
                user_input::ClickControl(control.window);
            });
            tries.push_back([&] { user_input::ClickControl(control.window); });
        } else {
            // Knobs and bars follow a drag. From the bottom to a point up and to the left: that
            // turns a knob's pointer away from where any default puts it, and moves a bar's level.
            tries.push_back([&] {
                user_input::Drag(POINT{centre.x, r.bottom - 3}, POINT{r.left + (r.right - r.left) / 4, r.top + height / 3});
            });
            // A level bar sets the distance from its top edge: one at its bottom rises only when
            // dragged up past its top; one at its top falls when dragged down to its bottom.
            tries.push_back([&] { user_input::Drag(centre, POINT{centre.x, r.top - height}); });
            tries.push_back([&] { user_input::Drag(centre, POINT{centre.x, r.bottom - 2}); });
            // A pan bar follows the pointer sideways: past its right edge it ends at the right.
            tries.push_back([&] { user_input::Drag(centre, POINT{r.right + (r.right - r.left), centre.y}); });
        }
        std::vector<HWND> opened;
        bool changed = false, sounded = false;
        auto seen = [&] {
            opened = NewWindows(before, CaptionedWindows(process));
            changed = ScreenHash(area) != looked;
            return !opened.empty() || changed;
        };
        for (size_t t = 0; t < tries.size(); ++t) {
            tries[t]();
            if (WaitFor(seen, 1500)) break;
            if (t + 1 < tries.size()) std::printf("NOTE [%s] nothing seen: tried again another way\n", what.c_str());
        }
        if (opened.empty() && !changed && !m_audio.empty()) {
            const CapturedAudio heard = CapturedAudio::Read(m_audio, sound);
            sounded = heard.Levels(0).peak > 0.01 || heard.Levels(1).peak > 0.01;
        }
        Check(!opened.empty() || changed || sounded,
              what + ": the click does something (" +
                  (opened.empty() ? (changed ? "the window changed" : (sounded ? "a sound" : "nothing")) : "a window opened") +
                  ")");
        return opened;
    }

    void SetAudio(const std::wstring& audio) { m_audio = audio; }

private:
    Steps& m_steps;
    std::string m_shots;
    int m_shotNumber = 0;
    std::wstring m_audio;
};

// Where a note starts in the captured sound: well above what Wine's mixer writes while nothing
// plays (exact zeros) and below the first peak of every factory sound.
constexpr double kOnset = 0.02;

}  // namespace

int main(int argc, char** argv) {
    const std::string shots = argc > 1 ? argv[1] : ".";
    CreateDirectoryA(shots.c_str(), nullptr);
    Steps steps;
    Walk walk(steps, shots);
    // Each failed check leaves the whole desktop as it was then, named after the check's number.
    bool shooting = false;
    steps.OnFailure([&](const std::string&) {
        if (shooting) return;
        shooting = true;
        walk.Shot(GetDesktopWindow(), "FAILED");
        shooting = false;
    });
    auto Check = [&](bool ok, const std::string& what) { return steps.Check(ok, what); };

    TemporaryFolder program("vandra-walk");
    auto InProgramFolder = [&](const std::string& name) { return program.Path(name).wstring(); };
    PROCESS_INFORMATION process{};
    HWND main = nullptr;
    std::wstring audio;
    std::map<int, std::wstring> names, notes;

    steps.Run("a first start: the programs and the factory kit, no settings file", [&] {
        bool ok = true;
        for (const auto& [file, copied] : CopyProgramFiles(program.Root())) ok &= Check(copied, "copied " + file);
        ok &= Check(std::filesystem::exists(program.Path("default.allprm")), "the factory kit is beside the program");
        ok &= Check(program.Write("notes.txt", "Shopping list\r\nmilk\r\nbread, 2\r\n"), "a text file to mistake for a kit");
        // A new user has no settings yet: the program chooses its first sound device itself.
        DeleteFileW((LocalAppData() + L"\\Vandra\\Vandra.ini").c_str());
        audio = AudioFile();
        walk.SetAudio(audio);
        ok &= Check(!audio.empty(), "captured sound file: " + Narrow(audio));
        return ok;
    });

    steps.Run("Vandra.exe starts on the screen with the factory kit", [&] {
        main = StartProgramWindow(InProgramFolder("Vandra.exe"), program.Root().wstring(), process);
        if (!Check(process.hProcess != nullptr, "Vandra.exe started")) return false;
        if (!Check(main != nullptr, "the main window appears")) return false;
        Check(WaitFor([&] { return ItemText(main, IDC_NAME_BD) == L"Kick"; }, 10000),
              "the first name button shows the factory kick (" + Narrow(ItemText(main, IDC_NAME_BD)) + ")");
        for (HWND box : TopWindows(process.dwProcessId, L"#32770"))
            if (box != main) Check(false, "a message at the first start: " + Narrow(Text(box) + L": " + StaticTexts(box)));
        walk.OnScreen(main, "the main window");
        for (int k = 0; k < kInstrumentCount; ++k) {
            names[k] = ItemText(main, kInstrumentColumns[k].nameButtonId);
            notes[k] = ItemText(main, kInstrumentColumns[k].noteNumberId);
        }
        walk.Shot(main, "main-window");
        return true;
    });

    steps.Run("no control of the main window is greyed", [&] {
        const std::vector<Control> controls = Controls(main);
        Check(controls.size() >= 16 * 4 + 1, std::to_string(controls.size()) + " controls to act on");
        for (const Control& c : controls)
            Check(IsWindowEnabled(c.window) != 0, "control " + std::to_string(c.id) + " \"" + Narrow(c.text) + "\" is enabled");
        return true;
    });

    steps.Run("Tab walks the main window; Esc leaves it open", [&] {
        walk.TabThrough(main, "the main window", kInstrumentCount);
        user_input::Key(VK_ESCAPE);
        Sleep(300);
        Check(IsWindowVisible(main) != 0, "the main window stays after Esc");
        return true;
    });

    steps.Run("every pad plays its sound when clicked", [&] {
        walk.Shot(main, "before-the-pads");
        for (int k = 0; k < kInstrumentCount; ++k) {
            const HWND pad = GetDlgItem(main, kInstrumentColumns[k].padId);
            Sleep(200);
            const std::uint64_t before = CapturedAudio::FileBytes(audio);
            const double earlier = CapturedAudio::Read(audio, before > 9600 * 8 ? before - 9600 * 8 : 0).Levels(0).peak;
            user_input::ClickControl(pad);
            Sleep(500);
            CapturedAudio heard = CapturedAudio::Read(audio, before);
            double peak = std::max(heard.Levels(0).peak, heard.Levels(1).peak);
            if (peak <= kOnset) {
                // Wine's desktop now and then loses a click: a person who hears nothing clicks again.
                std::printf("NOTE [pad %d] nothing heard: clicked again\n", k + 1);
                user_input::ClickControl(pad);
                Sleep(500);
                heard = CapturedAudio::Read(audio, before);
                peak = std::max(heard.Levels(0).peak, heard.Levels(1).peak);
            }
            Check(peak > kOnset && peak > earlier * 1.05,
                  "pad " + std::to_string(k + 1) + " (" + Narrow(names[k]) + "): peak " + std::to_string(peak) +
                      " after the click, " + std::to_string(earlier) + " before");
        }
        return true;
    });

    steps.Run("every knob turns when dragged", [&] {
        for (const Control& c : Controls(main))
            if (!c.button) walk.ClickAndSee(process.dwProcessId, main, c, "knob " + std::to_string(c.id));
        user_input::MoveTo(POINT{5, 700});
        Check(WaitFor([&] { return TopWindows(process.dwProcessId, L"tooltips_class32").empty(); }, 2000),
              "no knob's value stays shown once the mouse has left the knobs (" +
                  std::to_string(TopWindows(process.dwProcessId, L"tooltips_class32").size()) + " shown)");
        walk.Shot(main, "knobs-turned");
        return true;
    });

    HWND voice = nullptr;
    steps.Run("every name button opens its voice edit dialog on the screen; Esc closes it", [&] {
        for (int k = kInstrumentCount - 1; k >= 0; --k) {
            const std::string what = "name button " + std::to_string(k + 1) + " (" + Narrow(names[k]) + ")";
            const std::vector<HWND> before = CaptionedWindows(process.dwProcessId);
            user_input::ClickControl(GetDlgItem(main, kInstrumentColumns[k].nameButtonId));
            HWND dialog = nullptr;
            WaitFor([&] {
                for (HWND w : NewWindows(before, CaptionedWindows(process.dwProcessId)))
                    if (Text(w) == L"Edit Dialog: " + std::to_wstring(k + 1)) dialog = w;
                return dialog != nullptr;
            }, 3000);
            if (!Check(dialog != nullptr, what + " opens \"Edit Dialog: " + std::to_string(k + 1) + "\"")) continue;
            walk.OnScreen(dialog, what + ": the voice edit dialog");
            // The program may replace a dialog just opened by a new one of the same caption (a
            // reopen the main window asks for): the one to use is the one that stays a second.
            const std::wstring caption = L"Edit Dialog: " + std::to_wstring(k + 1);
            for (DWORD stable = GetTickCount(), start = stable; GetTickCount() - stable < 1000 && GetTickCount() - start < 5000;) {
                Sleep(100);
                if (IsWindow(dialog)) continue;
                std::printf("NOTE [%s] the dialog was opened anew\n", what.c_str());
                dialog = WaitForWindow(process.dwProcessId, caption, 3000);
                if (!dialog) break;
                stable = GetTickCount();
            }
            if (!Check(dialog != nullptr, what + ": the dialog stays")) continue;
            if (k == 0) {
                voice = dialog;
                continue;  // the kick's dialog stays for the next step
            }
            walk.EscCloses(dialog, what);
        }
        return voice != nullptr;
    });

    // Controls that are greyed for a reason a person can see: "M" while the oscillator is not
    // metallic, a THRU box whose filter the connection leaves out, Undo and Redo with nothing to
    // undo or redo.
    const std::set<int> greyedForAReason = {IDC_VE_METALLIC,    IDC_VE_BIQUAD1_THRU, IDC_VE_BIQUAD2_THRU,
                                            IDC_ENV_UPPER_UNDO, IDC_ENV_UPPER_REDO,  IDC_ENV_LOWER_UNDO,
                                            IDC_ENV_LOWER_REDO};
    // Clicks every control of a window, except those that close it; returns what opened.
    // Which control opened each window, so that a window closed to uncover another control can
    // be opened again the way it was.
    std::map<HWND, HWND> openers;
    auto clickEverything = [&](HWND window, const std::string& where) {
        std::vector<HWND> opened;
        for (const Control& c : Controls(window)) {
            const std::string what = where + " control " + std::to_string(c.id) + " \"" + Narrow(c.text) + "\"";
            if (!IsWindowEnabled(c.window)) {
                Check(greyedForAReason.count(c.id) != 0, what + " is greyed");
                continue;
            }
            if (c.id == IDOK || c.id == IDCANCEL) continue;  // they close the window: Esc does that below
            // An editor window that lies over the control keeps the click from it: a person
            // closes that window first (its button opens it again), and so does the walk.
            const HWND under = WindowFromPoint(Centre(c.window));
            const HWND cover = under ? GetAncestor(under, GA_ROOT) : nullptr;
            DWORD coverProcess = 0;
            if (cover) GetWindowThreadProcessId(cover, &coverProcess);
            if (cover && cover != window && cover != main && coverProcess == process.dwProcessId) {
                std::printf("NOTE [%s] lies under \"%s\", which is closed first\n", what.c_str(), Narrow(Text(cover)).c_str());
                Check(ClickCloseBox(cover), "\"" + Narrow(Text(cover)) + "\" over " + what + ": its close box closes it");
            } else if (cover == main) {
                Check(false, what + ": the main window lies over it");
            }
            if (c.id == IDC_VE_STOP) {
                // STOP ends what PLAY started: silence follows it at once.
                user_input::ClickControl(GetDlgItem(window, IDC_VE_PLAY));
                Sleep(60);
                user_input::ClickControl(c.window);
                Sleep(250);
                const std::uint64_t after = CapturedAudio::FileBytes(audio);
                Sleep(250);
                const CapturedAudio tail = CapturedAudio::Read(audio, after);
                Check(tail.Levels(0).peak < 1e-4, what + ": silence after STOP (peak " +
                                                      std::to_string(tail.Levels(0).peak) + ")");
                continue;
            }
            const std::uint64_t lookedBefore = ScreenHash(user_input::ScreenRect(c.window));
            for (HWND w : walk.ClickAndSee(process.dwProcessId, window, c, what)) {
                walk.OnScreen(w, what + " -> \"" + Narrow(Text(w)) + "\"");
                if (std::find(opened.begin(), opened.end(), w) == opened.end()) opened.push_back(w);
                openers.emplace(w, c.window);
            }
            // Solo and mute are switches: a second click puts them back, so the voice still
            // sounds for what comes after.
            if ((c.id >= IDC_VE_SOLO1 && c.id < IDC_VE_SOLO1 + 8) || (c.id >= IDC_VE_MUTE1 && c.id < IDC_VE_MUTE1 + 8)) {
                walk.ClickAndSee(process.dwProcessId, window, c, what + " again (back as it was)");
                // A click tried twice may have counted twice: the switch is set back by its look.
                Sleep(200);
                if (ScreenHash(user_input::ScreenRect(c.window)) != lookedBefore) {
                    std::printf("NOTE [%s] not back as it was: clicked once more\n", what.c_str());
                    Sleep(600);  // apart from the last click, so that it is no double click
                    user_input::ClickControl(c.window);
                    Sleep(200);
                }
                Check(ScreenHash(user_input::ScreenRect(c.window)) == lookedBefore, what + ": back as it was");
            }
        }
        return opened;
    };

    steps.Run("the kick's voice edit dialog: Tab, every button and bar, every editor window", [&] {
        walk.Shot(voice, "voice-edit-dialog");
        walk.TabThrough(voice, "the voice edit dialog", 10);
        std::vector<HWND> editors = clickEverything(voice, "voice edit");
        Check(editors.size() >= 3, std::to_string(editors.size()) + " editor windows opened from the dialog");
        // PLAY with the editors open: they stay above the dialog. Those closed to uncover a
        // control open again from their buttons.
        std::vector<HWND> open;
        // The last opened first: the envelope editor, once open, lies over the others' buttons.
        for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
            const HWND w = *it;
            if (!IsWindowVisible(w) && openers.count(w)) {
                user_input::MoveTo(Centre(openers[w]));
                Sleep(80);
                user_input::ClickControl(openers[w]);
                Check(WaitFor([&] { return IsWindowVisible(w) != FALSE; }, 3000),
                      "\"" + Narrow(Text(w)) + "\" opens again from its button");
            }
            if (IsWindowVisible(w)) open.push_back(w);
        }
        // What the screen shows where an editor overlaps the dialog, before and after PLAY: the
        // editor's picture, not the dialog's. (The system's z-order alone can say "above" while
        // the screen shows the dialog.)
        const RECT dialogRect = user_input::ScreenRect(voice);
        std::vector<std::pair<HWND, RECT>> overlaps;
        std::vector<std::vector<std::uint32_t>> shownBefore;
        Sleep(300);
        for (HWND w : open) {
            RECT r = user_input::ScreenRect(w), overlap{};
            if (!IntersectRect(&overlap, &r, &dialogRect)) continue;
            overlaps.push_back({w, overlap});
            shownBefore.push_back(ScreenPixels(overlap));
        }
        for (HWND w : open)
            Check(Above(w, voice), "\"" + Narrow(Text(w)) + "\" lies above the voice edit dialog before PLAY");
        walk.Shot(GetDesktopWindow(), "editors-before-play");
        const std::uint64_t beforePlay = CapturedAudio::FileBytes(audio);
        user_input::ClickControl(GetDlgItem(voice, IDC_VE_PLAY));
        Sleep(600);
        CapturedAudio played = CapturedAudio::Read(audio, beforePlay);
        if (played.Levels(0).peak <= 0.01) {
            // A lost click: a person who hears nothing clicks again.
            std::printf("NOTE [PLAY] nothing heard: clicked again\n");
            user_input::ClickControl(GetDlgItem(voice, IDC_VE_PLAY));
            Sleep(600);
            played = CapturedAudio::Read(audio, beforePlay);
        }
        Check(played.Levels(0).peak > 0.01, "PLAY with the editors open sounds (peak " + std::to_string(played.Levels(0).peak) + ")");
        for (HWND w : open) {
            walk.OnScreen(w, "\"" + Narrow(Text(w)) + "\" after PLAY");
            Check(Above(w, voice), "\"" + Narrow(Text(w)) + "\" stays above the voice edit dialog after PLAY");
        }
        for (size_t k = 0; k < overlaps.size(); ++k) {
            // Only where this editor alone lies over the dialog: where two editors overlap, either
            // may be on top.
            const RECT& overlap = overlaps[k].second;
            const LONG width = overlap.right - overlap.left;
            const std::vector<std::uint32_t> after = ScreenPixels(overlap);
            size_t same = 0, counted = 0;
            for (size_t p = 0; p < after.size() && p < shownBefore[k].size(); ++p) {
                const POINT at{overlap.left + static_cast<LONG>(p) % width, overlap.top + static_cast<LONG>(p) / width};
                bool shared = false;
                for (HWND other : open) {
                    const RECT r = user_input::ScreenRect(other);
                    shared |= other != overlaps[k].first && PtInRect(&r, at);
                }
                if (shared) continue;
                ++counted;
                same += after[p] == shownBefore[k][p];
            }
            if (counted == 0) continue;
            const double kept = static_cast<double>(same) / static_cast<double>(counted);
            Check(kept > 0.8, "\"" + Narrow(Text(overlaps[k].first)) + "\" is still what the screen shows over the dialog after PLAY (" +
                                  std::to_string(static_cast<int>(kept * 100)) + " % of the overlap unchanged)");
        }
        walk.Shot(GetDesktopWindow(), "editors-after-play");
        for (HWND w : open) {
            if (!IsWindowVisible(w)) continue;
            const std::string name = "\"" + Narrow(Text(w)) + "\"";
            walk.Shot(w, Walk::Slug(Narrow(Text(w))));
            for (HWND more : clickEverything(w, name)) walk.LookAtAndClose({more}, name);
            walk.TabThrough(w, name, 1);
            walk.EscCloses(w, name);
        }
        return true;
    });

    // The menus are opened from the keyboard (F10, then the arrow keys, then Enter): another
    // process cannot ask Wine where a menu's items lie.
    struct MenuItem {
        int menu;          // place on the menu bar
        int item;          // place in its menu, separators not counted; -1: the bar item is a command
        const char* name;
        bool otherProcess;  // the item starts another program
    };
    auto runMenuItemOnce = [&](HWND window, const MenuItem& item) {
        ClickCaption(window);
        user_input::Key(VK_F10);
        Sleep(150);
        for (int r = 0; r < item.menu; ++r) user_input::Key(VK_RIGHT);
        if (item.item >= 0) {
            user_input::Key(VK_DOWN);  // opens the menu on its first item
            Sleep(150);
            for (int d = 0; d < item.item; ++d) user_input::Key(VK_DOWN);
        }
        const DWORD owner = item.otherProcess ? 0 : process.dwProcessId;
        const std::vector<HWND> before = CaptionedWindows(owner);
        user_input::Key(VK_RETURN);
        std::vector<HWND> opened;
        WaitFor([&] { return !(opened = NewWindows(before, CaptionedWindows(owner))).empty(); }, 3000);
        return opened;
    };
    // A key pressed before Wine's menu was ready is lost: a person who sees nothing happen closes
    // the menu and goes through it once more.
    auto runMenuItem = [&](HWND window, const MenuItem& item) {
        std::vector<HWND> opened = runMenuItemOnce(window, item);
        if (opened.empty() && std::string(item.name) != "Edit / All Notes Off") {
            std::printf("NOTE [%s] nothing opened: the menu is gone through again\n", item.name);
            user_input::Key(VK_ESCAPE);
            user_input::Key(VK_ESCAPE);
            Sleep(300);
            opened = runMenuItemOnce(window, item);
        }
        return opened;
    };

    steps.Run("the voice edit dialog's menus", [&] {
        // A dialog the program has opened anew since (its instrument's slot came back) is the
        // one a person sees.
        const auto current = [&] {
            if (!IsWindow(voice)) {
                std::printf("NOTE the kick's voice edit dialog was opened anew\n");
                voice = WaitForWindow(process.dwProcessId, L"Edit Dialog: 1", 3000);
            }
            return voice != nullptr;
        };
        const MenuItem items[] = {{0, 0, "File / Load...", false},
                                  {0, 1, "File / Save Parameter(Inst.)...", false},
                                  {1, 0, "Copy/Paste / Copy...", false}};
        for (const MenuItem& item : items) {
            if (!Check(current(), "the kick's voice edit dialog is open")) return true;
            const std::vector<HWND> opened = runMenuItem(voice, item);
            Check(!opened.empty(), std::string(item.name) + " opens a window");
            walk.LookAtAndClose(opened, item.name);
        }
        if (!Check(current(), "the kick's voice edit dialog is open")) return true;
        if (Check(ClickCaption(voice), "the voice edit dialog comes to the front")) {
            user_input::Key(VK_ESCAPE);
            Check(WaitFor([&] { return !IsWindow(voice); }, 3000), "Esc closes the voice edit dialog");
        }
        return true;
    });

    steps.Run("every item of the main window's menus", [&] {
        const MenuItem items[] = {
            {0, 0, "File / Load Parameters (Kit)", false}, {0, 1, "File / Save Parameters (Kit)", false},
            {0, 2, "File / Save Wave", false},            {0, 3, "File / Export Kit", false},
            {1, 0, "Edit / Copy Parameter", false},
            {1, 1, "Edit / Kit Settings", false},
            {2, 0, "Settings / Device", false},           {2, 1, "Settings / System", false},
            {2, 2, "Settings / Inst. # <- Note#", false},  {4, 0, "Help / about", false},
            {3, -1, "Sequencer", true},
        };
        // The File menu as a person sees it: "Save Wave..." is greyed until something was
        // captured; PLAY in the voice edit dialog has captured the kick by now.
        ClickCaption(main);
        user_input::Key(VK_F10);
        Sleep(150);
        user_input::Key(VK_DOWN);
        Sleep(300);
        for (HWND menu : TopWindows(0, L"#32768"))
            if (IsWindowVisible(menu)) walk.Shot(menu, "file-menu");
        user_input::Key(VK_ESCAPE);
        user_input::Key(VK_ESCAPE);
        Sleep(150);
        for (const MenuItem& item : items) {
            const std::vector<HWND> opened = runMenuItem(main, item);
            if (!Check(!opened.empty(), std::string(item.name) + " opens a window")) continue;
            if (item.otherProcess) {
                for (HWND w : opened) walk.OnScreen(w, "the sequencer");
                walk.Shot(opened.front(), "sequencer");
                // It is a program of its own: closed again, so that it lies over nothing later.
                for (HWND w : opened) Check(ClickCloseBox(w), "the sequencer's close box closes it");
                continue;
            }
            walk.LookAtAndClose(opened, item.name);
        }
        // All Notes Off shows nothing: a long sound stops with it.
        user_input::ClickControl(GetDlgItem(main, kInstrumentColumns[8].padId));
        Sleep(150);
        runMenuItem(main, MenuItem{1, 2, "Edit / All Notes Off", false});
        const std::uint64_t after = CapturedAudio::FileBytes(audio);
        Sleep(300);
        const CapturedAudio tail = CapturedAudio::Read(audio, after);
        Check(tail.Levels(0).peak < 1e-4 && tail.Levels(1).peak < 1e-4,
              "Edit / All Notes Off silences the cymbal (peak " + std::to_string(tail.Levels(0).peak) + ")");
        return true;
    });

    auto kitUnchanged = [&](const std::string& what) {
        for (int k = 0; k < kInstrumentCount; ++k) {
            if (ItemText(main, kInstrumentColumns[k].nameButtonId) != names[k] ||
                ItemText(main, kInstrumentColumns[k].noteNumberId) != notes[k]) {
                Check(false, what + ": slot " + std::to_string(k + 1) + " changed");
                return;
            }
        }
        Check(true, what + ": every name and note is as before");
    };

    steps.Run("a text file and an instrument file given as kit files", [&] {
        // What the level and pan knobs show: a kit left as it was keeps every pointer.
        auto knobPictures = [&] {
            std::vector<std::uint64_t> pictures;
            for (const InstrumentColumn& column : kInstrumentColumns)
                for (int id : {column.levelKnobId, column.panKnobId})
                    pictures.push_back(ScreenHash(user_input::ScreenRect(GetDlgItem(main, id))));
            return pictures;
        };
        for (const char* file : {"notes.txt", "Kick.prm"}) {
            const std::vector<std::uint64_t> looked = knobPictures();
            ClickCaption(main);
            const std::vector<HWND> before = CaptionedWindows(process.dwProcessId);
            user_input::Chord({VK_CONTROL}, 'O');
            HWND open = nullptr;
            WaitFor([&] {
                for (HWND w : NewWindows(before, CaptionedWindows(process.dwProcessId))) open = w;
                return open != nullptr;
            }, 3000);
            if (open && StaticTexts(open).find(L"unsaved") != std::wstring::npos) {
                // The walk has edited the kick: go on without saving, as the user who picks the
                // wrong file would.
                const HWND question = open;
                user_input::Key('N');
                open = nullptr;
                WaitFor([&] {
                    for (HWND w : NewWindows(before, CaptionedWindows(process.dwProcessId)))
                        if (w != question) open = w;
                    return open != nullptr;
                }, 3000);
            }
            if (!Check(open != nullptr, std::string("Ctrl+O opens the kit file dialog for ") + file)) continue;
            walk.OnScreen(open, "the kit file dialog");
            // The file name box has the focus: the whole path, then Enter.
            user_input::Type(InProgramFolder(file));
            user_input::Key(VK_RETURN);
            std::vector<HWND> boxes;
            WaitFor([&] {
                boxes.clear();
                for (HWND w : TopWindows(process.dwProcessId, L"#32770"))
                    if (w != open && IsWindowVisible(w) && !StaticTexts(w).empty()) boxes.push_back(w);
                return !boxes.empty();
            }, 5000);
            if (!Check(boxes.size() == 1, std::string(file) + ": one message")) continue;
            const std::wstring said = StaticTexts(boxes.front());
            Check(said.find(Widen(file)) != std::wstring::npos, std::string(file) + ": the message names the file: \"" +
                                                                    Narrow(said) + "\"");
            walk.Shot(boxes.front(), std::string("wrong-kit-") + file);
            user_input::Key(VK_RETURN);
            Check(WaitFor([&] { return !IsWindow(boxes.front()); }, 3000), "Enter closes the message");
            Sleep(1000);
            int more = 0;
            for (HWND w : TopWindows(process.dwProcessId, L"#32770"))
                if (w != main) ++more;
            Check(more == 0, std::string(file) + ": no second message (" + std::to_string(more) + ")");
            kitUnchanged(file);
            const std::vector<std::uint64_t> now = knobPictures();
            std::string moved;
            for (size_t k = 0; k < now.size(); ++k)
                if (now[k] != looked[k]) moved += " " + std::string(k % 2 ? "pan " : "level ") + std::to_string(k / 2 + 1);
            Check(moved.empty(), std::string(file) + ": every level and pan knob shows what it showed before" +
                                     (moved.empty() ? "" : " (changed:" + moved + ")"));
        }
        return true;
    });

    steps.Run("File / Exit after the knob moves asks about the unsaved changes", [&] {
        HWND question = nullptr;
        for (HWND w : runMenuItem(main, MenuItem{0, 4, "File / Exit", false}))
            if (StaticTexts(w).find(L"unsaved") != std::wstring::npos) question = w;
        if (!Check(question != nullptr, "the unsaved-changes question appears")) {
            TerminateProcess(process.hProcess, 1);
            return false;
        }
        walk.OnScreen(question, "the question");
        walk.Shot(question, "unsaved-question");
        user_input::Key('N');  // No: leave without saving
        Check(WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0, "the program ends after No");
        return true;
    });

    if (process.hProcess) {
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
    }
    return steps.Summary();
}
