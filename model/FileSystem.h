// The few file-system services the file operations need, with wide (UTF-16 on Windows) paths.
#pragma once

#include <filesystem>
#include <string>

// A path the standard file streams accept, naming exactly the file the wide path names.
std::filesystem::path PathFromWide(const std::wstring& path);

bool FileExists(const std::wstring& path);
void RemoveFileQuietly(const std::wstring& path);

// Puts the completed file in place of target in one step, replacing it, and asks the system to
// have it on disk before returning. False (and target untouched) when that is not possible.
bool ReplaceFileWith(const std::wstring& completed, const std::wstring& target);

// Folder of the running program's executable, ending with its separator; empty when unknown.
std::wstring ProgramFolder();
