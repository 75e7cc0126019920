/*
 * Finds the running program's main window by its class name and talks to it through window
 * messages with a time limit. Refresh stores the handle in m_main, and without one the other calls
 * fail at once. The song, transport and position calls go through Send, which drops the handle
 * when its window is gone, so Refresh has to find one again. ReadKit goes round Send and asks the
 * name and note controls inside that window directly.
 */
#include "companion/ProgramLinkWin32.h"

#include "app/MainWindowLayout.h"
#include "app/MainWindowWin32.h"
#include "model/Kit.h"
#include "sequencer/SequencerMessages.h"
#include "sequencer/SongPayload.h"

#include <cwchar>
#include <vector>

namespace {
// Long enough for a loaded machine's program to answer, short enough that a hung one is noticed
// within a tick of the editor's timer.
constexpr UINT kAnswerMilliseconds = 500;
}  // namespace

bool ProgramLink::Refresh() {
    HWND found = FindWindowW(MainWindow::kDefaultClassName, nullptr);
    m_main = found && IsWindow(found) ? found : nullptr;
    return m_main != nullptr;
}

bool ProgramLink::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!m_main) return false;
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG returns early from a window that no longer responds, and SMTO_BLOCK keeps
    // this thread from handling messages sent to it while it waits.
    if (!SendMessageTimeoutW(m_main, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMilliseconds,
                             &answer)) {
        // Gone or hung: look again at the next tick.
        if (!IsWindow(m_main)) m_main = nullptr;
        return false;
    }
    // Written on success alone, so after a failure the caller's starting value still stands.
    result = static_cast<LRESULT>(answer);
    return true;
}

bool ProgramLink::SendSong(const Song& song) {
    std::vector<std::uint8_t> payload = EncodeSongPayload(song);
    COPYDATASTRUCT data{};
    data.dwData = kSongPayloadTag;
    data.cbData = static_cast<DWORD>(payload.size());
    // A borrowed pointer is enough: the receiver may read it only while it handles the message,
    // and payload outlives the call.
    data.lpData = payload.data();
    LRESULT result = 0;
    return Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), result) && result != 0;
}

bool ProgramLink::Play() {
    LRESULT result = 0;
    return Send(kSequencerPlay, 0, 0, result) && result == kSequencerAccepted;
}

bool ProgramLink::Stop() {
    LRESULT result = 0;
    return Send(kSequencerStop, 0, 0, result) && result == kSequencerAccepted;
}

bool ProgramLink::ChangePattern(int pattern) {
    LRESULT result = 0;
    return Send(kSequencerChangePattern, static_cast<WPARAM>(pattern), 0, result) && result == kSequencerAccepted;
}

bool ProgramLink::SetTempo(int bpm) {
    LRESULT result = 0;
    return Send(kSequencerTempo, static_cast<WPARAM>(bpm), 0, result) && result == kSequencerAccepted;
}

long ProgramLink::Position() {
    LRESULT result = -1;
    if (!Send(kSequencerPosition, 0, 0, result)) return -1;
    return static_cast<long>(result);
}

bool ProgramLink::ReadKit(std::array<std::wstring, kSlotCount>& names, std::array<int, kSlotCount>& notes) {
    names.fill(std::wstring());
    // Both arrays get their fallbacks first, so each slot holds a usable value even when the reads
    // below fail.
    for (int k = 0; k < kSlotCount; ++k) notes[k] = DefaultNoteMap[k];
    if (!m_main) return false;
    bool all = true;
    for (int k = 0; k < kSlotCount; ++k) {
        wchar_t text[128] = {};
        DWORD_PTR length = 0;
        // WM_GETTEXT is carried between processes by the system.
        HWND button = GetDlgItem(m_main, kInstrumentColumns[k].nameButtonId);
        if (button && SendMessageTimeoutW(button, WM_GETTEXT, 127, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                          kAnswerMilliseconds, &length))
            names[k].assign(text, std::min<size_t>(length, 127));
        else
            all = false;
        wchar_t number[16] = {};
        HWND note = GetDlgItem(m_main, kInstrumentColumns[k].noteNumberId);
        if (note && SendMessageTimeoutW(note, WM_GETTEXT, 15, reinterpret_cast<LPARAM>(number), SMTO_ABORTIFHUNG,
                                        kAnswerMilliseconds, &length)) {
            wchar_t* end = nullptr;
            const long n = std::wcstol(number, &end, 10);
            // Text without leading digits leaves end at number, and 128 is out of range; both keep
            // the slot's default note.
            if (end != number && n >= 0 && n <= 127) notes[k] = static_cast<int>(n);
        }
    }
    return all;
}
