// The metallic edit dialog (template IDD_METALLIC_EDIT): created hidden with the voice edit
// dialog, shown topmost below it (kept on the screen) by ID_SHOW_METALLIC, hidden by the partial-selection command,
// CANCEL and its close box. OK takes its four values into the selected partial. GUI thread.
#pragma once

#include "model/Kit.h"
#include "model/VoiceParam.h"

#include <windows.h>

#include <functional>

// `selected` names the partial the voice edit dialog shows at the moment of a command. The
// dialog is owned by the voice edit dialog, so it stays above it when that dialog is clicked;
// the voice edit dialog destroys it. Every change is an edit of `slot` of `kit` (none: the partial
// is no kit's).
HWND CreateMetallicEditDialog(HINSTANCE resources, HWND voiceDialog, std::function<PartialParam*()> selected,
                              Kit* kit = nullptr, int slot = Kit::kNoSlot);
