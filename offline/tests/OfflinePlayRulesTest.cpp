// The play rules heard through the factory kit as vandra-render plays it: a closed hat choking
// the open one, and a General MIDI drum file whose notes the kit maps (second notes included)
// rendered through the MIDI-file path.
#include "offline/OfflineRender.h"

#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::wstring kFactoryKit = std::wstring(L"" VANDRA_SOURCE_DIR) + L"/resources/factory/default.allprm";

// Factory kit slots.
constexpr int kKick = 0, kSnare = 1, kCymbal = 8, kOpenHat = 9, kClosedHat = 10;

int SamplesOf(double ms) { return static_cast<int>(std::lround(ms * kEngineRate / 1000.0)); }

// ---- the closed hat chokes the open one ----

// The open hat at 0 and, unless closedAt < 0, the closed hat at closedAt, rendered through the
// seeded factory kit's mixer in float, in calls of 128 frames. Both hats in group 1 and mono, the
// closed hat's choke time closedChokeMs; or, for closedChokeMs < 0, the kit's rules as shipped
// (closedChokeMs then receives the closed hat's time). The closed hat's level is 0: the
// choke acts by the slots' rules whatever the level, and a silent closed hat leaves in the mix
// exactly the open hat's part. (Subtracting a closed hat rendered alone would not: the metallic
// start phases it reads from the seeded sequence depend on the notes started before it.)
StereoFloat RenderHats(int closedAt, int& closedChokeMs, int frames) {
    OfflineRenderer renderer(17);
    std::vector<std::wstring> messages;
    EXPECT_TRUE(renderer.LoadKitFile(kFactoryKit, messages));
    Kit& kit = renderer.GetKit();
    if (closedChokeMs >= 0) {
        PlayRules open;
        open.chokeGroup = 1;
        open.chokeMs = 200;  // the open hat's own time, which must not be the one used
        open.trigger = TriggerMode::Mono;
        kit.m_slots[kOpenHat].SetRules(open);
        PlayRules closed = open;
        closed.chokeMs = closedChokeMs;
        kit.m_slots[kClosedHat].SetRules(closed);
    }
    closedChokeMs = kit.m_slots[kClosedHat].Rules().chokeMs;
    kit.m_slots[kClosedHat].level.store(0.0);
    KitMixer& mixer = renderer.GetEngine().Mixer();
    StereoFloat out;
    out.left.resize(static_cast<size_t>(frames));
    out.right.resize(out.left.size());
    for (int done = 0; done < frames; done += 128) {
        const int n = std::min(128, frames - done);
        std::vector<EngineEvent> events;
        if (done == 0) events.push_back(EngineEvent::NoteOnAt(0, kOpenHat, 127));
        if (closedAt >= done && closedAt < done + n) events.push_back(EngineEvent::NoteOnAt(closedAt - done, kClosedHat, 127));
        mixer.Render(out.left.data() + done, out.right.data() + done, n, events.data(), static_cast<int>(events.size()));
    }
    return out;
}

double Rms(const StereoFloat& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i) sum += 0.5 * (double(x.left[i]) * x.left[i] + double(x.right[i]) * x.right[i]);
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

double Peak(const StereoFloat& x, int from, int to) {
    double peak = 0.0;
    for (int i = from; i < to; ++i) peak = std::max({peak, std::fabs(double(x.left[i])), std::fabs(double(x.right[i]))});
    return peak;
}

// The largest sample-to-sample step of either channel between frames from and to.
double LargestStep(const StereoFloat& x, int from, int to) {
    double step = 0.0;
    for (int i = std::max(from, 1); i < to; ++i)
        step = std::max({step, std::fabs(double(x.left[i]) - x.left[i - 1]), std::fabs(double(x.right[i]) - x.right[i - 1])});
    return step;
}

// The open hat, then the closed hat 200 ms later in the same choke group: the open hat's part
// falls by 40 dB (against its level in the 5 ms before) within the closed hat's choke time plus
// 5 ms, as a fade (still heard at the start of it) whose largest step is no larger than the open
// hat's own largest step in the 20 ms before it. Alone, the open hat would still ring there.
// With choke times set here, and with the factory kit's own rules.
TEST(OfflinePlayRules, TheClosedHatChokesTheOpenHatWithinItsChokeTime) {
    constexpr int kClosedAt = 8820, kFrames = kClosedAt + 3 * kEngineRate / 10;
    for (int asked : {10, 40, -1}) {
        int chokeMs = asked, aloneMs = asked;
        const StereoFloat choked = RenderHats(kClosedAt, chokeMs, kFrames);
        const StereoFloat alone = RenderHats(-1, aloneMs, kFrames);
        ASSERT_TRUE(chokeMs >= PlayRules::kMinChokeMs && chokeMs <= 200) << chokeMs;
        const int frames = kClosedAt + SamplesOf(chokeMs + 100);  // the end of what is measured
        ASSERT_TRUE(std::equal(choked.left.begin(), choked.left.begin() + kClosedAt, alone.left.begin())) << chokeMs;
        const double before = Rms(choked, kClosedAt - SamplesOf(5), kClosedAt);
        ASSERT_GT(before, 0.005) << chokeMs << " ms: the open hat rings at 200 ms";
        const int fadeEnd = kClosedAt + SamplesOf(chokeMs + 5);
        EXPECT_LE(Peak(choked, fadeEnd, frames), before * 0.01) << chokeMs << " ms";
        EXPECT_GT(Rms(alone, fadeEnd, frames), before * 0.1) << chokeMs << " ms: alone it rings on";
        EXPECT_GT(Rms(choked, kClosedAt, kClosedAt + SamplesOf(chokeMs) / 4), before * 0.25) << chokeMs << " ms: a fade";
        // Its own steps as it sounds just before (its attack 200 ms earlier steps much higher).
        const double ownStep = LargestStep(choked, kClosedAt - SamplesOf(20), kClosedAt);
        EXPECT_LE(LargestStep(choked, kClosedAt, fadeEnd), ownStep) << chokeMs << " ms";
    }
}

// ---- a General MIDI drum file ----

void PutVarLength(std::string& out, std::uint32_t value) {
    std::string bytes(1, static_cast<char>(value & 0x7f));
    while (value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7f)));
    out += bytes;
}

std::string Chunk(const char* type, const std::string& body) {
    std::string chunk(type);
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((n >> shift) & 0xff);
    return chunk + body;
}

struct Hit {
    int channel;  // 0-based: 9 is the drum channel
    int note;
};

constexpr int kTicksPerQuarter = 480;
constexpr int kTicksApart = 2 * kTicksPerQuarter;  // a second apart at 120 beats a minute

// A type-1 file as notation programs write one: a conductor track (name, 4/4, 120 beats a
// minute), then the drum part on channel 10 with its name, program, volume and pan, each hit a
// note-on with an eighth-note later note-off written as a note-on of velocity 0 in running
// status, hits a second apart from the first bar's second beat.
std::string GeneralMidiDrumFile(const std::vector<Hit>& hits) {
    std::string conductor;
    conductor += std::string("\0\xff\x03\x05Score", 9);
    conductor += std::string("\0\xff\x58\x04\x04\x02\x18\x08", 8);
    conductor += std::string("\0\xff\x51\x03\x07\xa1\x20", 7);
    conductor += std::string("\0\xff\x2f\x00", 4);
    std::string drums;
    drums += std::string("\0\xff\x03\x07" "Drumset", 11);
    drums += std::string("\0\xc9\x00\0\xb9\x07\x64\0\xb9\x0a\x40", 11);
    int status = 0xb9;
    int delta = kTicksPerQuarter;
    for (const Hit& hit : hits) {
        const int on = 0x90 | hit.channel;
        PutVarLength(drums, static_cast<std::uint32_t>(delta));
        if (on != status) drums += static_cast<char>(on);
        drums += static_cast<char>(hit.note);
        drums += static_cast<char>(96);
        PutVarLength(drums, kTicksPerQuarter / 2);
        drums += static_cast<char>(hit.note);
        drums += static_cast<char>(0);
        status = on;
        delta = kTicksApart - kTicksPerQuarter / 2;
    }
    drums += std::string("\0\xff\x2f\x00", 4);
    const std::string header = Chunk("MThd", std::string("\0\x01\0\x02", 4) + static_cast<char>(kTicksPerQuarter >> 8) +
                                                 static_cast<char>(kTicksPerQuarter & 0xff));
    return header + Chunk("MTrk", conductor) + Chunk("MTrk", drums);
}

// The frame of the k-th hit of GeneralMidiDrumFile.
int HitFrame(int k) { return (kTicksPerQuarter + k * kTicksApart) * kEngineRate / (2 * kTicksPerQuarter); }

// What vandra-render --midi FILE renders (its default channel 10, note-offs ignored), through the
// factory kit with only the second notes given (slot, note), or (asShipped) with the rules its
// kit file's companion gives.
StereoFloat RenderMidi(const TemporaryFolder& folder, const std::string& name, const std::string& file,
                       const std::vector<std::pair<int, int>>& secondNotes, bool asShipped = false) {
    EXPECT_TRUE(folder.Write(name, file));
    std::vector<TimedMidiMessage> messages;
    std::string error;
    EXPECT_TRUE(ReadMidiFileMessages(folder.Wide(name), messages, error)) << error;
    OfflineRenderer renderer(23);
    std::vector<std::wstring> kitMessages;
    EXPECT_TRUE(renderer.LoadKitFile(kFactoryKit, kitMessages));
    for (int slot = 0; slot < kSlotCount && !asShipped; ++slot) {
        PlayRules none = renderer.GetKit().m_slots[slot].Rules();
        none.secondNote = PlayRules::kNoSecondNote;
        renderer.GetKit().m_slots[slot].SetRules(none);
    }
    for (const auto& [slot, note] : secondNotes) {
        PlayRules rules = renderer.GetKit().m_slots[slot].Rules();
        rules.secondNote = note;
        renderer.GetKit().m_slots[slot].SetRules(rules);
    }
    MidiFilePlayback playback;  // vandra-render's defaults: channel 10, no note-offs
    EXPECT_EQ(playback.settings.m_inCh.load(), 9);
    EXPECT_EQ(playback.settings.m_inOmni.load(), 0);
    EXPECT_EQ(playback.settings.m_noteOffEnable.load(), 0);
    return renderer.RenderMidiFloat(messages, playback);
}

// Onset energy: the sound of the 10 ms from frame against that of the 10 ms before it.
bool HitAt(const StereoFloat& x, int frame) {
    const int window = SamplesOf(10);
    if (frame + window > static_cast<int>(x.left.size())) return false;
    const double after = Rms(x, frame, frame + window), before = Rms(x, frame - window, frame);
    return after > 0.01 && after > 2.0 * before;
}

// A General MIDI drum part (bass drum 36, snares 38 and 40, hats 42, 44 and 46, crashes 49 and
// 57) with unmapped notes between (53, 55, 59, and a snare note on channel 1): with the kit's
// General MIDI second notes set (36 the kick, 40 the snare, 44 the closed hat, 57 the cymbal)
// every mapped note gives a hit at its time, and the unmapped ones give nothing (the file without
// them renders the same); without the second notes only the kit's own notes are heard. The
// factory kit as shipped carries those second notes itself.
TEST(OfflinePlayRules, AGeneralMidiDrumFileRendersAHitForEveryNoteTheKitMaps) {
    const std::vector<Hit> hits = {{9, 36}, {9, 53}, {9, 38}, {9, 40}, {9, 55}, {9, 42}, {9, 44},
                                   {9, 46}, {9, 59}, {9, 49}, {0, 38}, {9, 57}};
    const std::vector<int> mappedByKit = {38, 42, 46, 49};
    const std::vector<int> mappedBySecondNotes = {36, 40, 44, 57};
    const std::vector<std::pair<int, int>> secondNotes = {{kKick, 36}, {kSnare, 40}, {kClosedHat, 44}, {kCymbal, 57}};
    const auto in = [](const std::vector<int>& notes, int note) {
        return std::find(notes.begin(), notes.end(), note) != notes.end();
    };
    TemporaryFolder folder("vandra-gm");
    const StereoFloat gm = RenderMidi(folder, "gm.mid", GeneralMidiDrumFile(hits), secondNotes);
    const StereoFloat kitOnly = RenderMidi(folder, "gm.mid", GeneralMidiDrumFile(hits), {});
    const StereoFloat shipped = RenderMidi(folder, "gm.mid", GeneralMidiDrumFile(hits), {}, true);
    ASSERT_GT(gm.left.size(), static_cast<size_t>(HitFrame(static_cast<int>(hits.size()) - 1) + SamplesOf(10)));
    for (size_t k = 0; k < hits.size(); ++k) {
        const Hit& hit = hits[k];
        const bool drum = hit.channel == 9;
        const int at = HitFrame(static_cast<int>(k));
        EXPECT_EQ(HitAt(gm, at), drum && (in(mappedByKit, hit.note) || in(mappedBySecondNotes, hit.note)))
            << "note " << hit.note << " on channel " << hit.channel + 1;
        EXPECT_EQ(HitAt(kitOnly, at), drum && in(mappedByKit, hit.note))
            << "without second notes: note " << hit.note << " on channel " << hit.channel + 1;
        EXPECT_EQ(HitAt(shipped, at), drum && (in(mappedByKit, hit.note) || in(mappedBySecondNotes, hit.note)))
            << "the factory kit as shipped: note " << hit.note << " on channel " << hit.channel + 1;
    }
    // The unmapped notes, left out, leave the same sound: they played nothing at all. (Each hit
    // keeps its time: the left-out ones become hits of a note no slot has, on no channel heard.)
    std::vector<Hit> mappedOnly = hits;
    for (Hit& hit : mappedOnly)
        if (hit.channel != 9 || !(in(mappedByKit, hit.note) || in(mappedBySecondNotes, hit.note))) hit = {3, 1};
    const StereoFloat without = RenderMidi(folder, "mapped.mid", GeneralMidiDrumFile(mappedOnly), secondNotes);
    EXPECT_EQ(gm.left, without.left);
    EXPECT_EQ(gm.right, without.right);
}

}  // namespace
