// VandraEdit's link with the running program: finds its main window and sends it the song (as
// WM_COPYDATA) and the transport messages of sequencer/SequencerMessages.h, asks it where its
// player is, and reads the kit's instrument names and notes from its name buttons and note
// statics. Every call gives up after a short time, so a program that hangs or has just ended
// never freezes the editor.
//
// Threads: VandraEdit's GUI thread.
#pragma once

#include "sequencer/Song.h"

#include <windows.h>

#include <array>
#include <string>

class ProgramLink {
public:
    // Looks for the program's main window again; true while one is there.
    bool Refresh();
    bool Connected() const { return m_main != nullptr; }

    // False when the program is not running or refused it.
    bool SendSong(const Song& song);
    bool Play();
    bool Stop();
    bool ChangePattern(int pattern);
    bool SetTempo(int bpm);
    // pattern << 16 | step while the program plays, -1 when it is stopped or not running.
    long Position();

    // The name on each slot's button (empty when it cannot be read) and each slot's MIDI note
    // (the default note map when it cannot be read).
    bool ReadKit(std::array<std::wstring, kSlotCount>& names, std::array<int, kSlotCount>& notes);

private:
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    HWND m_main = nullptr;
};
