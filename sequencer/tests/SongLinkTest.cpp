/*
 * Drives a SongLink from both sides: payloads and messages go in, audio blocks are pulled out, and
 * the tests judge the result by loudness and reported steps. A song must be taken before Play can
 * sound, and transport calls are checked after a later Render. The concurrency tests render on a
 * second thread, or use the mailbox and queue directly to check that songs arrive whole and
 * commands in order.
 */
#include "sequencer/SongLink.h"

#include "offline/OfflineRender.h"
#include "sequencer/SongFile.h"
#include "sequencer/SongPayload.h"
#include "testsupport/AllocationWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

namespace {

Song FourOnTheFloor(int bpm) {
    Song song;
    song.tempoBpm = bpm;
    for (int n = 0; n < 16; n += 4) song.patterns[0].velocity[0][static_cast<size_t>(n)] = 120;
    return song;
}

// What a program's render calls give over `frames` frames: the loudest sample, and the highest
// step the player reported along the way.
struct Heard {
    int peak = 0;
    int highestStep = -1;
};

// Works in whole blocks, so it may render more than asked: 44100 frames take 87 blocks, 44544
// frames. The position is read after each block; at 120 BPM a step lasts over ten blocks, so none
// slips by unseen.
Heard RenderFor(SongLink& link, int frames) {
    std::vector<std::int16_t> block(2 * 512);
    Heard heard;
    for (int done = 0; done < frames; done += 512) {
        EXPECT_EQ(SongLink::Render(&link, block.data(), 512), 512);
        for (std::int16_t s : block) heard.peak = std::max(heard.peak, std::abs(static_cast<int>(s)));
        if (link.Position().playing) heard.highestStep = std::max(heard.highestStep, link.Position().step);
    }
    return heard;
}

std::vector<std::uint8_t> Payload(const Song& song) { return EncodeSongPayload(song); }

TEST(SongLink, AGoodPayloadAndPlayMakeSoundAndTheMessagesAnswer) {
    OfflineRenderer renderer(1);
    SongLink link(renderer.GetEngine().Mixer());
    bool handled = false;
    EXPECT_EQ(link.OnMessage(kSequencerPosition, 0, handled), -1);
    EXPECT_TRUE(handled);
    EXPECT_EQ(RenderFor(link, 44100).peak, 0);  // nothing plays before a song and Play

    const std::vector<std::uint8_t> bytes = Payload(FourOnTheFloor(120));
    EXPECT_TRUE(link.TakePayload(kSongPayloadTag, bytes.data(), bytes.size()));
    EXPECT_EQ(link.OnMessage(kSequencerPlay, 0, handled), kSequencerAccepted);
    const Heard heard = RenderFor(link, 2 * 44100);  // a whole pattern: 16 x 5512.5 frames
    EXPECT_GT(heard.peak, 1000);
    // The 173 blocks run 376 frames past the 88200 of one pattern, so the player may have looped
    // by now. The highest step seen is therefore checked, not the last.
    EXPECT_EQ(heard.highestStep, 15);
    // The pattern number sits above the low 16 bits, the step within them.
    const long position = link.OnMessage(kSequencerPosition, 0, handled);
    EXPECT_EQ(position >> 16, 0);
    EXPECT_GE(position & 0xFFFF, 0);
    EXPECT_LT(position & 0xFFFF, 16);

    struct Case {
        unsigned message;
        std::uintptr_t wParam;
        long answer;
    };
    // The refused tempos lie just outside 40..300, and the all-ones value would look like -1 if
    // narrowed to an int. Stop comes last because the check at the end expects a stopped player.
    const Case cases[] = {
        {kSequencerTempo, 39, 0},           {kSequencerTempo, 301, 0},
        {kSequencerTempo, ~std::uintptr_t{0}, 0}, {kSequencerTempo, 300, kSequencerAccepted},
        {kSequencerChangePattern, 1, 0},    // the song has one pattern
        {kSequencerChangePattern, 0, kSequencerAccepted},
        {kSequencerStop, 0, kSequencerAccepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(link.OnMessage(c.message, c.wParam, handled), c.answer) << c.message << " " << c.wParam;
        EXPECT_TRUE(handled);
    }
    // The flag is still true from the loop, so finding it false shows that OnMessage clears it for
    // messages that are not its own.
    link.OnMessage(kSequencerMessageBase + 5, 0, handled);
    EXPECT_FALSE(handled);
    link.OnMessage(kSequencerMessageBase - 1, 0, handled);
    EXPECT_FALSE(handled);
    RenderFor(link, 512);
    EXPECT_EQ(link.PackedPosition(), -1);
}

TEST(SongLink, AMalformedPayloadChangesNeitherTheSongPlayingNorItsPlace) {
    OfflineRenderer renderer(1);
    SongLink link(renderer.GetEngine().Mixer());
    const std::vector<std::uint8_t> good = Payload(FourOnTheFloor(120));
    ASSERT_TRUE(link.TakePayload(kSongPayloadTag, good.data(), good.size()));
    ASSERT_TRUE(link.Play());
    RenderFor(link, 30000);

    // Each would, if taken, play a song of four steps, or of two patterns, or none at all.
    Song shorter = FourOnTheFloor(300);
    // If this song were taken, the highest step heard would drop to 3 and fail the check for 15 at
    // the end.
    shorter.patterns[0].length = 4;
    std::vector<std::uint8_t> broken = Payload(shorter);
    broken.back() = 0x01;  // a control byte after "end"
    std::vector<std::uint8_t> cut = Payload(shorter);
    cut.resize(cut.size() - 5);
    std::vector<std::uint8_t> lying = Payload(shorter);
    lying[8] ^= 1;  // the text's length
    Song two = FourOnTheFloor(120);
    two.patternCount = 2;
    std::string text = WriteSong(two);
    // Both tempo texts are nine characters long, so the header taken from the good payload still
    // states the right length and only the value is wrong.
    text.replace(text.find("tempo 120"), 9, "tempo 999");
    std::vector<std::uint8_t> badValue = Payload(two);
    badValue.resize(12);
    badValue.insert(badValue.end(), text.begin(), text.end());
    std::vector<std::uint8_t> wrongVersion = Payload(shorter);
    wrongVersion[4] = 2;
    const std::vector<std::vector<std::uint8_t>> payloads = {broken, cut, lying, badValue, wrongVersion, {}};
    for (const auto& bytes : payloads) EXPECT_FALSE(link.TakePayload(kSongPayloadTag, bytes.data(), bytes.size()));
    EXPECT_FALSE(link.TakePayload(kSongPayloadTag, nullptr, 100));
    // Another tag is not a song: refused without being counted.
    EXPECT_FALSE(link.TakePayload(kSongPayloadTag + 1, good.data(), good.size()));
    // Six broken payloads and the null pointer make 7.
    EXPECT_EQ(link.PayloadsRefused(), 7);
    EXPECT_EQ(link.PayloadsTaken(), 1);
    // The refused two-pattern song did not widen what a pattern change may ask for.
    EXPECT_FALSE(link.ChangePattern(1));

    const Heard heard = RenderFor(link, 2 * 44100);
    EXPECT_TRUE(link.Position().playing);
    EXPECT_EQ(heard.highestStep, 15);  // still sixteen steps
    EXPECT_GT(heard.peak, 1000);
}

TEST(SongLink, TheRenderAllocatesNothing) {
    OfflineRenderer renderer(1);
    SongLink link(renderer.GetEngine().Mixer());
    Song song = FourOnTheFloor(300);
    for (auto& row : song.patterns[0].velocity) std::fill(row.begin(), row.begin() + 16, 90);
    const std::vector<std::uint8_t> bytes = Payload(song);
    std::vector<std::int16_t> block(2 * kMaxRenderFrames);
    SongLink::Render(&link, block.data(), 128);  // the engine's first call sets itself up
    // Allocations count only while this flag is set. Being static, it can be read by a lambda
    // without captures; being per thread, it leaves other threads out.
    static thread_local bool rendering = false;
    AllocationWatch watch([](const void*) { return rendering; }, nullptr);
    for (int b = 0; b < 40; ++b) {
        if (b % 10 == 0) {
            // Songs and commands are handed over outside the watched span, so only the render that
            // picks them up is measured. The tempos are 40, 120, 200 and 280, all within the
            // accepted range.
            ASSERT_TRUE(link.TakePayload(kSongPayloadTag, bytes.data(), bytes.size()));
            ASSERT_TRUE(link.Play());
            ASSERT_TRUE(link.SetTempo(40 + 8 * b));
        }
        rendering = true;
        SongLink::Render(&link, block.data(), b % 3 == 0 ? kMaxRenderFrames : 128);
        rendering = false;
    }
    EXPECT_EQ(watch.Count(), 0);
}

TEST(SongLinkConcurrency, TheAudioThreadTakesWholeSongsAndEveryCommandInOrder) {
    SongMailbox mailbox;
    TransportQueue queue;
    constexpr int kSongs = 3000;
    std::atomic<bool> done{false};
    // Only the audio thread touches these until join, which makes their final values visible here,
    // so plain ints are enough.
    int torn = 0, outOfOrder = 0, taken = 0, lastTempo = 0, lastCommand = -1;
    std::thread audio([&] {
        for (;;) {
            // Has to be read before the mailbox and queue are emptied. Once it is true, the last
            // song and command are already published and this round finds them; read afterwards,
            // it could end the loop with one still waiting.
            const bool finished = done.load(std::memory_order_acquire);
            if (const Song* song = mailbox.Take()) {
                ++taken;
                // Every byte of a published song says the same number.
                const int mark = song->tempoBpm;
                for (const auto& row : song->patterns[7].velocity)
                    for (std::uint8_t v : row)
                        if (v != static_cast<std::uint8_t>(mark % 128)) ++torn;
                if (song->patternCount != 1 + mark % 16) ++torn;
                // A newer song may replace one not yet taken, so the number may jump but not fall.
                // Commands may not be skipped, hence the strict lastCommand + 1 below.
                if (mark < lastTempo) ++outOfOrder;
                lastTempo = mark;
            }
            TransportCommand command;
            while (queue.Pop(command)) {
                if (command.value != lastCommand + 1) ++outOfOrder;
                lastCommand = command.value;
            }
            if (finished && mailbox.Take() == nullptr) break;
        }
    });
    int pushed = 0;
    for (int i = 1; i <= kSongs; ++i) {
        // Stamps the song with its number in three places: song 3000 has tempo 3000, 9 patterns
        // and velocities of 56. A mix of two neighbouring songs would break that agreement.
        Song song;
        song.tempoBpm = i;
        song.patternCount = 1 + i % 16;
        for (auto& row : song.patterns[7].velocity) row.fill(static_cast<std::uint8_t>(i % 128));
        mailbox.Publish(song);
        while (!queue.Push({TransportCommand::Tempo, pushed})) std::this_thread::yield();
        ++pushed;
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(lastTempo, kSongs);  // the newest is never lost
    EXPECT_EQ(lastCommand, pushed - 1);
}

TEST(SongLinkConcurrency, PayloadsAndTransportArriveWhileTheAudioThreadRenders) {
    OfflineRenderer renderer(1);
    SongLink link(renderer.GetEngine().Mixer());
    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    std::thread audio([&] {
        std::vector<std::int16_t> block(2 * 256);
        while (!done.load(std::memory_order_acquire)) {
            SongLink::Render(&link, block.data(), 256);
            // Load and store are separate steps, which loses nothing because no other thread
            // writes peak.
            for (std::int16_t s : block) peak.store(std::max(peak.load(), std::abs(static_cast<int>(s))));
        }
    });
    int badPositions = 0;
    for (int i = 0; i < 200; ++i) {
        Song song = FourOnTheFloor(40 + i);
        song.patternCount = 1 + i % 3;
        const std::vector<std::uint8_t> bytes = Payload(song);
        EXPECT_TRUE(link.TakePayload(kSongPayloadTag, bytes.data(), bytes.size()));
        std::vector<std::uint8_t> broken = bytes;
        broken[20] = 0;
        EXPECT_FALSE(link.TakePayload(kSongPayloadTag, broken.data(), broken.size()));
        if (i % 50 == 0) link.Play();
        link.SetTempo(60 + i);
        link.ChangePattern(i % 3);
        const long position = link.PackedPosition();
        // The stopped value -1 has to be set aside first: its low 16 bits read as 65535 and would
        // count as a bad step.
        if (position != -1 && ((position >> 16) > 2 || (position & 0xFFFF) > 15)) ++badPositions;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(badPositions, 0);
    EXPECT_GT(peak.load(), 0);  // the songs played
}

}  // namespace
