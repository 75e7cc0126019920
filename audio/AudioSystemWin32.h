// The program's audio side in one place: the settings with their file, the staging buffer, the
// output paths with their table, start/stop output over them, and the multimedia scheduler the
// WASAPI render thread registers with. Tests build their own; the program keeps one that it
// never destroys.
#pragma once

#include "audio/AsioOutputWin32.h"
#include "audio/AudioOutput.h"
#include "audio/DirectSoundOutputWin32.h"
#include "audio/MultimediaSchedulingWin32.h"
#include "audio/SettingsFileWin32.h"
#include "audio/WasapiOutputWin32.h"

class AudioSystem {
public:
    AudioSystem(RenderSource source, SettingsFile file);
    // Stops output. An instance whose audio thread may outlive the stop bound must not be
    // destroyed: the program's own instance never is.
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // GUI thread. Loads the scheduler before any render thread can look for it.
    int StartOutput(void* owner);
    // GUI thread. The same, with the first DirectSound device in place of a chosen device that
    // cannot open (audio/AudioOutput.h); the notice is the caller's to show.
    OutputStart StartOrFallBack(void* owner);
    // GUI thread. The scheduler is unloaded only once every audio thread has ended: a late
    // thread may still be registered with it.
    bool StopOutput();
    // GUI thread. On the first start (no settings file yet) DirectSound's first device is chosen
    // in memory, so that the program sounds at once; the file gets it at the next OK.
    int ReadSettings();
    // GUI thread. The device names of one output path (none for a path not built in).
    std::vector<std::wstring> ListDevices(OutputMode mode) {
        OutputBackend* path = m_output.BackendFor(static_cast<int>(mode));
        return path ? path->ListDevices() : std::vector<std::wstring>();
    }
    int WriteSettings() { return m_file.Write(m_settings); }

    Settings m_settings;
    SettingsFile m_file;
    StagingBuffer m_staging;
    MultimediaScheduling m_scheduling;
    DirectSoundOutput m_directSound;
    WasapiOutput m_wasapi;  // its render thread registers with m_scheduling
    AsioOutput m_asio;
    AudioOutput m_output;

private:
    void* m_owner = nullptr;  // of the last start, for a restart the ASIO driver asks for
};
