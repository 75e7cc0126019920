#include "audio/AudioSystemWin32.h"

AudioSystem::AudioSystem(RenderSource source, SettingsFile file)
    : m_file(std::move(file)),
      m_staging(source),
      m_directSound(m_staging),
      m_wasapi(m_staging, m_scheduling),
      m_output(m_settings.m_audio, m_staging, OutputBackendTable(&m_directSound, nullptr, &m_wasapi)) {}

AudioSystem::~AudioSystem() {
    StopOutput();
}

int AudioSystem::StartOutput(void* owner) {
    m_scheduling.Load();
    return m_output.StartOutput(owner);
}

bool AudioSystem::StopOutput() {
    if (!m_output.StopOutput()) return false;
    m_scheduling.Unload();
    return true;
}
