#include "app/ProgramServicesWin32.h"

#include "audio/AudioSystemWin32.h"
#include "engine/KitMixer.h"
#include "engine/PartialVoice.h"
#include "engine/WaveCapture.h"
#include "engine/WaveFile.h"
#include "model/DefaultKit.h"
#include "model/FileSystem.h"
#include "model/Kit.h"
#include "ui/FileDialogsWin32.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

ProgramServices::ProgramServices(Kit& kit, KitMixer& mixer, WaveCapture& capture, AudioSystem& audio)
    : m_kit(kit), m_mixer(mixer), m_capture(capture), m_audio(audio) {}

void ProgramServices::ReadSettings() { m_audio.ReadSettings(); }
void ProgramServices::StartOutput(void* owner) { m_audio.StartOutput(owner); }

// The mixer seeds its noise sources when it is built; attaching the kit here makes sure that
// happens at this step of start-up and that note-ons find the kit.
void ProgramServices::SeedNoiseSource() { m_mixer.AttachKit(&m_kit); }

void ProgramServices::RefreshInstrument(int slot) {
    std::lock_guard<KitLock> hold(m_kit.m_lock);
    if (const VoiceParam* voice = m_kit.Voice(slot)) ::RefreshInstrument(*voice, slot);
}

void ProgramServices::NoteOn(int slot, int velocity) { m_mixer.NoteOn(slot, velocity); }
void ProgramServices::EnableMixer() { m_mixer.Enable(); }
void ProgramServices::SetInstrumentLevel(int slot, double level) { m_mixer.SetInstrumentLevel(slot, level); }
void ProgramServices::SetInstrumentPan(int slot, double pan) { m_mixer.SetInstrumentPan(slot, pan); }
void ProgramServices::SetMasterLevel(double level) { m_mixer.SetMasterLevel(level); }
void ProgramServices::ResetInstrumentControls() { m_mixer.ResetInstrumentControls(); }
double ProgramServices::InstrumentLevel(int slot) const { return m_mixer.InstrumentLevel(slot); }
double ProgramServices::InstrumentPan(int slot) const { return m_mixer.InstrumentPan(slot); }
double ProgramServices::MasterLevel() const { return m_mixer.MasterLevel(); }
void ProgramServices::InitDefaultKit(Kit& kit) { initDefaultKit(kit); }
bool ProgramServices::LoadStartupKit(const std::wstring& programFolder) {
    return m_files && m_files->loadStartupKit(programFolder);
}

bool ProgramServices::LoadKitFile(const std::wstring& path) { return m_files && m_files->loadKitFile(path); }

bool ProgramServices::NoteOffEnabled() const { return m_audio.m_settings.m_midi.m_noteOffEnable != 0; }

void ProgramServices::SetNoteOffEnabled(bool enabled) {
    m_audio.m_settings.m_midi.m_noteOffEnable = enabled ? 1 : 0;
    m_audio.WriteSettings();
}

void ProgramServices::SaveWave(void* owner) {
    if (!m_capture.Exists()) return;
    std::wstring file;
    if (!AskSaveWavePath(owner, file)) return;
    SaveCaptureAsWave(m_capture, PathFromWide(file));
}
