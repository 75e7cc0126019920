// The running program's MIDI: the system's ports (winmm), the routing of what comes in to the
// program's kit and engine, and the knobs of the main window that controllers move.
#pragma once

#include "app/AppController.h"
#include "midi/MidiPorts.h"
#include "midi/MidiPortsWin32.h"
#include "midi/MidiRouting.h"

#include <atomic>

class Engine;
class Kit;
struct MidiSettings;

class ProgramMidi : public MidiPortControl {
public:
    // ready: the application controller's readiness, which gates the input callback.
    ProgramMidi(const Kit& kit, Engine& engine, const MidiSettings& settings, const std::atomic<bool>& ready);

    // GUI thread, before readiness begins and after it has ended: the knobs controllers move.
    void ShowKnobsIn(MidiKnobView* view) { m_knobs.Attach(view); }
    MidiPorts& Ports() { return m_ports; }

    void OpenPortsNamedInSettings() override;
    bool CloseInput() override;
    void SendLevel(int slot, double level) override { m_ports.SendLevel(slot, level); }
    void SendPan(int slot, double pan) override { m_ports.SendPan(slot, pan); }

private:
    // Read on the MIDI thread, attached on the GUI thread while input is gated off.
    class KnobSlot : public MidiKnobView {
    public:
        void Attach(MidiKnobView* view) { m_view.store(view, std::memory_order_release); }
        void ShowMasterKnob(int value) override {
            if (MidiKnobView* view = m_view.load(std::memory_order_acquire)) view->ShowMasterKnob(value);
        }
        void ShowLevelKnob(int slot, int value) override {
            if (MidiKnobView* view = m_view.load(std::memory_order_acquire)) view->ShowLevelKnob(slot, value);
        }
        void ShowPanKnob(int slot, int value) override {
            if (MidiKnobView* view = m_view.load(std::memory_order_acquire)) view->ShowPanKnob(slot, value);
        }

    private:
        std::atomic<MidiKnobView*> m_view{nullptr};
    };

    const MidiSettings& m_settings;
    WinmmMidiPorts m_system;
    KnobSlot m_knobs;
    EngineMidiTarget m_target;
    MidiPorts m_ports;
};
