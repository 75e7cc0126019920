// The kit file dialogs: "Save ALL", "Load Inst. Parameter" / "Save Inst. Parameter", "Copy
// Parameter", "Inst. # <- Note#" and "Kit Settings". Each is modal to its owner (the main window) and keeps the
// program's other top-level windows (the voice editor) from taking input while it runs. The
// operations themselves are KitFiles'; what they show goes through `view`. GUI thread.
#pragma once

#include <windows.h>

class Kit;
class KitFiles;
class KitView;

struct KitDialogContext {
    HINSTANCE instance;  // holds the dialog templates
    Kit& kit;
    KitFiles& files;
    KitView& view;
    // The instrument load starts the mixer over once it has taken its file (the main window's).
    bool startMixerOver = false;
};

// Template 168. True when the kit file and its instrument files were written; the note labels
// are shown again whenever the note map changed, saved or not.
bool RunSaveAllDialog(const KitDialogContext& context, HWND owner);
// Template 156: the chosen file into the chosen slot through loadParameterFile.
void RunLoadInstrumentDialog(const KitDialogContext& context, HWND owner);
// Template 156, retitled: the chosen slot written as an instrument file.
void RunSaveInstrumentDialog(const KitDialogContext& context, HWND owner);
// Template 130. True when a voice was copied.
bool RunCopyParameterDialog(const KitDialogContext& context, HWND owner);
// Template 167: each slot's note and second note. True when it closed with every row taken.
bool RunNoteMapDialog(const KitDialogContext& context, HWND owner);
// Template 1015, "Kit Settings": each slot's notes and play rules. OK takes every row or, when
// one cannot be taken, none (a message names the row and the field, and the dialog stays open);
// the taken rules apply from the next note. True when it closed with OK.
bool RunKitSettingsDialog(const KitDialogContext& context, HWND owner);
