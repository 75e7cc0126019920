/*
 * Checks the exported MIDI file against the live player, and its raw bytes against hand-written
 * ones. One song goes both ways: rendered block by block into a list of notes, and exported, read
 * back and turned into the same kind of list. The two lists are then compared, exactly or within
 * one frame depending on the tempo.
 */
#include "midi/MidiFile.h"
#include "model/Kit.h"
#include "sequencer/MidiFileExport.h"
#include "sequencer/SongPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

using Note = std::tuple<std::int64_t, int, int>;  // frame, slot, velocity

// Renders one pass of the song. The last block is cut to end with the pass, because the player
// would go on into the next one: a pass of 2500 frames is rendered as 1024, 1024 and 452.
std::vector<Note> PlayerNotes(const Song& song) {
    SongPlayer player;
    player.SetSong(song);
    player.Start();
    // Sized for the fullest block there can be, since Render drops the notes that do not fit.
    std::vector<EngineEvent> events(static_cast<size_t>(SongPlayer::EventCapacityFor(1024)));
    std::vector<Note> notes;
    const std::int64_t end = OnePassFrames(song);
    for (std::int64_t at = 0; at < end; at += 1024) {
        const int frames = static_cast<int>(std::min<std::int64_t>(1024, end - at));
        const int count = player.Render(frames, events.data(), static_cast<int>(events.size()));
        // Event frames count from the start of their block, so the block's own start is added.
        for (int i = 0; i < count; ++i) notes.emplace_back(at + events[i].frame, events[i].slot, events[i].velocity);
    }
    return notes;
}

// The note-ons of the file as the engine's reader gives them, with the slot whose note each is.
std::vector<Note> FileNotes(const std::vector<std::uint8_t>& file, const std::array<int, kSlotCount>& noteMap) {
    std::vector<TimedMidiMessage> messages;
    MidiFileError error;
    EXPECT_TRUE(ReadMidiFile(file.data(), file.size(), kSongFrameRate, messages, error)) << error.text;
    std::vector<Note> notes;
    for (const TimedMidiMessage& m : messages) {
        const int status = m.message & 0xFF, note = (m.message >> 8) & 0x7F, velocity = (m.message >> 16) & 0x7F;
        EXPECT_TRUE(status == 0x99 || status == 0x89) << status;  // channel 10 only
        // A note-on with velocity 0 means note-off in MIDI. Ends of notes have their channel
        // checked above but are not compared with the player.
        if (status != 0x99 || velocity == 0) continue;
        // The first slot with the note wins. A note that no slot has keeps -1, which matches no
        // note of the player and so fails the comparison.
        int slot = -1;
        for (int s = 0; s < kSlotCount; ++s)
            if (noteMap[static_cast<size_t>(s)] == note && slot < 0) slot = s;
        notes.emplace_back(m.frame, slot, velocity);
    }
    return notes;
}

// A song whose three patterns differ in resolution, swing and length, with a chain that is out of
// pattern order and repeats entries. One pass sounds pattern 1 twice (2 x 16 notes), pattern 0
// once (21) and pattern 2 three times (3 x 9), 80 notes in all.
Song ChainSong(int bpm) {
    Song song;
    song.tempoBpm = bpm;
    song.patternCount = 3;
    const StepResolution resolutions[] = {StepResolution::Sixteenth, StepResolution::SixteenthTriplet,
                                          StepResolution::ThirtySecond};
    const int swings[] = {66, 57, 75};
    const int lengths[] = {16, 12, 7};
    for (int p = 0; p < 3; ++p) {
        Pattern& pattern = song.patterns[static_cast<size_t>(p)];
        pattern.resolution = resolutions[p];
        pattern.swingPercent = swings[p];
        pattern.length = lengths[p];
        for (int n = 0; n < pattern.length; ++n) {
            // Each pattern uses a row of its own and a velocity that rises with the step, so a
            // note from a wrong pattern or step shows up in the comparison.
            pattern.velocity[static_cast<size_t>(p)][static_cast<size_t>(n)] = static_cast<std::uint8_t>(40 + n);
            if (n % 4 == 0) pattern.velocity[10][static_cast<size_t>(n)] = 127;
        }
        pattern.velocity[5][1] = 99;
        pattern.mute[5] = p == 2;  // a muted row is not exported
    }
    song.chainLength = 3;
    song.chain[0] = {1, 2};
    song.chain[1] = {0, 1};
    song.chain[2] = {2, 3};
    return song;
}

TEST(MidiFileExport, TheFileSoundsAtTheFramesThePlayerGivesForWholeMicrosecondTempos) {
    Kit kit;
    std::array<int, kSlotCount> noteMap{};
    for (int s = 0; s < kSlotCount; ++s) noteMap[static_cast<size_t>(s)] = kit.m_slots[static_cast<size_t>(s)].note.load();
    // 60000000 / BPM microseconds a quarter is whole for these tempos.
    for (int bpm : {40, 96, 100, 120, 125, 160, 300}) {
        SCOPED_TRACE(bpm);
        const Song song = ChainSong(bpm);
        const std::vector<Note> player = PlayerNotes(song);
        // Keeps the comparison from passing on two empty or nearly empty lists.
        ASSERT_GT(player.size(), 40u);
        EXPECT_EQ(FileNotes(ExportSongMidi(song, kit), noteMap), player);
    }
}

// At these tempos the microseconds a quarter are not whole (60000000 / 70 is 857142.86), so the
// file's tempo is rounded and its times may differ from the player's by one frame; slots and
// velocities must still agree.
TEST(MidiFileExport, OtherTemposStayWithinAFrameOverAPass) {
    std::array<int, kSlotCount> noteMap{};
    // Consecutive notes give each slot its own, so FileNotes can tell the slots apart.
    for (int s = 0; s < kSlotCount; ++s) noteMap[static_cast<size_t>(s)] = 60 + s;
    for (int bpm : {70, 133, 140, 299}) {
        SCOPED_TRACE(bpm);
        const Song song = ChainSong(bpm);
        const std::vector<Note> player = PlayerNotes(song), file = FileNotes(ExportSongMidi(song, noteMap), noteMap);
        ASSERT_EQ(file.size(), player.size());
        for (size_t i = 0; i < file.size(); ++i) {
            EXPECT_LE(std::llabs(std::get<0>(file[i]) - std::get<0>(player[i])), 1) << i;
            EXPECT_EQ(std::get<1>(file[i]), std::get<1>(player[i]));
            EXPECT_EQ(std::get<2>(file[i]), std::get<2>(player[i]));
        }
    }
}

TEST(MidiFileExport, TheFileIsFormatOneWithATempoTrackAndItsNotesEndHalfAStepLater) {
    Song song;
    song.tempoBpm = 120;
    song.patterns[0].length = 2;
    song.patterns[0].velocity[0][0] = 100;
    std::array<int, kSlotCount> noteMap{};
    noteMap[0] = 36;
    const std::vector<std::uint8_t> file = ExportSongMidi(song, noteMap);
    // Chunk length 6, format 1, two tracks and 0x04B0 = 1200 ticks a quarter, which makes a 1/16
    // step 300 ticks.
    const std::vector<std::uint8_t> header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x04, 0xB0};
    ASSERT_GT(file.size(), header.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 14), header);
    // The tempo track: 500000 microseconds a quarter.
    const std::vector<std::uint8_t> tempo = {'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 14, file.begin() + 29), tempo);
    // The notes' track ends with the note and its end 150 ticks (half a 1/16 step) later.
    const std::vector<std::uint8_t> tail = {0x00, 0x99, 36, 100, 0x81, 0x16, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The two bytes 0x81 0x16 are a variable-length number: 1 x 128 + 22 = 150 ticks.
    EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 13, file.end()), tail);
}

}  // namespace
