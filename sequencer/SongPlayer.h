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
    // Takes the song and tempo waiting, keeping the time of the next step (an even one, or the
    // end of the pattern when the new song's pattern is shorter).
    void ApplyPending();
    // The pattern has played out: its end becomes the next one's start, chosen by the queued
    // change, the chain or the loop.
    void EndPattern();
    void PublishPosition();

    Song m_song{};
    Song m_pendingSong{};
    bool m_songPending = false;
    int m_pendingTempo = -1;
    bool m_playing = false;
    int m_tempo = 120;
    int m_selected = 0;
    int m_queued = -1;
    // The pattern playing, its chain entry (-1: m_pattern loops) and the repeats of it left.
    int m_pattern = 0;
    int m_chainEntry = -1;
    int m_repeatsLeft = 0;
    // The next step to sound. The pattern's start is the exact time m_startFrame +
    // m_startFraction / TimeDenominator(m_tempo), 0 <= m_startFraction < the denominator; after
    // a change of tempo or song it is the start from which the steps still to come keep their
    // times.
    int m_nextStep = 0;
    int m_lastStep = 0;
    std::int64_t m_startFrame = 0;
    std::int64_t m_startFraction = 0;
    std::int64_t m_frame = 0;  // frames rendered since Start
    // What Position gives, in one word so a reader never sees half of a change: playing in bit
    // 31, chain entry + 1 in bits 16..23, pattern in bits 8..15, step in bits 0..7.
    std::atomic<std::uint32_t> m_position{0};
};
