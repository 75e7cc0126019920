/*
 * Checks that a song survives the trip through its text, its file and its binary payload, and that
 * damaged input is refused with an exact message. RichSong builds a song far from the defaults,
 * and SameSong compares two songs over the parts in use. The refusal tests damage a good text or
 * payload and read it into a song filled by RichSong, so that a partial write would show. A
 * payload is a 12-byte header followed by the same text.
 */
#include "sequencer/SongFile.h"
#include "sequencer/SongPayload.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Compares only what the counts put in use: patterns below patternCount, velocities below a
// pattern's length, chain entries below chainLength. Leftovers past those limits do not make two
// songs differ. The counts are compared first because the loops then index both songs by the
// counts of one.
bool SameSong(const Song& a, const Song& b) {
    if (a.tempoBpm != b.tempoBpm || a.patternCount != b.patternCount || a.chainLength != b.chainLength) return false;
    for (int p = 0; p < a.patternCount; ++p) {
        const Pattern& x = a.patterns[static_cast<size_t>(p)];
        const Pattern& y = b.patterns[static_cast<size_t>(p)];
        if (x.length != y.length || x.resolution != y.resolution || x.swingPercent != y.swingPercent ||
            x.mute != y.mute || x.solo != y.solo)
            return false;
        for (int slot = 0; slot < kSlotCount; ++slot)
            for (int n = 0; n < x.length; ++n)
                if (x.velocity[static_cast<size_t>(slot)][static_cast<size_t>(n)] !=
                    y.velocity[static_cast<size_t>(slot)][static_cast<size_t>(n)])
                    return false;
    }
    for (int i = 0; i < a.chainLength; ++i)
        if (a.chain[static_cast<size_t>(i)].pattern != b.chain[static_cast<size_t>(i)].pattern ||
            a.chain[static_cast<size_t>(i)].repeats != b.chain[static_cast<size_t>(i)].repeats)
            return false;
    return true;
}

// Neighbouring patterns get different values, so that a swapped or skipped field shows up. The
// lengths come out as 5, 64 and 7 and the swings as 50, 62 and 74; 64 steps, 50 % swing and 99
// repeats are also limits the reader must still accept.
Song RichSong() {
    Song song;
    song.tempoBpm = 133;
    song.patternCount = 3;
    const StepResolution resolutions[] = {StepResolution::Eighth, StepResolution::ThirtySecond,
                                          StepResolution::SixteenthTriplet};
    for (int p = 0; p < 3; ++p) {
        Pattern& pattern = song.patterns[static_cast<size_t>(p)];
        pattern.length = p == 1 ? 64 : 5 + p;
        pattern.resolution = resolutions[p];
        pattern.swingPercent = 50 + 12 * p;
        // The modulus keeps the result within 0..127: slot 15, step 4 of pattern 0 gives 465 + 28
        // + 0 = 493, and 493 % 128 = 109.
        for (int slot = 0; slot < kSlotCount; ++slot)
            for (int n = 0; n < pattern.length; ++n)
                pattern.velocity[static_cast<size_t>(slot)][static_cast<size_t>(n)] =
                    static_cast<std::uint8_t>((slot * 31 + n * 7 + p) % 128);
        pattern.mute[static_cast<size_t>(p + 2)] = true;
        pattern.solo[static_cast<size_t>(15 - p)] = true;
    }
    song.chainLength = 4;
    song.chain[0] = {2, 99};
    song.chain[1] = {0, 1};
    song.chain[2] = {1, 3};
    song.chain[3] = {2, 1};
    return song;
}

TEST(SongFile, ASongReadsBackAsItWasWritten) {
    for (const Song& song : {Song{}, RichSong()}) {
        const std::string text = WriteSong(song);
        // The target starts with other content, so ReadSong cannot rely on a fresh song. Reading
        // the default song, for example, must bring the chain length back from 4 to 0.
        Song read = RichSong();
        read.patternCount = 1;
        std::string error;
        ASSERT_TRUE(ReadSong(text, read, error)) << error;
        EXPECT_TRUE(SameSong(read, song));
        EXPECT_EQ(WriteSong(read), text);
    }
    // The text as a person sees it.
    const std::string text = WriteSong(Song{});
    // Three whole lines take 13 + 10 + 11 = 34 characters with their line ends, and the start of
    // the fourth adds 13.
    EXPECT_EQ(text.substr(0, 47), "VandraSong 1\ntempo 120\npatterns 1\npattern 0 len");
    EXPECT_NE(text.find("\nrow BD mute 0 solo 0 velocities 0 0"), std::string::npos);
    EXPECT_NE(text.find("\nrow MA mute 0 solo 0 velocities"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 13), "\nchain 0\nend\n");
}

TEST(SongFile, WindowsLineEndsAByteOrderMarkAndTrailingSpaceAreRead) {
    std::string text = WriteSong(RichSong()), windows = "\xEF\xBB\xBF";
    // Each line end becomes space, tab, carriage return, line feed; other characters pass
    // unchanged. The blank lines added after the loop must be accepted, although text after "end"
    // is not.
    for (char c : text) windows += c == '\n' ? std::string(" \t\r\n") : std::string(1, c);
    windows += "\r\n\n";
    Song read;
    std::string error;
    ASSERT_TRUE(ReadSong(windows, read, error)) << error;
    EXPECT_TRUE(SameSong(read, RichSong()));
}

// The default song's text with one line replaced (lines from 1).
std::string WithLine(int line, const std::string& replacement) {
    // Hops over line - 1 line ends to find the wanted line, and keeps that line's own line end
    // behind the replacement. The line must exist: the default text has 22, with the sixteen rows
    // on 5 to 20, the chain on 21 and "end" on 22. A replacement may itself contain a line end,
    // which pushes the later lines down.
    std::string text = WriteSong(Song{});
    size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + replacement + text.substr(end);
}

TEST(SongFile, DamagedTextIsRefusedNamingItsLineAndLeavesTheSongAlone) {
    const std::string full = WriteSong(Song{});
    const std::string row = "row BD mute 0 solo 0 velocities 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "line 1: the file ends before the first line \"VandraSong 1\""},
        {"Vandra kit rules 1\n", "line 1: the first line must be \"VandraSong 1\""},
        {WithLine(1, "VandraSong 2"), "line 1: the song file is of version 2, this program reads version 1"},
        {WithLine(2, "tempo 39"), "line 2: the line must be \"tempo <40..300>\""},
        {WithLine(2, "tempo 301"), "line 2: the line must be \"tempo <40..300>\""},
        {WithLine(2, "tempo -120"), "line 2: the line must be \"tempo <40..300>\""},
        {WithLine(2, "tempo 99999999999999999999"), "line 2: the line must be \"tempo <40..300>\""},
        {WithLine(3, "patterns 17"), "line 3: the line must be \"patterns <1..16>\""},
        {WithLine(4, "pattern 0 length 65 resolution 1/16 swing 50"), "line 4: the line must be \"pattern 0 length <1..64> resolution <1/8, 1/16, 1/32 or 1/16T> swing <50..75>\""},
        {WithLine(4, "pattern 0 length 16 resolution 1/12 swing 50"), "line 4: the line must be \"pattern 0 length <1..64> resolution <1/8, 1/16, 1/32 or 1/16T> swing <50..75>\""},
        {WithLine(4, "pattern 0 length 16 resolution 1/16 swing 76"), "line 4: the line must be \"pattern 0 length <1..64> resolution <1/8, 1/16, 1/32 or 1/16T> swing <50..75>\""},
        {WithLine(4, "pattern 1 length 16 resolution 1/16 swing 50"), "line 4: the line must be \"pattern 0 length <1..64> resolution <1/8, 1/16, 1/32 or 1/16T> swing <50..75>\""},
        {WithLine(5, row), "line 5: the line must be \"row BD mute <0 or 1> solo <0 or 1> velocities\" and 16 velocities"},
        {WithLine(5, row + " 0 0"), "line 5: the line must be \"row BD mute <0 or 1> solo <0 or 1> velocities\" and 16 velocities"},
        {WithLine(6, row + " 0"), "line 6: the line must be \"row SD mute <0 or 1> solo <0 or 1> velocities\" and 16 velocities"},
        {WithLine(5, "row BD mute 2 solo 0 velocities 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 5: the line must be \"row BD mute <0 or 1> solo <0 or 1> velocities\" and 16 velocities"},
        {WithLine(5, "row BD mute 0 solo 0 velocities 0 0 128 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 5: the velocity of step 3 must be 0..127"},
        {WithLine(5, "row BD mute 0 solo 0 velocities 0 0 1x 0 0 0 0 0 0 0 0 0 0 0 0 0"), "line 5: the velocity of step 3 must be 0..127"},
        {WithLine(21, "chain 65"), "line 21: the line must be \"chain <0..64>\""},
        {WithLine(21, "chain 1\nentry 1 repeats 1"), "line 22: the line must be \"entry <pattern 0..0> repeats <1..99>\""},
        {WithLine(21, "chain 1\nentry 0 repeats 0"), "line 22: the line must be \"entry <pattern 0..0> repeats <1..99>\""},
        {WithLine(21, "chain 2\nentry 0 repeats 1"), "line 23: the line must be \"entry <pattern 0..0> repeats <1..99>\""},
        {WithLine(22, "the end"), "line 22: the line must be \"end\""},
        {full + "tempo 120\n", "line 23: text after \"end\""},
        {full.substr(0, full.find("row CP")), "line 11: the file ends before the row of CP"},
        {full.substr(0, full.size() - 4), "line 22: the file ends before the line \"end\""},
        {std::string("VandraSong 1\ntempo 1\0" "20\n", 22), "line 2: the line must be \"tempo <40..300>\""},
        {std::string(kMaxSongFileBytes + 1, '\n'), "line 1: the file is far larger than a song file"},
    };
    for (const Case& c : cases) {
        Song song = RichSong();
        std::string error;
        EXPECT_FALSE(ReadSong(c.text, song, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(SameSong(song, RichSong())) << c.error;
    }
}

TEST(SongFile, SavingReplacesTheFileWholeAndLoadingReadsIt) {
    TemporaryFolder folder;
    const std::filesystem::path path = folder.Root() / "song.vsong";
    std::string error;
    ASSERT_TRUE(SaveSongFile(path, Song{}, error)) << error;
    ASSERT_TRUE(SaveSongFile(path, RichSong(), error)) << error;
    Song read;
    ASSERT_TRUE(LoadSongFile(path, read, error)) << error;
    EXPECT_TRUE(SameSong(read, RichSong()));
    // Nothing but the file is left in the folder (no temporary file beside it).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), std::filesystem::directory_iterator()), 1);

    // A folder that does not exist: the save fails and leaves nothing.
    EXPECT_FALSE(SaveSongFile(folder.Root() / "missing" / "song.vsong", RichSong(), error));
    EXPECT_FALSE(error.empty());
    // A damaged file on disk gives the reader's message.
    std::ofstream(path, std::ios::binary) << "VandraSong 1\ntempo 20\n";
    // The stream above is a temporary, closed at the end of its statement, so the damaged text is
    // on disk before the load opens the file.
    Song kept = RichSong();
    EXPECT_FALSE(LoadSongFile(path, kept, error));
    EXPECT_EQ(error, "line 2: the line must be \"tempo <40..300>\"");
    EXPECT_TRUE(SameSong(kept, RichSong()));
    EXPECT_FALSE(LoadSongFile(folder.Root() / "none.vsong", kept, error));
}

TEST(SongPayload, APayloadCarriesTheSongWithItsTagAndVersion) {
    const std::vector<std::uint8_t> bytes = EncodeSongPayload(RichSong());
    // The header is tag, version and text length, four bytes each, the numbers with their low byte
    // first. Checking the size here keeps the fixed indexes below inside the vector.
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VSNG");
    EXPECT_EQ(bytes[4], kSongPayloadVersion);
    EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
    EXPECT_EQ(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24, static_cast<int>(bytes.size() - 12));
    Song read;
    std::string error;
    ASSERT_TRUE(DecodeSongPayload(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_TRUE(SameSong(read, RichSong()));
    // The tag in dwData spells the same letters in memory order.
    char tag[4];
    std::memcpy(tag, &kSongPayloadTag, 4);
    EXPECT_EQ(std::string(tag, 4), "VSNG");
}

TEST(SongPayload, AMalformedPayloadIsRefusedAndChangesNothing) {
    const std::vector<std::uint8_t> good = EncodeSongPayload(Song{});
    auto changed = [&](size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // With one byte more or less, the header still states the old length while a different number
    // of bytes follows it. The huge payload has no valid tag either, so its message shows that the
    // size limit comes first.
    std::vector<std::uint8_t> longer = good, shorter = good, huge(kMaxSongPayloadBytes + 1, 'a');
    longer.push_back('\n');
    shorter.pop_back();
    // Twelve header bytes plus 19 characters make 31, the first digit of the tempo. A 9 there
    // turns 120 into 920: the length is unchanged, so the header checks pass and the song reader
    // refuses it.
    const size_t tempoDigit = 12 + std::string("VandraSong 1\ntempo ").size();
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // Setting byte 7, the version's highest, gives 1 + 16777216 = 16777217, so all four bytes must
    // count. Byte 40 is the 'r' of "patterns"; a byte that is not text is reported by its place in
    // the payload, not by its line.
    const Case cases[] = {
        {{}, "the payload is shorter than its header"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 11), "the payload is shorter than its header"},
        {changed(0, 'v'), "the payload does not begin with \"VSNG\""},
        {changed(4, 2), "the payload is of version 2, this program reads version 1"},
        {changed(7, 1), "the payload is of version 16777217, this program reads version 1"},
        {longer, "the payload's length " + std::to_string(good.size() - 12) + " is not the " +
                     std::to_string(good.size() - 11) + " bytes that follow its header"},
        {shorter, "the payload's length " + std::to_string(good.size() - 12) + " is not the " +
                      std::to_string(good.size() - 13) + " bytes that follow its header"},
        {changed(40, 0), "byte 40 of the payload is not text of a song"},
        {changed(40, 0xC3), "byte 40 of the payload is not text of a song"},
        {changed(tempoDigit, '9'), "line 2: the line must be \"tempo <40..300>\""},
        {huge, "the payload is far larger than a song"},
    };
    for (const Case& c : cases) {
        Song song = RichSong();
        std::string error;
        EXPECT_FALSE(DecodeSongPayload(c.bytes.data(), c.bytes.size(), song, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(SameSong(song, RichSong()));
    }
    Song song = RichSong();
    std::string error;
    EXPECT_FALSE(DecodeSongPayload(nullptr, 100, song, error));
    EXPECT_TRUE(SameSong(song, RichSong()));
}

}  // namespace
