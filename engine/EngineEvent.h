// What a render call is told to do at a frame of its own: the timed events of the engine, and
// the lock-free queue through which control threads (pads, MIDI input, audition) hand events to
// the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

struct EngineEvent {
    enum Type : int { NoteOn, NoteOff, Level, Pan, Master, AllNotesOff };
    int frame = 0;  // offset within the render call; the queue's events act at frame 0
    Type type = NoteOn;
    int slot = 0;
    int velocity = 0;    // NoteOn: 0..127 (limited)
    double value = 0.0;  // Level, Pan, Master: 0..1 as the knobs give it
    // NoteOn from the queue: the slot's level (in value) and pan as they were when the note-on
    // was asked for, as a note played by a control thread has always taken them. A timed
    // note-on takes them from the slot at its frame.
    bool withMix = false;
    double pan = 0.5;

    static EngineEvent NoteOnAt(int frame, int slot, int velocity) { return {frame, NoteOn, slot, velocity, 0.0}; }
    static EngineEvent NoteOnWith(int slot, int velocity, double level, double pan) {
        return {0, NoteOn, slot, velocity, level, true, pan};
    }
    static EngineEvent NoteOffAt(int frame, int slot) { return {frame, NoteOff, slot, 0, 0.0}; }
    static EngineEvent LevelAt(int frame, int slot, double level) { return {frame, Level, slot, 0, level}; }
    static EngineEvent PanAt(int frame, int slot, double pan) { return {frame, Pan, slot, 0, pan}; }
    static EngineEvent MasterAt(int frame, double level) { return {frame, Master, 0, 0, level}; }
    static EngineEvent AllNotesOffAt(int frame) { return {frame, AllNotesOff, 0, 0, 0.0}; }
};

// A bounded queue of many producers and one consumer. Push and Pop take no lock and allocate
// nothing (the cells are allocated once, at construction); a push into a full queue fails.
// Each cell carries the turn at which it may next be written or read, so a producer claims a
// cell with one compare-and-swap and publishes it with one store.
class EngineEventQueue {
public:
    static constexpr size_t kCapacity = 4096;  // a power of two

    EngineEventQueue();
    EngineEventQueue(const EngineEventQueue&) = delete;
    EngineEventQueue& operator=(const EngineEventQueue&) = delete;

    // Any thread but the audio thread. False when the queue is full (the event is dropped).
    bool Push(const EngineEvent& event);
    // The audio thread only: the oldest event, or false when none is waiting.
    bool Pop(EngineEvent& event);

private:
    struct Cell {
        std::atomic<size_t> turn{0};
        EngineEvent event;
    };
    std::unique_ptr<Cell[]> m_cells;
    alignas(64) std::atomic<size_t> m_pushAt{0};
    alignas(64) size_t m_popAt = 0;  // audio thread only
};
