// vandra-render: plays instruments of a kit, or a Standard MIDI File through the kit, with the
// engine's own render call and writes what it produces (16-bit stereo, 44100 Hz, not normalised)
// as WAV files, so the sounds can be used as samples elsewhere and patterns heard and compared
// without a sound card.
#include "engine/Engine.h"
#include "engine/KitInstrumentControls.h"
#include "engine/WaveFile.h"
#include "midi/MidiFile.h"
#include "midi/MidiFilePlayer.h"
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/KitFiles.h"
#include "model/TextEncoding.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kLongestMidiRender = 30 * 60 * static_cast<std::int64_t>(kEngineRate);

struct Options {
    std::wstring kitPath;  // empty: the built-in default kit
    int slot = -1;         // 0..15, or -1 with note = -1: every instrument
    int note = -1;
    int velocity = 127;
    double seconds = 2.0;
    int blockFrames = 128;
    std::wstring output;
    bool help = false;
    int seed = -1;  // 0..2^31-1: the noise and metallic phases repeat; -1: the system's random source
    // MIDI-file mode
    std::wstring midiPath;  // empty: instruments one by one
    int channel = 9;        // 0-based input channel, -1: every channel
    bool noteOff = false;
    double tailSeconds = 10.0;
    // Options given, for the checks of what goes with what.
    bool singleNoteOption = false;  // --slot, --note, --velocity or --length
    bool midiOption = false;        // --channel, --note-off or --tail
};

const char* const kUsage =
    "usage: vandra-render [options]\n"
    "  --kit PATH       kit file (*.allprm) to load; without it the built-in default kit plays\n"
    "  --slot N         instrument slot 1..16 to render\n"
    "  --note N         render the instrument that MIDI note N plays (after the kit's note map)\n"
    "                   without --slot or --note every instrument is rendered, one file each\n"
    "  --velocity V     note velocity 0..127 (default 127)\n"
    "  --length S       seconds to render per instrument, 0.001..60 (default 2)\n"
    "  --block N        frames per render call, 1..8192 (default 128); with --midi the\n"
    "                   largest one, as calls are also split at every message\n"
    "  --output PATH    WAV file for one instrument (default slot<N>.wav), or the folder for\n"
    "                   the whole kit (default: the current folder), or the file for --midi\n"
    "  --midi FILE      play a Standard MIDI File (format 0 or 1) through the kit into the\n"
    "                   --output file instead (no --slot, --note, --velocity or --length)\n"
    "  --channel C      with --midi: MIDI channel 1..16 to play, or omni (default 10)\n"
    "  --note-off       with --midi: note-offs end notes (default: they are ignored)\n"
    "  --tail S         with --midi: seconds of sound at most after the last message, 0..60\n"
    "                   (default 10; it ends earlier when every note has finished)\n"
    "  --seed N         0..2147483647: noise and metallic start phases from a sequence seeded\n"
    "                   with N, so every render of the same input is the same\n"
    "  --help           this text\n";

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    if (DecodeUtf8(text, wide)) return wide;
    return std::wstring(text.begin(), text.end());
}

bool ParseNumber(const char* text, double minimum, double maximum, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= minimum && value <= maximum;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--note-off") {
            options.noteOff = true;
            options.midiOption = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        double number = 0;
        const auto integer = [&](double minimum, double maximum, int& target) {
            if (!ParseNumber(value, minimum, maximum, number) || number != std::floor(number)) return false;
            target = static_cast<int>(number);
            return true;
        };
        bool ok = true;
        if (name == "--kit") {
            options.kitPath = Wide(value);
        } else if (name == "--output") {
            options.output = Wide(value);
        } else if (name == "--slot") {
            ok = integer(1, 16, options.slot);
            options.slot -= 1;
            options.singleNoteOption = true;
        } else if (name == "--note") {
            ok = integer(0, 127, options.note);
            options.singleNoteOption = true;
        } else if (name == "--velocity") {
            ok = integer(0, 127, options.velocity);
            options.singleNoteOption = true;
        } else if (name == "--seed") {
            ok = integer(0, 2147483647.0, options.seed);
        } else if (name == "--block") {
            ok = integer(1, kMaxRenderFrames, options.blockFrames);
        } else if (name == "--length") {
            ok = ParseNumber(value, 0.001, 60.0, options.seconds);
            options.singleNoteOption = true;
        } else if (name == "--midi") {
            options.midiPath = Wide(value);
            ok = !options.midiPath.empty();
        } else if (name == "--channel") {
            options.midiOption = true;
            if (std::string(value) == "omni") {
                options.channel = -1;
            } else {
                ok = integer(1, 16, options.channel);
                options.channel -= 1;
            }
        } else if (name == "--tail") {
            ok = ParseNumber(value, 0.0, 60.0, options.tailSeconds);
            options.midiOption = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (options.help) return true;
    if (!options.midiPath.empty() && options.singleNoteOption) {
        error = "--slot, --note, --velocity and --length do not go with --midi";
        return false;
    }
    if (options.midiPath.empty() && options.midiOption) {
        error = "--channel, --note-off and --tail need --midi";
        return false;
    }
    if (!options.midiPath.empty() && options.output.empty()) {
        error = "--midi needs --output";
        return false;
    }
    return true;
}


// Messages of the file operations go to the error stream instead of a message box.
class ConsoleMessages : public UserMessageSink {
public:
    MessageResult Show(const UserMessage& message) override {
        std::fprintf(stderr, "vandra-render: %s\n", NarrowForTrace(message.text).c_str());
        ++count;
        return MessageResult::Ok;
    }
    int count = 0;
};

std::vector<std::int16_t> Render(KitMixer& mixer, const Options& options, int slot) {
    mixer.StopAllNotes();
    std::vector<std::int16_t> block(static_cast<size_t>(options.blockFrames) * kChannels);
    while (mixer.ActiveNoteCount() > 0) {  // let any cut note fade out before this one starts
        mixer.Render(block.data(), options.blockFrames);
    }
    mixer.NoteOn(slot, options.velocity);
    const auto total = static_cast<long>(std::lround(options.seconds * kEngineRate));
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<size_t>(total) * kChannels);
    for (long done = 0; done < total;) {
        const int frames = static_cast<int>(std::min<long>(options.blockFrames, total - done));
        const int written = mixer.Render(block.data(), frames);
        samples.insert(samples.end(), block.begin(), block.begin() + written * kChannels);
        done += frames;
    }
    return samples;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// Plays the MIDI file through the prepared kit and engine into the output file; the exit code.
int RenderMidiFile(const Options& options, const Kit& kit, Engine& engine) {
    const std::string name = NarrowForTrace(options.midiPath);
    std::ifstream in(PathFromWide(options.midiPath), std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vandra-render: cannot read %s\n", name.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<TimedMidiMessage> messages;
    MidiFileError error;
    if (!ReadMidiFile(bytes.data(), bytes.size(), kEngineRate, messages, error)) {
        std::fprintf(stderr, "vandra-render: %s: %s\n", name.c_str(), error.text.c_str());
        return 1;
    }
    MidiFilePlayback playback;
    playback.settings.m_inCh.store(options.channel < 0 ? 9 : options.channel);
    playback.settings.m_inOmni.store(options.channel < 0 ? 1 : 0);
    playback.settings.m_noteOffEnable.store(options.noteOff ? 1 : 0);
    playback.blockFrames = options.blockFrames;
    playback.tailFrames = std::llround(options.tailSeconds * kEngineRate);
    const std::int64_t longest = LongestPlayback(messages, playback.tailFrames);
    if (longest > kLongestMidiRender) {
        std::fprintf(stderr, "vandra-render: %s: %.1f s with the tail is more than the 30 minutes allowed\n",
                     name.c_str(), static_cast<double>(longest) / kEngineRate);
        return 1;
    }
    std::vector<std::int16_t> samples;
    std::function<void(std::int64_t, std::int64_t)> progress;
    if (StandardErrorIsTerminal()) {
        progress = [](std::int64_t done, std::int64_t most) {
            std::fprintf(stderr, "\rvandra-render: %.0f s rendered (at most %.0f s)   ", static_cast<double>(done) / kEngineRate,
                         static_cast<double>(most) / kEngineRate);
        };
    }
    PlayMidiMessages(messages, kit, engine, playback, samples, progress);
    if (progress) std::fputc('\n', stderr);
    if (WritePcm16Wave(PathFromWide(options.output), kChannels, kEngineRate, samples) != kWaveOk) {
        std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(options.output).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vandra-render: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Kit kit;
    initDefaultKit(kit);
    const std::unique_ptr<Engine> engineHolder =
        options.seed >= 0 ? std::make_unique<Engine>(RandomSource::Seed{static_cast<std::uint64_t>(options.seed)})
                          : std::make_unique<Engine>();
    Engine& engine = *engineHolder;
    KitMixer& mixer = engine.Mixer();
    KitInstrumentControls controls(kit, mixer);
    KitView noWindow;
    KitFiles files(kit, noWindow, controls);
    ConsoleMessages messages;
    SetUserMessageSink(&messages);
    for (int slot = 0; slot < kSlotCount; ++slot) controls.RefreshInstrument(slot);
    if (!options.kitPath.empty()) {
        if (!FileExists(options.kitPath)) {
            std::fprintf(stderr, "vandra-render: no such kit file: %s\n", NarrowForTrace(options.kitPath).c_str());
            return 1;
        }
        if (!files.loadKitFile(options.kitPath) || messages.count > 0) {
            std::fprintf(stderr, "vandra-render: the kit file could not be read completely\n");
            return 1;
        }
    }
    mixer.AttachKit(&kit);
    mixer.Enable();
    if (!options.midiPath.empty()) {
        const int status = RenderMidiFile(options, kit, engine);
        SetUserMessageSink(nullptr);
        return status;
    }
    if (options.note >= 0 && options.slot < 0) {
        options.slot = kit.SlotForNote(options.note);
        if (options.slot < 0) {
            std::fprintf(stderr, "vandra-render: no instrument plays note %d\n", options.note);
            return 1;
        }
    }
    const bool wholeKit = options.slot < 0;
    const int first = wholeKit ? 0 : options.slot;
    const int last = wholeKit ? kSlotCount - 1 : options.slot;
    std::wstring folder = wholeKit ? options.output : std::wstring();
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
    for (int slot = first; slot <= last; ++slot) {
        const std::wstring name = L"slot" + std::to_wstring(slot + 1) + L".wav";
        const std::wstring path = wholeKit ? folder + name : (options.output.empty() ? name : options.output);
        if (wholeKit)
            std::printf("[%d/%d] %s -> %s\n", slot + 1, kSlotCount, NarrowForTrace(kit.Voice(slot)->m_name).c_str(),
                        NarrowForTrace(path).c_str());
        if (WritePcm16Wave(PathFromWide(path), kChannels, kEngineRate, Render(mixer, options, slot)) != kWaveOk) {
            std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(path).c_str());
            return 1;
        }
    }
    SetUserMessageSink(nullptr);
    return 0;
}
