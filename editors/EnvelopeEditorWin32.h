// The envelope editor (template IDD_ENVELOPE_EDITOR, caption "Envelope Editor"): two plot panes
// of the window class DrawEnvWindow over the four envelopes of the selected partial, the wave
// display of the last note below them, the shared time axis with its scroll bar and scale
// buttons, range lists, Undo/Redo per pane and its own partial list. The voice edit dialog
// creates it hidden, shows it from its envelope buttons and destroys it with itself. Every edit
// goes into the kit's lists under the kit lock; the rules live in editors/EnvelopeEditorRules.
//
// Threads: GUI thread only.
#pragma once

#include "model/Kit.h"
#include "model/VoiceParam.h"

#include <windows.h>

#include <functional>

class WaveCapture;
class WaveDisplayObserver;

struct EnvelopeEditorServices {
    Kit* kit = nullptr;                          // every list edit is a transaction of the kit
    int slot = Kit::kNoSlot;                     // the slot whose voice the editor edits
    HWND voiceDialog = nullptr;                  // the editor opens beside it
    std::function<PartialParam*()> selected;     // the partial selected in the voice edit dialog
    std::function<int()> selectedIndex;          // its index 0..7
    std::function<void(int)> selectPartial;      // the voice edit dialog's partial selection
    const WaveCapture* capture = nullptr;        // what the wave display draws
    std::function<bool()> waveMonitor;           // the "Wave Monitor" setting
    WaveDisplayObserver* observer = nullptr;     // told of the wave display's window
};

// Sent by the voice edit dialog's envelope buttons: upper pane Pitch, lower pane VCA, shown.
constexpr UINT kShowEnvelopeEditor = WM_APP + 0x260;

// The pane procedure of the class DrawEnvWindow.
LRESULT CALLBACK EnvelopePaneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers DrawEnvWindow and DrawWaveWindow with their procedures; true when both are (or
// already were) registered with them.
bool RegisterEnvelopeEditorClasses(HINSTANCE instance);

// Creates the editor hidden; null when the template is missing. Owned by the voice edit dialog
// (it stays above it) and opened beside it, kept on the screen; the voice edit dialog destroys it.
HWND CreateEnvelopeEditor(HINSTANCE resources, const EnvelopeEditorServices& services);
