/*
 * Checks the frame on which a song player starts its notes, against times worked out separately in
 * whole numbers. PlayFrom renders block after block and turns block-relative events into onsets
 * counted from the start, so a test can change tempo, song or pattern between two calls and join
 * the lists. The player needs SetSong and then Start, and keeps its place between Render calls. It
 * takes steps in pairs, an even one and the odd one after it, which is why edits and tempo changes
 * take hold at an even step.
 */
#include "sequencer/SongPlayer.h"
#include "testsupport/AllocationWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Onset {
    std::int64_t frame;
    int slot;
    int velocity;
    // Lets whole onset lists be compared at once; the stream operator below makes a failed
    // comparison readable.
    bool operator==(const Onset& o) const { return frame == o.frame && slot == o.slot && velocity == o.velocity; }
};

std::ostream& operator<<(std::ostream& out, const Onset& o) {
    return out << "{" << o.frame << ", slot " << o.slot << ", " << o.velocity << "}";
}

// The player's note-ons from frame `from` (the frames it rendered so far) to `to`, rendered in
// blocks of the sizes given (in turn), with their frames counted from the start.
std::vector<Onset> PlayFrom(SongPlayer& player, std::int64_t from, std::int64_t to, std::vector<int> blocks = {512}) {
    // Sized for blocks of up to 8192 frames, the largest used here; a longer block in the list
    // would need a larger buffer.
    std::vector<EngineEvent> events(static_cast<size_t>(SongPlayer::EventCapacityFor(8192)));
    std::vector<Onset> onsets;
    std::int64_t at = from;
    for (size_t b = 0; at < to; ++b) {
        // The last block is cut so that rendering stops exactly at the end frame, which is
        // exclusive: 50000 frames in blocks of 512 are 97 whole blocks and one of 336. A following
        // PlayFrom must start from that same number, since its start only labels the onsets and
        // does not move the player.
        const int frames = static_cast<int>(std::min<std::int64_t>(blocks[b % blocks.size()], to - at));
        const int count = player.Render(frames, events.data(), static_cast<int>(events.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_GE(events[i].frame, 0);
            EXPECT_LT(events[i].frame, frames);
            if (i > 0) {
                EXPECT_GE(events[i].frame, events[i - 1].frame);
            }
            onsets.push_back({at + events[i].frame, events[i].slot, events[i].velocity});
        }
        at += frames;
    }
    return onsets;
}

std::vector<Onset> Play(SongPlayer& player, std::int64_t total, std::vector<int> blocks = {512}) {
    return PlayFrom(player, 0, total, blocks);
}

// nearest(numerator / denominator), halves up, for the non-negative times here.
std::int64_t Nearest(std::int64_t numerator, std::int64_t denominator) {
    // Doubling both sides gives an odd denominator an exact half to add. 11025 / 2 becomes (22050
    // + 2) / 4 = 5513, which is 5512.5 rounded up. Division truncates towards zero, so negative
    // times would not round this way.
    return (2 * numerator + denominator) / (2 * denominator);
}

// Steps in one beat. ExpectedOnset divides by the result, so a new resolution needs its own case
// here; the 0 at the end would not do.
int Spb(StepResolution r) {
    switch (r) {
    case StepResolution::Eighth: return 2;
    case StepResolution::Sixteenth: return 4;
    case StepResolution::ThirtySecond: return 8;
    case StepResolution::SixteenthTriplet: return 6;
    }
    return 0;
}

// The rule written out on its own: a pattern starting at patternsBefore whole patterns of
// `length` steps, step n at (patternsBefore * length + n) steps, or with the odd steps at
// (n - 1 + 2 s / 100) steps; a step lasting 2646000 / (bpm * spb) frames.
std::int64_t ExpectedOnset(int bpm, StepResolution r, int swing, int length, int patternsBefore, int n) {
    // Counts in hundredths of a step to keep the swing percentage whole. Step 1 at 120 BPM, 1/16
    // and 66 % swing is at 132, and 132 * 2646000 / 48000 = 7276.5, rounded to 7277. Rounding
    // once, at the end, keeps errors from adding up over the loops.
    const std::int64_t hundredths =
        100LL * patternsBefore * length + (n % 2 == 1 ? 100LL * (n - 1) + 2 * swing : 100LL * n);
    return Nearest(hundredths * 2646000, 100LL * bpm * Spb(r));
}

Song OneRowSong(int bpm, StepResolution r, int swing, int length) {
    Song song;
    song.tempoBpm = bpm;
    Pattern& p = song.patterns[0];
    p.length = length;
    p.resolution = r;
    p.swingPercent = swing;
    // The velocity names the step, so an onset shows which step made it. It starts at 1 because a
    // step of velocity 0 makes no note, and the longest pattern, 64 steps, stays below 127.
    for (int n = 0; n < length; ++n) p.velocity[0][static_cast<size_t>(n)] = static_cast<std::uint8_t>(1 + n);
    return song;
}

struct GridCase {
    int bpm;
    StepResolution resolution;
    int swing;
    int length;
};

TEST(SongPlayer, EveryStepSoundsAtTheFrameTheRuleGivesAcrossLoops) {
    const GridCase cases[] = {
        {120, StepResolution::Sixteenth, 50, 16},   {120, StepResolution::Sixteenth, 66, 16},
        {40, StepResolution::Sixteenth, 50, 16},    {300, StepResolution::Sixteenth, 50, 16},
        {40, StepResolution::Sixteenth, 66, 16},    {300, StepResolution::ThirtySecond, 75, 64},
        {120, StepResolution::SixteenthTriplet, 50, 12}, {97, StepResolution::SixteenthTriplet, 60, 12},
        {133, StepResolution::Eighth, 66, 8},       {121, StepResolution::Sixteenth, 66, 7},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, spb " << Spb(c.resolution) << ", swing " << c.swing
                                        << ", length " << c.length);
        SongPlayer player;
        player.SetSong(OneRowSong(c.bpm, c.resolution, c.swing, c.length));
        player.Start();
        constexpr int kLoops = 3;
        // The first onset of the fourth pass is also the end of the third, and the exclusive end
        // leaves it out. The first case renders 3 x 88200 = 264600 frames.
        const std::int64_t total = ExpectedOnset(c.bpm, c.resolution, c.swing, c.length, kLoops, 0);
        // Uneven block sizes let the block borders fall at varying distances from the steps.
        const std::vector<Onset> onsets = Play(player, total, {128, 1000, 37});
        std::vector<Onset> expected;
        for (int loop = 0; loop < kLoops; ++loop)
            for (int n = 0; n < c.length; ++n)
                expected.push_back({ExpectedOnset(c.bpm, c.resolution, c.swing, c.length, loop, n), 0, 1 + n});
        EXPECT_EQ(onsets, expected);
    }
}

TEST(SongPlayer, SwingAndTempoPutTheFirstStepsOnTheseFrames) {
    // Worked by hand: at 120 BPM a 1/16 step is 5512.5 frames; 66 % swing puts step 1 at
    // 1.32 steps = 7276.5; at 40 BPM a step is 16537.5 frames, at 300 BPM 2205; a 1/16
    // triplet at 120 BPM is 3675.
    struct Case {
        int bpm;
        StepResolution r;
        int swing;
        std::int64_t frames[4];
    };
    const Case cases[] = {
        {120, StepResolution::Sixteenth, 50, {0, 5513, 11025, 16538}},
        {120, StepResolution::Sixteenth, 66, {0, 7277, 11025, 18302}},
        {40, StepResolution::Sixteenth, 50, {0, 16538, 33075, 49613}},
        {300, StepResolution::Sixteenth, 50, {0, 2205, 4410, 6615}},
        {300, StepResolution::Sixteenth, 66, {0, 2911, 4410, 7321}},
        {120, StepResolution::SixteenthTriplet, 50, {0, 3675, 7350, 11025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM swing " << c.swing);
        SongPlayer player;
        player.SetSong(OneRowSong(c.bpm, c.r, c.swing, 16));
        player.Start();
        // One frame more than the onset's number, because frame 0 already needs a block of one
        // frame. Step 4 comes later, so four onsets are expected.
        const std::vector<Onset> onsets = Play(player, c.frames[3] + 1);
        ASSERT_EQ(onsets.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(onsets[static_cast<size_t>(i)].frame, c.frames[i]) << "step " << i;
    }
}

TEST(SongPlayer, AChainPlaysItsEntriesWithTheirRepeatsAndStartsOver) {
    Song song;
    song.tempoBpm = 120;
    song.patternCount = 2;
    // Pattern 0: four 1/16 steps (22050 frames), BD on step 0. Pattern 1: three 1/8 steps (an odd
    // length, 33075 frames), SD on steps 0 and 2.
    song.patterns[0].length = 4;
    song.patterns[0].velocity[0][0] = 100;
    song.patterns[1].length = 3;
    song.patterns[1].resolution = StepResolution::Eighth;
    song.patterns[1].velocity[1][0] = 90;
    song.patterns[1].velocity[1][2] = 80;
    // An entry is a pattern and its repeats. Pattern 1 starts at 44100, so its step 2 falls at
    // 44100 + 2 x 11025 = 66150. Pattern 0 must return at 77175, although that last step has no
    // odd partner.
    song.chainLength = 3;
    song.chain[0] = {0, 2};
    song.chain[1] = {1, 1};
    song.chain[2] = {0, 1};
    SongPlayer player;
    player.SetSong(song);
    player.Start();
    // One pass: 0, 0, 1, 0 = 22050 + 22050 + 33075 + 22050 = 99225 frames.
    const std::vector<Onset> expected = {
        {0, 0, 100},      {22050, 0, 100},  {44100, 1, 90},  {66150, 1, 80},
        {77175, 0, 100},  {99225, 0, 100},  {121275, 0, 100}, {143325, 1, 90},
    };
    EXPECT_EQ(Play(player, 143326, {300, 4096}), expected);
}

TEST(SongPlayer, APatternChangeTakesEffectAtTheEndOfThePatternPlaying) {
    Song song;
    song.patternCount = 2;
    song.patterns[0].length = 8;  // 8 x 5512.5 = 44100 frames at 120 BPM
    song.patterns[0].velocity[0][0] = 100;
    song.patterns[0].velocity[0][4] = 100;
    song.patterns[1].length = 4;  // 22050 frames
    song.patterns[1].velocity[2][1] = 70;
    SongPlayer player;
    player.SetSong(song);
    player.Start();
    std::vector<Onset> onsets = Play(player, 50000);  // into the second pass of pattern 0
    player.QueuePatternChange(1);
    // Queuing alone changes nothing: the position stays on pattern 0 until its pass is over.
    EXPECT_EQ(player.Position().pattern, 0);
    const std::vector<Onset> after = PlayFrom(player, 50000, 115764);
    onsets.insert(onsets.end(), after.begin(), after.end());
    const std::vector<Onset> expected = {
        {0, 0, 100}, {22050, 0, 100}, {44100, 0, 100}, {66150, 0, 100},
        // the second pass ends at 88200; pattern 1 then loops: step 1 at +5513
        {93713, 2, 70}, {115763, 2, 70},
    };
    EXPECT_EQ(onsets, expected);
    EXPECT_EQ(player.Position().pattern, 1);
}

TEST(SongPlayer, ATempoChangeWhilePlayingMovesTheStepsFromTheNextPairOn) {
    SongPlayer player;
    player.SetSong(OneRowSong(120, StepResolution::Sixteenth, 50, 16));
    player.Start();
    std::vector<Onset> onsets = Play(player, 12000);  // steps 0 (0), 1 (5513), 2 (11025)
    player.SetTempo(60);  // step 3 still at 120 BPM (16538); from step 4 (22050) a step is 11025
    const std::vector<Onset> after = PlayFrom(player, 12000, 60000);
    onsets.insert(onsets.end(), after.begin(), after.end());
    std::vector<std::int64_t> frames;
    for (const Onset& o : onsets) frames.push_back(o.frame);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 5513, 11025, 16538, 22050, 33075, 44100, 55125}));
}

TEST(SongPlayer, MuteAndSoloDecideWhichRowsSound) {
    struct Case {
        std::vector<int> muted, soloed;
        std::vector<int> sounding;
    };
    // As soon as one row is soloed, rows without solo fall silent, and mute outranks solo. The
    // notes all fall on frame 0, where the player is expected to give them in rising slot order.
    const Case cases[] = {
        {{}, {}, {0, 1, 2, 3}},
        {{1}, {}, {0, 2, 3}},
        {{}, {2}, {2}},
        {{}, {0, 3}, {0, 3}},
        {{3}, {0, 3}, {0}},  // a muted row stays silent though soloed
    };
    for (const Case& c : cases) {
        Song song;
        for (int slot = 0; slot < 4; ++slot) song.patterns[0].velocity[static_cast<size_t>(slot)][0] = 99;
        for (int slot : c.muted) song.patterns[0].mute[static_cast<size_t>(slot)] = true;
        for (int slot : c.soloed) song.patterns[0].solo[static_cast<size_t>(slot)] = true;
        SongPlayer player;
        player.SetSong(song);
        player.Start();
        std::vector<int> slots;
        for (const Onset& o : Play(player, 100)) slots.push_back(o.slot);
        EXPECT_EQ(slots, c.sounding);
    }
}

TEST(SongPlayer, AnEditedSongIsHeardFromTheNextPairAndAShorterPatternEndsThere) {
    Song song = OneRowSong(120, StepResolution::Sixteenth, 50, 16);
    SongPlayer player;
    player.SetSong(song);
    player.Start();
    std::vector<Onset> onsets = Play(player, 12000);  // steps 0..2
    // The player took up steps 2 and 3 as a pair at 11025, so step 3 keeps its old velocity of 4
    // in this pass. The new 50 is heard one pass later, at 22050 + 16537.5, rounded to 38588.
    song.patterns[0].length = 4;
    song.patterns[0].velocity[0][3] = 50;  // step 3 is odd: it still sounds from the old song
    song.patterns[0].velocity[0][0] = 60;
    player.SetSong(song);
    const std::vector<Onset> after = PlayFrom(player, 12000, 44100);
    onsets.insert(onsets.end(), after.begin(), after.end());
    const std::vector<Onset> expected = {
        {0, 0, 1}, {5513, 0, 2}, {11025, 0, 3}, {16538, 0, 4},
        // step 4 would be the pattern's end at the new length: the pattern starts over at 22050
        {22050, 0, 60}, {27563, 0, 2}, {33075, 0, 3}, {38588, 0, 50},
    };
    EXPECT_EQ(onsets, expected);
}

TEST(SongPlayer, PositionFollowsTheLastStepSoundedAndStopSilences) {
    SongPlayer player;
    EXPECT_EQ(player.PackedPosition(), -1);
    Song song = OneRowSong(120, StepResolution::Sixteenth, 50, 16);
    song.patternCount = 3;
    player.SetSong(song);
    // Queued before Start, the change applies from the first step, as no pattern is playing whose
    // end it could wait for. Pattern 2 was given no notes, so the position has to advance on
    // silent steps too.
    player.QueuePatternChange(2);
    player.Start();
    // Step 2 lies at frame 11025, so 11026 frames are needed to reach it.
    Play(player, 11025 + 1);
    EXPECT_TRUE(player.Position().playing);
    EXPECT_EQ(player.Position().pattern, 2);
    EXPECT_EQ(player.Position().step, 2);
    EXPECT_EQ(player.PackedPosition(), 2L << 16 | 2);
    player.Stop();
    EXPECT_EQ(player.PackedPosition(), -1);
    EXPECT_TRUE(Play(player, 100000).empty());
    player.QueuePatternChange(7);  // not in the song: ignored
    player.Start();
    EXPECT_EQ(player.Position().pattern, 2);
}

TEST(SongPlayer, BlockSizesChangeNoOnsetAndTheRenderAllocatesNothing) {
    Song song = OneRowSong(137, StepResolution::ThirtySecond, 71, 61);
    for (int slot = 0; slot < kSlotCount; ++slot)
        for (int n = 0; n < 61; n += 1 + slot % 3) song.patterns[0].velocity[static_cast<size_t>(slot)][static_cast<size_t>(n)] = 127;
    std::vector<std::vector<Onset>> runs;
    // Tiny, huge and medium blocks play the same swung pattern of odd length. A position carried
    // wrongly across a block border would shift an onset in one run and not in another.
    for (std::vector<int> blocks : {std::vector<int>{1, 7, 64}, {8192}, {128}}) {
        SongPlayer player;
        player.SetSong(song);
        player.Start();
        runs.push_back(Play(player, 500000, blocks));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);

    // Marks the span in which allocations are counted. SetSong and the buffer come before it,
    // while Start, SetTempo and QueuePatternChange fall inside along with Render, so those calls
    // must not allocate either.
    static thread_local bool rendering = false;
    SongPlayer player;
    player.SetSong(song);
    std::vector<EngineEvent> events(static_cast<size_t>(SongPlayer::EventCapacityFor(8192)));
    AllocationWatch watch([](const void*) { return rendering; }, nullptr);
    rendering = true;
    player.Start();
    int total = 0;
    for (int b = 0; b < 100; ++b) {
        if (b == 40) player.SetTempo(300);
        if (b == 60) player.QueuePatternChange(0);
        total += player.Render(8192, events.data(), static_cast<int>(events.size()));
    }
    rendering = false;
    EXPECT_GT(total, 1000);
    EXPECT_EQ(watch.Count(), 0);
}

TEST(SongPlayer, EventCapacityHoldsTheBusiestBlock) {
    // Every slot on every step of the fastest, most swung grid: no block drops a note.
    Song song = OneRowSong(300, StepResolution::ThirtySecond, 75, 64);
    // A step lasts 1102.5 frames, and at 75 % swing an odd step sits only half a step, about 551
    // frames, before the next even one. A block of 1103 frames can therefore hold two steps, 32
    // notes, which a capacity based on the plain step length would miss.
    for (auto& row : song.patterns[0].velocity) row.fill(100);
    for (int frames : {128, 551, 1103, 8192}) {
        SongPlayer player;
        player.SetSong(song);
        player.Start();
        const int capacity = SongPlayer::EventCapacityFor(frames);
        // The 64 extra places hold four more steps of 16 notes. The first player is told only the
        // capacity, the second the full size, so a note dropped for lack of room makes the two
        // counts differ.
        std::vector<EngineEvent> events(static_cast<size_t>(capacity) + 64);
        std::int64_t notes = 0;
        for (int b = 0; b < 200; ++b) notes += player.Render(frames, events.data(), capacity);
        // 200 blocks hold this many steps, each of 16 notes: the same count as an unbounded buffer.
        SongPlayer unbounded;
        unbounded.SetSong(song);
        unbounded.Start();
        std::int64_t all = 0;
        for (int b = 0; b < 200; ++b) all += unbounded.Render(frames, events.data(), static_cast<int>(events.size()));
        EXPECT_EQ(notes, all) << frames;
        // A remainder would mean that a step had been cut off partway through its slots.
        EXPECT_EQ(all % kSlotCount, 0);
    }
}

}  // namespace
