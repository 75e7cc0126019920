// VandraEdit, the companion pattern sequencer: edits a song (patterns of steps per slot, a chain,
// tempo and swing) on a grid, keeps it in a song file, exports it as a MIDI file, renders it to
// a WAV file through the offline library, and plays it on the running program, which is the
// clock: the song goes over as WM_COPYDATA, play, stop, pattern and tempo as private messages,
// and the playing-step cursor follows the program's answer to the position message. Without the
// program it still edits, saves, exports and renders, and says so in its status bar.
//
// The program starts it with no arguments and closes it with WM_CLOSE when it ends; unsaved
// changes are asked about first, as on every other way out.
//
// Threads: the GUI thread runs everything here; the WAV rendering runs on a worker thread of its
// own that touches only its copy of the song and two atomics.
#include "companion/ProgramLinkWin32.h"
#include "companion/VandraEditControls.h"
#include "companion/SongGridWin32.h"

#include "model/Kit.h"
#include "offline/OfflineRender.h"
#include "sequencer/MidiFileExport.h"
#include "sequencer/SongFile.h"
#include "ui/WindowPlacementWin32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vandra_edit;

constexpr UINT_PTR kPollTimer = 1;
// The cursor follows the program twenty times a second; the kit's names are read every second.
constexpr UINT kPollMilliseconds = 50;
// 20 ticks of 50 ms make the second between two readings of the kit.
constexpr int kNamePollTicks = 20;
// Ten unanswered or stopped positions in a row, about half a second of polling, before Poll
// believes that playing has ended.
constexpr int kStoppedAnswers = 10;
// In the WM_APP range, which the system leaves to applications, so it cannot clash with a system
// message.
constexpr UINT WM_RENDER_DONE = WM_APP + 1;

// The height grows by 22 pixels for each slot. The chain column's position and the window's size
// in wWinMain are derived from these values, so a change here moves them as well.
constexpr int kGridX = 8, kGridY = 44, kGridWidth = 660, kGridHeight = 18 + 22 * kSlotCount + 4;
constexpr int kChainX = kGridX + kGridWidth + 12;

// The combo box index is cast straight to StepResolution and back, so the order here has to be
// that of the enum's values.
const wchar_t* const kResolutionNames[] = {L"1/8", L"1/16", L"1/32", L"1/16 triplet"};

// The whole state of the editor's GUI. There is one instance, used by the GUI thread alone; the
// rendering thread gets a copy of what it needs in a RenderJob.
struct App {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND grid = nullptr, status = nullptr;
    HACCEL accelerators = nullptr;
    // The grid keeps a pointer to this object, so it must not move or go away while the grid
    // window exists.
    SongEditor editor;
    ProgramLink link;
    std::wstring path;  // the song file, empty until saved or opened
    std::array<std::wstring, kSlotCount> names;
    // Used for the MIDI export. Holds the default map until the program's kit has been read, and
    // goes back to it when the connection is lost.
    std::array<int, kSlotCount> notes = DefaultNoteMap;
    // What this editor believes about the program's player: set by the answer to Play, cleared by
    // Stop, by a lost connection or by enough stopped answers in a row.
    bool playing = false;
    bool refreshing = false;  // controls being set from the song: their change notices are not edits
    // The connection as the last Poll saw it; the difference from the current one tells Poll that
    // the program has come or gone.
    bool wasConnected = false;
    int stoppedAnswers = 0;
    int ticks = 0;
    std::string lastError;
};
App g_app;

// Relies on g_app.window, which is set at the start of WM_CREATE; before that no control can be
// found.
HWND Item(int id) { return GetDlgItem(g_app.window, id); }

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    // Each byte becomes one character, which is right for ASCII text. The unsigned type matters:
    // through a signed char, byte 0xE9 would be sign-extended to 0xFFE9 instead of 0x00E9.
    for (unsigned char c : text) wide += static_cast<wchar_t>(c);
    return wide;
}

// Modal to the main window, but the message box runs a message loop of its own, so the poll timer
// goes on ticking behind it.
void ShowError(const std::wstring& text) { MessageBoxW(g_app.window, text.c_str(), kProgramName, MB_OK | MB_ICONERROR); }

// ---- the link: every edit goes over at once, so what plays is what the grid shows
void SendSongToProgram() {
    // Nothing is queued without a connection, and a failed send is not repeated here. Poll sends
    // the whole song when a program appears, which makes up for edits made while there was none.
    if (g_app.link.Connected()) g_app.link.SendSong(g_app.editor.GetSong());
}

// Writes both parts of the status bar. While the program plays, Poll replaces the second part with
// the current pattern and step.
void UpdateStatus() {
    std::wstring link = g_app.link.Connected() ? L"Connected to Vandra" : kNotRunningText;
    SendMessageW(g_app.status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(link.c_str()));
    const std::wstring play = g_app.playing ? L"Playing" : L"Stopped";
    SendMessageW(g_app.status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(play.c_str()));
}

void UpdateTitle() {
    std::wstring name = L"Untitled";
    if (!g_app.path.empty()) {
        // Either kind of slash ends the folder part: C:\songs\a.vsong is shown as a.vsong, and a
        // path without a slash is shown whole.
        const size_t slash = g_app.path.find_last_of(L"\\/");
        name = slash == std::wstring::npos ? g_app.path : g_app.path.substr(slash + 1);
    }
    const std::wstring title = std::wstring(kProgramName) + L" - " + name + (g_app.editor.Dirty() ? L" *" : L"");
    SetWindowTextW(g_app.window, title.c_str());
}

void SetNumber(int id, int value) {
    wchar_t text[16];
    wsprintfW(text, L"%d", value);
    wchar_t old[16] = {};
    GetWindowTextW(Item(id), old, 16);
    // Left alone when the text is already right, since setting it would send a change notice and
    // put the caret back at the start.
    if (lstrcmpW(old, text) != 0) SetWindowTextW(Item(id), text);
}

void FillPatternCombos() {
    const Song& song = g_app.editor.GetSong();
    for (int id : {IDC_EDIT_PATTERN, IDC_EDIT_CHAIN_PATTERN}) {
        HWND combo = Item(id);
        // Read before the list is emptied, which loses the selection. It is -1 when nothing was
        // chosen yet, and the clamp below turns that into the first pattern.
        const int keep = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        for (int p = 0; p < song.patternCount; ++p) {
            const std::wstring text = L"Pattern " + std::to_wstring(p + 1);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (id == IDC_EDIT_PATTERN) {
            // This extra entry sits at index patternCount, one past the last pattern, and choosing
            // it passes that index to SelectPattern. It is left out once the song holds
            // kMaxPatterns.
            if (song.patternCount < kMaxPatterns)
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"New pattern"));
            SendMessageW(combo, CB_SETCURSEL, g_app.editor.SelectedPattern(), 0);
        } else {
            SendMessageW(combo, CB_SETCURSEL, std::clamp(keep, 0, song.patternCount - 1), 0);
        }
    }
}

void FillChain() {
    const Song& song = g_app.editor.GetSong();
    HWND list = Item(IDC_EDIT_CHAIN);
    // The selected entry is kept by its position, not by its content. After the last of three
    // entries is removed, index 2 is clamped to 1, so the new last entry is selected.
    const int keep = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < song.chainLength; ++i) {
        const std::wstring text = std::to_wstring(i + 1) + L".  Pattern " + std::to_wstring(song.chain[i].pattern + 1) +
                                  L"  x " + std::to_wstring(song.chain[i].repeats);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The hint is a real list row at index 0, so code that reads the selection has to compare it
    // with chainLength before using it as a chain index.
    if (song.chainLength == 0)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"(empty: the pattern shown loops)"));
    else
        SendMessageW(list, LB_SETCURSEL, std::clamp(keep, 0, song.chainLength - 1), 0);
}

void UpdateMenus() {
    HMENU menu = GetMenu(g_app.window);
    const SongEditor& e = g_app.editor;
    const std::wstring undo = e.CanUndo() ? L"&Undo " + Widen(e.UndoName()) + L"\tCtrl+Z" : L"&Undo\tCtrl+Z";
    const std::wstring redo = e.CanRedo() ? L"&Redo " + Widen(e.RedoName()) + L"\tCtrl+Y" : L"&Redo\tCtrl+Y";
    // MF_BYCOMMAND finds the item inside the Edit popup from the bar's handle. The item is
    // replaced with its own id, so later calls still find it.
    ModifyMenuW(menu, IDM_EDIT_UNDO, MF_BYCOMMAND | MF_STRING | (e.CanUndo() ? MF_ENABLED : MF_GRAYED), IDM_EDIT_UNDO,
                undo.c_str());
    ModifyMenuW(menu, IDM_EDIT_REDO, MF_BYCOMMAND | MF_STRING | (e.CanRedo() ? MF_ENABLED : MF_GRAYED), IDM_EDIT_REDO,
                redo.c_str());
    EnableMenuItem(menu, IDM_EDIT_PASTE, MF_BYCOMMAND | (e.CanPaste() ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(g_app.window);
}

// Every control shown from the song; after any edit, undo, redo or file.
void ShowSong() {
    // Setting an edit box's text sends EN_CHANGE before the call returns. With the flag up,
    // ControlChanged ignores it; otherwise showing the song would count as editing it.
    g_app.refreshing = true;
    const Pattern& p = g_app.editor.Current();
    FillPatternCombos();
    FillChain();
    SetNumber(IDC_EDIT_LENGTH, p.length);
    SetNumber(IDC_EDIT_SWING, p.swingPercent);
    SetNumber(IDC_EDIT_TEMPO, g_app.editor.GetSong().tempoBpm);
    SendMessageW(Item(IDC_EDIT_RESOLUTION), CB_SETCURSEL, static_cast<int>(p.resolution), 0);
    g_app.refreshing = false;
    // Also pulls the keyboard cell back inside a pattern that has become shorter.
    song_grid::Refresh(g_app.grid);
    UpdateMenus();
    UpdateTitle();
}

// The common end of an edit: the controls are brought up to date and the song goes to the program.
// An edit that the editor refused does neither.
void AfterEdit(bool changed) {
    if (!changed) return;
    ShowSong();
    SendSongToProgram();
}

// ---- transport
void Play() {
    // Looks for the program now rather than relying on the last poll, so a program started a
    // moment ago can already play.
    if (!g_app.link.Refresh()) {
        UpdateStatus();
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // The song goes first, then the pattern, then play, so the program knows the pattern before it
    // is told to start on it. Only the answer to play decides whether the editor shows itself as
    // playing.
    g_app.link.SendSong(g_app.editor.GetSong());
    g_app.link.ChangePattern(g_app.editor.SelectedPattern());
    g_app.playing = g_app.link.Play();
    // A fresh count, so stopped answers left from an earlier run do not shorten the time the
    // player has to start.
    g_app.stoppedAnswers = 0;
    SetWindowTextW(Item(IDC_EDIT_PLAY), g_app.playing ? L"Stop" : L"Play");
    UpdateStatus();
}

void Stop() {
    // The answer is ignored: the editor shows itself as stopped even if the program has gone or
    // did not reply.
    g_app.link.Stop();
    g_app.playing = false;
    SetWindowTextW(Item(IDC_EDIT_PLAY), L"Play");
    // Takes the cursor away at once instead of at the next tick.
    song_grid::SetPlayingStep(g_app.grid, -1, -1);
    UpdateStatus();
}

void PlayOrStop() {
    if (g_app.playing)
        Stop();
    else
        Play();
}

void Poll() {
    // Runs at each timer tick: it follows the connection first, then the kit's names, then the
    // playing position. The later parts depend on the connection found here.
    const bool connected = g_app.link.Refresh();
    if (connected && !g_app.wasConnected) {
        // The program has just started (or was there before us): it gets the song at once.
        SendSongToProgram();
        // Makes the test below true in this same tick, so the kit is read as soon as the program
        // is found.
        g_app.ticks = 0;
    }
    if (connected != g_app.wasConnected) {
        g_app.wasConnected = connected;
        if (!connected) g_app.playing = false;
        UpdateStatus();
    }
    // The old count is tested before it goes up, so the kit is read at ticks 0, 20, 40 and so on.
    // Each reading asks two controls per slot, too much work for every tick.
    if (connected && g_app.ticks++ % kNamePollTicks == 0) {
        g_app.link.ReadKit(g_app.names, g_app.notes);
        song_grid::SetRowNames(g_app.grid, g_app.names);
    } else if (!connected) {
        // Falls back to slot codes and default notes. It is repeated at each tick without a
        // program, but SetRowNames repaints only on a change.
        g_app.names.fill(std::wstring());
        g_app.notes = DefaultNoteMap;
        song_grid::SetRowNames(g_app.grid, g_app.names);
    }
    // Only while the program plays what we asked for: an answer of 0 from a program that does
    // not know the message would read as pattern 1, step 1.
    const long position = connected && g_app.playing ? g_app.link.Position() : -1;
    if (position < 0) {
        song_grid::SetPlayingStep(g_app.grid, -1, -1);
        // The player may take a block or two to start after play; stopped means stopped for a while.
        if (g_app.playing && ++g_app.stoppedAnswers >= kStoppedAnswers) {
            g_app.playing = false;
            SetWindowTextW(Item(IDC_EDIT_PLAY), L"Play");
            UpdateStatus();
        }
        return;
    }
    // One good answer clears the count, so only an unbroken run of stopped answers ends playing.
    g_app.stoppedAnswers = 0;
    // The pattern is in the upper bits and the step in the lower 16: 131077 is 2 * 65536 + 5, so
    // pattern index 2 and step index 5, shown as pattern 3, step 6.
    const int pattern = static_cast<int>(position >> 16), step = static_cast<int>(position & 0xFFFF);
    song_grid::SetPlayingStep(g_app.grid, pattern, step);
    wchar_t text[64];
    wsprintfW(text, L"Playing pattern %d, step %d", pattern + 1, step + 1);
    SendMessageW(g_app.status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(text));
}

// ---- files
bool AskPath(bool save, const wchar_t* filter, const wchar_t* extension, std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4] = {};
    // The path passed in is offered as the starting name. It is overwritten only when the user
    // confirms, so after Cancel the caller still has its old value.
    if (!path.empty()) lstrcpynW(buffer, path.c_str(), static_cast<int>(std::size(buffer)));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = g_app.window;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = static_cast<DWORD>(std::size(buffer));
    ofn.lpstrDefExt = extension;
    // OFN_NOCHANGEDIR keeps the dialog from changing the process's current folder, on which
    // relative paths depend.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return false;
    path = buffer;
    return true;
}

// Pairs of label and pattern, each ended by a null character. The list itself ends with a second
// null, which the literal's own terminator supplies.
constexpr const wchar_t kSongFilter[] = L"VandraEdit songs (*.vsong)\0*.vsong\0All files (*.*)\0*.*\0";

bool SaveTo(const std::wstring& path) {
    std::string error;
    if (!SaveSongFile(std::filesystem::path(path), g_app.editor.GetSong(), error)) {
        ShowError(L"The song could not be saved:\n" + path + L"\n" + Widen(error));
        return false;
    }
    // Path and saved mark change only after the file was written, so a failed save leaves the song
    // unsaved under its old name. Save passes g_app.path itself, which makes this a harmless
    // self-assignment.
    g_app.path = path;
    g_app.editor.MarkSaved();
    UpdateTitle();
    return true;
}

bool SaveAs() {
    // Works on a copy, so cancelling the dialog or failing to save does not change the current
    // path.
    std::wstring path = g_app.path;
    if (!AskPath(true, kSongFilter, L"vsong", path)) return false;
    return SaveTo(path);
}

bool Save() { return g_app.path.empty() ? SaveAs() : SaveTo(g_app.path); }

// True when the song may be thrown away: it is saved, the user saved it now, or said not to.
bool MayDiscard() {
    if (!g_app.editor.Dirty()) return true;
    const int answer = MessageBoxW(g_app.window, L"The song has unsaved changes. Save them first?", kProgramName,
                                   MB_YESNOCANCEL | MB_ICONWARNING);
    // Choosing to save and then cancelling the file dialog, or a failed save, gives false, and the
    // song is kept.
    if (answer == IDYES) return Save();
    // Cancel and closing the box fall here too and count as no permission.
    return answer == IDNO;
}

void NewSong() {
    if (!MayDiscard()) return;
    // The caller's path is cleared along with the song, so the next Save asks for a name instead
    // of writing over the previous file.
    g_app.editor.Reset(Song{});
    g_app.path.clear();
    ShowSong();
    SendSongToProgram();
}

void OpenSong() {
    if (!MayDiscard()) return;
    std::wstring path;
    if (!AskPath(false, kSongFilter, L"vsong", path)) return;
    // Loaded into a separate song, so a file that cannot be read leaves the current song and its
    // path untouched.
    Song song;
    std::string error;
    if (!LoadSongFile(std::filesystem::path(path), song, error)) {
        ShowError(L"The song could not be opened:\n" + path + L"\n" + Widen(error));
        return;
    }
    g_app.editor.Reset(song);
    g_app.path = path;
    ShowSong();
    SendSongToProgram();
}

// Written beside and then put in place, as the song files are.
bool WriteWhole(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    // Placed in the same folder as the target, so the move below is a rename on one volume.
    const std::wstring temporary = path + L".part";
    {
        // The inner block closes the stream before the move, since Windows does not rename a file
        // that is still held open this way.
        std::ofstream out(std::filesystem::path(temporary), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) {
            out.close();
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    // Replaces an existing file in one step. If the move fails, the temporary file is removed and
    // the earlier file stays in place.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

void ExportMidi() {
    std::wstring path;
    if (!AskPath(true, L"Standard MIDI files (*.mid)\0*.mid\0All files (*.*)\0*.*\0", L"mid", path)) return;
    // The kit's notes when the program runs, so the file plays the same instruments elsewhere.
    if (!WriteWhole(path, ExportSongMidi(g_app.editor.GetSong(), g_app.notes)))
        ShowError(L"The MIDI file could not be written:\n" + path);
}

// ---- rendering a WAV file: a worker thread, a window with a progress bar and Cancel
struct RenderJob {
    // Everything above the atomics is filled in before the worker starts and only read afterwards.
    // The job lives on RenderWave's stack, which is why that function joins the thread before it
    // returns.
    Song song;
    int pattern = 0;
    std::wstring path;
    // Written by the worker and read by the progress window's timer, so the worker never touches a
    // control.
    std::atomic<int> permille{0};
    // Set by the GUI thread and read by the worker, which is handed its address for the whole
    // rendering.
    std::atomic<bool> cancel{false};
    std::atomic<int> result{0};  // 0 running, 1 written, 2 cancelled, 3 failed
    HWND notify = nullptr;
};

// The worker thread: a renderer of its own with the default kit, playing the song as the program
// does, once: the chain played out, or the pattern shown once when the chain is empty.
void RenderSongToWave(RenderJob* job) {
    // A copy, because an empty chain is filled in below for this rendering only.
    Song once = job->song;
    if (once.chainLength == 0) {
        // With pattern index 3 shown and no chain, the rendering gets a chain of one entry:
        // pattern 3, repeated once.
        once.chainLength = 1;
        once.chain[0] = ChainEntry{job->pattern, 1};
    }
    OfflineRenderer renderer;
    SongPlayback playback;
    playback.blockFrames = 1024;
    playback.tailFrames = 2 * static_cast<std::int64_t>(kEngineRate);
    playback.cancel = &job->cancel;
    const std::vector<std::int16_t> samples =
        renderer.RenderSongPcm16(once, playback, [job](std::int64_t done, std::int64_t longest) {
            // Thousandths of the longest possible length: 22050 of 44100 frames gives 500. The
            // product is 64 bits wide, so long songs do not overflow it, and the result is capped
            // at 1000.
            if (longest > 0) job->permille = static_cast<int>(std::min<std::int64_t>(done * 1000 / longest, 1000));
        });
    // Tested before writing, so a cancelled rendering leaves no file. A cancel that comes later,
    // while the file is being written, has no effect.
    if (job->cancel.load())
        job->result = 2;
    else
        job->result = WriteStereoWave(job->path, samples) ? 1 : 3;
    // Posted after result is set, so the GUI thread finds the final value. Sending instead would
    // block the worker on a GUI thread that may already be waiting in join.
    PostMessageW(job->notify, WM_RENDER_DONE, 0, 0);
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages that arrive while the window is being created, before RenderWave
    // attaches the job; hence the tests below.
    auto* job = reinterpret_cast<RenderJob*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && job) {
            // Only asks for the end. The window stays until the worker has noticed and reported
            // back, and the disabled button shows that the request was taken.
            job->cancel = true;
            EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
        }
        return 0;
    case WM_CLOSE:
        if (job) job->cancel = true;
        // Returning without the default handling keeps the window open, as its destruction is left
        // to RenderWave.
        return 0;
    case WM_TIMER:
        if (job) SendDlgItemMessageW(window, 1, PBM_SETPOS, job->permille.load(), 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RenderWave() {
    std::wstring path;
    if (!AskPath(true, L"WAV files (*.wav)\0*.wav\0All files (*.*)\0*.*\0", L"wav", path)) return;
    RenderJob job;
    // The worker gets its own copy of the song, so nothing it reads belongs to the GUI thread.
    job.song = g_app.editor.GetSong();
    job.pattern = g_app.editor.SelectedPattern();
    job.path = path;

    RECT owner;
    GetWindowRect(g_app.window, &owner);
    HWND progress = CreateWindowExW(WS_EX_DLGMODALFRAME, kProgressClassName, L"Render WAV", WS_POPUP | WS_CAPTION,
                                    owner.left + 80, owner.top + 120, 360, 130, g_app.window, nullptr, g_app.instance,
                                    nullptr);
    // Connects the window to the job; from here on Cancel and the progress timer have something to
    // work on.
    SetWindowLongPtrW(progress, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&job));
    job.notify = progress;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(g_app.window, WM_GETFONT, 0, 0));
    HWND text = CreateWindowW(L"STATIC", L"Rendering the song...", WS_CHILD | WS_VISIBLE, 12, 10, 320, 18, progress,
                              nullptr, g_app.instance, nullptr);
    HWND bar = CreateWindowW(PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 12, 32, 320, 18, progress,
                             reinterpret_cast<HMENU>(1), g_app.instance, nullptr);
    HWND cancel = CreateWindowW(L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 252, 60,
                                80, 24, progress, reinterpret_cast<HMENU>(IDCANCEL), g_app.instance, nullptr);
    for (HWND w : {text, cancel}) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The same scale as the job's permille, so the value is shown without conversion.
    SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
    PlaceInsideWorkArea(progress, ScreenPoint{owner.left + 80, owner.top + 120}, g_app.window);
    ShowWindow(progress, SW_SHOW);
    SetFocus(cancel);
    SetTimer(progress, 1, 100, nullptr);
    // Makes the progress window modal: the main window takes no mouse or key input. Its poll timer
    // still runs, because the loop below dispatches messages for all windows of this thread.
    EnableWindow(g_app.window, FALSE);

    // Started last, when the window, its job pointer and the notify handle are in place, so the
    // closing message has somewhere to go.
    std::thread worker(&RenderSongToWave, &job);
    // A modal loop of its own until the worker says it has ended (written, cancelled or failed).
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Caught here before it is dispatched; ProgressProc has no case for it.
        if (msg.message == WM_RENDER_DONE) break;
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            // Escape takes the same path as the Cancel button, whichever control has the focus.
            SendMessageW(progress, WM_COMMAND, IDCANCEL, 0);
            continue;
        }
        if (!IsDialogMessageW(progress, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (msg.message == WM_QUIT) {
        job.cancel = true;
        // This loop has taken the quit message meant for the main loop, so it is posted again with
        // the same exit code. The rendering is cancelled first, to keep the wait below short.
        PostQuitMessage(static_cast<int>(msg.wParam));
    }
    // Has to come before the return, since the worker still holds a pointer to the local job.
    worker.join();
    // Enabled before the progress window is destroyed; with its owner still disabled, Windows
    // would activate some other window.
    EnableWindow(g_app.window, TRUE);
    DestroyWindow(progress);
    SetForegroundWindow(g_app.window);
    // A cancelled rendering ends silently; only a failed write is reported.
    if (job.result == 3) ShowError(L"The WAV file could not be written:\n" + path);
}

// ---- edits from the menus and controls
void EditCommand(int id) {
    SongEditor& e = g_app.editor;
    // Row commands act on the grid's keyboard row, whether or not a range is selected.
    const int row = song_grid::FocusRow(g_app.grid), step = song_grid::FocusStep(g_app.grid);
    bool changed = false;
    switch (id) {
    case IDM_EDIT_UNDO: changed = e.Undo(); break;
    case IDM_EDIT_REDO: changed = e.Redo(); break;
    case IDM_EDIT_COPY:
        // Without a selected range, Copy takes the whole keyboard row.
        if (!e.CopySelection()) e.CopyRow(row);
        break;
    case IDM_EDIT_COPY_ROW: e.CopyRow(row); break;
    case IDM_EDIT_COPY_PATTERN: e.CopyPattern(); break;
    // Pastes at the start of the selected range if there is one, otherwise at the keyboard cell.
    case IDM_EDIT_PASTE: changed = e.Paste(row, e.HasSelection() ? e.Selection().first : step); break;
    case IDM_EDIT_CLEAR: changed = e.HasSelection() ? e.ClearSelection() : e.ClearRow(row); break;
    case IDM_EDIT_CLEAR_ROW: changed = e.ClearRow(row); break;
    case IDM_EDIT_CLEAR_PATTERN: changed = e.ClearPattern(); break;
    case IDM_EDIT_SHIFT_LEFT: changed = e.ShiftRow(row, -1); break;
    case IDM_EDIT_SHIFT_RIGHT: changed = e.ShiftRow(row, 1); break;
    case IDM_EDIT_MUTE: changed = e.SetMute(row, !e.Current().mute[row]); break;
    case IDM_EDIT_SOLO: changed = e.SetSolo(row, !e.Current().solo[row]); break;
    }
    // Needed even when nothing changed: a copy does not edit the song, but it can make Paste
    // available.
    UpdateMenus();
    AfterEdit(changed);
}

int NumberIn(int id, bool& ok) {
    wchar_t text[16] = {};
    GetWindowTextW(Item(id), text, 16);
    wchar_t* end = nullptr;
    const long value = wcstol(text, &end, 10);
    // The whole text has to be a number: "12" passes, while an empty box and "12x" do not. The
    // limits also refuse the extreme values that wcstol returns on overflow. The returned number
    // means something only when ok is true.
    ok = end != text && *end == 0 && value > -100000 && value < 100000;
    return static_cast<int>(value);
}

void ControlChanged(int id, int code) {
    // Notices caused by the program filling its own controls stop here.
    if (g_app.refreshing) return;
    SongEditor& e = g_app.editor;
    bool ok = false;
    switch (id) {
    case IDC_EDIT_PATTERN:
        if (code == CBN_SELCHANGE) {
            const int chosen = static_cast<int>(SendMessageW(Item(IDC_EDIT_PATTERN), CB_GETCURSEL, 0, 0));
            const bool changed = e.SelectPattern(chosen);
            // Sends the song before the pattern change below, so a pattern that was just added is
            // known to the program when it is asked to play it.
            AfterEdit(changed);
            // While playing, the program moves on to it at the end of its current pattern.
            if (changed && g_app.link.Connected()) g_app.link.ChangePattern(e.SelectedPattern());
        }
        break;
    case IDC_EDIT_RESOLUTION:
        if (code == CBN_SELCHANGE)
            AfterEdit(e.SetResolution(static_cast<StepResolution>(
                SendMessageW(Item(IDC_EDIT_RESOLUTION), CB_GETCURSEL, 0, 0))));
        break;
    case IDC_EDIT_LENGTH:
    case IDC_EDIT_SWING:
    case IDC_EDIT_TEMPO:
        if (code == EN_CHANGE) {
            const int value = NumberIn(id, ok);
            if (!ok) break;
            // A number on its way to a valid one ("1" of "120") is refused by the editor and
            // changes nothing until it is whole.
            const bool changed = id == IDC_EDIT_LENGTH ? e.SetLength(value)
                                 : id == IDC_EDIT_SWING ? e.SetSwing(value)
                                                   : e.SetTempo(value);
            // The tempo goes over as a message of its own, ahead of the song that carries it too.
            if (changed && id == IDC_EDIT_TEMPO && g_app.link.Connected()) g_app.link.SetTempo(value);
            if (changed) {
                // Keep the caret where the user types: only the other controls are refreshed.
                g_app.refreshing = true;
                FillPatternCombos();
                FillChain();
                g_app.refreshing = false;
                song_grid::Refresh(g_app.grid);
                UpdateMenus();
                UpdateTitle();
                SendSongToProgram();
            }
        } else if (code == EN_KILLFOCUS) {
            ShowSong();  // a value left out of range shows the song's again
        }
        break;
    case IDC_EDIT_CHAIN_ADD:
    case IDC_EDIT_CHAIN_CHANGE: {
        const int pattern = static_cast<int>(SendMessageW(Item(IDC_EDIT_CHAIN_PATTERN), CB_GETCURSEL, 0, 0));
        const int repeats = NumberIn(IDC_EDIT_CHAIN_REPEATS, ok);
        if (!ok) break;
        // Add ignores this and appends at the chain's end. Change uses it, and it is -1 when no
        // entry is selected.
        const int at = static_cast<int>(SendMessageW(Item(IDC_EDIT_CHAIN), LB_GETCURSEL, 0, 0));
        const int length = e.GetSong().chainLength;
        const bool changed = id == IDC_EDIT_CHAIN_ADD ? e.InsertChainEntry(length, pattern, repeats)
                                                 : e.SetChainEntry(at, pattern, repeats);
        AfterEdit(changed);
        // ShowSong has just restored the earlier selection, so the new last entry is selected
        // explicitly.
        if (changed && id == IDC_EDIT_CHAIN_ADD)
            SendMessageW(Item(IDC_EDIT_CHAIN), LB_SETCURSEL, e.GetSong().chainLength - 1, 0);
        if (!changed) MessageBeep(MB_ICONWARNING);
        break;
    }
    case IDC_EDIT_CHAIN_REMOVE:
        AfterEdit(e.RemoveChainEntry(static_cast<int>(SendMessageW(Item(IDC_EDIT_CHAIN), LB_GETCURSEL, 0, 0))));
        break;
    case IDC_EDIT_CHAIN:
        if (code == LBN_SELCHANGE) {
            const int at = static_cast<int>(SendMessageW(Item(IDC_EDIT_CHAIN), LB_GETCURSEL, 0, 0));
            // Leaves out the hint row of an empty chain, which can be clicked although no entry
            // lies behind it.
            if (at >= 0 && at < e.GetSong().chainLength) {
                g_app.refreshing = true;
                // Copies the entry into the boxes below the list, ready to be altered and put back
                // with Change.
                SendMessageW(Item(IDC_EDIT_CHAIN_PATTERN), CB_SETCURSEL, e.GetSong().chain[at].pattern, 0);
                SetNumber(IDC_EDIT_CHAIN_REPEATS, e.GetSong().chain[at].repeats);
                g_app.refreshing = false;
            }
        }
        break;
    case IDC_EDIT_PLAY:
        if (code == BN_CLICKED) PlayOrStop();
        break;
    case IDC_EDIT_GRID:
        // The grid has already made the edit, so only the follow-up is left. Its other notice, for
        // a moved selection, needs no answer here.
        if (code == song_grid::kGridEdited) AfterEdit(true);
        break;
    }
}

// ---- the window
HMENU BuildMenu() {
    // The text after each tab is only a label. The keys themselves work through BuildAccelerators
    // and, for Space, the main loop, so a changed shortcut has to be changed in both places.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IDM_EDIT_NEW, L"&New\tCtrl+N");
    AppendMenuW(file, MF_STRING, IDM_EDIT_OPEN, L"&Open...\tCtrl+O");
    AppendMenuW(file, MF_STRING, IDM_EDIT_SAVE, L"&Save\tCtrl+S");
    AppendMenuW(file, MF_STRING, IDM_EDIT_SAVE_AS, L"Save &As...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_EDIT_EXPORT_MIDI, L"&Export MIDI File...");
    AppendMenuW(file, MF_STRING, IDM_EDIT_RENDER_WAV, L"&Render WAV...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_EDIT_EXIT, L"E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING, IDM_EDIT_UNDO, L"&Undo\tCtrl+Z");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_REDO, L"&Redo\tCtrl+Y");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_EDIT_COPY, L"&Copy\tCtrl+C");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_COPY_ROW, L"Copy &Row");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_COPY_PATTERN, L"Copy Pa&ttern");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_PASTE, L"&Paste\tCtrl+V");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_EDIT_CLEAR, L"C&lear\tDel");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_CLEAR_ROW, L"Clear R&ow");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_CLEAR_PATTERN, L"Clear P&attern");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_EDIT_SHIFT_LEFT, L"Shift Row &Left\tCtrl+Left");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_SHIFT_RIGHT, L"Shift Row R&ight\tCtrl+Right");
    AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(edit, MF_STRING, IDM_EDIT_MUTE, L"&Mute Row\tCtrl+M");
    AppendMenuW(edit, MF_STRING, IDM_EDIT_SOLO, L"S&olo Row\tCtrl+L");
    HMENU transport = CreatePopupMenu();
    AppendMenuW(transport, MF_STRING, IDM_EDIT_PLAY_STOP, L"&Play / Stop\tSpace");
    // Once attached, the popups belong to the bar and are destroyed with it.
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(transport), L"&Transport");
    return bar;
}

// Each entry sends the same command id as its menu item, so keys and menu share one path through
// WM_COMMAND. Space is missing here because it depends on where the focus is.
HACCEL BuildAccelerators() {
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'N', IDM_EDIT_NEW},          {FCONTROL | FVIRTKEY, 'O', IDM_EDIT_OPEN},
        {FCONTROL | FVIRTKEY, 'S', IDM_EDIT_SAVE},         {FCONTROL | FVIRTKEY, 'Z', IDM_EDIT_UNDO},
        {FCONTROL | FVIRTKEY, 'Y', IDM_EDIT_REDO},         {FCONTROL | FVIRTKEY, 'C', IDM_EDIT_COPY},
        {FCONTROL | FVIRTKEY, 'V', IDM_EDIT_PASTE},        {FVIRTKEY, VK_DELETE, IDM_EDIT_CLEAR},
        {FCONTROL | FVIRTKEY, VK_LEFT, IDM_EDIT_SHIFT_LEFT}, {FCONTROL | FVIRTKEY, VK_RIGHT, IDM_EDIT_SHIFT_RIGHT},
        {FCONTROL | FVIRTKEY, 'M', IDM_EDIT_MUTE},         {FCONTROL | FVIRTKEY, 'L', IDM_EDIT_SOLO},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// Creates a visible child of the main window. The id is what Item and ControlChanged know it by;
// labels, which nobody looks up, get -1.
HWND Control(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
             DWORD exStyle = 0) {
    HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_app.window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_app.instance, nullptr);
    // Without this message a control draws with the old system font.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return control;
}

// An edit box with a spin control attached. The range limits the arrows only; a typed number is
// checked by the editor when ControlChanged passes it on.
void NumberBox(int id, int spinId, int x, int y, int low, int high) {
    HWND edit = Control(L"EDIT", L"", WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, x, y, 52, 22, id, WS_EX_CLIENTEDGE);
    // The size is left at zero because UDS_ALIGNRIGHT places the control against its edit box.
    // UDS_NOTHOUSANDS matters for reading back: NumberIn would refuse a number with a separator.
    HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT |
                                                         UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                0, 0, 0, 0, g_app.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(spinId)),
                                g_app.instance, nullptr);
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(spin, UDM_SETRANGE32, low, high);
}

void CreateControls() {
    // In tab order: the pattern's controls, the transport, the grid, the chain editor.
    Control(L"STATIC", L"Pattern", SS_CENTERIMAGE, 8, 10, 44, 22, -1);
    HWND pattern = Control(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 54, 10, 104, 300, IDC_EDIT_PATTERN);
    SendMessageW(pattern, CB_SETMINVISIBLE, 17, 0);
    Control(L"STATIC", L"Length", SS_CENTERIMAGE, 170, 10, 40, 22, -1);
    NumberBox(IDC_EDIT_LENGTH, IDC_EDIT_LENGTH_SPIN, 212, 10, 1, kMaxSteps);
    Control(L"STATIC", L"Resolution", SS_CENTERIMAGE, 276, 10, 58, 22, -1);
    HWND resolution = Control(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST, 336, 10, 100, 200, IDC_EDIT_RESOLUTION);
    for (const wchar_t* name : kResolutionNames)
        SendMessageW(resolution, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    Control(L"STATIC", L"Swing %", SS_CENTERIMAGE, 448, 10, 48, 22, -1);
    NumberBox(IDC_EDIT_SWING, IDC_EDIT_SWING_SPIN, 498, 10, kMinSwingPercent, kMaxSwingPercent);
    Control(L"STATIC", L"Tempo", SS_CENTERIMAGE, 562, 10, 40, 22, -1);
    NumberBox(IDC_EDIT_TEMPO, IDC_EDIT_TEMPO_SPIN, 604, 10, kMinTempoBpm, kMaxTempoBpm);
    Control(L"BUTTON", L"Play", WS_TABSTOP | BS_PUSHBUTTON, 672, 9, 80, 24, IDC_EDIT_PLAY);

    // The grid works directly on g_app.editor. Its edits come back as notices, not as data.
    g_app.grid = song_grid::CreateGrid(g_app.window, IDC_EDIT_GRID, kGridX, kGridY, kGridWidth, kGridHeight, g_app.editor);

    Control(L"STATIC", L"Chain (played in order, then again)", 0, kChainX, kGridY, 250, 18, -1);
    Control(L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, kChainX, kGridY + 20, 250, 250,
            IDC_EDIT_CHAIN, WS_EX_CLIENTEDGE);
    Control(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kChainX, kGridY + 280, 104, 300,
            IDC_EDIT_CHAIN_PATTERN);
    Control(L"STATIC", L"Repeats", SS_CENTERIMAGE, kChainX + 116, kGridY + 280, 50, 22, -1);
    NumberBox(IDC_EDIT_CHAIN_REPEATS, IDC_EDIT_CHAIN_REPEATS_SPIN, kChainX + 168, kGridY + 280, 1, kMaxRepeats);
    SetWindowTextW(Item(IDC_EDIT_CHAIN_REPEATS), L"1");
    Control(L"BUTTON", L"Add", WS_TABSTOP | BS_PUSHBUTTON, kChainX, kGridY + 312, 78, 24, IDC_EDIT_CHAIN_ADD);
    Control(L"BUTTON", L"Change", WS_TABSTOP | BS_PUSHBUTTON, kChainX + 86, kGridY + 312, 78, 24, IDC_EDIT_CHAIN_CHANGE);
    Control(L"BUTTON", L"Remove", WS_TABSTOP | BS_PUSHBUTTON, kChainX + 172, kGridY + 312, 78, 24, IDC_EDIT_CHAIN_REMOVE);

    g_app.status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, g_app.window,
                                   reinterpret_cast<HMENU>(IDC_EDIT_STATUS), g_app.instance, nullptr);
    // The first part ends 560 pixels from the left, and -1 lets the second run to the right edge.
    int parts[] = {560, -1};
    SendMessageW(g_app.status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Set here and not from CreateWindowExW's result, which arrives only after this message,
        // while the calls below already need the handle.
        g_app.window = window;
        CreateControls();
        ShowSong();
        Poll();
        // Poll writes the status only when the connection changes. If no program is found at the
        // start, nothing has changed, and the bar would stay empty without this call.
        UpdateStatus();
        SetTimer(window, kPollTimer, kPollMilliseconds, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kPollTimer) Poll();
        return 0;
    case WM_SIZE:
        // A status bar moves itself to the bottom edge when it receives this message, whatever the
        // parameters.
        SendMessageW(g_app.status, WM_SIZE, 0, 0);
        return 0;
    case WM_INITMENUPOPUP:
        UpdateMenus();
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // A control passes its window handle in lParam; menu items and accelerators pass zero.
        if (lParam) {
            ControlChanged(id, HIWORD(wParam));
            return 0;
        }
        switch (id) {
        case IDM_EDIT_NEW: NewSong(); break;
        case IDM_EDIT_OPEN: OpenSong(); break;
        case IDM_EDIT_SAVE: Save(); break;
        case IDM_EDIT_SAVE_AS: SaveAs(); break;
        case IDM_EDIT_EXPORT_MIDI: ExportMidi(); break;
        case IDM_EDIT_RENDER_WAV: RenderWave(); break;
        case IDM_EDIT_EXIT: PostMessageW(window, WM_CLOSE, 0, 0); break;
        case IDM_EDIT_PLAY_STOP: PlayOrStop(); break;
        // Ids that EditCommand does not know change nothing there.
        default: EditCommand(id); break;
        }
        return 0;
    }
    case WM_CLOSE:
        // Also what the program posts when it ends: unsaved changes are asked about first.
        if (!MayDiscard()) return 0;
        // Stops the program's player too, which would otherwise go on after the editor has closed.
        if (g_app.playing) Stop();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, kPollTimer);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Space plays and stops wherever the focus is, except in a box where it is typed.
bool IsTextBox(HWND focus) {
    wchar_t cls[32] = {};
    // Compares the class name without regard to case. The drop-down lists here contain no edit
    // box, so Space plays and stops there as well.
    return focus && GetClassNameW(focus, cls, 32) && lstrcmpiW(cls, L"Edit") == 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    g_app.instance = instance;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                                       ICC_STANDARD_CLASSES};
    // Loads the classes of the spin, status and progress controls, which have to exist before the
    // first of them is created.
    InitCommonControlsEx(&controls);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    WNDCLASSW progress = wc;
    // Differs from the main class in name and procedure only; cursor, icon and background are
    // shared.
    progress.lpfnWndProc = &ProgressProc;
    progress.lpszClassName = kProgressClassName;
    // The grid's class has to be registered by now, because the grid is created during the main
    // window's WM_CREATE.
    if (!RegisterClassW(&wc) || !RegisterClassW(&progress) || !song_grid::RegisterGridClass(instance)) return 1;

    // The client area wanted, 680 + 250 + 8 = 938 pixels wide; the next call adds the borders, the
    // title and one line of menu.
    RECT frame{0, 0, kChainX + 250 + 8, kGridY + kGridHeight + 8 + 24};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRectEx(&frame, style, TRUE, WS_EX_CONTROLPARENT);
    HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kProgramName, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, BuildMenu(), instance,
                                  nullptr);
    if (!window) return 1;
    g_app.accelerators = BuildAccelerators();
    // Below the program's window when it runs, wholly inside the work area in any case.
    ScreenPoint wanted{40, 40};
    if (HWND main = FindWindowW(L"ZOVURARAVE", nullptr)) {
        RECT r;
        GetWindowRect(main, &r);
        wanted = ScreenPoint{r.left, r.bottom};
    }
    PlaceInsideWorkArea(window, wanted, FindWindowW(L"ZOVURARAVE", nullptr));
    ShowWindow(window, showCommand);
    // Lets the arrow keys move in the grid from the start.
    SetFocus(g_app.grid);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Keeps keys meant for other windows of this thread out of the shortcuts below.
        const bool ours = msg.hwnd == window || IsChild(window, msg.hwnd);
        if (ours && msg.message == WM_KEYDOWN && msg.wParam == VK_SPACE && !IsTextBox(msg.hwnd)) {
            // A key held down repeats: only its first press plays or stops.
            if (!(msg.lParam & (1 << 30))) PlayOrStop();
            continue;
        }
        // Comes before the dialog handling, which would otherwise use Ctrl with an arrow key for
        // itself or hand it to the focused control.
        if (ours && TranslateAcceleratorW(window, g_app.accelerators, &msg)) continue;
        // Moves the focus with Tab. The grid's answer to WM_GETDLGCODE decides which keys are left
        // to it.
        if (ours && IsDialogMessageW(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyAcceleratorTable(g_app.accelerators);
    // The code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}
