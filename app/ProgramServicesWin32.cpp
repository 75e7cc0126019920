#include "app/ProgramServicesWin32.h"

#include "audio/AudioSystemWin32.h"
#include "engine/WaveCapture.h"
#include "engine/WaveFile.h"
#include "model/FileSystem.h"
#include "model/KitFiles.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

void ProgramOutputControl::ReadSettings() { m_audio.ReadSettings(); }
void ProgramOutputControl::StartOutput(void* owner) { m_audio.StartOutput(owner); }
bool ProgramOutputControl::NoteOffEnabled() const { return m_audio.m_settings.m_midi.m_noteOffEnable != 0; }

void ProgramOutputControl::SetNoteOffEnabled(bool enabled) {
    m_audio.m_settings.m_midi.m_noteOffEnable = enabled ? 1 : 0;
    m_audio.WriteSettings();
}

bool ProgramKitLoader::LoadStartupKit(const std::wstring& programFolder) {
    return m_files.loadStartupKit(programFolder);
}

bool ProgramKitLoader::LoadKitFile(const std::wstring& path) { return m_files.loadKitFile(path); }

void ProgramCaptureSaver::SaveWave(void* owner) {
    if (!m_capture.Exists()) return;
    std::vector<wchar_t> file(MAX_PATH, L'\0');
    static const wchar_t kFilter[] = L"Wave File(*.wav)\0*.wav\0すべてのファイル(*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = L"wav";
    ofn.Flags = OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn)) return;
    SaveCaptureAsWave(m_capture, PathFromWide(file.data()));
}
