#include "sequencer/SongLink.h"

#include "engine/KitMixer.h"
#include "sequencer/SongPayload.h"

#include <algorithm>
#include <string>

SongMailbox::SongMailbox() : m_songs(std::make_unique<Song[]>(3)) {}

// Writing thread.
void SongMailbox::Publish(const Song& song) {
    m_songs[m_writing] = song;
    // The finished buffer becomes the newest; the one it replaces (not read, or read before the
    // last Take handed its own back) is the next to write.
    const unsigned previous = m_newest.exchange(m_writing | kFresh, std::memory_order_acq_rel);
    m_writing = previous & 3;
}

// Reading thread: no allocation, no wait.
const Song* SongMailbox::Take() {
    if ((m_newest.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
    const unsigned newest = m_newest.exchange(m_reading, std::memory_order_acq_rel);
    m_reading = newest & 3;
    return &m_songs[m_reading];
}

// Sending thread.
bool TransportQueue::Push(TransportCommand command) {
    const unsigned written = m_written.load(std::memory_order_relaxed);
    if (written - m_read.load(std::memory_order_acquire) >= kCapacity) return false;
    m_ring[written % kCapacity] = command;
    m_written.store(written + 1, std::memory_order_release);
    return true;
}

// Audio thread: no allocation, no wait.
bool TransportQueue::Pop(TransportCommand& command) {
    const unsigned read = m_read.load(std::memory_order_relaxed);
    if (read == m_written.load(std::memory_order_acquire)) return false;
    command = m_ring[read % kCapacity];
    m_read.store(read + 1, std::memory_order_release);
    return true;
}

SongLink::SongLink(KitMixer& mixer)
    : m_mixer(mixer), m_events(static_cast<size_t>(SongPlayer::EventCapacityFor(kMaxRenderFrames))) {}

// GUI thread.
bool SongLink::TakePayload(std::uint64_t tag, const void* data, std::size_t size) {
    if (tag != kSongPayloadTag) return false;
    Song song;
    std::string error;
    if (!DecodeSongPayload(data, size, song, error)) {
        ++m_refused;
        return false;
    }
    m_songs.Publish(song);
    m_patternCount = song.patternCount;
    ++m_taken;
    return true;
}

// GUI thread.
long SongLink::OnMessage(unsigned message, std::uintptr_t wParam, bool& handled) {
    handled = true;
    // A wParam that does not fit an int is out of every range.
    const int value = wParam <= 100000 ? static_cast<int>(wParam) : -1;
    switch (message) {
    case kSequencerPlay: return Play() ? kSequencerAccepted : 0;
    case kSequencerStop: return Stop() ? kSequencerAccepted : 0;
    case kSequencerChangePattern: return ChangePattern(value) ? kSequencerAccepted : 0;
    case kSequencerTempo: return SetTempo(value) ? kSequencerAccepted : 0;
    case kSequencerPosition: return PackedPosition();
    default: handled = false; return 0;
    }
}

bool SongLink::Play() { return m_transport.Push({TransportCommand::Play, 0}); }
bool SongLink::Stop() { return m_transport.Push({TransportCommand::Stop, 0}); }

bool SongLink::ChangePattern(int pattern) {
    if (pattern < 0 || pattern >= m_patternCount) return false;
    return m_transport.Push({TransportCommand::ChangePattern, pattern});
}

bool SongLink::SetTempo(int tempoBpm) {
    if (tempoBpm < kMinTempoBpm || tempoBpm > kMaxTempoBpm) return false;
    return m_transport.Push({TransportCommand::Tempo, tempoBpm});
}

// Audio thread (the render thread of DirectSound or WASAPI, or the ASIO driver's): the program's
// render call. Allocates nothing, takes no lock.
int SongLink::Render(void* context, std::int16_t* destination, int frames) {
    return context ? static_cast<SongLink*>(context)->RenderFrames(destination, frames) : 0;
}

// Audio thread.
int SongLink::RenderFrames(std::int16_t* destination, int frames) {
    if (const Song* song = m_songs.Take()) m_player.SetSong(*song);
    TransportCommand command;
    while (m_transport.Pop(command)) {
        switch (command.kind) {
        case TransportCommand::Play: m_player.Start(); break;
        case TransportCommand::Stop: m_player.Stop(); break;
        case TransportCommand::ChangePattern: m_player.QueuePatternChange(command.value); break;
        case TransportCommand::Tempo: m_player.SetTempo(command.value); break;
        }
    }
    int written = 0;
    while (written < frames) {
        const int part = std::min(frames - written, kMaxRenderFrames);
        const int count = m_player.Render(part, m_events.data(), static_cast<int>(m_events.size()));
        const int done = m_mixer.Render(destination + 2 * static_cast<std::ptrdiff_t>(written), part, m_events.data(), count);
        if (done <= 0) break;
        written += done;
    }
    return written;
}
