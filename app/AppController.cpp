#include "app/AppController.h"

#include "app/MainWindowLayout.h"
#include "engine/WaveCapture.h"
#include "model/Kit.h"

#include <cstdlib>
#include <ctime>
#include <utility>

AppController::AppController(Kit& kit, WaveCapture& capture, ShellServices& services, std::wstring programFolder)
    : m_kit(kit), m_capture(capture), m_services(services), m_programFolder(std::move(programFolder)) {}

bool AppController::ValidSlot(int slot) { return slot >= 0 && slot < kInstrumentCount; }

void AppController::PrepareAtCreation(void* owner) {
    m_services.ReadSettings();
    m_kit.ResetNoteMap();
    m_services.StartOutput(owner);
    m_services.SeedNoiseSource();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_kit.EnsureVoices();
    for (int k = 0; k < kInstrumentCount; ++k) m_services.RefreshInstrument(k);
    if (!m_kit.m_noiseGenerator) m_kit.m_noiseGenerator = std::make_unique<NoiseGeneratorParam>();
    if (!m_capture.Exists()) m_capture.Create();
}

bool AppController::LoadDefaultKit() {
    if (m_defaultKitLoaded) return false;
    m_defaultKitLoaded = true;
    m_services.InitDefaultKit(m_kit);
    m_services.EnableMixer();
    if (!m_programFolder.empty()) m_services.LoadStartupKit(m_programFolder);
    m_ready.store(true, std::memory_order_release);
    return true;
}

void AppController::PlayInstrument(int slot) {
    if (!ValidSlot(slot)) return;
    if (m_capture.Length() > 0) m_capture.Clear();
    m_services.NoteOn(slot, kPadVelocity);
}

void AppController::SetLevelFromKnob(int slot, uintptr_t wParam) {
    if (ValidSlot(slot)) m_services.SetInstrumentLevel(slot, KnobMessageFraction(wParam));
}

void AppController::SetPanFromKnob(int slot, uintptr_t wParam) {
    if (ValidSlot(slot)) m_services.SetInstrumentPan(slot, KnobMessageFraction(wParam));
}

void AppController::SetMasterFromKnob(uintptr_t wParam) { m_services.SetMasterLevel(KnobMessageFraction(wParam)); }

void AppController::ResetMixerControls() {
    m_services.SetMasterLevel(1.0);
    m_services.ResetInstrumentControls();
}

bool AppController::LoadKit(const std::wstring& path) { return m_services.LoadKitFile(path); }
void AppController::EnableMixer() { m_services.EnableMixer(); }
void AppController::SaveWave(void* owner) { m_services.SaveWave(owner); }

double AppController::Level(int slot) const { return ValidSlot(slot) ? m_services.InstrumentLevel(slot) : 0.0; }
double AppController::Pan(int slot) const { return ValidSlot(slot) ? m_services.InstrumentPan(slot) : 0.5; }
double AppController::Master() const { return m_services.MasterLevel(); }

int AppController::Note(int slot) const {
    return ValidSlot(slot) ? m_kit.NoteMap[static_cast<size_t>(slot)].load(std::memory_order_relaxed) : 0;
}

std::wstring AppController::InstrumentName(int slot) const {
    std::lock_guard<KitLock> hold(m_kit.m_lock);
    const VoiceParam* voice = m_kit.Voice(slot);
    return voice ? voice->m_name : std::wstring();
}

void AppController::BeginShutdown() { m_ready.store(false, std::memory_order_release); }

void AppController::ReleaseKit() {
    std::lock_guard<KitLock> hold(m_kit.m_lock);
    m_kit.m_voices.clear();
}
