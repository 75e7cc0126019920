// The pattern player: turns a song into the engine's timed note-on events at their exact
// frames (the rule in Song.h), block by block, inside the render call. It plays the chain (or,
// with an empty chain or after a pattern change, the selected pattern in a loop), honours mute
// and solo, and gives each sounding step of a slot's row as a note-on of that slot.
//
// Threads: one audio thread calls Start, Stop, QueuePatternChange, SetTempo, SetSong and
// Render (the program's audio thread, vandra-render's thread); Position may be read by any
// thread. Nothing here allocates, locks or waits.
#pragma once

#include "engine/EngineEvent.h"
#include "sequencer/Song.h"

#include <atomic>
#include <cstdint>

struct SongPosition {
    bool playing = false;
    int pattern = 0;     // the pattern playing
    int step = 0;        // the step last sounded in it
    int chainEntry = -1; // the chain entry playing, -1 when the selected pattern loops
};

class SongPlayer {
public:
    // Audio thread: the song to play (copied). While playing, the new song is heard from the next
    // pair of steps: the current pattern's timing goes on, and a pattern that has become shorter
    // ends there.
    void SetSong(const Song& song);
    const Song& CurrentSong() const { return m_song; }

    // Audio thread: plays from the start: the first chain entry, or the selected pattern when the
    // chain is empty, its step 0 at frame 0 of the next Render.
    void Start();
    // Audio thread: stops at once; Start plays from the start again.
    void Stop();
    // Audio thread: the pattern to play next. While playing, it starts at the end of the current
    // pattern and then loops (the chain is left until Start); while stopped, it is the pattern
    // Start plays when the chain is empty. A pattern outside the song is ignored.
    void QueuePatternChange(int pattern);
    // Audio thread: the tempo (limited to 40..300), heard from the next pair of steps.
    void SetTempo(int tempoBpm);

    // Audio thread: the note-ons of the next `frames` frames, in frame order, each with its frame
    // within the block (0..frames - 1), at most capacity of them (a step's notes beyond
    // capacity are dropped, time goes on). Returns the count written.
    int Render(int frames, EngineEvent* out, int capacity);

    // Any thread: where the player is (the last step sounded).
    SongPosition Position() const;
    // Any thread: the position packed for a window message's answer: pattern << 16 | step, or -1
    // when stopped.
    long PackedPosition() const;

    // The most note-ons one block of `frames` frames can hold (every slot on every step at the
    // shortest step there is), for sizing a caller's event buffer.
    static int EventCapacityFor(int frames);

private:
    void BeginPattern(int pattern, int chainEntry, int repeatLeft);
    void Reanchor();
    void AdvancePattern();
    std::int64_t NextStepFrame() const;

    Song m_song{};
    bool m_playing = false;
    int m_selected = 0;
    int m_queued = -1;
    int m_tempo = 120;
    int m_pendingTempo = -1;
    bool m_songChanged = false;
    // The pattern playing, its chain entry (-1: looping m_pattern) and repeats left of it.
    int m_pattern = 0;
    int m_chainEntry = -1;
    int m_repeatsLeft = 0;
    // The next step to sound and the exact time base it is measured from: anchor step (even)
    // sounded at m_anchorFrame + m_anchorFraction / denominator, with the tempo and the pattern's
    // resolution the base was set for.
    int m_nextStep = 0;
    int m_anchorStep = 0;
    std::int64_t m_anchorFrame = 0;
    std::int64_t m_anchorFraction = 0;
    int m_anchorTempo = 120;
    int m_anchorSpb = 4;
    int m_anchorSwing = 50;
    std::int64_t m_frame = 0;  // frames rendered since Start
    std::atomic<int> m_posPattern{0};
    std::atomic<int> m_posStep{0};
    std::atomic<int> m_posChainEntry{-1};
    std::atomic<bool> m_posPlaying{false};
};
