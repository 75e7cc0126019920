// What the main window does, apart from any window: playing an instrument, the knob values,
// the one-time load of the default kit, the kit load's reset and the order of shutdown. The
// Win32 window procedure only translates messages into these calls; tests drive them natively.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class Kit;
class WaveCapture;

// The engine and file services the shell calls; the program's implementation forwards to the
// engine's default instance and the kit-file operations, tests record the calls.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    virtual void ReadSettings() = 0;
    virtual void StartOutput(void* owner) = 0;
    virtual void SeedNoiseSource() = 0;
    virtual void RefreshInstrument(int slot) = 0;
    virtual void NoteOn(int slot, int velocity) = 0;
    virtual void EnableMixer() = 0;
    virtual void SetInstrumentLevel(int slot, double level) = 0;
    virtual void SetInstrumentPan(int slot, double pan) = 0;
    virtual void SetMasterLevel(double level) = 0;
    virtual void ResetInstrumentControls() = 0;
    virtual double InstrumentLevel(int slot) const = 0;
    virtual double InstrumentPan(int slot) const = 0;
    virtual double MasterLevel() const = 0;
    virtual void InitDefaultKit(Kit& kit) = 0;
    // "default.allprm" in the program's folder, when it exists.
    virtual bool LoadStartupKit(const std::wstring& programFolder) = 0;
    virtual bool LoadKitFile(const std::wstring& path) = 0;
    virtual void SaveWave(void* owner) = 0;
    // The "Note Off Enable" setting, kept in the settings file.
    virtual bool NoteOffEnabled() const = 0;
    virtual void SetNoteOffEnabled(bool enabled) = 0;
};

class AppController {
public:
    static constexpr int kPadVelocity = 127;

    // programFolder ends with its separator.
    AppController(Kit& kit, WaveCapture& capture, ShellServices& services, std::wstring programFolder);

    const std::wstring& ProgramFolder() const { return m_programFolder; }

    // Main window creation, in order: settings, note map defaults, audio output, the noise
    // source, sixteen voices with their cutoff rows, the legacy noise parameters, the capture
    // buffer.
    void PrepareAtCreation(void* owner);
    // Command 32780. Runs once (later copies of the command, from any sender, are ignored):
    // the built-in kit, the mixer, then "default.allprm" beside the program if it exists.
    // True when it ran. Readiness for MIDI input begins when it has finished.
    bool LoadDefaultKit();
    bool IsReady() const { return m_ready.load(std::memory_order_acquire); }

    // A pad release or a command with a pad id: the capture restarts with this note.
    void PlayInstrument(int slot);

    // Knob messages; wParam may come from any process and is clamped to 0..100.
    void SetLevelFromKnob(int slot, uintptr_t wParam);
    void SetPanFromKnob(int slot, uintptr_t wParam);
    void SetMasterFromKnob(uintptr_t wParam);

    // Kit load: levels 1.0, pans 0.5 and the master 1.0 before the Open dialog (also when it is
    // cancelled); then the chosen file; then the mixer is enabled in either case.
    void ResetMixerControls();
    bool LoadKit(const std::wstring& path);
    void EnableMixer();
    void SaveWave(void* owner);
    // The right-click menu: "Disable Note Off" and "Enable Note Off (truncate)".
    bool NoteOffEnabled() const { return m_services.NoteOffEnabled(); }
    void SetNoteOffEnabled(bool enabled) { m_services.SetNoteOffEnabled(enabled); }

    double Level(int slot) const;
    double Pan(int slot) const;
    double Master() const;
    int Note(int slot) const;
    std::wstring InstrumentName(int slot) const;

    // Destruction of the main window: readiness ends first, the kit's voices go last.
    void BeginShutdown();
    void ReleaseKit();

private:
    static bool ValidSlot(int slot);

    Kit& m_kit;
    WaveCapture& m_capture;
    ShellServices& m_services;
    std::wstring m_programFolder;
    bool m_defaultKitLoaded = false;
    std::atomic<bool> m_ready{false};
};
