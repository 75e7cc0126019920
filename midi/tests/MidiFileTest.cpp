/*
 * Feeds MIDI files built byte by byte to ReadMidiFile and compares the outcome with values worked
 * out by hand. Good files sit in a table with the frame and packed message expected of each event;
 * damaged ones sit in a table with the exact error text and byte offset. A last test cuts and
 * alters one good file to check that reading stays inside the buffer. Offsets count from the start
 * of the whole file, chunk headers included.
 */
#include "midi/MidiFile.h"

#include "midi/tests/MidiFileBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace midifile;

namespace {

// The expected frames hold for this rate only; another rate means working them out again.
constexpr int kRate = 44100;

// The message is packed with the status in the lowest byte and the data bytes above it: 0x642499
// is status 0x99, note 0x24, velocity 0x64. A two-byte message such as 0x05C9 leaves the third
// byte 0.
struct Timed {
    std::int64_t frame;
    std::uint32_t message;
};

struct GoodCase {
    const char* name;
    Bytes file;
    std::vector<Timed> expected;  // frames worked out by hand in the comments
};

// Delta time 0, then meta event 0x2F with length 0, which closes a track.
Bytes EndOfTrack() { return {0x00, 0xFF, 0x2F, 0x00}; }

// Joins the parts in order, so that each event can stand in its own braces, delta time first.
Bytes Events(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) Append(bytes, part);
    return bytes;
}

// Deltas add up in ticks and only the sum becomes a frame. In the last case the deltas 1, 4 and
// 995 reach ticks 1, 5 and 1000; 0x87 0x63 is the two-byte form of 995, as 7 x 128 + 99. A
// division with its top bit set is SMPTE: 0xE728 holds -25 in the high byte and 40 ticks a frame
// in the low one.
std::vector<GoodCase> GoodCases() {
    return {
        // 96 ticks a quarter at the default 500000 us: tick 96 = 0.5 s, tick 144 = 0.75 s. A chunk
        // of an unknown kind before the track is passed over.
        {"format 0, note-off, unknown chunk",
         File(Header(0, 1, 96),
              {Chunk("XFIH", {1, 2, 3}),
               Track(Events({{0x00, 0x99, 0x24, 0x64}, {0x60, 0x89, 0x24, 0x40}, {0x30, 0x99, 0x26, 0x7F}, EndOfTrack()}))}),
         {{0, 0x642499}, {22050, 0x402489}, {33075, 0x7F2699}}},
        {"format 1, tempo changes in track 2", TempoChangeFile(),
         {{0, 0x642399}, {132300, 0x502699}, {132300, 0x642599}, {264600, 0x402999}, {411600, 0x7F2D99}}},
        // Running status through a text, a system-exclusive and an escape event; tick 16 = 1/12 s
        // = 3675 frames. A note-on of velocity 0 stays one; a program change takes one data byte.
        {"running status across meta and system exclusive",
         File(Header(0, 1, 96),
              {Track(Events({{0x00, 0x99, 0x24, 0x64},
                             {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'},
                             {0x10, 0x26, 0x64},
                             {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7},
                             {0x10, 0x28, 0x64},
                             {0x00, 0xF7, 0x02, 0x01, 0x02},
                             {0x00, 0x2A, 0x00},
                             {0x00, 0xC9, 0x05},
                             {0x00, 0x06},
                             EndOfTrack()}))}),
         {{0, 0x642499}, {3675, 0x642699}, {7350, 0x642899}, {7350, 0x002A99}, {7350, 0x05C9}, {7350, 0x06C9}}},
        // 11 ticks a second: tick k is k x 4009.0909 frames. Rounding each delta would give 24054
        // and 44099.
        {"no drift", File(Header(0, 1, 11), {Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                                                              {0x01, 0x99, 0x24, 0x64},
                                                              {0x05, 0x99, 0x24, 0x64},
                                                              {0x05, 0x99, 0x24, 0x64},
                                                              EndOfTrack()}))}),
         {{4009, 0x642499}, {24055, 0x642499}, {44100, 0x642499}}},
        // 29.97 frames a second, 4 ticks a frame: a tick lasts 1001 / 120000 s. Tick 30 = 0.25025 s
        // = 11036.025 frames, tick 120 = 1.001 s = 44144.1. The tempo does not count.
        {"SMPTE -29", File(Header(0, 1, 0xE304), {Track(Events({{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90},
                                                                   {0x1E, 0x99, 0x24, 0x64},
                                                                   {0x5A, 0x99, 0x24, 0x64},
                                                                   EndOfTrack()}))}),
         {{11036, 0x642499}, {44144, 0x642499}}},
        // 25 frames a second, 40 ticks a frame: 1 ms a tick. 44.1 -> 44, 220.5 -> 221, 44100.
        {"SMPTE -25", File(Header(0, 1, 0xE728), {Track(Events({{0x01, 0x99, 0x24, 0x64},
                                                                   {0x04, 0x99, 0x24, 0x64},
                                                                   {0x87, 0x63, 0x99, 0x24, 0x64},
                                                                   EndOfTrack()}))}),
         {{44, 0x642499}, {221, 0x642499}, {44100, 0x642499}}},
    };
}

TEST(MidiFileTest, ReadsEveryMessageAtItsFrame) {
    for (const GoodCase& c : GoodCases()) {
        SCOPED_TRACE(c.name);
        std::vector<TimedMidiMessage> messages;
        MidiFileError error;
        ASSERT_TRUE(ReadMidiFile(c.file.data(), c.file.size(), kRate, messages, error)) << error.text;
        // Must stop the test on a mismatch, since the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(messages.size(), c.expected.size());
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].frame, c.expected[i].frame) << "message " << i;
            EXPECT_EQ(messages[i].message, c.expected[i].message) << "message " << i;
        }
    }
}

struct BadCase {
    const char* name;
    Bytes file;
    std::string text;
    size_t offset;
};

// The header chunk takes 14 bytes and a track's chunk header 8, so the first track's data starts
// at byte 22. A cut event is reported at its delta time, a misplaced byte at its own position. In
// the cut tempo case the first track ends at 26, the second one's data starts at 34 and its first
// event takes 4 bytes, which gives 38. The "no status" case also pins that a meta event supplies
// no running status.
TEST(MidiFileTest, RefusesDamagedFilesNamingTheByte) {
    const Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'};
    const std::vector<BadCase> cases = {
        {"empty", {}, "not a MIDI file at byte 0", 0},
        {"garbage", riff, "not a MIDI file at byte 0", 0},
        {"truncated chunk", File(Header(0, 1, 96), {Chunk("MTrk", {0x00, 0x99, 0x24, 0x64}, 8)}),
         "chunk 'MTrk' of length 8 runs past the end of the file at byte 14", 14},
        {"truncated header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header of length 6 runs past the end of the file at byte 0", 0},
        {"cut inside an event", File(Header(0, 1, 96), {Track({0x00, 0x99, 0x24})}), "track 1 ends inside an event at byte 22", 22},
        {"second track cut inside a tempo",
         File(Header(1, 2, 96), {Track(EndOfTrack()), Track({0x00, 0x99, 0x24, 0x64, 0x10, 0xFF, 0x51, 0x03, 0x07, 0xA1})}),
         "track 2 ends inside an event at byte 38", 38},
        {"tracks missing", File(Header(1, 2, 96), {Track(EndOfTrack())}), "the file ends after 1 of its 2 tracks at byte 26", 26},
        {"format 2", File(Header(2, 1, 96), {Track(EndOfTrack())}), "format 2 (independent patterns) cannot be played at byte 8", 8},
        {"zero tempo",
         File(Header(1, 2, 96), {Track(EndOfTrack()), Track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})}),
         "track 2 sets a tempo of 0 at byte 34", 34},
        {"division 0", File(Header(0, 1, 0), {Track(EndOfTrack())}), "division 0 (no ticks per quarter note) at byte 12", 12},
        {"SMPTE division 0", File(Header(0, 1, 0xE700), {Track(EndOfTrack())}), "division 0 (no ticks per SMPTE frame) at byte 12", 12},
        {"SMPTE -27", File(Header(0, 1, 0xE504), {Track(EndOfTrack())}), "unknown SMPTE frame rate -27 at byte 12", 12},
        {"status byte as data", File(Header(0, 1, 96), {Track({0x00, 0x99, 0x24, 0x90, 0x40})}),
         "track 1 has byte 0x90 where a data byte belongs at byte 25", 25},
        {"no status", File(Header(0, 1, 96), {Track({0x00, 0xFF, 0x01, 0x00, 0x00, 0x24, 0x64})}),
         "track 1 has an event without a status byte (data 0x24) at byte 27", 27},
        {"five-byte delta", File(Header(0, 1, 96), {Track({0x80, 0x80, 0x80, 0x80, 0x00, 0x99, 0x24, 0x64})}),
         "track 1 has a delta time longer than four bytes at byte 22", 22},
        {"system status", File(Header(0, 1, 96), {Track({0x00, 0xF2, 0x00, 0x00})}),
         "track 1 has status byte 0xF2, which cannot stand in a file at byte 23", 23},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a leftover message, so that the last check shows a refused file empties the
        // list.
        std::vector<TimedMidiMessage> messages{{5, 0x90}};
        MidiFileError error;
        EXPECT_FALSE(ReadMidiFile(c.file.data(), c.file.size(), kRate, messages, error));
        EXPECT_EQ(error.text, c.text);
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_TRUE(messages.empty());
    }
}

// Every cut and every changed byte of a good file is read within its bytes (the sanitizers watch)
// and either read or refused with an offset inside the file.
TEST(MidiFileTest, DamagedBytesAreReadWithinTheFile) {
    const Bytes good = TempoChangeFile();
    // Accepts either outcome and examines only a refusal. The offset may equal the file size,
    // because an error at the end points just past the last byte, as with the missing tracks
    // above.
    const auto check = [](const Bytes& file) {
        std::vector<TimedMidiMessage> messages;
        MidiFileError error;
        if (!ReadMidiFile(file.data(), file.size(), kRate, messages, error)) {
            EXPECT_FALSE(error.text.empty());
            EXPECT_LE(error.offset, file.size());
        }
    };
    // No proper prefix of the file may be accepted, the empty one included.
    for (size_t size = 0; size < good.size(); ++size) {
        // A copy of just these bytes, so that a read past the cut leaves the vector instead of
        // landing in the rest of the good file.
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<TimedMidiMessage> messages;
        MidiFileError error;
        EXPECT_FALSE(ReadMidiFile(cut.data(), cut.size(), kRate, messages, error)) << size;
        check(cut);
    }
    for (size_t at = 0; at < good.size(); ++at) {
        // 0x7F is the largest data byte, 0x80 the smallest status byte, and 0xF0 and 0xFF open
        // system-exclusive and meta events. Where the value equals the byte already there the file
        // stays good, so success has to be allowed.
        for (int value : {0x00, 0x7F, 0x80, 0xF0, 0xFF}) {
            Bytes changed = good;
            changed[at] = static_cast<std::uint8_t>(value);
            check(changed);
        }
    }
}

}  // namespace
