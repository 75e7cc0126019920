// The editor on Windows: Vandra's main window as the controller's plug view, a child of the
// host's window. Implemented beside the main window's code; the controller's createView calls it
// when the module is built with its editor (VANDRA_VST3_VIEW), and returns no view otherwise.
//
// Threads: the host's main (UI) thread only.
#pragma once

#include "vst3/Vst3Abi.h"

namespace vst3 {

class Vst3Controller;

// A new view (reference count 1, the host releases it) that edits the controller's kit through
// controller.Core() and reports knob gestures with controller.BeginEditFromView /
// EditFromView / EndEditFromView, taking the host's changes through SetViewListener while it is
// attached. nullptr when it cannot be made (no core yet).
IPlugView* CreatePlugViewWin32(Vst3Controller& controller);

}  // namespace vst3
