// The per-user settings file: "<program>.ini" in the folder "<program>" under the user's local
// application data folder, read and written through the private-profile functions.
#pragma once

#include "audio/SettingsProfile.h"

#include <string>

class SettingsFile {
public:
    // The user's local application data folder and the running program's own file name.
    SettingsFile();
    // Another base folder in place of the local application data folder (empty: unavailable)
    // and a program file name such as L"Vandra.exe".
    SettingsFile(std::wstring baseFolder, std::wstring programFileName);

    // GUI thread. 1 after reading (missing keys take their defaults), 0 when the folder is
    // unavailable; `settings` is then left as it is.
    int Read(Settings& settings) const;
    // GUI thread. Writes beside the file and then replaces it, so a failed write leaves the old
    // file whole (and says so). Keys the program does not write, such as `SamplingRate`, stay.
    // 1 after writing, 0 when the folder is unavailable or the write failed.
    int Write(const Settings& settings) const;

    // True when the file is there (false too when the folder is unavailable).
    bool Exists() const;
    const std::wstring& Folder() const { return m_folder; }
    const std::wstring& Path() const { return m_path; }

private:
    bool MakeFolder() const;

    std::wstring m_folder;
    std::wstring m_path;
};
