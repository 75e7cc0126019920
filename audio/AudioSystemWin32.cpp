#include "audio/AudioSystemWin32.h"

AudioSystem::AudioSystem(RenderSource source, SettingsFile file)
    : m_file(std::move(file)),
      m_staging(source),
      m_directSound(m_settings.m_audio, m_staging),
      m_output(m_settings.m_audio, m_staging, OutputBackends{&m_directSound, nullptr, nullptr}) {}

AudioSystem::~AudioSystem() {
    m_output.StopOutput();
}
