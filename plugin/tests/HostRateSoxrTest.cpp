/*
 * Plays a MIDI pattern through HostRateInstrument at several host rates and measures the result
 * against the offline renderer or against another run of itself. HostLeft cuts the messages into
 * host blocks, moving their times from the engine's rate to the host's. A fixed seed makes
 * separate runs comparable, and each run builds a fresh instrument so that no sound or output
 * choice carries over. The last test counts memory operations during Process instead of looking at
 * the sound.
 */
#include "plugin/HostRateSoxr.h"

#include "engine/NoteMix.h"
#include "offline/OfflineRender.h"
#include "plugin/tests/PluginTestSupport.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The empty wide literal joins with the narrow path from the build and makes the whole literal
// wide.
const std::wstring kSourceDir = std::wstring(L"" VANDRA_SOURCE_DIR);
const std::wstring kFactoryKit = kSourceDir + L"/resources/factory/default.allprm";
const std::wstring kPattern = kSourceDir + L"/tools/vandra-render/tests/pattern.mid";
// Used by the offline renders and the instruments alike, so noise and start phases match between
// the runs compared.
constexpr int kSeed = 5;

std::vector<float> OfflineLeft(const std::vector<TimedMidiMessage>& messages) {
    // The reference has passed through 16-bit samples, so comparisons with it need tolerances
    // instead of equality.
    return FloatFromPcm16(OfflineFactoryRender(messages, kSeed, 2 * kEngineRate)).left;
}

// The main mix's left channel at the host's rate, the messages at their times at that rate.
std::vector<float> HostLeft(HostRateInstrument& instrument, const std::vector<TimedMidiMessage>& messages,
                            std::int64_t frames, int block) {
    const double rate = instrument.HostRate();
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    std::vector<PluginMidiEvent> events;
    size_t next = 0;
    for (std::int64_t done = 0; done < frames;) {
        // The last block is shorter when the length is not a multiple of the block size.
        const int n = static_cast<int>(std::min<std::int64_t>(block, frames - done));
        events.clear();
        // Takes the messages whose rounded host frame lies before the end of this block; they must
        // be sorted by frame. Engine frame 441 becomes host frame 480 at 48000 Hz, which with
        // blocks of 64 falls into the block starting at 448, at event frame 32.
        while (next < messages.size() &&
               std::llround(static_cast<double>(messages[next].frame) * rate / kEngineRate) < done + n) {
            PluginMidiEvent event;
            event.frame = static_cast<int>(std::llround(static_cast<double>(messages[next].frame) * rate / kEngineRate) - done);
            // The status byte is the lowest of the packed message, followed by the two data bytes.
            for (int b = 0; b < 3; ++b) event.bytes[b] = static_cast<std::uint8_t>(messages[next].message >> (8 * b));
            event.size = 3;
            events.push_back(event);
            ++next;
        }
        // The slot pointers stay null, as only the main mix is wanted.
        PluginOutputs outputs;
        outputs.mainLeft = left.data() + done;
        outputs.mainRight = right.data() + done;
        instrument.Process(n, events.data(), static_cast<int>(events.size()), outputs);
        done += n;
    }
    return left;
}

}  // namespace

// At the host's rate the pattern has the same hits (onsets within 0.5 ms, after the latency the
// host is told), the same pitch (within 1 cent) and the same level (within 0.2 dB).
TEST(HostRateSoxr, OtherRatesKeepOnsetsPitchAndLevel) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    ASSERT_TRUE(ReadMidiFileMessages(kPattern, messages, error)) << error;
    const std::vector<float> reference = OfflineLeft(messages);
    for (double rate : {48000.0, 88200.0, 96000.0, 192000.0}) {
        HostRateInstrument instrument(rate, {}, kSeed);
        ASSERT_TRUE(instrument.Valid());
        // The latency in seconds, to be taken off each host onset before it is compared.
        const double late = instrument.LatencyFrames() / rate;
        // Long enough to hold the whole reference at the host's rate after the latency has passed.
        const auto frames = static_cast<std::int64_t>(std::ceil(reference.size() * rate / kEngineRate + instrument.LatencyFrames()));
        const std::vector<float> host = HostLeft(instrument, messages, frames, 512);
        double worstOnset = 0;
        int hits = 0;
        for (const TimedMidiMessage& m : messages) {
            // Only note-ons count as hits; one with velocity 0 is a note-off in MIDI.
            if ((m.message & 0xF0) != 0x90 || ((m.message >> 16) & 0x7F) == 0) continue;
            // Both searches cover 10 ms from the message's time, 441 frames here and 480 at a host
            // rate of 48000, the host's starting later by the latency.
            const double at = HitOnset(reference, kEngineRate, m.frame, 441);
            const double there = HitOnset(host, rate, std::llround((m.frame / double(kEngineRate) + late) * rate),
                                       std::llround(0.01 * rate));
            ASSERT_GE(at, 0);
            worstOnset = std::max(worstOnset, std::fabs(there - late - at));
            ++hits;
        }
        // Level over the whole pattern, the host's frames taken from where the latency ends.
        const size_t skip = static_cast<size_t>(instrument.LatencyFrames());
        const double level = 20 * std::log10(StretchRms(host, skip, host.size()) / StretchRms(reference, 0, reference.size()));
        // Pitch of a low tom alone, a window of 40 ms from 10 ms after its start.
        const std::vector<TimedMidiMessage> tom = {{0, 0x99u | 41u << 8 | 127u << 16}};
        const std::vector<float> tomReference = OfflineLeft(tom);
        HostRateInstrument tomInstrument(rate, {}, kSeed);
        // A quarter of a second of sound after the latency, enough for the window that ends 50 ms
        // after the start.
        const std::vector<float> tomHost = HostLeft(tomInstrument, tom, std::llround(rate / 4 + instrument.LatencyFrames()), 512);
        // The periods come in frames of each signal's own rate, so the host's window and last two
        // arguments are scaled: 20 and 1200 become 21 and 1306 at 48000 Hz.
        const double refPeriod = TonePeriod(tomReference, 441, 1764, 20, 1200);
        const double hostPeriod = TonePeriod(tomHost, std::llround((0.01 + late) * rate), static_cast<int>(0.04 * rate),
                                         static_cast<int>(20 * rate / kEngineRate), static_cast<int>(1200 * rate / kEngineRate));
        // Dividing each rate by its period gives frequencies that can be compared; 1200 cents make
        // an octave, so 1 cent is a deviation of about 0.06 percent.
        const double cents = 1200 * std::log2((rate / hostPeriod) / (kEngineRate / refPeriod));
        std::printf("host rate %.0f: latency %d frames (%.2f ms); %d hits, worst onset %.3f ms; pitch %.3f cents "
                    "(%.1f Hz); level %+.3f dB\n",
                    rate, instrument.LatencyFrames(), 1000 * late, hits, 1000 * worstOnset, cents, kEngineRate / refPeriod,
                    level);
        // Without enough hits the onset check would pass having compared little or nothing.
        EXPECT_GT(hits, 4);
        // In seconds: 0.5 ms is 24 frames at 48000 Hz.
        EXPECT_LT(worstOnset, 0.0005) << rate;
        EXPECT_LT(std::fabs(cents), 1.0) << rate;
        EXPECT_LT(std::fabs(level), 0.2) << rate;
    }
}

// Block sizes change nothing at another rate either, and at 44100 nothing is converted.
TEST(HostRateSoxr, BlockSizesGiveTheSameOutput) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    ASSERT_TRUE(ReadMidiFileMessages(kPattern, messages, error)) << error;
    for (double rate : {44100.0, 48000.0}) {
        std::vector<float> first;
        // Sizes below and above the engine's segment of 128 frames, some of which do not divide it
        // evenly, so block and segment borders fall in changing positions.
        for (int block : {1, 37, 64, 512, 4096, 5000}) {
            HostRateInstrument instrument(rate, {}, kSeed);
            if (rate == kEngineRate) {
                // At the engine's own rate the latency is the core's alone; conversion must add
                // nothing to it.
                EXPECT_EQ(instrument.LatencyFrames(), PluginCore::kLatencyFrames);
            }
            const std::vector<float> left = HostLeft(instrument, messages, static_cast<std::int64_t>(rate * 3), block);
            // The run with blocks of 1 frame becomes the one the others are held against.
            if (first.empty()) {
                first = left;
                continue;
            }
            double worst = 0;
            for (size_t i = 0; i < left.size(); ++i) worst = std::max(worst, static_cast<double>(std::fabs(left[i] - first[i])));
            std::printf("host rate %.0f, block %d: largest difference from block 1: %g\n", rate, block, worst);
            // Exact equality is meant here, with no tolerance; the printed difference shows the
            // size of a failure.
            EXPECT_EQ(left, first) << "rate " << rate << " block " << block;
        }
    }
}

// At another rate too a slot on its Own output leaves the main mix, and the two together are
// the mix of all on Main: only the pairs in use are converted, each in step with the main pair.
TEST(HostRateSoxr, OwnOutputsAreConvertedInStep) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    ASSERT_TRUE(ReadMidiFileMessages(kPattern, messages, error)) << error;
    const double rate = 48000.0;
    const std::int64_t frames = static_cast<std::int64_t>(rate * 3);
    // Plays three seconds in blocks of 480. A negative ownSlot keeps every slot on Main. switchAt
    // must be a multiple of 480, as it is compared with block starts only, and 144000 frames
    // divide evenly, so each block is full.
    const auto play = [&](int ownSlot, int switchAt) {
        HostRateInstrument instrument(rate, {}, kSeed);
        PluginOutputBuffers buffers(static_cast<size_t>(frames));
        std::vector<float> left(static_cast<size_t>(frames)), own(static_cast<size_t>(frames));
        size_t next = 0;
        for (std::int64_t done = 0; done < frames; done += 480) {
            // Set before Process, so the choice is known when this block is rendered.
            if (ownSlot >= 0 && done == switchAt) instrument.Core().SetParameter(plugin_parameter::kFirstOutput + ownSlot, 1.0);
            std::vector<PluginMidiEvent> events;
            while (next < messages.size() && std::llround(messages[next].frame * rate / kEngineRate) < done + 480) {
                PluginMidiEvent event;
                event.frame = static_cast<int>(std::llround(messages[next].frame * rate / kEngineRate) - done);
                for (int b = 0; b < 3; ++b) event.bytes[b] = static_cast<std::uint8_t>(messages[next].message >> (8 * b));
                event.size = 3;
                events.push_back(event);
                ++next;
            }
            instrument.Process(480, events.data(), static_cast<int>(events.size()), buffers.outputs);
            // The buffers are written from their start at each call, so each block is copied to
            // its place before the next one overwrites it.
            std::copy_n(buffers.outputs.mainLeft, 480, left.begin() + done);
            if (ownSlot >= 0) std::copy_n(buffers.outputs.slotLeft[static_cast<size_t>(ownSlot)], 480, own.begin() + done);
        }
        return std::make_pair(left, own);
    };
    const std::vector<float> all = play(-1, 0).first;
    // Once from the very start, and once after one second, in the middle of the pattern.
    for (int switchAt : {0, 48000}) {
        const auto [main, own] = play(0, switchAt);
        double worst = 0, ownEnergy = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            worst = std::max(worst, static_cast<double>(std::fabs(main[i] + own[i] - all[i])));
            ownEnergy += static_cast<double>(own[i]) * own[i];
        }
        std::printf("48000 Hz, slot 1 own from frame %d: largest difference of main + own from all on main %g\n",
                    switchAt, worst);
        // Guards against a slot that never left Main: the sum would still match while its own pair
        // stayed silent.
        EXPECT_GT(ownEnergy, 0.0);
        // Relative to full scale 1.0, the limit is -100 dB when the output is chosen from the
        // start and -40 dB when it changes while playing.
        EXPECT_LT(worst, switchAt == 0 ? 1e-5 : 0.01) << switchAt;
    }
}

namespace {
// Marks the stretch in which the watch counts. Being per thread, it leaves out what other threads
// allocate meanwhile, as well as this test's own vectors.
thread_local bool t_processing = false;
}  // namespace

TEST(HostRateSoxr, ProcessAllocatesNothing) {
    for (double rate : {48000.0, 192000.0}) {
        HostRateInstrument instrument(rate, {}, kSeed);
        PluginOutputBuffers buffers(8192);
        const PluginOutputs& outputs = buffers.outputs;
        std::vector<PluginMidiEvent> events;
        for (int i = 0; i < 64; ++i) {
            PluginMidiEvent event;
            // The last event lies at frame 6300, inside the 8192 frames of the only rounds that
            // pass the events.
            event.frame = i * 100;
            event.bytes[0] = 0x99;
            event.bytes[1] = static_cast<std::uint8_t>(DefaultNoteMap[i % 16]);
            event.bytes[2] = 100;
            event.size = 3;
            events.push_back(event);
        }
        AllocationWatch watch([](const void*) { return t_processing; }, nullptr);
        for (int round = 0; round < 12; ++round) {
            // Odd rounds send a slot to its own output and even rounds set one to Main, so pairs
            // come into use between the watched calls. The call itself is outside the counted
            // stretch.
            instrument.Core().SetParameter(plugin_parameter::kFirstOutput + round % 16, round % 2);
            // Rounds 0, 3, 6 and 9 process a large block with all 64 hits; the others take short
            // blocks of 38 to 48 frames without events.
            const int frames = round % 3 == 0 ? 8192 : 37 + round;
            t_processing = true;
            instrument.Process(frames, events.data(), round % 3 == 0 ? static_cast<int>(events.size()) : 0, outputs);
            t_processing = false;
        }
        EXPECT_EQ(watch.Count(), 0) << rate;
        // Releases are checked as well, since freeing memory on the audio thread can block just as
        // allocating can.
        EXPECT_EQ(watch.Releases(), 0) << rate;
    }
}
