// The shell's services in the running program: the engine's mixer and capture, the audio
// system with its settings file, and the kit-file operations.
#pragma once

#include "app/AppController.h"
#include "model/KitFiles.h"

class AudioSystem;
class KitMixer;

// What the kit-file operations change in the engine: cutoff rows, levels and pans.
class ProgramInstrumentControls : public InstrumentControls {
public:
    explicit ProgramInstrumentControls(ShellServices& services) : m_services(services) {}
    void RefreshInstrument(int slot) override { m_services.RefreshInstrument(slot); }
    void SetInstrumentLevel(int slot, double level) override { m_services.SetInstrumentLevel(slot, level); }
    void SetInstrumentPan(int slot, double pan) override { m_services.SetInstrumentPan(slot, pan); }
    double InstrumentLevel(int slot) const override { return m_services.InstrumentLevel(slot); }
    double InstrumentPan(int slot) const override { return m_services.InstrumentPan(slot); }

private:
    ShellServices& m_services;
};

class ProgramServices : public ShellServices {
public:
    ProgramServices(Kit& kit, KitMixer& mixer, WaveCapture& capture, AudioSystem& audio);
    // The kit-file operations; they need the main window as their view, so they come later.
    void UseKitFiles(KitFiles* files) { m_files = files; }

    void ReadSettings() override;
    void StartOutput(void* owner) override;
    void SeedNoiseSource() override;
    void RefreshInstrument(int slot) override;
    void NoteOn(int slot, int velocity) override;
    void EnableMixer() override;
    void SetInstrumentLevel(int slot, double level) override;
    void SetInstrumentPan(int slot, double pan) override;
    void SetMasterLevel(double level) override;
    void ResetInstrumentControls() override;
    double InstrumentLevel(int slot) const override;
    double InstrumentPan(int slot) const override;
    double MasterLevel() const override;
    void InitDefaultKit(Kit& kit) override;
    bool LoadStartupKit(const std::wstring& programFolder) override;
    bool LoadKitFile(const std::wstring& path) override;
    void SaveWave(void* owner) override;
    bool NoteOffEnabled() const override;
    void SetNoteOffEnabled(bool enabled) override;

private:
    Kit& m_kit;
    KitMixer& m_mixer;
    WaveCapture& m_capture;
    AudioSystem& m_audio;
    KitFiles* m_files = nullptr;
};
