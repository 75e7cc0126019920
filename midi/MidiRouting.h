// What one short MIDI message does to the kit and the engine, and the control changes the main
// window's knobs report: the pure logic of MIDI, apart from the ports that carry it.
//
// Threads: RouteShortMessage runs on the MIDI input callback's thread (also offline, on the
// calling thread); it calls only what that thread may call (note-on and note-off, the level,
// pan and master setters, knob values with an invalidation). The rest is GUI-thread work.
#pragma once

#include <cstdint>
#include <vector>

class Engine;
class Kit;
struct MidiSettings;

// The knobs a controller moves; the running program redraws them by invalidation, which is
// safe from any thread. Values are 0..100.
class MidiKnobView {
public:
    virtual ~MidiKnobView() = default;
    virtual void ShowMasterKnob(int value) {}
    virtual void ShowLevelKnob(int slot, int value) {}
    virtual void ShowPanKnob(int slot, int value) {}
};

// What a routed message acts on. EngineMidiTarget is the program's (and the offline renderer's);
// tests record the calls.
class MidiTarget : public MidiKnobView {
public:
    // The lowest slot whose note number is note, or -1.
    virtual int SlotForNote(int note) const = 0;
    // Before a note: the capture, when it has a buffer, is cleared.
    virtual void ClearCapture() = 0;
    virtual void NoteOn(int slot, int velocity) = 0;
    virtual void NoteOff(int slot) = 0;
    virtual void StopAllNotes() = 0;
    virtual void SetMasterLevel(double level) = 0;
    virtual void SetInstrumentLevel(int slot, double level) = 0;
    virtual void SetInstrumentPan(int slot, double pan) = 0;
};

// The kit's note map and an engine's mixer and capture; the knobs go to `knobs`.
class EngineMidiTarget : public MidiTarget {
public:
    EngineMidiTarget(const Kit& kit, Engine& engine, MidiKnobView& knobs) : m_kit(kit), m_engine(engine), m_knobs(knobs) {}
    int SlotForNote(int note) const override;
    void ClearCapture() override;
    void NoteOn(int slot, int velocity) override;
    void NoteOff(int slot) override;
    void StopAllNotes() override;
    void SetMasterLevel(double level) override;
    void SetInstrumentLevel(int slot, double level) override;
    void SetInstrumentPan(int slot, double pan) override;
    void ShowMasterKnob(int value) override { m_knobs.ShowMasterKnob(value); }
    void ShowLevelKnob(int slot, int value) override { m_knobs.ShowLevelKnob(slot, value); }
    void ShowPanKnob(int slot, int value) override { m_knobs.ShowPanKnob(slot, value); }

private:
    const Kit& m_kit;
    Engine& m_engine;
    MidiKnobView& m_knobs;
};

namespace midi {
constexpr int kMasterController = 7;
constexpr int kFirstPanController = 75;    // 75..90: pan of instruments 0..15
constexpr int kFirstLevelController = 91;  // 91..106: level of instruments 0..15
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
}  // namespace midi

// Routes the short message packed as a winmm input callback delivers it (status in bits 0..7,
// first data byte in bits 8..15, second in bits 16..23). System messages, other channels (unless
// omni), unknown controllers and the other kinds of message are ignored; so is a message whose
// data bytes have their top bit set, which no device may send. Controllers 120 and 123 stop
// every note, so that a note that holds its sustain can always be silenced.
void RouteShortMessage(std::uint32_t message, const MidiSettings& settings, MidiTarget& target);

// Controller value 0..127 to a pan: below 64 value / 128, 64 the centre, above value / 127.
double PanFromControllerValue(int value);
// A level or pan 0..1 as a controller value, the inverse of the input mapping, limited to 0..127
// (levels and pans from kit files or other senders may lie outside 0..1).
int LevelControllerValue(double level);
int PanControllerValue(double pan);
// GUI thread: the control changes that report controller = value on the output port: one on the
// input channel, or sixteen (channels 1 to 16 in order) in omni mode.
std::vector<std::uint32_t> ControlChangeMessages(int controller, int value, const MidiSettings& settings);
