// vandra-render: plays instruments of a kit, a Standard MIDI File or a song of the pattern
// sequencer through the kit, with the engine's own render call and writes what it produces (16-bit stereo, 44100 Hz, not normalised)
// as WAV files, so the sounds can be used as samples elsewhere and patterns heard and compared
// without a sound card.
#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/TextEncoding.h"
#include "offline/ExportFormats.h"
#include "offline/KitExport.h"
#include "offline/OfflineRender.h"
#include "sequencer/MidiFileExport.h"
#include "sequencer/SongFile.h"

#ifdef VANDRA_HAVE_SOXR
#include "plugin/HostRateSoxr.h"
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The kit the program plays, which the build places beside vandra-render as beside the program.
const wchar_t* const kFactoryKitName = L"default.allprm";

// ParseOptions fills this once, and the defaults are what a run without options uses. Numbers are
// stored as the engine counts them, from 0, while the command line counts slots and channels from
// 1. The bool flags at the end of each group record that an option was given at all, which the
// values alone can't show when the user types the default.
struct Options {
    std::wstring kitPath;     // empty: the factory kit beside the program
    bool builtInKit = false;  // the default kit built into the program instead of a kit file
    // When both a slot and a note are given, the slot wins, because main looks the note up only
    // while slot is still negative.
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
    // The default 9 is MIDI channel 10 as the user counts it.
    int channel = 9;        // 0-based input channel, -1: every channel
    bool noteOff = false;
    double tailSeconds = 10.0;
    // Song mode
    std::wstring songPath;  // empty: no song
    // Options given, for the checks of what goes with what.
    bool singleNoteOption = false;  // --slot, --note, --velocity or --length
    bool midiOption = false;        // --channel or --note-off
    bool tailOption = false;        // --tail
    // Export mode
    std::string exportFormat;  // empty: no export
    int layers = kDefaultExportLayers;
    int roundRobins = kDefaultExportRoundRobins;
    int rate = kExportRate;
    bool exportOption = false;  // --layers, --round-robins or --rate
};

// The ranges and defaults in this text are typed by hand. They must be changed together with the
// defaults in Options and the limits in ParseOptions, as nothing ties them together.
const char* const kUsage =
    "usage: vandra-render [options]\n"
    "  --kit PATH       kit file (*.allprm) to load; without it the factory kit plays\n"
    "                   (default.allprm beside vandra-render, the kit the program plays)\n"
    "  --built-in-kit   play the default kit built into the program, not a kit file\n"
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
    "  --tail S         with --midi or --song: seconds of sound at most after the last message\n"
    "                   or the song's end, 0..60 (default 10; it ends earlier when every note\n"
    "                   has finished)\n"
    "  --song FILE      play a song file of the pattern sequencer (VandraEdit) through the kit\n"
    "                   into the --output file: its chain played out once (an empty chain: its\n"
    "                   first pattern once), by the player the program plays songs with\n"
    "  --export mid     with --song: write the song as a Standard MIDI File (format 1, channel\n"
    "                   10, the kit's notes, the chain played out) to --output instead\n"
    "  --seed N         0..2147483647: noise and metallic start phases from a sequence seeded\n"
    "                   with N, so every render of the same input is the same\n"
    "  --export FORMAT  sfz, sf2, hydrogen or drumgizmo: write the kit as a sampler\n"
    "                   instrument into the --output folder (sf2: the first round robin of\n"
    "                   each layer only; hydrogen: at most 16 hits per instrument): every\n"
    "                   instrument that sounds, as 24-bit hits in samples/ (no\n"
    "                   --slot, --note, --velocity, --length or --midi; --seed: the first\n"
    "                   round robin's, default 1)\n"
    "  --layers N       with --export: velocity layers 1..32 (default 8)\n"
    "  --round-robins N with --export: hits 1..16 of each instrument whose sound changes from\n"
    "                   hit to hit (noise, metallic), each from its own seed (default 4)\n"
    "  --rate R         with --export: 44100 (default) or 48000 Hz, the hits converted by the\n"
    "                   plugin's resampler\n"
    "  --help           this text\n";

// When the argument isn't valid UTF-8, each of its bytes becomes one wide character. The caller so
// gets a string in either case and needs no error path of its own.
std::wstring Wide(const std::string& text) {
    std::wstring wide;
    if (DecodeUtf8(text, wide)) return wide;
    return std::wstring(text.begin(), text.end());
}

// The whole text must be a number: "12x" fails because end stops at the x, and an empty text fails
// because end never moves. strtod also reads "inf" and "nan" and overflows to infinity, which
// isfinite turns away. value is written even when the result is false, so callers must look at the
// result first.
bool ParseNumber(const char* text, double minimum, double maximum, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= minimum && value <= maximum;
}

// Works in two stages: the loop reads and range-checks each option by itself, then the checks
// below it decide which options go together, so their order on the command line doesn't matter. An
// option given twice keeps its last value. On false, error holds one line for the user and options
// may be half filled.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Options without a value are handled before the check for a missing one, so they may
        // stand last on the command line. Parsing goes on after --help, so a bad option further
        // along is still reported as an error.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--built-in-kit") {
            options.builtInKit = true;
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
        // The value is consumed here for every remaining name, so the branches below must not
        // advance i themselves.
        const char* value = argv[++i];
        double number = 0;
        // Reads through double and then demands a whole number: "1e2" gives 100, "2.5" is refused
        // as its floor is 2. The range is checked before the cast, so the cast can't overflow as
        // long as the bounds fit an int. target keeps its old value on failure.
        const auto integer = [&](double minimum, double maximum, int& target) {
            if (!ParseNumber(value, minimum, maximum, number) || number != std::floor(number)) return false;
            target = static_cast<int>(number);
            return true;
        };
        bool ok = true;
        if (name == "--kit") {
            // An empty value leaves kitPath empty, which counts as no --kit, so the factory kit is
            // chosen.
            options.kitPath = Wide(value);
        } else if (name == "--output") {
            options.output = Wide(value);
        } else if (name == "--slot") {
            ok = integer(1, 16, options.slot);
            // From the user's 1..16 to 0..15, so 16 becomes 15. This also runs after a bad value,
            // which does no harm because ok then ends the parsing.
            options.slot -= 1;
            options.singleNoteOption = true;
        } else if (name == "--note") {
            ok = integer(0, 127, options.note);
            options.singleNoteOption = true;
        } else if (name == "--velocity") {
            ok = integer(0, 127, options.velocity);
            options.singleNoteOption = true;
        } else if (name == "--seed") {
            // The upper bound is the largest int, which a double holds exactly. As negative
            // numbers are refused, -1 stays free to mean that no seed was given.
            ok = integer(0, 2147483647.0, options.seed);
        } else if (name == "--block") {
            ok = integer(1, kMaxRenderFrames, options.blockFrames);
        } else if (name == "--length") {
            ok = ParseNumber(value, 0.001, 60.0, options.seconds);
            options.singleNoteOption = true;
        } else if (name == "--midi") {
            options.midiPath = Wide(value);
            // An empty path is how the rest of the program knows that there is no MIDI file. An
            // empty argument must therefore be refused, or the run would quietly render
            // instruments instead.
            ok = !options.midiPath.empty();
        } else if (name == "--song") {
            options.songPath = Wide(value);
            ok = !options.songPath.empty();
        } else if (name == "--channel") {
            options.midiOption = true;
            // omni is kept as -1, a value that numbers can't produce: 1..16 are stored as 0..15.
            if (std::string(value) == "omni") {
                options.channel = -1;
            } else {
                ok = integer(1, 16, options.channel);
                options.channel -= 1;
            }
        } else if (name == "--export") {
            options.exportFormat = value;
            // mid: the song's MIDI file (with --song); the others: the kit for samplers.
            ok = options.exportFormat == "mid" || FindExportFormat(options.exportFormat) != nullptr;
        } else if (name == "--layers") {
            ok = integer(kMinExportLayers, kMaxExportLayers, options.layers);
            options.exportOption = true;
        } else if (name == "--round-robins") {
            ok = integer(kMinExportRoundRobins, kMaxExportRoundRobins, options.roundRobins);
            options.exportOption = true;
        } else if (name == "--rate") {
            // The range alone would let a rate such as 46000 through, so IsExportRate has the last
            // word. It is asked only after integer has succeeded and options.rate holds the new
            // number.
            ok = integer(kExportRate, 48000, options.rate) && IsExportRate(options.rate);
            options.exportOption = true;
        } else if (name == "--tail") {
            ok = ParseNumber(value, 0.0, 60.0, options.tailSeconds);
            options.tailOption = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // Help is returned before the combinations are checked, so it is shown even beside options
    // that don't go together.
    if (options.help) return true;
    if (options.builtInKit && !options.kitPath.empty()) {
        error = "--built-in-kit does not go with --kit";
        return false;
    }
    if (!options.midiPath.empty() && options.singleNoteOption) {
        error = "--slot, --note, --velocity and --length do not go with --midi";
        return false;
    }
    // The flag is needed here because channel is 9 both by default and after --channel 10.
    if (options.midiPath.empty() && options.midiOption) {
        error = "--channel and --note-off need --midi";
        return false;
    }
    if (options.midiPath.empty() && options.songPath.empty() && options.tailOption) {
        error = "--tail needs --midi or --song";
        return false;
    }
    // A song is checked completely in this block, which then returns. The checks after it can so
    // take for granted that no song was given.
    if (!options.songPath.empty()) {
        if (!options.midiPath.empty() || options.singleNoteOption || options.midiOption || options.exportOption) {
            error = "--midi, --slot, --note, --velocity, --length, --channel, --note-off, --layers, --round-robins and --rate "
                    "do not go with --song";
            return false;
        }
        if (!options.exportFormat.empty() && options.exportFormat != "mid") {
            error = "--song exports only --export mid";
            return false;
        }
        // The MIDI export returns before any sound is rendered, so a tail would have no effect.
        if (options.exportFormat == "mid" && options.tailOption) {
            error = "--tail does not go with --export mid";
            return false;
        }
        if (options.output.empty()) {
            error = "--song needs --output";
            return false;
        }
        return true;
    }
    // From here on a non-empty exportFormat names a kit format that FindExportFormat knows, which
    // ExportKitFolder relies on.
    if (options.exportFormat == "mid") {
        error = "--export mid needs --song";
        return false;
    }
    // --tail needs no mention here: without a song it has already been tied to --midi, which this
    // check excludes.
    if (!options.exportFormat.empty() && (options.singleNoteOption || options.midiOption || !options.midiPath.empty())) {
        error = "--slot, --note, --velocity, --length and --midi do not go with --export";
        return false;
    }
    if (options.exportFormat.empty() && options.exportOption) {
        error = "--layers, --round-robins and --rate need --export";
        return false;
    }
    if (!options.exportFormat.empty() && options.output.empty()) {
        error = "--export needs --output";
        return false;
    }
    if (!options.midiPath.empty() && options.output.empty()) {
        error = "--midi needs --output";
        return false;
    }
    return true;
}


// The standard error stream is the one asked about because the progress is written there. Its
// carriage returns overwrite one line on a terminal but would pile up in a log file.
bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

using Progress = std::function<void(std::int64_t done, std::int64_t longest)>;

// Renders what input holds (at most `longest` frames with its tail) into the output file,
// showing the progress on a terminal; the exit code.
int WriteRendering(const Options& options, const std::wstring& input, std::int64_t longest,
                   const std::function<std::vector<std::int16_t>(const Progress&)>& render) {
    // Checked before rendering starts, so an overlong input costs no time and leaves the output
    // file alone. A length of exactly the limit is still allowed.
    if (longest > kLongestOfflineRender) {
        std::fprintf(stderr, "vandra-render: %s: %.1f s with the tail is more than the 30 minutes allowed\n",
                     NarrowForTrace(input).c_str(), static_cast<double>(longest) / kEngineRate);
        return 1;
    }
    // Stays an empty function when there is no terminal. It is handed to render all the same, so
    // the renderer must test it before calling it.
    Progress progress;
    if (StandardErrorIsTerminal()) {
        progress = [](std::int64_t done, std::int64_t most) {
            std::fprintf(stderr, "\rvandra-render: %.0f s rendered (at most %.0f s)   ", static_cast<double>(done) / kEngineRate,
                         static_cast<double>(most) / kEngineRate);
        };
    }
    // The whole sound is held in memory and written in one go afterwards, which is one more reason
    // for the limit on its length.
    const std::vector<std::int16_t> samples = render(progress);
    // The progress line ends without a line break, so one is added before an error message can
    // follow on the same line.
    if (progress) std::fputc('\n', stderr);
    if (!WriteStereoWave(options.output, samples)) {
        std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(options.output).c_str());
        return 1;
    }
    return 0;
}

// Plays the MIDI file through the prepared kit into the output file; the exit code.
int RenderMidiFile(const Options& options, OfflineRenderer& renderer) {
    std::vector<TimedMidiMessage> messages;
    std::string error;
    if (!ReadMidiFileMessages(options.midiPath, messages, error)) {
        std::fprintf(stderr, "vandra-render: %s\n", error.c_str());
        return 1;
    }
    MidiFilePlayback playback;
    // With omni, channel is -1, which is no channel number, so a valid one is stored and m_inOmni
    // carries the choice.
    playback.settings.m_inCh.store(options.channel < 0 ? 9 : options.channel);
    playback.settings.m_inOmni.store(options.channel < 0 ? 1 : 0);
    playback.settings.m_noteOffEnable.store(options.noteOff ? 1 : 0);
    playback.blockFrames = options.blockFrames;
    // Seconds become whole frames: the default 10 s at 44100 Hz is 441000. The same figure goes
    // into LongestPlayback and into the playback, so the length check and the rendering agree on
    // the tail.
    playback.tailFrames = std::llround(options.tailSeconds * kEngineRate);
    // The lambda holds messages and playback by reference. That works because WriteRendering calls
    // it before it returns and doesn't keep it.
    return WriteRendering(options, options.midiPath, LongestPlayback(messages, playback.tailFrames),
                          [&](const Progress& progress) { return renderer.RenderMidiPcm16(messages, playback, progress); });
}

// Plays the song file through the prepared kit into the output file, or writes it as a MIDI file
// with the kit's notes; the exit code.
int RenderSongFile(const Options& options, OfflineRenderer& renderer) {
    Song song;
    std::string error;
    if (!LoadSongFile(PathFromWide(options.songPath), song, error)) {
        std::fprintf(stderr, "vandra-render: %s: %s\n", NarrowForTrace(options.songPath).c_str(), error.c_str());
        return 1;
    }
    // The renderer serves here only for its kit, whose notes the file gets, so the kit must
    // already be loaded. Block size and tail play no part.
    if (options.exportFormat == "mid") {
        const std::vector<std::uint8_t> file = ExportSongMidi(song, renderer.GetKit());
        if (!WriteFileSafely(PathFromWide(options.output), file.data(), file.size())) {
            std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(options.output).c_str());
            return 1;
        }
        return 0;
    }
    SongPlayback playback;
    playback.blockFrames = options.blockFrames;
    playback.tailFrames = std::llround(options.tailSeconds * kEngineRate);
    // LongestSongPlayback gives the upper bound for the length check, with the same tail that the
    // rendering uses.
    return WriteRendering(options, options.songPath, LongestSongPlayback(song, playback.tailFrames),
                          [&](const Progress& progress) { return renderer.RenderSongPcm16(song, playback, progress); });
}

// Writes the kit (kitPath; empty: the built-in kit) as a sampler instrument into the output
// folder; the exit code.
int ExportKitFolder(const Options& options, const std::wstring& kitPath) {
    KitExportOptions exportOptions;
    exportOptions.layers = options.layers;
    exportOptions.roundRobins = options.roundRobins;
    // A negative seed means none was given, and the export then starts from 1 instead of a random
    // source. A seed of 0 counts as given and is kept.
    exportOptions.seed = options.seed >= 0 ? options.seed : 1;
    exportOptions.rate = options.rate;
#ifdef VANDRA_HAVE_SOXR
    // Set only in builds that have the soxr resampler; in others convert stays as KitExportOptions
    // sets it up.
    exportOptions.convert = [](const std::vector<float>& in, int channels, int rate, std::vector<float>& out) {
        return ConvertFromEngineRate(in, channels, rate, out);
    };
#endif
    KitExportControl control;
    if (StandardErrorIsTerminal())
        control.progress = [](int done, int total) { std::fprintf(stderr, "\rvandra-render: %d of %d hits   ", done, total); };
    int slots = 0, hits = 0;
    // A writer that writes nothing: it is passed along with the real one to see the finished kit
    // and count it for the closing message. Two slots of 8 layers with 4 hits each give 64 hits.
    // slots is assigned but hits is added to, so the sum is right for a single call.
    const KitExportWriter count = [&](const KitExport& kit, const std::wstring&) {
        slots = static_cast<int>(kit.slots.size());
        for (const ExportSlot& slot : kit.slots)
            for (const ExportLayer& layer : slot.layers) hits += static_cast<int>(layer.hits.size());
        // True reports success, as a writer that had written its files would.
        return true;
    };
    std::wstring error;
    // The steady clock isn't moved by changes of the system time, so the duration can't come out
    // negative.
    const auto start = std::chrono::steady_clock::now();
    // FindExportFormat can be followed without a null check: ParseOptions accepts just the names
    // it finds and "mid", and "mid" requires a song, with which main doesn't come here.
    const KitExportResult result = ExportKit(kitPath, options.output, exportOptions, {count, FindExportFormat(options.exportFormat)->write}, control, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Comes before the result is looked at, so that both the error and the summary start on a line
    // of their own.
    if (control.progress) std::fputc('\n', stderr);
    if (result != KitExportResult::Done) {
        std::fprintf(stderr, "vandra-render: %s\n", NarrowForTrace(error).c_str());
        return 1;
    }
    std::printf("vandra-render: %d instruments, %d hits (%d layers, %d round robins) at %d Hz into %s in %.2f s\n",
                slots, hits, options.layers, options.roundRobins,
                options.rate, NarrowForTrace(options.output).c_str(), seconds);
    return 0;
}

}  // namespace

// The options decide the path: help, then the choice of kit, then the kit export, and only after
// that a renderer with the kit loaded for MIDI file, song or instruments. The exit code is 0 for
// success, 2 for a wrong command line and 1 for whatever fails later.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        // Usage goes to the standard error stream after a mistake, but to standard output when it
        // was asked for, so that it can be piped.
        std::fprintf(stderr, "vandra-render: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // This is also true with --built-in-kit, as that excludes --kit. The next line must therefore
    // test builtInKit first. The path it then leaves empty is what ExportKitFolder takes for the
    // built-in kit.
    const bool factory = options.kitPath.empty();
    const std::wstring path = options.builtInKit ? L"" : factory ? ProgramFolder() + kFactoryKitName : options.kitPath;
    // Looking for the file first allows a message that tells a missing factory kit from a mistyped
    // path, before any engine is set up.
    if (!options.builtInKit && !FileExists(path)) {
        if (factory)
            std::fprintf(stderr, "vandra-render: the factory kit is not beside the program: %s"
                         " (give --kit PATH, or --built-in-kit)\n", NarrowForTrace(path).c_str());
        else
            std::fprintf(stderr, "vandra-render: no such kit file: %s\n", NarrowForTrace(path).c_str());
        return 1;
    }
    // The export builds its own engines, one seeded renderer at a time.
    if (!options.exportFormat.empty() && options.songPath.empty()) return ExportKitFolder(options, path);
    // A seed of -1 is passed on as it is and leaves the noise to the system's random source.
    OfflineRenderer renderer(options.seed);
    // With --built-in-kit nothing is loaded, and the renderer plays the kit it was constructed
    // with.
    if (!options.builtInKit) {
        std::vector<std::wstring> messages;
        const bool loaded = renderer.LoadKitFile(path, messages);
        // Printed whether or not loading succeeded, so remarks about a kit that is still usable
        // reach the user too.
        for (const std::wstring& text : messages) std::fprintf(stderr, "vandra-render: %s\n", NarrowForTrace(text).c_str());
        // A kit that was read only in part ends the run here, so no sounds are rendered from it.
        if (!loaded) {
            std::fprintf(stderr, "vandra-render: the kit file could not be read completely\n");
            return 1;
        }
    }
    // ParseOptions refuses --midi together with --song, so the order of these two tests doesn't
    // matter. Past them only single instruments or the whole kit remain.
    if (!options.midiPath.empty()) return RenderMidiFile(options, renderer);
    if (!options.songPath.empty()) return RenderSongFile(options, renderer);
    const Kit& kit = renderer.GetKit();
    // The note is turned into a slot here because the code below knows slots only. A note that no
    // instrument plays has to stop the run: a slot that stayed negative would be taken for the
    // request to render the whole kit.
    if (options.note >= 0 && options.slot < 0) {
        options.slot = kit.SlotForNote(options.note);
        if (options.slot < 0) {
            std::fprintf(stderr, "vandra-render: no instrument plays note %d\n", options.note);
            return 1;
        }
    }
    NoteRender note;
    note.velocity = options.velocity;
    // The default 2 s at 44100 Hz gives 88200 frames. The shortest length allowed, 0.001 s, is
    // 44.1 and rounds to 44, so there is always something to render.
    note.frames = std::lround(options.seconds * kEngineRate);
    note.blockFrames = options.blockFrames;
    // A negative slot now means that neither --slot nor --note was given.
    if (options.slot < 0) {
        std::wstring folder = options.output;
        // File names are appended directly to the folder, so "out" becomes "out/". An empty folder
        // must stay empty: it stands for the current one, and a lone slash would point to the
        // root.
        if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
        std::wstring failed;
        // Called with the slot counted from 0 and shown counted from 1, to match --slot and the
        // default file names. Its path parameter is the WAV file's and hides the kit path of main.
        const auto announce = [&kit](int slot, const std::wstring& path) {
            std::printf("[%d/%d] %s -> %s\n", slot + 1, kSlotCount, NarrowForTrace(kit.Voice(slot)->m_name).c_str(),
                        NarrowForTrace(path).c_str());
        };
        // failed receives the path that couldn't be written, which is what the message names.
        if (!renderer.WriteKitWaves(folder, note, failed, announce)) {
            std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(failed).c_str());
            return 1;
        }
        return 0;
    }
    note.slot = options.slot;
    // The number in the default name counts from 1, so slot 0 goes to slot1.wav. After --note it
    // is the slot that was found, not the note.
    const std::wstring wave =
        options.output.empty() ? L"slot" + std::to_wstring(options.slot + 1) + L".wav" : options.output;
    // The note is rendered completely before WriteStereoWave is called with its samples.
    if (!WriteStereoWave(wave, renderer.RenderNotePcm16(note))) {
        std::fprintf(stderr, "vandra-render: cannot write %s\n", NarrowForTrace(wave).c_str());
        return 1;
    }
    return 0;
}
