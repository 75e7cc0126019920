/*
 * Splits wide paths by their text alone and saves files through a temporary one. WriteFileSafely
 * opens a PendingFile, writes into its stream and commits; Commit closes the stream before the
 * platform's ReplaceFileWith moves the file. The destructor deletes the temporary file unless that
 * succeeded.
 */
#include "model/FileSystem.h"

#include <system_error>

bool FileExists(const std::wstring& path) {
    // With an error code, a path that cannot be queried counts as absent instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(PathFromWide(path), error);
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring ProgramFolder() { return FolderOf(ProgramPath()); }

std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    // Appends to the whole name, so "kit.xml" becomes "kit.xml.tmp" and keeps its extension.
    temporary += ".tmp";
    return temporary;
}

void RemoveFileQuietly(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

PendingFile::PendingFile(const std::filesystem::path& target, std::ios::openmode mode)
    : m_target(target), m_temporary(TemporaryPathFor(target)), m_stream(m_temporary, mode) {}

PendingFile::~PendingFile() {
    if (m_committed) return;
    // Windows refuses to delete a file that is still open.
    if (m_stream.is_open()) m_stream.close();
    RemoveFileQuietly(m_temporary);
}

bool PendingFile::Commit() {
    if (!m_stream.is_open()) return false;
    m_stream.close();  // flushes; a failed flush or close sets failbit
    // Stream errors stick, so a write that failed earlier is caught here too.
    if (m_stream.fail() || !ReplaceFileWith(m_temporary, m_target)) return false;
    m_committed = true;
    return true;
}

bool WriteFileSafely(const std::filesystem::path& target, const void* data, std::size_t size) {
    PendingFile file(target, std::ios::binary | std::ios::trunc);
    if (!file.IsOpen()) return false;
    file.Stream().write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file.Commit();
}
