// The plugin's DLL through the Windows loader.
#include "lv2/host/Lv2Binary.h"

#include <windows.h>

#include <string>

// Converts the UTF-8 path to UTF-16, loads that DLL and looks up its lv2_descriptor, putting the
// Windows error number in the error text when either step fails.
Lv2DescriptorFunction LoadLv2Binary(const std::string& path, std::string& error) {
    // With -1 the count includes the terminator, so "a.dll" gives 6; a failed conversion gives 0.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    HMODULE module = LoadLibraryW(wide.c_str());
    if (!module) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return nullptr;
    }
    FARPROC entry = GetProcAddress(module, "lv2_descriptor");
    if (!entry) {
        error = "no lv2_descriptor in the DLL (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return reinterpret_cast<Lv2DescriptorFunction>(reinterpret_cast<void*>(entry));
}
