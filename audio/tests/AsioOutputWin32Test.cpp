/*
 * Runs the ASIO output path against a test driver and judges it by what that driver leaves behind.
 * Option strings tell the driver how to behave, its calls go to calls.log, and each output
 * channel's raw bytes go to a file of its own. A test configures the driver, starts the output,
 * waits for the log to say that the switches are done, stops, and only then reads the channel
 * files. The counting source gives each frame its own value, so a lost, repeated or misrouted
 * frame shows. The last test goes through AudioSystem and pumps messages itself.
 */
#include "audio/AsioOutputWin32.h"
#include "audio/AudioSystemWin32.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Kit.h"
#include "testsupport/Recorders.h"
#include "testsupport/TestAsioDriverWin32.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace test_asio;

// A file that does not exist yet gives an empty vector, not an error, so the log can be polled
// before the driver has written to it.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reading in binary keeps the line ends as written; searches such as "release\ncreate" need bare
// line feeds between the entries.
std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Frame n (from 1) is n on the left and -n on the right.
struct CountingSource {
    // Starts at 1, not 0, so that the first frame can be told from silence.
    std::int16_t next = 1;
    // The count runs on across calls: two calls for 48 frames give 1 to 48, then 49 to 96. It
    // reports every frame as rendered.
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<CountingSource*>(context);
        for (int i = 0; i < frames; ++i, ++self->next) {
            destination[2 * i] = self->next;
            destination[2 * i + 1] = static_cast<std::int16_t>(-self->next);
        }
        return frames;
    }
};

class AsioOutputTest : public ::testing::Test {
protected:
    // The line map holds 1 for left and 2 for right, so output 0 plays left and output 1 plays
    // right unless a test changes it. The window is there to be recognised later as the owner of
    // messages and as the handle given to the driver.
    void SetUp() override {
        ASSERT_TRUE(InstallDriver());
        settings.m_output = kDriverName;
        settings.m_lineMap.Set(0, 1);
        settings.m_lineMap.Set(1, 2);
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    // The output closes first, while the driver's configuration, its registration and the owner
    // window still exist. This also runs when SetUp stopped at its first assertion, where owner is
    // still null.
    void TearDown() override {
        output.Close(AsioOutput::kShortPauseMs);
        ForgetConfiguration();
        ClearDrivers();
        if (owner) DestroyWindow(owner);
    }
    // Options are key=value pairs separated by semicolons. Tests call this before the Start or
    // Open that it is meant for.
    void Configure(const std::string& options) {
        test_asio::Configure(folder.Path("calls.log").string(), folder.Path("out").string(), options);
    }
    // Built anew for each Start, so it reflects what the test has changed in settings up to then.
    OutputRequest Request(int blockFrames = 128) {
        OutputRequest request = MakeOutputRequest(settings, owner);
        request.m_blockFrames = blockFrames;
        return request;
    }
    std::string Log() { return ReadText(folder.Path("calls.log")); }
    // Waits until the driver's thread has made its switches.
    bool WaitForSwitches() {
        // Gives up after about five seconds. The whole log is searched, so an entry left by an
        // earlier run in the same file counts too; the loops over cases remove calls.log before
        // they configure again.
        for (int i = 0; i < 500; ++i) {
            if (Log().find("switches done") != std::string::npos) return true;
            Sleep(10);
        }
        return false;
    }
    // k counts from zero, so output 1 of the driver is out.ch0.
    std::vector<std::uint8_t> Channel(int k) { return ReadBytes(folder.Path("out.ch" + std::to_string(k))); }

    // Declared first and so destroyed last, after the output that makes the driver write into it.
    TemporaryFolder folder{"vandra-asio"};
    CountingSource source;
    // Source, staging and output stand in this order because each refers to the one before it;
    // destruction runs the other way round.
    StagingBuffer staging{RenderSource{&CountingSource::Render, &source}};
    // The pauses asked for, in milliseconds. No time really passes unless a late switch is
    // expected.
    std::vector<unsigned> pauses;
    // The pause is where a late switch of the driver lands: it lasts until the driver has made
    // it (the test is about order, not milliseconds).
    AsioOutput output{staging, [this](unsigned ms) {
                          pauses.push_back(ms);
                          // Goes into the same log as the driver's calls, so a test can compare
                          // where the pause falls among them.
                          Note("pause " + std::to_string(ms));
                          // Bounded at about two seconds. With lateExpected false the loop ends at
                          // once.
                          for (int i = 0; i < 200 && lateExpected && Log().find("late switch") == std::string::npos; ++i)
                              Sleep(10);
                      }};
    // Set together with the driver option late=1, before the output stops.
    bool lateExpected = false;
    OutputSettings settings;
    RecordingMessages messages;
    ScopedMessages scopedMessages{messages};
    HWND owner = nullptr;
};

// Four drivers are registered and two are listed. An empty description falls back to the key name;
// a server path that does not exist, or that expands to a folder, keeps its driver out. The id
// expected for the second entry is its zero-based place in the list.
TEST_F(AsioOutputTest, ListsDriversWhoseServerFileExistsByDescriptionOrKeyName) {
    RegisterDriver(L"KeyNameOnly", L"", kDriverClassText);
    RegisterDriver(L"Missing", L"Missing Driver", kMissingClassText);
    RegisterClass(kMissingClassText, L"C:\\nowhere\\missing.dll");
    RegisterDriver(L"Folder", L"Folder Driver", kFolderClassText);
    RegisterClass(kFolderClassText, L"%SystemRoot%", REG_EXPAND_SZ);  // expanded: a folder
    const std::vector<std::wstring> names = output.ListDevices();
    EXPECT_EQ(names, (std::vector<std::wstring>{L"KeyNameOnly", kDriverName}));
    const std::vector<AsioDriverEntry> entries = ListAsioDrivers();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].id, 1);
    EXPECT_TRUE(IsEqualCLSID(entries[1].clsid, kDriverClass));
}

// The 52 characters are registered as the description and selected in full. Were only one side of
// the comparison shortened, the names would not match and the open would fail with a message.
TEST_F(AsioOutputTest, ADriverWithALongNameOpensByItsFullName) {
    const std::wstring longName = L"A Vandra Test Driver With A Name Of Fifty Characters";
    RegisterDriver(L"VandraTest", longName, kDriverClassText);
    settings.m_output = longName;
    Configure("switches=1");
    EXPECT_TRUE(output.Start(Request()));
    EXPECT_TRUE(messages.shown.empty());
}

struct TypeCase {
    AsioSampleType type;
    // Size of one sample in the channel file, and so the step from frame to frame.
    int bytes;
    // What a 16-bit sample of 1 becomes in this type.
    double scale;  // 0: silence
};

// Copies the bytes out because a 3-byte step, for one, leaves samples unaligned. A double holds
// each of these types exactly, so results can be compared for equality.
double Decode(const std::vector<std::uint8_t>& bytes, const TypeCase& c, std::size_t index) {
    const std::uint8_t* p = bytes.data() + index * c.bytes;
    switch (c.type) {
    case kAsioInt16Lsb: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case kAsioInt24Lsb: {
        // Put together without a sign, then corrected. The right channel's first sample, -1 times
        // 256, is stored as 00 ff ff, which reads as 0xffff00; subtracting 0x1000000 gives -256.
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        return v & 0x800000 ? v - 0x1000000 : v;
    }
    case kAsioFloat32Lsb: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case kAsioFloat64Lsb: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    // The little-endian types in a 32-bit container. Big-endian ones do not get here, as the test
    // compares their bytes with zero instead.
    default: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

TEST_F(AsioOutputTest, EverySampleTypeReachesTheDriverConvertedFrameByFrame) {
    // Integer scales are powers of two: the full 32-bit type moves a sample up 16 bits (65536),
    // the 18-bit one up 2 bits (4), the 16-bit one not at all. Floating types map the 16-bit range
    // to -1..1.
    const TypeCase cases[] = {
        {kAsioInt16Lsb, 2, 1},        {kAsioInt24Lsb, 3, 256},      {kAsioInt32Lsb, 4, 65536},
        {kAsioFloat32Lsb, 4, 1 / 32768.0}, {kAsioFloat64Lsb, 8, 1 / 32768.0}, {kAsioInt32Lsb16, 4, 1},
        {kAsioInt32Lsb18, 4, 4},      {kAsioInt32Lsb20, 4, 16},     {kAsioInt32Lsb24, 4, 256},
        {kAsioInt16Msb, 2, 0},        {kAsioInt24Msb, 3, 0},        {kAsioInt32Msb, 4, 0},
        {kAsioFloat32Msb, 4, 0},      {kAsioFloat64Msb, 8, 0},      {kAsioInt32Msb16, 4, 0},
        {kAsioInt32Msb18, 4, 0},      {kAsioInt32Msb20, 4, 0},      {kAsioInt32Msb24, 4, 0},
    };
    constexpr int kPreferred = 64;
    constexpr int kSwitches = 12;
    for (const TypeCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // The previous run has been stopped, so no driver thread is counting while this is reset.
        // Frame i of the new run is then i + 1.
        source.next = 1;
        // Without the old files, the size check and the wait below see this type's run alone.
        std::filesystem::remove(folder.Path("out.ch0"));
        std::filesystem::remove(folder.Path("out.ch1"));
        std::filesystem::remove(folder.Path("calls.log"));
        Configure("out=2;pref=64;max=64;switches=12;types=" + std::to_string(c.type));
        // Blocks of 48 do not divide the driver's 64 frames, so driver buffers begin in the middle
        // of a block. Values running from 1 to 768 without a gap show that nothing is lost or
        // repeated at the seams.
        ASSERT_TRUE(output.Start(Request(48)));
        ASSERT_TRUE(WaitForSwitches());
        ASSERT_TRUE(output.Stop());
        for (int k = 0; k < 2; ++k) {
            const auto bytes = Channel(k);
            // For the 24-bit type this is 3 * 64 * 12 = 2304 bytes in each channel.
            ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.bytes) * kPreferred * kSwitches);
            if (c.scale == 0) {  // big-endian: silence
                EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0)) << "channel " << k;
                continue;
            }
            for (std::size_t i = 0; i < kPreferred * kSwitches; ++i) {
                const double sample = k == 0 ? double(i + 1) : -double(i + 1);
                // Exact equality holds for the floating types too: up to 768 divided by 32768 has
                // an exact value even in a float.
                ASSERT_EQ(Decode(bytes, c, i), sample * c.scale) << "channel " << k << " frame " << i;
            }
        }
    }
    // Types that play as silence open without a message as well.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AsioOutputTest, TheLineMapRoutesEachCreatedOutput) {
    // Two inputs are offered as well, and the record must show that buffers were created for them
    // along with the eight outputs.
    Configure("in=2;out=8;pref=32;switches=4;types=16");
    ASSERT_TRUE(output.Start(Request()));
    ASSERT_TRUE(WaitForSwitches());
    ASSERT_TRUE(output.Stop());
    EXPECT_EQ(output.Record().inputBuffers, 2);
    EXPECT_EQ(output.Record().outputBuffers, 8);
    auto sample = [](const std::vector<std::uint8_t>& bytes, int i) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        return v;
    };
    // Default map: left on output 1, right on output 2, nothing written on outputs 3 to 8.
    EXPECT_EQ(sample(Channel(0), 0), 1);
    EXPECT_EQ(sample(Channel(1), 0), -1);
    // 0xcc is what an output buffer holds when nobody writes to it, so a routed but silent
    // channel, which would be zeros, fails here. Four switches of 32 two-byte samples make 256
    // bytes.
    for (int k = 2; k < 8; ++k) EXPECT_EQ(Channel(k), std::vector<std::uint8_t>(2 * 32 * 4, 0xcc)) << k;

    // Any other map; a stored value outside 0..2 routes nowhere.
    for (int k = 0; k < 8; ++k) std::filesystem::remove(folder.Path("out.ch" + std::to_string(k)));
    std::filesystem::remove(folder.Path("calls.log"));
    // Output 1 now takes the right channel, output 2 has the invalid value 7 and stays untouched,
    // and output 3 takes the left. The first samples are therefore -1 on channel 0 and 1 on
    // channel 2.
    settings.m_lineMap.Set(0, 2);
    settings.m_lineMap.Set(1, 7);
    settings.m_lineMap.Set(2, 1);
    source.next = 1;
    ASSERT_TRUE(output.Start(Request()));
    ASSERT_TRUE(WaitForSwitches());
    ASSERT_TRUE(output.Stop());
    EXPECT_EQ(sample(Channel(0), 0), -1);
    EXPECT_EQ(Channel(1), std::vector<std::uint8_t>(2 * 32 * 4, 0xcc));
    EXPECT_EQ(sample(Channel(2), 0), 1);
}

TEST_F(AsioOutputTest, EachOpenFailureIsReportedAndGivesTheDriverBack) {
    // The preferred size of 16384 is refused although it lies below the driver's own maximum of
    // 20000; zero and negative sizes are refused too. Failures from channelinfo onwards come after
    // the buffers exist, so they have to be disposed of.
    const struct {
        const char* options;
        bool disposes;  // the failure came after the buffers were created
    } cases[] = {
        {"fail=init", false},      {"fail=channels", false}, {"fail=buffersize", false}, {"fail=rate", false},
        {"pref=16384;max=20000", false}, {"pref=0", false}, {"pref=-3", false},
        {"fail=create", false},    {"fail=channelinfo", true}, {"fail=latencies", true}, {"fail=start", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Cleared for each case, so that exactly one message per failed open can be demanded.
        messages.shown.clear();
        std::filesystem::remove(folder.Path("calls.log"));
        Configure(c.options);
        EXPECT_FALSE(output.Start(Request()));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, L"Cannot Open : Audio Out Device");
        EXPECT_EQ(messages.shown[0].caption, L"Error");
        EXPECT_EQ(messages.shown[0].owner, owner);
        // A failed open leaves nothing behind: no running output, no loaded driver and no staging
        // storage.
        EXPECT_FALSE(output.IsRunning());
        EXPECT_FALSE(output.IsLoaded());
        EXPECT_FALSE(staging.IsHeld());
        const std::string log = Log();
        EXPECT_NE(log.find("release"), std::string::npos) << log;
        // Checks both ways: buffers that were created are disposed of, and disposal is not called
        // when there were none.
        EXPECT_EQ(log.find("disposeBuffers") != std::string::npos, c.disposes) << log;
        if (std::string(c.options) == "fail=init") {
            EXPECT_EQ(output.Record().errorMessage, L"Test driver refused init");
        }
    }
    // A good open afterwards finds the driver as new.
    messages.shown.clear();
    // The same output object is used again, so leftovers of the failures above would show, such as
    // the error text of the refused init.
    Configure("switches=2");
    EXPECT_TRUE(output.Start(Request()));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(output.Record().errorMessage, L"No ASIO Driver Error");
    EXPECT_EQ(output.Record().asioVersion, 2);
    EXPECT_EQ(output.Record().systemHandle, owner);

    // A name that is not installed.
    output.Stop();
    messages.shown.clear();
    settings.m_output = L"No Such Driver";
    EXPECT_FALSE(output.Start(Request()));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"Cannot Open : Audio Out Device");
}

// A driver at another rate is asked for 44100 and, if it refuses, plays on at its own rate: 48000
// with acceptrate=0 stays 48000 and the open still succeeds. A driver already at 44100 is not
// asked.
TEST_F(AsioOutputTest, AskedFor44100OnceAndKeepsTheRateOfADriverThatRefuses) {
    const struct {
        const char* options;
        double rate;
    } cases[] = {{"rate=192000", 44100}, {"rate=48000", 44100}, {"rate=48000;acceptrate=0", 48000},
                 {"rate=44100", 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove(folder.Path("calls.log"));
        Configure(std::string(c.options) + ";switches=1");
        ASSERT_TRUE(output.Start(Request()));
        EXPECT_EQ(output.Record().sampleRate, c.rate);
        const std::string log = Log();
        EXPECT_EQ(log.find("setSampleRate 44100") != std::string::npos, std::string(c.options) != "rate=44100") << log;
        output.Stop();
    }
}

TEST_F(AsioOutputTest, StopStopsTheDriverPausesThenDisposesAndALateSwitchWritesSilence) {
    // late=1 makes the driver deliver one more switch after it was told to stop.
    Configure("switches=3;late=1");
    lateExpected = true;
    ASSERT_TRUE(output.Start(Request()));
    ASSERT_TRUE(WaitForSwitches());
    EXPECT_TRUE(output.Stop());
    EXPECT_EQ(pauses, std::vector<unsigned>{AsioOutput::kLongPauseMs});
    const std::string log = Log();
    // The line feed in the search text demands that nothing follows the word on its log line.
    const std::size_t stop = log.find("stop\n");
    const std::size_t pause = log.find("pause 1000");
    const std::size_t late = log.find("late switch silent");
    const std::size_t dispose = log.find("disposeBuffers\n");
    const std::size_t release = log.find("release");
    ASSERT_NE(stop, std::string::npos) << log;
    ASSERT_NE(pause, std::string::npos) << log;
    ASSERT_NE(late, std::string::npos) << log;
    ASSERT_NE(dispose, std::string::npos) << log;
    ASSERT_NE(release, std::string::npos) << log;
    // The order matters because a late switch still writes into the driver's buffers: they must
    // outlive the pause in which it lands, and the driver itself must outlive their disposal.
    EXPECT_LT(stop, pause);
    EXPECT_LT(pause, late);
    EXPECT_LT(late, dispose);
    EXPECT_LT(dispose, release);
    EXPECT_EQ(log.find("during a callback"), std::string::npos) << log;
    EXPECT_FALSE(staging.IsHeld());
    // The Device dialog's buttons close with the short pause.
    pauses.clear();
    lateExpected = false;
    Configure("switches=1");
    // Open loads the driver without starting playback, and Close is then called directly with the
    // pause of its choice.
    ASSERT_TRUE(output.Open(Request()));
    output.Close(AsioOutput::kShortPauseMs);
    EXPECT_EQ(pauses, std::vector<unsigned>{AsioOutput::kShortPauseMs});
}

TEST_F(AsioOutputTest, AResetRequestRestartsARunningOutput) {
    int restarts = 0;
    // The handler does the restart itself. It configures the driver without reset=3 in between, so
    // the new run does not ask for another one.
    output.SetResetHandler([&] {
        ++restarts;
        output.Stop();
        Configure("switches=1");
        output.Start(Request());
    });
    Configure("switches=10;reset=3");
    ASSERT_TRUE(output.Start(Request()));
    // Messages have to be dispatched while waiting, because the reset request reaches the handler
    // through this thread's queue. Gives up after about three seconds.
    for (int i = 0; i < 600 && restarts == 0; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(5);
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(output.IsRunning());
    const std::string log = Log();
    // The old driver object is released before the new one is created, with no other call between
    // them.
    EXPECT_NE(log.find("release\ncreate"), std::string::npos) << log;

    // A driver opened for its panels is not restarted: its button closes it.
    output.Stop();
    restarts = 0;
    Configure("switches=10;reset=3");
    ASSERT_TRUE(output.Open(Request()));
    ASSERT_TRUE(WaitForSwitches());
    // Dispatches what has been posted, so a waiting reset request would reach the handler before
    // the count is checked.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_EQ(restarts, 0);
}

// Sums in double, where squares of 16-bit samples cannot overflow. The empty case returns 0
// instead of dividing by zero.
double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}
// Widened to int before the absolute value, so -32768 gives 32768.
int Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
}
// Counts sign changes, with zero taken as positive: -3, 0, 5, -1 has two. A rough measure of pitch
// that does not depend on level.
int Crossings(const std::vector<std::int16_t>& samples) {
    int count = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) count += (samples[i - 1] < 0) != (samples[i] < 0);
    return count;
}

TEST_F(AsioOutputTest, ANoteOfTheBuiltInKitPlaysThroughTheDriverAsTheEngineRendersIt) {
    constexpr int kPreferred = 256;
    constexpr int kSwitches = 80;  // 20480 frames
    Kit kit;
    initDefaultKit(kit);
    Engine engine;
    KitMixer& mixer = engine.Mixer();
    mixer.AttachKit(&kit);
    mixer.Enable();
    // Replaces the fixture's counting source, and has to happen before Start.
    staging.SetSource(RenderSource{&RenderKitMixer, &mixer});
    Configure("out=2;pref=256;switches=80;types=16");
    // Struck before the output starts, so the note begins at frame 0, as in the reference below.
    mixer.NoteOn(0, 127);
    ASSERT_TRUE(output.Start(Request(128)));
    ASSERT_TRUE(WaitForSwitches());
    // Needed before the test ends: the staging buffer's source points to the mixer of the local
    // engine.
    ASSERT_TRUE(output.Stop());
    auto samples = [](const std::vector<std::uint8_t>& bytes) {
        std::vector<std::int16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    };
    const auto left = samples(Channel(0));
    const auto right = samples(Channel(1));
    ASSERT_EQ(left.size(), static_cast<std::size_t>(kPreferred) * kSwitches);

    // The same note rendered by the engine directly, interleaved.
    Engine reference;
    reference.Mixer().AttachKit(&kit);
    reference.Mixer().Enable();
    reference.Mixer().NoteOn(0, 127);
    std::vector<std::int16_t> stereo(left.size() * 2, 0);
    // Uses the same block of 128 frames as the request above, so both mixers are called in equal
    // steps. 20480 frames make 160 whole blocks, and the last call ends exactly at the end of the
    // buffer.
    for (std::size_t at = 0; at < left.size(); at += 128)
        RenderKitMixer(&reference.Mixer(), stereo.data() + 2 * at, 128);
    std::vector<std::int16_t> expectedLeft, expectedRight;
    for (std::size_t i = 0; i < left.size(); ++i) {
        expectedLeft.push_back(stereo[2 * i]);
        expectedRight.push_back(stereo[2 * i + 1]);
    }
    // Rules out that both renderings agree only because both are silent.
    EXPECT_GT(Peak(left), 3000);
    // These tolerances say how a result differs, in level or in pitch, when the exact comparison
    // below fails.
    EXPECT_NEAR(Peak(left), Peak(expectedLeft), Peak(expectedLeft) * 0.02);
    EXPECT_NEAR(Rms(left), Rms(expectedLeft), Rms(expectedLeft) * 0.02);
    EXPECT_NEAR(Rms(right), Rms(expectedRight), Rms(expectedRight) * 0.02);
    EXPECT_NEAR(Crossings(left), Crossings(expectedLeft), 4);
    // Measured here: the driver's channels equal the engine's own rendering sample for sample.
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right, expectedRight);
    // Kept for a look with sox: 16-bit stereo at 44100 Hz.
    std::vector<std::int16_t> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    // If the file cannot be opened the write does nothing, and the test result stays the same.
    std::ofstream("Z:\\tmp\\vandra-asio-note.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(interleaved.data()), interleaved.size() * 2);
    std::ofstream("Z:\\tmp\\vandra-asio-note-reference.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(stereo.data()), stereo.size() * 2);
}

}  // namespace

namespace {

TEST(AudioSystemAsio, ListsTheDriversForTheAsioModeAndRestartsOutputWhenTheDriverAsksForAReset) {
    ASSERT_TRUE(InstallDriver());
    TemporaryFolder folder{"vandra-asio-system"};
    test_asio::Configure(folder.Path("calls.log").string(), folder.Path("out").string(), "switches=10;reset=3");
    RecordingMessages messages;
    ScopedMessages scoped(messages);
    CountingSource source;
    {
        // Lives in an inner scope, so it is gone before the configuration and the registered
        // drivers are removed, and before the source it renders from.
        AudioSystem audio(RenderSource{&CountingSource::Render, &source}, SettingsFile(L"", L""));
        EXPECT_EQ(audio.ListDevices(OutputMode::Asio), std::vector<std::wstring>{kDriverName});
        audio.m_settings.m_audio.m_mode = 1;
        audio.m_settings.m_audio.m_output = kDriverName;
        HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_EQ(audio.StartOutput(owner), 1);
        std::string log;
        // The options keep reset=3 across the restart, so the new run may ask again; the loop ends
        // at the first restart it finds in the log, or after about five seconds.
        for (int i = 0; i < 1000; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            log = ReadText(folder.Path("calls.log"));
            if (log.find("release\ncreate") != std::string::npos) break;
            Sleep(5);
        }
        EXPECT_NE(log.find("release\ncreate"), std::string::npos) << log;
        EXPECT_TRUE(audio.m_asio.IsRunning());
        EXPECT_EQ(audio.m_asio.Record().systemHandle, owner);
        EXPECT_TRUE(audio.StopOutput());
        EXPECT_FALSE(audio.m_staging.IsHeld());
        // Only after StopOutput, since the driver was given this window as its system handle.
        DestroyWindow(owner);
    }
    // A restart asked for by the driver is silent for the user.
    EXPECT_TRUE(messages.shown.empty());
    ForgetConfiguration();
    ClearDrivers();
}

}  // namespace
