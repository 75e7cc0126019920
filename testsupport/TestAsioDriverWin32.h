// The tests' own ASIO driver (testsupport/asiodriver) installed into the test prefix's
// registry, its configuration and its call log. Windows test programs only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

namespace test_asio {

const CLSID kDriverClass = {0x5a1e0f7e, 0x1b2c, 0x4d3e, {0x8f, 0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6}};
const wchar_t kDriverClassText[] = L"{5A1E0F7E-1B2C-4D3E-8F90-A1B2C3D4E5F6}";
const wchar_t kMissingClassText[] = L"{5A1E0F7E-1B2C-4D3E-8F90-A1B2C3D4E5F7}";
const wchar_t kFolderClassText[] = L"{5A1E0F7E-1B2C-4D3E-8F90-A1B2C3D4E5F8}";
const wchar_t kDriverName[] = L"Vandra Test Driver";

inline std::wstring DriverFile() {
    std::string path = VANDRA_TEST_ASIO_DLL;
    std::replace(path.begin(), path.end(), '/', '\\');
    return L"Z:" + std::wstring(path.begin(), path.end());
}

inline bool SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value,
                    DWORD type = REG_SZ) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExW(opened, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

inline bool RegisterClass(const std::wstring& clsid, const std::wstring& server, DWORD type = REG_SZ) {
    const std::wstring key = L"CLSID\\" + clsid + L"\\InprocServer32";
    return SetText(HKEY_CLASSES_ROOT, key, nullptr, server, type) &&
           SetText(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Apartment");
}

// A driver key under SOFTWARE\ASIO; an empty description leaves the value out.
inline bool RegisterDriver(const std::wstring& key, const std::wstring& description, const std::wstring& clsid) {
    const std::wstring path = L"SOFTWARE\\ASIO\\" + key;
    return SetText(HKEY_LOCAL_MACHINE, path, L"CLSID", clsid) &&
           (description.empty() || SetText(HKEY_LOCAL_MACHINE, path, L"Description", description));
}

inline void ClearDrivers() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ASIO");
    for (const wchar_t* clsid : {kDriverClassText, kMissingClassText, kFolderClassText})
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid).c_str());
}

// The test driver installed under its usual name.
inline bool InstallDriver() {
    ClearDrivers();
    return RegisterDriver(L"VandraTest", kDriverName, kDriverClassText) && RegisterClass(kDriverClassText, DriverFile());
}

// What the driver reports and does (see testsupport/asiodriver), with its call log and output
// files at the given places.
inline void Configure(const std::string& log, const std::string& data, const std::string& options) {
    const std::string all = "log=" + log + ";data=" + data + ";" + options;
    SetEnvironmentVariableA("VANDRA_TEST_ASIO", all.c_str());
}

inline void ForgetConfiguration() { SetEnvironmentVariableA("VANDRA_TEST_ASIO", nullptr); }

// A line of the test's own in the driver's call log, while the driver is loaded.
inline void Note(const std::string& line) {
    using NoteFunction = void (*)(const char*);
    HMODULE driver = GetModuleHandleW(L"vandra_test_asio.dll");
    auto note = driver ? reinterpret_cast<NoteFunction>(reinterpret_cast<void*>(GetProcAddress(driver, "TestAsioNote")))
                       : nullptr;
    if (note) note(line.c_str());
}

}  // namespace test_asio
