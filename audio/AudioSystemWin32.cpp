#include "audio/AudioSystemWin32.h"

AudioSystem::AudioSystem(RenderSource source, SettingsFile file)
    : m_file(std::move(file)),
      m_staging(source),
      m_directSound(m_staging),
      m_asio(m_staging),
      m_output(m_settings.m_audio, m_staging, OutputBackendTable(&m_directSound, &m_asio, nullptr)) {
    // A driver whose buffer size or rate was changed in its own panel may stop calling back
    // until it is opened again.
    m_asio.SetResetHandler([this] {
        StopOutput();
        StartOutput(m_owner);
    });
}

AudioSystem::~AudioSystem() {
    StopOutput();
}

int AudioSystem::StartOutput(void* owner) {
    m_owner = owner;
    m_scheduling.Load();
    return m_output.StartOutput(owner);
}

bool AudioSystem::StopOutput() {
    if (!m_output.StopOutput()) return false;
    m_scheduling.Unload();
    return true;
}
