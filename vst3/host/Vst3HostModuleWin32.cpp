// The module loaded as a Windows host loads it: LoadLibrary, then InitDll before the factory and
// ExitDll before FreeLibrary.
#include "vst3/host/Vst3HostObjects.h"

#include <windows.h>

#include <string>

namespace vst3_host {

namespace {
// Turns a UTF-8 path into the UTF-16 the wide Windows calls take. The length of -1 makes the count
// include the terminator, so "ab" gives n = 3, and the final resize drops it again to leave two
// units. A failed conversion gives n = 0 and an empty string.
std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}
}  // namespace

// The folder follows the host's own bitness, since a process can only load a DLL built for the
// same one.
std::string ModuleInBundle(const std::string& bundle) {
#if defined(_WIN64)
    return bundle + "/Contents/x86_64-win/Vandra.vst3";
#else
    return bundle + "/Contents/x86-win/Vandra.vst3";
#endif
}

bool HostModule::Load(const std::string& bundleOrFile, std::string& error) {
    const DWORD attributes = GetFileAttributesW(Wide(bundleOrFile).c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    m_path = folder ? ModuleInBundle(bundleOrFile) : bundleOrFile;
    HMODULE module = LoadLibraryW(Wide(m_path).c_str());
    if (!module) {
        error = "LoadLibrary failed for " + m_path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Stored before the exports are looked up, so the destructor also unloads a module whose Load
    // returns false further down.
    m_handle = module;
    using Init = bool (*)();
    auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    auto get = reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    if (!get) {
        error = "no GetPluginFactory in " + m_path;
        return false;
    }
    // InitDll is optional: a module without it counts as entered, while one whose InitDll returns
    // false is refused before its factory is asked for.
    return TakeFactory(!init || init(), get, error);
}

HostModule::~HostModule() {
    if (!m_handle) return;
    HMODULE module = static_cast<HMODULE>(m_handle);
    using Exit = bool (*)();
    // ExitDll has to run while the module's code is still mapped.
    if (auto exit = reinterpret_cast<Exit>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")))) exit();
    FreeLibrary(module);
}

}  // namespace vst3_host
