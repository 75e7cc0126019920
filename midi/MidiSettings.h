// The MIDI part of the settings. The port names belong to the GUI thread (dialogs, the settings
// file, opening ports). The channel, omni and note-off values are also read by the MIDI input
// callback while a dialog may write them, so each is a relaxed atomic: every value stands alone
// and needs no order with anything else.
#pragma once

#include <atomic>
#include <string>

struct MidiSettings {
    MidiSettings() = default;
    // Dialogs work on a copy and store it back on OK: values are copied one by one.
    MidiSettings(const MidiSettings& other)
        : m_in(other.m_in),
          m_out(other.m_out),
          m_inCh(other.m_inCh.load(std::memory_order_relaxed)),
          m_inOmni(other.m_inOmni.load(std::memory_order_relaxed)),
          m_noteOffEnable(other.m_noteOffEnable.load(std::memory_order_relaxed)) {}
    MidiSettings& operator=(const MidiSettings& other) {
        m_in = other.m_in;
        m_out = other.m_out;
        m_inCh.store(other.m_inCh.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_inOmni.store(other.m_inOmni.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_noteOffEnable.store(other.m_noteOffEnable.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    std::wstring m_in;   // product name of the input port; GUI thread
    std::wstring m_out;  // product name of the output port; GUI thread
    std::atomic<int> m_inCh{9};          // 0-based input channel
    std::atomic<int> m_inOmni{0};        // 1: notes of every channel are played
    std::atomic<int> m_noteOffEnable{0};  // 1: note-off releases the instrument's oldest note
};
