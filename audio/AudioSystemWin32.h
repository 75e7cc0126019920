// The program's audio side in one place: the settings with their file, the staging buffer, the
// output paths and start/stop output over them. Tests build their own; the program keeps one
// that it never destroys.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/DirectSoundOutputWin32.h"
#include "audio/SettingsFileWin32.h"

class AudioSystem {
public:
    AudioSystem(RenderSource source, SettingsFile file);
    // Stops output. An instance whose audio thread may outlive the stop bound must not be
    // destroyed: the program's own instance never is.
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // GUI thread.
    int StartOutput(void* owner) { return m_output.StartOutput(owner); }
    bool StopOutput() { return m_output.StopOutput(); }
    int ReadSettings() { return m_file.Read(m_settings); }
    int WriteSettings() { return m_file.Write(m_settings); }

    Settings m_settings;
    SettingsFile m_file;
    StagingBuffer m_staging;
    DirectSoundOutput m_directSound;
    AudioOutput m_output;
};
