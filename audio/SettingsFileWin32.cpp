#include "audio/SettingsFileWin32.h"

#include "model/Diagnostics.h"
#include "model/FileSystem.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

class PrivateProfile : public ProfileStore {
public:
    explicit PrivateProfile(const std::wstring& path) : m_path(path) {}
    bool ReadString(const std::wstring& section, const std::wstring& key, std::wstring& value) override {
        std::vector<wchar_t> buffer(1024);
        DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), m_path.c_str());
        value.assign(buffer.data(), n);
        return n > 0;
    }
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
        return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), m_path.c_str()) != FALSE;
    }

private:
    std::wstring m_path;
};

std::wstring LocalAppDataFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

// A new file starts with a UTF-16 byte-order mark so that the private-profile functions keep
// device and port names in any script, not only in the system's code page.
bool CreateUnicodeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    const bool ok = WriteFile(file, bom, sizeof bom, &written, nullptr) && written == sizeof bom;
    return CloseHandle(file) && ok;
}

}  // namespace

SettingsFile::SettingsFile() : SettingsFile(LocalAppDataFolder(), FileNameOf(ProgramPath())) {}

SettingsFile::SettingsFile(std::wstring baseFolder, std::wstring programFileName) {
    if (baseFolder.empty() || programFileName.empty()) return;
    const std::size_t dot = programFileName.find_last_of(L'.');
    const std::wstring stem = programFileName.substr(0, dot);
    m_folder = baseFolder + L"\\" + stem;
    m_path = m_folder + L"\\" + stem + L".ini";
}

bool SettingsFile::MakeFolder() const {
    if (CreateDirectoryW(m_folder.c_str(), nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

bool SettingsFile::Exists() const {
    return !m_path.empty() && GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int SettingsFile::Read(Settings& settings) const {
    if (m_path.empty()) return 0;
    MakeFolder();  // when it cannot be made, the file is missing and the defaults apply
    PrivateProfile store(m_path);
    ReadSettings(store, settings);
    return 1;
}

int SettingsFile::Write(const Settings& settings) const {
    if (m_path.empty()) return 0;
    // Written beside the file and then put in its place, like every file the program saves;
    // the private-profile functions need the temporary file to exist before they write to it.
    const std::wstring temporary = TemporaryPathFor(PathFromWide(m_path)).wstring();
    const bool started = MakeFolder() && (GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES
                                              ? CopyFileW(m_path.c_str(), temporary.c_str(), FALSE) != FALSE
                                              : CreateUnicodeFile(temporary));
    PrivateProfile store(temporary);
    bool ok = started && WriteSettings(store, settings);
    // Flushes the system's cached copy before the file is moved.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, temporary.c_str());
    ok = ok && ReplaceFileWith(PathFromWide(temporary), PathFromWide(m_path));
    if (ok) return 1;
    RemoveFileQuietly(PathFromWide(temporary));
    DebugTrace("SettingsFile: could not write %s\n", NarrowForTrace(m_path).c_str());
    ShowUserMessage(L"File Write Error!!", L"Message Box", MessageIcon::Error);
    return 0;
}
