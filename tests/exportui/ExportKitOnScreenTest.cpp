// File -> "Export Kit…" in the real Vandra.exe as a person uses it: the menu opened by clicks,
// the fields typed into and chosen from, Export and Cancel clicked, every click and key through
// the system's input queue on the 1280 x 800 Wine desktop that tools/run.sh gives. It exports the
// factory kit as SFZ, cancels a second, longer export (the first stays, nothing half-written is
// left), and tries a folder that cannot be made (the message names it). The dialog and its
// progress are saved as pictures for a person to look at.
//   VandraExportTest <folder for the screenshots>
#include "model/FileSystem.h"
#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ProgramSteps.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace program_driver;

// Both numbers are zero-based positions, not command ids: GetSubMenu takes the first and
// GetMenuItemRect the second. A menu or item inserted ahead of these shifts them, and the clicks
// then land on a neighbour.
constexpr int kFileMenu = 0;
constexpr int kExportKitItem = 3;  // Load, Save, Save Wave, Export Kit…

// ---- Where the File menu's items lie ----
// Another process cannot ask Wine where a menu's items lie, but the same menu of this process,
// shown by this process, lies the same way: its item's place inside its popup is the place in the
// program's popup.

struct MenuProbe {
    // Borrowed from the menu bar that ItemOffsetInPopup loads. Destroying the bar destroys this
    // submenu with it, so it is never destroyed on its own.
    HMENU popup = nullptr;
    int item = 0;
    // Both rectangles are in screen coordinates. Only their difference is used, so it does not
    // matter where the probe's popup was shown.
    RECT itemRect{}, popupRect{};
    // Turns true only when both rectangles were read. While it is false the rectangles must not be
    // used.
    bool measured = false;
};
// A timer callback gets no pointer of the caller's, so the probe is handed over here. It points to
// a local of ItemOffsetInPopup and is set only while that function's menu is up.
MenuProbe* g_probe = nullptr;

// Called for each window of the thread until it returns FALSE, which it does at the first visible
// menu popup. The handle goes out through the LPARAM, and the caller's null stays when there is
// none.
BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    // #32768 is the system's window class for menus. Hidden windows of that class are passed over,
    // because only a popup on the screen has a place worth measuring.
    if (std::wstring(cls) != L"#32768" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs from the message loop inside TrackPopupMenuEx, which does not return while the menu is
// open. This is the one moment when this process can measure its own popup.
void CALLBACK MeasureOpenPopup(HWND owner, UINT, UINT_PTR timer, DWORD) {
    HWND shown = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindPopup, reinterpret_cast<LPARAM>(&shown));
    // The timer is left running here, so a popup that is not up yet is looked for again at the
    // next tick, 100 ms later.
    if (!shown || !g_probe) return;
    // No window: the rectangle is the item's on the screen, inside the popup that shows it.
    if (GetMenuItemRect(nullptr, g_probe->popup, static_cast<UINT>(g_probe->item), &g_probe->itemRect) &&
        GetWindowRect(shown, &g_probe->popupRect))
        g_probe->measured = true;
    // Once a popup has been seen there is one attempt, measured or not. The timer goes first, then
    // EndMenu closes the menu, which lets TrackPopupMenuEx return to ItemOffsetInPopup.
    KillTimer(owner, timer);
    EndMenu();
}

// The centre of the item relative to its popup's top-left corner; false when it cannot be told.
bool ItemOffsetInPopup(int menu, int item, POINT& offset) {
    HMODULE resources = modal_dialog::LoadProgramResources();
    if (!resources) return false;
    HMENU bar = LoadMenuW(resources, MAKEINTRESOURCEW(IDC_VANDRA));
    // The menu needs an owner window of this thread, for the timer as well. It is 4 x 4 pixels
    // near the bottom right corner of the 1280 x 800 desktop, away from the popup shown at 100,
    // 100.
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"menu probe", WS_POPUP | WS_VISIBLE, 1200, 780, 4, 4,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    MenuProbe probe;
    probe.popup = bar ? GetSubMenu(bar, menu) : nullptr;
    probe.item = item;
    if (owner && probe.popup) {
        g_probe = &probe;
        SetForegroundWindow(owner);
        // Set before the menu is shown, because the next call blocks until the menu closes and it
        // is this timer that closes it.
        SetTimer(owner, 1, 100, &MeasureOpenPopup);
        // TPM_RETURNCMD makes a choice come back as the return value instead of as a WM_COMMAND to
        // the owner. Nothing is meant to be chosen, so the value is dropped.
        TrackPopupMenuEx(probe.popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, owner, nullptr);
        g_probe = nullptr;
    }
    // The clean-up comes before the test of the result, so a failed measurement releases the
    // window, the menu and the library too.
    if (owner) DestroyWindow(owner);
    if (bar) DestroyMenu(bar);
    FreeLibrary(resources);
    if (!probe.measured) return false;
    std::printf("NOTE the probe's popup lies at %ld, %ld .. %ld, %ld, the item at %ld, %ld .. %ld, %ld\n",
                probe.popupRect.left, probe.popupRect.top, probe.popupRect.right, probe.popupRect.bottom,
                probe.itemRect.left, probe.itemRect.top, probe.itemRect.right, probe.itemRect.bottom);
    // The middle of the item less the popup's corner. With the popup's left edge at 100 and an
    // item from 102 to 262, x is (102 + 262) / 2 - 100 = 82.
    offset = {(probe.itemRect.left + probe.itemRect.right) / 2 - probe.popupRect.left,
              (probe.itemRect.top + probe.itemRect.bottom) / 2 - probe.popupRect.top};
    return true;
}

// ---- The program's windows ----

std::vector<HWND> Popups() { return TopWindows(0, L"#32768"); }

HWND FocusOf(HWND window) { return user_input::FocusOf(window); }

std::string Describe(const RECT& r) {
    // Four 32-bit numbers of at most 11 characters each and 10 characters of punctuation make 54,
    // so the text fits with its terminator.
    char text[80];
    std::snprintf(text, sizeof text, "(%ld, %ld)..(%ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// The position stays 0 when the dialog does not answer within two seconds or is already gone, so 0
// can mean "not started", "reset" or "no answer". Callers that wait for progress therefore look
// for values above 0.
int ProgressOf(HWND dialog) {
    DWORD_PTR position = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, IDC_EXPORT_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position);
    return static_cast<int>(position);
}

// A message box of the program other than the dialog itself.
HWND MessageOver(DWORD process, HWND dialog) {
    // Message boxes and dialogs share the system class #32770, and the export's messages also
    // carry the dialog's title. Comparing the handle is what tells a message from the dialog.
    for (HWND box : TopWindows(process, L"#32770"))
        if (box != dialog && Text(box) == L"Export Kit") return box;
    return nullptr;
}

// Counts the entries directly in the folder whose extension is exactly ".wav". A folder that is
// missing or cannot be read sets the error code instead of throwing, and the count is then 0 for a
// missing one.
int WaveFilesIn(const std::filesystem::path& folder) {
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".wav") ++count;
    return count;
}

}  // namespace

// The steps share the locals declared here by reference and build on one another: the measured
// menu offset, the open dialog, the values typed into it and the files of the first export all
// carry over. Moving or dropping a step changes what the later ones start from.
int main(int argc, char** argv) {
    const std::string shots = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(shots);
    // The pictures of an earlier run go: every one in the folder is of this run.
    for (const auto& entry : std::filesystem::directory_iterator(shots))
        if (entry.path().filename().string().rfind("export-", 0) == 0) std::filesystem::remove(entry.path());
    Steps steps;
    auto Check = [&](bool ok, const std::string& what) { return steps.Check(ok, what); };
    int shotNumber = 0;
    auto Shot = [&](HWND window, const std::string& what) {
        char name[200];
        // The running number, padded to two digits, keeps the pictures in the order they were
        // taken when sorted by name, as in export-01-dialog.png.
        std::snprintf(name, sizeof name, "%s/export-%02d-%s.png", shots.c_str(), ++shotNumber, what.c_str());
        if (!SaveWindowPng(window, name, 300)) Check(false, std::string("screenshot ") + name);
    };
    // A failure pictures the whole desktop and not one window, since a stray menu or message box
    // may be what got in the way.
    steps.OnFailure([&](const std::string&) { Shot(GetDesktopWindow(), "failure"); });

    TemporaryFolder program("vandra-export-ui");
    const std::filesystem::path exportFolder = program.Path("exports") / "kit";
    const std::wstring exportPath = exportFolder.wstring();
    PROCESS_INFORMATION process{};
    HWND main = nullptr, dialog = nullptr;
    POINT itemOffset{};

    steps.Run("Vandra.exe starts with the factory kit", [&] {
        // The program runs from a copy in the temporary folder, with its kits and rules beside it,
        // so what it writes there does not touch the built one. The copies are not checked one by
        // one; the next check covers the factory kit.
        for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder())) {
            const std::wstring ext = entry.path().extension().wstring();
            if (entry.path().filename() == L"Vandra.exe" || ext == L".prm" || ext == L".allprm" || ext == L".rules")
                CopyFileW(entry.path().wstring().c_str(), (program.Root() / entry.path().filename()).wstring().c_str(), FALSE);
        }
        if (!Check(std::filesystem::exists(program.Path("default.allprm")), "the factory kit is beside the program"))
            return false;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        const std::wstring exe = program.Path("Vandra.exe").wstring();
        // CreateProcessW may write into the command line, so it gets a buffer of its own and not a
        // constant. The quotes keep a path with spaces together as one argument.
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!Check(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  program.Root().wstring().c_str(), &startup, &process),
                   "Vandra.exe started"))
            return false;
        // Only the thread's handle is given up here. The process handle is needed at the end of
        // main to stop the program.
        CloseHandle(process.hThread);
        // The window alone is not enough: the wait goes on until the first instrument's name reads
        // "Kick", which shows that the kit is in. The main window is looked up afresh on each
        // poll.
        WaitFor([&] {
            const auto windows = TopWindows(process.dwProcessId, L"ZOVURARAVE");
            main = windows.empty() ? nullptr : windows.front();
            return main && ItemText(main, IDC_NAME_BD) == L"Kick";
        }, 30000);
        return Check(main != nullptr && ItemText(main, IDC_NAME_BD) == L"Kick", "the main window shows the factory kick");
    });

    // The kit as the program has it goes out, not the file it came from: the kick's pan knob is
    // turned fully left first (one wheel turn of 200 notches; the knob stops at 0).
    steps.Run("the kick's pan knob is turned fully left with the wheel", [&] {
        // A notch is 120 and a negative turn is towards the user, so this is -24000. That still
        // fits the signed 16 bits in which a wheel message carries its distance; beyond 273
        // notches it would not.
        user_input::WheelAt(user_input::Centre(GetDlgItem(main, IDC_PAN_KNOB_BD)), -120 * 200);
        Sleep(300);
        return true;
    });

    steps.Run("the place of \"Export Kit…\" in the File menu", [&] {
        // Measured once, and used by openByClicks for every later opening of the dialog.
        const bool measured = ItemOffsetInPopup(kFileMenu, kExportKitItem, itemOffset);
        return Check(measured && itemOffset.x > 0 && itemOffset.y > 0,
                     "measured in the same menu of this process: (" + std::to_string(itemOffset.x) + ", " +
                         std::to_string(itemOffset.y) + ") inside the popup");
    });

    // Clicks on "File" in the menu bar, then on "Export Kit…"; the dialog once it shows.
    auto openByClicks = [&]() -> HWND {
        for (int attempt = 0; attempt < 3; ++attempt) {
            POINT client{0, 0};
            ClientToScreen(main, &client);
            // The client area begins just below the menu bar, so half a menu height above its top
            // is the middle of the bar. With the client corner at 100, 150 and a menu height of
            // 20, the click goes to 118, 140.
            const POINT file{client.x + 18, client.y - GetSystemMetrics(SM_CYMENU) / 2};
            user_input::Click(file);
            HWND popup = nullptr;
            WaitFor([&] {
                const auto shown = Popups();
                popup = shown.empty() ? nullptr : shown.front();
                return popup != nullptr;
            }, 2000);
            if (popup) {
                Sleep(200);
                const RECT r = user_input::ScreenRect(popup);
                // The offset from the probe's popup is added to the corner of the program's own
                // popup, wherever that one opened.
                user_input::Click(POINT{r.left + itemOffset.x, r.top + itemOffset.y});
                if (HWND shown = WaitForWindow(process.dwProcessId, L"Export Kit", 3000)) return shown;
            }
            std::printf("NOTE the Export Kit dialog did not open: the menu is clicked again\n");
            // The first Escape closes an open popup and the second leaves the menu bar, so the
            // next attempt's click opens the menu instead of closing it.
            user_input::Key(VK_ESCAPE);
            user_input::Key(VK_ESCAPE);
            Sleep(300);
        }
        return nullptr;
    };

    // Enter in the dialog (its Export button), and the message it brings; null when none comes.
    auto messageAfterEnter = [&](DWORD milliseconds) {
        // The key goes to whatever has the focus, so the dialog must be in front with no other
        // message over it. The search reads the shared dialog handle, which has to be the current
        // one.
        user_input::Key(VK_RETURN);
        HWND box = nullptr;
        WaitFor([&] { return (box = MessageOver(process.dwProcessId, dialog)) != nullptr; }, milliseconds);
        return box;
    };
    auto closeWithEnter = [&](HWND box) {
        user_input::Key(VK_RETURN);
        Check(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 3000), "Enter closes the message");
    };

    steps.Run("File -> Export Kit… opens the dialog on the screen, SFZ with 8 layers and 4 round robins", [&] {
        dialog = openByClicks();
        if (!Check(dialog != nullptr, "the Export Kit dialog opens")) return false;
        Sleep(300);
        const RECT r = user_input::ScreenRect(dialog), area = user_input::WorkAreaOf(dialog);
        Check(user_input::Inside(r, area), "the dialog at " + Describe(r) + " lies inside the work area " + Describe(area));
        Check(ItemText(dialog, IDC_EXPORT_FORMAT) == L"SFZ", "the format is SFZ (" + Narrow(ItemText(dialog, IDC_EXPORT_FORMAT)) + ")");
        Check(ItemText(dialog, IDC_EXPORT_LAYERS) == L"8", "8 layers");
        Check(ItemText(dialog, IDC_EXPORT_ROUND_ROBINS) == L"4", "4 round robins");
        Check(ItemText(dialog, IDC_EXPORT_RATE) == L"44100 Hz", "44100 Hz");
        Check(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS)) != 0, "round robins can be set for SFZ");
        Shot(dialog, "dialog");
        return true;
    });

    steps.Run("Tab goes through the fields in order, and round around", [&] {
        // The first entry is where the walk starts and the loop begins at index 1. The format
        // stands at the end again, so the eighth Tab proves that the focus wraps round from
        // Cancel.
        const int order[] = {IDC_EXPORT_FORMAT, IDC_EXPORT_FOLDER,  IDC_EXPORT_BROWSE, IDC_EXPORT_LAYERS,
                             IDC_EXPORT_ROUND_ROBINS, IDC_EXPORT_RATE, IDOK, IDCANCEL, IDC_EXPORT_FORMAT};
        HWND first = GetDlgItem(dialog, IDC_EXPORT_FORMAT);
        // A click puts the focus on a known field, whatever had it before. Shift+Tab from there
        // reaches the format, which tests the backward direction as well.
        user_input::ClickUntil(user_input::Centre(GetDlgItem(dialog, IDC_EXPORT_FOLDER)),
                               [&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_EXPORT_FOLDER); });
        user_input::Chord({VK_SHIFT}, VK_TAB);
        Check(WaitFor([&] { return FocusOf(dialog) == first; }, 2000), "Shift+Tab goes back to the format");
        for (size_t i = 1; i < sizeof order / sizeof order[0]; ++i) {
            user_input::Key(VK_TAB);
            HWND expected = GetDlgItem(dialog, order[i]);
            Check(WaitFor([&] { return FocusOf(dialog) == expected; }, 2000),
                  "Tab " + std::to_string(i) + " reaches control " + std::to_string(order[i]));
        }
        return true;
    });

    steps.Run("SF2 closes the round robins with a note; SFZ opens them again", [&] {
        Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_EXPORT_FORMAT), 1), "SF2 chosen");
        Sleep(200);
        Check(ItemText(dialog, IDC_EXPORT_FORMAT) == L"SF2", "the format shows SF2");
        Check(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS)) == 0, "round robins are greyed for SF2");
        const std::wstring note = ItemText(dialog, IDC_EXPORT_NOTE);
        Check(note.find(L"first hit") != std::wstring::npos, "the note says SF2 uses the first hit: " + Narrow(note));
        Shot(dialog, "dialog-sf2");
        // SFZ has to be chosen again here, because the following steps export with the format the
        // dialog is left at.
        Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_EXPORT_FORMAT), 0), "SFZ chosen");
        Sleep(200);
        Check(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS)) != 0, "round robins open again");
        Check(ItemText(dialog, IDC_EXPORT_NOTE).empty(), "no note for SFZ");
        return true;
    });

    steps.Run("a bad layer count is named and its field gets the focus", [&] {
        // The folder typed here stays in the dialog and is the one the next step exports into.
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_FOLDER), exportPath), "folder typed");
        // 40 lies above the upper limit of 32, so the export must be refused before it writes; the
        // missing folder is checked below.
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_LAYERS), L"40"), "40 layers typed");
        HWND box = messageAfterEnter(3000);
        if (!Check(box != nullptr, "Enter (Export) shows a message")) return false;
        Check(StaticTexts(box).find(L"1 <= Layers <= 32") != std::wstring::npos, "it says: " + Narrow(StaticTexts(box)));
        closeWithEnter(box);
        Check(WaitFor([&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_EXPORT_LAYERS); }, 2000),
              "the layers field has the focus");
        Check(!std::filesystem::exists(exportFolder), "nothing was written");
        return true;
    });

    // The number of WAV files and the time of kit.sfz after the first export. Later steps compare
    // against them to show that a cancelled or failed export left it alone.
    int firstWaves = 0;
    std::filesystem::file_time_type firstTime{};
    steps.Run("SFZ at 2 layers and 1 round robin: Export shows the progress and then what it wrote where", [&] {
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_LAYERS), L"2"), "2 layers typed");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS), L"1"), "1 round robin typed");
        // A greyed Export button shows that the click took effect. A short export may be over
        // before that is seen, so a message counts as well.
        user_input::ClickUntil(user_input::Centre(GetDlgItem(dialog, IDOK)),
                               [&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) == 0 || MessageOver(process.dwProcessId, dialog); });
        int highest = 0;
        bool fieldsGreyed = false, cancelOpen = false;
        std::wstring status;
        HWND box = nullptr;
        WaitFor([&] {
            // The message is looked for first, since it ends the wait whether or not any progress
            // was seen.
            if ((box = MessageOver(process.dwProcessId, dialog)) != nullptr) return true;
            const int now = ProgressOf(dialog);
            // The state of the controls is sampled once, at the first reading strictly between 0
            // and 1000. This relies on the highest value being updated only afterwards; the other
            // way round the sample would never be taken.
            if (now > 0 && now < 1000 && highest == 0) {
                fieldsGreyed = IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_FOLDER)) == 0;
                cancelOpen = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != 0;
                status = ItemText(dialog, IDC_EXPORT_STATUS);
            }
            highest = std::max(highest, now);
            return false;
        }, 120000);
        Check(highest > 0, "the progress bar moved (to " + std::to_string(highest) + " of 1000)");
        // Found at position 0 means that the text begins with it. If no reading was caught in
        // mid-export the status is empty and this fails.
        Check(status.find(L"Rendering hit") == 0, "the status line counted the hits: " + Narrow(status));
        Check(fieldsGreyed && cancelOpen, "during the export the fields are greyed and Cancel is open");
        if (!Check(box != nullptr, "a message says the export is done")) return false;
        const std::wstring text = StaticTexts(box);
        Check(text.find(L"exported as SFZ") != std::wstring::npos && text.find(exportPath) != std::wstring::npos &&
                  text.find(L"kit.sfz") != std::wstring::npos && text.find(L"samples:") != std::wstring::npos,
              "it names the format, the folder and the files: " + Narrow(text));
        Shot(box, "done-message");
        // After a successful export one Enter is enough, as the dialog closes together with its
        // message. After a refused or failed one the dialog stays open for a correction.
        user_input::Key(VK_RETURN);
        Check(WaitFor([&] { return !IsWindow(dialog); }, 3000), "Enter closes the message and the dialog with it");
        const std::string sfz = program.Read("exports/kit/kit.sfz");
        const size_t kick = sfz.find("// slot 1 BD"), snare = sfz.find("// slot 2 SD");
        // Cuts from the slot's comment to the end of the first <group> line after it, so the pan
        // found belongs to that slot. A missing slot gives an empty text.
        const std::string kickGroup = kick == std::string::npos ? "" : sfz.substr(kick, sfz.find('\n', sfz.find("<group>", kick)) - kick);
        const std::string snareGroup = snare == std::string::npos ? "" : sfz.substr(snare, sfz.find('\n', sfz.find("<group>", snare)) - snare);
        Check(kickGroup.find(" pan=-100.0") != std::string::npos, "the kick plays fully left as the knob says: " + kickGroup);
        // The test for an empty text matters here: without it a missing snare would pass, because
        // no pan is found in it either.
        Check(!snareGroup.empty() && snareGroup.find(" pan=-100.0") == std::string::npos, "the snare keeps its pan: " + snareGroup);
        firstWaves = WaveFilesIn(exportFolder / "samples");
        Check(std::filesystem::exists(exportFolder / "kit.sfz"), "the folder holds kit.sfz");
        Check(firstWaves >= 16, std::to_string(firstWaves) + " WAV files in samples");
        std::error_code ec;
        firstTime = std::filesystem::last_write_time(exportFolder / "kit.sfz", ec);
        return true;
    });

    steps.Run("a second, longer export cancelled by a click on Cancel leaves the first one", [&] {
        dialog = openByClicks();
        if (!Check(dialog != nullptr, "the dialog opens again")) return false;
        Check(ItemText(dialog, IDC_EXPORT_FOLDER) == exportPath, "it starts at the folder of the last export");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_LAYERS), L"32"), "32 layers typed");
        // 32 layers by 16 round robins make 512 combinations against 2 in the first export, which
        // leaves time to see the progress and click Cancel.
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS), L"16"), "16 round robins typed");
        user_input::ClickUntil(user_input::Centre(GetDlgItem(dialog, IDOK)),
                               [&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) == 0; });
        // Waits for a few thousandths of progress, so that the cancel meets an export that is
        // really running.
        Check(WaitFor([&] { return ProgressOf(dialog) >= 3; }, 60000), "the export is under way");
        Shot(dialog, "progress");
        const std::wstring before = ItemText(dialog, IDC_EXPORT_STATUS);
        // The temporary folder is a sibling of the target, so the finished kit is not touched
        // during the rendering. Its absence is checked again after the cancel.
        Check(std::filesystem::exists(program.Path("exports") / "kit.export-tmp"), "it is built beside the folder");
        // Taken before the click, so the time printed includes the click itself and any repeats of
        // it.
        const auto clicked = std::chrono::steady_clock::now();
        // The prefix "Cancel" also matches "Cancelled", so the clicking ends even when the export
        // has stopped before the status is read. The wait that follows insists on the full word.
        user_input::ClickUntil(user_input::Centre(GetDlgItem(dialog, IDCANCEL)),
                               [&] { return ItemText(dialog, IDC_EXPORT_STATUS).find(L"Cancel") == 0; });
        const bool stopped = WaitFor([&] { return ItemText(dialog, IDC_EXPORT_STATUS).find(L"Cancelled") == 0; }, 5000);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
        std::printf("NOTE the export stopped %.0f ms after the click on Cancel (it was at \"%s\")\n", ms,
                    Narrow(before).c_str());
        Check(stopped, "the status says it was cancelled: " + Narrow(ItemText(dialog, IDC_EXPORT_STATUS)));
        Check(IsWindow(dialog) && IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0, "the dialog stays, ready again");
        Check(ProgressOf(dialog) == 0, "the progress bar is back at 0");
        Shot(dialog, "cancelled");
        Check(!std::filesystem::exists(program.Path("exports") / "kit.export-tmp"), "no temporary folder is left");
        std::error_code ec;
        // The same number of files and an unchanged time on kit.sfz together show that the
        // cancelled export, aimed at the same folder, replaced nothing.
        Check(WaveFilesIn(exportFolder / "samples") == firstWaves &&
                  std::filesystem::last_write_time(exportFolder / "kit.sfz", ec) == firstTime,
              "the first export is still there as it was");
        return true;
    });

    steps.Run("a folder that cannot be made gives a message naming it; Esc closes the dialog", [&] {
        // A folder cannot be created below an ordinary file, so this path fails whatever rights
        // the user has. The dialog is still open from the cancelled export and is used as it
        // stands.
        Check(program.Write("not-a-folder", "a file"), "a file where a folder would go");
        const std::wstring impossible = program.Path("not-a-folder").wstring() + L"\\kit";
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_FOLDER), impossible), "its path typed");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_LAYERS), L"1"), "1 layer typed");
        HWND box = messageAfterEnter(30000);
        if (!Check(box != nullptr, "a message appears")) return false;
        const std::wstring text = StaticTexts(box);
        // The whole text is compared, not a part of it, so any change to the wording of the
        // program's message has to be made here too.
        Check(text == L"Could not write the export into " + impossible, "it names the folder: " + Narrow(text));
        Shot(box, "failure-message");
        closeWithEnter(box);
        Check(WaitFor([&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_EXPORT_FOLDER); }, 2000),
              "the folder field has the focus");
        user_input::Key(VK_ESCAPE);
        Check(WaitFor([&] { return !IsWindow(dialog); }, 3000), "Esc closes the dialog");
        Check(program.Read("not-a-folder") == "a file" && WaveFilesIn(exportFolder / "samples") == firstWaves,
              "the file is untouched and the first export stays");
        return true;
    });

    steps.Run("Hydrogen chosen from the list exports a drumkit at 48000 Hz", [&] {
        dialog = openByClicks();
        if (!Check(dialog != nullptr, "the dialog opens again")) return false;
        // The list is addressed by zero-based position: 0 is SFZ, 1 is SF2 and 2 is Hydrogen. The
        // text check that follows catches a change of order.
        Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_EXPORT_FORMAT), 2), "the third format chosen");
        Check(ItemText(dialog, IDC_EXPORT_FORMAT) == L"Hydrogen drumkit", "it is the Hydrogen drumkit");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_FOLDER), program.Path("exports").wstring() + L"\\hydrogen"),
              "its folder typed");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_LAYERS), L"1"), "1 layer typed");
        Check(user_input::Retype(GetDlgItem(dialog, IDC_EXPORT_ROUND_ROBINS), L"1"), "1 round robin typed");
        Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_EXPORT_RATE), 1), "the second rate chosen");
        Check(ItemText(dialog, IDC_EXPORT_RATE) == L"48000 Hz", "it is 48000 Hz");
        HWND box = messageAfterEnter(120000);
        if (!Check(box != nullptr, "a message says it is done")) return false;
        Check(StaticTexts(box).find(L"exported as Hydrogen drumkit") != std::wstring::npos &&
                  StaticTexts(box).find(L"48000 Hz") != std::wstring::npos &&
                  StaticTexts(box).find(L"drumkit.xml") != std::wstring::npos,
              "it names the drumkit and the rate: " + Narrow(StaticTexts(box)));
        closeWithEnter(box);
        Check(WaitFor([&] { return !IsWindow(dialog); }, 3000), "the dialog closes");
        Check(std::filesystem::exists(program.Path("exports") / "hydrogen" / "drumkit.xml"), "drumkit.xml is written");
        // The rate field of every hit's WAV header (bytes 24..27, little-endian).
        int hits = 0, at48000 = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(program.Path("exports") / "hydrogen" / "samples", ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::string bytes = program.Read("exports/hydrogen/samples/" + it->path().filename().string());
            ++hits;
            // 48000 is stored as the bytes 128, 187, 0, 0, and 128 + 187 * 256 gives it back. The
            // casts keep bytes above 127 from turning negative. The top byte is not looked at, and
            // a file too short for the field counts as a miss.
            if (bytes.size() > 28 && (static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8 |
                                      static_cast<unsigned char>(bytes[26]) << 16) == 48000)
                ++at48000;
        }
        // At least one hit is required, since an empty or missing samples folder would otherwise
        // pass as 0 of 0.
        Check(hits > 0 && at48000 == hits, std::to_string(at48000) + " of " + std::to_string(hits) + " hits at 48000 Hz");
        return true;
    });

    // The turned knob is an unsaved change the program would ask about: it is simply ended.
    if (process.hProcess) {
        // The handle is null when the program never started, and then there is nothing to end.
        TerminateProcess(process.hProcess, 1);
        // Ending a process is not immediate. Windows does not let a running program's file be
        // deleted, and this one lies in the temporary folder, so its end is awaited for up to ten
        // seconds.
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hProcess);
    }
    return steps.Summary();
}
