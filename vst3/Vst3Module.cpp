// The module's entry points, compiled into the module itself (Vandra.so, Vandra.vst3) so the
// linker keeps them: the factory, and the platform's load and unload calls.
//
// Threads: the host's main thread.
#include "vst3/Vst3Plugin.h"

// Nothing to set up or tear down on load and unload: the module has no process-wide state.
VANDRA_VST3_EXPORT vst3::IPluginFactory* VANDRA_VST3_CALL GetPluginFactory() { return vst3::Factory(); }

#if defined(_WIN32)
VANDRA_VST3_EXPORT bool InitDll() { return true; }
VANDRA_VST3_EXPORT bool ExitDll() { return true; }
#else
VANDRA_VST3_EXPORT bool ModuleEntry(void*) { return true; }
VANDRA_VST3_EXPORT bool ModuleExit() { return true; }
#endif
