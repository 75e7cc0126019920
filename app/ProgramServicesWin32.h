// The running program's side of the main window's narrow services: the audio system with its
// settings file, the kit-file operations and Save Wave's file dialog.
#pragma once

#include "app/AppController.h"

class AudioSystem;
class KitFiles;
class WaveCapture;

class ProgramOutputControl : public OutputControl {
public:
    explicit ProgramOutputControl(AudioSystem& audio) : m_audio(audio) {}
    void ReadSettings() override;
    OutputStart StartOutput(void* owner) override;
    bool NoteOffEnabled() const override;
    void SetNoteOffEnabled(bool enabled) override;
    void StopOutput() override;
    bool OutputEndedBySelf() const override;
    void WriteSettings() override;
    SystemSettingsValues SystemSettings() const override;
    void StoreSystemSettings(const SystemSettingsValues& values) override;

private:
    AudioSystem& m_audio;
};

class ProgramKitLoader : public KitLoader {
public:
    explicit ProgramKitLoader(KitFiles& files) : m_files(files) {}
    bool LoadStartupKit(const std::wstring& programFolder) override;
    bool LoadKitFile(const std::wstring& path) override;

private:
    KitFiles& m_files;
};

class ProgramCaptureSaver : public CaptureSaver {
public:
    explicit ProgramCaptureSaver(WaveCapture& capture) : m_capture(capture) {}
    void SaveWave(void* owner) override;
    bool HasCapture() const override;

private:
    WaveCapture& m_capture;
};
