/*
 * Carries out the output, kit and capture services by passing each call on to the audio system,
 * the kit files or the wave capture. Settings are read from and stored in the audio system's own
 * settings object, so nothing is cached here. Both setters change that object first and then call
 * WriteSettings, so the write already includes the new values.
 */
#include "app/ProgramServicesWin32.h"

#include "audio/AudioSystemWin32.h"
#include "engine/WaveCapture.h"
#include "engine/WaveFile.h"
#include "model/FileSystem.h"
#include "model/KitFiles.h"
#include "ui/FileDialogsWin32.h"

void ProgramOutputControl::ReadSettings() { m_audio.ReadSettings(); }
OutputStart ProgramOutputControl::StartOutput(void* owner) { return m_audio.StartOrFallBack(owner); }
void ProgramOutputControl::StopOutput() { m_audio.StopOutput(); }
bool ProgramOutputControl::OutputEndedBySelf() const { return m_audio.m_output.EndedBySelf(); }
void ProgramOutputControl::WriteSettings() { m_audio.WriteSettings(); }
// A nonzero number counts as on; the setters here store 1 or 0.
bool ProgramOutputControl::NoteOffEnabled() const { return m_audio.m_settings.m_midi.m_noteOffEnable != 0; }

void ProgramOutputControl::SetNoteOffEnabled(bool enabled) {
    m_audio.m_settings.m_midi.m_noteOffEnable = enabled ? 1 : 0;
    m_audio.WriteSettings();
}

SystemSettingsValues ProgramOutputControl::SystemSettings() const {
    SystemSettingsValues values;
    values.noteOffEnabled = NoteOffEnabled();
    values.waveMonitor = m_audio.m_settings.m_waveMonitor != 0;
    return values;
}

// Both values are stored before the single write, so one call covers them.
void ProgramOutputControl::StoreSystemSettings(const SystemSettingsValues& values) {
    m_audio.m_settings.m_midi.m_noteOffEnable = values.noteOffEnabled ? 1 : 0;
    m_audio.m_settings.m_waveMonitor = values.waveMonitor ? 1 : 0;
    m_audio.WriteSettings();
}

bool ProgramKitLoader::LoadStartupKit(const std::wstring& programFolder) {
    return m_files.loadStartupKit(programFolder);
}

bool ProgramKitLoader::LoadKitFile(const std::wstring& path) { return m_files.loadKitFile(path); }

bool ProgramCaptureSaver::HasCapture() const { return m_capture.Exists(); }

void ProgramCaptureSaver::SaveWave(void* owner) {
    // Without a capture the user is not asked for a path, and a false result from the dialog saves
    // nothing.
    if (!m_capture.Exists()) return;
    std::wstring path;
    if (AskSaveWavePath(owner, path)) SaveCaptureAsWave(m_capture, PathFromWide(path));
}
