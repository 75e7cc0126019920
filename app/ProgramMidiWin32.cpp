#include "app/ProgramMidiWin32.h"

#include "midi/MidiSettings.h"
#include "model/Diagnostics.h"

ProgramMidi::ProgramMidi(const Kit& kit, Engine& engine, const MidiSettings& settings, const std::atomic<bool>& ready)
    : m_settings(settings), m_target(kit, engine, m_knobs), m_ports(m_system, settings, m_target, ready) {}

void ProgramMidi::OpenPortsNamedInSettings() {
    // A saved port that is missing or busy stays closed without a word: the program still plays
    // from its pads, and the Device dialog shows what is there.
    if (!m_ports.OpenInputByName(m_settings.m_in) && !m_settings.m_in.empty())
        DebugTrace("MIDI input \"%s\" not opened\n", NarrowForTrace(m_settings.m_in).c_str());
    if (!m_ports.OpenOutputByName(m_settings.m_out) && !m_settings.m_out.empty())
        DebugTrace("MIDI output \"%s\" not opened\n", NarrowForTrace(m_settings.m_out).c_str());
}

bool ProgramMidi::CloseInput() {
    if (m_ports.CloseInput()) return true;
    DebugTrace("MIDI input callback still running after the port closed\n");
    return false;
}
