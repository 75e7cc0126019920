#include "sequencer/SongPlayer.h"

#include <algorithm>

namespace {

// The shortest time between two onsets there is: the odd step of a pair swung by 75 % at 1/32
// and 300 BPM, half a step before the next pair (1102.5 / 2 frames).
constexpr int kShortestOnsetGap = kSongFrameRate * 60 / (kMaxTempoBpm * 8) / 2;

// Floor division and its remainder (0 <= remainder < denominator) for a start that moved back.
void Normalize(std::int64_t& frame, std::int64_t& fraction, std::int64_t denominator) {
    std::int64_t whole = fraction / denominator;
    fraction %= denominator;
    if (fraction < 0) {
        fraction += denominator;
        --whole;
    }
    frame += whole;
}

}  // namespace

// Audio thread.
void SongPlayer::SetSong(const Song& song) {
    if (!IsValidSong(song)) return;
    m_pendingSong = song;
    m_songPending = true;
    m_pendingTempo = song.tempoBpm;
    if (!m_playing) ApplyPending();
}

// Audio thread.
void SongPlayer::SetTempo(int tempoBpm) {
    m_pendingTempo = std::min(std::max(tempoBpm, kMinTempoBpm), kMaxTempoBpm);
    if (!m_playing) ApplyPending();
}

// Audio thread.
void SongPlayer::QueuePatternChange(int pattern) {
    const Song& latest = m_songPending ? m_pendingSong : m_song;
    if (pattern < 0 || pattern >= latest.patternCount) return;
    m_selected = pattern;
    if (m_playing) m_queued = pattern;
}

// Audio thread.
void SongPlayer::Start() {
    m_playing = false;
    ApplyPending();
    m_queued = -1;
    m_frame = 0;
    m_startFrame = 0;
    m_startFraction = 0;
    m_nextStep = 0;
    m_lastStep = 0;
    if (m_song.chainLength > 0) {
        m_chainEntry = 0;
        m_pattern = m_song.chain[0].pattern;
        m_repeatsLeft = m_song.chain[0].repeats;
    } else {
        m_chainEntry = -1;
        m_pattern = std::min(m_selected, m_song.patternCount - 1);
        m_repeatsLeft = 0;
    }
    m_playing = true;
    PublishPosition();
}

// Audio thread.
void SongPlayer::Stop() {
    m_playing = false;
    m_queued = -1;
    PublishPosition();
}

void SongPlayer::ApplyPending() {
    if (!m_songPending && m_pendingTempo < 0) return;
    const Pattern& before = m_song.patterns[static_cast<size_t>(m_pattern)];
    const std::int64_t oldDenominator = TimeDenominator(m_tempo);
    // The exact time of the next step, over the old denominator, from m_startFrame.
    const std::int64_t at = m_startFraction + StepTimeNumerator(before, m_tempo, std::min(m_nextStep, before.length));

    if (m_songPending) {
        m_song = m_pendingSong;
        m_songPending = false;
        if (m_queued >= m_song.patternCount) m_queued = -1;
        m_selected = std::min(m_selected, m_song.patternCount - 1);
        if (m_song.chainLength == 0) {
            m_chainEntry = -1;
        } else if (m_chainEntry >= m_song.chainLength) {
            m_chainEntry = m_song.chainLength - 1;  // the next pattern's end goes on with the first entry
            m_repeatsLeft = 1;
        } else if (m_chainEntry >= 0) {
            m_repeatsLeft = std::min(m_repeatsLeft, m_song.chain[static_cast<size_t>(m_chainEntry)].repeats);
        }
    }
    if (m_pendingTempo >= 0) m_tempo = m_pendingTempo;
    m_pendingTempo = -1;
    m_song.tempoBpm = m_tempo;

    if (m_pattern >= m_song.patternCount) {
        // The pattern is gone: the next one starts where its next step would have sounded.
        m_pattern = 0;
        m_nextStep = m_song.patterns[0].length;
    }
    const Pattern& after = m_song.patterns[static_cast<size_t>(m_pattern)];
    const std::int64_t newDenominator = TimeDenominator(m_tempo);
    // The same time over the new denominator (exact when the tempo stays), less the new time of
    // the step it is now, gives the start that keeps it.
    std::int64_t converted = at;
    if (newDenominator != oldDenominator) converted = NearestFrame(at * newDenominator, oldDenominator);
    m_startFraction = converted - StepTimeNumerator(after, m_tempo, std::min(m_nextStep, after.length));
    Normalize(m_startFrame, m_startFraction, newDenominator);
}

void SongPlayer::EndPattern() {
    const Pattern& ended = m_song.patterns[static_cast<size_t>(m_pattern)];
    m_startFraction += StepTimeNumerator(ended, m_tempo, ended.length);
    Normalize(m_startFrame, m_startFraction, TimeDenominator(m_tempo));
    m_nextStep = 0;
    if (m_queued >= 0) {
        m_pattern = m_queued;
        m_queued = -1;
        m_chainEntry = -1;
    } else if (m_chainEntry >= 0) {
        if (--m_repeatsLeft <= 0) {
            m_chainEntry = (m_chainEntry + 1) % m_song.chainLength;
            m_repeatsLeft = m_song.chain[static_cast<size_t>(m_chainEntry)].repeats;
        }
        m_pattern = m_song.chain[static_cast<size_t>(m_chainEntry)].pattern;
    }
}

void SongPlayer::PublishPosition() {
    const std::uint32_t word = (m_playing ? 1u << 31 : 0u) | static_cast<std::uint32_t>(m_chainEntry + 1) << 16 |
                               static_cast<std::uint32_t>(m_pattern) << 8 | static_cast<std::uint32_t>(m_lastStep);
    m_position.store(word, std::memory_order_relaxed);
}

// Audio thread, inside the render call: allocates nothing, takes no lock.
int SongPlayer::Render(int frames, EngineEvent* out, int capacity) {
    if (frames <= 0) return 0;
    const std::int64_t end = m_frame + frames;
    int count = 0;
    while (m_playing) {
        if (m_nextStep % 2 == 0 && (m_songPending || m_pendingTempo >= 0)) ApplyPending();
        const Pattern& pattern = m_song.patterns[static_cast<size_t>(m_pattern)];
        if (m_nextStep >= pattern.length) {
            EndPattern();
            continue;
        }
        const std::int64_t onset = m_startFrame + NearestFrame(m_startFraction + StepTimeNumerator(pattern, m_tempo, m_nextStep),
                                                               TimeDenominator(m_tempo));
        if (onset >= end) break;
        const int at = static_cast<int>(std::max<std::int64_t>(onset - m_frame, 0));
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const int velocity = StepVelocity(pattern, slot, m_nextStep);
            if (velocity > 0 && count < capacity) out[count++] = EngineEvent::NoteOnAt(at, slot, velocity);
        }
        m_lastStep = m_nextStep++;
        PublishPosition();
    }
    m_frame = end;
    return count;
}

SongPosition SongPlayer::Position() const {
    const std::uint32_t word = m_position.load(std::memory_order_relaxed);
    SongPosition position;
    position.playing = (word >> 31) != 0;
    position.chainEntry = static_cast<int>((word >> 16) & 0xFF) - 1;
    position.pattern = static_cast<int>((word >> 8) & 0xFF);
    position.step = static_cast<int>(word & 0xFF);
    return position;
}

long SongPlayer::PackedPosition() const {
    const SongPosition position = Position();
    if (!position.playing) return -1;
    return static_cast<long>(position.pattern) << 16 | position.step;
}

int SongPlayer::EventCapacityFor(int frames) {
    return (std::max(frames, 0) / kShortestOnsetGap + 2) * kSlotCount;
}
