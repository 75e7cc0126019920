// The few file-system services the file operations need, with wide (UTF-16 on Windows) paths.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

// A path the standard file streams accept, naming exactly the file the wide path names.
std::filesystem::path PathFromWide(const std::wstring& path);

bool FileExists(const std::wstring& path);

// The folder part of a path including its last separator ("\" or "/"); empty for a bare name,
// which stays relative to the current folder.
std::wstring FolderOf(const std::wstring& path);
// The last component of a path: what follows its last "\" or "/" (all of it when there is none).
std::wstring FileNameOf(const std::wstring& path);

// Full path of the running program's executable; empty when unknown.
std::wstring ProgramPath();
// Folder of the running program's executable, ending with its separator; empty when unknown.
std::wstring ProgramFolder();

// Saving never leaves a half-written file in place of a good one: the new contents go to
// "<target>.tmp" in the target's folder, which replaces the target in one step only once it is
// complete and closed. Every writer of the program saves this way. GUI thread (or any one thread
// per target).
//
// The functions below take standard paths; a wide path must go through PathFromWide first (the
// deleted overloads catch the implicit conversion, which is not UTF-8 everywhere).
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);
// Puts the completed file in place of target in one step, replacing it, and asks the system to
// have it on disk before returning. False (and target untouched) when that is not possible.
bool ReplaceFileWith(const std::filesystem::path& completed, const std::filesystem::path& target);
bool ReplaceFileWith(const std::wstring&, const std::wstring&) = delete;
void RemoveFileQuietly(const std::filesystem::path& path);
void RemoveFileQuietly(const std::wstring&) = delete;

// A stream on the temporary file of target. Commit closes it and puts it in place of target;
// without a successful Commit the temporary file is removed and target stays as it was.
class PendingFile {
public:
    PendingFile(const std::filesystem::path& target, std::ios::openmode mode);
    PendingFile(const std::wstring&, std::ios::openmode) = delete;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool IsOpen() const { return m_stream.is_open(); }
    std::ofstream& Stream() { return m_stream; }
    // False when anything written did not reach the file or the file cannot replace target.
    bool Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::ofstream m_stream;
    bool m_committed = false;
};

// Writes size bytes as the new contents of target. False when the temporary file cannot be
// created, written or put in place; target is then untouched and no temporary file is left.
bool WriteFileSafely(const std::filesystem::path& target, const void* data, std::size_t size);
bool WriteFileSafely(const std::wstring&, const void*, std::size_t) = delete;
