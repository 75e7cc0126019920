// The wave shaping editor (template IDD_WAVE_SHAPING): a small dialog holding one drawing window
// of the class DrawWaveShaping, where the user draws the shaping curve of a partial as break
// points (left button adds and drags, right button deletes), with axis labels and a read-out
// line. Created hidden with the voice edit dialog, shown by its wave shaping buttons, told of
// partial switches by kPartialSelectedMessage (lParam: the partial 0..7), hidden by its close
// box. Every edit goes into the kit's list under the kit lock and is heard from the next note.
// GUI thread.
#pragma once

#include <windows.h>

class Kit;
class VoiceParam;
class ShaperCanvasSize;

// Registers the drawing window class "DrawWaveShaping" of the module (once; later calls are
// no-ops). The program calls it at start; the editor makes sure of it when it is created.
bool RegisterWaveShapingClass(HINSTANCE module);

// The dialog is owned by the voice edit dialog (it stays above it) and opens below it, kept on
// the screen; the voice edit dialog destroys it. The drawing window
// publishes its canvas size to `canvasSize`, which the engine reads at note-on. Null when the
// template is missing.
HWND CreateWaveShapingEditor(HINSTANCE resources, Kit& kit, VoiceParam& voice, HWND voiceDialog,
                             ShaperCanvasSize& canvasSize);

// The drawing window of an editor (for tests), or null.
HWND WaveShapingCanvasOf(HWND editor);
