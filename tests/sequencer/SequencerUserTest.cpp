// The sequencer as a person uses it, under wine64 in a virtual desktop, driven only by real
// clicks and keys (SendInput): Vandra.exe starts with a kit whose first slot is a click, a click on its
// "Sequencer" menu starts VandraEdit.exe, a four-on-the-floor pattern is clicked into the
// grid, the tempo typed, and the space bar plays it on the program. The sound the program plays
// is read back from the ALSA file device and its onsets must lie one beat apart, each within a
// frame of where the tempo puts it counted from the first. Screenshots of the grid while it plays
// are written for a person to look at. Closing Vandra asks the sequencer to close; its question
// about the unsaved song is answered with a click.
//   VandraSequencerTest <folder for the screenshots>
#include "app/MainWindowLayout.h"
#include "companion/VandraEditControls.h"
#include "model/FileSystem.h"
#include "resources/resource.h"
#include "sequencer/Song.h"
#include "sequencer/SongGrid.h"
#include "testsupport/CapturedAudio.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ProgramSteps.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace program_driver;

constexpr int kTempo = 100;
// The click is full scale for 40 ms with silence between: where it starts, and the quiet before.
constexpr double kClickOnset = 0.05, kClickQuiet = 0.001;
constexpr int kBeats = 8;
// One beat at 100 BPM: 0.6 s, 26460 of the engine's frames, 28800 of the device's (Wine plays
// at 48000 Hz): whole numbers at both rates, so "within one frame" is exact at either.
constexpr double kBeatFrames = 60.0 * CapturedAudio::kSampleRate / kTempo;

enum class Colour { Grey, Blue, Red, Other };

// What a cell shows `above` pixels over its bottom edge, in its middle column: an empty cell is
// light grey, a step's velocity bar blue (louder steps higher and darker), an accent's red.
Colour PixelAt(const RECT& cell, int above) {
    const int x = (cell.left + cell.right) / 2, y = cell.bottom - above;
    const std::vector<std::uint32_t> pixels = ScreenPixels(RECT{x, y, x + 1, y + 1});
    if (pixels.empty()) return Colour::Other;
    const int r = (pixels[0] >> 16) & 0xFF, g = (pixels[0] >> 8) & 0xFF, b = pixels[0] & 0xFF;
    if (b > r + 60 && b > g + 60) return Colour::Blue;
    if (r > g + 60 && r > b + 60) return Colour::Red;
    if (r > 200 && g > 200 && b > 200) return Colour::Grey;
    return Colour::Other;
}

bool CellLooksOn(const RECT& cell) { return PixelAt(cell, 5) == Colour::Blue; }

// A grid cell's rectangle on the screen.
RECT CellOnScreen(HWND grid, const GridGeometry& g, int slot, int step) {
    const GridRect c = CellRect(g, slot, step);
    POINT topLeft{c.left, c.top}, bottomRight{c.right, c.bottom};
    ClientToScreen(grid, &topLeft);
    ClientToScreen(grid, &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Where notes start in one channel: the first frame at `threshold` or above, and after each
// onset the next one no sooner than `hold` frames later (a kick still rings above a low
// threshold for a while, so a quiet gap cannot be asked for at this tempo).
std::vector<std::size_t> Onsets(const CapturedAudio& audio, double threshold, std::size_t hold) {
    std::vector<std::size_t> found;
    for (std::size_t frame = 0; frame < audio.Frames(); ++frame) {
        if (!found.empty() && frame < found.back() + hold) continue;
        if (std::fabs(audio.Sample(frame, 0)) >= threshold) found.push_back(frame);
    }
    return found;
}

// The n-th item of a window's menu bar as the screen shows it: the bar lies between the caption
// and the client area; its items are the runs of dark text pixels along its middle, items
// apart by wider gaps than the letters and words of one item.
bool MenuBarItem(HWND window, int n, RECT& item) {
    RECT frame, client;
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int barBottom = origin.y, barTop = barBottom - GetSystemMetrics(SM_CYMENU);
    if (barTop <= frame.top) return false;
    const RECT strip{frame.left, barTop + 2, frame.right, barBottom - 2};
    const std::vector<std::uint32_t> pixels = ScreenPixels(strip);
    const int width = strip.right - strip.left, height = strip.bottom - strip.top;
    if (static_cast<int>(pixels.size()) < width * height) return false;
    std::vector<bool> inked(width, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[y * width + x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100) inked[x] = true;
        }
    constexpr int kItemGap = 9;
    std::vector<std::pair<int, int>> items;
    int gap = kItemGap;
    for (int x = 0; x < width; ++x) {
        if (!inked[x]) {
            ++gap;
            continue;
        }
        if (gap >= kItemGap) items.push_back({x, x});
        items.back().second = x;
        gap = 0;
    }
    if (static_cast<int>(items.size()) <= n) return false;
    item = RECT{strip.left + items[n].first, barTop, strip.left + items[n].second + 1, barBottom};
    return true;
}

// The left channel of a 16-bit stereo WAV file at 44100 Hz, as floats (sample / 32768).
bool ReadLeftChannel(const std::filesystem::path& path, std::vector<float>& left) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) return false;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            const unsigned channels = static_cast<unsigned char>(bytes[body + 2]);
            const unsigned bits = static_cast<unsigned char>(bytes[body + 14]);
            format = channels == 2 && bits == 16 && u32(body + 4) == 44100;
        } else if (bytes.compare(at, 4, "data") == 0 && format) {
            for (std::size_t i = body; i + 4 <= body + size; i += 4) {
                const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
                left.push_back(sample / 32768.0f);
            }
            return !left.empty();
        }
        at = body + size + (size & 1);
    }
    return false;
}

// One channel as both channels of a capture, to look for onsets the same way.
std::vector<float> Interleave(const std::vector<float>& mono) {
    std::vector<float> both;
    both.reserve(mono.size() * 2);
    for (float v : mono) {
        both.push_back(v);
        both.push_back(v);
    }
    return both;
}

std::string Describe(const std::vector<std::size_t>& onsets) {
    std::string text;
    for (std::size_t i = 0; i < onsets.size(); ++i)
        text += (i ? " " : "") + std::to_string(static_cast<long long>(onsets[i]) - static_cast<long long>(onsets[0]));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shots = argc > 1 ? argv[1] : ".";
    CreateDirectoryA(shots.c_str(), nullptr);
    Steps steps;
    auto Check = [&](bool ok, const std::string& what) { return steps.Check(ok, what); };
    auto Shot = [&](HWND window, const std::string& name) {
        const std::string path = shots + "/sequencer-" + name + ".png";
        Check(SaveWindowPng(window, path, 200), "screenshot " + path);
    };
    steps.OnFailure([&](const std::string&) {
        static bool shooting = false;
        if (shooting) return;
        shooting = true;
        SaveWindowPng(GetDesktopWindow(), shots + "/sequencer-FAILED.png", 100);
        shooting = false;
    });

    TemporaryFolder program("vandra-sequencer");
    PROCESS_INFORMATION process{};
    HWND main = nullptr, edit = nullptr, grid = nullptr;
    std::wstring audio;

    steps.Run("the programs and the factory kit in a folder of their own", [&] {
        bool ok = true;
        for (const auto& [file, copied] : CopyProgramFiles(program.Root())) ok &= Check(copied, "copied " + file);
        // Slot 1 a click in place of the factory kick, so that each onset is one frame's rise.
        DeleteFileW(program.Path("default.allprm.rules").wstring().c_str());
        ok &= Check(WriteClickKit(program.Root()), "a kit with a click in slot 1 beside the program");
        DeleteFileW((LocalAppData() + L"\\Vandra\\Vandra.ini").c_str());
        audio = AudioFile();
        ok &= Check(!audio.empty(), "captured sound file: " + Narrow(audio));
        return ok;
    });

    steps.Run("Vandra.exe starts with the click kit", [&] {
        main = StartProgramWindow(program.Path("Vandra.exe").wstring(), program.Root().wstring(), process);
        if (!Check(process.hProcess != nullptr, "Vandra.exe started")) return false;
        if (!Check(main != nullptr, "the main window appears")) return false;
        return Check(WaitFor([&] { return ItemText(main, IDC_NAME_BD) == L"Click"; }, 10000),
                     "the kit is loaded (slot 1: \"" + Narrow(ItemText(main, IDC_NAME_BD)) + "\")");
    });

    steps.Run("a click on \"Sequencer\" starts VandraEdit", [&] {
        if (!Check(ClickCaption(main), "the main window comes to the front")) return false;
        // The menu bar item, where the system says it lies (the fourth: File, Edit, Settings,
        // Sequencer), or else where its text is drawn on the bar.
        RECT item{};
        HMENU menu = GetMenu(main);
        bool located = menu && GetMenuItemRect(main, menu, 3, &item) && item.right > item.left;
        if (!located) {
            std::printf("NOTE the system does not say where the menu bar's items lie: they are found by their text\n");
            located = MenuBarItem(main, 3, item);
        }
        if (!Check(located, "the \"Sequencer\" item lies on the menu bar")) return false;
        RECT bar{item};
        const POINT at{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
        user_input::ClickUntil(at, [&] { return !TopWindows(0, vandra_edit::kClassName).empty(); });
        RestPointer();
        WaitFor([&] {
            auto windows = TopWindows(0, vandra_edit::kClassName);
            edit = windows.empty() ? nullptr : windows.front();
            return edit != nullptr;
        }, 10000);
        if (!Check(edit != nullptr, "VandraEdit's window appears")) return false;
        Check(TopWindows(0, vandra_edit::kClassName).size() == 1, "one VandraEdit");
        grid = GetDlgItem(edit, vandra_edit::IDC_EDIT_GRID);
        if (!Check(grid != nullptr, "with its grid")) return false;
        Check(user_input::Inside(user_input::ScreenRect(edit), user_input::WorkAreaOf(edit)),
              "VandraEdit lies wholly on the screen");
        // The rows are labelled with the running program's names (read within a second).
        Shot(edit, "started");
        return true;
    });

    steps.Run("a four-on-the-floor pattern entered by clicks on the grid", [&] {
        if (!Check(ClickCaption(edit), "VandraEdit comes to the front")) return false;
        RECT client;
        GetClientRect(grid, &client);
        const GridGeometry g = LayoutGrid(client.right, 16);
        for (int step = 0; step < 16; step += 4) {
            const RECT cell = CellOnScreen(grid, g, 0, step);
            const POINT centre = Middle(cell);
            user_input::ClickUntil(centre, [&] { return CellLooksOn(cell); });
            Check(WaitFor([&] { return CellLooksOn(cell); }, 2000),
                  "step " + std::to_string(step + 1) + " of the first row is on");
        }
        RestPointer();
        Check(WaitFor([&] { return Text(edit).find(L"*") != std::wstring::npos; }, 2000),
              "the title says the song has unsaved changes: \"" + Narrow(Text(edit)) + "\"");
        const bool typed = user_input::Retype(GetDlgItem(edit, vandra_edit::IDC_EDIT_TEMPO), std::to_wstring(kTempo));
        Check(typed, "the tempo typed: " + std::to_string(kTempo));
        // Back to the grid, where space plays (in the tempo box it would be typed): a click on a
        // row's label gives it the focus and changes no step.
        const GridRect row = LabelRect(g, 5);
        POINT label{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        ClientToScreen(grid, &label);
        user_input::ClickUntil(label, [&] { return user_input::FocusOf(edit) == grid; });
        RestPointer();
        Check(WaitFor([&] { return user_input::FocusOf(edit) == grid; }, 2000), "the grid has the keyboard focus");
        Shot(edit, "pattern-entered");
        return typed;
    });

    std::uint64_t before = 0;
    steps.Run("the space bar plays it on the program; the cursor follows", [&] {
        before = CapturedAudio::FileBytes(audio);
        user_input::Key(VK_SPACE);
        const bool playing =
            WaitFor([&] { return ItemText(edit, vandra_edit::IDC_EDIT_PLAY) == L"Stop"; }, 3000);
        Check(playing, "the Play button turns into Stop");
        // Two pictures a beat and a half apart: the playing step's column has moved.
        Sleep(1500);
        Shot(edit, "playing-1");
        Sleep(900);
        Shot(edit, "playing-2");
        const DWORD wanted = static_cast<DWORD>(kBeats * kBeatFrames * 1000 / CapturedAudio::kSampleRate);
        Sleep(wanted > 2600 ? wanted - 2600 + 800 : 800);
        user_input::Key(VK_SPACE);
        Check(WaitFor([&] { return ItemText(edit, vandra_edit::IDC_EDIT_PLAY) == L"Play"; }, 3000),
              "space again stops it");
        // What was captured is looked at even so: it tells what the program played.
        return true;
    });

    steps.Run("the onsets lie one beat apart, each within a frame", [&] {
        Sleep(500);
        const CapturedAudio played = CapturedAudio::Read(audio, before);
        const ChannelLevels levels = played.Levels(0);
        Check(levels.nonFinite == 0, "no NaN or infinity in the sound");
        if (!Check(levels.peak > 0.05, "the click sounds (peak " + std::to_string(levels.peak) + ")")) return true;
        // The click rises within a frame, so where it first reaches the threshold after a quiet
        // stretch is where it starts.
        const std::vector<std::size_t> onsets =
            played.Onsets(0, kClickOnset, kClickQuiet, CapturedAudio::kSampleRate / 20);
        std::printf("NOTE onsets from the first, in frames at 48000 Hz: %s\n", Describe(onsets).c_str());
        Check(onsets.size() >= 6, std::to_string(onsets.size()) + " onsets of the click");
        double worst = 0;
        for (std::size_t i = 1; i < onsets.size(); ++i) {
            const double offset = static_cast<double>(onsets[i] - onsets[0]);
            const double expected = i * kBeatFrames;
            worst = std::max(worst, std::fabs(offset - expected));
            Check(std::fabs(offset - expected) <= 1.0, "onset " + std::to_string(i + 1) + " at " +
                                                           std::to_string(onsets[i] - onsets[0]) +
                                                           " frames from the first; the tempo says " +
                                                           std::to_string(static_cast<long long>(expected)));
        }
        std::printf("NOTE the farthest onset lies %.0f frame(s) from where the tempo puts it\n", worst);
        return true;
    });

    steps.Run("File / Render WAV writes the pattern with the same beat, frame for frame", [&] {
        if (!Check(ClickCaption(edit), "VandraEdit comes to the front")) return true;
        const std::filesystem::path wave = program.Path("four-on-the-floor.wav");
        HWND save = nullptr;
        for (int attempt = 0; attempt < 2 && !save; ++attempt) {
            user_input::Chord({VK_MENU}, 'F');
            Sleep(300);
            user_input::Key('R');
            WaitFor([&] {
                for (HWND w : TopWindows(0, L"#32770"))
                    if (GetWindowThreadProcessId(w, nullptr) == GetWindowThreadProcessId(edit, nullptr)) save = w;
                return save != nullptr;
            }, 5000);
        }
        if (!Check(save != nullptr, "Alt+F, R opens the save dialog")) return true;
        Sleep(500);
        user_input::Type(wave.wstring());
        user_input::Key(VK_RETURN);
        const bool written = WaitFor([&] {
            return std::filesystem::exists(wave) && TopWindows(0, vandra_edit::kProgressClassName).empty() &&
                   IsWindowEnabled(edit);
        }, 60000);
        if (!Check(written, "the WAV file is written: " + wave.string())) return true;
        std::vector<float> left;
        Check(ReadLeftChannel(wave, left), "it reads as 16-bit stereo PCM at 44100 Hz");
        // VandraEdit renders through the default kit (its kick in the first row). At the engine's
        // own rate a beat is exactly 26460 frames.
        const double beat = 60.0 * kSongFrameRate / kTempo;
        float peak = 0;
        for (float v : left) peak = std::max(peak, std::fabs(v));
        const CapturedAudio asCapture(Interleave(left));
        const std::vector<std::size_t> onsets = Onsets(asCapture, peak * 0.5, static_cast<std::size_t>(beat * 0.75));
        std::printf("NOTE onsets in the WAV from the first, in frames at 44100 Hz: %s\n", Describe(onsets).c_str());
        Check(onsets.size() == 4, std::to_string(onsets.size()) + " kicks in the pattern played once");
        for (std::size_t i = 1; i < onsets.size(); ++i)
            Check(onsets[i] - onsets[0] == static_cast<std::size_t>(i * beat),
                  "kick " + std::to_string(i + 1) + " at " + std::to_string(onsets[i] - onsets[0]) + " frames, the tempo says " +
                      std::to_string(static_cast<long long>(i * beat)));
        return true;
    });

    steps.Run("right-click accents, a drag sets the velocity, Ctrl+Z and Ctrl+Y take them back and again", [&] {
        if (!Check(ClickCaption(edit), "VandraEdit comes to the front")) return true;
        RECT client;
        GetClientRect(grid, &client);
        const GridGeometry g = LayoutGrid(client.right, 16);
        const RECT accent = CellOnScreen(grid, g, 1, 4), dragged = CellOnScreen(grid, g, 1, 6),
                   plain = CellOnScreen(grid, g, 0, 0);
        user_input::Click(Middle(accent), true);
        RestPointer();
        Check(WaitFor([&] { return PixelAt(accent, 5) == Colour::Red; }, 2000), "a right-click makes step 5 of SD an accent");
        // Down by 40 pixels from an empty step: velocity 100 - 40 = 60, a lower bar than the first row's
        // steps at 100 (a bar of 60 is 8 pixels high, one of 100 is 14).
        user_input::Drag(Middle(dragged), POINT{Middle(dragged).x, Middle(dragged).y + 40});
        RestPointer();
        const bool low = WaitFor([&] { return PixelAt(dragged, 5) == Colour::Blue; }, 2000);
        Check(low, "a drag down puts a step on at a velocity of its own");
        Check(PixelAt(dragged, 13) != Colour::Blue && PixelAt(plain, 13) == Colour::Blue,
              "its bar is lower than a step's at the default velocity");
        user_input::Chord({VK_CONTROL}, 'Z');
        Check(WaitFor([&] { return PixelAt(dragged, 5) == Colour::Grey; }, 2000), "Ctrl+Z takes the drag back");
        user_input::Chord({VK_CONTROL}, 'Z');
        Check(WaitFor([&] { return PixelAt(accent, 5) == Colour::Grey; }, 2000), "Ctrl+Z again takes the accent back");
        user_input::Chord({VK_CONTROL}, 'Y');
        Check(WaitFor([&] { return PixelAt(accent, 5) == Colour::Red; }, 2000), "Ctrl+Y does the accent again");
        Shot(edit, "accent-and-undo");
        return true;
    });

    steps.Run("closing Vandra asks VandraEdit to close; it asks about the song first", [&] {
        PostMessageW(main, WM_COMMAND, IDM_EXIT, 0);
        Check(WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0, "Vandra ends");
        HWND question = nullptr;
        WaitFor([&] {
            auto boxes = TopWindows(0, L"#32770", vandra_edit::kProgramName);
            question = boxes.empty() ? nullptr : boxes.front();
            return question != nullptr;
        }, 5000);
        if (!Check(question != nullptr, "VandraEdit asks about the unsaved song")) return true;
        Check(StaticTexts(question).find(L"The song has unsaved changes. Save them first?") != std::wstring::npos,
              "with its question");
        Shot(question, "unsaved-question");
        user_input::ClickUntil(user_input::Centre(GetDlgItem(question, IDNO)), [&] { return !IsWindow(edit); });
        Check(WaitFor([&] { return TopWindows(0, vandra_edit::kClassName).empty(); }, 5000),
              "\"No\" closes VandraEdit");
        return true;
    });

    // Nothing of the run stays behind, or the desktop would wait for it.
    if (process.hProcess) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
    }
    for (HWND left : TopWindows(0, vandra_edit::kClassName)) {
        DWORD id = 0;
        GetWindowThreadProcessId(left, &id);
        if (HANDLE sequencer = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
            TerminateProcess(sequencer, 1);
            CloseHandle(sequencer);
        }
    }
    return steps.Summary();
}
