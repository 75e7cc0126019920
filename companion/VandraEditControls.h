// The window classes and control ids of VandraEdit's main window, shared with the tests that
// drive it as a person does (they find its controls by these).
#pragma once

namespace vandra_edit {

constexpr const wchar_t* kClassName = L"VandraEdit";
constexpr const wchar_t* kProgressClassName = L"VandraEditProgress";
constexpr const wchar_t* kProgramName = L"VandraEdit";

enum : int {
    IDC_EDIT_PATTERN = 100, IDC_EDIT_LENGTH, IDC_EDIT_LENGTH_SPIN, IDC_EDIT_RESOLUTION, IDC_EDIT_SWING, IDC_EDIT_SWING_SPIN, IDC_EDIT_TEMPO,
    IDC_EDIT_TEMPO_SPIN, IDC_EDIT_PLAY, IDC_EDIT_GRID, IDC_EDIT_CHAIN, IDC_EDIT_CHAIN_PATTERN, IDC_EDIT_CHAIN_REPEATS, IDC_EDIT_CHAIN_REPEATS_SPIN,
    IDC_EDIT_CHAIN_ADD, IDC_EDIT_CHAIN_CHANGE, IDC_EDIT_CHAIN_REMOVE, IDC_EDIT_STATUS,
    IDM_EDIT_NEW = 200, IDM_EDIT_OPEN, IDM_EDIT_SAVE, IDM_EDIT_SAVE_AS, IDM_EDIT_EXPORT_MIDI, IDM_EDIT_RENDER_WAV, IDM_EDIT_EXIT,
    IDM_EDIT_UNDO, IDM_EDIT_REDO, IDM_EDIT_COPY, IDM_EDIT_COPY_ROW, IDM_EDIT_COPY_PATTERN, IDM_EDIT_PASTE, IDM_EDIT_CLEAR, IDM_EDIT_CLEAR_ROW,
    IDM_EDIT_CLEAR_PATTERN, IDM_EDIT_SHIFT_LEFT, IDM_EDIT_SHIFT_RIGHT, IDM_EDIT_MUTE, IDM_EDIT_SOLO, IDM_EDIT_PLAY_STOP,
};

// The text of the status bar's first part while the program is not running.
constexpr const wchar_t* kNotRunningText = L"Vandra is not running: the song is edited, saved and rendered here";

}  // namespace vandra_edit
