// The running program's side of the sequencer link, from another process as VandraEdit (or any
// other program) reaches it: the real Vandra.exe under wine64, sent songs by WM_COPYDATA and
// transport and position messages. A malformed payload changes nothing: not the song playing
// (its onsets keep their spacing), not the kit (the name buttons and note labels stay). A good
// payload and Play make sound whose onsets are spaced as the tempo says.
//   VandraSongLinkTest
// Every step prints its name, every check a PASS or FAIL line naming its step, and the last line
// sums up. The sound goes to the ALSA file device named in $HOME/.asoundrc.
#include "app/MainWindowLayout.h"
#include "model/DefaultKit.h"
#include "model/FileSystem.h"
#include "model/Kit.h"
#include "resources/resource.h"
#include "sequencer/SequencerMessages.h"
#include "sequencer/SongFile.h"
#include "sequencer/SongPayload.h"
#include "testsupport/CapturedAudio.h"
#include "testsupport/Envelopes.h"
#include "testsupport/ProgramDriverWin32.h"
#include "testsupport/ProgramSteps.h"
#include "testsupport/TemporaryFolder.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace program_driver;

// Where a click starts: the test kit's click is a full-scale hit of 40 ms, silence in between.
constexpr double kOnset = 0.05, kQuiet = 0.001;
constexpr std::size_t kQuietGap = CapturedAudio::kSampleRate / 20;
constexpr double kSilence = 0.001;

// Four on the floor: the click on every beat of a 16-step 1/16 pattern.
Song FourOnTheFloor(int bpm) {
    Song song;
    song.tempoBpm = bpm;
    for (int n = 0; n < 16; n += 4) song.patterns[0].velocity[0][static_cast<size_t>(n)] = 120;
    return song;
}

class SongLinkTest {
public:
    ~SongLinkTest() {
        if (m_process.hProcess) {
            if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(m_process.hProcess, 1);
            CloseHandle(m_process.hProcess);
        }
    }
    int Run();

private:
    bool PrepareProgramFolder();
    bool StartProgram();
    bool StoppedAndSilentBeforeAnySong();
    bool MalformedPayloadsBeforePlayChangeNothing();
    bool GoodPayloadAndPlayMakeSound();
    bool MalformedPayloadsWhilePlayingChangeNothing();
    bool TempoMessageMovesTheOnsets();
    bool StopSilences();
    bool ExitEndsTheProgram();

    bool Check(bool ok, const std::string& what) { return m_steps.Check(ok, what); }
    std::wstring InProgramFolder(const char* name) const { return m_program.Path(name).wstring(); }
    // Sends the bytes as another program's WM_COPYDATA with the tag; the program's answer.
    LRESULT SendPayload(std::uint64_t tag, const std::vector<std::uint8_t>& bytes) const;
    LRESULT Send(unsigned message, WPARAM wParam = 0) const { return SendMessageW(m_main, message, wParam, 0); }
    // What the device plays over the next `milliseconds`.
    CapturedAudio Listen(DWORD milliseconds) const;
    // Checks that the onsets after the first lie at whole multiples of `spacing` frames from it,
    // each within one frame.
    void CheckSpacing(const CapturedAudio& audio, double spacing, std::size_t atLeast, const std::string& what);
    // Every name button's and note label's text: the kit as the user sees it.
    std::wstring KitAsShown() const;
    // The malformed payloads: each would play a different song if it were taken.
    std::vector<std::vector<std::uint8_t>> MalformedPayloads() const;

    Steps m_steps;
    TemporaryFolder m_program{"vandra-song-link-test"};
    std::wstring m_audio;
    PROCESS_INFORMATION m_process{};
    HWND m_main = nullptr;
    std::wstring m_kitShown;
};

LRESULT SongLinkTest::SendPayload(std::uint64_t tag, const std::vector<std::uint8_t>& bytes) const {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(tag);
    copy.cbData = static_cast<DWORD>(bytes.size());
    copy.lpData = bytes.empty() ? nullptr : const_cast<std::uint8_t*>(bytes.data());
    return SendMessageW(m_main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

CapturedAudio SongLinkTest::Listen(DWORD milliseconds) const {
    const std::uint64_t before = CapturedAudio::FileBytes(m_audio);
    Sleep(milliseconds);
    return CapturedAudio::Read(m_audio, before);
}

void SongLinkTest::CheckSpacing(const CapturedAudio& audio, double spacing, std::size_t atLeast,
                                const std::string& what) {
    const std::vector<std::size_t> onsets = audio.Onsets(0, kOnset, kQuiet, kQuietGap);
    if (!Check(onsets.size() >= atLeast, what + ": " + std::to_string(onsets.size()) + " onsets (at least " +
                                             std::to_string(atLeast) + ")"))
        return;
    double worst = 0;
    std::string offsets;
    for (size_t i = 1; i < onsets.size(); ++i) {
        const double fromFirst = static_cast<double>(onsets[i] - onsets[0]);
        const double beats = std::round(fromFirst / spacing);
        worst = std::max(worst, std::fabs(fromFirst - beats * spacing));
        offsets += " " + std::to_string(onsets[i] - onsets[0]);
    }
    Check(worst <= 1.0, what + ": every onset within one frame of a multiple of " + std::to_string(spacing) +
                            " frames from the first (worst " + std::to_string(worst) + "; offsets" + offsets + ")");
}

std::wstring SongLinkTest::KitAsShown() const {
    std::wstring shown;
    for (const InstrumentColumn& column : kInstrumentColumns)
        shown += ItemText(m_main, column.nameButtonId) + L"|" + ItemText(m_main, column.noteNumberId) + L";";
    return shown + Text(m_main);
}

std::vector<std::vector<std::uint8_t>> SongLinkTest::MalformedPayloads() const {
    Song other = FourOnTheFloor(300);
    for (int n = 0; n < 16; ++n) other.patterns[0].velocity[0][static_cast<size_t>(n)] = 127;
    const std::vector<std::uint8_t> good = EncodeSongPayload(other);
    std::vector<std::vector<std::uint8_t>> bad;
    auto changed = [&](size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] = value;
        bad.push_back(bytes);
    };
    changed(0, 'X');                 // not "VSNG"
    changed(4, 9);                   // a version this program does not know
    changed(9, 0x7F);                // a length past the end
    changed(good.size() - 2, 0x00);  // a byte no song file holds, in "end"
    changed(30, 0xFF);
    std::string text = WriteSong(other);
    text.replace(text.find("tempo 300"), 9, "tempo 301");
    std::vector<std::uint8_t> outOfRange(good.begin(), good.begin() + 12);
    outOfRange.insert(outOfRange.end(), text.begin(), text.end());
    bad.push_back(outOfRange);
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.end() - 4));  // cut short
    bad.push_back({});
    return bad;
}

bool SongLinkTest::PrepareProgramFolder() {
    const std::wstring buildFolder = ProgramFolder();
    bool ok = Check(CopyFileW((buildFolder + L"Vandra.exe").c_str(), InProgramFolder("Vandra.exe").c_str(), FALSE),
                    "Vandra.exe copied to " + m_program.Root().string());
    // Slot 1 plays a click, so each onset stands out.
    ok &= Check(WriteClickKit(m_program.Root()), "default.allprm with the click in slot 1 written");
    const std::wstring settingsFolder = LocalAppData() + L"\\Vandra";
    CreateDirectoryW(settingsFolder.c_str(), nullptr);
    ok &= Check(WriteText(settingsFolder + L"\\Vandra.ini", "[Audio]\r\nMode=0\r\nOutput=Out: default\r\nBufferCount=128\r\n"),
                "settings file names the Wine sound device");
    m_audio = AudioFile();
    ok &= Check(!m_audio.empty(), "captured sound file: " + Narrow(m_audio));
    return ok;
}

bool SongLinkTest::StartProgram() {
    m_main = StartProgramWindow(InProgramFolder("Vandra.exe"), m_program.Root().wstring(), m_process);
    if (!Check(m_process.hProcess != nullptr, "Vandra.exe started")) return false;
    if (!Check(m_main != nullptr, "main window of class ZOVURARAVE appears")) return false;
    WaitFor([&] { return ItemText(m_main, IDC_NAME_BD) == L"Click"; }, 10000);
    m_kitShown = KitAsShown();
    return Check(ItemText(m_main, IDC_NAME_BD) == L"Click", "the kit with the click is shown");
}

bool SongLinkTest::StoppedAndSilentBeforeAnySong() {
    Check(Send(kSequencerPosition) == -1, "the position query answers -1: stopped");
    const CapturedAudio quiet = Listen(700);
    Check(quiet.Frames() > 0, "the device is writing (" + std::to_string(quiet.Frames()) + " frames)");
    Check(quiet.Levels(0).peak < kSilence && quiet.Levels(1).peak < kSilence, "nothing plays");
    return true;
}

bool SongLinkTest::MalformedPayloadsBeforePlayChangeNothing() {
    int refused = 0;
    const auto payloads = MalformedPayloads();
    for (const auto& bytes : payloads) refused += SendPayload(kSongPayloadTag, bytes) == FALSE;
    Check(refused == static_cast<int>(payloads.size()),
          std::to_string(refused) + " of " + std::to_string(payloads.size()) + " malformed payloads answered FALSE");
    // A whole song under another tag is not taken either.
    Check(SendPayload(kSongPayloadTag ^ 0x20, EncodeSongPayload(FourOnTheFloor(300))) == FALSE,
          "a good song under another tag is answered FALSE");
    // Play now plays the song the program had (none: silence); any refused song would sound.
    Check(Send(kSequencerPlay) == kSequencerAccepted, "Play is accepted");
    const CapturedAudio heard = Listen(1500);
    Check(heard.Levels(0).peak < kSilence, "nothing sounds: no refused song was taken (peak " +
                                               std::to_string(heard.Levels(0).peak) + ")");
    Check(Send(kSequencerPosition) >= 0, "the position query answers a position: playing");
    Check(Send(kSequencerStop) == kSequencerAccepted, "Stop is accepted");
    Check(KitAsShown() == m_kitShown, "the kit is as it was: " + Narrow(KitAsShown()));
    return true;
}

bool SongLinkTest::GoodPayloadAndPlayMakeSound() {
    if (!Check(SendPayload(kSongPayloadTag, EncodeSongPayload(FourOnTheFloor(120))) == TRUE,
               "the four-on-the-floor song at 120 BPM is answered TRUE"))
        return false;
    Check(Send(kSequencerPlay) == kSequencerAccepted, "Play is accepted");
    Sleep(300);
    const long position = static_cast<long>(Send(kSequencerPosition));
    Check(position >= 0 && (position >> 16) == 0 && (position & 0xFFFF) < 16,
          "the position query answers pattern 0 and a step of it (" + std::to_string(position) + ")");
    // A beat is 22050 frames at 44100 Hz: 24000 at the device's 48000.
    const CapturedAudio heard = Listen(3000);
    Check(heard.Levels(0).peak > 0.3, "the clicks sound (peak " + std::to_string(heard.Levels(0).peak) + ")");
    CheckSpacing(heard, 24000.0, 4, "at 120 BPM");
    return true;
}

bool SongLinkTest::MalformedPayloadsWhilePlayingChangeNothing() {
    int refused = 0;
    const auto payloads = MalformedPayloads();
    for (const auto& bytes : payloads) refused += SendPayload(kSongPayloadTag, bytes) == FALSE;
    Check(refused == static_cast<int>(payloads.size()),
          std::to_string(refused) + " of " + std::to_string(payloads.size()) + " malformed payloads answered FALSE");
    Check(Send(kSequencerTempo, 301) == 0 && Send(kSequencerTempo, 39) == 0 && Send(kSequencerChangePattern, 1) == 0,
          "a tempo outside 40..300 and a pattern the song does not have are answered 0");
    // Had any been taken, the clicks would come on every step at 300 BPM.
    CheckSpacing(Listen(3000), 24000.0, 4, "the song still plays at 120 BPM, a click a beat");
    Check(KitAsShown() == m_kitShown, "the kit is as it was");
    return true;
}

bool SongLinkTest::TempoMessageMovesTheOnsets() {
    Check(Send(kSequencerTempo, 150) == kSequencerAccepted, "tempo 150 is accepted");
    Sleep(1000);  // the change comes at the next pair of steps
    CheckSpacing(Listen(3000), 48000.0 * 60 / 150, 5, "at 150 BPM");
    return true;
}

bool SongLinkTest::StopSilences() {
    Check(Send(kSequencerStop) == kSequencerAccepted, "Stop is accepted");
    Sleep(500);
    Check(Send(kSequencerPosition) == -1, "the position query answers -1 again");
    const CapturedAudio after = Listen(1000);
    Check(after.Levels(0).peak < kSilence, "nothing sounds after Stop (peak " + std::to_string(after.Levels(0).peak) + ")");
    return true;
}

bool SongLinkTest::ExitEndsTheProgram() {
    PostMessageW(m_main, WM_COMMAND, IDM_EXIT, 0);
    return Check(WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0, "Exit ends the program");
}

int SongLinkTest::Run() {
    using Step = bool (SongLinkTest::*)();
    const std::pair<const char*, Step> steps[] = {
        {"program folder with a click kit and a settings file", &SongLinkTest::PrepareProgramFolder},
        {"Vandra.exe starts and shows its kit", &SongLinkTest::StartProgram},
        {"before any song the program is stopped and silent", &SongLinkTest::StoppedAndSilentBeforeAnySong},
        {"malformed payloads are refused: Play then plays nothing and the kit is unchanged", &SongLinkTest::MalformedPayloadsBeforePlayChangeNothing},
        {"a good payload and Play make clicks spaced as the tempo says", &SongLinkTest::GoodPayloadAndPlayMakeSound},
        {"malformed payloads while playing change neither the song nor the kit", &SongLinkTest::MalformedPayloadsWhilePlayingChangeNothing},
        {"the tempo message moves the onsets", &SongLinkTest::TempoMessageMovesTheOnsets},
        {"Stop silences the song", &SongLinkTest::StopSilences},
        {"Exit ends the program", &SongLinkTest::ExitEndsTheProgram},
    };
    for (const auto& [name, step] : steps) m_steps.Run(name, [this, step = step] { return (this->*step)(); });
    return m_steps.Summary();
}

}  // namespace

int main() {
    SongLinkTest test;
    return test.Run();
}
