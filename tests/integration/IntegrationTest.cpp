// Integration test of the real Vandra.exe: run under wine64 in a private prefix and a virtual
// desktop (tools/wine-run.sh). It places the program, the companion "VandraEdit.exe", a
// "default.allprm" with two instruments and a settings file naming the sound device, starts the
// program and drives it with window messages, one named step after the other (each step is a
// member function of IntegrationTest; Run lists them in order):
//   VandraAppTest <screenshot.png>
// Every step prints its name, every check a PASS or FAIL line naming its step, and the last line
// sums up. The sound goes to the ALSA file device named in $HOME/.asoundrc; the test reads it back.
#include "app/MainWindowLayout.h"
#include "model/DefaultKit.h"
#include "model/FileSystem.h"
#include "model/InstrumentArchive.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "testsupport/CapturedAudio.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ProgramSteps.h"
#include "testsupport/Envelopes.h"
#include "testsupport/TemporaryFolder.h"
#include "testsupport/ScreenshotWin32.h"
#include "testsupport/TestAsioDriverWin32.h"
#include "testsupport/UserInputWin32.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace program_driver;

// Where a note starts: well above what is left of the notes before it three seconds earlier
// (below 0.05 by then) and far below the first peak of any note the tests play.
constexpr double kNoteOnset = 0.05;

// The sound of one pad: what the device got in the second and a half after the pad command,
// once the notes before it have mostly died away.
struct PadSound {
    CapturedAudio audio;
    FrameSpan sound;                        // the new note, from its onset on
    ChannelLevels left, right;              // over that span
    ChannelLevels attackLeft, attackRight;  // over its first quarter second, the loud part

    std::string Describe() const {
        char text[200];
        std::snprintf(text, sizeof text, "%zu frames; peak %.3f / %.3f, RMS of the first 0.25 s %.3f / %.3f (left / right)",
                      sound.Frames(), left.peak, right.peak, attackLeft.rms, attackRight.rms);
        return text;
    }
};

PadSound PlayPad(HWND main, const std::wstring& audioFile, int padId) {
    Sleep(3000);
    const std::uint64_t before = CapturedAudio::FileBytes(audioFile);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(padId, BN_CLICKED), 0);
    Sleep(1500);
    PadSound pad;
    pad.audio = CapturedAudio::Read(audioFile, before);
    pad.sound = pad.audio.FindSound(kNoteOnset);
    pad.left = pad.audio.Levels(0, pad.sound);
    pad.right = pad.audio.Levels(1, pad.sound);
    const FrameSpan attack{pad.sound.first, pad.sound.first + CapturedAudio::kSampleRate / 4};
    pad.attackLeft = pad.audio.Levels(0, attack);
    pad.attackRight = pad.audio.Levels(1, attack);
    return pad;
}

// The sound one pad makes in a file of 16-bit samples (a WASAPI stream or an ASIO driver's
// channel): bytes written in the second after the pad, and their peak.
struct SixteenBitPad {
    std::size_t bytes = 0;
    int peak = 0;
};

SixteenBitPad PlayPadInto16BitFile(HWND main, const std::wstring& file, int padId, std::uint64_t alignment) {
    const std::uint64_t before = CapturedAudio::FileBytes(file);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(padId, BN_CLICKED), 0);
    Sleep(1000);
    std::ifstream raw(file.c_str(), std::ios::binary);
    raw.seekg(static_cast<std::streamoff>(before - before % alignment));
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    SixteenBitPad pad;
    pad.bytes = bytes.size();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                     (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        pad.peak = std::max(pad.peak, std::abs(sample));
    }
    return pad;
}

// The default instrument's note: MIDI note 60.
constexpr double kMiddleC = 261.6256;

// Amplitude of harmonic k of a note over its first quarter second, left channel.
double Harmonic(const PadSound& pad, double fundamental, int k) {
    const FrameSpan attack{pad.sound.first, pad.sound.first + CapturedAudio::kSampleRate / 4};
    return pad.audio.Amplitude(0, attack, fundamental * k);
}

// Harmonic k against the fundamental, as the median over the note's first ten 50 ms windows.
// Wine's DirectSound path hands the device its buffer in uneven pieces; a window that holds a
// seam smears its spectrum, and the median leaves such windows out.
double HarmonicRatio(const PadSound& pad, double fundamental, int k) {
    const std::size_t window = CapturedAudio::kSampleRate / 20;
    std::vector<double> ratios;
    for (int w = 0; w < 10; ++w) {
        const FrameSpan span{pad.sound.first + w * window, pad.sound.first + (w + 1) * window};
        const double first = pad.audio.Amplitude(0, span, fundamental);
        if (first > 0.0) ratios.push_back(pad.audio.Amplitude(0, span, fundamental * k) / first);
    }
    if (ratios.empty()) return 0.0;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

// How often the level jumps up: 50 ms windows whose RMS is more than 1.5 times the one before
// and clearly audible (a jump that spans two windows counts once). One note decays from its
// start on; a repeat starts it again.
int NoteStarts(const CapturedAudio& audio) {
    const std::size_t window = CapturedAudio::kSampleRate / 20;
    int starts = 0;
    double previous = 0.0;
    bool rising = false;
    for (std::size_t first = 0; first + window <= audio.Frames(); first += window) {
        const double rms = audio.Levels(0, FrameSpan{first, first + window}).rms;
        const bool jump = rms > 0.02 && rms > 1.5 * previous;
        if (jump && !rising) ++starts;
        rising = jump;
        previous = rms;
    }
    return starts;
}

// ---- Screenshot ----

bool SaveScreenshot(HWND window, const std::string& path) { return SaveWindowPng(window, path); }

// The slots of the open and the closed hat.
constexpr int kOpenHat = 9, kClosedHat = 10;

// The open hat, then the closed hat about 200 ms later, as a person plays them: a click on each
// pad. The open hat's voice holds a quiet tone for two seconds; the closed hat's is loud and over
// within 40 ms, so that its onset stands out and what sounds 50 ms after it is the open hat's tail.
struct HatsSound {
    CapturedAudio audio;
    std::size_t openOnset = 0, closedOnset = 0;  // frames into the capture
    bool found = false;
    double tailRms = 0;  // both channels, 50 .. 400 ms after the closed hat's onset

    double GapMs() const {
        return found ? 1000.0 * static_cast<double>(closedOnset - openOnset) / CapturedAudio::kSampleRate : 0.0;
    }
    std::string Describe() const {
        if (!found) {
            // What was heard instead: the peak of each 100 ms from the first onset on.
            std::string peaks;
            const std::size_t step = CapturedAudio::kSampleRate / 10;
            for (std::size_t from = openOnset; from + step <= audio.Frames() && peaks.size() < 200; from += step)
                peaks += " " + std::to_string(audio.Levels(0, FrameSpan{from, from + step}).peak).substr(0, 5);
            return "not both found in " + std::to_string(audio.Frames()) + " frames (the open hat's onset at frame " +
                   std::to_string(openOnset) + "; peaks of each 100 ms from there:" + peaks + ")";
        }
        char text[200];
        std::snprintf(text, sizeof text, "closed hat %.0f ms after the open hat; RMS 50 .. 400 ms after it %.6f", GapMs(),
                      tailRms);
        return text;
    }
};

constexpr double kOpenHatLevel = 0.3;  // its envelope's level; the closed hat's starts at 1.0

HatsSound PlayHatsOnce(HWND main, const std::wstring& audioFile) {
    Sleep(3000);
    const std::uint64_t before = CapturedAudio::FileBytes(audioFile);
    user_input::ClickControl(GetDlgItem(main, kInstrumentColumns[kOpenHat].padId));
    // About 200 ms from pad to pad with the click's own steps. A shorter pause here now and then
    // gave the open hat a second note instead of the closed hat its first one.
    Sleep(150);
    user_input::ClickControl(GetDlgItem(main, kInstrumentColumns[kClosedHat].padId));
    Sleep(3000);
    HatsSound hats;
    hats.audio = CapturedAudio::Read(audioFile, before);
    const FrameSpan sound = hats.audio.FindSound(kNoteOnset);
    if (sound.Empty()) return hats;
    hats.openOnset = sound.first;
    // The closed hat starts at more than three times the open hat's level: the first frame from
    // 50 ms on that reaches twice the open hat's own peak of its first 50 ms is the closed hat.
    // (Wine's resampler moves both peaks a little from run to run, so no fixed level is used.)
    const std::size_t rate = CapturedAudio::kSampleRate;
    const FrameSpan openStart{hats.openOnset, std::min(hats.audio.Frames(), hats.openOnset + rate / 20)};
    const double openPeak = std::max(hats.audio.Levels(0, openStart).peak, hats.audio.Levels(1, openStart).peak);
    const double closedLevel = std::max(0.25, 2.0 * openPeak);
    for (std::size_t frame = hats.openOnset + rate / 20; frame < hats.audio.Frames() && !hats.found; ++frame)
        if (std::fabs(hats.audio.Sample(frame, 0)) > closedLevel || std::fabs(hats.audio.Sample(frame, 1)) > closedLevel) {
            hats.closedOnset = frame;
            hats.found = true;
        }
    const FrameSpan tail{hats.closedOnset + rate / 20, hats.closedOnset + rate * 2 / 5};
    if (!hats.found || tail.end > hats.audio.Frames()) {
        hats.found = false;
        return hats;
    }
    const double left = hats.audio.Levels(0, tail).rms, right = hats.audio.Levels(1, tail).rms;
    hats.tailRms = std::sqrt((left * left + right * right) / 2);
    return hats;
}

// A person who did not hear both hats plays them again (Wine's desktop now and then loses a click).
HatsSound PlayHats(HWND main, const std::wstring& audioFile) {
    HatsSound hats = PlayHatsOnce(main, audioFile);
    for (int again = 0; again < 2 && !hats.found; ++again) {
        std::printf("NOTE the hats were not both heard (%s): played again\n", hats.Describe().c_str());
        hats = PlayHatsOnce(main, audioFile);
    }
    return hats;
}

// The capture from a quarter second before the open hat to a second after the closed hat, as a
// 32-bit float WAV file for a person to hear or to draw as a spectrogram (sox file.wav -n
// spectrogram -o file.png).
bool WriteWav(const std::string& path, const HatsSound& hats) {
    const std::size_t rate = CapturedAudio::kSampleRate;
    const std::size_t first = hats.openOnset > rate / 4 ? hats.openOnset - rate / 4 : 0;
    const std::size_t end = hats.found ? std::min(hats.audio.Frames(), hats.closedOnset + rate) : hats.audio.Frames();
    std::vector<float> samples;
    for (std::size_t frame = first; frame < end; ++frame)
        for (int channel = 0; channel < 2; ++channel) samples.push_back(hats.audio.Sample(frame, channel));
    std::ofstream out(path, std::ios::binary);
    const auto word = [&](std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) out.put(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    out.write("RIFF", 4);
    word(38 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    word(18, 4);
    word(3, 2);  // IEEE float
    word(2, 2);
    word(static_cast<std::uint32_t>(rate), 4);
    word(static_cast<std::uint32_t>(rate * 8), 4);
    word(8, 2);
    word(32, 2);
    word(0, 2);  // no extension
    out.write("data", 4);
    word(dataBytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(dataBytes));
    return static_cast<bool>(out);
}

// Levels of the default instrument at velocity 127, level 1.0 and master 1.0 as Wine's device
// gets them: peaks of the 16-bit output after Wine's resampling, RMS over the first quarter
// second (the device drops a few milliseconds now and then, which moves it a little). Measured
// here: centred, peak 0.67 .. 0.69 and RMS 0.16 .. 0.20 on each channel; panned to one side,
// that side's gain doubles, the 16-bit output clips at full scale and the resampler overshoots
// it: peak 1.15 .. 1.17, RMS 0.34 .. 0.40. The same bytes read as 32-bit integers give peaks of
// 0.58 .. 0.65 and RMS of 0.41 .. 0.49 whatever plays.
struct ExpectedLevels {
    double peakLow, peakHigh;
    double rmsLow, rmsHigh;
};
constexpr ExpectedLevels kCentred{0.6, 0.8, 0.08, 0.35};
constexpr ExpectedLevels kOneSide{0.95, 1.3, 0.2, 0.6};
// Exact zeros come out of Wine's mixer while nothing plays.
constexpr double kSilence = 1e-4;

std::string Range(double low, double high) { return std::to_string(low) + " .. " + std::to_string(high); }

void CheckLevels(Steps& steps, const char* channel, const ChannelLevels& whole, const ChannelLevels& attack,
                 const ExpectedLevels& expected) {
    const std::string name(channel);
    steps.Check(whole.nonFinite == 0, name + ": every sample is a finite float");
    steps.Check(whole.peak > expected.peakLow && whole.peak < expected.peakHigh,
                name + ": peak " + std::to_string(whole.peak) + " within " + Range(expected.peakLow, expected.peakHigh));
    steps.Check(attack.rms > expected.rmsLow && attack.rms < expected.rmsHigh,
                name + ": RMS of the first quarter second " + std::to_string(attack.rms) + " within " +
                    Range(expected.rmsLow, expected.rmsHigh));
}

// The program under test and what the steps share: its folder, the captured sound, its process
// and main window, and the voice edit dialog once it is open. Each step is one member function;
// main runs them in order through Steps.
class IntegrationTest {
public:
    explicit IntegrationTest(std::string screenshot) : m_screenshot(std::move(screenshot)) {}
    ~IntegrationTest() {
        if (m_process.hProcess) {
            if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(m_process.hProcess, 1);
            CloseHandle(m_process.hProcess);
        }
    }
    IntegrationTest(const IntegrationTest&) = delete;
    IntegrationTest& operator=(const IntegrationTest&) = delete;

    // Runs every step in order; the exit code.
    int Run();

private:

    bool PrepareProgramFolder();
    bool DefaultKitIsShown();
    bool SilenceBeforeAnyPad();
    bool PadPlaysCentred();
    bool PanLeft();
    bool PanRight();
    bool LevelKnobSilencesSlot();
    bool AllNotesOffEndsHeldNote();
    bool HatsWithoutChokeGroup();
    bool KitSettingsSetsTheHatsChokeGroup();
    bool ClosedHatChokesOpenHat();
    bool SaveAllKeepsTheChokeGroups();
    bool RestartAndLoadBringTheChokeGroupsBack();
    bool NameButtonOpensVoiceEditor();
    bool SquareGainsOddHarmonics();
    bool DetuneRaisesASemitone();
    bool MuteAndSolo();
    bool ParallelFilterConnection();
    bool NameEditRenamesInstrument();
    bool PlayRepeatAndStopAudition();
    bool SaveAllWritesKit();
    bool RestartKeepsSavedEdits();
    bool InstrumentLoadIntoOpenDialog();
    bool SystemSettings();
    bool DeviceSettingsChoosesWasapi();
    bool DeviceSettingsChoosesAsio();
    bool SequencerStartsOnce();
    bool ExitAsksAndEndsBoth();
    bool GoneAsioDriverFallsBackToDirectSound();

    bool Check(bool ok, const std::string& what) { return m_steps.Check(ok, what); }
    std::wstring InProgramFolder(const char* name) const { return m_program.Path(name).wstring(); }

    // Started from another current folder: the program must find its kit by its own path.
    // A start whose saved device fails shows its one notice once the window is up: the caller
    // looks for it.
    bool LaunchProgram(bool noticeExpected);
    bool StartProgram() { return LaunchProgram(false); }
    // Exit with a saved kit (nothing to ask), then a new start.
    bool ExitAndStartAgain();
    // The status line under the pads, as the user reads it.
    std::wstring Status() const { return ItemText(m_main, IDC_OUTPUT_STATUS); }
    void UnexpectedMessages();
    std::string ScreenshotNamed(const char* suffix) const;
    // "Kit Settings..." from the Edit menu: clicked where the system says the menu's items lie;
    // where it cannot say (Wine does not tell another process), a click on the main window's
    // caption, then Alt+E and K from the keyboard, tried twice as a person who sees nothing
    // happen tries again.
    HWND OpenKitSettings();
    void ActivateMain();

    Steps m_steps;
    const std::string m_screenshot;
    TemporaryFolder m_program{"vandra-app-test"};
    std::wstring m_audio;
    PROCESS_INFORMATION m_process{};
    HWND m_main = nullptr;
    // The voice edit dialog, on slot 2 (the default instrument: one sawtooth partial).
    HWND m_editor = nullptr;
    // The hats without and with their choke group.
    HatsSound m_unchoked;
    TemporaryFolder m_hatsKit{"vandra-hats-kit"};
};

bool IntegrationTest::LaunchProgram(bool noticeExpected) {
    const std::wstring otherFolder = std::filesystem::temp_directory_path().wstring();
    m_main = StartProgramWindow(InProgramFolder("Vandra.exe"), otherFolder, m_process);
    if (!Check(m_process.hProcess != nullptr, "Vandra.exe started")) return false;
    if (!Check(m_main != nullptr, "main window of class ZOVURARAVE appears")) return false;
    if (noticeExpected) return true;
    for (HWND box : TopWindows(m_process.dwProcessId, L"#32770"))
        if (box != m_main) Check(false, "unexpected message at start-up: " + Narrow(Text(box) + L": " + StaticTexts(box)));
    return true;
}

bool IntegrationTest::ExitAndStartAgain() {
    PostMessageW(m_main, WM_COMMAND, IDM_EXIT, 0);
    if (!Check(WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0,
               "the saved kit leaves nothing to ask at Exit: the program ends"))
        return false;
    CloseHandle(m_process.hProcess);
    m_process = PROCESS_INFORMATION{};
    return StartProgram();
}

void IntegrationTest::UnexpectedMessages() {
    for (HWND box : TopWindows(m_process.dwProcessId, L"#32770", L"Message Box"))
        Check(false, "unexpected message: " + Narrow(StaticTexts(box)));
}

std::string IntegrationTest::ScreenshotNamed(const char* suffix) const {
    return m_screenshot.substr(0, m_screenshot.rfind(".png")) + suffix;
}

bool IntegrationTest::PrepareProgramFolder() {
    // A fresh folder with the two programs from beside this driver, and the default kit.
    const std::wstring buildFolder = ProgramFolder();
    bool ok = Check(!buildFolder.empty(), "the driver's own folder is known");
    ok &= Check(CopyFileW((buildFolder + L"Vandra.exe").c_str(), InProgramFolder("Vandra.exe").c_str(), FALSE) &&
                    CopyFileW((buildFolder + L"VandraEdit.exe").c_str(), InProgramFolder("VandraEdit.exe").c_str(),
                              FALSE),
                "programs copied to " + m_program.Root().string());
    Kit kit;
    initDefaultKit(kit);
    // Slot 15 holds its sustain until something ends it, at full loudness: its low-pass is
    // bypassed (the default voice's cutoff falls within a second, to a whisper).
    kit.Voice(14)->m_partialParam1.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
    kit.Voice(14)->m_partialParam1.m_vcfParam.m_bThru = true;
    // The hats, without a filter: a quiet open hat of two seconds, a loud closed hat of 40 ms.
    PartialParam& open = kit.Voice(kOpenHat)->m_partialParam1;
    open.m_vcaParam.m_envParam.m_controlPoints.SetPoints(
        {MakePoint(0, kOpenHatLevel), MakePoint(88200, kOpenHatLevel * 0.9), MakePoint(88641, 0.00001)});
    open.m_vcfParam.m_bThru = true;
    PartialParam& closed = kit.Voice(kClosedHat)->m_partialParam1;
    closed.m_vcaParam.m_envParam.m_controlPoints.SetPoints({MakePoint(0, 1.0), MakePoint(1764, 0.00001)});
    closed.m_vcfParam.m_bThru = true;
    ok &= Check(WriteInstrument(InProgramFolder("KickA.prm"), kit, 0, L"KickA") &&
                    WriteInstrument(InProgramFolder("SnareB.prm"), kit, 2, L"SnareB") &&
                    WriteInstrument(InProgramFolder("Held.prm"), kit, 14, L"Held") &&
                    WriteInstrument(InProgramFolder("OpenHat.prm"), kit, kOpenHat, L"OpenHat") &&
                    WriteInstrument(InProgramFolder("ClosedHat.prm"), kit, kClosedHat, L"ClosedHat") &&
                    m_program.Write("default.allprm",
                                  "1,KickA.prm,36,127,64\r\n3,SnareB.prm,40,127,64\r\n10,OpenHat.prm,46,127,64\r\n"
                                  "11,ClosedHat.prm,42,127,64\r\n15,Held.prm,51,127,64\r\n"),
                "default.allprm with five instruments written");
    const std::wstring settingsFolder = LocalAppData() + L"\\Vandra";
    CreateDirectoryW(settingsFolder.c_str(), nullptr);
    // Wine has no MIDI devices: the named ports stay closed, without a word.
    ok &= Check(WriteText(settingsFolder + L"\\Vandra.ini",
                          "[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=128\r\n"
                          "[MIDI]\r\nIn=Drum Pads In\r\nOut=Drum Pads Out\r\n"),
                "settings file names the Wine sound device and MIDI ports that do not exist");
    // The tests' own ASIO driver, for the Device dialog; the program inherits its settings.
    ok &= Check(test_asio::InstallDriver(), "the test ASIO driver is registered");
    test_asio::Configure(m_program.Path("asio.log").string(), m_program.Path("asio").string(),
                         "switches=100000;interval=5;pref=256");
    m_audio = AudioFile();
    ok &= Check(!m_audio.empty(), "captured sound file: " + Narrow(m_audio));
    return ok;
}

bool IntegrationTest::DefaultKitIsShown() {
    // The kit loads its lines one after the other: wait until the last one has arrived.
    WaitFor([&] { return ItemText(m_main, IDC_NAME_BD) == L"KickA" && ItemText(m_main, IDC_NAME_LT) == L"SnareB"; },
            10000);
    Check(ItemText(m_main, IDC_NAME_BD) == L"KickA",
          "slot 1 name button shows KickA (" + Narrow(ItemText(m_main, IDC_NAME_BD)) + ")");
    Check(ItemText(m_main, IDC_NAME_LT) == L"SnareB",
          "slot 3 name button shows SnareB (" + Narrow(ItemText(m_main, IDC_NAME_LT)) + ")");
    Check(ItemText(m_main, IDC_NAME_SD) == L"NO NAME", "slot 2 keeps NO NAME");
    Check(ItemText(m_main, IDC_NOTE_NUMBER_BD) == L"36" && ItemText(m_main, IDC_NOTE_NUMBER_LT) == L"40",
          "note numbers of slots 1 and 3 are 36 and 40");
    Check(ItemText(m_main, IDC_NOTE_NUMBER_SD) == L"38" && ItemText(m_main, IDC_NOTE_NUMBER_MA) == L"52",
          "other slots keep their default notes");
    Check(ItemText(m_main, IDC_COLUMN_NUMBER_BD) == L"1" && ItemText(m_main, IDC_COLUMN_NUMBER_MA) == L"16",
          "column numbers 1 .. 16");
    Check(Status() == L"DirectSound: Out: default",
          "the status line says what plays (" + Narrow(Status()) + ")");
    Check(SaveScreenshot(m_main, m_screenshot), "screenshot saved to " + m_screenshot);
    return true;
}

bool IntegrationTest::SilenceBeforeAnyPad() {
    Sleep(1000);
    const std::uint64_t size = CapturedAudio::FileBytes(m_audio);
    const std::uint64_t quarterSecond = CapturedAudio::kSampleRate / 4 * CapturedAudio::kFrameBytes;
    const CapturedAudio quiet = CapturedAudio::Read(m_audio, size > quarterSecond ? size - quarterSecond : 0);
    Check(quiet.Frames() > 0, "the device is writing (" + std::to_string(quiet.Frames()) + " frames)");
    Check(quiet.Levels(0).peak < kSilence && quiet.Levels(1).peak < kSilence, "nothing plays yet");
    return true;
}

bool IntegrationTest::PadPlaysCentred() {
    const PadSound centre = PlayPad(m_main, m_audio, IDC_PAD_BD);
    if (!Check(!centre.sound.Empty(), "the note is in the capture: " + centre.Describe())) return true;
    CheckLevels(m_steps, "left", centre.left, centre.attackLeft, kCentred);
    CheckLevels(m_steps, "right", centre.right, centre.attackRight, kCentred);
    return true;
}

bool IntegrationTest::PanLeft() {
    PostMessageW(m_main, PanKnobMessage(0), 0, 0);
    const PadSound left = PlayPad(m_main, m_audio, IDC_PAD_BD);
    if (!Check(!left.sound.Empty(), "the note is in the capture: " + left.Describe())) return true;
    CheckLevels(m_steps, "left", left.left, left.attackLeft, kOneSide);
    // Only what is left of the centred note before it may sound on the right.
    Check(left.attackRight.peak < 0.05 * left.attackLeft.peak, "nothing of the note on the right");
    return true;
}

bool IntegrationTest::PanRight() {
    PostMessageW(m_main, PanKnobMessage(0), 100, 0);
    const PadSound right = PlayPad(m_main, m_audio, IDC_PAD_BD);
    if (!Check(!right.sound.Empty(), "the note is in the capture: " + right.Describe())) return true;
    CheckLevels(m_steps, "right", right.right, right.attackRight, kOneSide);
    Check(right.attackLeft.peak < 0.05 * right.attackRight.peak, "nothing of the note on the left");
    return true;
}

bool IntegrationTest::LevelKnobSilencesSlot() {
    PostMessageW(m_main, LevelKnobMessage(0), 0, 0);
    const PadSound silent = PlayPad(m_main, m_audio, IDC_PAD_BD);
    Check(silent.sound.Empty() && silent.audio.Frames() > 0,
          "no note starts on slot 1 over " + std::to_string(silent.audio.Frames()) + " frames (peak " +
              std::to_string(std::max(silent.audio.Levels(0).peak, silent.audio.Levels(1).peak)) + ")");
    const PadSound other = PlayPad(m_main, m_audio, IDC_PAD_LT);
    if (!Check(!other.sound.Empty(), "slot 3 plays: " + other.Describe())) return true;
    CheckLevels(m_steps, "left", other.left, other.attackLeft, kCentred);
    CheckLevels(m_steps, "right", other.right, other.attackRight, kCentred);
    return true;
}

bool IntegrationTest::AllNotesOffEndsHeldNote() {
    const PadSound held = PlayPad(m_main, m_audio, IDC_PAD_CL);
    Check(!held.sound.Empty(), "slot 15 plays: " + held.Describe());
    const auto lastQuarterSecond = [&] {
        const std::uint64_t size = CapturedAudio::FileBytes(m_audio);
        const std::uint64_t span = CapturedAudio::kSampleRate / 4 * CapturedAudio::kFrameBytes;
        return CapturedAudio::Read(m_audio, size > span ? size - span : 0);
    };
    // Measured in the sound's own time: the tests' ALSA device is not paced by the clock and
    // reads ahead of it in bursts, so what its file holds some seconds after the click says
    // little of the note. Unheld, this voice falls below the onset level within 1.5 s; held,
    // it sounds on for more than two seconds.
    Check(held.sound.Frames() > 2 * CapturedAudio::kSampleRate,
          "it holds: " + std::to_string(held.sound.Frames()) + " frames of sound from its onset");
    PostMessageW(m_main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
    Sleep(1000);
    const CapturedAudio after = lastQuarterSecond();
    Check(after.Frames() > 0 && after.Levels(0).peak < kSilence && after.Levels(1).peak < kSilence,
          "silence after All Notes Off (peak " + std::to_string(after.Levels(0).peak) + ")");
    return true;
}

bool IntegrationTest::NameButtonOpensVoiceEditor() {
    // No instrument chosen yet: a reopen request changes nothing.
    PostMessageW(m_main, kReopenEditorMessage, 0, 0);
    Sleep(500);
    Check(TopWindows(m_process.dwProcessId, L"#32770", L"Edit Dialog: 1").empty(),
          "a reopen request before any name button opens nothing");
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(IDC_NAME_SD, BN_CLICKED), 0);
    m_editor = WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 2", 10000);
    if (!Check(m_editor != nullptr, "\"Edit Dialog: 2\" opens")) return false;
    RECT mainRect, editorRect;
    GetWindowRect(m_main, &mainRect);
    GetWindowRect(m_editor, &editorRect);
    Check(editorRect.left == mainRect.left && editorRect.top == mainRect.bottom,
          "its top-left corner is the main window's bottom-left corner");
    Check(ItemText(m_editor, IDC_VE_NAME) == L"NO NAME", "the name edit shows the instrument's name");
    Check(Chosen(m_editor, IDC_VE_TYPE) == OSC_SAW, "P1's oscillator is the sawtooth");
    const std::string shot = ScreenshotNamed("-voice-edit.png");
    Check(SaveScreenshot(m_editor, shot), "screenshot saved to " + shot);
    return true;
}

bool IntegrationTest::SquareGainsOddHarmonics() {
    Click(m_editor, IDC_VE_VCF_THRU);  // the resonant low-pass would shape the harmonics too
    Choose(m_editor, IDC_VE_TYPE, OSC_SINE);
    const PadSound sine = PlayPad(m_main, m_audio, IDC_PAD_SD);
    if (!Check(!sine.sound.Empty(), "the sine plays: " + sine.Describe())) return true;
    const double sineThird = HarmonicRatio(sine, kMiddleC, 3);
    Choose(m_editor, IDC_VE_TYPE, OSC_SQUARE);
    const PadSound square = PlayPad(m_main, m_audio, IDC_PAD_SD);
    if (!Check(!square.sound.Empty(), "the square plays: " + square.Describe())) return true;
    const double squareThird = HarmonicRatio(square, kMiddleC, 3);
    Check(squareThird > 3 * sineThird && squareThird > 0.2,
          "the third harmonic against the first: " + std::to_string(sineThird) + " for the sine, " +
              std::to_string(squareThird) + " for the square");
    return true;
}

bool IntegrationTest::DetuneRaisesASemitone() {
    Wheel(m_editor, IDC_VE_DETUNE, 10 * 120, true);  // ten notches of ten cents
    const PadSound up = PlayPad(m_main, m_audio, IDC_PAD_SD);
    if (!Check(!up.sound.Empty(), "it plays: " + up.Describe())) return true;
    const double semitone = kMiddleC * std::pow(2.0, 1.0 / 12.0);
    const double at = Harmonic(up, semitone, 1), below = Harmonic(up, kMiddleC, 1);
    Check(at > 3 * below, "the fundamental is at " + std::to_string(semitone) + " Hz (" + std::to_string(at) +
                              " against " + std::to_string(below) + " at the old pitch)");
    Wheel(m_editor, IDC_VE_DETUNE, -10 * 120, true);
    return true;
}

bool IntegrationTest::MuteAndSolo() {
    Click(m_editor, IDC_VE_MUTE1);
    const PadSound muted = PlayPad(m_main, m_audio, IDC_PAD_SD);
    Check(muted.sound.Empty() && muted.audio.Frames() > 0, "P1 muted: nothing plays");
    Click(m_editor, IDC_VE_MUTE1);
    const PadSound back = PlayPad(m_main, m_audio, IDC_PAD_SD);
    Check(!back.sound.Empty(), "P1 unmuted: it plays again: " + back.Describe());
    Click(m_editor, IDC_VE_SOLO1 + 1);  // P2's solo mutes every other partial
    const PadSound soloed = PlayPad(m_main, m_audio, IDC_PAD_SD);
    Check(soloed.sound.Empty() && soloed.audio.Frames() > 0, "P2 soloed: P1 is silent");
    Click(m_editor, IDC_VE_SOLO1 + 1);
    const PadSound unsoloed = PlayPad(m_main, m_audio, IDC_PAD_SD);
    Check(!unsoloed.sound.Empty(), "P2's solo released: P1 plays again: " + unsoloed.Describe());
    return true;
}

bool IntegrationTest::ParallelFilterConnection() {
    Wheel(m_editor, IDC_VE_PARTIAL_LEVEL1, -40 * 120, false);  // 0.70 to 0.30: both biquads add up
    const PadSound serial = PlayPad(m_main, m_audio, IDC_PAD_SD);
    Click(m_editor, IDC_VE_PARALLEL);
    Check(!IsWindowEnabled(GetDlgItem(m_editor, IDC_VE_BIQUAD1_THRU)) &&
              !IsWindowEnabled(GetDlgItem(m_editor, IDC_VE_BIQUAD2_THRU)),
          "the biquad THRU boxes are disabled in parallel");
    const PadSound parallel = PlayPad(m_main, m_audio, IDC_PAD_SD);
    if (!Check(!serial.sound.Empty() && !parallel.sound.Empty(), "both play")) return true;
    const double serial7 = HarmonicRatio(serial, kMiddleC, 7);
    const double parallel7 = HarmonicRatio(parallel, kMiddleC, 7);
    Check(parallel7 < 0.6 * serial7, "the seventh harmonic against the first: " + std::to_string(serial7) +
                                        " in series (both through), " + std::to_string(parallel7) + " in parallel");
    return true;
}

bool IntegrationTest::NameEditRenamesInstrument() {
    SetText(m_editor, IDC_VE_NAME, L"スネア");
    Check(WaitFor([&] { return ItemText(m_main, IDC_NAME_SD) == L"スネア"; }, 3000),
          "the name button of slot 2 shows スネア (" + Narrow(ItemText(m_main, IDC_NAME_SD)) + ")");
    return true;
}

bool IntegrationTest::PlayRepeatAndStopAudition() {
    SetText(m_editor, IDC_VE_DURATION, L"500");
    SetText(m_editor, IDC_VE_VELOCITY, L"127");
    Sleep(3000);
    std::uint64_t before = CapturedAudio::FileBytes(m_audio);
    Click(m_editor, IDC_VE_PLAY);
    Sleep(1500);
    const CapturedAudio once = CapturedAudio::Read(m_audio, before);
    Check(!once.FindSound(kNoteOnset).Empty(), "PLAY plays the instrument (" +
                                                   std::to_string(NoteStarts(once)) + " rise(s) of level)");
    Click(m_editor, IDC_VE_REPEAT);
    Sleep(3000);
    before = CapturedAudio::FileBytes(m_audio);
    Click(m_editor, IDC_VE_PLAY);
    Sleep(2300);
    const int repeated = NoteStarts(CapturedAudio::Read(m_audio, before));
    Check(repeated >= 4 && repeated <= 6, "Repeat every 500 ms: " + std::to_string(repeated) + " notes in 2.3 s");
    Click(m_editor, IDC_VE_PLAY);  // ignored while Repeat plays
    Click(m_editor, IDC_VE_STOP);
    Sleep(300);
    before = CapturedAudio::FileBytes(m_audio);
    Sleep(1500);
    const CapturedAudio after = CapturedAudio::Read(m_audio, before);
    Check(after.Frames() > 0 && NoteStarts(after) == 0, "after STOP no note starts");
    Click(m_editor, IDC_VE_REPEAT);
    UnexpectedMessages();
    return true;
}

bool IntegrationTest::SaveAllWritesKit() {
    HWND save = OpenDialog(m_main, IDM_SAVE_KIT, m_process.dwProcessId, L"Save Parameters");
    if (!Check(save != nullptr, "\"Save Parameters (Kit) ...\" opens Save ALL")) return false;
    Check(ItemText(save, IDC_SAVE_ALL_NAME_FIRST + 1) == L"スネア" &&
              ItemText(save, IDC_SAVE_ALL_NAME_FIRST + 3) == L"NO NAME3",
          "the rows show the names (NO NAME with its slot from 0)");
    const std::string shot = ScreenshotNamed("-save-all.png");
    Check(SaveScreenshot(save, shot), "screenshot saved to " + shot);
    SetText(save, IDC_SAVE_ALL_PATH, InProgramFolder("default.allprm"));
    PostClick(save, IDOK);
    if (!Check(WaitFor([&] { return !IsWindow(save); }, 10000), "OK saves and closes it")) return false;
    UnexpectedMessages();
    Check(std::filesystem::exists(m_program.Path("default.allprm")) &&
              std::filesystem::exists(m_program.Root() / L"スネア.prm") &&
              std::filesystem::exists(m_program.Root() / L"NO NAME3.prm"),
          "default.allprm, スネア.prm and NO NAME3.prm written");
    return true;
}

bool IntegrationTest::RestartKeepsSavedEdits() {
    PostMessageW(m_editor, WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindow(m_editor); }, 5000);
    if (!ExitAndStartAgain()) return false;
    WaitFor([&] { return ItemText(m_main, IDC_NAME_SD) == L"スネア"; }, 10000);
    Check(ItemText(m_main, IDC_NAME_SD) == L"スネア", "slot 2 is named スネア again");
    Check(ItemText(m_main, IDC_NAME_BD) == L"KickA", "slot 1 is KickA");
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(IDC_NAME_SD, BN_CLICKED), 0);
    m_editor = WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 2", 10000);
    if (!Check(m_editor != nullptr, "its edit dialog opens")) return false;
    Check(Chosen(m_editor, IDC_VE_TYPE) == OSC_SQUARE, "P1 is the square");
    Check(IsDlgButtonChecked(m_editor, IDC_VE_PARALLEL) == BST_CHECKED, "in parallel");
    Check(IsDlgButtonChecked(m_editor, IDC_VE_VCF_THRU) == BST_CHECKED, "with the VCF through");
    Check(ItemText(m_editor, IDC_VE_NAME) == L"スネア", "named スネア");
    PostMessageW(m_editor, WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindow(m_editor); }, 5000);
    return true;
}

bool IntegrationTest::InstrumentLoadIntoOpenDialog() {
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(IDC_NAME_LT, BN_CLICKED), 0);
    m_editor = WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 3", 10000);
    if (!Check(m_editor != nullptr, "\"Edit Dialog: 3\" opens")) return false;
    Check(ItemText(m_editor, IDC_VE_NAME) == L"SnareB", "on SnareB");
    SetText(m_editor, IDC_VE_DURATION, L"500");
    Click(m_editor, IDC_VE_REPEAT);
    Click(m_editor, IDC_VE_PLAY);
    HWND load = OpenDialog(m_main, IDM_LOAD_INSTRUMENT, m_process.dwProcessId, L"Load Inst. Parameter");
    if (!Check(load != nullptr, "command 32791 opens Load Inst. Parameter")) return false;
    const std::string shot = ScreenshotNamed("-load-instrument.png");
    Check(SaveScreenshot(load, shot), "screenshot saved to " + shot);
    SetText(load, IDC_INSTRUMENT_FILE_PATH, InProgramFolder("KickA.prm"));
    Choose(load, IDC_INSTRUMENT_FILE_SLOT, 2);
    PostClick(load, IDOK);
    Check(WaitFor([&] { return !IsWindow(load); }, 10000), "OK loads and closes it");
    HWND reopened = nullptr;
    WaitFor([&] {
        reopened = WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 3", 0);
        return reopened && ItemText(reopened, IDC_VE_NAME) == L"KickA";
    }, 10000);
    Check(reopened != nullptr && ItemText(reopened, IDC_VE_NAME) == L"KickA",
          "the edit dialog of slot 3 shows the loaded voice, KickA");
    Check(ItemText(m_main, IDC_NAME_LT) == L"KickA", "slot 3's name button shows KickA");
    UnexpectedMessages();
    if (reopened) {
        PostMessageW(reopened, WM_CLOSE, 0, 0);
        WaitFor([&] { return !IsWindow(reopened); }, 5000);
    }
    PostMessageW(m_main, WM_COMMAND, IDM_ALL_NOTES_OFF, 0);
    return true;
}

bool IntegrationTest::SystemSettings() {
    const std::wstring ini = LocalAppData() + L"\\Vandra\\Vandra.ini";
    const auto openDialog = [&] { return OpenDialog(m_main, IDM_SYSTEM, m_process.dwProcessId, L"System Settings"); };
    const auto closedAfter = [&](HWND dialog, int button) {
        SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
        return WaitFor([&] { return !IsWindow(dialog); }, 5000);
    };
    HWND dialog = openDialog();
    if (!Check(dialog != nullptr, "\"System...\" opens System Settings")) return false;
    Check(ItemText(dialog, IDC_ENABLE_NOTE_OFF) == L"Enable Note Off " && ItemText(dialog, IDC_WAVE_MONITOR) ==
              L"Wave Monitor" && ItemText(dialog, IDOK) == L"OK" && ItemText(dialog, IDCANCEL) == L"キャンセル",
          "the two boxes, OK and キャンセル");
    Check(IsDlgButtonChecked(dialog, IDC_ENABLE_NOTE_OFF) == BST_UNCHECKED &&
              IsDlgButtonChecked(dialog, IDC_WAVE_MONITOR) == BST_UNCHECKED,
          "both boxes start from the settings file (unchecked)");
    const std::string shot = m_screenshot.substr(0, m_screenshot.rfind(".png")) + "-system-settings.png";
    Check(SaveScreenshot(dialog, shot), "screenshot saved to " + shot);
    SendMessageW(GetDlgItem(dialog, IDC_WAVE_MONITOR), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(dialog, IDC_ENABLE_NOTE_OFF), BM_CLICK, 0, 0);
    if (!Check(closedAfter(dialog, IDOK), "OK closes it")) return false;
    // The file is written once the dialog has gone.
    WaitFor([&] { return GetPrivateProfileIntW(L"WaveMonitor", L"Mode", -1, ini.c_str()) == 1; }, 5000);
    Check(GetPrivateProfileIntW(L"WaveMonitor", L"Mode", -1, ini.c_str()) == 1 &&
              GetPrivateProfileIntW(L"MIDI", L"Note Off Enable", -1, ini.c_str()) == 1,
          "OK wrote Wave Monitor 1 and Note Off Enable 1");
    wchar_t port[64] = {};
    GetPrivateProfileStringW(L"MIDI", L"In", L"", port, 64, ini.c_str());
    Check(std::wstring(port) == L"Drum Pads In", "the MIDI port names stay as they were");

    dialog = openDialog();
    if (!Check(dialog != nullptr, "it opens again")) return false;
    Check(IsDlgButtonChecked(dialog, IDC_WAVE_MONITOR) == BST_CHECKED, "Wave Monitor shows the stored value");
    SendMessageW(GetDlgItem(dialog, IDC_WAVE_MONITOR), BM_CLICK, 0, 0);
    if (!Check(closedAfter(dialog, IDCANCEL), "キャンセル closes it")) return false;
    Check(GetPrivateProfileIntW(L"WaveMonitor", L"Mode", -1, ini.c_str()) == 1, "Cancel changed nothing");
    return true;
}

bool IntegrationTest::DeviceSettingsChoosesWasapi() {
    const std::wstring ini = LocalAppData() + L"\\Vandra\\Vandra.ini";
    HWND dialog = OpenDialog(m_main, IDM_DEVICE, m_process.dwProcessId, L"Device Settings");
    if (!Check(dialog != nullptr, "\"Device ...\" opens Device Settings")) return false;
    Check(IsDlgButtonChecked(dialog, IDC_DEVICE_DIRECTSOUND) == BST_CHECKED, "DirectSound is the path in use");
    Check(ItemText(dialog, IDC_DEVICE_OUTPUT) == L"Out: default", "the saved device is selected (" +
                                                                      Narrow(ItemText(dialog, IDC_DEVICE_OUTPUT)) + ")");
    Check(ItemText(dialog, IDC_DEVICE_BUFFER_SIZE) == L"128", "block size 128");
    for (int list : {IDC_DEVICE_MIDI_IN, IDC_DEVICE_MIDI_OUT})
        Check(SendDlgItemMessageW(dialog, list, CB_GETCOUNT, 0, 0) == 1 &&
                  ItemText(dialog, list) == L"(no MIDI device found)",
              "Wine has no MIDI device, and the list says so (" + Narrow(ItemText(dialog, list)) + ")");
    Check(ItemText(dialog, IDC_DEVICE_MIDI_CHANNEL) == L"10", "channel 10");
    const std::string shot = m_screenshot.substr(0, m_screenshot.rfind(".png")) + "-device-settings.png";
    Check(SaveScreenshot(dialog, shot), "screenshot saved to " + shot);
    SendMessageW(GetDlgItem(dialog, IDC_DEVICE_WASAPI), BM_CLICK, 0, 0);
    Check(SendDlgItemMessageW(dialog, IDC_DEVICE_OUTPUT, CB_GETCOUNT, 0, 0) >= 1, "WASAPI lists an endpoint");
    SetDlgItemTextW(dialog, IDC_DEVICE_BUFFER_SIZE, L"256");
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    if (!Check(WaitFor([&] { return !IsWindow(dialog); }, 5000), "OK closes it")) return false;
    WaitFor([&] { return GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 2; }, 5000);
    Check(GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 2 &&
              GetPrivateProfileIntW(L"Audio", L"BufferCount", -1, ini.c_str()) == 256,
          "the settings file says Mode 2, BufferCount 256");
    wchar_t midiIn[64] = {};
    GetPrivateProfileStringW(L"MIDI", L"In", L"?", midiIn, 64, ini.c_str());
    Check(std::wstring(midiIn).empty(), "the hint is saved as no port (" + Narrow(midiIn) + ")");
    Check(Status().rfind(L"WASAPI: ", 0) == 0, "the status line says WASAPI plays (" + Narrow(Status()) + ")");
    for (HWND box : TopWindows(m_process.dwProcessId, L"#32770"))
        if (box != m_main) Check(false, "unexpected message: " + Narrow(Text(box) + L": " + StaticTexts(box)));
    // WASAPI's shared stream reaches Wine's file device as it is: 16-bit stereo at 44100 Hz.
    Sleep(1000);
    const SixteenBitPad pad = PlayPadInto16BitFile(m_main, m_audio, IDC_PAD_SD, 4);
    Check(pad.bytes > 44100 && pad.peak > 10000, "pad 2 plays through WASAPI: " + std::to_string(pad.bytes) +
                                                     " bytes, 16-bit peak " + std::to_string(pad.peak));
    return true;
}

bool IntegrationTest::DeviceSettingsChoosesAsio() {
    const std::wstring ini = LocalAppData() + L"\\Vandra\\Vandra.ini";
    HWND dialog = OpenDialog(m_main, IDM_DEVICE, m_process.dwProcessId, L"Device Settings");
    if (!Check(dialog != nullptr, "\"Device ...\" opens Device Settings")) return false;
    SendMessageW(GetDlgItem(dialog, IDC_DEVICE_ASIO), BM_CLICK, 0, 0);
    Check(ItemText(dialog, IDC_DEVICE_OUTPUT) == test_asio::kDriverName,
          "the ASIO list offers the test driver (" + Narrow(ItemText(dialog, IDC_DEVICE_OUTPUT)) + ")");
    Check(IsWindowEnabled(GetDlgItem(dialog, IDC_DEVICE_DISP_INFO)) != FALSE, "the ASIO buttons work");
    // Posted: the information dialog is modal inside the program, a sent click would wait for it.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_DEVICE_DISP_INFO, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_DEVICE_DISP_INFO)));
    HWND info = nullptr;
    WaitFor([&] {
        auto found = TopWindows(m_process.dwProcessId, L"#32770", L"ASIO Informations");
        info = found.empty() ? nullptr : found.front();
        return info && IsWindowVisible(info);
    }, 10000);
    if (Check(info != nullptr, "\"DispInfo\" shows ASIO Informations")) {
        const std::wstring lines = Text(GetDlgItem(info, IDC_ASIO_INFORMATION_TEXT));
        Check(lines.find(L"Name : ") != std::wstring::npos && lines.find(L"Buffer preferred size : 256") != std::wstring::npos,
              "it shows what the driver answers (" + Narrow(lines.substr(0, lines.find(L'\r'))) + ")");
        const std::string shot = m_screenshot.substr(0, m_screenshot.rfind(".png")) + "-asio-informations.png";
        Check(SaveScreenshot(info, shot), "screenshot saved to " + shot);
        PostMessageW(info, WM_COMMAND, IDOK, 0);
        Check(WaitFor([&] { return !IsWindow(info); }, 5000), "it closes");
    }
    Sleep(500);  // the driver closes after its short pause
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    if (!Check(WaitFor([&] { return !IsWindow(dialog); }, 5000), "OK closes Device Settings")) return false;
    WaitFor([&] { return GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 1; }, 5000);
    wchar_t output[128] = {};
    GetPrivateProfileStringW(L"Audio", L"Output", L"", output, 128, ini.c_str());
    Check(GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 1 && std::wstring(output) == test_asio::kDriverName,
          "the settings file says Mode 1 and the driver's name");
    Check(Status() == L"ASIO: Vandra Test Driver", "the status line names the driver (" + Narrow(Status()) + ")");
    for (HWND box : TopWindows(m_process.dwProcessId, L"#32770"))
        if (box != m_main) Check(false, "unexpected message: " + Narrow(Text(box) + L": " + StaticTexts(box)));
    // The driver writes each output channel as 16-bit samples to its own file.
    const std::wstring left = m_program.Path("asio.ch0").wstring();
    Sleep(500);
    const SixteenBitPad pad = PlayPadInto16BitFile(m_main, left, IDC_PAD_SD, 2);
    Check(pad.bytes > 20000 && pad.peak > 10000, "pad 2 plays through the ASIO driver: " +
                                                     std::to_string(pad.bytes) + " bytes, 16-bit peak " +
                                                     std::to_string(pad.peak));
    return true;
}

bool IntegrationTest::SequencerStartsOnce() {
    PostMessageW(m_main, WM_COMMAND, IDM_SEQUENCER, 0);
    Check(WaitFor([] { return !TopWindows(0, L"VandraEdit").empty(); }, 10000),
          "Sequencer starts VandraEdit.exe");
    PostMessageW(m_main, WM_COMMAND, IDM_SEQUENCER, 0);
    std::vector<HWND> warnings;
    WaitFor([&] {
        warnings = TopWindows(m_process.dwProcessId, L"#32770", L"Message");
        return !warnings.empty();
    }, 5000);
    Sleep(500);
    warnings = TopWindows(m_process.dwProcessId, L"#32770", L"Message");
    Check(warnings.size() == 1, "one warning box");
    if (!warnings.empty()) {
        Check(StaticTexts(warnings[0]).find(L"VandraEdit alrady active. Multiple activation is not possible.") !=
                  std::wstring::npos,
              "warning text");
        PostMessageW(warnings[0], WM_COMMAND, IDOK, 0);
        WaitFor([&] { return TopWindows(m_process.dwProcessId, L"#32770", L"Message").empty(); }, 5000);
    }
    Check(TopWindows(0, L"VandraEdit").size() == 1, "still one sequencer");
    return true;
}

bool IntegrationTest::ExitAsksAndEndsBoth() {
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(IDC_NAME_BD, BN_CLICKED), 0);
    Check(WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 1", 10000) != nullptr, "\"Edit Dialog: 1\" opens");
    PostMessageW(m_main, WM_COMMAND, MAKEWPARAM(IDC_NAME_LT, BN_CLICKED), 0);
    HWND dialog = WaitForWindow(m_process.dwProcessId, L"Edit Dialog: 3", 10000);
    if (!Check(dialog != nullptr, "\"Edit Dialog: 3\" opens")) return false;
    Check(TopWindows(m_process.dwProcessId, L"#32770", L"Edit Dialog: 1").empty(),
          "one dialog at a time: slot 3's replaced slot 1's");
    Choose(dialog, IDC_VE_TYPE, OSC_METALLIC);
    Click(dialog, IDC_VE_METALLIC);
    HWND metallic = WaitForWindow(m_process.dwProcessId, L"Metallic Edit", 5000);
    Check(metallic != nullptr, "\"M\" shows Metallic Edit");
    if (metallic) {
        const std::string shot = ScreenshotNamed("-metallic-edit.png");
        Check(SaveScreenshot(metallic, shot), "screenshot saved to " + shot);
    }
    SetText(dialog, IDC_VE_DURATION, L"500");
    Click(dialog, IDC_VE_REPEAT);
    Click(dialog, IDC_VE_PLAY);
    Sleep(700);
    PostMessageW(m_main, WM_COMMAND, IDM_EXIT, 0);
    // The kit was edited since it was loaded: the program asks first.
    HWND question = WaitForWindow(m_process.dwProcessId, L"Vandra", 5000);
    if (Check(question != nullptr, "Exit asks about the unsaved kit")) {
        Check(StaticTexts(question).find(L"The kit has unsaved changes. Save them first?") != std::wstring::npos,
              "with the question's text");
        const std::string shot = ScreenshotNamed("-unsaved-question.png");
        Check(SaveScreenshot(question, shot), "screenshot saved to " + shot);
        PostMessageW(question, WM_COMMAND, IDNO, 0);
    }
    const DWORD waited = WaitForSingleObject(m_process.hProcess, 10000);
    Check(waited == WAIT_OBJECT_0, "\"No\" ends the process within 10 s");
    DWORD code = 1;
    GetExitCodeProcess(m_process.hProcess, &code);
    Check(code == 0, "exit code 0");
    Check(WaitFor([] { return TopWindows(0, L"VandraEdit").empty(); }, 5000),
          "the sequencer was asked to close");
    return true;
}

bool IntegrationTest::GoneAsioDriverFallsBackToDirectSound() {
    if (m_process.hProcess) CloseHandle(m_process.hProcess);
    m_process = PROCESS_INFORMATION{};
    const std::wstring ini = LocalAppData() + L"\\Vandra\\Vandra.ini";
    test_asio::ClearDrivers();
    Check(WritePrivateProfileStringW(L"Audio", L"Mode", L"1", ini.c_str()) &&
              WritePrivateProfileStringW(L"Audio", L"Output", L"Gone ASIO Driver", ini.c_str()) &&
              WritePrivateProfileStringW(L"Audio", L"BufferCount", L"128", ini.c_str()),
          "the settings file names an ASIO driver that is not installed");
    if (!LaunchProgram(true)) return false;
    std::vector<HWND> boxes;
    WaitFor([&] {
        boxes = TopWindows(m_process.dwProcessId, L"#32770", L"Sorry");
        return !boxes.empty();
    }, 10000);
    Sleep(1000);  // a second box would be up by now
    boxes = TopWindows(m_process.dwProcessId, L"#32770", L"Sorry");
    if (!Check(boxes.size() == 1, "one message (" + std::to_string(boxes.size()) + ")")) return false;
    const std::wstring text = StaticTexts(boxes[0]);
    Check(text.find(L"ASIO: Gone ASIO Driver") != std::wstring::npos &&
              text.find(L"Playing through DirectSound: Out: default instead.") != std::wstring::npos,
          "it names the driver that failed and the device that plays (" + Narrow(text) + ")");
    Check(IsWindowVisible(m_main) != FALSE, "it comes once the main window shows");
    const std::string shot = ScreenshotNamed("-output-fallback.png");
    Check(SaveScreenshot(boxes[0], shot), "screenshot saved to " + shot);
    HWND ok = GetDlgItem(boxes[0], IDOK);
    SetForegroundWindow(boxes[0]);
    if (ok) user_input::ClickControl(ok);
    if (ok && !WaitFor([&] { return !IsWindow(boxes[0]); }, 3000)) {
        // Wine's desktop now and then loses the first click on a window that was just shown:
        // a person clicks again.
        std::printf("NOTE a second click on OK was needed\n");
        user_input::ClickControl(ok);
    }
    if (!Check(WaitFor([&] { return !IsWindow(boxes[0]); }, 5000), "a click on OK closes it")) {
        PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(boxes[0]); }, 5000);
    }
    Sleep(1000);
    for (HWND box : TopWindows(m_process.dwProcessId, L"#32770"))
        if (box != m_main) Check(false, "no second message: " + Narrow(Text(box) + L": " + StaticTexts(box)));
    Check(Status() == L"DirectSound: Out: default (in place of ASIO: Gone ASIO Driver, which could not open)",
          "the status line says DirectSound plays in the driver's place (" + Narrow(Status()) + ")");
    const std::string whole = ScreenshotNamed("-output-fallback-status.png");
    Check(SaveScreenshot(m_main, whole), "screenshot saved to " + whole);
    // Slot 3 kept its level through every step before (slot 1's knob was turned down).
    const PadSound pad = PlayPad(m_main, m_audio, IDC_PAD_LT);
    Check(std::max(pad.left.peak, pad.right.peak) > 0.1, "pad 3 plays through DirectSound: " + pad.Describe());
    wchar_t output[128] = {};
    GetPrivateProfileStringW(L"Audio", L"Output", L"", output, 128, ini.c_str());
    Check(GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 1 && std::wstring(output) == L"Gone ASIO Driver",
          "the settings file keeps the ASIO choice (" + Narrow(output) + ")");
    PostMessageW(m_main, WM_COMMAND, IDM_EXIT, 0);
    Check(WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0, "Exit ends the program");
    GetPrivateProfileStringW(L"Audio", L"Output", L"", output, 128, ini.c_str());
    Check(GetPrivateProfileIntW(L"Audio", L"Mode", -1, ini.c_str()) == 1 && std::wstring(output) == L"Gone ASIO Driver",
          "and still keeps it after the program ended");
    return true;
}

void IntegrationTest::ActivateMain() {
    RECT r{};
    GetWindowRect(m_main, &r);
    const int captionY = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    user_input::ClickUntil(POINT{(r.left + r.right) / 2, captionY}, [&] { return GetForegroundWindow() == m_main; });
}

HWND IntegrationTest::OpenKitSettings() {
    // Clicks on "Edit" in the menu bar and on "Kit Settings..." in its menu, where the system
    // says they lie.
    HMENU bar = GetMenu(m_main);
    RECT edit{};
    const bool placed = bar && GetMenuItemRect(m_main, bar, 1, &edit) && edit.right > edit.left;
    if (!placed) std::printf("NOTE the system does not say where the menu bar's items lie: the keyboard opens the menu\n");
    if (placed) {
        ActivateMain();
        user_input::Click(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
        HWND popup = nullptr;
        WaitFor([&] {
            for (HWND w : TopWindows(0, L"#32768"))
                if (IsWindowVisible(w)) popup = w;
            return popup != nullptr;
        }, 3000);
        RECT item{};
        if (popup && GetMenuItemRect(popup, GetSubMenu(bar, 1), 1, &item) && item.right > item.left) {
            user_input::Click(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
            if (HWND dialog = WaitForWindow(m_process.dwProcessId, L"Kit Settings", 3000)) {
                std::printf("NOTE Kit Settings opened by clicks on the menu bar and the menu\n");
                return dialog;
            }
        }
        std::printf("NOTE the menu's items could not be clicked (%s): the keyboard opens it\n",
                    popup ? "item not found" : "no menu opened");
        user_input::Key(VK_ESCAPE);
        user_input::Key(VK_ESCAPE);
        Sleep(300);
    }
    // From the keyboard, as a person does when the mouse misses: Alt+E, then K.
    for (int tries = 0; tries < 2; ++tries) {
        ActivateMain();
        user_input::Chord({VK_MENU}, 'E');
        Sleep(300);
        user_input::Key('K');
        if (HWND dialog = WaitForWindow(m_process.dwProcessId, L"Kit Settings", 3000)) return dialog;
        std::printf("NOTE Kit Settings did not open: the menu is gone through again\n");
        user_input::Key(VK_ESCAPE);
        user_input::Key(VK_ESCAPE);
        Sleep(300);
    }
    return nullptr;
}

bool IntegrationTest::HatsWithoutChokeGroup() {
    Check(ItemText(m_main, IDC_CHOKE_GROUP_OH).empty() && ItemText(m_main, IDC_CHOKE_GROUP_CH).empty(),
          "no choke group under the hats' pads");
    ActivateMain();
    m_unchoked = PlayHats(m_main, m_audio);
    const std::string wav = ScreenshotNamed("-hats-without-choke.wav");
    Check(WriteWav(wav, m_unchoked), "sound written to " + wav);
    if (!Check(m_unchoked.found, "both hats are in the capture: " + m_unchoked.Describe())) return true;
    // The device is not paced by the clock: the pads' 200 ms apart come out longer or shorter.
    std::printf("INFO without a choke group: %s\n", m_unchoked.Describe().c_str());
    Check(m_unchoked.tailRms > 0.05, "the open hat sounds on after the closed hat: " + m_unchoked.Describe());
    return true;
}

bool IntegrationTest::KitSettingsSetsTheHatsChokeGroup() {
    HWND dialog = OpenKitSettings();
    if (!Check(dialog != nullptr, "the Edit menu opens Kit Settings")) return false;
    Check(user_input::Inside(user_input::ScreenRect(dialog), user_input::WorkAreaOf(dialog)),
          "it lies wholly inside the work area");
    Check(ItemText(dialog, IDC_KIT_SETTINGS_CODE_FIRST + kOpenHat) == L"OH" &&
              ItemText(dialog, IDC_KIT_SETTINGS_NAME_FIRST + kOpenHat) == L"OpenHat",
          "row 10 is the open hat, OpenHat");
    Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + kOpenHat), 1),
          "the open hat's choke group is chosen from its list: 1");
    Check(user_input::ChooseFromList(GetDlgItem(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + kClosedHat), 1),
          "the closed hat's choke group is chosen from its list: 1");
    const std::string shot = ScreenshotNamed("-kit-settings.png");
    Check(SaveScreenshot(dialog, shot), "screenshot saved to " + shot);
    Check(user_input::ClickUntil(user_input::Centre(GetDlgItem(dialog, IDOK)), [&] { return !IsWindow(dialog); }),
          "a click on OK closes it");
    UnexpectedMessages();
    WaitFor([&] { return ItemText(m_main, IDC_CHOKE_GROUP_CH) == L"G1"; }, 3000);
    Check(ItemText(m_main, IDC_CHOKE_GROUP_OH) == L"G1" && ItemText(m_main, IDC_CHOKE_GROUP_CH) == L"G1",
          "G1 under both hats' pads (" + Narrow(ItemText(m_main, IDC_CHOKE_GROUP_OH)) + ", " +
              Narrow(ItemText(m_main, IDC_CHOKE_GROUP_CH)) + ")");
    Check(ItemText(m_main, IDC_CHOKE_GROUP_BD).empty() && ItemText(m_main, IDC_CHOKE_GROUP_CY).empty(),
          "nothing under the other pads");
    const std::string whole = ScreenshotNamed("-choke-groups.png");
    Check(SaveScreenshot(m_main, whole), "screenshot saved to " + whole);
    return true;
}

bool IntegrationTest::ClosedHatChokesOpenHat() {
    ActivateMain();
    const HatsSound choked = PlayHats(m_main, m_audio);
    const std::string wav = ScreenshotNamed("-hats-with-choke.wav");
    Check(WriteWav(wav, choked), "sound written to " + wav);
    if (!Check(choked.found, "both hats are in the capture: " + choked.Describe())) return true;
    std::printf("INFO in choke group 1: %s\n", choked.Describe().c_str());
    if (!m_unchoked.found) return true;
    // The closed hat is over 40 ms after its onset and its 10 ms choke ends the open hat sooner:
    // from 50 ms on, what sounds without the group is the open hat alone, and with it nothing.
    const double ratio = choked.tailRms / m_unchoked.tailRms;
    char figures[160];
    // Exact silence (Wine writes zeros when nothing plays) is shown as the floor of -240 dB.
    std::snprintf(figures, sizeof figures, "RMS 50 .. 400 ms after the closed hat: %.6f with the group, %.6f without (%.1f dB)",
                  choked.tailRms, m_unchoked.tailRms, 20 * std::log10(std::max(ratio, 1e-12)));
    std::printf("INFO %s\n", figures);
    Check(ratio < 0.01, std::string("the open hat's tail is gone, 40 dB down or more: ") + figures);
    return true;
}

bool IntegrationTest::SaveAllKeepsTheChokeGroups() {
    ActivateMain();
    user_input::Chord({VK_CONTROL}, 'S');
    HWND save = WaitForWindow(m_process.dwProcessId, L"Save Parameters", 5000);
    if (!Check(save != nullptr, "Ctrl+S opens Save ALL")) return false;
    const std::wstring path = m_hatsKit.Wide("hats.allprm");
    Check(user_input::Retype(GetDlgItem(save, IDC_SAVE_ALL_PATH), path), "the path is typed: " + Narrow(path));
    Check(user_input::ClickUntil(user_input::Centre(GetDlgItem(save, IDOK)), [&] { return !IsWindow(save); }),
          "a click on OK saves and closes it");
    UnexpectedMessages();
    std::ifstream rules(m_hatsKit.Path("hats.allprm.rules"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(rules)), std::istreambuf_iterator<char>());
    Check(std::filesystem::exists(m_hatsKit.Path("hats.allprm")) && !text.empty(),
          "hats.allprm and hats.allprm.rules written beside each other");
    std::printf("INFO hats.allprm.rules:\n%s", text.c_str());
    return true;
}

bool IntegrationTest::RestartAndLoadBringTheChokeGroupsBack() {
    if (!ExitAndStartAgain()) return false;
    WaitFor([&] { return ItemText(m_main, IDC_NAME_CH) == L"ClosedHat"; }, 10000);
    Check(ItemText(m_main, IDC_CHOKE_GROUP_OH).empty(), "the kit beside the program has no choke groups");
    // Ctrl+O and the file dialog, typed into as a person does.
    ActivateMain();
    user_input::Chord({VK_CONTROL}, 'O');
    HWND open = nullptr;
    WaitFor([&] {
        for (HWND w : TopWindows(m_process.dwProcessId, L"#32770"))
            if (w != m_main && IsWindowVisible(w)) open = w;
        return open != nullptr;
    }, 5000);
    if (!Check(open != nullptr, "Ctrl+O opens the file dialog")) return false;
    Sleep(500);
    user_input::Type(m_hatsKit.Wide("hats.allprm"));
    user_input::Key(VK_RETURN);
    Check(WaitFor([&] { return !IsWindow(open); }, 5000), "Enter takes the typed file");
    WaitFor([&] { return ItemText(m_main, IDC_CHOKE_GROUP_CH) == L"G1"; }, 10000);
    UnexpectedMessages();
    Check(ItemText(m_main, IDC_CHOKE_GROUP_OH) == L"G1" && ItemText(m_main, IDC_CHOKE_GROUP_CH) == L"G1",
          "the loaded kit shows G1 under both hats' pads");
    HWND dialog = OpenKitSettings();
    if (!Check(dialog != nullptr, "Kit Settings opens again")) return false;
    const auto group = [&](int slot) {
        return static_cast<int>(SendMessageW(GetDlgItem(dialog, IDC_KIT_SETTINGS_GROUP_FIRST + slot), CB_GETCURSEL, 0, 0));
    };
    Check(group(kOpenHat) == 1 && group(kClosedHat) == 1 && group(0) == 0,
          "its rows show both hats in group 1 again, the bass drum in none");
    user_input::Key(VK_ESCAPE);
    Check(WaitFor([&] { return !IsWindow(dialog); }, 5000), "Esc closes it");
    // Back to the kit beside the program for the steps that follow.
    if (!ExitAndStartAgain()) return false;
    WaitFor([&] { return ItemText(m_main, IDC_NAME_LT) == L"SnareB"; }, 10000);
    return true;
}

int IntegrationTest::Run() {
    using Step = bool (IntegrationTest::*)();
    const std::pair<const char*, Step> steps[] = {
        {"program folder with the default kit and a settings file", &IntegrationTest::PrepareProgramFolder},
        {"Vandra.exe starts and shows its main window", &IntegrationTest::StartProgram},
        {"the default kit is shown", &IntegrationTest::DefaultKitIsShown},
        {"silence before any pad", &IntegrationTest::SilenceBeforeAnyPad},
        {"pad 1 plays its instrument centred on both channels", &IntegrationTest::PadPlaysCentred},
        {"pan knob 0 puts slot 1 on the left only", &IntegrationTest::PanLeft},
        {"pan knob 100 puts slot 1 on the right only", &IntegrationTest::PanRight},
        {"level knob 0 silences slot 1, slot 3 still plays", &IntegrationTest::LevelKnobSilencesSlot},
        {"All Notes Off ends a note that holds its sustain", &IntegrationTest::AllNotesOffEndsHeldNote},
        {"without a choke group the open hat sounds on under the closed hat", &IntegrationTest::HatsWithoutChokeGroup},
        {"Kit Settings from the Edit menu puts both hats into choke group 1, shown under their pads", &IntegrationTest::KitSettingsSetsTheHatsChokeGroup},
        {"in one choke group the closed hat ends the open hat's tail", &IntegrationTest::ClosedHatChokesOpenHat},
        {"Save ALL writes the kit and its rules file into another folder", &IntegrationTest::SaveAllKeepsTheChokeGroups},
        {"after a restart, loading that kit brings the choke groups back", &IntegrationTest::RestartAndLoadBringTheChokeGroupsBack},
        {"the name button opens the voice edit dialog below the main window", &IntegrationTest::NameButtonOpensVoiceEditor},
        {"a sine partial switched to square gains its odd harmonics", &IntegrationTest::SquareGainsOddHarmonics},
        {"the detune bar moves the note up a semitone", &IntegrationTest::DetuneRaisesASemitone},
        {"mute and solo silence the partial and give it back", &IntegrationTest::MuteAndSolo},
        {"the parallel filter connection puts both low-passes on the square", &IntegrationTest::ParallelFilterConnection},
        {"the name edit renames the instrument on its name button", &IntegrationTest::NameEditRenamesInstrument},
        {"PLAY, Repeat and STOP audition the instrument", &IntegrationTest::PlayRepeatAndStopAudition},
        {"Save ALL writes the edited kit beside the program", &IntegrationTest::SaveAllWritesKit},
        {"after a restart the saved edits are back", &IntegrationTest::RestartKeepsSavedEdits},
        {"an instrument load into the open dialog's slot, with Repeat running, shows the new voice", &IntegrationTest::InstrumentLoadIntoOpenDialog},
        {"System Settings stores its boxes on OK only and writes the settings file", &IntegrationTest::SystemSettings},
        {"Device Settings switches the output to WASAPI and writes the settings file", &IntegrationTest::DeviceSettingsChoosesWasapi},
        {"Device Settings chooses the test ASIO driver, shows its information, and a pad plays through it", &IntegrationTest::DeviceSettingsChoosesAsio},
        {"the sequencer starts once", &IntegrationTest::SequencerStartsOnce},
        {"Exit with the edit dialog open, Repeat running and the metallic editor shown asks, then ends the program and the sequencer", &IntegrationTest::ExitAsksAndEndsBoth},
        {"a saved ASIO driver that is gone: one message once the window shows, and DirectSound plays in its place while the settings keep the choice", &IntegrationTest::GoneAsioDriverFallsBackToDirectSound},
    };
    for (const auto& [name, step] : steps) m_steps.Run(name, [this, step = step] { return (this->*step)(); });
    return m_steps.Summary();
}

}  // namespace

int main(int argc, char** argv) {
    IntegrationTest test(argc > 1 ? argv[1] : "vandra-main-window.png");
    return test.Run();
}
