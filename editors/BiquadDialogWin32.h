// The biquad filter dialog (template IDD_BIQUAD): one of the two biquads of one partial (its own
// choice of partial and biquad), type, frequency, Q and gain, and the magnitude response of
// both biquads of the partial. Created hidden with the voice edit dialog, shown by
// ID_SHOW_BIQUAD (lParam: the biquad 0 or 1) for the voice edit dialog's selected partial,
// told of partial switches by kPartialSelectedMessage (lParam: the partial 0..7), hidden by
// its close box. Every edit goes into the kit's BiquadParam under the kit lock and is heard from
// the next note. GUI thread.
#pragma once

#include <windows.h>

#include <functional>

class Kit;
class VoiceParam;

// `selectedPartial` names the partial the voice edit dialog shows at the moment of a command.
// The dialog is owned by the voice edit dialog (it stays above it) and opens beside it, kept on
// the screen; the voice edit dialog destroys it. Null when the template
// is missing.
HWND CreateBiquadDialog(HINSTANCE resources, Kit& kit, VoiceParam& voice, HWND voiceDialog,
                        std::function<int()> selectedPartial);
