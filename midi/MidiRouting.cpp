/*
 * Translates between packed MIDI messages and the drum engine in both directions. Incoming
 * messages are filtered by status, data bytes and channel, then become note, level, pan or stop
 * calls on a target, whose engine-backed version passes them to the kit's note map and the mixer.
 * A controller sets the sound first and then its on-screen knob. In the other direction, knob
 * positions become controller values and then control change messages; both directions read the
 * same channel and omni settings.
 */
#include "midi/MidiRouting.h"

#include "engine/Engine.h"
#include "midi/MidiSettings.h"
#include "model/EngineDimensions.h"
#include "model/Kit.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsOmni(const MidiSettings& settings) { return settings.m_inOmni.load(std::memory_order_relaxed) != 0; }

// Truncates, so a level controller at 64 gives 64 / 127 = 0.5039 and shows as 50.
int KnobValue(double fraction) { return static_cast<int>(fraction * 100.0); }

int LimitDataByte(double value) {
    if (!(value > 0.0)) return 0;  // also NaN
    // The upper limit is tested before the cast, because converting a double too large for int is
    // undefined.
    return value >= 127.0 ? 127 : static_cast<int>(value);
}

void RouteController(int controller, int value, MidiTarget& target) {
    if (controller == midi::kMasterController) {
        target.SetMasterLevel(value / 127.0);
        target.ShowMasterKnob(KnobValue(value / 127.0));
    } else if (controller >= midi::kFirstLevelController && controller < midi::kFirstLevelController + kSlotCount) {
        const int slot = controller - midi::kFirstLevelController;
        target.SetInstrumentLevel(slot, value / 127.0);
        target.ShowLevelKnob(slot, KnobValue(value / 127.0));
    } else if (controller >= midi::kFirstPanController && controller < midi::kFirstPanController + kSlotCount) {
        const int slot = controller - midi::kFirstPanController;
        const double pan = PanFromControllerValue(value);
        target.SetInstrumentPan(slot, pan);
        target.ShowPanKnob(slot, KnobValue(pan));
    } else if (controller == midi::kAllSoundOff || controller == midi::kAllNotesOff) {
        target.StopAllNotes();
    }
}

}  // namespace

// MIDI input thread.
void RouteShortMessage(std::uint32_t message, const MidiSettings& settings, MidiTarget& target) {
    const int status = static_cast<int>(message & 0xFF);
    // For example 0x00642399 splits into status 0x99 (note-on, channel 9 counted from 0), note 35
    // and velocity 100.
    const int d1 = static_cast<int>((message >> 8) & 0xFF);
    const int d2 = static_cast<int>((message >> 16) & 0xFF);
    if (status >= 0xF0 || status < 0x80) return;
    if ((d1 | d2) & 0x80) return;
    if (!IsOmni(settings) && (status & 0x0F) != settings.m_inCh.load(std::memory_order_relaxed)) return;
    const int kind = status >> 4;
    // A note-on with velocity 0 fails this test and is handled as a note-off below.
    if (kind == 0x9 && d2 > 0) {
        const int slot = target.SlotForNote(d1);
        // A note without a slot returns here, so it leaves the capture untouched.
        if (slot < 0) return;
        target.ClearCapture();
        target.NoteOn(slot, d2);
    } else if (kind == 0x9 || kind == 0x8) {
        if (settings.m_noteOffEnable.load(std::memory_order_relaxed) == 0) return;
        const int slot = target.SlotForNote(d1);
        if (slot >= 0) target.NoteOff(slot);
    } else if (kind == 0xB) {
        RouteController(d1, d2, target);
    }
}

int EngineMidiTarget::SlotForNote(int note) const { return m_kit.SlotForNote(note); }

void EngineMidiTarget::ClearCapture() {
    WaveCapture& capture = m_engine.Capture();
    if (capture.Length() > 0) capture.Clear();
}

void EngineMidiTarget::NoteOn(int slot, int velocity) { m_engine.Mixer().NoteOn(slot, velocity); }
void EngineMidiTarget::NoteOff(int slot) { m_engine.Mixer().NoteOff(slot); }
void EngineMidiTarget::StopAllNotes() { m_engine.Mixer().StopAllNotes(); }
void EngineMidiTarget::SetMasterLevel(double level) { m_engine.Mixer().SetMasterLevel(level); }
void EngineMidiTarget::SetInstrumentLevel(int slot, double level) { m_engine.Mixer().SetInstrumentLevel(slot, level); }
void EngineMidiTarget::SetInstrumentPan(int slot, double pan) { m_engine.Mixer().SetInstrumentPan(slot, pan); }

double PanFromControllerValue(int value) {
    if (value < 64) return value / 128.0;
    if (value == 64) return 0.5;
    return value / 127.0;
}

int LevelControllerValue(double level) { return LimitDataByte(level * 127.0); }

// The factor changes at the centre as in PanFromControllerValue: 0.5 x 128 gives 64, where 0.5 x
// 127 = 63.5 would truncate to 63.
int PanControllerValue(double pan) { return LimitDataByte(pan <= 0.5 ? pan * 128.0 : pan * 127.0); }

std::vector<std::uint32_t> ControlChangeMessages(int controller, int value, const MidiSettings& settings) {
    const auto pack = [&](int channel) {
        // Controller 91 with value 100 on channel 9 packs to 0x00645BB9.
        return static_cast<std::uint32_t>(0xB0 | channel) | (static_cast<std::uint32_t>(controller & 0x7F) << 8) |
               (static_cast<std::uint32_t>(std::clamp(value, 0, 127)) << 16);
    };
    std::vector<std::uint32_t> messages;
    if (IsOmni(settings)) {
        for (int channel = 0; channel < 16; ++channel) messages.push_back(pack(channel));
    } else {
        const int channel = settings.m_inCh.load(std::memory_order_relaxed);
        // A channel outside 0..15 yields an empty list; ORed into the status, 16 would vanish into
        // 0xB0 and address channel 0.
        if (channel >= 0 && channel < 16) messages.push_back(pack(channel));
    }
    return messages;
}
