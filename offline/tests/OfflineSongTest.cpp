// A song rendered by the pattern player, and the same song exported as a Standard MIDI File and
// rendered through the MIDI-file path: the factory kit, seeded, plays both, and the hits start
// on the same frames. (The sounds are not the same sample for sample: instruments with noise
// draw it per render call, and the MIDI-file path splits its calls at the messages.)
#include "offline/OfflineRender.h"
#include "sequencer/MidiFileExport.h"
#include "sequencer/Song.h"
#include "sequencer/SongPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::wstring kFactoryKit = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/default.allprm";

Song GrooveSong(int bpm) {
    Song song;
    song.tempoBpm = bpm;
    song.patternCount = 2;
    Pattern& a = song.patterns[0];
    a.swingPercent = 62;
    for (int n = 0; n < 16; ++n) {
        if (n % 4 == 0) a.velocity[0][static_cast<size_t>(n)] = 120;      // kick on the beats
        if (n % 8 == 4) a.velocity[2][static_cast<size_t>(n)] = 110;      // low tom on 2 and 4
        a.velocity[3][static_cast<size_t>(n)] = static_cast<std::uint8_t>(n % 2 ? 60 : 90);  // toms
    }
    Pattern& b = song.patterns[1];
    b.length = 12;
    b.resolution = StepResolution::SixteenthTriplet;
    for (int n = 0; n < 12; n += 3) b.velocity[static_cast<size_t>(2 + n / 3)][static_cast<size_t>(n)] = 100;  // toms
    song.chainLength = 2;
    song.chain[0] = {0, 2};
    song.chain[1] = {1, 1};
    return song;
}

struct Renders {
    std::vector<std::int16_t> song, midi;
};

Renders RenderBoth(const Song& song, int blockFrames) {
    Renders out;
    OfflineRenderer bySong(11), byMidi(11);
    std::vector<std::wstring> messages;
    EXPECT_TRUE(bySong.LoadKitFile(kFactoryKit, messages));
    EXPECT_TRUE(byMidi.LoadKitFile(kFactoryKit, messages));
    SongPlayback playback;
    playback.blockFrames = blockFrames;
    out.song = bySong.RenderSongPcm16(song, playback);
    const std::vector<std::uint8_t> file = ExportSongMidi(song, byMidi.GetKit());
    std::vector<TimedMidiMessage> timed;
    MidiFileError error;
    EXPECT_TRUE(ReadMidiFile(file.data(), file.size(), kEngineRate, timed, error)) << error.text;
    MidiFilePlayback midi;  // channel 10, note-offs ignored, as vandra-render --midi plays
    midi.blockFrames = blockFrames;
    out.midi = byMidi.RenderMidiPcm16(timed, midi);
    return out;
}

// The frames of the note-ons one pass of the song gives.
std::vector<std::int64_t> PlayerFrames(const Song& song) {
    SongPlayer player;
    player.SetSong(song);
    player.Start();
    std::vector<EngineEvent> events(static_cast<size_t>(SongPlayer::EventCapacityFor(512)));
    std::vector<std::int64_t> frames;
    for (std::int64_t at = 0; at < OnePassFrames(song); at += 512) {
        const int count = player.Render(512, events.data(), static_cast<int>(events.size()));
        for (int i = 0; i < count; ++i) frames.push_back(at + events[i].frame);
    }
    return frames;
}

// Where hits start: the first frame of each stretch of sound (left |x| >= level) that follows
// at least `quiet` frames below level.
std::vector<std::int64_t> Onsets(const std::vector<std::int16_t>& pcm, int level, int quiet) {
    std::vector<std::int64_t> onsets;
    std::int64_t calm = quiet;
    for (std::int64_t f = 0; 2 * f < static_cast<std::int64_t>(pcm.size()); ++f) {
        const bool loud = std::abs(pcm[static_cast<size_t>(2 * f)]) >= level;
        if (loud && calm >= quiet) onsets.push_back(f);
        calm = loud ? 0 : calm + 1;
    }
    return onsets;
}

TEST(OfflineSong, TheExportedMidiFileRendersToTheSameOnsets) {
    struct Case {
        int slot, bpm, block;
    };
    // The kick, a low tom on the off-beats, and the mid tom on every swung step and the triplets.
    for (const Case& c : {Case{0, 60, 128}, Case{2, 100, 1000}, Case{3, 100, 128}, Case{3, 60, 1000}}) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << ", " << c.bpm << " BPM, calls of " << c.block);
        Song song = GrooveSong(c.bpm);
        song.patterns[0].solo[static_cast<size_t>(c.slot)] = true;
        song.patterns[1].solo[static_cast<size_t>(c.slot)] = true;
        const Renders r = RenderBoth(song, c.block);
        const std::vector<std::int64_t> bySong = Onsets(r.song, 300, 400), byMidi = Onsets(r.midi, 300, 400);
        EXPECT_GE(bySong.size(), 5u);
        EXPECT_EQ(bySong, byMidi);
        // Each starts within its attack after a note the player gave.
        const std::vector<std::int64_t> notes = PlayerFrames(song);
        for (std::int64_t onset : bySong) {
            const auto after = std::upper_bound(notes.begin(), notes.end(), onset);
            ASSERT_NE(after, notes.begin()) << onset;
            EXPECT_LE(onset - *(after - 1), 64) << onset;
        }
    }
}

TEST(OfflineSong, AnInvalidSongRendersNothingAndTheTailEndsTheSound) {
    OfflineRenderer renderer(3);
    Song bad = GrooveSong(120);
    bad.tempoBpm = 20;
    EXPECT_TRUE(renderer.RenderSongPcm16(bad, SongPlayback{}).empty());
    SongPlayback shortTail;
    shortTail.tailFrames = 100;
    const Song song = GrooveSong(120);
    const std::vector<std::int16_t> pcm = renderer.RenderSongPcm16(song, shortTail);
    EXPECT_LE(static_cast<std::int64_t>(pcm.size()) / 2, OnePassFrames(song) + 100);
    EXPECT_GE(static_cast<std::int64_t>(pcm.size()) / 2, OnePassFrames(song));
    EXPECT_EQ(LongestSongPlayback(song, 100), OnePassFrames(song) + 100);

    // Cancelled from another thread: it stops at the next render call with what it has.
    std::atomic<bool> cancel{false};
    SongPlayback cancelled;
    cancelled.cancel = &cancel;
    std::int64_t calls = 0;
    const std::vector<std::int16_t> part = renderer.RenderSongPcm16(song, cancelled, [&](std::int64_t done, std::int64_t) {
        if (++calls == 2) cancel.store(true);
        EXPECT_LE(done, 3 * kEngineRate);
    });
    EXPECT_GE(part.size() / 2, 2u * kEngineRate);
    EXPECT_LT(part.size() / 2, 2u * kEngineRate + 128);
}

}  // namespace
