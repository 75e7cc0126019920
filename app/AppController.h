// What the main window does, apart from any window: playing an instrument, the knob values,
// the one-time load of the default kit, the kit load and the order of shutdown. The
// Win32 window procedure only translates messages into these calls; tests drive them natively.
#pragma once

#include "audio/OutputStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class Engine;
class Kit;

// The narrow services the main window needs beyond the kit and the engine, each implemented by
// the running program over the audio system, the kit files and the file dialogs, and recorded by
// tests. The engine itself is real everywhere: tests build their own.

// The two values of the System Settings dialog.
struct SystemSettingsValues {
    bool noteOffEnabled = false;  // note-off messages end notes
    bool waveMonitor = false;     // the sound of the last note is captured for the wave display
};

// The settings file and the audio output.
class OutputControl {
public:
    virtual ~OutputControl() = default;
    virtual void ReadSettings() = 0;
    // Plays through the chosen device, or through the first DirectSound device when that one
    // cannot open (the settings keep the choice); the notice is left for the caller to show.
    virtual OutputStart StartOutput(void* owner) = 0;
    // The "Note Off Enable" setting, kept in the settings file.
    virtual bool NoteOffEnabled() const = 0;
    virtual void SetNoteOffEnabled(bool enabled) = 0;
    virtual void StopOutput() = 0;
    // True when the audio thread ended by itself (the device stalled or went away).
    virtual bool OutputEndedBySelf() const = 0;
    virtual void WriteSettings() = 0;
    virtual SystemSettingsValues SystemSettings() const = 0;
    // Stores both values (at once in effect) and writes the settings file.
    virtual void StoreSystemSettings(const SystemSettingsValues& values) = 0;
};

// Kit files the main window loads.
class KitLoader {
public:
    virtual ~KitLoader() = default;
    // "default.allprm" in the program's folder, when it exists.
    virtual bool LoadStartupKit(const std::wstring& programFolder) = 0;
    virtual bool LoadKitFile(const std::wstring& path) = 0;
};

// "Save Wave...": asks where and writes the capture there.
class CaptureSaver {
public:
    virtual ~CaptureSaver() = default;
    virtual void SaveWave(void* owner) = 0;
    // Whether a capture exists to save: until then the menu item is greyed.
    virtual bool HasCapture() const = 0;
};

// The MIDI ports: opened by the names in the settings at creation, the input closed at
// destruction (after readiness has ended, so no callback acts on a kit that is going), and the
// level and pan knobs' moves reported as control changes.
class MidiPortControl {
public:
    virtual ~MidiPortControl() = default;
    virtual void OpenPortsNamedInSettings() = 0;
    // False when a callback was still running when the bounded wait ran out.
    virtual bool CloseInput() = 0;
    virtual void SendLevel(int slot, double level) = 0;
    virtual void SendPan(int slot, double pan) = 0;
};

// The Device Settings dialog; true when it ended with OK (and applied what it shows).
class DeviceDialog {
public:
    virtual ~DeviceDialog() = default;
    virtual bool Run(void* owner) = 0;
};

// A plugin's view inside a host: the kit and engine are the plugin instance's, which loads and
// keeps the kit itself, and a knob moved by the user is an edit the host is told of (so that it
// records automation). The moves of one drag of a knob come between its DragBegins and
// DragEnds; a move outside a drag (the wheel) is an edit of its own. GUI thread.
enum class HostKnob { Level, Pan, Master };  // slot is 0 for the master

class HostEdits {
public:
    virtual ~HostEdits() = default;
    virtual void LevelMoved(int slot, double level) = 0;
    virtual void PanMoved(int slot, double pan) = 0;
    virtual void MasterMoved(double master) = 0;
    virtual void DragBegins(HostKnob knob, int slot) = 0;
    virtual void DragEnds(HostKnob knob, int slot) = 0;
};

class AppController {
public:
    static constexpr int kPadVelocity = 127;

    // programFolder ends with its separator.
    AppController(Kit& kit, Engine& engine, OutputControl& output, KitLoader& kits, CaptureSaver& waves,
                  std::wstring programFolder);

    const std::wstring& ProgramFolder() const { return m_programFolder; }
    // The program's MIDI, before the window is created; none: no MIDI at all.
    void AttachMidi(MidiPortControl* midi) { m_midi = midi; }
    void AttachDeviceDialog(DeviceDialog* dialog) { m_deviceDialog = dialog; }
    // A plugin's view, before the window is created: the window drives an instance whose kit is
    // ready and playing, so creation touches neither the kit nor any device, and the default kit
    // is not loaded over it.
    void AttachHost(HostEdits* host) { m_host = host; }
    bool Hosted() const { return m_host != nullptr; }
    // What gates the MIDI input callback: true from the end of the default kit's load until
    // destruction begins.
    const std::atomic<bool>& ReadyFlag() const { return m_ready; }

    // Main window creation, in order: settings, note map defaults, MIDI ports, audio output, the noise
    // source, sixteen voices with their cutoff rows, the legacy noise parameters, the capture
    // buffer. A device that failed is not told yet: the window is still hidden.
    void PrepareAtCreation(void* owner);
    // Once the main window shows: the one message of a start-up whose device failed, if any.
    void TellOutputNotice(void* owner);
    // The main window's status line: what plays, or why nothing does.
    std::wstring OutputStatusLine() const { return OutputStatusText(m_outputStatus); }
    // Command 32780. Runs once (later copies of the command, from any sender, are ignored):
    // the built-in kit, the mixer, then "default.allprm" beside the program if it exists.
    // True when it ran. Readiness for MIDI input begins when it has finished.
    bool LoadDefaultKit();
    bool IsReady() const { return m_ready.load(std::memory_order_acquire); }

    // A pad release or a command with a pad id: the capture restarts with this note.
    void PlayInstrument(int slot);

    // Knob messages; wParam may come from any process and is clamped to 0..100. Level and pan
    // moves go out on MIDI too.
    void SetLevelFromKnob(int slot, uintptr_t wParam);
    void SetPanFromKnob(int slot, uintptr_t wParam);
    void SetMasterFromKnob(uintptr_t wParam);
    // A knob's drag begins or ends (knobMessage: the knob's value message); the host hears it.
    void KnobDrag(unsigned knobMessage, bool begins);

    // Kit load: the chosen file (which starts levels, pans and the master over only when it is
    // taken as a kit); then the mixer is enabled, whether a file was chosen or not.
    bool LoadKit(const std::wstring& path);
    void EnableMixer();
    void SaveWave(void* owner);
    bool CanSaveWave() const;
    // The right-click menu: "Disable Note Off" and "Enable Note Off (truncate)".
    bool NoteOffEnabled() const { return m_output.NoteOffEnabled(); }
    void SetNoteOffEnabled(bool enabled) { m_output.SetNoteOffEnabled(enabled); }

    // "System...": the dialog starts from these; OK stores what it ended with.
    SystemSettingsValues SystemSettings() const { return m_output.SystemSettings(); }
    void ApplySystemSettings(const SystemSettingsValues& values) { m_output.StoreSystemSettings(values); }
    // "Device ...": output stops, the dialog runs, OK writes the settings file, and output starts
    // again in either case (a failure told at once, with what plays instead).
    void ChangeDevice(void* owner);
    // The settings file, written as it is (after the note map dialog).
    void WriteSettings() { m_output.WriteSettings(); }
    // The audio thread said it ended by itself: output is stopped and the user told. A notice
    // that arrives after output was restarted (or stopped) is stale and changes nothing.
    void OutputEnded(void* owner);
    // "All Notes Off": every sounding note ends, a note that holds its sustain too.
    void StopAllNotes();

    double Level(int slot) const;
    double Pan(int slot) const;
    double Master() const;
    int Note(int slot) const;
    // The slot's choke group (0: none), as the pads' labels show it.
    int ChokeGroup(int slot) const;
    std::wstring InstrumentName(int slot) const;

    // Destruction of the main window: readiness ends first, then MIDI input closes (waiting for a
    // callback under way), the kit's voices go last.
    void BeginShutdown();
    // False when a MIDI callback may still be running: the kit must then stay.
    bool CloseMidiInput();
    void ReleaseKit();

private:
    static bool ValidSlot(int slot);
    // Output starts; its status is kept and its notice waits for TellOutputNotice.
    void StartOutput(void* owner);

    Kit& m_kit;
    Engine& m_engine;
    OutputControl& m_output;
    KitLoader& m_kits;
    CaptureSaver& m_waves;
    MidiPortControl* m_midi = nullptr;
    DeviceDialog* m_deviceDialog = nullptr;
    HostEdits* m_host = nullptr;
    std::wstring m_programFolder;
    bool m_defaultKitLoaded = false;
    OutputStatus m_outputStatus;
    std::wstring m_outputNotice;
    std::atomic<bool> m_ready{false};
};
