/*
 * Ties the output paths to the settings, the staging buffer and the scheduler. A start loads the
 * scheduler and then hands over to m_output; a stop runs in the reverse order. m_output keeps
 * references to other members, so it is declared after them and destroyed before them.
 */
#include "audio/AudioSystemWin32.h"

AudioSystem::AudioSystem(RenderSource source, SettingsFile file)
    : m_file(std::move(file)),
      m_staging(source),
      m_directSound(m_staging),
      m_wasapi(m_staging, m_scheduling),
      m_asio(m_staging),
      m_output(m_settings.m_audio, m_staging, OutputBackendTable(&m_directSound, &m_asio, &m_wasapi)) {
    // A driver whose buffer size or rate was changed in its own panel may stop calling back
    // until it is opened again.
    m_asio.SetResetHandler([this] {
        // These are the class's own operations, so the scheduler too is unloaded and loaded again
        // around the restart.
        StopOutput();
        StartOutput(m_owner);
    });
}

AudioSystem::~AudioSystem() {
    StopOutput();
}

int AudioSystem::ReadSettings() {
    const bool firstStart = !m_file.Exists();
    const int read = m_file.Read(m_settings);
    OutputSettings& audio = m_settings.m_audio;
    // Tested after Read, on the values it left: a name already set, or another mode, is kept.
    if (firstStart && audio.m_output.empty() && OutputModeFromSetting(audio.m_mode) == OutputMode::DirectSound) {
        const std::vector<std::wstring> devices = m_directSound.ListDevices();
        if (!devices.empty()) audio.m_output = devices.front();
    }
    return read;
}

int AudioSystem::StartOutput(void* owner) {
    m_owner = owner;
    m_scheduling.Load();
    return m_output.StartOutput(owner);
}

OutputStart AudioSystem::StartOrFallBack(void* owner) {
    m_owner = owner;
    m_scheduling.Load();
    return m_output.StartOrFallBack(owner);
}

bool AudioSystem::StopOutput() {
    if (!m_output.StopOutput()) return false;
    m_scheduling.Unload();
    return true;
}
