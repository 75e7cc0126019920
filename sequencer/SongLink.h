// The running program's side of VandraEdit's link: the songs and transport commands that arrive
// as window messages on the GUI thread, handed to the pattern player on the audio thread without
// a lock, and the render source that plays the player's notes inside the kit mixer's render
// call, as the engine's timed events of that call. The program is the clock: the player counts
// the frames it renders, and the GUI thread answers position queries from what it last sounded.
//
// Threads: construction and destruction on the GUI thread while no audio thread runs; the
// message side (TakePayload, OnMessage and the transport calls) on the GUI thread only; Render
// on the one audio thread. Nothing the audio thread calls allocates, locks or waits.
#pragma once

#include "engine/EngineEvent.h"
#include "sequencer/SequencerMessages.h"
#include "sequencer/SongPlayer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KitMixer;

// The newest of the songs one thread writes, for one other thread to read: three buffers, one
// being written, one being read and one holding the newest finished song, swapped by one atomic
// exchange on each side. Neither side ever waits.
class SongMailbox {
public:
    SongMailbox();
    // Writing thread: the song becomes the newest.
    void Publish(const Song& song);
    // Reading thread: the newest song published since the last Take, or nullptr when none was.
    // The song stays valid until the next Take.
    const Song* Take();

private:
    static constexpr unsigned kFresh = 4;  // beside the buffer's index: not read yet
    std::unique_ptr<Song[]> m_songs;
    std::atomic<unsigned> m_newest{0};
    unsigned m_writing = 1;  // writing thread only
    unsigned m_reading = 2;  // reading thread only
};

// Transport commands from one thread to the audio thread, in order; a bounded ring of its own.
struct TransportCommand {
    enum Kind : int { Play, Stop, ChangePattern, Tempo };
    Kind kind = Play;
    int value = 0;
};

class TransportQueue {
public:
    static constexpr unsigned kCapacity = 64;  // a power of two
    // Sending thread: false when the ring is full (the command is dropped).
    bool Push(TransportCommand command);
    // Audio thread: the oldest command, or false when none waits.
    bool Pop(TransportCommand& command);

private:
    TransportCommand m_ring[kCapacity];
    std::atomic<unsigned> m_written{0};
    std::atomic<unsigned> m_read{0};
};

class SongLink {
public:
    // GUI thread, at start-up: the mixer whose render call plays the songs; allocates the
    // song buffers and the event buffer of the largest render call.
    explicit SongLink(KitMixer& mixer);
    SongLink(const SongLink&) = delete;
    SongLink& operator=(const SongLink&) = delete;

    // GUI thread: a WM_COPYDATA's tag and bytes. A song payload (tag kSongPayloadTag) whose every
    // byte is right becomes the song the player plays from its next pair of steps; true. Any
    // other tag, or a payload with anything wrong, changes nothing; false.
    bool TakePayload(std::uint64_t tag, const void* data, std::size_t size);
    // GUI thread: a private message of SequencerMessages.h. handled tells whether it is one;
    // the answer is the message's return value (kSequencerAccepted or 0, or the position).
    long OnMessage(unsigned message, std::uintptr_t wParam, bool& handled);

    // GUI thread: the transport, as the messages ask for it. False when refused (a value out of
    // range) or when the audio thread has not yet taken the commands before.
    bool Play();
    bool Stop();
    bool ChangePattern(int pattern);
    bool SetTempo(int tempoBpm);
    // Any thread.
    SongPosition Position() const { return m_player.Position(); }
    long PackedPosition() const { return m_player.PackedPosition(); }
    // GUI thread: how many payloads were taken and refused so far.
    int PayloadsTaken() const { return m_taken; }
    int PayloadsRefused() const { return m_refused; }

    // Audio thread: the render source of the program (StagingBuffer's RenderSource): the
    // player's note-ons of the next frames, then the mixer's render call with them as its timed
    // events. context is the SongLink.
    static int Render(void* context, std::int16_t* destination, int frames);

private:
    int RenderFrames(std::int16_t* destination, int frames);

    KitMixer& m_mixer;
    SongMailbox m_songs;
    TransportQueue m_transport;
    SongPlayer m_player;             // audio thread, but for its position
    std::vector<EngineEvent> m_events;  // audio thread; sized at construction
    int m_patternCount = 1;          // GUI thread: of the song last taken
    int m_taken = 0, m_refused = 0;  // GUI thread
};
